#pragma once

#include <QString>

// What the package text of a pip install may be: one requirement by name,
// with optional extras and version specifiers ("requests",
// "requests[socks]==2.31.0", "black>=23,<24"). A URL, a path, an option, an
// environment marker, a line break or an invisible format character is not
// one. The client checks it before sending and the helper again before pip
// sees it; both take the text exactly as given, untrimmed.
namespace CorvelPackageRequirement {

constexpr qsizetype kMaxLength = 4096;

bool isValid(const QString& text);

}  // namespace CorvelPackageRequirement
