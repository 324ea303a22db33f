#include "CorvelPackageManagerState.h"

#include "CorvelJSONReader.h"
#include "CorvelRunConfiguration.h"

#include <QJsonArray>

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

QJsonObject CorvelPackageManagerState::toJson() const
{
    QJsonObject object;
    corvelInsertIfPresent(object, QStringLiteral("lastSearchQuery"), lastSearchQuery);
    corvelInsertIfPresent(object, QStringLiteral("lastSelectedPackageName"), lastSelectedPackageName);
    corvelInsertIfPresent(object, QStringLiteral("lastInstalledPackageName"), lastInstalledPackageName);
    object.insert(QStringLiteral("lastUsedHelper"), lastUsedHelper);
    object.insert(QStringLiteral("additionalIndexURLs"), QJsonArray::fromStringList(additionalIndexURLs));
    return object;
}

tl::expected<CorvelPackageManagerState, CorvelError> CorvelPackageManagerState::decodeJson(const QJsonValue& json)
{
    CorvelJSONReader reader(json);
    CorvelPackageManagerState state;
    state.lastSearchQuery = reader.optionalString(QStringLiteral("lastSearchQuery"));
    state.lastSelectedPackageName = reader.optionalString(QStringLiteral("lastSelectedPackageName"));
    state.lastInstalledPackageName = reader.optionalString(QStringLiteral("lastInstalledPackageName"));
    state.lastUsedHelper = reader.optionalBoolean(QStringLiteral("lastUsedHelper")).value_or(false);
    state.additionalIndexURLs = reader.optionalStringList(QStringLiteral("additionalIndexURLs")).value_or(QStringList{});
    if (reader.error()) {
        return tl::unexpected(*reader.error());
    }
    return state;
}

CorvelPackageManagerPresentation::CorvelPackageManagerPresentation(const CorvelPackageManagerState& state)
    : summary(state.summaryText()), help(state.helpText()), state(state)
{
    if (state.lastInstalledPackageName) {
        backendText = backendName(state.lastUsedHelper);
    }
}
