#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <QDBusVariant>

// Follows the desktop's light or dark choice: the desktop portal's Settings
// interface announces a change of "color-scheme" in the
// "org.freedesktop.appearance" namespace with its "SettingChanged" signal.
// On each change the preferences are saved again, which tells every view
// that shows them ("settings_changed") to redraw; no appearance is applied,
// as every theme is dark. Without a bus or a portal nothing happens.
class CorvelAppearanceObserver : public QObject {
    Q_OBJECT
public:
    static inline const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
    static inline const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
    static inline const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
    static inline const QString kSettingChanged = QStringLiteral("SettingChanged");
    static inline const QString kAppearanceNamespace = QStringLiteral("org.freedesktop.appearance");
    static inline const QString kColorSchemeKey = QStringLiteral("color-scheme");
    static inline const QString kSettingsChangedNotification = QStringLiteral("settings_changed");
    static inline const QString kPreferencesKey = QStringLiteral("settings1");

    // The application's observer on the session bus, made once.
    static CorvelAppearanceObserver& start();

    // Listens on `bus` (tests pass a private one).
    explicit CorvelAppearanceObserver(const QDBusConnection& bus, QObject* parent = nullptr);

    // Whether the signal is subscribed (false without a bus).
    bool isListening() const { return m_listening; }

    // What a change of the desktop's appearance does: the stored preferences
    // written again and "settings_changed" posted.
    static void appearanceDidChange();

public Q_SLOTS:
    // The portal's signal: only a change of the colour scheme counts.
    void settingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    bool m_listening = false;
};
