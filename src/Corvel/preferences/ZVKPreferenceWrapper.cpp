/*
 * Holds the editor preferences as one record, turns that record into JSON and back, and keeps it
 * in the user defaults. load_pref reads the stored document strictly first; if that fails, it sets
 * the original aside and salvages the keys that still read. Both a load and a change go through
 * setSettings, which replaces the record, emits settingsChanged and calls save_pref, which stores
 * the JSON and posts a notification. Every reader below leaves its field untouched on failure, and
 * salvaging depends on that to keep the defaults.
 */
#include "ZVKPreferenceWrapper.h"

#include "CorvelEditorFonts.h"
#include "CorvelDamagedFile.h"
#include "CorvelNotificationCenter.h"
#include "CorvelUserDefaults.h"
#include "KoLogger.h"

#include <QFileInfo>
#include <QHashFunctions>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>
#include <limits>

namespace {

using Decoded = tl::expected<void, QString>;

// Both values go into one arg call, so a percent sign followed by a digit inside the key is not
// taken for a placeholder.
Decoded wrongType(const QString& key, const char* expected)
{
    return tl::make_unexpected(QStringLiteral("The data couldn't be read because it isn't in the correct format: \"%1\" "
                                              "is not %2.")
                                   .arg(key, QString::fromLatin1(expected)));
}

// A key that is absent or null keeps the field as it is.
bool present(const QJsonObject& object, const QString& key)
{
    return object.contains(key) && !object.value(key).isNull();
}

// The type must match exactly: 1 or "true" is an error and not a Boolean. A missing key counts as
// success, so documents that lack a newer key still load with its default.
Decoded readBool(const QJsonObject& object, const QString& key, bool& field)
{
    if (!present(object, key))
        return {};
    const QJsonValue value = object.value(key);
    if (!value.isBool())
        return wrongType(key, "a Boolean");
    field = value.toBool();
    return {};
}

Decoded readString(const QJsonObject& object, const QString& key, QString& field)
{
    if (!present(object, key))
        return {};
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return wrongType(key, "a string");
    field = value.toString();
    return {};
}

// JSON numbers are doubles here; only a whole number within int's range
// counts as an integer (14.5 and 1e12 do not).
std::optional<int> integral(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // The range is checked before the cast because converting an out-of-range double to int is
    // undefined. 2147483647 passes, while 2147483648 gives nullopt. Both int limits are exact as
    // doubles, so the comparison does not round.
    if (!std::isfinite(number) || std::trunc(number) != number || number < std::numeric_limits<int>::min()
        || number > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(number);
}

Decoded readInt(const QJsonObject& object, const QString& key, int& field)
{
    if (!present(object, key))
        return {};
    const std::optional<int> number = integral(object.value(key));
    if (!number)
        return wrongType(key, "an integer");
    field = *number;
    return {};
}

}  // namespace

QJsonObject TXTEditorThemePreference::toJson() const
{
    return QJsonObject{{QStringLiteral("theme_css_light"), theme_css_light},
                       {QStringLiteral("theme_css_dark"), theme_css_dark},
                       {QStringLiteral("theme_css_current"), theme_css_current}};
}

// theme_css_current is left out, so two preferences that differ only there share a hash value.
size_t qHash(const TXTEditorThemePreference& preference, size_t seed)
{
    return qHashMulti(seed, preference.theme_css_light, preference.theme_css_dark);
}

// Compares what would be saved, so a field missing from toJson would not count as a difference.
bool ZVKPrefDataModel::sameAs(const ZVKPrefDataModel& other) const
{
    return toJson() == other.toJson();
}

// Each key must be spelled as in decode; a key renamed on one side only would quietly load as its
// default. The order here does not matter, since QJsonObject keeps its keys sorted.
QJsonObject ZVKPrefDataModel::toJson() const
{
    return QJsonObject{
        {QStringLiteral("gutter_visible"), gutter_visible},
        {QStringLiteral("auto_suggest_enabled"), auto_suggest_enabled},
        {QStringLiteral("fontSize"), fontSize},
        {QStringLiteral("fontFamily"), fontFamily},
        {QStringLiteral("lineNumbersx"), lineNumbersx},
        {QStringLiteral("autoSave"), autoSave},
        {QStringLiteral("links"), links},
        {QStringLiteral("showInvisibles"), showInvisibles},
        {QStringLiteral("is_dark"), is_dark},
        {QStringLiteral("keybinding_path"), keybinding_path},
        {QStringLiteral("theme_pref"), theme_pref.toJson()},
        {QStringLiteral("theme_css"), theme_css},
        {QStringLiteral("soft_wrapx"), soft_wrapx},
        {QStringLiteral("soft_wrap_custom_value"), soft_wrap_custom_value},
        {QStringLiteral("appearancex"), rawValue(appearancex)},
    };
}

QByteArray ZVKPrefDataModel::toJsonData() const
{
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}

tl::expected<ZVKPrefDataModel, QString> ZVKPrefDataModel::fromJsonData(const QByteArray& data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError)
        return tl::make_unexpected(QStringLiteral("The data couldn't be read because it isn't in the correct format: %1.")
                                       .arg(error.errorString()));
    // Valid JSON with another top level, such as [1], parses without error and is turned away
    // here.
    if (!document.isObject())
        return tl::make_unexpected(
            QStringLiteral("The data couldn't be read because it isn't in the correct format: not a JSON object."));
    return fromJson(document.object());
}

