/*
 * Turns a cloud link into its identity string and its JSON fields, and back. The enum values
 * travel as fixed names: rawValue spells them, and the two FromRaw lookups search by calling
 * rawValue, so each name is written in one place. fields() gives both directions to one table,
 * which toJson and decodeJson use.
 */
#include "CorvelCloudServiceLink.h"

#include "CorvelJSONReader.h"
#include "CorvelRunConfiguration.h"

using CorvelJsonFields::optional;
using CorvelJsonFields::required;

QString CorvelCloudServiceLink::id() const
{
    return rawValue(provider) + u':' + rawValue(service) + u':' + resourceID;
}

QString CorvelCloudServiceLink::rawValue(Provider provider)
{
    // There is no default label, so a compiler that checks switches can point out an enumerator
    // without a name; a value outside the enum ends in a null string.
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
    // A new provider must join this list too, or its name would be written but not read back. The
    // match is case-sensitive: "googlecloud" gives nullopt.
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

const CorvelJSONReader::Fields<CorvelCloudServiceLink>& CorvelCloudServiceLink::fields()
{
    // rawValue is overloaded, so the casts pick the overload that each field hands to via().
    const auto providerName = static_cast<QString (*)(Provider)>(&rawValue);
    const auto serviceName = static_cast<QString (*)(Service)>(&rawValue);
    static const CorvelJSONReader::Fields<CorvelCloudServiceLink> table{
        required("provider", &CorvelCloudServiceLink::provider).via(providerName, providerFromRaw),
        required("service", &CorvelCloudServiceLink::service).via(serviceName, serviceFromRaw),
        required("resourceID", &CorvelCloudServiceLink::resourceID),
        required("displayName", &CorvelCloudServiceLink::displayName),
        optional("scopeID", &CorvelCloudServiceLink::scopeID),
        optional("region", &CorvelCloudServiceLink::region),
        optional("url", &CorvelCloudServiceLink::url)};
    return table;
}
