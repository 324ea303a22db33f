/*
 * Declares plain value types for cloud status replies, resource lists and Google Cloud inventory.
 * The types fall into three kinds: those with fromJson and toJson travel both ways, the CLI rows
 * are only decoded, and the records with a fromRow have no JSON form of their own. Inventory data
 * therefore moves from JSON to a row through fromJson and from the row to a record through
 * fromRow. Optional members keep an absent value apart from an empty one, and the defaulted
 * comparisons respect that difference.
 */
#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

#include "CorvelHelperJson.h"

// The Google Cloud, AWS and Azure records: status replies, the Google Cloud
// CLI's JSON rows and the records made from them, and the generic resource
// lists of AWS and Azure.
namespace CorvelHelperRecords {

// "v1/gcloud/status"
struct GCloudStatus {
    // The flags start as false, so a default-made status claims neither success nor an installed
    // tool.
    bool ok = false;
    bool installed = false;
    std::optional<QString> version;
    std::optional<QString> activeAccount;
    std::optional<QString> activeProject;
    std::optional<QString> activeConfiguration;
    std::optional<QString> message;

    // The single table behind both directions: fromJson and toJson use the same keys, so a change
    // to it alters reading and writing together.
    static const CorvelHelperJson::Fields<GCloudStatus>& fields();
    static std::optional<GCloudStatus> fromJson(const QJsonValue& json) { return fields().decode(json); }
    QJsonObject toJson() const { return fields().encode(*this); }
    // Compares all members, so a new member joins the comparison by itself, but it reaches the
    // JSON only once it is also added to the table in fields().
    bool operator==(const GCloudStatus&) const = default;
};

struct GCloudProject {
    QString projectID;  // key "projectId"
    QString name;
    // Kept as the text received, so a state not known to this code still passes through unchanged.
    QString lifecycleState;

    // The identity is the project ID and not the name, so two projects with the same name stay
    // apart.
    QString id() const { return projectID; }
    static const CorvelHelperJson::Fields<GCloudProject>& fields();
    static std::optional<GCloudProject> fromJson(const QJsonValue& json) { return fields().decode(json); }
    QJsonObject toJson() const { return fields().encode(*this); }
    bool operator==(const GCloudProject&) const = default;
};

// Rows of the Google Cloud CLI's JSON lists; only the compute and SQL rows'
// names are required.
struct GCloudRunRow {
    // Like the other row types it has no toJson: rows are read, turned into records and not
    // written back.
    struct Metadata {
        std::optional<QString> name;
        // Absent labels and an empty map compare as different rows, yet GCloudRunService::fromRow
        // gives both the same region, the dash.
        std::optional<QMap<QString, QString>> labels;
        static const CorvelHelperJson::Fields<Metadata>& fields();
        static std::optional<Metadata> fromJson(const QJsonValue& json) { return fields().decode(json); }
        bool operator==(const Metadata&) const = default;
    };
    struct Status {
        struct Condition {
            std::optional<QString> type;
            // Text and not a bool: fromRow looks for "True" in any case, so a value such as
            // "Unknown" counts as not ready.
            std::optional<QString> status;
            static const CorvelHelperJson::Fields<Condition>& fields();
            static std::optional<Condition> fromJson(const QJsonValue& json) { return fields().decode(json); }
            bool operator==(const Condition&) const = default;
        };
        std::optional<QString> url;
        // The order does not affect readiness: fromRow accepts a matching "Ready" condition at any
        // position.
        std::optional<QList<Condition>> conditions;
        static const CorvelHelperJson::Fields<Status>& fields();
        static std::optional<Status> fromJson(const QJsonValue& json) { return fields().decode(json); }
        bool operator==(const Status&) const = default;
    };
    std::optional<Metadata> metadata;
    std::optional<Status> status;

    static const CorvelHelperJson::Fields<GCloudRunRow>& fields();
    static std::optional<GCloudRunRow> fromJson(const QJsonValue& json) { return fields().decode(json); }
    bool operator==(const GCloudRunRow&) const = default;
};

// The nesting follows the JSON: an external address sits two lists deep, at networkInterfaces,
// then accessConfigs, then natIP. GCloudComputeInstance::fromRow flattens that path.
struct GCloudComputeRow {
    struct NetworkInterface {
        struct AccessConfig {
            std::optional<QString> natIP;
            static const CorvelHelperJson::Fields<AccessConfig>& fields();
            static std::optional<AccessConfig> fromJson(const QJsonValue& json) { return fields().decode(json); }
            bool operator==(const AccessConfig&) const = default;
        };
        std::optional<QString> networkIP;
        std::optional<QList<AccessConfig>> accessConfigs;
        static const CorvelHelperJson::Fields<NetworkInterface>& fields();
        static std::optional<NetworkInterface> fromJson(const QJsonValue& json) { return fields().decode(json); }
        bool operator==(const NetworkInterface&) const = default;
    };
    QString name;
    // Zone and machine type may be whole resource URLs; they stay uncut here, and fromRow keeps
    // only the last segment.
    std::optional<QString> zone;
    std::optional<QString> machineType;
    std::optional<QString> status;
    // The order counts: fromRow takes its addresses from the first entry alone.
    std::optional<QList<NetworkInterface>> networkInterfaces;

