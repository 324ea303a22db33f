#pragma once

#include <QList>
#include <QString>

#include <optional>

// The surfaces of the results dock. Run, Debug and the Python Console share
// the one Execution panel; every other surface has a panel of its own.
class CorvelResultsSurface {
public:
    enum class Value : quint8 {
        run, debug, tests, coverage, profiler, terminal, console, problems, packages, services, ollama, gitLog
    };
    using enum Value;

    constexpr CorvelResultsSurface(Value value) : m_value(value) {}  // NOLINT: a case is a value
    constexpr Value value() const { return m_value; }

    static std::optional<CorvelResultsSurface> fromRawValue(const QString& raw);
    static QList<CorvelResultsSurface> allCases();

    QString rawValue() const;
    QString title() const;
    QString systemImage() const;
    // run, debug and console.
    bool isExecutionSurface() const;

    auto operator<=>(const CorvelResultsSurface&) const = default;

private:
    Value m_value;
};

inline size_t qHash(CorvelResultsSurface surface, size_t seed = 0)
{
    return ::qHash(static_cast<uint>(surface.value()), seed);
}
