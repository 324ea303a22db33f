#pragma once

#include <QString>

#include <optional>

// An extra package index a project's pip commands may be given: an http(s)
// URL with a host and no user name or password, without control
// characters. The client checks a project's sources before any pip command
// carries them and the helper again before pip sees them.
namespace CorvelPackageIndexAddress {

// The URL written fully encoded (blanks and characters outside ASCII as
// %XX), or nothing when the text is refused: it must parse strictly and its
// scheme be "https" or "http" as written.
std::optional<QString> accepted(const QString& text);

}  // namespace CorvelPackageIndexAddress
