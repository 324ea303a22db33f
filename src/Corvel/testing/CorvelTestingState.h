#pragma once

#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>

#include <tl/expected.hpp>

#include <optional>

#include "CorvelEditorLineMarks.h"
#include "CorvelError.h"
#include "CorvelJSONReader.h"

// One row of a pytest run.
struct CorvelTestCaseResult {
    QString id;
    QString name;
    QString relativePath;
    QString status;
    std::optional<double> duration;
    std::optional<qint64> line;
    bool operator==(const CorvelTestCaseResult&) const = default;
};

// One row of the coverage text report.
struct CorvelCoverageEntry {
    QString name;
    qint64 statements = 0;
    qint64 missed = 0;
    qint64 percent = 0;
    QString missingLines;
    bool operator==(const CorvelCoverageEntry&) const = default;
};

// One row of the profiler's statistics.
struct CorvelProfilerEntry {
    QString file;
    qint64 line = 0;
    QString function;
    qint64 calls = 0;
    qint64 primitiveCalls = 0;
    double totalTime = 0;       // seconds
    double cumulativeTime = 0;  // seconds

    QString id() const;
    // Every key is required.
    static const CorvelJSONReader::Fields<CorvelProfilerEntry>& fields();
    // Any failure is the plain decoding error.
    static tl::expected<CorvelProfilerEntry, CorvelError> fromJson(const QJsonValue& json);
    bool operator==(const CorvelProfilerEntry&) const = default;
};

// Test, coverage and profiler runs of one project window.
struct CorvelWorkspaceTestingState {
    QList<CorvelTestCaseResult> testResults;
    QString testOutput;
    bool testsRunning = false;
    std::optional<qint64> testExitCode;
    QList<CorvelCoverageEntry> coverageEntries;
    QString coverageOutput;
    bool coverageRunning = false;
    std::optional<qint64> coverageExitCode;
    bool coverageIsCurrentFile = false;
    bool showCoverageInEditor = false;
    QHash<QString, CorvelCoverageLineData> coverageLineData;
    QList<CorvelProfilerEntry> profilerEntries;
    QString profilerOutput;
    bool profilerRunning = false;
    std::optional<qint64> profilerExitCode;
    std::optional<double> profilerDuration;
    qint64 profilerTotalCalls = 0;
    qint64 profilerPrimitiveCalls = 0;
    bool operator==(const CorvelWorkspaceTestingState&) const = default;
};
