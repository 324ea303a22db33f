#include "CorvelWorkspaceWindowStateStore.h"

#include "CorvelDamagedFile.h"
#include "CorvelFileWriter.h"
#include "CorvelNamedCases.h"
#include "CorvelUserDefaults.h"
#include "KoJsonable.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include <cmath>

using CorvelJsonFields::required;

namespace {

constexpr std::array<const char*, 20> kKeyNames = {
    "activeLeftTool", "leftContentVisible", "leftContentWidth", "selectedBottomTool", "bottomCollapsed",
    "bottomHeight", "selectedRightTool", "rightCollapsed", "rightWidth", "leftTopTool", "leftBottomTool",
    "leftBottomVisible", "leftSlotSplit", "resultsSurface", "resultsCollapsed", "aiCollapsed", "aiWidth",
    "recentFiles", "navigationBack", "navigationForward"};

}  // namespace

QString CorvelWorkspaceWindowStateStore::rawValue(Key key)
{
    return CorvelNamedCases::rawValue(kKeyNames, key);
}

std::optional<CorvelWorkspaceWindowStateStore::Key> CorvelWorkspaceWindowStateStore::keyFromRawValue(const QString& raw)
{
    return CorvelNamedCases::fromRawValue<Key>(kKeyNames, raw);
}

const CorvelJSONReader::Fields<CorvelWorkspaceWindowStateStore::StateDocument>&
CorvelWorkspaceWindowStateStore::StateDocument::fields()
{
    static const CorvelJSONReader::Fields<StateDocument> table{
        required("schemaVersion", &StateDocument::schemaVersion),
        required("booleans", &StateDocument::booleans),
        required("numbers", &StateDocument::numbers),
        required("strings", &StateDocument::strings)};
    return table;
}

std::optional<CorvelWorkspaceWindowStateStore::StateDocument>
CorvelWorkspaceWindowStateStore::StateDocument::fromFileData(const QByteArray& bytes)
{
    const auto json = KoJson::parse(bytes);
    return json ? fromJson(*json) : std::nullopt;
}

