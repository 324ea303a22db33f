#pragma once

#include <QList>
#include <QString>

#include <optional>

// The four small identifiers of a project window's layout. Raw values equal
// the case names and are stored in the window state.

// The upper and the lower slot of the left column; each shows one sidebar
// tool window.
class CorvelLeftSlot {
public:
    enum class Value : quint8 { top, bottom };
    using enum Value;

    constexpr CorvelLeftSlot(Value value) : m_value(value) {}  // NOLINT: a case is a value
    constexpr Value value() const { return m_value; }
    static std::optional<CorvelLeftSlot> fromRawValue(const QString& raw);
    QString rawValue() const;
    auto operator<=>(const CorvelLeftSlot&) const = default;

private:
    Value m_value;
};

// How an editor tab shows its file.
class CorvelEditorViewMode {
public:
    enum class Value : quint8 { editor, split, preview };
    using enum Value;

    constexpr CorvelEditorViewMode(Value value) : m_value(value) {}  // NOLINT: a case is a value
    constexpr Value value() const { return m_value; }
    static std::optional<CorvelEditorViewMode> fromRawValue(const QString& raw);
    static QList<CorvelEditorViewMode> allCases();
    QString rawValue() const;
    auto operator<=>(const CorvelEditorViewMode&) const = default;

private:
    Value m_value;
};

// What the right column shows.
class CorvelRightColumnSurface {
public:
    enum class Value : quint8 { assistant, services, ollama };
    using enum Value;

    constexpr CorvelRightColumnSurface(Value value) : m_value(value) {}  // NOLINT: a case is a value
    constexpr Value value() const { return m_value; }
    static std::optional<CorvelRightColumnSurface> fromRawValue(const QString& raw);
    static QList<CorvelRightColumnSurface> allCases();
    QString rawValue() const;
    auto operator<=>(const CorvelRightColumnSurface&) const = default;

private:
    Value m_value;
};

// The orientation handed to the Services and Ollama surfaces, which are
// drawn both in the results dock and in the right column. Not stored.
enum class CorvelToolSurfaceLayout { horizontal, vertical };
