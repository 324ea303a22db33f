/*
 * Decides whether a Python version meets a requirement such as ">=3.9,<4" and words the result for
 * display. make() reads the version into integers, has evaluate() test it against each
 * comma-separated clause, and stores the verdict as an optional, where absent means undecided. The
 * two text methods then work from the stored members alone. Versions are lists of integers
 * throughout, which is why 3.9 sorts below 3.11.
 */
#include "CorvelPythonRequirementStatus.h"

#include <QRegularExpression>

#include <limits>

namespace {

// Parts that do not read as a 64-bit integer are dropped, so the result can be shorter than the
// input, or empty.
QList<qint64> readIntegers(const QStringList& parts)
{
    QList<qint64> out;
    for (const QString& part : parts) {
        bool ok = false;
        const qint64 value = part.toLongLong(&ok);
        if (ok) {
            out.append(value);
        }
    }
    return out;
}

}  // namespace

std::optional<QList<qint64>> CorvelPythonRequirementStatus::versionComponents(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("\\d+(?:\\.\\d+){0,2}"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const QList<qint64> integers = readIntegers(match.captured(0).split(u'.', Qt::SkipEmptyParts));
    if (integers.isEmpty()) {
        return std::nullopt;
    }
    return integers;
}

// An empty list and no list mean different things here: the empty list is a wildcard that fits
// every version, while none says the text is no usable wildcard.
std::optional<QList<qint64>> CorvelPythonRequirementStatus::wildcardComponents(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed == QStringLiteral("*")) {
        return QList<qint64>{};
    }
    if (!trimmed.endsWith(QStringLiteral(".*"))) {
        return std::nullopt;
    }
    const QString rest = trimmed.chopped(2);
    if (rest.isEmpty()) {
        return QList<qint64>{};
    }
    const QList<qint64> integers = readIntegers(rest.split(u'.', Qt::SkipEmptyParts));
    if (integers.isEmpty()) {
        return std::nullopt;
    }
    return integers;
}

