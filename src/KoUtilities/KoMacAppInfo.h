#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

#include "CorvelBundle.h"

// Fixed facts about the running application, from its bundle's information
// dictionary; every value has a fallback text.
class KoMacAppInfo {
public:
    // Reads the main bundle's dictionary once (an empty one counts as none).
    KoMacAppInfo();
    explicit KoMacAppInfo(std::optional<QVariantMap> infoPlistDictionary);
    virtual ~KoMacAppInfo() = default;

    static KoMacAppInfo& shared();

    const std::optional<QVariantMap>& infoPlistDictionary() const { return m_info; }

    virtual QString appName() const;
    virtual QString osVersion() const;
    virtual QString version() const;
    virtual QString build() const;
    virtual QString minimumOSVersion() const;
    virtual QString copyrightNotice() const;
    virtual QString bundleIdentifier() const;
    virtual QString developer() const;

private:
    std::optional<QString> lookup(const QString& key) const;

    std::optional<QVariantMap> m_info;
};

// Properties of any bundle.
namespace KoBundleInfo {
// "CFBundleName" of the main bundle, whichever bundle is asked; "" when missing.
QString app_name(const CorvelBundle& bundle = CorvelBundle::main());
std::optional<QString> releaseVersionNumber(const CorvelBundle& bundle = CorvelBundle::main());
std::optional<QString> buildVersionNumber(const CorvelBundle& bundle = CorvelBundle::main());
// A text value under `key`, nothing when absent or not text.
std::optional<QString> stringValue(const QVariantMap& info, const QString& key);
}  // namespace KoBundleInfo
