#include "CorvelCloudServiceLink.h"

#include "CorvelJSONReader.h"
#include "CorvelRunConfiguration.h"

QString CorvelCloudServiceLink::id() const
{
    return rawValue(provider) + u':' + rawValue(service) + u':' + resourceID;
}

QString CorvelCloudServiceLink::rawValue(Provider provider)
{
    switch (provider) {
    case Provider::googleCloud: return QStringLiteral("googleCloud");
    case Provider::amazonWebServices: return QStringLiteral("amazonWebServices");
    case Provider::microsoftAzure: return QStringLiteral("microsoftAzure");
    }
    return {};
}

QString CorvelCloudServiceLink::rawValue(Service service)
{
    switch (service) {
    case Service::cloudRun: return QStringLiteral("cloudRun");
    case Service::appRunner: return QStringLiteral("appRunner");
    case Service::containerApps: return QStringLiteral("containerApps");
    }
    return {};
}

std::optional<CorvelCloudServiceLink::Provider> CorvelCloudServiceLink::providerFromRaw(const QString& raw)
{
    for (Provider p : {Provider::googleCloud, Provider::amazonWebServices, Provider::microsoftAzure}) {
        if (rawValue(p) == raw) {
            return p;
        }
    }
    return std::nullopt;
}

std::optional<CorvelCloudServiceLink::Service> CorvelCloudServiceLink::serviceFromRaw(const QString& raw)
{
    for (Service s : {Service::cloudRun, Service::appRunner, Service::containerApps}) {
        if (rawValue(s) == raw) {
            return s;
        }
    }
    return std::nullopt;
}

QJsonObject CorvelCloudServiceLink::toJson() const
{
    QJsonObject object{{QStringLiteral("provider"), rawValue(provider)},
                       {QStringLiteral("service"), rawValue(service)},
                       {QStringLiteral("resourceID"), resourceID},
                       {QStringLiteral("displayName"), displayName}};
    corvelInsertIfPresent(object, QStringLiteral("scopeID"), scopeID);
    corvelInsertIfPresent(object, QStringLiteral("region"), region);
    corvelInsertIfPresent(object, QStringLiteral("url"), url);
    return object;
}

tl::expected<CorvelCloudServiceLink, CorvelError> CorvelCloudServiceLink::decodeJson(const QJsonValue& json)
{
    CorvelJSONReader reader(json);
    CorvelCloudServiceLink link;
    const QString provider = reader.string(QStringLiteral("provider"));
    const QString service = reader.string(QStringLiteral("service"));
    if (!reader.failed()) {
        const auto p = providerFromRaw(provider);
        const auto s = serviceFromRaw(service);
        if (!p) {
            reader.failType(QStringLiteral("provider"));
        } else if (!s) {
            reader.failType(QStringLiteral("service"));
        } else {
            link.provider = *p;
            link.service = *s;
        }
    }
    link.resourceID = reader.string(QStringLiteral("resourceID"));
    link.displayName = reader.string(QStringLiteral("displayName"));
    link.scopeID = reader.optionalString(QStringLiteral("scopeID"));
    link.region = reader.optionalString(QStringLiteral("region"));
    link.url = reader.optionalString(QStringLiteral("url"));
    if (reader.error()) {
        return tl::unexpected(*reader.error());
    }
    return link;
}
