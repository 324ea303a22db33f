#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

// A CSS font-family list for the web-based editor; always ends in the
// generic monospace family. "System" is the desktop's monospace font.
QString makeEditorFontFamilyCSS(const QString& name);

// The native editor's font: "System" is the desktop's monospace font; an
// installed family is that font; any other name falls back to the
// desktop's monospace font.
QFont makeEditorFont(const QString& name, qreal pointSize);

namespace CorvelEditorFonts {

// The family of the desktop's monospace font (the system fixed font).
QString systemMonospacedFamily();
// The installed fixed-pitch families, sorted, without private ones.
QStringList installedMonospacedFamilies();
// Whether `name` is one of the macOS fonts an earlier default named
// ("AndaleMono", "Menlo", …) and no family of that name is installed.
bool isMissingMacFont(const QString& name);

}  // namespace CorvelEditorFonts
