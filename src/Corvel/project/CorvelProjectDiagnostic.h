#pragma once

#include <QJsonObject>
#include <QString>

#include <tl/expected.hpp>

#include <optional>

#include "CorvelError.h"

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

    QJsonObject toJson() const;
    static tl::expected<CorvelProjectDiagnostic, CorvelError> decodeJson(const QJsonValue& json);

    bool operator==(const CorvelProjectDiagnostic&) const = default;
};
