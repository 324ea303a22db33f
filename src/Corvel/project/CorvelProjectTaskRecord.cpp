/*
 * Defines the JSON form of a task record in a single table that serves both toJson() and
 * decodeJson(), so a key is added or renamed in one place for both directions.
 */
#include "CorvelProjectTaskRecord.h"

#include "CorvelJSONFile.h"

using CorvelJsonFields::optional;
using CorvelJsonFields::required;

// Each entry ties a JSON key to the member it fills. Where the stored form differs from the
// member's type, via() takes two converters, the first for writing and the second for reading.
const CorvelJSONReader::Fields<CorvelProjectTaskRecord>& CorvelProjectTaskRecord::fields()
{
    // "finishedAt" is seconds since the reference date; a number that names
    // no date reads as none.
    static const CorvelJSONReader::Fields<CorvelProjectTaskRecord> table{
        required("task", &CorvelProjectTaskRecord::task).via(corvelProjectTaskRawValue, corvelProjectTaskFromRaw),
        required("ok", &CorvelProjectTaskRecord::ok),
        required("exitCode", &CorvelProjectTaskRecord::exitCode),
        required("finishedAt", &CorvelProjectTaskRecord::finishedAt)
            .via(CorvelJSONFile::referenceSeconds, CorvelJSONFile::fromReferenceSeconds)
            .orMissing(),
        optional("pythonExecutable", &CorvelProjectTaskRecord::pythonExecutable),
        optional("virtualEnvironment", &CorvelProjectTaskRecord::virtualEnvironment),
        optional("arguments", &CorvelProjectTaskRecord::arguments),
        optional("commandLine", &CorvelProjectTaskRecord::commandLine),
        optional("duration", &CorvelProjectTaskRecord::duration),
        optional("stdoutPreview", &CorvelProjectTaskRecord::stdoutPreview),
        optional("stderrPreview", &CorvelProjectTaskRecord::stderrPreview),
        optional("diagnostics", &CorvelProjectTaskRecord::diagnostics),
        optional("stopped", &CorvelProjectTaskRecord::stopped)};
    // The table is built on the first call and lives until the program ends, so the returned
    // reference stays valid.
    return table;
}
