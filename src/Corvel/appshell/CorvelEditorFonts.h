#pragma once

#include <QFont>
#include <QString>

// A CSS font-family list for the web-based editor; always ends in generic
// monospace families.
QString makeEditorFontFamilyCSS(const QString& name);

// The native editor's font: "System" is the monospaced system font; another
// name that font, else AndaleMono, else the monospaced system font.
QFont makeEditorFont(const QString& name, qreal pointSize);
