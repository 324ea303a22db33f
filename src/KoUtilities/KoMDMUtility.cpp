#include "KoMDMUtility.h"

#include "CorvelUserDefaults.h"

std::optional<QVariantMap> KoMDMUtility::managedConfiguration()
{
    return CorvelUserDefaults::standard().dictionary(kManagedConfigurationKey);
}

bool KoMDMUtility::isMDMManaged()
{
    const auto configuration = managedConfiguration();
    return configuration && configuration->contains(QStringLiteral("serverURL"));
}

std::optional<QString> KoMDMUtility::getValue(const QString& key)
{
    const auto configuration = managedConfiguration();
    if (!configuration) {
        return std::nullopt;
    }
    const auto it = configuration->constFind(key);
    if (it == configuration->constEnd() || it->typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return it->toString();
}
