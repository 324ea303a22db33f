#include "CorvelHelperDockerRecords.h"

#include "CorvelHelperJson.h"
#include "CorvelXPCWireJson.h"
#include "KoJsonable.h"

#include <QCollator>
#include <QJsonDocument>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;
using CorvelJsonFields::required;

namespace CorvelHelperRecords {

namespace {

const QString kContextMarker = QStringLiteral("__CORVEL_DOCKER_CONTEXT__");
const QString kVersionMarker = QStringLiteral("__CORVEL_DOCKER_VERSION__");

enum class Section { containers, images, networks, volumes };

QCollator& localizedCollator()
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
    return collator;
}

// Thousands of rows: each name's collation key is made once and the sort
// compares keys, not names again and again.
template <typename T>
void sortByName(QList<T>& items, const std::function<QString(const T&)>& key)
{
    std::vector<std::pair<QCollatorSortKey, qsizetype>> keys;
    keys.reserve(size_t(items.size()));
    for (qsizetype i = 0; i < items.size(); ++i) {
        keys.emplace_back(localizedCollator().sortKey(key(items.at(i))), i);
    }
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
    QList<T> sorted;
    sorted.reserve(items.size());
    for (const auto& entry : keys) {
        sorted.append(std::move(items[entry.second]));
    }
    items = std::move(sorted);
}

// A row of Docker's as the Qt classes read it.
QJsonValue rowValue(QByteArrayView line)
{
    const QJsonDocument document = QJsonDocument::fromJson(line.toByteArray());
    return document.isObject() ? QJsonValue(document.object()) : QJsonValue();
}

bool readText(const CorvelXPCWire::JsonMembers& members, QLatin1StringView key, QString& out)
{
    const CorvelXPCWire::JsonMember* member = CorvelXPCWire::findMember(members, QByteArrayView(key.data(), key.size()));
    if (member == nullptr) {
        return false;
    }
    if (member->isPlainString) {
        out = QString::fromLatin1(member->plainString);
    } else if (member->text) {
        out = QString::fromUtf8(*member->text);
    } else if (member->value.isString()) {
        out = member->value.toString();
    } else {
        return false;
    }
    return true;
}

// A flat row whose fields are all there as strings is read straight from
// its members, without a QJsonObject; any other line goes through the
// row's decoder, with its rules.
template <typename Row, typename Fields>
std::optional<Row> readRow(QByteArrayView line, const Fields& fields)
{
    if (const auto members = CorvelXPCWire::scanFlatObject(line)) {
        Row row;
        const bool read = std::apply(
            [&](const auto&... field) { return (readText(*members, field.key, row.*(field.member)) && ...); }, fields);
        if (read) {
            return row;
        }
    }
    return Row::fromJson(rowValue(line));
}

template <typename Row, typename Record, typename Fields>
bool decodeRows(const QList<QByteArrayView>& lines, QList<Record>& out, const Fields& fields)
{
    out.reserve(lines.size());
    for (const QByteArrayView line : lines) {
        std::optional<Row> row = readRow<Row>(line, fields);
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
namespace {

auto psFields()
{
    return std::tuple{
        required("ID", &DockerPSRow::id),
        required("Image", &DockerPSRow::image),
        required("Command", &DockerPSRow::command),
        required("CreatedAt", &DockerPSRow::createdAt),
        required("RunningFor", &DockerPSRow::runningFor),
        required("Ports", &DockerPSRow::ports),
        required("State", &DockerPSRow::state),
        required("Status", &DockerPSRow::status),
        required("Names", &DockerPSRow::names)};
}

auto imageFields()
{
    return std::tuple{
        required("Containers", &DockerImageRow::containers),
        required("CreatedAt", &DockerImageRow::createdAt),
        required("CreatedSince", &DockerImageRow::createdSince),
        required("Digest", &DockerImageRow::digest),
        required("ID", &DockerImageRow::imageID),
        required("Repository", &DockerImageRow::repository),
        required("Size", &DockerImageRow::size),
        required("Tag", &DockerImageRow::tag)};
}

auto networkFields()
{
    return std::tuple{
        required("CreatedAt", &DockerNetworkRow::createdAt),
        required("Driver", &DockerNetworkRow::driver),
        required("ID", &DockerNetworkRow::networkID),
        required("IPv4", &DockerNetworkRow::ipv4),
        required("IPv6", &DockerNetworkRow::ipv6),
        required("Internal", &DockerNetworkRow::internalNetwork),
        required("Name", &DockerNetworkRow::name),
        required("Scope", &DockerNetworkRow::scope)};
}

auto volumeFields()
{
    return std::tuple{
        required("Driver", &DockerVolumeRow::driver),
        required("Labels", &DockerVolumeRow::labels),
        required("Mountpoint", &DockerVolumeRow::mountpoint),
        required("Name", &DockerVolumeRow::name),
        required("Scope", &DockerVolumeRow::scope),
        required("Size", &DockerVolumeRow::size)};
}

}  // namespace

const CorvelHelperJson::Fields<DockerPSRow>& DockerPSRow::fields()
{
    static const CorvelHelperJson::Fields<DockerPSRow> table{psFields()};
    return table;
}

const CorvelHelperJson::Fields<DockerImageRow>& DockerImageRow::fields()
{
    static const CorvelHelperJson::Fields<DockerImageRow> table{imageFields()};
    return table;
}

const CorvelHelperJson::Fields<DockerNetworkRow>& DockerNetworkRow::fields()
{
    static const CorvelHelperJson::Fields<DockerNetworkRow> table{networkFields()};
    return table;
}

const CorvelHelperJson::Fields<DockerVolumeRow>& DockerVolumeRow::fields()
{
    static const CorvelHelperJson::Fields<DockerVolumeRow> table{volumeFields()};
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
    return localizedCollator().compare(lhs, rhs);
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

namespace {

// Reads the status text (UTF-8, trimmed) of a reply that succeeded.
tl::expected<DockerSnapshot, CorvelExternalHelperError> snapshotFromText(QByteArray text)
{
    // Read as UTF-8 once, the lines as views into it.
    text.removeIf([](char c) { return c == '\r'; });
    QList<QByteArrayView> lines;
    for (qsizetype from = 0; from <= text.size();) {
        qsizetype end = text.indexOf('\n', from);
        if (end < 0) {
            end = text.size();
        }
        lines.append(QByteArrayView(text).sliced(from, end - from));
        from = end + 1;
    }

    const QByteArray contextMarker = kContextMarker.toUtf8();
    const QByteArray versionMarker = kVersionMarker.toUtf8();
    std::optional<QString> context;
    std::optional<QString> version;
    for (const QByteArrayView line : lines) {
        if (!context && line.startsWith(contextMarker)) {
            context = QString::fromUtf8(line.sliced(contextMarker.size()));
        }
        if (!version && line.startsWith(versionMarker)) {
            version = QString::fromUtf8(line.sliced(versionMarker.size()));
        }
    }
    if (!context || !version) {
        return tl::unexpected(
            CorvelExternalHelperError::dockerFailed(QStringLiteral("Docker returned an invalid service response.")));
    }

    QList<QByteArrayView> rows[4];
    Section section = Section::containers;
    for (const QByteArrayView line : lines) {
        if (line == "__CORVEL_DOCKER_CONTAINERS__") {
            section = Section::containers;
        } else if (line == "__CORVEL_DOCKER_IMAGES__") {
            section = Section::images;
        } else if (line == "__CORVEL_DOCKER_NETWORKS__") {
            section = Section::networks;
        } else if (line == "__CORVEL_DOCKER_VOLUMES__") {
            section = Section::volumes;
        } else if (line.startsWith('{')) {
            rows[static_cast<int>(section)].append(line);
        }
    }

    DockerSnapshot snapshot;
    snapshot.context = *context;
    snapshot.serverVersion = *version;
    const bool decoded =
        decodeRows<DockerPSRow>(rows[static_cast<int>(Section::containers)], snapshot.containers, psFields())
        && decodeRows<DockerImageRow>(rows[static_cast<int>(Section::images)], snapshot.images, imageFields())
        && decodeRows<DockerNetworkRow>(rows[static_cast<int>(Section::networks)], snapshot.networks, networkFields())
        && decodeRows<DockerVolumeRow>(rows[static_cast<int>(Section::volumes)], snapshot.volumes, volumeFields());
    if (!decoded) {
        return tl::unexpected(CorvelExternalHelperError::underlyingError(KoJson::decodingError()));
    }
    sortByName<DockerContainer>(snapshot.containers, [](const DockerContainer& c) { return c.name; });
    sortByName<DockerNetwork>(snapshot.networks, [](const DockerNetwork& n) { return n.name; });
    sortByName<DockerVolume>(snapshot.volumes, [](const DockerVolume& v) { return v.name; });
    sortByName<DockerImage>(snapshot.images, [](const DockerImage& i) { return i.displayReference(); });
    return snapshot;
}

// The standard output of a reply that succeeded, read straight from the
// body as UTF-8 and trimmed as QString::trimmed() trims: the usual
// {"exitCode":0,"ok":true,"stderr":…,"stdout":…} and nothing else. Its
// megabyte of rows is then never UTF-16 text.
std::optional<QByteArray> succeededStatusText(const QByteArray& body)
{
    const auto members = CorvelXPCWire::scanFlatObject(body);
    if (!members || members->size() != 4) {
        return std::nullopt;
    }
    const CorvelXPCWire::JsonMember* ok = CorvelXPCWire::findMember(*members, "ok");
    const CorvelXPCWire::JsonMember* exitCode = CorvelXPCWire::findMember(*members, "exitCode");
    const CorvelXPCWire::JsonMember* standardError = CorvelXPCWire::findMember(*members, "stderr");
    const CorvelXPCWire::JsonMember* standardOutput = CorvelXPCWire::findMember(*members, "stdout");
    if (!ok || !exitCode || !standardError || !standardOutput || ok->value != QJsonValue(true)
        || exitCode->isPlainString || exitCode->value != QJsonValue(0) || !standardError->stringUtf8()) {
        return std::nullopt;
    }
    std::optional<QByteArray> text = standardOutput->stringUtf8();
    if (!text) {
        return std::nullopt;
    }
    *text = text->trimmed();
    // Past ASCII at either end: QString's wider idea of white space decides.
    if (!text->isEmpty() && (static_cast<uchar>(text->front()) >= 0x80 || static_cast<uchar>(text->back()) >= 0x80)) {
        *text = QString::fromUtf8(*text).trimmed().toUtf8();
    }
    return text;
}

}  // namespace

tl::expected<DockerSnapshot, CorvelExternalHelperError> DockerSnapshot::fromStatusResponse(
    const DockerCommandResponse& response)
{
    if (!response.ok || response.exitCode != 0) {
        const QString text = dockerFailureText(response);
        return tl::unexpected(CorvelExternalHelperError::dockerFailed(
            text.isEmpty() ? QStringLiteral("Docker could not list its containers.") : text));
    }
    return snapshotFromText(response.stdoutText.trimmed().toUtf8());
}

tl::expected<DockerSnapshot, CorvelExternalHelperError> DockerSnapshot::fromStatusBody(const QByteArray& body)
{
    if (std::optional<QByteArray> text = succeededStatusText(body)) {
        return snapshotFromText(std::move(*text));
    }
    const auto json = KoJson::parse(body);
    const std::optional<DockerCommandResponse> response = json ? DockerCommandResponse::fromJson(*json) : std::nullopt;
    if (!response) {
        return tl::unexpected(CorvelExternalHelperError::underlyingError(KoJson::decodingError()));
    }
    return fromStatusResponse(*response);
}

}  // namespace CorvelHelperRecords
