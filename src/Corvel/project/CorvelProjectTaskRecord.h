/*
 * Holds the outcome of one project task as a plain value that can be copied, compared and turned
 * into JSON. Both conversions go through the table from fields(), so a new member is not stored
 * until it has an entry there.
 */
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <tl/expected.hpp>

#include <optional>

#include "CorvelError.h"
#include "CorvelJSONReader.h"
#include "CorvelProjectDiagnostic.h"
#include "CorvelProjectTask.h"

// The result of one project task. "task", "ok", "exitCode" and "finishedAt"
// are required when reading; "finishedAt" is seconds since 1 January 2001 UTC.
struct CorvelProjectTaskRecord {
    CorvelProjectTask task = CorvelProjectTask::compile;
    bool ok = false;
    qint64 exitCode = 0;
    QDateTime finishedAt;
    // From here on the members are optional, which keeps "not recorded" apart from an empty text,
    // an empty list or false.
    std::optional<QString> pythonExecutable;
    std::optional<QString> virtualEnvironment;
    std::optional<QStringList> arguments;
    std::optional<QString> commandLine;
    std::optional<double> duration;  // seconds
    std::optional<QString> stdoutPreview;
    std::optional<QString> stderrPreview;
    std::optional<QList<CorvelProjectDiagnostic>> diagnostics;
    std::optional<bool> stopped;

    static const CorvelJSONReader::Fields<CorvelProjectTaskRecord>& fields();
    QJsonObject toJson() const { return fields().encode(*this); }
    static tl::expected<CorvelProjectTaskRecord, CorvelError> decodeJson(const QJsonValue& json) { return fields().decode(json); }

    // Compares every member, finishedAt included, so two runs with the same result but different
    // end times are unequal.
    bool operator==(const CorvelProjectTaskRecord&) const = default;
};