tl::expected<ZVKPrefDataModel, QString> ZVKPrefDataModel::fromJson(const QJsonObject& object)
{
    return decode(object, false);
}

ZVKPrefDataModel ZVKPrefDataModel::salvage(const QJsonObject& object)
{
    // Dereferencing without a test relies on decode returning no error when salvaging is true. Any
    // new error return in decode must keep to that.
    return *decode(object, true);
}

// One routine serves both modes, so strict reading and salvaging cannot drift apart in the keys
// they know. Strict mode stops at the first bad key and returns its message; salvaging passes over
// it. For {"fontSize": "big", "links": false}, strict mode fails on fontSize, while salvaging
// keeps the default size and still takes links as false.
tl::expected<ZVKPrefDataModel, QString> ZVKPrefDataModel::decode(const QJsonObject& object, bool salvaging)
{
    ZVKPrefDataModel record;
    // Salvaging, a key that does not read keeps its default and the rest go on.
    const auto stop = [salvaging](const Decoded& read) { return !read && !salvaging; };
    // A lambda called on the spot, so that a failed read can leave the whole sequence with a plain
    // return, although decode itself returns a different type.
    const auto all = [&]() -> Decoded {
        // Pairs each key with the address of its field. The elements of such a braced list must
        // share one type, which is why Booleans and strings are read in separate groups.
        for (auto [key, field] : {std::pair{"gutter_visible", &record.gutter_visible},
                                  std::pair{"auto_suggest_enabled", &record.auto_suggest_enabled}})
            if (auto read = readBool(object, QString::fromLatin1(key), *field); stop(read))
                return read;
        if (auto read = readInt(object, QStringLiteral("fontSize"), record.fontSize); stop(read))
            return read;
        if (auto read = readString(object, QStringLiteral("fontFamily"), record.fontFamily); stop(read))
            return read;
        for (auto [key, field] : {std::pair{"lineNumbersx", &record.lineNumbersx}, std::pair{"autoSave", &record.autoSave},
                                  std::pair{"links", &record.links}, std::pair{"showInvisibles", &record.showInvisibles},
                                  std::pair{"is_dark", &record.is_dark}})
            if (auto read = readBool(object, QString::fromLatin1(key), *field); stop(read))
                return read;
        if (auto read = readString(object, QStringLiteral("keybinding_path"), record.keybinding_path); stop(read))
            return read;
        const QString themeKey = QStringLiteral("theme_pref");
        if (present(object, themeKey)) {
            const QJsonValue value = object.value(themeKey);
            if (!value.isObject() && !salvaging)
                return wrongType(themeKey, "an object");
            // When salvaging, a value that is not an object becomes an empty one here, and the
            // loop then skips all three names.
            const QJsonObject theme = value.toObject();
            for (auto [key, field] : {std::pair{"theme_css_light", &record.theme_pref.theme_css_light},
                                      std::pair{"theme_css_dark", &record.theme_pref.theme_css_dark},
                                      std::pair{"theme_css_current", &record.theme_pref.theme_css_current}}) {
                const QString name = QString::fromLatin1(key);
                // Unlike the top-level keys, the three names are required once theme_pref is
                // present. With only theme_css_light given, strict mode fails and names
                // theme_pref.theme_css_dark; salvaging keeps the light value and leaves the other
                // two at their defaults.
                if (!theme.value(name).isString()) {
                    if (salvaging)
                        continue;
                    return wrongType(themeKey + QLatin1Char('.') + name, "a string");
                }
                *field = theme.value(name).toString();
            }
        }
        if (auto read = readString(object, QStringLiteral("theme_css"), record.theme_css); stop(read))
            return read;
        if (auto read = readBool(object, QStringLiteral("soft_wrapx"), record.soft_wrapx); stop(read))
            return read;
        if (auto read = readInt(object, QStringLiteral("soft_wrap_custom_value"), record.soft_wrap_custom_value); stop(read))
            return read;
        const QString appearanceKey = QStringLiteral("appearancex");
        if (present(object, appearanceKey)) {
            const std::optional<int> raw = integral(object.value(appearanceKey));
            // This return ends the whole sequence, which loses nothing only because appearancex is
            // read last. A key added after this block would be skipped whenever the appearance is
            // bad.
            if (salvaging && (!raw || !app_appearance_from_raw(*raw)))
                return {};
            if (!raw)
                return wrongType(appearanceKey, "an integer");
            if (!app_appearance_from_raw(*raw))
                return tl::make_unexpected(QStringLiteral("The data couldn't be read because it is corrupted: "
                                                          "\"appearancex\" has no case for %1.")
                                               .arg(*raw));
            record.appearancex = *app_appearance_from_raw(*raw);
        }
        return {};
    }();
    if (!all)
        return tl::make_unexpected(all.error());
    return record;
}

