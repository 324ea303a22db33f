#include "CorvelScripts.h"

#include <QFile>
#include <QHash>
#include <QMutex>

namespace CorvelScripts {

QString text(const QString& fileName)
{
    // Read once: runs ask for the same few scripts every time.
    static QMutex lock;
    static QHash<QString, QString> cache;
    QMutexLocker locker(&lock);
    auto found = cache.constFind(fileName);
    if (found != cache.constEnd()) {
        return *found;
    }
    QFile file(QStringLiteral(":/corvel/scripts/") + fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QString source = QString::fromUtf8(file.readAll());
    cache.insert(fileName, source);
    return source;
}

}  // namespace CorvelScripts
