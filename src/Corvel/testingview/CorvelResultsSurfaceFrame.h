#pragma once

#include <QColor>
#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>

#include <optional>

#include "CorvelInk.h"
#include "CorvelProjectNeed.h"

class CorvelActionEmptyState;
class CorvelLocalBar;
class CorvelNativeWorkspaceModel;
class CorvelRecoveryCard;
class CorvelUnderlineTabButton;
class QAbstractItemDelegate;
class QAbstractItemModel;
class QHBoxLayout;
class QLabel;
class QListView;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;

// The colours the results surfaces share: passed, covered or healthy green
// and failed, missed or warning red (the palette's gold lies in between).
namespace CorvelResultsColours {
inline QColor passed()
{
    return QColor(74, 222, 128);
}
inline QColor failed()
{
    return QColor(229, 115, 90);
}
}  // namespace CorvelResultsColours

// The raw output of a run: monospaced, selectable, not wrapped, "No output."
// while empty. Output that only grew at its end is appended, so a live run
// lays out only its new tail; the view stays at the end when it was there.
class CorvelResultsOutputView : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit CorvelResultsOutputView(QWidget* parent = nullptr);

    void setOutput(const QString& output);
    // The text the view shows.
    QString shownText() const { return m_shown; }

private:
    QString m_shown;
};

// What the Tests, Coverage and Profiler surfaces share: a local bar with a
// results tab (with its count badge) and "Raw output", the trailing summary
// and buttons, and the content pages, of which one is shown. The surface
// derives everything from the workspace model on each publication; its
// only own state is the tab (and what a subclass adds).
class CorvelResultsSurfaceFrame : public QWidget {
    Q_OBJECT
public:
    bool showOutput() const { return m_showOutput; }
    void setShowOutput(bool showOutput);

    CorvelUnderlineTabButton* resultsTab() const { return m_resultsTab; }
    CorvelUnderlineTabButton* outputTab() const { return m_outputTab; }
    QWidget* currentPage() const;
    CorvelActionEmptyState* emptyState() const { return m_empty; }
    CorvelRecoveryCard* setupCard() const { return m_setupCard; }
    QLabel* setupTitle() const { return m_setupTitle; }
    QLabel* runningLabel() const { return m_runningLabel; }
    CorvelResultsOutputView* outputView() const { return m_output; }

protected:
    CorvelResultsSurfaceFrame(CorvelNativeWorkspaceModel& model, const CorvelInk& ink, const QString& resultsTitle,
                              QWidget* parent);

    // The surface's own redraw from the model.
    virtual void refresh() = 0;

    // A row between the bar and the content.
    void addBelowBar(QWidget* row);
    // Puts the trailing controls after the bar's flexible space.
    void addTrailing(QWidget* control);
    QPushButton* makeButton(const QString& title, bool prominent);
    // The progress indicator with its label: centred in the page, or at
    // the top with the live output below.
    QWidget* makeRunningPage(const QString& label, CorvelResultsOutputView* liveOutput);
    // The set-up title over the recovery card.
    QWidget* makeSetupPage(const QString& title);
    QListView* makeList(QAbstractItemModel* rows, QAbstractItemDelegate* delegate, int spacing, int padding);
    void addPage(QWidget* page);
    void showPage(QWidget* page);
    // The empty state with one action (its row kept in place) and a footnote.
    void showEmptyState(const QString& message, const QString& actionTitle, std::function<void()> run,
                        const std::optional<QString>& footnote = std::nullopt);
    void showSetup(const CorvelProjectNeed& need);
    // A label in the system font at `points`.
    static QLabel* makeLabel(const QString& text, qreal points, const QColor& colour, QWidget* parent = nullptr,
                             QFont::Weight weight = QFont::Normal);
    static void setLabelColour(QLabel* label, const QColor& colour);

    QPointer<CorvelNativeWorkspaceModel> m_model;
    CorvelInk m_ink;
    bool m_showOutput = false;
    QVBoxLayout* m_column = nullptr;
    CorvelLocalBar* m_bar = nullptr;
    CorvelUnderlineTabButton* m_resultsTab = nullptr;
    CorvelUnderlineTabButton* m_outputTab = nullptr;
    QStackedLayout* m_pages = nullptr;
    CorvelResultsOutputView* m_output = nullptr;
    QWidget* m_outputPage = nullptr;
    CorvelActionEmptyState* m_empty = nullptr;
    QWidget* m_setupPage = nullptr;
    QLabel* m_setupTitle = nullptr;
    CorvelRecoveryCard* m_setupCard = nullptr;
    QLabel* m_runningLabel = nullptr;
    QWidget* m_runningPage = nullptr;
};
