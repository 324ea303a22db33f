#include "CorvelHelperMCPSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

QString settingsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/CorvelHelper/mcp.json");
}

}  // namespace

QString CorvelHelperMCPSettings::executablePath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/corvel-mcp");
}

bool CorvelHelperMCPSettings::isInstalled()
{
    const QFileInfo program(executablePath());
    return program.isFile() && program.isExecutable();
}

bool CorvelHelperMCPSettings::isEnabled()
{
    QFile file(settingsPath());
    if (!file.open(QIODevice::ReadOnly))
        return true;
    // A file that does not say otherwise leaves the executable on.
    const QJsonValue enabled = QJsonDocument::fromJson(file.read(4096)).object().value(QLatin1String("enabled"));
    return !enabled.isBool() || enabled.toBool();
}

bool CorvelHelperMCPSettings::setEnabled(bool enabled)
{
    const QString path = settingsPath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(QJsonObject{{QStringLiteral("enabled"), enabled}}).toJson(QJsonDocument::Compact));
    return file.commit();
}
