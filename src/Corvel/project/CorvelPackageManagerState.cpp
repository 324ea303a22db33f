/*
 * Keeps the per-project record of package searches, selections and installs, and turns it into
 * text and JSON. The text methods read the optionals directly, so a value that is set but empty
 * still counts as activity. The presentation takes its summary and help from them once, at
 * construction, and does not follow later changes to the state.
 */
#include "CorvelPackageManagerState.h"

#include "CorvelJSONReader.h"
#include "CorvelRunConfiguration.h"

#include <QJsonArray>

using CorvelJsonFields::defaulted;
using CorvelJsonFields::optional;

namespace {

QString backendName(bool lastUsedHelper)
{
    return lastUsedHelper ? QStringLiteral("Project .venv via Helper") : QStringLiteral("Sandbox package area");
}

}  // namespace

const CorvelPackageManagerState& CorvelPackageManagerState::empty()
{
    static const CorvelPackageManagerState state;
    return state;
}

// The furthest step reached wins: install, then selection, then search. With the query "num" and
// "numpy" selected but nothing installed, the result is "Selected: numpy".
QString CorvelPackageManagerState::summaryText() const
{
    if (lastInstalledPackageName) {
        return QStringLiteral("Last install: ") + *lastInstalledPackageName;
    }
    if (lastSelectedPackageName) {
        return QStringLiteral("Selected: ") + *lastSelectedPackageName;
    }
    if (lastSearchQuery) {
        return QStringLiteral("Search: ") + *lastSearchQuery;
    }
    return QStringLiteral("No package activity");
}

QString CorvelPackageManagerState::helpText() const
{
    QStringList lines;
    if (lastSearchQuery) {
        lines.append(QStringLiteral("Last search: ") + *lastSearchQuery);
    }
    if (lastSelectedPackageName) {
        lines.append(QStringLiteral("Last selected: ") + *lastSelectedPackageName);
    }
    // The backend is named only beside an install: lastUsedHelper defaults to false, which would
    // otherwise read as a sandbox install that never happened.
    if (lastInstalledPackageName) {
        lines.append(QStringLiteral("Last installed: ") + *lastInstalledPackageName);
        lines.append(QStringLiteral("Backend: ") + backendName(lastUsedHelper));
    }
    if (lines.isEmpty()) {
        return QStringLiteral("No package manager activity recorded for this project.");
    }
    return lines.join(u'\n');
}

std::optional<QString> CorvelPackageManagerState::lastInstallText() const
{
    if (!lastInstalledPackageName) {
        return std::nullopt;
    }
    return QStringLiteral("Last package install: ") + *lastInstalledPackageName + QStringLiteral(" via ") +
           (lastUsedHelper ? QStringLiteral("Helper") : QStringLiteral("Sandbox"));
}

const CorvelJSONReader::Fields<CorvelPackageManagerState>& CorvelPackageManagerState::fields()
{
    // Built once, on the first call. The strings are the stored keys, so renaming one makes values
    // saved under the old key read as missing.
    static const CorvelJSONReader::Fields<CorvelPackageManagerState> table{
        optional("lastSearchQuery", &CorvelPackageManagerState::lastSearchQuery),
        optional("lastSelectedPackageName", &CorvelPackageManagerState::lastSelectedPackageName),
        optional("lastInstalledPackageName", &CorvelPackageManagerState::lastInstalledPackageName),
        defaulted("lastUsedHelper", &CorvelPackageManagerState::lastUsedHelper, false),
        defaulted("additionalIndexURLs", &CorvelPackageManagerState::additionalIndexURLs)};
    return table;
}

CorvelPackageManagerPresentation::CorvelPackageManagerPresentation(const CorvelPackageManagerState& state)
    : summary(state.summaryText()), help(state.helpText()), state(state)
{
    // Here state is the constructor's parameter, which hides the optional member of the same name.
    // Without an install, backendText stays unset.
    if (state.lastInstalledPackageName) {
        backendText = backendName(state.lastUsedHelper);
    }
}
