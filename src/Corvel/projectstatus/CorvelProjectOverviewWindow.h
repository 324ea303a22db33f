#pragma once

#include <QWidget>

#include "CorvelProjectOverviewDetailRow.h"
#include "CorvelProjectStatusStripView.h"

class CorvelProjectOverviewSection;
class CorvelProjectSummaryOverviewView;
class CorvelProjectTaskOverviewView;
class QLabel;
class QProgressBar;
class QPushButton;
class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;

using CorvelOverviewRows = QList<CorvelProjectOverviewDetailRow::Data>;

// The "Project Health" section.
namespace CorvelProjectHealthOverviewView {
CorvelOverviewRows rows(const std::optional<CorvelProjectSnapshot>& snapshot);
}

// The "Interpreter" section.
namespace CorvelProjectInterpreterOverviewView {
CorvelOverviewRows rows(const std::optional<CorvelProjectSnapshot>& snapshot);
}

// A button of a section or the footer as it is shown.
struct CorvelOverviewButton {
    QString title;
    QString symbol;
    bool enabled = true;
    QString help;
    bool operator==(const CorvelOverviewButton&) const = default;
};

// The "Run Configuration" section: nine rows, Run, and Stop while running.
namespace CorvelProjectRunOverviewView {
struct Content {
    CorvelOverviewRows rows;
    CorvelOverviewButton run;
    std::optional<CorvelOverviewButton> stop;
    bool operator==(const Content&) const = default;
};
Content content(const CorvelProjectStatusState& state);
}  // namespace CorvelProjectRunOverviewView

// The "Problems" section: the last analysis's findings, twelve at most.
namespace CorvelProjectProblemsOverviewView {
inline constexpr int kMaximumRows = 12;
struct Content {
    CorvelOverviewRows summaryRows;           // "Diagnostics" before, "More" after the findings
    QList<CorvelProjectDiagnostic> findings;  // shown as rows
    bool operator==(const Content&) const = default;
};
Content content(const std::optional<CorvelProjectSnapshot>& snapshot);
// "exclamationmark.octagon.fill" red, "exclamationmark.triangle.fill"
// orange, else "info.circle" secondary; the severity's case ignored.
std::pair<QString, CorvelProjectOverviewDetailRow::ValueColor> severityFace(const QString& severity);
}  // namespace CorvelProjectProblemsOverviewView

// The footer's set-up buttons.
namespace CorvelProjectOverviewFooterView {
enum class Kind { openProject, refresh, downloadHelper, revealVirtualEnvironment, createVirtualEnvironment, installDependencies, settings };
struct Button {
    Kind kind = Kind::openProject;
    CorvelOverviewButton face;
    bool operator==(const Button&) const = default;
};
// Left of the spacer: open project and refresh; right: the rest.
QList<Button> buttons(const CorvelProjectStatusState& state);
// The tooltip of a set-up action.
QString help(const CorvelProjectEnvironmentAction& action);
}  // namespace CorvelProjectOverviewFooterView

// One finding of the problems section: a click anywhere on it opens it.
class CorvelProjectProblemRow : public QWidget {
    Q_OBJECT
public:
    explicit CorvelProjectProblemRow(const CorvelProjectDiagnostic& diagnostic, QWidget* parent = nullptr);
    const CorvelProjectDiagnostic& diagnostic() const { return m_diagnostic; }
    QLabel* severityIcon() const { return m_icon; }

Q_SIGNALS:
    void activated(const CorvelProjectDiagnostic& diagnostic);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Draws the severity symbol in the current palette's tint.
    void drawIcon();

    CorvelProjectDiagnostic m_diagnostic;
    QLabel* m_icon = nullptr;
};

// The "Project Overview" window of one project window: a tool window over
// it, live while open, deleted when closed.
class CorvelProjectOverviewWindow : public QWidget {
    Q_OBJECT
public:
    CorvelProjectOverviewWindow(CorvelProjectStatusActions actions, QWidget* projectWindow);

    // Updates the open widgets in place; scroll position and focus stay.
    void setState(const CorvelProjectStatusState& state);
    const CorvelProjectStatusState& state() const { return m_state; }

    QString headerProjectName() const;
    bool headerBusy() const;
    CorvelProjectOverviewSection* healthSection() const { return m_health; }
    CorvelProjectOverviewSection* interpreterSection() const { return m_interpreter; }
    CorvelProjectOverviewSection* runSection() const { return m_runRows; }
    QWidget* problemsSection() const { return m_problems; }
    QList<QPushButton*> footerButtons() const;
    QPushButton* runButton() const { return m_run; }
    QPushButton* stopButton() const { return m_stop; }
    QScrollArea* scrollArea() const { return m_scroll; }

private:
    void rebuildProblems(const CorvelProjectProblemsOverviewView::Content& content);
    void rebuildFooter(const QList<CorvelProjectOverviewFooterView::Button>& buttons);

    CorvelProjectStatusActions m_actions;
    CorvelProjectStatusState m_state;
    QLabel* m_projectName = nullptr;
    QProgressBar* m_busy = nullptr;
    QScrollArea* m_scroll = nullptr;
    CorvelProjectSummaryOverviewView* m_summary = nullptr;
    CorvelProjectOverviewSection* m_health = nullptr;
    CorvelProjectOverviewSection* m_interpreter = nullptr;
    CorvelProjectOverviewSection* m_runRows = nullptr;
    QPushButton* m_run = nullptr;
    QPushButton* m_stop = nullptr;
    std::optional<CorvelOverviewButton> m_runFace;   // as last set on m_run
    std::optional<CorvelOverviewButton> m_stopFace;  // as last set on m_stop
    CorvelProjectTaskOverviewView* m_tasks = nullptr;
    QWidget* m_problems = nullptr;
    QVBoxLayout* m_problemsLayout = nullptr;
    CorvelProjectProblemsOverviewView::Content m_problemsContent;
    bool m_problemsBuilt = false;
    QHBoxLayout* m_footer = nullptr;
    QList<CorvelProjectOverviewFooterView::Button> m_footerButtons;
    QList<QPushButton*> m_footerWidgets;
};
