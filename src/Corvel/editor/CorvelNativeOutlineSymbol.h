#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include "CorvelNativeLanguage.h"
#include "CorvelTextRange.h"

// One outline entry of a document, found by the line-oriented parsers of
// each language. The parsers never build a syntax tree, never fail, and
// give an empty outline for text they cannot read.
struct CorvelNativeOutlineSymbol {
    enum class Kind : quint8 { type, function, tag, selector, key, heading };

    QString id;  // line ":" column ":" kind ":" name
    Kind kind = Kind::function;
    QString name;
    QString detail;
    int depth = 0;   // 0 at the top level
    int line = 1;    // 1-based
    int column = 1;  // 1-based, UTF-16 units within the line

    bool operator==(const CorvelNativeOutlineSymbol&) const = default;

    static QString kindName(Kind kind);
    // The image every outline list (structure panel, symbol palette) shows
    // for a kind of symbol.
    static QString symbolImageName(Kind kind);
    static CorvelNativeOutlineSymbol make(Kind kind, const QString& name, const QString& detail, int depth, int line,
                                          int column);

    static QList<CorvelNativeOutlineSymbol> parsePythonOutline(const QString& text);
    static QList<CorvelNativeOutlineSymbol> parseHTMLOutline(const QString& text);
    static QList<CorvelNativeOutlineSymbol> parseCSSOutline(const QString& text);
    static QList<CorvelNativeOutlineSymbol> parseJavaScriptOutline(const QString& text);
    static QList<CorvelNativeOutlineSymbol> parseJSONOutline(const QString& text);
    static QList<CorvelNativeOutlineSymbol> parseMarkdownOutline(const QString& text);
    // The parser of the language; plain text has none and gives nothing.
    static QList<CorvelNativeOutlineSymbol> parse(CorvelNativeLanguage language, const QString& text);

    // One range per symbol with a non-empty section: from the start of its
    // line to the start of the line of the next symbol at the same or a
    // smaller depth, or to the end of the text.
    static QList<CorvelTextRange> sectionRanges(CorvelNativeLanguage language, const QString& text);

    // Parser steps, exposed for their own tests.
    static int braceDelta(QStringView line);
    static int indentWidth(QStringView line);
    static QString pythonSignature(const QString& name, const QString& rest);
    static QStringList splitTopLevelParameters(QStringView text);
    // The index of the parenthesis that closes the one at `open`, skipping
    // string literals; -1 when the text ends first or another bracket closes it.
    static qsizetype matchingParenthesis(QStringView text, qsizetype open);
    static QString htmlTagDetail(const QString& name, const QString& attributes);
};
