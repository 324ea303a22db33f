#pragma once

#include <QSet>
#include <QUrl>

// What the editors mark on a file's lines for the features that run the
// project: where the debugger stands and which lines a coverage run
// reached. The debugging and testing controllers keep them; every editor
// and the window's activity read them without those controllers.

// Where the debugger is stopped, or a traceback or search points.
struct CorvelDebugLocation {
    QUrl url;
    qint64 line = 1;
    bool operator==(const CorvelDebugLocation&) const = default;
};

// The coverage marks of one file.
struct CorvelCoverageLineData {
    QSet<qint64> covered;
    QSet<qint64> uncovered;
    QSet<qint64> partial;
    bool operator==(const CorvelCoverageLineData&) const = default;
};
