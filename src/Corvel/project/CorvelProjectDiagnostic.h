#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <tl/expected.hpp>

#include <optional>

#include "CorvelError.h"
#include "CorvelJSONReader.h"

// How bad a finding is, in rising order, as the editor's ruler keeps it per
// line; built only from the exact texts "error", "warning" and
// "information". The editor's header defines it the same way.
#ifndef CORVEL_PROJECT_DIAGNOSTIC_SEVERITY_DEFINED
#define CORVEL_PROJECT_DIAGNOSTIC_SEVERITY_DEFINED
enum class CorvelProjectDiagnosticSeverity : quint8 { information, warning, error };
#endif
std::optional<CorvelProjectDiagnosticSeverity> corvelProjectDiagnosticSeverityFromRaw(const QString& raw);
QString corvelProjectDiagnosticSeverityRawValue(CorvelProjectDiagnosticSeverity severity);

// One finding of an analysis: where it is, how bad, what it says.
struct CorvelProjectDiagnostic {
    QString id;
    QString filePath;
    std::optional<QString> relativePath;
    qint64 line = 1;    // 1-based
    qint64 column = 1;  // 1-based
    QString severity;   // "error", "warning" or "information"
    QString message;
    std::optional<QString> rule;

    static const CorvelJSONReader::Fields<CorvelProjectDiagnostic>& fields();
    QJsonObject toJson() const { return fields().encode(*this); }
    static tl::expected<CorvelProjectDiagnostic, CorvelError> decodeJson(const QJsonValue& json) { return fields().decode(json); }

    // The JSON object's text with its keys in the record's order ("id",
    // "filePath", "relativePath", "line", "column", "severity", "message",
    // "rule"), which a QJsonObject would sort; absent optionals left out.
    QByteArray toOrderedJson() const;
    static QByteArray toOrderedJson(const QList<CorvelProjectDiagnostic>& diagnostics);

    // "pkg/app.py:12:5": the relative path when present (even empty), else
    // the file's name.
    QString locationText() const;
    // The message, then " (rule)" when the rule is present and not empty.
    QString displayMessage() const;
    // How the views show it: "error" and "warning" in any case, anything
    // else as information.
    CorvelProjectDiagnosticSeverity displaySeverity() const;

    bool operator==(const CorvelProjectDiagnostic&) const = default;
};
