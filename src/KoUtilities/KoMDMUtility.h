#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// Configuration pushed by device management, read from the user defaults
// under "com.apple.configuration.managed".
struct KoMDMUtility {
    static inline const QString kManagedConfigurationKey = QStringLiteral("com.apple.configuration.managed");

    static std::optional<QVariantMap> managedConfiguration();
    // True when the configuration holds "serverURL", whatever its value.
    static bool isMDMManaged();
    static std::optional<QString> getValue(const QString& key);
};
