#include "CorvelHelperDockerRecords.h"

#include "CorvelHelperJson.h"
#include "KoJsonable.h"

#include <QCollator>
#include <QJsonDocument>

#include <algorithm>

using namespace Qt::StringLiterals;
using CorvelJsonFields::required;

namespace CorvelHelperRecords {

namespace {

const QString kContextMarker = QStringLiteral("__CORVEL_DOCKER_CONTEXT__");
const QString kVersionMarker = QStringLiteral("__CORVEL_DOCKER_VERSION__");

enum class Section { containers, images, networks, volumes };

template <typename T>
void sortByName(QList<T>& items, const std::function<QString(const T&)>& key)
{
    std::stable_sort(items.begin(), items.end(),
                     [&](const T& a, const T& b) { return localizedStandardCompare(key(a), key(b)) < 0; });
}

template <typename Row, typename Record>
bool decodeRows(const QStringList& lines, QList<Record>& out)
{
    for (const QString& line : lines) {
        const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8());
        std::optional<Row> row = Row::fromJson(document.isObject() ? QJsonValue(document.object()) : QJsonValue());
        if (!row) {
            return false;
        }
        out.append(Record::fromRow(*row));
    }
    return true;
}

}  // namespace

const CorvelHelperJson::Fields<DockerCommandResponse>& DockerCommandResponse::fields()
{
    static const CorvelHelperJson::Fields<DockerCommandResponse> table{
        CorvelHelperJson::commandFields<DockerCommandResponse>()};
    return table;
}

// Docker's own keys: every field of a row is a required string.
const CorvelHelperJson::Fields<DockerPSRow>& DockerPSRow::fields()
{
    static const CorvelHelperJson::Fields<DockerPSRow> table{
        required("ID", &DockerPSRow::id),
        required("Image", &DockerPSRow::image),
        required("Command", &DockerPSRow::command),
        required("CreatedAt", &DockerPSRow::createdAt),
        required("RunningFor", &DockerPSRow::runningFor),
        required("Ports", &DockerPSRow::ports),
        required("State", &DockerPSRow::state),
        required("Status", &DockerPSRow::status),
        required("Names", &DockerPSRow::names)};
    return table;
}

const CorvelHelperJson::Fields<DockerImageRow>& DockerImageRow::fields()
{
    static const CorvelHelperJson::Fields<DockerImageRow> table{
        required("Containers", &DockerImageRow::containers),
        required("CreatedAt", &DockerImageRow::createdAt),
        required("CreatedSince", &DockerImageRow::createdSince),
        required("Digest", &DockerImageRow::digest),
        required("ID", &DockerImageRow::imageID),
        required("Repository", &DockerImageRow::repository),
        required("Size", &DockerImageRow::size),
        required("Tag", &DockerImageRow::tag)};
    return table;
}

const CorvelHelperJson::Fields<DockerNetworkRow>& DockerNetworkRow::fields()
{
    static const CorvelHelperJson::Fields<DockerNetworkRow> table{
        required("CreatedAt", &DockerNetworkRow::createdAt),
        required("Driver", &DockerNetworkRow::driver),
        required("ID", &DockerNetworkRow::networkID),
        required("IPv4", &DockerNetworkRow::ipv4),
        required("IPv6", &DockerNetworkRow::ipv6),
        required("Internal", &DockerNetworkRow::internalNetwork),
        required("Name", &DockerNetworkRow::name),
        required("Scope", &DockerNetworkRow::scope)};
    return table;
}

const CorvelHelperJson::Fields<DockerVolumeRow>& DockerVolumeRow::fields()
{
    static const CorvelHelperJson::Fields<DockerVolumeRow> table{
        required("Driver", &DockerVolumeRow::driver),
        required("Labels", &DockerVolumeRow::labels),
        required("Mountpoint", &DockerVolumeRow::mountpoint),
        required("Name", &DockerVolumeRow::name),
        required("Scope", &DockerVolumeRow::scope),
        required("Size", &DockerVolumeRow::size)};
    return table;
}

DockerContainer DockerContainer::fromRow(const DockerPSRow& row)
{
    return {row.id, row.names, row.image, row.command, row.createdAt, row.runningFor, row.ports, row.state, row.status};
}

QString DockerImage::displayReference() const
{
    QString reference = repository;
    if (repository == "<none>"_L1) {
        QString digits = imageID;
        digits.remove(u"sha256:"_s);
        reference = digits.left(12);
    }
    if (tag != "<none>"_L1) {
        reference += u':' + tag;
    }
    return reference;
}

