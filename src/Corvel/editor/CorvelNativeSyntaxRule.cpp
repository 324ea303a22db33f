/*
 * Supplies the highlighting patterns of each language as static lists that a caller gets by const
 * reference. The first call of rules() builds the lists for all languages, whichever one is asked
 * for, and later calls just pick one in the switch. Patterns stay plain strings here. A case or
 * multi-line flag is written inside the pattern itself, because rule() passes no pattern options.
 */
#include "CorvelNativeSyntaxRule.h"

namespace {

using Role = CorvelNativeSyntaxRole;

// A group above 0 narrows the coloured range to that capture, so `def run` matches as a whole but
// colours just `run`.
CorvelNativeSyntaxRule rule(const char* pattern, Role role, int group = 0)
{
    return {QString::fromUtf8(pattern), role, group, QRegularExpression::NoPatternOption};
}

}  // namespace

const QList<CorvelNativeSyntaxRule>& CorvelNativeSyntaxRule::rules(CorvelNativeLanguage language)
{
    // The triple-quoted form stands before the single-quoted ones; otherwise `"""a"""` would start
    // as the empty string `""`. The `re` delimiter is needed because this pattern contains `)"`,
    // which would end a plain raw literal. In the comment rule, (?m) lets `$` match at each line
    // end.
    static const QList<CorvelNativeSyntaxRule> python = {
        rule(R"(\b(?:False|None|True|and|as|assert|async|await|break|case|class|continue|def|del|elif|else|except|finally|for|from|global|if|import|in|is|lambda|match|nonlocal|not|or|pass|raise|return|try|while|with|yield)\b)",
             Role::keyword),
        rule(R"(\b(?:def|class)\s+([A-Za-z_][A-Za-z0-9_]*))", Role::function, 1),
        rule(R"(@[A-Za-z_][A-Za-z0-9_.]*)", Role::attribute),
        rule(R"re((?<![A-Za-z0-9_])(?:[rubfRUBF]{0,2})(?:'''|""")[\s\S]*?(?:'''|""")|(?<![A-Za-z0-9_])(?:[rubfRUBF]{0,2})'(?:\\.|[^'\\])*'|(?<![A-Za-z0-9_])(?:[rubfRUBF]{0,2})"(?:\\.|[^"\\])*")re",
             Role::string),
        rule(R"(\b(?:0[xX][0-9A-Fa-f]+|0[bB][01]+|0[oO][0-7]+|\d+(?:\.\d+)?(?:[eE][+-]?\d+)?)\b)", Role::number),
        rule(R"((?m)#.*$)", Role::comment),
    };
    // In `<a href="x">` the tag rule colours `a` without its bracket, and the attribute rule
    // colours `href` because an equals sign follows.
    static const QList<CorvelNativeSyntaxRule> html = {
        rule(R"((?i)<!DOCTYPE\s+[^>]+>)", Role::keyword),
        rule(R"((?i)</?([A-Za-z][A-Za-z0-9:-]*))", Role::tag, 1),
        rule(R"(\s([A-Za-z_:][A-Za-z0-9_:.-]*)(?=\s*=))", Role::attribute, 1),
        rule(R"re("(?:\\.|[^"\\])*"|'(?:\\.|[^'\\])*')re", Role::string),
        rule(R"(&(?:[A-Za-z][A-Za-z0-9]+|#\d+|#x[0-9A-Fa-f]+);)", Role::constant),
        rule(R"(<!--[\s\S]*?-->)", Role::comment),
    };
    static const QList<CorvelNativeSyntaxRule> css = {
        rule(R"(@[A-Za-z-]+)", Role::keyword),
        rule(R"((?m)([A-Za-z-]+)\s*:)", Role::attribute, 1),
        rule(R"(#[0-9A-Fa-f]{3,8}\b|\b\d+(?:\.\d+)?(?:px|em|rem|vh|vw|%|s|ms|deg)?\b)", Role::number),
        rule(R"re("(?:\\.|[^"\\])*"|'(?:\\.|[^'\\])*')re", Role::string),
        rule(R"(/\*[\s\S]*?\*/)", Role::comment),
    };
    static const QList<CorvelNativeSyntaxRule> javaScript = {
        rule(R"(\b(?:as|async|await|break|case|catch|class|const|continue|debugger|default|delete|do|else|export|extends|finally|for|from|function|get|if|import|in|instanceof|let|new|of|return|set|static|super|switch|this|throw|try|typeof|var|void|while|with|yield)\b)",
             Role::keyword),
        rule(R"(\b(?:function|class)\s+([A-Za-z_$][A-Za-z0-9_$]*))", Role::function, 1),
        rule(R"(\b(?:true|false|null|undefined|NaN|Infinity)\b)", Role::constant),
        rule(R"re(`(?:\\.|[^`\\])*`|"(?:\\.|[^"\\])*"|'(?:\\.|[^'\\])*')re", Role::string),
        rule(R"(\b(?:0[xX][0-9A-Fa-f]+|\d+(?:\.\d+)?)\b)", Role::number),
        rule(R"((?m)//.*$|/\*[\s\S]*?\*/)", Role::comment),
    };
    // A string before a colon is a key and takes the attribute role; in `{"a": "b"}` just `"b"` is
    // a string. The array rule looks ahead at the comma without consuming it, so in `["x", "y"]`
    // that comma can still open the match for `"y"`.
    static const QList<CorvelNativeSyntaxRule> json = {
        rule(R"re("(?:\\.|[^"\\])*"(?=\s*:))re", Role::attribute),
        rule(R"re(:\s*("(?:\\.|[^"\\])*"))re", Role::string, 1),
        rule(R"re((?:^|[\[,]\s*)("(?:\\.|[^"\\])*")(?=\s*[,\]]))re", Role::string, 1),
        rule(R"(\b(?:true|false|null)\b)", Role::constant),
        rule(R"(-?\b\d+(?:\.\d+)?(?:[eE][+-]?\d+)?\b)", Role::number),
    };
    // The fence alternative precedes inline code so that three backticks open a block.
    static const QList<CorvelNativeSyntaxRule> markdown = {
        rule(R"((?m)^(#{1,6})\s+.*$)", Role::heading),
        rule(R"(```[\s\S]*?```|`[^`\n]+`)", Role::string),
        rule(R"(!?\[[^\]]*\]\([^)]+\))", Role::link),
        rule(R"((?m)^\s*>.*$)", Role::comment),
        rule(R"((?m)^\s*(?:[-*+] |\d+\. ).*$)", Role::keyword),
        rule(R"(<!--[\s\S]*?-->)", Role::comment),
    };
    // Static like the others, so the returned reference outlives the call.
    static const QList<CorvelNativeSyntaxRule> none;
    switch (language.value()) {
    case CorvelNativeLanguage::python: return python;
    case CorvelNativeLanguage::html: return html;
    case CorvelNativeLanguage::css: return css;
    case CorvelNativeLanguage::javascript: return javaScript;
    case CorvelNativeLanguage::json: return json;
    case CorvelNativeLanguage::markdown: return markdown;
    case CorvelNativeLanguage::plainText: return none;
    }
    return none;
}
