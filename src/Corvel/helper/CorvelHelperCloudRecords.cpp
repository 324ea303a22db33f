#include "CorvelHelperCloudRecords.h"

#include "CorvelHelperJson.h"

using namespace Qt::StringLiterals;
using CorvelHelperJson::Decoder;
using CorvelHelperJson::put;

namespace CorvelHelperRecords {

namespace {

const QString kEmDash = QStringLiteral("\u2014");

// The last non-empty segment of a resource URL; a value without one stays
// as it is; an absent or empty value is the dash.
QString lastSegment(const std::optional<QString>& value)
{
    if (!value || value->isEmpty()) {
        return kEmDash;
    }
    const QStringList segments = value->split(u'/', Qt::SkipEmptyParts);
    return segments.isEmpty() ? *value : segments.last();
}

}  // namespace

std::optional<GCloudStatus> GCloudStatus::fromJson(const QJsonValue& json)
{
    GCloudStatus r;
    Decoder d(json);
    d.required("ok"_L1, r.ok)
        .required("installed"_L1, r.installed)
        .optional("version"_L1, r.version)
        .optional("activeAccount"_L1, r.activeAccount)
        .optional("activeProject"_L1, r.activeProject)
        .optional("activeConfiguration"_L1, r.activeConfiguration)
        .optional("message"_L1, r.message);
    return d.finish(std::move(r));
}

QJsonObject GCloudStatus::toJson() const
{
    QJsonObject o{{"ok"_L1, ok}, {"installed"_L1, installed}};
    put(o, "version"_L1, version);
    put(o, "activeAccount"_L1, activeAccount);
    put(o, "activeProject"_L1, activeProject);
    put(o, "activeConfiguration"_L1, activeConfiguration);
    put(o, "message"_L1, message);
    return o;
}

std::optional<GCloudProject> GCloudProject::fromJson(const QJsonValue& json)
{
    GCloudProject r;
    Decoder d(json);
    d.required("projectId"_L1, r.projectID).required("name"_L1, r.name).required("lifecycleState"_L1, r.lifecycleState);
    return d.finish(std::move(r));
}

QJsonObject GCloudProject::toJson() const
{
    return {{"projectId"_L1, projectID}, {"name"_L1, name}, {"lifecycleState"_L1, lifecycleState}};
}

std::optional<GCloudRunRow::Metadata> GCloudRunRow::Metadata::fromJson(const QJsonValue& json)
{
    Metadata r;
    Decoder d(json);
    d.optional("name"_L1, r.name).optional("labels"_L1, r.labels);
    return d.finish(std::move(r));
}

std::optional<GCloudRunRow::Status::Condition> GCloudRunRow::Status::Condition::fromJson(const QJsonValue& json)
{
    Condition r;
    Decoder d(json);
    d.optional("type"_L1, r.type).optional("status"_L1, r.status);
    return d.finish(std::move(r));
}

std::optional<GCloudRunRow::Status> GCloudRunRow::Status::fromJson(const QJsonValue& json)
{
    Status r;
    Decoder d(json);
    d.optional("url"_L1, r.url).optional("conditions"_L1, r.conditions);
    return d.finish(std::move(r));
}

std::optional<GCloudRunRow> GCloudRunRow::fromJson(const QJsonValue& json)
{
    GCloudRunRow r;
    Decoder d(json);
    d.optional("metadata"_L1, r.metadata).optional("status"_L1, r.status);
    return d.finish(std::move(r));
}

std::optional<GCloudComputeRow::NetworkInterface::AccessConfig> GCloudComputeRow::NetworkInterface::AccessConfig::fromJson(
    const QJsonValue& json)
{
    AccessConfig r;
    Decoder d(json);
    d.optional("natIP"_L1, r.natIP);
    return d.finish(std::move(r));
}

std::optional<GCloudComputeRow::NetworkInterface> GCloudComputeRow::NetworkInterface::fromJson(const QJsonValue& json)
{
    NetworkInterface r;
    Decoder d(json);
    d.optional("networkIP"_L1, r.networkIP).optional("accessConfigs"_L1, r.accessConfigs);
    return d.finish(std::move(r));
}

std::optional<GCloudComputeRow> GCloudComputeRow::fromJson(const QJsonValue& json)
{
    GCloudComputeRow r;
    Decoder d(json);
    d.required("name"_L1, r.name)
        .optional("zone"_L1, r.zone)
        .optional("machineType"_L1, r.machineType)
        .optional("status"_L1, r.status)
        .optional("networkInterfaces"_L1, r.networkInterfaces);
    return d.finish(std::move(r));
}

std::optional<GCloudSQLRow::Settings> GCloudSQLRow::Settings::fromJson(const QJsonValue& json)
{
    Settings r;
    Decoder d(json);
    d.optional("tier"_L1, r.tier);
    return d.finish(std::move(r));
}

std::optional<GCloudSQLRow> GCloudSQLRow::fromJson(const QJsonValue& json)
{
    GCloudSQLRow r;
    Decoder d(json);
    d.required("name"_L1, r.name)
        .optional("databaseVersion"_L1, r.databaseVersion)
        .optional("region"_L1, r.region)
        .optional("state"_L1, r.state)
        .optional("connectionName"_L1, r.connectionName)
        .optional("settings"_L1, r.settings);
    return d.finish(std::move(r));
}

std::optional<GCloudRunService> GCloudRunService::fromRow(const GCloudRunRow& row)
{
    if (!row.metadata || !row.metadata->name || row.metadata->name->isEmpty()) {
        return std::nullopt;
    }
    GCloudRunService service;
    service.name = *row.metadata->name;
    const QMap<QString, QString> labels = row.metadata->labels.value_or(QMap<QString, QString>());
    if (labels.contains(u"cloud.googleapis.com/location"_s)) {
        service.region = labels.value(u"cloud.googleapis.com/location"_s);
    } else if (labels.contains(u"run.googleapis.com/region"_s)) {
        service.region = labels.value(u"run.googleapis.com/region"_s);
    } else {
        service.region = kEmDash;
    }
    if (row.status) {
        service.url = row.status->url;
        for (const auto& condition : row.status->conditions.value_or(QList<GCloudRunRow::Status::Condition>())) {
            if (condition.type == u"Ready"_s && condition.status
                && condition.status->compare("True"_L1, Qt::CaseInsensitive) == 0) {
                service.ready = true;
                break;
            }
        }
    }
    return service;
}

GCloudComputeInstance GCloudComputeInstance::fromRow(const GCloudComputeRow& row)
{
    GCloudComputeInstance instance;
    instance.name = row.name;
    instance.zone = lastSegment(row.zone);
    instance.machineType = lastSegment(row.machineType);
    instance.status = row.status.value_or(u"UNKNOWN"_s);
    if (row.networkInterfaces && !row.networkInterfaces->isEmpty()) {
        const auto& first = row.networkInterfaces->first();
        instance.internalIP = first.networkIP;
        if (first.accessConfigs && !first.accessConfigs->isEmpty()) {
            instance.externalIP = first.accessConfigs->first().natIP;
        }
    }
    return instance;
}

GCloudSQLInstance GCloudSQLInstance::fromRow(const GCloudSQLRow& row)
{
    GCloudSQLInstance instance;
    instance.name = row.name;
    instance.databaseVersion = row.databaseVersion.value_or(u"Unknown"_s);
    instance.region = row.region.value_or(kEmDash);
    instance.state = row.state.value_or(u"UNKNOWN"_s);
    if (row.settings) {
        instance.tier = row.settings->tier;
    }
    instance.connectionName = row.connectionName;
    return instance;
}

std::optional<AWSStatus> AWSStatus::fromJson(const QJsonValue& json)
{
    AWSStatus r;
    Decoder d(json);
    d.required("ok"_L1, r.ok)
        .required("installed"_L1, r.installed)
        .optional("version"_L1, r.version)
        .optional("activeProfile"_L1, r.activeProfile)
        .optional("region"_L1, r.region)
        .optional("accountID"_L1, r.accountID)
        .optional("principalARN"_L1, r.principalARN)
        .required("profiles"_L1, r.profiles)
        .optional("message"_L1, r.message);
    return d.finish(std::move(r));
}

QJsonObject AWSStatus::toJson() const
{
    QJsonObject o{{"ok"_L1, ok}, {"installed"_L1, installed}, {"profiles"_L1, QJsonArray::fromStringList(profiles)}};
    put(o, "version"_L1, version);
    put(o, "activeProfile"_L1, activeProfile);
    put(o, "region"_L1, region);
    put(o, "accountID"_L1, accountID);
    put(o, "principalARN"_L1, principalARN);
    put(o, "message"_L1, message);
    return o;
}

std::optional<AzureSubscription> AzureSubscription::fromJson(const QJsonValue& json)
{
    AzureSubscription r;
    Decoder d(json);
    d.required("id"_L1, r.id).required("name"_L1, r.name).required("state"_L1, r.state).required("isDefault"_L1, r.isDefault);
    return d.finish(std::move(r));
}

QJsonObject AzureSubscription::toJson() const
{
    return {{"id"_L1, id}, {"name"_L1, name}, {"state"_L1, state}, {"isDefault"_L1, isDefault}};
}

std::optional<AzureStatus> AzureStatus::fromJson(const QJsonValue& json)
{
    AzureStatus r;
    Decoder d(json);
    d.required("ok"_L1, r.ok)
        .required("installed"_L1, r.installed)
        .optional("version"_L1, r.version)
        .optional("signedInUser"_L1, r.signedInUser)
        .optional("activeSubscriptionID"_L1, r.activeSubscriptionID)
        .optional("activeSubscriptionName"_L1, r.activeSubscriptionName)
        .required("subscriptions"_L1, r.subscriptions)
        .optional("message"_L1, r.message);
    return d.finish(std::move(r));
}

QJsonObject AzureStatus::toJson() const
{
    QJsonObject o{{"ok"_L1, ok}, {"installed"_L1, installed}};
    put(o, "subscriptions"_L1, subscriptions);
    put(o, "version"_L1, version);
    put(o, "signedInUser"_L1, signedInUser);
    put(o, "activeSubscriptionID"_L1, activeSubscriptionID);
    put(o, "activeSubscriptionName"_L1, activeSubscriptionName);
    put(o, "message"_L1, message);
    return o;
}

std::optional<CloudResource> CloudResource::fromJson(const QJsonValue& json)
{
    CloudResource r;
    Decoder d(json);
    d.required("id"_L1, r.id)
        .required("name"_L1, r.name)
        .required("detail"_L1, r.detail)
        .required("state"_L1, r.state)
        .required("healthy"_L1, r.healthy);
    return d.finish(std::move(r));
}

QJsonObject CloudResource::toJson() const
{
    return {{"id"_L1, id}, {"name"_L1, name}, {"detail"_L1, detail}, {"state"_L1, state}, {"healthy"_L1, healthy}};
}

std::optional<CloudResourceListResponse> CloudResourceListResponse::fromJson(const QJsonValue& json)
{
    CloudResourceListResponse r;
    Decoder d(json);
    d.required("ok"_L1, r.ok).required("resources"_L1, r.resources).optional("message"_L1, r.message);
    return d.finish(std::move(r));
}

QJsonObject CloudResourceListResponse::toJson() const
{
    QJsonObject o{{"ok"_L1, ok}};
    put(o, "resources"_L1, resources);
    put(o, "message"_L1, message);
    return o;
}

}  // namespace CorvelHelperRecords
