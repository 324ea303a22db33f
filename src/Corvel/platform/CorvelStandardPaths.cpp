#include "CorvelStandardPaths.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <stdlib.h>
#include <unistd.h>

namespace CorvelStandardPaths {
namespace {

const QString kAppFolder = QStringLiteral("corvel");

QString ensured(const QString& path)
{
    ensurePrivateDirectory(path);
    return path;
}

}  // namespace

bool ensurePrivateDirectory(const QString& path)
{
    QDir dir;
    if (!dir.mkpath(path)) {
        return false;
    }
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QString applicationSupportDirectory()
{
    return ensured(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u'/' + kAppFolder);
}

QString documentsDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString configDirectory()
{
    return ensured(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/' + kAppFolder);
}

QString runtimeDirectoryPath()
{
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (base.isEmpty() || !QFileInfo(base).isDir()) {
        // No per-user runtime folder: a per-user name under the temp location,
        // made private so no other user can plant files in it.
        base = QDir::tempPath() + QStringLiteral("/corvel-runtime-") + QString::number(::getuid());
        ensurePrivateDirectory(base);
        if (QFileInfo(base).ownerId() != ::getuid()) {
            // Someone else holds that name: take a fresh private folder instead.
            static const QString fresh = [] {
                QByteArray pattern = QFile::encodeName(QDir::tempPath() + QStringLiteral("/corvel-runtime-XXXXXX"));
                return QFile::decodeName(::mkdtemp(pattern.data()) ? pattern : QByteArray());
            }();
            base = fresh;
        }
    }
    return base + u'/' + kAppFolder;
}

QString runtimeDirectory()
{
    return ensured(runtimeDirectoryPath());
}

}  // namespace CorvelStandardPaths