    static const CorvelHelperJson::Fields<GCloudComputeRow>& fields();
    static std::optional<GCloudComputeRow> fromJson(const QJsonValue& json) { return fields().decode(json); }
    bool operator==(const GCloudComputeRow&) const = default;
};

// Only the tier is read from the nested settings, and GCloudSQLInstance lifts it to the top level.
struct GCloudSQLRow {
    struct Settings {
        std::optional<QString> tier;
        static const CorvelHelperJson::Fields<Settings>& fields();
        static std::optional<Settings> fromJson(const QJsonValue& json) { return fields().decode(json); }
        bool operator==(const Settings&) const = default;
    };
    QString name;
    std::optional<QString> databaseVersion;
    std::optional<QString> region;
    std::optional<QString> state;
    std::optional<QString> connectionName;
    std::optional<Settings> settings;

    static const CorvelHelperJson::Fields<GCloudSQLRow>& fields();
    static std::optional<GCloudSQLRow> fromJson(const QJsonValue& json) { return fields().decode(json); }
    bool operator==(const GCloudSQLRow&) const = default;
};

struct GCloudRunService {
    QString name;
    QString region;
    std::optional<QString> url;
    // Becomes true only through a matching condition, so a row without a status gives a service
    // that is not ready.
    bool ready = false;

    // The region is part of the id because a name may recur across regions: "api" in "us-east1" is
    // "us-east1:api" and in "europe-west1" is "europe-west1:api".
    QString id() const { return region + u':' + name; }
    // Nothing for a row without a name.
    static std::optional<GCloudRunService> fromRow(const GCloudRunRow& row);
    bool operator==(const GCloudRunService&) const = default;
};

struct GCloudComputeInstance {
    QString name;
    QString zone;
    QString machineType;
    QString status;
    // The two addresses are found separately: an instance whose first interface has no access
    // config can have an internal address and no external one.
    std::optional<QString> internalIP;
    std::optional<QString> externalIP;

    // Uses the shortened zone, as in "us-east1-b:web", so a change to how fromRow cuts the zone
    // also changes the ids.
    QString id() const { return zone + u':' + name; }
    // Returns a plain record where GCloudRunService returns an optional, because the row's name is
    // required at decoding and the other gaps have fallbacks.
    static GCloudComputeInstance fromRow(const GCloudComputeRow& row);
    bool operator==(const GCloudComputeInstance&) const = default;
};

struct GCloudSQLInstance {
    QString name;
    QString databaseVersion;
    QString region;
    QString state;
    std::optional<QString> tier;
    std::optional<QString> connectionName;

    // The name alone is the id, without the region, unlike the Cloud Run and compute records.
    QString id() const { return name; }
    static GCloudSQLInstance fromRow(const GCloudSQLRow& row);
    bool operator==(const GCloudSQLInstance&) const = default;
};

// "v1/aws/status"
struct AWSStatus {
    bool ok = false;
    bool installed = false;
    std::optional<QString> version;
    std::optional<QString> activeProfile;
    std::optional<QString> region;
    std::optional<QString> accountID;
    std::optional<QString> principalARN;
    // A plain list, since its key is required: having no profiles is an empty list, not an absent
    // one.
    QStringList profiles;
    std::optional<QString> message;

    static const CorvelHelperJson::Fields<AWSStatus>& fields();
    static std::optional<AWSStatus> fromJson(const QJsonValue& json) { return fields().decode(json); }
    QJsonObject toJson() const { return fields().encode(*this); }
    bool operator==(const AWSStatus&) const = default;
};

struct AzureSubscription {
    QString id;
    QString name;
    QString state;
    // Carried with the entry. AzureStatus also names the active subscription on its own, and
    // nothing in these types makes the two agree.
    bool isDefault = false;

    static const CorvelHelperJson::Fields<AzureSubscription>& fields();
    static std::optional<AzureSubscription> fromJson(const QJsonValue& json) { return fields().decode(json); }
    QJsonObject toJson() const { return fields().encode(*this); }
    bool operator==(const AzureSubscription&) const = default;
};

// "v1/azure/status"
struct AzureStatus {
    bool ok = false;
    bool installed = false;
    std::optional<QString> version;
    std::optional<QString> signedInUser;
    std::optional<QString> activeSubscriptionID;
    std::optional<QString> activeSubscriptionName;
    // Holds complete records, so a change to AzureSubscription's table also changes the JSON of
    // this status.
    QList<AzureSubscription> subscriptions;
    std::optional<QString> message;

    static const CorvelHelperJson::Fields<AzureStatus>& fields();
    static std::optional<AzureStatus> fromJson(const QJsonValue& json) { return fields().decode(json); }
    QJsonObject toJson() const { return fields().encode(*this); }
    bool operator==(const AzureStatus&) const = default;
};

struct CloudResource {
    QString id;
    QString name;
    QString detail;
    QString state;
    // Stored beside the state text and not worked out from it here, so whoever fills the record
    // must set both.
    bool healthy = false;

    static const CorvelHelperJson::Fields<CloudResource>& fields();
    static std::optional<CloudResource> fromJson(const QJsonValue& json) { return fields().decode(json); }
    QJsonObject toJson() const { return fields().encode(*this); }
    bool operator==(const CloudResource&) const = default;
};

// The AWS and Azure resource lists.
struct CloudResourceListResponse {
    // Independent of the list: an empty list with ok set means there were no resources, so a
    // reader should test ok before taking an empty list as the answer.
    bool ok = false;
    QList<CloudResource> resources;
    std::optional<QString> message;

    static const CorvelHelperJson::Fields<CloudResourceListResponse>& fields();
    static std::optional<CloudResourceListResponse> fromJson(const QJsonValue& json) { return fields().decode(json); }
    QJsonObject toJson() const { return fields().encode(*this); }
    bool operator==(const CloudResourceListResponse&) const = default;
};

}  // namespace CorvelHelperRecords
