#include "CorvelSystemInfo.h"

#include <QFile>
#include <QSysInfo>

#include <sys/utsname.h>

namespace CorvelSystemInfo {

std::optional<QString> hardwareModel()
{
    QFile file(QStringLiteral("/sys/class/dmi/id/product_name"));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QString model = QString::fromUtf8(file.readAll()).trimmed();
    if (model.isEmpty()) {
        return std::nullopt;
    }
    return model;
}

QString machine()
{
    struct utsname name {};
    if (::uname(&name) != 0) {
        return {};
    }
    return QString::fromUtf8(name.machine, static_cast<qsizetype>(::strnlen(name.machine, sizeof name.machine)));
}

QString operatingSystemVersionString()
{
    return QSysInfo::prettyProductName();
}

}  // namespace CorvelSystemInfo
