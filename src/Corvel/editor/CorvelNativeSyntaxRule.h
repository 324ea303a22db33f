#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>

#include "CorvelNativeLanguage.h"
#include "CorvelNativeSyntaxRole.h"

// One highlighting rule: a regular expression, the role of its matches and
// the capture group whose range is coloured (0 for the whole match).
struct CorvelNativeSyntaxRule {
    QString pattern;
    CorvelNativeSyntaxRole role = CorvelNativeSyntaxRole::keyword;
    int captureGroup = 0;
    QRegularExpression::PatternOptions options = QRegularExpression::NoPatternOption;

    bool operator==(const CorvelNativeSyntaxRule&) const = default;

    // The fixed table of a language, in the order the rules are tried; plain text has none.
    static const QList<CorvelNativeSyntaxRule>& rules(CorvelNativeLanguage language);
};
