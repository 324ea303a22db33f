#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>

#include <tl/expected.hpp>

#include <optional>

#include "CorvelError.h"

// The tool windows that the tool rails, menus and commands open. The raw
// value (the case name) is stored, and the JSON form is that bare string.
class CorvelToolWindowID {
public:
    enum class Value : quint8 {
        project, commit, versionControl, learn, examples, bookmarks, search, assistant, run, pythonConsole,
        debug, problems, terminal, git, services, packages, database, preview, structure
    };
    using enum Value;

    constexpr CorvelToolWindowID(Value value) : m_value(value) {}  // NOLINT: a case is a value
    constexpr Value value() const { return m_value; }

    // None when `raw` is not exactly one of the raw values.
    static std::optional<CorvelToolWindowID> fromRawValue(const QString& raw);
    static QList<CorvelToolWindowID> allCases();

    QString rawValue() const;
    QString title() const;
    QString systemImage() const;

    QJsonValue toJson() const { return rawValue(); }
    // Fails with the decoder's data-corrupted error for anything but a raw value.
    static tl::expected<CorvelToolWindowID, CorvelError> decodeJson(const QJsonValue& json);

    auto operator<=>(const CorvelToolWindowID&) const = default;

private:
    Value m_value;
};

inline size_t qHash(CorvelToolWindowID id, size_t seed = 0)
{
    return ::qHash(static_cast<uint>(id.value()), seed);
}