DockerImage DockerImage::fromRow(const DockerImageRow& row)
{
    return {row.imageID,   row.repository,   row.tag,  row.digest,
            row.createdAt, row.createdSince, row.size, row.containers};
}

DockerNetwork DockerNetwork::fromRow(const DockerNetworkRow& row)
{
    return {row.networkID, row.name, row.driver, row.scope, row.ipv4, row.ipv6, row.internalNetwork, row.createdAt};
}

DockerVolume DockerVolume::fromRow(const DockerVolumeRow& row)
{
    return {row.name, row.driver, row.scope, row.mountpoint, row.size, row.labels};
}

int localizedStandardCompare(const QString& lhs, const QString& rhs)
{
    // Qt's collator ignores numeric mode in the C locale, which a session
    // without LANG runs in: order those sessions as English does.
    static thread_local QCollator collator = [] {
        const QLocale locale = QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale();
        QCollator c(locale);
        c.setNumericMode(true);
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator.compare(lhs, rhs);
}

QString dockerFailureText(const DockerCommandResponse& response)
{
    QStringList parts;
    for (const QString& text : {response.stderrText.trimmed(), response.stdoutText.trimmed()}) {
        if (!text.isEmpty()) {
            parts.append(text);
        }
    }
    return parts.join(u'\n');
}

tl::expected<DockerSnapshot, CorvelExternalHelperError> DockerSnapshot::fromStatusResponse(
    const DockerCommandResponse& response)
{
    if (!response.ok || response.exitCode != 0) {
        const QString text = dockerFailureText(response);
        return tl::unexpected(CorvelExternalHelperError::dockerFailed(
            text.isEmpty() ? QStringLiteral("Docker could not list its containers.") : text));
    }
    QString text = response.stdoutText;
    text.remove(u'\r');
    const QStringList lines = text.trimmed().split(u'\n');

    std::optional<QString> context;
    std::optional<QString> version;
    for (const QString& line : lines) {
        if (!context && line.startsWith(kContextMarker)) {
            context = line.mid(kContextMarker.size());
        }
        if (!version && line.startsWith(kVersionMarker)) {
            version = line.mid(kVersionMarker.size());
        }
    }
    if (!context || !version) {
        return tl::unexpected(
            CorvelExternalHelperError::dockerFailed(QStringLiteral("Docker returned an invalid service response.")));
    }

    QStringList rows[4];
    Section section = Section::containers;
    for (const QString& line : lines) {
        if (line == "__CORVEL_DOCKER_CONTAINERS__"_L1) {
            section = Section::containers;
        } else if (line == "__CORVEL_DOCKER_IMAGES__"_L1) {
            section = Section::images;
        } else if (line == "__CORVEL_DOCKER_NETWORKS__"_L1) {
            section = Section::networks;
        } else if (line == "__CORVEL_DOCKER_VOLUMES__"_L1) {
            section = Section::volumes;
        } else if (line.startsWith(u'{')) {
            rows[static_cast<int>(section)].append(line);
        }
    }

    DockerSnapshot snapshot;
    snapshot.context = *context;
    snapshot.serverVersion = *version;
    const bool decoded =
        decodeRows<DockerPSRow>(rows[static_cast<int>(Section::containers)], snapshot.containers)
        && decodeRows<DockerImageRow>(rows[static_cast<int>(Section::images)], snapshot.images)
        && decodeRows<DockerNetworkRow>(rows[static_cast<int>(Section::networks)], snapshot.networks)
        && decodeRows<DockerVolumeRow>(rows[static_cast<int>(Section::volumes)], snapshot.volumes);
    if (!decoded) {
        return tl::unexpected(CorvelExternalHelperError::underlyingError(KoJson::decodingError()));
    }
    sortByName<DockerContainer>(snapshot.containers, [](const DockerContainer& c) { return c.name; });
    sortByName<DockerNetwork>(snapshot.networks, [](const DockerNetwork& n) { return n.name; });
    sortByName<DockerVolume>(snapshot.volumes, [](const DockerVolume& v) { return v.name; });
    sortByName<DockerImage>(snapshot.images, [](const DockerImage& i) { return i.displayReference(); });
    return snapshot;
}

}  // namespace CorvelHelperRecords
