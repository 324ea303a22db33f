/*
 * Finds which declared dependencies are installed and words the result. Names are normalized on
 * both sides, so "Foo_Bar" matches an installed "foo-bar". make() fills the counts and the missing
 * list in one pass, and the two summaries read just those fields.
 */
#include "CorvelDependencyStatus.h"

QString corvelNormalizedPackageName(const QString& name)
{
    QString normalized = name.toLower();
    normalized.replace(u'_', u'-');
    normalized.replace(u'.', u'-');
    return normalized;
}

QSet<QString> corvelNormalizedPackageNames(const QStringList& names)
{
    QSet<QString> set;
    for (const QString& name : names) {
        set.insert(corvelNormalizedPackageName(name));
    }
    return set;
}

std::optional<CorvelDependencyStatus> CorvelDependencyStatus::make(const std::optional<CorvelProjectStructure>& structure,
                                                                   const QStringList& installedPackageNames)
{
    if (!structure || structure->declaredDependencies.isEmpty()) {
        return std::nullopt;
    }
    const QSet<QString> installed = corvelNormalizedPackageNames(installedPackageNames);
    CorvelDependencyStatus status;
    status.declaredCount = static_cast<int>(structure->declaredDependencies.size());
    for (const QString& entry : structure->declaredDependencies) {
        const auto name = CorvelProjectStructure::requirementName(entry);
        // An entry that yields no name counts as declared but neither as installed nor as missing,
        // so those two can add up to less than declaredCount.
        if (!name) {
            continue;
        }
        if (installed.contains(corvelNormalizedPackageName(*name))) {
            ++status.installedCount;
        } else {
            status.missingDependencies.append(entry);
        }
    }
    return status;
}

QString CorvelDependencyStatus::installedSummary() const
{
    if (declaredCount < 1) {
        return QStringLiteral("None declared");
    }
    // With nothing missing, nameless entries count as installed: 3 declared with 2 found and 1
    // nameless reads "3/3 installed". With 1 found, 1 missing and 1 nameless it reads "1/3
    // installed".
    const int installed = missingDependencies.isEmpty() ? declaredCount : installedCount;
    return QStringLiteral("%1/%2 installed").arg(installed).arg(declaredCount);
}

QString CorvelDependencyStatus::missingDependencySummary() const
{
    return CorvelProjectStructure::shortenedList(missingDependencies, 5, QStringLiteral("None"));
}
