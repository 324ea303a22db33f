/*
 * Checks a text against one anchored pattern, put together from smaller patterns for the name, the
 * extras and the version specifiers.
 */
#include "CorvelPackageRequirement.h"

#include <QRegularExpression>

namespace CorvelPackageRequirement {
namespace {

QRegularExpression makeRequirementPattern()
{
    // Blanks are spaces only, never \s, which would take a line break.
    const QString name = QStringLiteral("[A-Za-z0-9](?:[A-Za-z0-9._-]*[A-Za-z0-9])?");
    // At least one name is needed: "[socks, http]" matches and "[]" does not.
    const QString extras = QStringLiteral("\\[ *%1(?: *, *%1)* *\\]").arg(name);
    const QString specifier = QStringLiteral("(?:===|~=|==|!=|<=|>=|<|>) *[A-Za-z0-9.*+!_-]+");
    const QString specifiers = QStringLiteral("%1(?: *, *%1)*").arg(specifier);
    return QRegularExpression(
        QRegularExpression::anchoredPattern(QStringLiteral("%1(?: *%2)?(?: *%3)?").arg(name, extras, specifiers)));
}

}  // namespace

bool isValid(const QString& text)
{
    static const QRegularExpression requirement = makeRequirementPattern();
    // The length is tested before the match, so an overlong text never reaches the regular
    // expression.
    return !text.isEmpty() && text.size() <= kMaxLength && requirement.match(text).hasMatch();
}

}  // namespace CorvelPackageRequirement
