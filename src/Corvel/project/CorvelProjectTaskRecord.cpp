#include "CorvelProjectTaskRecord.h"

#include "CorvelJSONFile.h"
#include "CorvelJSONReader.h"
#include "CorvelRunConfiguration.h"

#include <QJsonArray>

QJsonObject CorvelProjectTaskRecord::toJson() const
{
    QJsonObject object{{QStringLiteral("task"), corvelProjectTaskRawValue(task)},
                       {QStringLiteral("ok"), ok},
                       {QStringLiteral("exitCode"), exitCode},
                       {QStringLiteral("finishedAt"), CorvelJSONFile::referenceSeconds(finishedAt)}};
    corvelInsertIfPresent(object, QStringLiteral("pythonExecutable"), pythonExecutable);
    corvelInsertIfPresent(object, QStringLiteral("virtualEnvironment"), virtualEnvironment);
    if (arguments) {
        object.insert(QStringLiteral("arguments"), QJsonArray::fromStringList(*arguments));
    }
    corvelInsertIfPresent(object, QStringLiteral("commandLine"), commandLine);
    if (duration) {
        object.insert(QStringLiteral("duration"), *duration);
    }
    corvelInsertIfPresent(object, QStringLiteral("stdoutPreview"), stdoutPreview);
    corvelInsertIfPresent(object, QStringLiteral("stderrPreview"), stderrPreview);
    if (diagnostics) {
        QJsonArray items;
        for (const CorvelProjectDiagnostic& diagnostic : *diagnostics) {
            items.append(diagnostic.toJson());
        }
        object.insert(QStringLiteral("diagnostics"), items);
    }
    if (stopped) {
        object.insert(QStringLiteral("stopped"), *stopped);
    }
    return object;
}

tl::expected<CorvelProjectTaskRecord, CorvelError> CorvelProjectTaskRecord::decodeJson(const QJsonValue& json)
{
    CorvelJSONReader reader(json);
    CorvelProjectTaskRecord record;
    const QString task = reader.string(QStringLiteral("task"));
    if (!reader.failed()) {
        const auto parsed = corvelProjectTaskFromRaw(task);
        if (!parsed) {
            reader.failType(QStringLiteral("task"));
        }
        record.task = parsed.value_or(CorvelProjectTask::compile);
    }
    record.ok = reader.boolean(QStringLiteral("ok"));
    record.exitCode = reader.integer(QStringLiteral("exitCode"));
    const double finishedAt = reader.number(QStringLiteral("finishedAt"));
    const std::optional<QDateTime> finished = CorvelJSONFile::fromReferenceSeconds(finishedAt);
    if (!finished && !reader.failed()) {
        reader.failMissing(QStringLiteral("finishedAt"));  // a number that names no date reads as none
    }
    record.finishedAt = finished.value_or(QDateTime());
    record.pythonExecutable = reader.optionalString(QStringLiteral("pythonExecutable"));
    record.virtualEnvironment = reader.optionalString(QStringLiteral("virtualEnvironment"));
    record.arguments = reader.optionalStringList(QStringLiteral("arguments"));
    record.commandLine = reader.optionalString(QStringLiteral("commandLine"));
    record.duration = reader.optionalNumber(QStringLiteral("duration"));
    record.stdoutPreview = reader.optionalString(QStringLiteral("stdoutPreview"));
    record.stderrPreview = reader.optionalString(QStringLiteral("stderrPreview"));
    record.diagnostics = reader.optionalRecordList<CorvelProjectDiagnostic>(QStringLiteral("diagnostics"));
    record.stopped = reader.optionalBoolean(QStringLiteral("stopped"));
    if (reader.error()) {
        return tl::unexpected(*reader.error());
    }
    return record;
}
