#include "CorvelHelperDockerRecords.h"

#include "CorvelHelperJson.h"
#include "CorvelHelperOutputBytes.h"
#include "CorvelRunTogether.h"
#include "CorvelXPCWireJson.h"
#include "KoJsonable.h"

#include <QCollator>
#include <QHash>
#include <QJsonDocument>
#include <QMutex>
#include <QThreadPool>

#include <algorithm>
#include <functional>
#include <memory>
#include <span>
#include <tuple>
#include <vector>

using namespace Qt::StringLiterals;
using CorvelJsonFields::required;

namespace CorvelHelperRecords {

namespace {

const QString kContextMarker = QStringLiteral("__CORVEL_DOCKER_CONTEXT__");
const QString kVersionMarker = QStringLiteral("__CORVEL_DOCKER_VERSION__");

enum class Section { containers, images, networks, volumes };

// A list is read in slices of at least this many rows, at most this many
// slices at once.
constexpr qsizetype kRowsPerSlice = 250;
constexpr qsizetype kMostSlices = 8;
// A large reply's text is read in pieces of at least this many bytes, at
// most this many pieces at once.
constexpr qsizetype kBytesPerPiece = 128 * 1024;
constexpr qsizetype kMostPieces = 8;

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

// A row of Docker's as the Qt classes read it.
QJsonValue rowValue(QByteArrayView line)
{
    const QJsonDocument document = QJsonDocument::fromJson(line.toByteArray());
    return document.isObject() ? QJsonValue(document.object()) : QJsonValue();
}

// A member's text; false when it is not a string.
bool readText(const CorvelXPCWire::JsonMember& member, QString& out)
{
    if (member.isPlainString) {
        out = QString::fromLatin1(member.plainString);
    } else if (member.text) {
        out = QString::fromUtf8(*member.text);
    } else if (member.value.isString()) {
        out = member.value.toString();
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
        // Rows list their keys in the order of the fields.
        qsizetype next = 0;
        const bool read = std::apply(
            [&](const auto&... field) {
                return ([&] {
                    const CorvelXPCWire::JsonMember* member =
                        CorvelXPCWire::findMemberFrom(*members, QByteArrayView(field.key.data(), field.key.size()), next);
                    return member != nullptr && readText(*member, row.*(field.member));
                }() && ...);
            },
            fields);
        if (read) {
            return row;
        }
    }
    return Row::fromJson(rowValue(line));
}

std::span<const QByteArrayView> lineSpan(const QList<QByteArrayView>& lines)
{
    return {lines.constData(), size_t(lines.size())};
}

// A row as the last read of its list left it: its record and its name's
// collation key.
template <typename Record>
struct KnownRow {
    Record record;
    QCollatorSortKey key;
};
// A list's rows as the last read decoded them, by their line: a refresh
// that lists a row again, byte for byte, takes its record and key from
// here rather than reading and keying the line again.
template <typename Record>
using KnownRows = QHash<QByteArray, KnownRow<Record>>;

struct KnownInventory {
    KnownRows<DockerContainer> containers;
    KnownRows<DockerImage> images;
    KnownRows<DockerNetwork> networks;
    KnownRows<DockerVolume> volumes;
};

// The rows of the last read of any reply (reads may run side by side:
// each takes what was known when it began, the last to end is kept).
struct KnownRowsStore {
    QMutex lock;
    std::shared_ptr<const KnownInventory> last = std::make_shared<KnownInventory>();
};
KnownRowsStore& knownRowsStore()
{
    // Never destroyed: the worker that keeps a read's rows for the next one
    // may still be running while the process exits.
    static auto* store = new KnownRowsStore;
    return *store;
}

// A run of one list's lines read into records, each with its name's
// collation key (made once: a sort then compares keys, not names again and
// again), and each line with what it gave, for the next read.
template <typename Record>
struct KeyedRecords {
    QList<Record> records;
    std::vector<QCollatorSortKey> keys;
    std::vector<std::pair<QByteArray, KnownRow<Record>>> lines;
    bool decoded = true;
};

template <typename Row, typename Record, typename Fields, typename Key>
void decodeKeyed(std::span<const QByteArrayView> lines, KeyedRecords<Record>& out, const KnownRows<Record>& known,
                 const Fields& fields, Key key)
{
    out.records.reserve(lines.size());
    out.keys.reserve(size_t(lines.size()));
    out.lines.reserve(lines.size());
    for (const QByteArrayView line : lines) {
        const auto found = known.constFind(QByteArray::fromRawData(line.data(), line.size()));
        if (found != known.constEnd()) {
            out.records.append(found->record);
            out.keys.push_back(found->key);
            out.lines.emplace_back(found.key(), *found);
            continue;
        }
        std::optional<Row> row = readRow<Row>(line, fields);
        if (!row) {
            out.decoded = false;
            return;
        }
        out.records.append(Record::fromRow(*row));
        out.keys.push_back(localizedCollator().sortKey(key(out.records.constLast())));
        out.lines.emplace_back(line.toByteArray(), KnownRow<Record>{out.records.constLast(), out.keys.back()});
    }
}

// What a read's runs saw, as the rows known to the next read.
template <typename Record>
void rememberRows(std::vector<KeyedRecords<Record>>& runs, KnownRows<Record>& known)
{
    for (KeyedRecords<Record>& run : runs) {
        for (auto& [line, row] : run.lines) {
            known.insert(std::move(line), std::move(row));
        }
    }
}

// The runs of a list joined in line order and sorted by key, equal keys in
// line order; false when a line did not decode.
template <typename Record>
bool joinSorted(std::vector<KeyedRecords<Record>>& runs, QList<Record>& out)
{
    std::vector<std::pair<const QCollatorSortKey*, Record*>> order;
    for (KeyedRecords<Record>& run : runs) {
        if (!run.decoded) {
            return false;
        }
        for (qsizetype i = 0; i < run.records.size(); ++i) {
            order.emplace_back(&run.keys[size_t(i)], &run.records[i]);
        }
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first->compare(*b.first) < 0; });
    out.reserve(qsizetype(order.size()));
    for (const auto& entry : order) {
        out.append(std::move(*entry.second));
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

// In the order of the keys, as Docker and the helper write them.
auto psFields()
{
    return std::tuple{
        required("Command", &DockerPSRow::command),
        required("CreatedAt", &DockerPSRow::createdAt),
        required("ID", &DockerPSRow::id),
        required("Image", &DockerPSRow::image),
        required("Names", &DockerPSRow::names),
        required("Ports", &DockerPSRow::ports),
        required("RunningFor", &DockerPSRow::runningFor),
        required("State", &DockerPSRow::state),
        required("Status", &DockerPSRow::status)};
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

// The lines of status text, carriage returns dropped, as views into it.
void appendLines(QByteArray& text, QList<QByteArrayView>& lines)
{
    text.removeIf([](char c) { return c == '\r'; });
    for (qsizetype from = 0; from <= text.size();) {
        qsizetype end = text.indexOf('\n', from);
        if (end < 0) {
            end = text.size();
        }
        lines.append(QByteArrayView(text).sliced(from, end - from));
        from = end + 1;
    }
}

// The jobs that read `lines` into `runs`, one a slice.
template <typename Row, typename Record, typename Fields, typename Key>
void addSlices(std::vector<std::function<void()>>& jobs, const QList<QByteArrayView>& lines,
               std::vector<KeyedRecords<Record>>& runs, const KnownRows<Record>& known, Fields fields, Key key)
{
    const qsizetype slices = std::clamp<qsizetype>(lines.size() / kRowsPerSlice, 1, kMostSlices);
    runs.resize(size_t(slices));
    for (qsizetype slice = 0; slice < slices; ++slice) {
        const qsizetype from = lines.size() * slice / slices;
        const qsizetype to = lines.size() * (slice + 1) / slices;
        jobs.emplace_back([&lines, &runs, &known, fields, key, slice, from, to] {
            decodeKeyed<Row>(lineSpan(lines).subspan(size_t(from), size_t(to - from)), runs[size_t(slice)], known, fields,
                             key);
        });
    }
}

// Reads the lines of the status text (UTF-8, trimmed) of a reply that succeeded.
tl::expected<DockerSnapshot, CorvelExternalHelperError> snapshotFromLines(const QList<QByteArrayView>& lines)
{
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

    // Thousands of rows are read in slices side by side; each list is then
    // sorted once.
    std::vector<KeyedRecords<DockerContainer>> containers;
    std::vector<KeyedRecords<DockerImage>> images;
    std::vector<KeyedRecords<DockerNetwork>> networks;
    std::vector<KeyedRecords<DockerVolume>> volumes;
    std::shared_ptr<const KnownInventory> known;
    {
        QMutexLocker locker(&knownRowsStore().lock);
        known = knownRowsStore().last;
    }
    std::vector<std::function<void()>> jobs;
    addSlices<DockerPSRow>(jobs, rows[static_cast<int>(Section::containers)], containers, known->containers, psFields(),
                           [](const DockerContainer& c) { return c.name; });
    addSlices<DockerImageRow>(jobs, rows[static_cast<int>(Section::images)], images, known->images, imageFields(),
                              [](const DockerImage& i) { return i.displayReference(); });
    addSlices<DockerNetworkRow>(jobs, rows[static_cast<int>(Section::networks)], networks, known->networks,
                                networkFields(), [](const DockerNetwork& n) { return n.name; });
    addSlices<DockerVolumeRow>(jobs, rows[static_cast<int>(Section::volumes)], volumes, known->volumes, volumeFields(),
                               [](const DockerVolume& v) { return v.name; });
    CorvelRunTogether::run(std::move(jobs));

    DockerSnapshot snapshot;
    snapshot.context = *context;
    snapshot.serverVersion = *version;
    const bool decoded = joinSorted(containers, snapshot.containers) && joinSorted(images, snapshot.images)
                         && joinSorted(networks, snapshot.networks) && joinSorted(volumes, snapshot.volumes);
    if (!decoded) {
        return tl::unexpected(CorvelExternalHelperError::underlyingError(KoJson::decodingError()));
    }
    // The rows known to the next read are gathered on a worker, after this one.
    auto seen = std::make_shared<std::tuple<decltype(containers), decltype(images), decltype(networks), decltype(volumes)>>(
        std::move(containers), std::move(images), std::move(networks), std::move(volumes));
    QThreadPool::globalInstance()->start([seen] {
        auto next = std::make_shared<KnownInventory>();
        rememberRows(std::get<0>(*seen), next->containers);
        rememberRows(std::get<1>(*seen), next->images);
        rememberRows(std::get<2>(*seen), next->networks);
        rememberRows(std::get<3>(*seen), next->volumes);
        QMutexLocker locker(&knownRowsStore().lock);
        knownRowsStore().last = std::move(next);
    });
    return snapshot;
}

tl::expected<DockerSnapshot, CorvelExternalHelperError> snapshotFromText(QByteArray text)
{
    // Read as UTF-8 once, the lines as views into it.
    QList<QByteArrayView> lines;
    appendLines(text, lines);
    return snapshotFromLines(lines);
}

// A string's content cut into pieces just after escaped line feeds.
QList<QByteArrayView> escapedLinePieces(QByteArrayView content)
{
    return CorvelRunTogether::pieces(content, kBytesPerPiece, kMostPieces, [](QByteArrayView all, qsizetype at) {
        // A backslash after an even run of backslashes begins an escape.
        while ((at = all.indexOf("\\n", at)) >= 0) {
            qsizetype before = at;
            while (before > 0 && all[before - 1] == '\\') {
                --before;
            }
            if ((at - before) % 2 == 0) {
                return at + 2;
            }
            ++at;
        }
        return qsizetype(-1);
    });
}

bool isAsciiSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// A status text in pieces, each read by `read` (none for a piece that does
// not read alone), side by side, and trimmed at its ends as
// QString::trimmed() trims. None whenever the pieces might not read as the
// whole does (a piece that does not read, text past ASCII or nothing but
// white space at an end): that text is read as one.
template <typename Read>
std::optional<tl::expected<DockerSnapshot, CorvelExternalHelperError>> snapshotFromPieces(
    const QList<QByteArrayView>& pieces, Read read)
{
    std::vector<std::optional<QByteArray>> texts(size_t(pieces.size()));
    std::vector<QList<QByteArrayView>> lines(size_t(pieces.size()));
    std::vector<std::function<void()>> jobs;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        jobs.emplace_back([&, i] {
            std::optional<QByteArray>& text = texts[size_t(i)];
            text = read(pieces.at(i));
            if (!text) {
                return;
            }
            if (i == pieces.size() - 1) {
                qsizetype end = text->size();
                while (end > 0 && isAsciiSpace(text->at(end - 1))) {
                    --end;
                }
                text->truncate(end);
            }
            if (i == 0) {
                qsizetype start = 0;
                while (start < text->size() && isAsciiSpace(text->at(start))) {
                    ++start;
                }
                text->remove(0, start);
            }
            const bool endsHold = (i != 0 || (!text->isEmpty() && static_cast<uchar>(text->front()) < 0x80))
                                  && (i != pieces.size() - 1 || (!text->isEmpty() && static_cast<uchar>(text->back()) < 0x80));
            if (!endsHold) {
                text.reset();
                return;
            }
            appendLines(*text, lines[size_t(i)]);
        });
    }
    CorvelRunTogether::run(std::move(jobs));
    QList<QByteArrayView> all;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (!texts[i]) {
            return std::nullopt;
        }
        all.append(lines[i]);
    }
    return snapshotFromLines(all);
}

// A large reply as the helper writes it, {"exitCode":0,"ok":true,
// "stderr":"","stdout":…}: its status text read in pieces cut at escaped
// line feeds. None for any other body and whenever the pieces do not read
// as the whole does.
std::optional<tl::expected<DockerSnapshot, CorvelExternalHelperError>> snapshotFromEscapedPieces(const QByteArray& body)
{
    static constexpr QByteArrayView prefix(R"({"exitCode":0,"ok":true,"stderr":"","stdout":")");
    if (body.size() < 2 * kBytesPerPiece || !body.startsWith(prefix) || !body.endsWith("\"}")) {
        return std::nullopt;
    }
    return snapshotFromPieces(escapedLinePieces(QByteArrayView(body).sliced(prefix.size(), body.size() - prefix.size() - 2)),
                              [](QByteArrayView piece) { return CorvelXPCWire::readStringContent(piece); });
}

// A large status text as bytes, read in pieces cut after line feeds; none
// for a small one and whenever the pieces do not read as the whole does.
std::optional<tl::expected<DockerSnapshot, CorvelExternalHelperError>> snapshotFromBytePieces(QByteArrayView text)
{
    if (text.size() < 2 * kBytesPerPiece) {
        return std::nullopt;
    }
    const auto afterLineFeed = [](QByteArrayView all, qsizetype at) {
        const qsizetype found = all.indexOf('\n', at);
        return found < 0 ? found : found + 1;
    };
    return snapshotFromPieces(CorvelRunTogether::pieces(text, kBytesPerPiece, kMostPieces, afterLineFeed),
                              [](QByteArrayView piece) { return std::optional<QByteArray>(piece.toByteArray()); });
}

// Trimmed as QString::trimmed() trims, straight from the UTF-8.
QByteArray trimmedText(QByteArray text)
{
    text = std::move(text).trimmed();
    // Past ASCII at either end: QString's wider idea of white space decides.
    if (!text.isEmpty() && (static_cast<uchar>(text.front()) >= 0x80 || static_cast<uchar>(text.back()) >= 0x80)) {
        text = QString::fromUtf8(text).trimmed().toUtf8();
    }
    return text;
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
    return trimmedText(std::move(*text));
}

// A reply with its output as bytes after the JSON (OutputBytes), read by
// the rules of its JSON form; none for any other body. The megabyte of a
// status that succeeded is never UTF-16 text.
std::optional<tl::expected<DockerSnapshot, CorvelExternalHelperError>> snapshotFromOutputBytes(const QByteArray& body)
{
    const auto split = OutputBytes::split(body);
    if (!split) {
        return std::nullopt;
    }
    QJsonObject object;
    for (const CorvelXPCWire::JsonMember& member : split->members) {
        object.insert(QString::fromLatin1(member.key), member.toValue());
    }
    object.insert("stdout"_L1, QString());
    object.insert("stderr"_L1, QString());
    std::optional<DockerCommandResponse> response = DockerCommandResponse::fromJson(object);
    if (!response) {
        return tl::unexpected(CorvelExternalHelperError::underlyingError(KoJson::decodingError()));
    }
    if (response->ok && response->exitCode == 0) {
        if (auto snapshot = snapshotFromBytePieces(split->stdoutBytes)) {
            return std::move(*snapshot);
        }
        return snapshotFromText(trimmedText(split->stdoutBytes.toByteArray()));
    }
    response->stdoutText = QString::fromUtf8(split->stdoutBytes);
    response->stderrText = QString::fromUtf8(split->stderrBytes);
    return DockerSnapshot::fromStatusResponse(*response);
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
    if (auto snapshot = snapshotFromOutputBytes(body)) {
        return std::move(*snapshot);
    }
    if (auto snapshot = snapshotFromEscapedPieces(body)) {
        return std::move(*snapshot);
    }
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
