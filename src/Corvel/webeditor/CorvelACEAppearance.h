#pragma once

#include <QString>

#include "CorvelAppTheme.h"

struct ZVKPrefDataModel;

// The web editor's look: its ACE theme for the appearance and application
// theme, the key that tells when to push it again, and the style sheet laid
// over the page's theme.
namespace CorvelACEAppearance {

// The process-wide theme manager's choice, with the preference record's
// light and dark themes.
QString aceThemeName(bool isDark);
// The name followed by "|overlay" under the midnight theme, else "|own".
QString aceThemeKey(const QString& themeName);
QString aceThemeKey(const QString& themeName, CorvelAppTheme theme);
// The colour overlay of the midnight theme; "" for every other theme.
QString aceMidnightOverlayCSS();
QString aceMidnightOverlayCSS(CorvelAppTheme theme);

// The font size (at least 8) and its line height (× 1.62, halves away from zero).
int editorFontSize(int preferred);
int editorLineHeight(int fontSize);
// The overlay, then the editor's font, gutter marks, selection and scroll bars.
QString editorStyleText(const ZVKPrefDataModel& preferences, CorvelAppTheme theme);
// The script that writes the style element "corvel-iteration-nine-theme"
// and sets the page's font size.
QString editorStyleScript(const ZVKPrefDataModel& preferences, CorvelAppTheme theme);

// Sets the shared record's `is_dark` and `theme_css` for the appearance and
// returns the theme name used.
QString preparePreferences(bool isDark);

}  // namespace CorvelACEAppearance
