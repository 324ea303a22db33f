#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

// The editor's thirteen colours, read from one of the web editor's theme
// scripts in the application bundle ("ace/lib/theme-<name>.js") with fixed
// fallbacks for what the script does not define.
struct CorvelNativeTheme {
    QColor background;
    QColor foreground;
    QColor gutterBackground;
    QColor gutterForeground;
    QColor cursor;
    QColor selection;
    QColor keyword;
    QColor number;
    QColor function;
    QColor string;
    QColor comment;
    QColor type;
    QColor attribute;

    bool operator==(const CorvelNativeTheme&) const = default;

    // One CSS rule of a theme script, both parts as found, untrimmed.
    struct CSSBlock {
        QString selectors;
        QString declarations;
        bool operator==(const CSSBlock&) const = default;
    };

    // The theme for the app theme (its raw value: "obsidian", "midnight",
    // "pythonBlue", "warmGraphite") and appearance. `lightThemePath` and
    // `darkThemePath` are the preferences' web-editor theme paths; dark
    // "midnight" always gives the app palette over the loaded theme.
    static std::optional<CorvelNativeTheme> resolve(const QString& appTheme, bool isDark, const QString& lightThemePath,
                                                    const QString& darkThemePath, const QString& resourceDirectory);
    // The bundle's main resource folder.
    static std::optional<CorvelNativeTheme> resolve(const QString& appTheme, bool isDark, const QString& lightThemePath,
                                                    const QString& darkThemePath);
    // A theme path such as "ace/theme/dracula", read from "ace/lib/theme-dracula.js" under the resource folder.
    static std::optional<CorvelNativeTheme> load(const QString& aceTheme, const QString& resourceDirectory);
    static std::optional<CorvelNativeTheme> parse(const QString& aceThemeScript);
    // The app palette, keeping the base's string, type and attribute colours.
    static CorvelNativeTheme applyingAppPalette(const std::optional<CorvelNativeTheme>& base);

    // Steps of the parse.
    static QString decodeScriptEscapes(const QString& script);
    static QList<CSSBlock> parseCSSBlocks(const QString& text);
    static std::optional<QColor> color(const QString& property, const QString& declarations);
    static bool isRootSelector(const QString& selectors, const QString& themeSelector);
    static std::optional<QColor> parseColor(const QString& value);
};
