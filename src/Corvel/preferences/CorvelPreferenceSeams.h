#pragma once

#include <QCoro/QCoroTask>

#include <functional>

class QWidget;

// What the preference sections reach in subsystems built elsewhere, one
// function each; the application installs the real ones. A missing one
// leaves its control without effect (and the removal failing).
struct CorvelPreferenceSeams {
    // Shows the guide window (the shared guide owner, made on first use).
    std::function<void()> showGuideWindow;
    // Erases the user's usage data at the telemetry service and turns
    // analytics off; true once done.
    std::function<QCoro::Task<bool>()> removeMyData;
    // Shows the one tester-tickets window.
    std::function<void()> showTesterWindow;
    // The Source Accounts section's view.
    std::function<QWidget*(QWidget* parent)> makeVersionControlView;

    static CorvelPreferenceSeams& installed();
};

// The Source Accounts section until its own view is installed.
QWidget* makePreferenceVersionControlPlaceholder(QWidget* parent);