const QList<XFontNameObj>& XFontManager::avaiable_mono_fonts()
{
    // The list is filled on the first call and then reused. "System" is put in first, so the list
    // is not empty afterwards even if no monospaced family is found, and the search is not
    // repeated.
    if (m_fonts.isEmpty()) {
        m_fonts = {{QStringLiteral("System")}};
        for (const QString& family : CorvelEditorFonts::installedMonospacedFamilies())
            m_fonts.append({family});
    }
    return m_fonts;
}

// These are only the sizes on offer; decode accepts any whole number that fits an int as fontSize.
QList<XFontSizeObj> XFontManager::font_sizes()
{
    return {{9}, {10}, {11}, {12}, {13}, {14}, {15}, {21}, {25}};
}

ZVKPreferenceWrapper& ZVKPreferenceWrapper::shared()
{
    // Created on first use and never deleted, so the reference stays valid until the process ends,
    // even while other static objects are being destroyed.
    static ZVKPreferenceWrapper* holder = new ZVKPreferenceWrapper(CorvelUserDefaults::standard());
    return *holder;
}

// Nothing is read here: the record holds its defaults until load_pref is called. The defaults
// object is kept by reference and must outlive the wrapper.
ZVKPreferenceWrapper::ZVKPreferenceWrapper(CorvelUserDefaults& defaults, QObject* parent)
    : QObject(parent), m_defaults(defaults)
{
}

// There is no test for equality, so setting the same record again still signals and saves. Slots
// connected directly to settingsChanged see the new record before it is stored. If one of them
// calls setSettings, the inner record is saved first, and the outer save then writes that same
// record again.
void ZVKPreferenceWrapper::setSettings(const ZVKPrefDataModel& settings)
{
    m_settings = settings;
    Q_EMIT settingsChanged();
    save_pref();
}

void ZVKPreferenceWrapper::load_pref()
{
    const QVariant stored = m_defaults.value(kSettingsKey);
    if (!stored.isValid() || stored.isNull()) {
        // With nothing stored, the defaults stay in force, no signal is sent and no document is
        // written; only the migration mark is set.
        m_defaults.setValue(kTypographyMigrationKey, true);
        return;
    }
    // Written as bytes; a text form (an older writer, a hand edit) reads the same.
    tl::expected<ZVKPrefDataModel, QString> decoded = tl::make_unexpected(
        QStringLiteral("The data couldn't be read because it isn't in the correct format: not JSON data."));
    if (stored.typeId() == QMetaType::QByteArray)
        decoded = ZVKPrefDataModel::fromJsonData(stored.toByteArray());
    else if (stored.typeId() == QMetaType::QString)
        decoded = ZVKPrefDataModel::fromJsonData(stored.toString().toUtf8());
    if (!decoded) {
        // The next save would replace the unreadable document: keep what was
        // there where the user can get it back, beside the defaults' file,
        // and go on with every preference that still reads.
        m_defaults.setValue(kUnreadableKey, stored);
        ALog.generic_log(QStringLiteral("load_pref ") + decoded.error(), kolog_level::error);
        // The copy set aside and the salvage attempt both work on these bytes, whichever form the
        // value was stored in.
        const QByteArray bytes = stored.typeId() == QMetaType::QByteArray ? stored.toByteArray() : stored.toString().toUtf8();
        const QString folder = QFileInfo(m_defaults.filePath()).absolutePath();
        // Without a file path there is no folder to put the copy in, so the value under
        // kUnreadableKey is then the only one kept.
        if (!m_defaults.filePath().isEmpty())
            CorvelDamagedFile::keepAside(folder + u'/' + kSettingsKey + QStringLiteral(".json"), bytes);
        const std::optional<QJsonObject> object = CorvelDamagedFile::salvageObject(bytes);
        // Nothing could be recovered, so the current record stays as it is, and the stored
        // document remains until the next save replaces it.
        if (!object)
            return;
        decoded = ZVKPrefDataModel::salvage(*object);
    }
    ZVKPrefDataModel record = *decoded;
    // A font family reported as missing is replaced by the default one, taken from a freshly made
    // record.
    if (CorvelEditorFonts::isMissingMacFont(record.fontFamily))
        record.fontFamily = ZVKPrefDataModel().fontFamily;
    m_defaults.setValue(kTypographyMigrationKey, true);
    // Loading therefore also signals and saves: a document stored as text is rewritten as bytes,
    // and a salvaged one is replaced by a complete record. The unreadable original has to be set
    // aside before this point.
    setSettings(record);
}

void ZVKPreferenceWrapper::save_pref()
{
    ALog.generic_log(QStringLiteral("save_pref"), kolog_level::debug);
    // Encoding a record of plain values cannot fail.
    m_defaults.setValue(kSettingsKey, m_settings.toJsonData());
    // Posted after the value is stored, so an observer that reads the defaults again finds the new
    // document.
    CorvelNotificationCenter::defaultCenter().post(m_nn);
}

#include "moc_ZVKPreferenceWrapper.cpp"
