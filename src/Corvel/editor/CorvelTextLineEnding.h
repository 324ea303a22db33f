#pragma once

#include <QString>

// A document's line ending, recorded when it is loaded: the text view keeps
// lines as blocks and forgets which terminator each had, so the saved text
// gets the recorded one back.
class CorvelTextLineEnding {
public:
    enum class Value : quint8 { lf, crlf, cr };
    using enum Value;

    constexpr CorvelTextLineEnding(Value value = lf) : m_value(value) {}  // NOLINT: a case is a value
    constexpr Value value() const { return m_value; }

    // "CRLF" when the text holds a CR LF pair, else CR when it holds a bare
    // CR and no LF, else LF.
    static CorvelTextLineEnding detect(const QString& text);
    // What the status bar shows: "CRLF" for CR LF, "LF" otherwise.
    QString statusName() const;
    QString terminator() const;

    // The text with every line break made "\n", as the view holds it.
    static QString normalized(const QString& text);
    // A view text ("\n" between lines) with this ending between lines.
    QString applied(const QString& viewText) const;

    auto operator<=>(const CorvelTextLineEnding&) const = default;

private:
    Value m_value;
};
