#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// The parts of one Markdown list line.
struct CorvelNativeMarkdownListItem {
    QString indent;
    QString marker;  // "- ", "* ", "+ " or a number, a full stop and a blank
    std::optional<qint64> number;
    QString content;

    bool operator==(const CorvelNativeMarkdownListItem&) const = default;
};

// The native editor's language of a file, decided from its path extension.
// It selects the highlighting rules, fold regions, outline parser,
// completion words and the small editing rules of Return.
class CorvelNativeLanguage {
public:
    enum class Value : quint8 { python, html, css, javascript, json, markdown, plainText };
    using enum Value;

    constexpr CorvelNativeLanguage(Value value = plainText) : m_value(value) {}  // NOLINT: a case is a value
    constexpr Value value() const { return m_value; }

    static std::optional<CorvelNativeLanguage> fromRawValue(const QString& raw);
    static QList<CorvelNativeLanguage> allCases();
    QString rawValue() const;

    // By the lower-cased path extension; an empty URL is plain text.
    static CorvelNativeLanguage detect(const QUrl& url);

    // The fixed completion words of the language, empty for plain text.
    const QStringList& completionWords() const;
    static const QSet<QString>& htmlVoidElements();

    // Whether the line after `line` (the text up to the caret) gets one more indent level.
    bool shouldIndent(const QString& line) const;
    // The prefix of the next Markdown list line; nothing for other languages.
    std::optional<QString> listContinuation(const QString& line) const;
    // The indent that replaces an empty Markdown list item.
    std::optional<QString> emptyListItemIndent(const QString& line) const;
    static std::optional<CorvelNativeMarkdownListItem> parseMarkdownListItem(const QString& line);
    static bool hasUnclosedBracket(const QString& line);

    auto operator<=>(const CorvelNativeLanguage&) const = default;

private:
    Value m_value;
};

inline size_t qHash(CorvelNativeLanguage language, size_t seed = 0)
{
    return ::qHash(static_cast<uint>(language.value()), seed);
}
