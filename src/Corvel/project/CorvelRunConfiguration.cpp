/*
 * Builds the table that pairs the JSON keys of a run configuration with its members; toJson() and
 * decodeJson() both go through it, so writing and reading use the same keys.
 */
#include "CorvelRunConfiguration.h"

using CorvelJsonFields::optional;
using CorvelJsonFields::required;

const CorvelJSONReader::Fields<CorvelRunConfiguration>& CorvelRunConfiguration::fields()
{
    // A function-local static is built once, on first use.
    static const CorvelJSONReader::Fields<CorvelRunConfiguration> table{
        required("id", &CorvelRunConfiguration::id),
        required("name", &CorvelRunConfiguration::name),
        optional("scriptPath", &CorvelRunConfiguration::scriptPath),
        optional("scriptRelativePath", &CorvelRunConfiguration::scriptRelativePath),
        optional("moduleName", &CorvelRunConfiguration::moduleName),
        optional("workingDirectoryPath", &CorvelRunConfiguration::workingDirectoryPath),
        required("arguments", &CorvelRunConfiguration::arguments),
        required("environmentVariables", &CorvelRunConfiguration::environmentVariables)};
    return table;
}
