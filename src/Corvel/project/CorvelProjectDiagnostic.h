#pragma once

#include <QJsonObject>
#include <QString>

#include <tl/expected.hpp>

#include <optional>

#include "CorvelError.h"
#include "CorvelJSONReader.h"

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

    bool operator==(const CorvelProjectDiagnostic&) const = default;
};
