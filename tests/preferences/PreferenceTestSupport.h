#pragma once

// What the preference tests share.
#include "CorvelNotificationCenter.h"
#include "ZVKPreferenceWrapper.h"

#include <QObject>

// Counts "settings_changed" while it lives.
struct SettingsChangedPosts {
    SettingsChangedPosts()
    {
        QObject::connect(&CorvelNotificationCenter::defaultCenter(), &CorvelNotificationCenter::posted, &context,
                         [this](const QString& name, const QVariantMap&) {
                             if (name == ZVKPreferenceWrapper::kSettingsChangedNotification)
                                 ++count;
                         });
    }
    QObject context;
    int count = 0;
};