quint64 CorvelWorkspaceWindowStateStore::fnv1a64(const QByteArray& bytes)
{
    quint64 hash = 0xcbf29ce484222325ULL;
    for (const char byte : bytes) {
        hash ^= static_cast<quint8>(byte);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

CorvelWorkspaceWindowStateStore::CorvelWorkspaceWindowStateStore(const std::optional<QUrl>& projectURL,
                                                                 CorvelUserDefaults& defaults,
                                                                 const SupportFolderLocator& supportFolder)
    : m_defaults(defaults)
{
    // The prefix follows the folder's path only: a moved folder starts afresh.
    const QString path = projectURL ? QDir::cleanPath(projectURL->toLocalFile()) : QStringLiteral("No Project");
    m_keyPrefix = keyPrefixBase + QString::number(fnv1a64(path.toUtf8()), 16) + u'.';

    if (projectURL && supportFolder) {
        if (const std::optional<QUrl> folder = supportFolder(*projectURL)) {
            m_stateURL = QUrl::fromLocalFile(QDir(folder->toLocalFile()).filePath(stateFileName));
        }
    }
    load();
}

void CorvelWorkspaceWindowStateStore::load()
{
    // An unreadable, invalid or newer file gives a new document; it is
    // replaced at the first save, never while loading.
    if (!m_stateURL) {
        return;
    }
    // A window opened again for the project reads what the last one wrote:
    // the write still on its way to the disk when there is one (the disk is
    // not waited for), else the file.
    const QString path = m_stateURL->toLocalFile();
    QByteArray bytes;
    if (std::optional<QByteArray> pending = CorvelFileWriter::pendingBytes(path)) {
        bytes = std::move(*pending);
    } else {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            return;
        }
        bytes = file.readAll();
    }
    const auto document = StateDocument::fromFileData(bytes);
    if (!document) {
        // The file as it was goes aside; the values that still read are
        // kept and written back in its place.
        std::optional<StateDocument> kept;
        if (auto object = CorvelDamagedFile::salvageObject(bytes)) {
            // Keys are written sorted: a file cut short loses its version first.
            if (!object->contains(QLatin1String("schemaVersion")))
                object->insert(QStringLiteral("schemaVersion"), 1);
            kept = StateDocument::fields().salvage(*object);
        }
        if (CorvelDamagedFile::setAside(m_stateURL->toLocalFile()) && kept && kept->schemaVersion < 2) {
            m_state = *kept;
            save();
        }
        return;
    }
    if (document->schemaVersion < 2) {
        m_state = *document;
    }
}

template <typename T>
T CorvelWorkspaceWindowStateStore::valueFor(const QMap<QString, T>& values, Key key, T defaultValue) const
{
    const auto it = values.constFind(rawValue(key));
    if (it != values.constEnd()) {
        return *it;
    }
    // The mirror only when it holds something: a missing Boolean is not false.
    const QString mirrored = mirroredKey(key);
    return m_defaults.contains(mirrored) ? m_defaults.value(mirrored).value<T>() : defaultValue;
}

bool CorvelWorkspaceWindowStateStore::boolValue(Key key, bool defaultValue) const
{
    return valueFor(m_state.booleans, key, defaultValue);
}

double CorvelWorkspaceWindowStateStore::doubleValue(Key key, double defaultValue) const
{
    return valueFor(m_state.numbers, key, defaultValue);
}

std::optional<QString> CorvelWorkspaceWindowStateStore::string(Key key) const
{
    const auto it = m_state.strings.constFind(rawValue(key));
    if (it != m_state.strings.constEnd()) {
        return *it;
    }
    return m_defaults.string(mirroredKey(key));
}

void CorvelWorkspaceWindowStateStore::setBool(bool value, Key key)
{
    m_state.booleans.insert(rawValue(key), value);
    m_defaults.setValue(mirroredKey(key), value);
    save();
}

bool CorvelWorkspaceWindowStateStore::applyDouble(double value, Key key)
{
    // JSON has no NaN or infinity: such a value in the document would make
    // every later write of this window fail. It is dropped, the last value kept.
    if (!std::isfinite(value)) {
        return false;
    }
    m_state.numbers.insert(rawValue(key), value);
    m_defaults.setValue(mirroredKey(key), value);
    return true;
}

void CorvelWorkspaceWindowStateStore::setDouble(double value, Key key)
{
    if (applyDouble(value, key)) {
        save();
    }
}

void CorvelWorkspaceWindowStateStore::setDoubles(const std::map<Key, double>& values)
{
    bool applied = false;
    for (const auto& [key, value] : values) {
        applied = applyDouble(value, key) || applied;
    }
    if (applied) {
        save();
    }
}

bool CorvelWorkspaceWindowStateStore::applyString(const std::optional<QString>& value, Key key)
{
    const QString raw = rawValue(key);
    const auto current = m_state.strings.constFind(raw);
    const bool had = current != m_state.strings.constEnd();
    const bool changed = value ? !had || *current != *value : had;
    if (value) {
        m_state.strings.insert(raw, *value);
        m_defaults.setValue(mirroredKey(key), *value);
    } else {
        m_state.strings.remove(raw);
        m_defaults.remove(mirroredKey(key));
    }
    return changed;
}

void CorvelWorkspaceWindowStateStore::setString(const std::optional<QString>& value, Key key)
{
    if (applyString(value, key)) {
        save();
    }
}

void CorvelWorkspaceWindowStateStore::setStrings(const std::map<Key, std::optional<QString>>& values)
{
    bool changed = false;
    for (const auto& [key, value] : values) {
        changed = applyString(value, key) || changed;
    }
    // Every jump to a definition sets the history again, mostly as it was:
    // encoding and writing the whole document again would be the jump's
    // largest cost.
    if (changed) {
        save();
    }
}

void CorvelWorkspaceWindowStateStore::save()
{
    if (!m_stateURL) {
        return;
    }
    // A document that cannot be encoded drops the write: the old file stays,
    // the values live on in memory and in the defaults.
    const auto bytes = KoJson::text(m_state.toJson(), true);
    if (!bytes) {
        return;
    }
    // Written on the writer thread: a splitter drag or a run's start must not
    // wait for the disk.
    CorvelFileWriter::replaceFile(m_stateURL->toLocalFile(), *bytes + '\n');
}
