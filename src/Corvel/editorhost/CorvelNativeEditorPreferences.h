#pragma once

#include <QString>

// The preference values the native editor reads: the font, invisibles, soft
// wrap, line numbers and the web-editor theme chosen for each appearance.
// The preferences window owns them; the editor host is handed the current
// record and re-applies its appearance only when the record changes.
struct CorvelNativeEditorPreferences {
    QString fontFamily = QStringLiteral("System");
    int fontSize = 13;  // points
    bool showInvisibles = false;
    bool softWrap = false;
    bool lineNumbers = true;
    QString lightTheme = QStringLiteral("ace/theme/chrome");
    QString darkTheme = QStringLiteral("ace/theme/dracula");

    bool operator==(const CorvelNativeEditorPreferences&) const = default;
};
