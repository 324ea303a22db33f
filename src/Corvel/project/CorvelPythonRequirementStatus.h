#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "CorvelProjectStructure.h"

// Whether the active Python satisfies the project's Python requirement.
struct CorvelPythonRequirementStatus {
    enum class Evaluation { satisfied, notSatisfied, unknown };

    QString requirement;                    // as written
    std::optional<QString> currentVersion;  // integers joined by "."
    std::optional<bool> matchesRequirement; // absent: undecided

    // None without a structure or without a declared requirement.
    static std::optional<CorvelPythonRequirementStatus> make(const std::optional<CorvelProjectStructure>& structure,
                                                             const QString& pythonVersion);

    static Evaluation evaluate(const QList<qint64>& version, const QString& requirement);
    // Up to three integers of the first version number in `text`; parts too
    // large for 64 bits are skipped.
    static std::optional<QList<qint64>> versionComponents(const QString& text);
    // "*" gives the empty list, "3.11.*" gives 3, 11; anything else none.
    static std::optional<QList<qint64>> wildcardComponents(const QString& text);
    static int compareVersions(const QList<qint64>& a, const QList<qint64>& b);
    // a+1, 0 for one or two integers; a, b+1, 0 for more. None when the
    // integer to raise is already the largest: no version can reach the bound then.
    static std::optional<QList<qint64>> compatibleReleaseUpperBound(const QList<qint64>& version);

    // The short text of a value cell.
    QString summary() const;
    // Three sentences for a tooltip; `currentVersionFallback` stands for an
    // absent current version.
    QStringList detailLines(const QString& currentVersionFallback) const;

    bool operator==(const CorvelPythonRequirementStatus&) const = default;
};
