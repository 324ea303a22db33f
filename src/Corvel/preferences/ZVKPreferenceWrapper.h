#pragma once

#include "EnumManager.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <tl/expected.hpp>

class CorvelUserDefaults;

// The web editor's theme for each appearance. Identity, equality and hash
// are the light and dark paths only; `theme_css_current` rides along.
struct TXTEditorThemePreference {
    QString theme_css_light = QStringLiteral("ace/theme/chrome");
    QString theme_css_dark = QStringLiteral("ace/theme/monokai");
    QString theme_css_current;

    QString id() const { return theme_css_light + QStringLiteral(" - ") + theme_css_dark; }
    bool operator==(const TXTEditorThemePreference& other) const { return id() == other.id(); }
    QJsonObject toJson() const;
};

size_t qHash(const TXTEditorThemePreference& preference, size_t seed = 0);

// The editor and appearance preferences, stored as one JSON document under
// "settings1"; every key is also part of the web editor page's settings.
struct ZVKPrefDataModel {
    bool gutter_visible = true;
    bool auto_suggest_enabled = true;
    int fontSize = 14;
    // "System": the desktop's monospace font.
    QString fontFamily = QStringLiteral("System");
    bool lineNumbersx = true;
    bool autoSave = true;
    bool links = true;
    bool showInvisibles = false;
    bool is_dark = false;
    QString keybinding_path;
    TXTEditorThemePreference theme_pref;
    QString theme_css;
    bool soft_wrapx = true;
    int soft_wrap_custom_value = 80;
    // Carried for the web editor page; nothing in the application reads it.
    EnumManager::app_appearance appearancex = EnumManager::app_appearance::UseSystem;

    // Every field compared (the theme preference by all three paths).
    bool sameAs(const ZVKPrefDataModel& other) const;

    // The document's object: all fifteen keys.
    QJsonObject toJson() const;
    QByteArray toJsonData() const;
    // Strict: an absent or null key keeps its default, a key of the wrong
    // type (an integer that is not integral or out of range among them), an
    // incomplete `theme_pref` or an `appearancex` outside 0…2 fails the
    // whole document. Unknown keys are ignored.
    static tl::expected<ZVKPrefDataModel, QString> fromJsonData(const QByteArray& data);
    static tl::expected<ZVKPrefDataModel, QString> fromJson(const QJsonObject& object);
    // Every key of `object` that reads; one that does not keeps its default.
    static ZVKPrefDataModel salvage(const QJsonObject& object);

private:
    static tl::expected<ZVKPrefDataModel, QString> decode(const QJsonObject& object, bool salvaging);
};

struct XFontNameObj {
    QString name;
    QString id() const { return name; }
};

struct XFontSizeObj {
    int size = 0;
    QString id() const { return QString::number(size); }
};

// The fonts and sizes the Editing section offers: "System", then the
// installed fixed-pitch families.
class XFontManager {
public:
    const QList<XFontNameObj>& avaiable_mono_fonts();
    static QList<XFontSizeObj> font_sizes();

private:
    QList<XFontNameObj> m_fonts;
};

// The one holder of the preference record. Assigning `settings` announces
// the change (`settingsChanged`) and then stores the record as compact JSON
// under "settings1" and posts "settings_changed". Main thread only.
class ZVKPreferenceWrapper : public QObject {
    Q_OBJECT
public:
    static inline const QString kSettingsKey = QStringLiteral("settings1");
    static inline const QString kUnreadableKey = QStringLiteral("settings1.unreadable");
    static inline const QString kTypographyMigrationKey = QStringLiteral("settings.codeTypography.v1");
    static inline const QString kSettingsChangedNotification = QStringLiteral("settings_changed");

    static ZVKPreferenceWrapper& shared();
    // A holder over `defaults` (tests); shared() uses the standard ones.
    explicit ZVKPreferenceWrapper(CorvelUserDefaults& defaults, QObject* parent = nullptr);

    const QString& nn() const { return m_nn; }
    const ZVKPrefDataModel& settings() const { return m_settings; }
    void setSettings(const ZVKPrefDataModel& settings);
    // The record changed in place (the web editor's `is_dark` and
    // `theme_css`); nothing is stored until save_pref().
    ZVKPrefDataModel& settingsInPlace() { return m_settings; }

    // Once when launch completes: installs the stored record (a macOS font
    // of an earlier default that is not installed reads as "System"), or
    // keeps the defaults on a first launch or an unreadable document, whose
    // bytes are kept under "settings1.unreadable" before any save replaces them.
    void load_pref();
    void save_pref();

Q_SIGNALS:
    // Before the assigned record is stored.
    void settingsChanged();

private:
    CorvelUserDefaults& m_defaults;
    const QString m_nn = kSettingsChangedNotification;
    ZVKPrefDataModel m_settings;
};
