/*
 * Builds the CSS and script that restyle the ACE page, and picks the theme name that goes with
 * them. Theme choices come from the shared preference record and the process-wide theme manager,
 * while the style text works from the preferences and theme passed in. The overlay text comes
 * first, the editor's own rules follow it, and the script wraps the whole as base64 to be written
 * into one style element. Font size and line height each come from a single function, so the style
 * sheet and the page's size call agree. Apart from preparePreferences, which writes to the shared
 * record, the functions only compute and return values.
 */
#include "CorvelACEAppearance.h"

#include "CorvelEditorFonts.h"
#include "CorvelThemeManager.h"
#include "QelACERecords.h"
#include "ZVKPreferenceWrapper.h"

#include <cmath>

namespace CorvelACEAppearance {

namespace {

// Each rule starts on a new line, so results can be concatenated directly. For example, ".a" with
// {"x: 1", "y: 2"} gives a line feed and then ".a { x: 1; y: 2; }". Declarations are passed
// without a trailing semicolon, because the join and the closing text supply them.
QString rule(const QString& selector, const QStringList& declarations)
{
    return u'\n' + selector + QStringLiteral(" { ") + declarations.join(QStringLiteral("; ")) + QStringLiteral("; }");
}

}  // namespace

QString aceThemeName(bool isDark)
{
    const TXTEditorThemePreference& themes = ZVKPreferenceWrapper::shared().settings().theme_pref;
    return CorvelThemeManager::shared().aceThemeName(isDark, themes.theme_css_dark, themes.theme_css_light);
}

// The suffix makes the key change when the overlay comes or goes even though the ACE theme name
// stays the same: "monokai" gives "monokai|overlay" under midnight and "monokai|own" otherwise.
// Comparing names alone would miss that switch.
QString aceThemeKey(const QString& themeName, CorvelAppTheme theme)
{
    return themeName + (theme == CorvelAppTheme::midnight ? QStringLiteral("|overlay") : QStringLiteral("|own"));
}

QString aceThemeKey(const QString& themeName)
{
    return aceThemeKey(themeName, CorvelThemeManager::shared().selectedTheme());
}

QString aceMidnightOverlayCSS(CorvelAppTheme theme)
{
    if (theme != CorvelAppTheme::midnight) {
        return {};
    }
    // ACE themes usually scope their rules under a theme class, which makes them more specific
    // than these plain selectors. Without "!important" the theme's own colours would win.
    return rule(QStringLiteral("html, body, .ace_editor, .ace_scroller, .ace_content"),
                {QStringLiteral("background: #171D1F !important")}) +
           rule(QStringLiteral(".ace_gutter"), {QStringLiteral("background: #131819 !important"),
                                                QStringLiteral("color: rgba(255, 255, 255, .30) !important")}) +
           // The colour only: a gutter cell's problem icon is its background image.
           rule(QStringLiteral(".ace_gutter-active-line, .ace_marker-layer .ace_active-line"),
                {QStringLiteral("background-color: rgba(255, 255, 255, .04) !important")}) +
           rule(QStringLiteral(".ace_keyword, .ace_storage, .ace_meta.ace_tag"), {QStringLiteral("color: #6FB6FF !important")}) +
           rule(QStringLiteral(".ace_identifier, .ace_variable, .ace_support.ace_function, .ace_entity.ace_name.ace_function"),
                {QStringLiteral("color: #E6EDF3 !important")}) +
           rule(QStringLiteral(".ace_constant.ace_numeric"), {QStringLiteral("color: #D9A441 !important")}) +
           rule(QStringLiteral(".ace_comment"), {QStringLiteral("color: rgba(255, 255, 255, .30) !important")}) +
           rule(QStringLiteral(".ace_cursor"), {QStringLiteral("color: #FABA33 !important")});
}

QString aceMidnightOverlayCSS()
{
    return aceMidnightOverlayCSS(CorvelThemeManager::shared().selectedTheme());
}

// Zero and negative sizes also become 8. There is no upper limit.
int editorFontSize(int preferred)
{
    return std::max(preferred, 8);
}

// Expects a size already passed through editorFontSize. Size 13 gives 21.06, so 21; size 14 gives
// 22.68, so 23. Whole pixels keep the row height free of fractions.
int editorLineHeight(int fontSize)
{
    return int(std::round(double(fontSize) * 1.62));
}

// The same line height goes to the editor, its text rows and its gutter cells, since line numbers
// would drift away from their lines if one differed. The breakpoint dot spans 5 to 13 px from the
// cell's left edge, inside the 18 px of padding, and its margin of minus half its 8 px height
// centres it on the 50% mark. The scroll bar thumb has a transparent 2 px border and is clipped to
// its content, so 4 of its 8 px are painted. The hover rule repeats the clip because the
// "background" shorthand resets it.
QString editorStyleText(const ZVKPrefDataModel& preferences, CorvelAppTheme theme)
{
    const int size = editorFontSize(preferences.fontSize);
    const QString s = QString::number(size) + QStringLiteral("px");
    const QString l = QString::number(editorLineHeight(size)) + QStringLiteral("px");
    const QString f = makeEditorFontFamilyCSS(preferences.fontFamily);
    return aceMidnightOverlayCSS(theme) +
           rule(QStringLiteral(".ace_editor"), {QStringLiteral("font-family: ") + f + QStringLiteral(" !important"),
                                                QStringLiteral("font-size: ") + s + QStringLiteral(" !important"),
                                                QStringLiteral("line-height: ") + l + QStringLiteral(" !important")}) +
           rule(QStringLiteral(".ace_line, .ace_gutter-cell"), {QStringLiteral("height: ") + l + QStringLiteral(" !important"),
                                                               QStringLiteral("line-height: ") + l + QStringLiteral(" !important")}) +
           rule(QStringLiteral(".ace_gutter-cell.corvel-breakpoint"),
                {QStringLiteral("position: relative"), QStringLiteral("padding-left: 18px !important")}) +
           rule(QStringLiteral(".ace_gutter-cell.corvel-breakpoint::before"),
                {QStringLiteral("content: \"\""), QStringLiteral("position: absolute"), QStringLiteral("left: 5px"),
                 QStringLiteral("top: 50%"), QStringLiteral("width: 8px"), QStringLiteral("height: 8px"),
                 QStringLiteral("margin-top: -4px"), QStringLiteral("border-radius: 50%"), QStringLiteral("background: #FF5F57"),
                 QStringLiteral("box-shadow: 0 0 0 1px rgba(0, 0, 0, .35)")}) +
           rule(QStringLiteral(".ace_gutter-cell.corvel-debug-line"),
                {QStringLiteral("background-color: rgba(250, 186, 51, .20) !important"), QStringLiteral("color: #FABA33 !important")}) +
           rule(QStringLiteral(".ace_marker-layer .corvel-debug-line-marker"),
                {QStringLiteral("position: absolute"), QStringLiteral("background: rgba(250, 186, 51, .10) !important"),
                 QStringLiteral("border-top: 1px solid rgba(250, 186, 51, .30)"),
                 QStringLiteral("border-bottom: 1px solid rgba(250, 186, 51, .18)")}) +
           rule(QStringLiteral(".ace_marker-layer .ace_selection"), {QStringLiteral("background: rgba(250, 186, 51, .18) !important")}) +
           rule(QStringLiteral(".ace_scrollbar-v"),
                {QStringLiteral("width: 8px !important"), QStringLiteral("background: transparent !important")}) +
           rule(QStringLiteral(".ace_scrollbar-h"),
                {QStringLiteral("height: 8px !important"), QStringLiteral("background: transparent !important")}) +
           rule(QStringLiteral(".ace_scrollbar::-webkit-scrollbar"), {QStringLiteral("width: 8px"), QStringLiteral("height: 8px")}) +
           rule(QStringLiteral(".ace_scrollbar::-webkit-scrollbar-track"), {QStringLiteral("background: transparent")}) +
           rule(QStringLiteral(".ace_scrollbar::-webkit-scrollbar-thumb"),
                {QStringLiteral("min-height: 24px"), QStringLiteral("background: rgba(255, 255, 255, .22)"),
                 QStringLiteral("background-clip: content-box"), QStringLiteral("border: 2px solid transparent"),
                 QStringLiteral("border-radius: 999px")}) +
           rule(QStringLiteral(".ace_scrollbar::-webkit-scrollbar-thumb:hover"),
                {QStringLiteral("background: rgba(255, 255, 255, .34)"), QStringLiteral("background-clip: content-box")}) +
           rule(QStringLiteral(".ace_scrollbar::-webkit-scrollbar-corner"), {QStringLiteral("background: transparent")});
}

// Base64 keeps quotes and line feeds in the style text from ending the quoted script literal. The
// element is looked up by its id before one is created, so running the script again replaces the
// earlier text instead of stacking up style elements. The size given to the page is the clamped
// one used in the CSS, not the raw preference.
QString editorStyleScript(const ZVKPrefDataModel& preferences, CorvelAppTheme theme)
{
    const QString base64 = QelACE::toBase64(editorStyleText(preferences, theme));
    const int size = editorFontSize(preferences.fontSize);
    return QStringLiteral("(() => {\n"
                          "const id = 'corvel-iteration-nine-theme';\n"
                          "let style = document.getElementById(id);\n"
                          "if (!style) { style = document.createElement('style'); style.id = id; document.head.appendChild(style); }\n"
                          "style.textContent = atob('") +
           base64 + QStringLiteral("');\nmain.set_font_size('") + QString::number(size) + QStringLiteral("');\n})()");
}

// Changes the shared record in place, so other readers of that record see the new values too. The
// name is derived from the light and dark preferences, not from the two fields written here, so
// repeated calls do not feed on their own result.
QString preparePreferences(bool isDark)
{
    const QString name = aceThemeName(isDark);
    ZVKPrefDataModel& record = ZVKPreferenceWrapper::shared().settingsInPlace();
    record.is_dark = isDark;
    record.theme_css = name;
    return name;
}

}  // namespace CorvelACEAppearance
