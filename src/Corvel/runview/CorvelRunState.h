#pragma once

#include <QList>
#include <QString>

#include <optional>

#include "CorvelRunConfiguration.h"

// One line of run output, without its line break.
struct CorvelRunSegment {
    qint64 id = 0;
    QString text;
    bool isStderr = false;
    bool operator==(const CorvelRunSegment&) const = default;
};

// The run target, the running script and its output.
struct CorvelWorkspaceRunState {
    bool usesCurrentSelectedFileRunConfiguration = false;
    QList<CorvelRunConfiguration> toolbarRunConfigurations;
    QString output;
    bool isRunning = false;
    // A Stop is under way: the run still counts as running until its code
    // has really ended (a call blocked in C ends only when it returns).
    bool isStopping = false;
    std::optional<QString> runningFileName;
    std::optional<QString> runPermissionNotice;
    QString runInput;
    std::optional<QString> runInputPrompt;
    QList<CorvelRunSegment> runSegments;
    std::optional<double> lastRunDuration;
    bool softWrapOutput = true;
    bool softWrapRunOutput = false;
    int scrollOutputToken = 0;
    bool operator==(const CorvelWorkspaceRunState&) const = default;
};
