#pragma once

#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <optional>

#include "CorvelInk.h"
#include "CorvelProblemsSurfaceRules.h"

class CorvelActionEmptyState;
class CorvelNativeWorkspaceModel;
class CorvelRecoveryCard;
class CorvelThemedScrollView;
class QLabel;
class QPushButton;
class QStackedLayout;

// The rows of the problems list, drawn by one widget: a header per file
// (chevron, file icon, name, count) and, unless the file is collapsed, a
// row per diagnostic (severity icon, message, line:column). Only the rows
// in view are painted; a press on a header toggles its file, a press on a
// diagnostic selects it and opens its file at its line.
class CorvelProblemsList : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowHeight = 21;
    static constexpr int rowSpacing = 1;
    static constexpr int verticalInset = 4;
    static constexpr int buttonInset = 5;

    struct Row {
        qsizetype file = 0;
        std::optional<qsizetype> item;  // none for the file's header
    };

    explicit CorvelProblemsList(QWidget* parent = nullptr);

    void setContent(const CorvelInk& ink, const QList<CorvelProblemsSurfaceRules::ProblemFile>& files,
                    const QSet<QString>& collapsed, const std::optional<QString>& selected);
    const QList<Row>& rows() const { return m_rows; }
    const QList<CorvelProblemsSurfaceRules::ProblemFile>& files() const { return m_files; }
    // The rectangle of a row, and the row at a point.
    QRect rowRect(qsizetype row) const;
    std::optional<qsizetype> rowAt(const QPoint& point) const;
    // The help text of a row (what its tooltip shows).
    QString helpText(qsizetype row) const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void headerPressed(const QString& fileID);
    void diagnosticPressed(qsizetype file, qsizetype item);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void paintHeader(QPainter& painter, const QRect& rect, const CorvelProblemsSurfaceRules::ProblemFile& file) const;
    void paintDiagnostic(QPainter& painter, const QRect& rect, const CorvelProjectDiagnostic& diagnostic) const;

    CorvelInk m_ink;
    QList<CorvelProblemsSurfaceRules::ProblemFile> m_files;
    QSet<QString> m_collapsed;
    std::optional<QString> m_selected;
    QList<Row> m_rows;
};

// The results dock's problems surface: the project's diagnostics grouped
// by file, or that an analysis runs, failed, cannot run yet or found
// nothing, with the buttons that start one. It keeps only which files are
// collapsed and which diagnostic is selected; everything else is computed
// from the workspace model whenever the model publishes a change.
class CorvelProblemsSurface : public QWidget {
    Q_OBJECT
public:
    CorvelProblemsSurface(CorvelNativeWorkspaceModel& model, const CorvelInk& ink, QWidget* parent = nullptr);

    // Gives every workspace model its file analysis and adds the surface
    // to the results dock's views.
    static void install();

    CorvelProblemsSurfaceRules::State state() const { return m_state; }
    const QSet<QString>& collapsed() const { return m_collapsed; }
    const std::optional<QString>& selected() const { return m_selected; }

    // The parts of each state (for tests).
    CorvelProblemsList* list() const { return m_list; }
    QLabel* runningTitle() const { return m_runningTitle; }
    QLabel* runningDetail() const { return m_runningDetail; }
    QLabel* failedText() const { return m_failedText; }
    QPushButton* tryAgainButton() const { return m_tryAgain; }
    QPushButton* openRunButton() const { return m_openRun; }
    CorvelRecoveryCard* failedCard() const { return m_failedCard; }
    QLabel* notReadyTitle() const { return m_notReadyTitle; }
    CorvelRecoveryCard* notReadyCard() const { return m_notReadyCard; }
    CorvelActionEmptyState* emptyState() const { return m_empty; }

    void toggleFile(const QString& fileID);
    // Selects the diagnostic and opens its file at its line.
    void openDiagnostic(const CorvelProjectDiagnostic& diagnostic, const CorvelProblemsSurfaceRules::ProblemFile& file);

private:
    void refresh();
    void runAnalysis();
    QWidget* makeRunningPage();
    QWidget* makeFailedPage();
    QWidget* makeNotReadyPage();

    QPointer<CorvelNativeWorkspaceModel> m_model;
    CorvelInk m_ink;
    QSet<QString> m_collapsed;
    std::optional<QString> m_selected;
    CorvelProblemsSurfaceRules::State m_state = CorvelProblemsSurfaceRules::State::nothingFound;

    QStackedLayout* m_pages = nullptr;
    QWidget* m_runningPage = nullptr;
    QLabel* m_runningTitle = nullptr;
    QLabel* m_runningDetail = nullptr;
    QWidget* m_failedPage = nullptr;
    QLabel* m_failedText = nullptr;
    QWidget* m_failedButtons = nullptr;
    QPushButton* m_tryAgain = nullptr;
    QPushButton* m_openRun = nullptr;
    CorvelRecoveryCard* m_failedCard = nullptr;
    CorvelThemedScrollView* m_scroll = nullptr;
    CorvelProblemsList* m_list = nullptr;
    QWidget* m_notReadyPage = nullptr;
    QLabel* m_notReadyTitle = nullptr;
    CorvelRecoveryCard* m_notReadyCard = nullptr;
    CorvelActionEmptyState* m_empty = nullptr;
};
