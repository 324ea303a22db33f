#include "CorvelProjectDiagnostic.h"

#include "CorvelJSONReader.h"
#include "CorvelRunConfiguration.h"

using CorvelJsonFields::optional;
using CorvelJsonFields::required;

const CorvelJSONReader::Fields<CorvelProjectDiagnostic>& CorvelProjectDiagnostic::fields()
{
    static const CorvelJSONReader::Fields<CorvelProjectDiagnostic> table{
        required("id", &CorvelProjectDiagnostic::id),
        required("filePath", &CorvelProjectDiagnostic::filePath),
        optional("relativePath", &CorvelProjectDiagnostic::relativePath),
        required("line", &CorvelProjectDiagnostic::line),
        required("column", &CorvelProjectDiagnostic::column),
        required("severity", &CorvelProjectDiagnostic::severity),
        required("message", &CorvelProjectDiagnostic::message),
        optional("rule", &CorvelProjectDiagnostic::rule)};
    return table;
}
