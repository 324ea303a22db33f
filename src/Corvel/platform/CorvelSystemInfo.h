#pragma once

#include <QString>

#include <optional>

// Facts about the machine the process runs on.
namespace CorvelSystemInfo {

// The hardware model: the DMI product name; nothing when the system has none.
std::optional<QString> hardwareModel();
// The machine field of uname(2), e.g. "x86_64".
QString machine();
// A human-readable operating system version, e.g. "Debian GNU/Linux 12 (bookworm)".
QString operatingSystemVersionString();

}  // namespace CorvelSystemInfo