// Missing trailing integers count as zero, so 3.11 equals 3.11.0. The result is exactly -1, 0 or
// 1, and evaluate() relies on that by testing for those values.
int CorvelPythonRequirementStatus::compareVersions(const QList<qint64>& a, const QList<qint64>& b)
{
    const qsizetype length = std::max(a.size(), b.size());
    for (qsizetype i = 0; i < length; ++i) {
        const qint64 x = i < a.size() ? a.at(i) : 0;
        const qint64 y = i < b.size() ? b.at(i) : 0;
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    return 0;
}

std::optional<QList<qint64>> CorvelPythonRequirementStatus::compatibleReleaseUpperBound(const QList<qint64>& version)
{
    if (version.isEmpty()) {
        return std::nullopt;
    }
    // Picks the integer to raise: the first for one or two integers, the second for three. So 3.11
    // gives the bound 4, 0 and 3.11.2 gives 3, 12, 0.
    const qsizetype raised = version.size() <= 2 ? 0 : 1;
    // Adding one to the largest value would overflow, which is undefined for signed integers.
    if (version.at(raised) == std::numeric_limits<qint64>::max()) {
        return std::nullopt;
    }
    QList<qint64> bound = version.mid(0, raised + 1);
    bound.last() += 1;
    bound.append(0);
    return bound;
}

// All clauses must hold, and they are taken from left to right: the first that fails or cannot be
// read settles the result. For 3.12, "<3,abc" is not satisfied, but "abc,<3" is unknown.
CorvelPythonRequirementStatus::Evaluation CorvelPythonRequirementStatus::evaluate(const QList<qint64>& version,
                                                                                const QString& requirement)
{
    QStringList clauses;
    for (const QString& part : requirement.split(u',', Qt::SkipEmptyParts)) {
        if (!part.trimmed().isEmpty()) {
            clauses.append(part.trimmed());
        }
    }
    if (clauses.isEmpty()) {
        return Evaluation::unknown;
    }
    for (const QString& clause : clauses) {
        // A clause without an operator is an exact match, so "3.11" accepts 3.11.0 but not 3.11.4.
        QString op = QStringLiteral("==");
        QString versionText = clause;
        bool found = false;
        // The two-character operators are tried before the single ones; otherwise ">=3.9" would be
        // taken as ">" followed by "=3.9".
        for (const char* two : {">=", "<=", "==", "!=", "~="}) {
            if (clause.startsWith(QLatin1String(two))) {
                op = QLatin1String(two);
                versionText = clause.mid(2);
                found = true;
                break;
            }
        }
        if (!found && (clause.startsWith(u'>') || clause.startsWith(u'<'))) {
            op = clause.left(1);
            versionText = clause.mid(1);
        }

        const auto wildcard = wildcardComponents(versionText);
        if (wildcard && (op == QStringLiteral("==") || op == QStringLiteral("!="))) {
            // A wildcard compares only its own leading integers: "3.11.*" fits 3.11.4, since the
            // first two are equal. A version with fewer integers than the pattern does not fit.
            const bool matches = wildcard->isEmpty() ||
                                 (version.size() >= wildcard->size() && version.mid(0, wildcard->size()) == *wildcard);
            // One test covers both operators: "==" fails when the pattern does not match, and "!="
            // fails when it does.
            if ((op == QStringLiteral("==")) != matches) {
                return Evaluation::notSatisfied;
            }
            continue;
        }

        // Wildcards after other operators also land here and are read as plain numbers, so
        // ">=3.11.*" acts as ">=3.11".
        const auto target = versionComponents(versionText);
        if (!target) {
            return Evaluation::unknown;
        }
        const int c = compareVersions(version, *target);
        bool fails = false;
        if (op == QStringLiteral(">=")) {
            fails = c == -1;
        } else if (op == QStringLiteral(">")) {
            fails = c != 1;
        } else if (op == QStringLiteral("<=")) {
            fails = c == 1;
        } else if (op == QStringLiteral("<")) {
            fails = c != -1;
        } else if (op == QStringLiteral("==")) {
            fails = c != 0;
        } else if (op == QStringLiteral("!=")) {
            fails = c == 0;
        } else {  // "~="
            // The version must reach the target and stay below the bound: "~=3.11" accepts 3.12
            // and rejects 4.0. Without a bound only the lower limit applies.
            const auto bound = compatibleReleaseUpperBound(*target);
            fails = c == -1 || (bound && compareVersions(version, *bound) != -1);
        }
        if (fails) {
            return Evaluation::notSatisfied;
        }
    }
    return Evaluation::satisfied;
}

std::optional<CorvelPythonRequirementStatus> CorvelPythonRequirementStatus::make(
    const std::optional<CorvelProjectStructure>& structure, const QString& pythonVersion)
{
    if (!structure || !structure->requiredPythonVersion) {
        return std::nullopt;
    }
    CorvelPythonRequirementStatus status;
    status.requirement = *structure->requiredPythonVersion;
    const auto version = versionComponents(pythonVersion);
    if (!version) {
        // An unreadable version still gives a status, holding just the requirement, so that the
        // requirement can be shown.
        return status;
    }
    QStringList parts;
    for (qint64 part : *version) {
        parts.append(QString::number(part));
    }
    // Rebuilt from the integers, so any suffix is lost: "3.12.4rc1" becomes "3.12.4".
    status.currentVersion = parts.join(u'.');
    switch (evaluate(*version, status.requirement)) {
    case Evaluation::satisfied: status.matchesRequirement = true; break;
    case Evaluation::notSatisfied: status.matchesRequirement = false; break;
    case Evaluation::unknown: break;
    }
    return status;
}

QString CorvelPythonRequirementStatus::summary() const
{
    if (!currentVersion) {
        return QStringLiteral("Requires ") + requirement;
    }
    // This must come before the last return, which reads the optional's value. An undecided result
    // states both sides, as in "3.12.4, requires abc".
    if (!matchesRequirement) {
        return *currentVersion + QStringLiteral(", requires ") + requirement;
    }
    return *currentVersion + (*matchesRequirement ? QStringLiteral(" OK") : QStringLiteral(" incompatible"));
}

QStringList CorvelPythonRequirementStatus::detailLines(const QString& currentVersionFallback) const
{
    QString verdict = QStringLiteral("Requirement could not be fully verified.");
    if (matchesRequirement) {
        verdict = *matchesRequirement ? QStringLiteral("Requirement is satisfied.")
                                      : QStringLiteral("Requirement is not satisfied.");
    }
    return {QStringLiteral("Requires Python ") + requirement + u'.',
            QStringLiteral("Current version: ") + currentVersion.value_or(currentVersionFallback) + u'.', verdict};
}
