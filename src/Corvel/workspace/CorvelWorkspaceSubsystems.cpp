/*
 * Provides the one set of factories shared by the process, empty until something fills it, and
 * reads the stored auto-save preference from a settings document that may be held as JSON bytes,
 * JSON text or a map.
 */
#include "CorvelWorkspaceSubsystems.h"

#include "CorvelUserDefaults.h"
#include "KoJsonable.h"

#include <QJsonObject>

CorvelWorkspaceSubsystems& CorvelWorkspaceSubsystems::installed()
{
    static CorvelWorkspaceSubsystems subsystems;
    return subsystems;
}

bool CorvelWorkspaceSubsystems::storedAutoSavePreference()
{
    static const QString kSettingsKey = QStringLiteral("settings1");
    static const QString kAutoSave = QStringLiteral("autoSave");
    const QVariant stored = CorvelUserDefaults::standard().value(kSettingsKey);
    QJsonObject settings;
    if (stored.typeId() == QMetaType::QByteArray || stored.typeId() == QMetaType::QString) {
        const QByteArray bytes =
            stored.typeId() == QMetaType::QByteArray ? stored.toByteArray() : stored.toString().toUtf8();
        if (const auto parsed = KoJson::parse(bytes); parsed && parsed->isObject()) {
            settings = parsed->toObject();
        }
    } else if (stored.typeId() == QMetaType::QVariantMap) {
        settings = QJsonObject::fromVariantMap(stored.toMap());
    }
    const QJsonValue autoSave = settings.value(kAutoSave);
    // Auto-save stays on unless a real boolean false is stored: a missing document, broken JSON or
    // the string "false" all give true.
    return autoSave.isBool() ? autoSave.toBool() : true;
}
