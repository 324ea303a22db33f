#include "KoMacAppInfo.h"

#include "CorvelSystemInfo.h"

namespace KoBundleInfo {

std::optional<QString> stringValue(const QVariantMap& info, const QString& key)
{
    const auto it = info.constFind(key);
    if (it == info.constEnd() || it->typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return it->toString();
}

QString app_name(const CorvelBundle&)
{
    return stringValue(CorvelBundle::main().infoDictionary(), QStringLiteral("CFBundleName")).value_or(QString());
}

std::optional<QString> releaseVersionNumber(const CorvelBundle& bundle)
{
    return stringValue(bundle.infoDictionary(), QStringLiteral("CFBundleShortVersionString"));
}

std::optional<QString> buildVersionNumber(const CorvelBundle& bundle)
{
    return stringValue(bundle.infoDictionary(), QStringLiteral("CFBundleVersion"));
}

}  // namespace KoBundleInfo

KoMacAppInfo::KoMacAppInfo()
{
    const QVariantMap& info = CorvelBundle::main().infoDictionary();
    if (!info.isEmpty()) {
        m_info = info;
    }
}

KoMacAppInfo::KoMacAppInfo(std::optional<QVariantMap> infoPlistDictionary) : m_info(std::move(infoPlistDictionary)) {}

KoMacAppInfo& KoMacAppInfo::shared()
{
    static KoMacAppInfo* info = new KoMacAppInfo;
    return *info;
}

std::optional<QString> KoMacAppInfo::lookup(const QString& key) const
{
    if (!m_info || m_info->isEmpty()) {
        return std::nullopt;
    }
    return KoBundleInfo::stringValue(*m_info, key);
}

QString KoMacAppInfo::appName() const
{
    if (auto name = lookup(QStringLiteral("CFBundleDisplayName"))) {
        return *name;
    }
    return lookup(QStringLiteral("CFBundleName")).value_or(QStringLiteral("(unknown app name)"));
}

QString KoMacAppInfo::osVersion() const
{
    return QStringLiteral("macOS: ") + CorvelSystemInfo::operatingSystemVersionString();
}

QString KoMacAppInfo::version() const
{
    return lookup(QStringLiteral("CFBundleShortVersionString")).value_or(QStringLiteral("(unknown app version)"));
}

QString KoMacAppInfo::build() const
{
    return lookup(QStringLiteral("CFBundleVersion")).value_or(QStringLiteral("(unknown build number)"));
}

QString KoMacAppInfo::minimumOSVersion() const
{
    return lookup(QStringLiteral("MinimumOSVersion")).value_or(QStringLiteral("(unknown minimum OSVersion)"));
}

QString KoMacAppInfo::copyrightNotice() const
{
    return lookup(QStringLiteral("NSHumanReadableCopyright")).value_or(QStringLiteral("(unknown copyright notice)"));
}

QString KoMacAppInfo::bundleIdentifier() const
{
    return lookup(QStringLiteral("CFBundleIdentifier")).value_or(QStringLiteral("(unknown bundle identifier)"));
}

QString KoMacAppInfo::developer() const
{
    return QStringLiteral("Developer Name");
}
