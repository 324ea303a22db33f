/*
 * Holds the process-wide bundle information and finds the resource directory, which is an override
 * when one is set and otherwise a path relative to the executable.
 */
#include "CorvelBundle.h"

#include <QCoreApplication>
#include <QDir>

namespace {

QString& resourceDirectoryOverride()
{
    static QString path;
    return path;
}

CorvelBundle& mainBundle()
{
    static CorvelBundle* bundle = new CorvelBundle(CorvelBundle::generatedInfoDictionary());
    return *bundle;
}

}  // namespace

const CorvelBundle& CorvelBundle::main()
{
    return mainBundle();
}

void CorvelBundle::setMainInfoDictionary(const QVariantMap& infoDictionary)
{
    // Assigns into the existing object, so references obtained earlier from main() stay valid and
    // see the new values.
    mainBundle() = CorvelBundle(infoDictionary);
}

QString CorvelBundle::resourceDirectory()
{
    if (!resourceDirectoryOverride().isEmpty()) {
        return resourceDirectoryOverride();
    }
    // An executable in /usr/bin gives /usr/share/corvel.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/corvel"));
}

void CorvelBundle::setResourceDirectory(const QString& path)
{
    resourceDirectoryOverride() = path;
}
