/*
 * Decides which install or update control a Python package gets and how it is worded, from the
 * package's record and the context alone, keeping no state. An optional record, such as
 * installedPackage finds, is sorted by installState into missing, outdated or current, and the
 * menu, row and header functions turn that into an entry. What counts as outdated is settled in
 * hasUpdate, which the update count uses too, so count and controls agree.
 */
#include "CorvelPackageRules.h"

#include <algorithm>

namespace CorvelPackageRules {

std::optional<PythonPackage> installedPackage(const QString& name, const QList<PythonPackage>& packages)
{
    for (const PythonPackage& package : packages) {
        // Whole names are compared without regard to case, so "NumPy" finds "numpy"; the first
        // match wins.
        if (QString::compare(package.name, name, Qt::CaseInsensitive) == 0) {
            return package;
        }
    }
    return std::nullopt;
}

bool hasUpdate(const PythonPackage& package)
{
    // A package with no known latest version has no update. Otherwise any difference in the text
    // counts, without ordering: "1.0" against "1.0.0" is an update.
    return package.latestVersion && *package.latestVersion != package.version;
}

qsizetype availableUpdateCount(const QList<PythonPackage>& packages)
{
    return std::count_if(packages.cbegin(), packages.cend(), hasUpdate);
}

QString updateCountText(qsizetype count)
{
    return count == 1 ? QStringLiteral("1 update") : QString::number(count) + QStringLiteral(" updates");
}

QString updateToolTip(const QString& name, const QString& latestVersion)
{
    return QStringLiteral("Update ") + name + QStringLiteral(" to ") + latestVersion;
}

QString installTargetName(CorvelInterpreterMode mode)
{
    return mode == CorvelInterpreterMode::custom ? QStringLiteral("Custom Python") : QStringLiteral("Project .venv");
}

InstallState installState(const std::optional<PythonPackage>& record)
{
    // The missing record must be handled first, as hasUpdate needs a package to read.
    if (!record) {
        return InstallState::notInstalled;
    }
    return hasUpdate(*record) ? InstallState::outdated : InstallState::current;
}

namespace {

Entry installEntry(const Context& context)
{
    return {Entry::Kind::install, QStringLiteral("Install in ") + installTargetName(context.mode),
            QStringLiteral("square.and.arrow.down"), !context.updating && context.canManagePackages};
}

// Update entries stay enabled while the environment cannot be managed: the
// model then refuses the update itself.
Entry updateToEntry(const PythonPackage& record, const Context& context)
{
    // Both callers come here only for an outdated record, which has a latest version, so the empty
    // fallback is not shown.
    return {Entry::Kind::update, QStringLiteral("Update to ") + record.latestVersion.value_or(QString()),
            QStringLiteral("arrow.up.circle"), !context.updating};
}

}  // namespace

std::optional<Entry> detailsMenuEntry(const std::optional<PythonPackage>& record, const Context& context)
{
    switch (installState(record)) {
    case InstallState::notInstalled:
        return installEntry(context);
    case InstallState::outdated:
        return updateToEntry(*record, context);
    case InstallState::current:
        break;
    }
    return std::nullopt;
}

Entry searchRowEntry(const std::optional<PythonPackage>& record, const Context& context)
{
    // A search row's menu has the details menu's entry, or the label.
    return detailsMenuEntry(record, context)
        .value_or(Entry{Entry::Kind::installedLabel, QStringLiteral("Installed"), QStringLiteral("checkmark.circle"), false});
}

std::optional<Entry> installedRowEntry(const std::optional<PythonPackage>& record, const Context& context)
{
    // A missing record gets no entry either: this row never offers an install.
    if (installState(record) != InstallState::outdated) {
        return std::nullopt;
    }
    return updateToEntry(*record, context);
}

Entry detailsHeaderControl(const std::optional<PythonPackage>& record, const Context& context)
{
    switch (installState(record)) {
    case InstallState::notInstalled:
        return installEntry(context);
    case InstallState::outdated:
        // Unlike the menu entry, this names no version and has no icon.
        return {Entry::Kind::update, QStringLiteral("Update"), QString(), !context.updating};
    case InstallState::current:
        break;
    }
    return {Entry::Kind::installedLabel, QStringLiteral("Installed"), QStringLiteral("checkmark.circle.fill"), false};
}

}  // namespace CorvelPackageRules
