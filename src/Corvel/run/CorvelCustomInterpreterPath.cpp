#include "CorvelCustomInterpreterPath.h"

#include <QFileInfo>

CorvelCustomInterpreterPath CorvelCustomInterpreterPath::validate(const QString& path)
{
    CorvelCustomInterpreterPath result;
    result.path = path.trimmed();
    if (result.path.isEmpty()) {
        result.kind = Kind::empty;
    } else if (!result.path.startsWith(u'/')) {
        result.kind = Kind::notAbsolute;
    } else {
        const QFileInfo info(result.path);
        if (!info.exists()) {
            result.kind = Kind::notFound;
        } else if (info.isDir()) {
            result.kind = Kind::folder;
        } else {
            result.kind = Kind::file;
        }
    }
    return result;
}

QString CorvelCustomInterpreterPath::problem() const
{
    switch (kind) {
    case Kind::empty:
        return QStringLiteral("Custom interpreter is not configured");
    case Kind::notAbsolute:
        return QStringLiteral("Custom interpreter needs a full path, starting with “/”");
    case Kind::notFound:
        return QStringLiteral("Custom interpreter was not found at ") + path;
    case Kind::folder:
        return QStringLiteral("Custom interpreter path is not a file");
    case Kind::file:
        break;
    }
    return {};
}
