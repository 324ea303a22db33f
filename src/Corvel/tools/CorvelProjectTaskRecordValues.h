#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "CorvelExternalHelperClient.h"
#include "CorvelProjectDiagnostic.h"
#include "CorvelProjectTaskRecord.h"

// The texts and colours every view that shows a task result derives from a
// record, and the record a finished task run becomes.
namespace CorvelProjectTaskRecordValues {

enum class Tint { green, red, orange };

// "Test Failed, exit 1, 2.4 s, 09:41": the outcome word is Stopped, OK or Failed.
QString summaryText(const CorvelProjectTaskRecord& record);
// Title and outcome, exit code, finish time, then duration, interpreter,
// environment, arguments, command and the two previews when present.
QString detailText(const CorvelProjectTaskRecord& record);
// Orange when stopped, else green when ok, red when not.
Tint resultColor(const CorvelProjectTaskRecord& record);

// "No diagnostics", or "2 errors, 1 warning, 3 info".
QString diagnosticSummary(const CorvelProjectTaskRecord& record);
// One line per diagnostic for the first eight, then "+N more".
QString diagnosticDetailText(const CorvelProjectTaskRecord& record);
// Red when any diagnostic is an error, else orange.
Tint diagnosticColor(const CorvelProjectTaskRecord& record);

// The finish time as the views print it: the time of day, short and localized.
QString finishTimeText(const QDateTime& finishedAt);

// The record of a finished run: the result's outcome, interpreter and
// environment, the extra arguments, the command "python " + the task's
// interpreter arguments quoted as a shell line, the duration, both outputs
// cut to their previews, the parsed diagnostics and whether it was stopped.
CorvelProjectTaskRecord makeRecord(CorvelProjectTask task, const QStringList& extraArguments,
                                   const CorvelExternalHelperClient::ProjectTaskResult& result,
                                   const QDateTime& finishedAt, std::optional<double> duration,
                                   std::optional<QList<CorvelProjectDiagnostic>> diagnostics);

}  // namespace CorvelProjectTaskRecordValues
