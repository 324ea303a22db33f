/*
 * Gives a profiler row an identity and reads it from JSON through one table that pairs each key
 * with its field.
 */
#include "CorvelTestingState.h"

#include "KoJsonable.h"

using CorvelJsonFields::required;

QString CorvelProfilerEntry::id() const
{
    return file + u':' + QString::number(line) + u':' + function;
}

const CorvelJSONReader::Fields<CorvelProfilerEntry>& CorvelProfilerEntry::fields()
{
    static const CorvelJSONReader::Fields<CorvelProfilerEntry> table{
        required("file", &CorvelProfilerEntry::file),
        required("line", &CorvelProfilerEntry::line),
        required("function", &CorvelProfilerEntry::function),
        required("calls", &CorvelProfilerEntry::calls),
        required("primitiveCalls", &CorvelProfilerEntry::primitiveCalls),
        required("totalTime", &CorvelProfilerEntry::totalTime),
        required("cumulativeTime", &CorvelProfilerEntry::cumulativeTime)};
    return table;
}

tl::expected<CorvelProfilerEntry, CorvelError> CorvelProfilerEntry::fromJson(const QJsonValue& json)
{
    return fields().decode(json).map_error([](const CorvelError&) { return KoJson::decodingError(); });
}
