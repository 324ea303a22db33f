// The editor's appearance from the preferences, the app theme and the
// palette, re-applied only when it changed; scrolling; the teardown.
#include "CorvelNativeTextEditorCoordinator.h"

#include <QHash>

#include <QFrame>
#include <QScrollBar>
#include <QTextOption>

#include "CorvelACEBridgeModel.h"
#include "CorvelEditorFonts.h"
#include "CorvelLineNumberRulerView.h"
#include "CorvelNativeCodeTextView.h"
#include "CorvelNativeTheme.h"
#include "CorvelSystemColors.h"
#include "CorvelThemeManager.h"

// Gives the view its font, colours, wrapping and gutter look, and detaches the coordinator from
// view and bridge at the end. applyAppearance stores the preferences first, because fitTextView
// takes the wrapping from them, then compares the derived state with the one applied last and
// stops when they are equal. On a change it sets the view, the ruler and the syntax colours before
// it asks for the highlight pass that paints with them. Scrolling runs fitTextView again and
// schedules a pass of its own.
void CorvelNativeTextEditorCoordinator::fitTextView()
{
    if (!m_textView) {
        return;
    }
    const auto mode = m_preferences.softWrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap;
    if (m_textView->lineWrapMode() != mode) {
        m_textView->setLineWrapMode(mode);
    }
    m_textView->setHorizontalScrollBarPolicy(m_preferences.softWrap ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
}

// False means either that there is no view yet or that nothing changed. The wrapping is brought up
// to date even on the unchanged path, since it is handled before the comparison.
bool CorvelNativeTextEditorCoordinator::applyAppearance(bool isDark, const CorvelPalette& palette,
                                                        const CorvelNativeEditorPreferences& preferences,
                                                        const CorvelThemeManager& themeManager)
{
    if (!m_textView) {
        return false;
    }
    m_preferences = preferences;
    // A paged file's wrapping is left alone, here and on scrolling.
    if (!m_largeDocument) {
        fitTextView();
    }
    // The resolved theme name is part of the state, so a switch in the theme manager counts as a
    // change even when the preferences and the palette stay the same.
    const AppearanceState state{isDark, preferences,
                                themeManager.aceThemeName(isDark, preferences.darkTheme, preferences.lightTheme),
                                palette};
    if (m_appearanceState == state) {
        return false;
    }
    m_appearanceState = state;

    using Name = CorvelSystemColors::Name;
    // Sizes below 8 are raised to it: a preference of 6 gives 8, one of 13 stays 13.
    const QFont font = makeEditorFont(preferences.fontFamily, std::max(preferences.fontSize, 8));
    // The theme file is read once per theme and appearance, not on every
    // change of the preferences.
    static QHash<QString, std::optional<CorvelNativeTheme>> resolved;
    // The line breaks keep neighbouring names apart: without them light "a" with dark "bc" would
    // share a key with light "ab" and dark "c".
    const QString themeKey = CorvelAppThemes::rawValue(themeManager.selectedTheme()) + QLatin1Char('\n')
        + (isDark ? QStringLiteral("dark") : QStringLiteral("light")) + QLatin1Char('\n') + preferences.lightTheme
        + QLatin1Char('\n') + preferences.darkTheme;
    // The table is static, so all editors share it. A theme that resolves to none is stored as
    // well and is not looked up again.
    if (!resolved.contains(themeKey))
        resolved.insert(themeKey, CorvelNativeTheme::resolve(CorvelAppThemes::rawValue(themeManager.selectedTheme()),
                                                             isDark, preferences.lightTheme, preferences.darkTheme));
    const std::optional<CorvelNativeTheme> theme = resolved.value(themeKey);
    const qreal grey = isDark ? 0.9 : 0.13;
    m_textColor = theme ? theme->foreground : QColor::fromRgbF(float(grey), float(grey), float(grey), 1.0f);
    m_textView->applyFont(font, m_textColor);

    QPalette colors = m_textView->palette();
    if (theme) {
        m_textView->setInsertionPointColor(theme->cursor);
        colors.setColor(QPalette::Base, theme->background);
        colors.setColor(QPalette::Highlight, theme->selection);
        colors.setColor(QPalette::HighlightedText, theme->foreground);
    } else {
        m_textView->setInsertionPointColor(palette.gold);
        colors.setColor(QPalette::Base, palette.panel);
    }
    m_textView->setPalette(colors);

    // The two marker flags are switched together and the option's other flags are carried over as
    // they are.
    QTextOption option = m_textView->document()->defaultTextOption();
    const QTextOption::Flags flags =
        preferences.showInvisibles
            ? option.flags() | QTextOption::ShowTabsAndSpaces | QTextOption::ShowLineAndParagraphSeparators
            : option.flags() & ~(QTextOption::ShowTabsAndSpaces | QTextOption::ShowLineAndParagraphSeparators);
    // Setting the option lays the whole document out again: only on a change.
    if (flags != option.flags()) {
        option.setFlags(flags);
        m_textView->document()->setDefaultTextOption(option);
    }

    if (m_ruler) {
        // Showing or hiding the numbers can change the room the ruler needs, so the layout is told
        // to ask for its size again, but only when the setting really flipped.
        if (m_ruler->showsLineNumbers() != preferences.lineNumbers) {
            m_ruler->setShowsLineNumbers(preferences.lineNumbers);
            m_ruler->updateGeometry();
        }
        m_ruler->setDark(isDark);
        m_ruler->setBackgroundColor(theme ? theme->gutterBackground
                                          : CorvelSystemColors::blended(palette.panel, Qt::black, 0.14));
        m_ruler->setLabelColor(theme ? theme->gutterForeground
                                     : CorvelSystemColors::color(isDark ? Name::secondaryLabel : Name::tertiaryLabel,
                                                                 isDark));
    }

    if (theme) {
        // The values go in by position: keyword, number, function, string, comment, type,
        // attribute. The fallback list below must keep the same order.
        m_colors = {theme->keyword, theme->number, theme->function, theme->string,
                    theme->comment, theme->type,   theme->attribute};
    } else {
        // Without a theme, functions and types share this one colour.
        const QColor function = CorvelSystemColors::blended(palette.blue, Qt::white, 0.28);
        m_colors = {palette.blue,
                    palette.gold,
                    function,
                    CorvelSystemColors::color(isDark ? Name::green : Name::red, isDark),
                    CorvelSystemColors::color(Name::secondaryLabel, isDark),
                    function,
                    CorvelSystemColors::color(Name::purple, isDark)};
    }
    // This comes after m_colors is set, as the pass colours from it. Decorations are included
    // because the bracket tint is derived from the number colour.
    scheduleHighlighting(true, true);
    return true;
}

// A long text is coloured only where it is visible, so lines that scroll into view need a pass.
// The ruler is repainted to stay level with the text.
void CorvelNativeTextEditorCoordinator::handleScrollBoundsChange()
{
    if (m_ruler) {
        m_ruler->update();
    }
    if (!m_largeDocument) {
        fitTextView();
    }
    // A pass an edit scheduled keeps its decorations.
    scheduleHighlighting(false, m_highlightPending && m_highlightIncludesDecorations);
}

// The saves come first, while the view and its connections are still in place. After them nothing
// may call back: the view's signals are cut, both timers stopped and the pending fold work dropped
// along with whatever it captured.
void CorvelNativeTextEditorCoordinator::teardown()
{
    saveDocumentViewState();
    saveFoldState();
    for (const auto& connection : std::as_const(m_viewConnections)) {
        QObject::disconnect(connection);
    }
    m_viewConnections.clear();
    m_highlightTimer.stop();
    m_foldTimer.stop();
    m_foldWork = {};
    if (m_languagePopover) {
        m_languagePopover->close();
    }
    m_languagePopover.clear();
    // The bridge is held by a QPointer, so when it was destroyed earlier this is null and there is
    // nothing to unregister from.
    if (m_bridge) {
        m_bridge->clearNativeCoordinator(this);
    }
}
