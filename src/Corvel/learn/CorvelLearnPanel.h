#pragma once

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <optional>
#include <utility>

#include "CorvelInk.h"

class CorvelNativeWorkspaceModel;
class QVBoxLayout;

// The Learn tool window of a project window: the course of lesson scripts
// with remembered completion, the product guides and the example scripts.
// It opens files and shows places only through the window's workspace model
// and never writes to the examples folder. Main thread only.
class CorvelLearnPanel : public QWidget {
    Q_OBJECT
public:
    struct Lesson {
        QString fileName;
        QString title;
        QUrl url;
        bool operator==(const Lesson&) const = default;
    };
    struct Course {
        QString id;
        QString title;
        QString symbolName;
        QList<Lesson> lessons;
        bool operator==(const Course&) const = default;
    };
    enum class ProductGuideAction { project, run, console, helper, packages, settings };
    struct ProductGuide {
        QString id;
        QString title;
        QString summary;
        QStringList steps;
        QString symbolName;
        std::optional<QString> actionTitle;
        std::optional<ProductGuideAction> action;
    };

    static inline const QString completedLessonsKey = QStringLiteral("Corvel.Learn.CompletedLessons");
    static inline const QString pythonBasicsID = QStringLiteral("python-basics");

    // The course's lessons in order: (file name, title).
    static const QList<std::pair<QString, QString>>& lessonFiles();
    // The seven guides, made once per process.
    static const QList<ProductGuide>& productGuides();

    CorvelLearnPanel(CorvelNativeWorkspaceModel& model, const CorvelInk& ink, QWidget* parent = nullptr);

    // Reads the examples folder and the stored completions again (each time
    // the panel appears).
    void loadContent();
    static QList<Course> loadCourses();
    static QList<Lesson> loadExamples();
    static QString exampleTitle(const QUrl& url);
    // The lesson being edited, else the course's first lesson.
    std::optional<QUrl> currentLessonURL(const Course& course) const;
    int completedLessonCount(const Course& course) const;
    // Toggles one lesson in the stored set as it is now (another window may
    // have changed it since this panel appeared) and writes it at once.
    void toggleCompletion(const QUrl& url);
    static void saveCompletedLessons(const QSet<QString>& lessons);
    static QSet<QString> storedCompletedLessons();
    void perform(std::optional<ProductGuideAction> action);

    const QList<Course>& courses() const { return m_courses; }
    const QList<Lesson>& examples() const { return m_examples; }
    const QSet<QString>& completedLessonIDs() const { return m_completedLessonIDs; }
    const QSet<QString>& expandedCourseIDs() const { return m_expandedCourseIDs; }
    bool usingCorvelExpanded() const { return m_usingCorvelExpanded; }
    bool examplesExpanded() const { return m_examplesExpanded; }
    const QSet<QString>& expandedGuideIDs() const { return m_expandedGuideIDs; }
    void setCourseExpanded(const QString& id, bool expanded);
    void setUsingCorvelExpanded(bool expanded);
    void setExamplesExpanded(bool expanded);
    void setGuideExpanded(const QString& id, bool expanded);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    QWidget* courseSection(const Course& course);
    QWidget* guidesSection();
    QWidget* examplesSection();
    QWidget* lessonRow(const Lesson& lesson, bool isCurrent, bool isComplete, bool showsProgress);
    void openFile(const QUrl& url);
    // What the rows show of the model, to redraw only when it changes.
    std::optional<QUrl> selectedStandardized() const;

    QPointer<CorvelNativeWorkspaceModel> m_model;
    CorvelInk m_ink;
    QList<Course> m_courses;
    QList<Lesson> m_examples;
    QSet<QString> m_completedLessonIDs;
    QSet<QString> m_expandedCourseIDs{pythonBasicsID};
    bool m_usingCorvelExpanded = false;
    bool m_examplesExpanded = false;
    QSet<QString> m_expandedGuideIDs;

    QWidget* m_column = nullptr;
    QVBoxLayout* m_columnLayout = nullptr;
    std::optional<QUrl> m_shownSelection;
};
