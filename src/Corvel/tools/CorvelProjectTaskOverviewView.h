#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

#include "CorvelProjectOverviewDetailRow.h"
#include "CorvelProjectSnapshot.h"
#include "CorvelProjectTask.h"

class QPushButton;
class QVBoxLayout;

// The "Project Tasks" section of the project overview: the project's tools
// and task runners, one button per task (compile, test, ruff, mypy,
// analyze), Stop while a task runs in the helper, and the last result. It
// keeps nothing of its own: its owner (the workspace model's window) feeds
// it a `State` whenever one of its values changes and acts on its signals.
class CorvelProjectTaskOverviewView : public QWidget {
    Q_OBJECT
public:
    struct State {
        std::optional<CorvelProjectSnapshot> snapshot;  // none while the overview loads
        std::optional<CorvelProjectTask> runningProjectTask;
        bool isRunningRunConfiguration = false;
        bool isCreatingVirtualEnvironment = false;
        bool isInstallingProjectDependencies = false;
        bool isStoppingProjectTask = false;
    };

    // What the section shows for a state, top to bottom.
    struct TaskButton {
        CorvelProjectTask task = CorvelProjectTask::compile;
        QString title;
        QString symbolName;
        QString help;
        bool enabled = false;
        bool operator==(const TaskButton&) const = default;
    };
    struct StopButton {
        QString title;  // "Stop" or "Stopping"
        QString symbolName;
        QString help;
        bool enabled = false;
        bool operator==(const StopButton&) const = default;
    };
    struct OutputBlock {
        QString title;
        QString output;
        bool operator==(const OutputBlock&) const = default;
    };
    struct Content {
        QList<CorvelProjectOverviewDetailRow::Data> headerRows;  // Tools, Task runners
        QList<TaskButton> buttons;
        std::optional<StopButton> stop;
        QList<CorvelProjectOverviewDetailRow::Data> resultRows;
        QList<OutputBlock> outputs;
        bool operator==(const Content&) const = default;
    };
    static Content content(const State& state);

    explicit CorvelProjectTaskOverviewView(QWidget* parent = nullptr);

    void setState(const State& state);
    const Content& shownContent() const { return m_content; }

    static inline const QString kTitle = QStringLiteral("Project Tasks");

Q_SIGNALS:
    void runProjectTaskRequested(CorvelProjectTask task);
    void stopProjectTaskRequested();

private:
    void rebuild();
    // A change of the buttons' state alone (a running flag) updates them in
    // place: the section is not built again.
    bool updateButtonsInPlace(const Content& content);

    QVBoxLayout* m_body = nullptr;
    Content m_content;
    bool m_built = false;
    QList<QPushButton*> m_taskButtons;
    QPushButton* m_stopButton = nullptr;
};
