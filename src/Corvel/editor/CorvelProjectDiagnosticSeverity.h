#pragma once

#include <QtGlobal>

// How bad the worst diagnostic of a line is, in rising order of severity.
// The diagnostic record's header defines it the same way.
#ifndef CORVEL_PROJECT_DIAGNOSTIC_SEVERITY_DEFINED
#define CORVEL_PROJECT_DIAGNOSTIC_SEVERITY_DEFINED
enum class CorvelProjectDiagnosticSeverity : quint8 { information, warning, error };
#endif
