#include "CorvelAppearanceObserver.h"

#include "ZVKPreferenceWrapper.h"

#include "CorvelNotificationCenter.h"
#include "CorvelUserDefaults.h"

#include <QDBusVariant>

CorvelAppearanceObserver& CorvelAppearanceObserver::start()
{
    static CorvelAppearanceObserver* observer = new CorvelAppearanceObserver(QDBusConnection::sessionBus());
    return *observer;
}

CorvelAppearanceObserver::CorvelAppearanceObserver(const QDBusConnection& bus, QObject* parent) : QObject(parent)
{
    // Not connected: no desktop bus here, and so no appearance to follow.
    if (!bus.isConnected())
        return;
    // The bus finds the slot's argument types by name: a type Qt registers
    // only on first use would not be found yet.
    qRegisterMetaType<QDBusVariant>();
    // Only the portal's own signal counts: the bus filters on its name's owner.
    QDBusConnection connection(bus);
    m_listening = connection.connect(kPortalService, kPortalPath, kSettingsInterface, kSettingChanged, this,
                                     SLOT(settingChanged(QString,QString,QDBusVariant)));
}

void CorvelAppearanceObserver::settingChanged(const QString& nameSpace, const QString& key, const QDBusVariant&)
{
    if (nameSpace == kAppearanceNamespace && key == kColorSchemeKey)
        appearanceDidChange();
}

void CorvelAppearanceObserver::appearanceDidChange()
{
    // Saving the preferences again is what tells their views to redraw.
    ZVKPreferenceWrapper::shared().save_pref();
}

#include "moc_CorvelAppearanceObserver.cpp"
