#pragma once

#include <QString>

// A line ending: what the status shows for a document and what new lines of
// it get (CorvelTextLineBreaks).
class CorvelTextLineEnding {
public:
    enum class Value : quint8 { lf, crlf, cr };
    using enum Value;

    constexpr CorvelTextLineEnding(Value value = lf) : m_value(value) {}  // NOLINT: a case is a value
    constexpr Value value() const { return m_value; }

    // What the status bar shows: "CRLF" for CR LF, "LF" otherwise.
    QString statusName() const;
    QString terminator() const;

    // The text with every line break made "\n", as the view holds it.
    static QString normalized(const QString& text);

    auto operator<=>(const CorvelTextLineEnding&) const = default;

private:
    Value m_value;
};
