#pragma once

#include <QtGlobal>

// How bad the worst diagnostic of a line is, in rising order of severity.
enum class CorvelProjectDiagnosticSeverity : quint8 { information, warning, error };
