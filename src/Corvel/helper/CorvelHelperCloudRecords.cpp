/*
 * Maps the cloud records to and from JSON and flattens the Google Cloud CLI's nested rows into
 * plain records. A fields() method returns a table that pairs JSON keys with members, and the
 * header's fromJson and toJson leave the work to that table. A decoded row then goes to a fromRow,
 * which copies the values it needs and settles the missing ones: some become a dash or a word such
 * as UNKNOWN, others stay empty optionals. The tables are built on first use and then only read.
 */
#include "CorvelHelperCloudRecords.h"

#include "CorvelHelperJson.h"

using namespace Qt::StringLiterals;
using CorvelJsonFields::optional;
using CorvelJsonFields::required;

namespace CorvelHelperRecords {

namespace {

// Fills in for a missing zone, machine type or region. Since id() joins zone or region to the
// name, the dash can become part of an id: an instance "web" without a zone has the id "—:web".
const QString kEmDash = QStringLiteral("\u2014");

// The last non-empty segment of a resource URL; a value without one stays
// as it is; an absent or empty value is the dash.
QString lastSegment(const std::optional<QString>& value)
{
    // The empty string needs its own test: it has no segments, so the fallback below would return
    // it unchanged and not as the dash.
    if (!value || value->isEmpty()) {
        return kEmDash;
    }
    // Skipping empty parts lets a trailing slash pass: "zones/us-east1-b/" still gives
    // "us-east1-b".
    const QStringList segments = value->split(u'/', Qt::SkipEmptyParts);
    // A value made only of slashes leaves no segments, and last() must not be called on an empty
    // list.
    return segments.isEmpty() ? *value : segments.last();
}

}  // namespace

const CorvelHelperJson::Fields<GCloudStatus>& GCloudStatus::fields()
{
    // A function-local static is built once, at the first call, even when threads race for it, so
    // handing out a reference is cheap and the table need not be copied. The string is the JSON
    // key and the pointer says which member it fills: renaming a member leaves the JSON as it is,
    // while changing a string changes the format.
    static const CorvelHelperJson::Fields<GCloudStatus> table{
        required("ok", &GCloudStatus::ok),
        required("installed", &GCloudStatus::installed),
        optional("version", &GCloudStatus::version),
        optional("activeAccount", &GCloudStatus::activeAccount),
        optional("activeProject", &GCloudStatus::activeProject),
        optional("activeConfiguration", &GCloudStatus::activeConfiguration),
        optional("message", &GCloudStatus::message)};
    return table;
}

const CorvelHelperJson::Fields<GCloudProject>& GCloudProject::fields()
{
    // The key "projectId" differs in case from the member projectID, and JSON keys are
    // case-sensitive, so the two spellings must not be made alike here.
    static const CorvelHelperJson::Fields<GCloudProject> table{
        required("projectId", &GCloudProject::projectID),
        required("name", &GCloudProject::name),
        required("lifecycleState", &GCloudProject::lifecycleState)};
    return table;
}

// The rows of the Google Cloud CLI's JSON lists.
const CorvelHelperJson::Fields<GCloudRunRow::Metadata>& GCloudRunRow::Metadata::fields()
{
    static const CorvelHelperJson::Fields<GCloudRunRow::Metadata> table{
        optional("name", &GCloudRunRow::Metadata::name),
        optional("labels", &GCloudRunRow::Metadata::labels)};
    return table;
}

const CorvelHelperJson::Fields<GCloudRunRow::Status::Condition>& GCloudRunRow::Status::Condition::fields()
{
    static const CorvelHelperJson::Fields<GCloudRunRow::Status::Condition> table{
        optional("type", &GCloudRunRow::Status::Condition::type),
        optional("status", &GCloudRunRow::Status::Condition::status)};
    return table;
}

const CorvelHelperJson::Fields<GCloudRunRow::Status>& GCloudRunRow::Status::fields()
{
    static const CorvelHelperJson::Fields<GCloudRunRow::Status> table{
        optional("url", &GCloudRunRow::Status::url),
        optional("conditions", &GCloudRunRow::Status::conditions)};
    return table;
}

const CorvelHelperJson::Fields<GCloudRunRow>& GCloudRunRow::fields()
{
    // Both halves are optional, which is why GCloudRunService::fromRow tests each before it looks
    // inside.
    static const CorvelHelperJson::Fields<GCloudRunRow> table{
        optional("metadata", &GCloudRunRow::metadata),
        optional("status", &GCloudRunRow::status)};
    return table;
}

const CorvelHelperJson::Fields<GCloudComputeRow::NetworkInterface::AccessConfig>&
GCloudComputeRow::NetworkInterface::AccessConfig::fields()
{
    static const CorvelHelperJson::Fields<GCloudComputeRow::NetworkInterface::AccessConfig> table{
        optional("natIP", &GCloudComputeRow::NetworkInterface::AccessConfig::natIP)};
    return table;
}

const CorvelHelperJson::Fields<GCloudComputeRow::NetworkInterface>& GCloudComputeRow::NetworkInterface::fields()
{
    static const CorvelHelperJson::Fields<GCloudComputeRow::NetworkInterface> table{
        optional("networkIP", &GCloudComputeRow::NetworkInterface::networkIP),
        optional("accessConfigs", &GCloudComputeRow::NetworkInterface::accessConfigs)};
    return table;
}

const CorvelHelperJson::Fields<GCloudComputeRow>& GCloudComputeRow::fields()
{
    // The name is the one required key, and fromRow copies it without a test; the rest may be
    // absent and get their fallbacks there.
    static const CorvelHelperJson::Fields<GCloudComputeRow> table{
        required("name", &GCloudComputeRow::name),
        optional("zone", &GCloudComputeRow::zone),
        optional("machineType", &GCloudComputeRow::machineType),
        optional("status", &GCloudComputeRow::status),
        optional("networkInterfaces", &GCloudComputeRow::networkInterfaces)};
    return table;
}

const CorvelHelperJson::Fields<GCloudSQLRow::Settings>& GCloudSQLRow::Settings::fields()
{
    static const CorvelHelperJson::Fields<GCloudSQLRow::Settings> table{
        optional("tier", &GCloudSQLRow::Settings::tier)};
    return table;
}

const CorvelHelperJson::Fields<GCloudSQLRow>& GCloudSQLRow::fields()
{
    static const CorvelHelperJson::Fields<GCloudSQLRow> table{
        required("name", &GCloudSQLRow::name),
        optional("databaseVersion", &GCloudSQLRow::databaseVersion),
        optional("region", &GCloudSQLRow::region),
        optional("state", &GCloudSQLRow::state),
        optional("connectionName", &GCloudSQLRow::connectionName),
        optional("settings", &GCloudSQLRow::settings)};
    return table;
}

const CorvelHelperJson::Fields<AWSStatus>& AWSStatus::fields()
{
    // The profiles key is required although its list may be empty, whereas account, region and the
    // like are optional. The keys "accountID" and "principalARN" keep their capitals, unlike
    // "projectId" in GCloudProject.
    static const CorvelHelperJson::Fields<AWSStatus> table{
        required("ok", &AWSStatus::ok),
        required("installed", &AWSStatus::installed),
        optional("version", &AWSStatus::version),
        optional("activeProfile", &AWSStatus::activeProfile),
        optional("region", &AWSStatus::region),
        optional("accountID", &AWSStatus::accountID),
        optional("principalARN", &AWSStatus::principalARN),
        required("profiles", &AWSStatus::profiles),
        optional("message", &AWSStatus::message)};
    return table;
}

const CorvelHelperJson::Fields<AzureSubscription>& AzureSubscription::fields()
{
    static const CorvelHelperJson::Fields<AzureSubscription> table{
        required("id", &AzureSubscription::id),
        required("name", &AzureSubscription::name),
        required("state", &AzureSubscription::state),
        required("isDefault", &AzureSubscription::isDefault)};
    return table;
}

const CorvelHelperJson::Fields<AzureStatus>& AzureStatus::fields()
{
    // As with the AWS profiles, the subscriptions list is required while the details of the active
    // subscription are optional.
    static const CorvelHelperJson::Fields<AzureStatus> table{
        required("ok", &AzureStatus::ok),
        required("installed", &AzureStatus::installed),
        optional("version", &AzureStatus::version),
        optional("signedInUser", &AzureStatus::signedInUser),
        optional("activeSubscriptionID", &AzureStatus::activeSubscriptionID),
        optional("activeSubscriptionName", &AzureStatus::activeSubscriptionName),
        required("subscriptions", &AzureStatus::subscriptions),
        optional("message", &AzureStatus::message)};
    return table;
}

const CorvelHelperJson::Fields<CloudResource>& CloudResource::fields()
{
    // All the keys are required, so the members are plain values and their users have no absent
    // case to handle.
    static const CorvelHelperJson::Fields<CloudResource> table{
        required("id", &CloudResource::id),
        required("name", &CloudResource::name),
        required("detail", &CloudResource::detail),
        required("state", &CloudResource::state),
        required("healthy", &CloudResource::healthy)};
    return table;
}

const CorvelHelperJson::Fields<CloudResourceListResponse>& CloudResourceListResponse::fields()
{
    static const CorvelHelperJson::Fields<CloudResourceListResponse> table{
        required("ok", &CloudResourceListResponse::ok),
        required("resources", &CloudResourceListResponse::resources),
        optional("message", &CloudResourceListResponse::message)};
    return table;
}

std::optional<GCloudRunService> GCloudRunService::fromRow(const GCloudRunRow& row)
{
    // The order matters: each test makes the next dereference valid. An empty name counts as
    // missing, since the id would otherwise end in a bare colon.
    if (!row.metadata || !row.metadata->name || row.metadata->name->isEmpty()) {
        return std::nullopt;
    }
    GCloudRunService service;
    service.name = *row.metadata->name;
    // Absent labels become an empty map, so they take the same path to the dash as labels without
    // a region.
    const QMap<QString, QString> labels = row.metadata->labels.value_or(QMap<QString, QString>());
    // The location label wins when both are present: "europe-west1" here and "us-east1" in the
    // region label give "europe-west1". The test is for the key and not its text, so a label that
    // is present but empty gives an empty region, not the dash.
    if (labels.contains(u"cloud.googleapis.com/location"_s)) {
        service.region = labels.value(u"cloud.googleapis.com/location"_s);
    } else if (labels.contains(u"run.googleapis.com/region"_s)) {
        service.region = labels.value(u"run.googleapis.com/region"_s);
    } else {
        service.region = kEmDash;
    }
    if (row.status) {
        service.url = row.status->url;
        // value_or returns the list by value, and the range-for keeps that temporary alive until
        // the loop ends. Without conditions the loop does not run and ready stays false.
        for (const auto& condition : row.status->conditions.value_or(QList<GCloudRunRow::Status::Condition>())) {
            // An empty optional never equals a string, so a condition without a type is passed
            // over. The type must match exactly, but the status may be in any case: "true" counts
            // as ready, "Unknown" does not.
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
    // Cuts a path such as "projects/p/zones/us-east1-b" down to "us-east1-b"; id() is built from
    // this short form.
    instance.zone = lastSegment(row.zone);
    instance.machineType = lastSegment(row.machineType);
    // Only an absent status becomes UNKNOWN; an empty string is kept, whereas lastSegment turns
    // one into the dash.
    instance.status = row.status.value_or(u"UNKNOWN"_s);
    // Only the first interface and its first access config are used, so their order in the row
    // decides which addresses are kept. The emptiness tests guard first(), which needs a non-empty
    // list.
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
    // The region is taken whole, without the cut at slashes that a compute zone gets.
    instance.region = row.region.value_or(kEmDash);
    instance.state = row.state.value_or(u"UNKNOWN"_s);
    // The tier stays empty both when the settings are absent and when they hold no tier.
    if (row.settings) {
        instance.tier = row.settings->tier;
    }
    instance.connectionName = row.connectionName;
    return instance;
}

}  // namespace CorvelHelperRecords
