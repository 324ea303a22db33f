/*
 * Describes one link as a plain value whose id and JSON form use the same enum names. JSON goes
 * through fields(): toJson encodes with that table and decodeJson decodes with it, so a member
 * left out of the table is neither stored nor restored. Decoding starts from a default record, so
 * such a member would come back with its default.
 */
#pragma once

#include <QJsonObject>
#include <QString>

#include <tl/expected.hpp>

#include <optional>

#include "CorvelError.h"
#include "CorvelJSONReader.h"

// A link from the project to one deployed cloud resource.
struct CorvelCloudServiceLink {
    enum class Provider { googleCloud, amazonWebServices, microsoftAzure };
    enum class Service { cloudRun, appRunner, containerApps };

    Provider provider = Provider::googleCloud;
    Service service = Service::cloudRun;
    QString resourceID;
    QString displayName;
    std::optional<QString> scopeID;
    std::optional<QString> region;
    std::optional<QString> url;

    // provider ":" service ":" resourceID, by which links are found and removed.
    QString id() const;

    static QString rawValue(Provider provider);
    static QString rawValue(Service service);
    static std::optional<Provider> providerFromRaw(const QString& raw);
    static std::optional<Service> serviceFromRaw(const QString& raw);

    static const CorvelJSONReader::Fields<CorvelCloudServiceLink>& fields();
    QJsonObject toJson() const { return fields().encode(*this); }
    static tl::expected<CorvelCloudServiceLink, CorvelError> decodeJson(const QJsonValue& json) { return fields().decode(json); }

    // Compares all seven members, unlike id(): two links that differ just in displayName share an
    // id yet are unequal.
    bool operator==(const CorvelCloudServiceLink&) const = default;
};
