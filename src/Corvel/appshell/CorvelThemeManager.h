#pragma once

#include "CorvelAppTheme.h"

#include <QObject>

class CorvelUserDefaults;

// The process-wide selected colour theme; main thread only.
class CorvelThemeManager : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kDefaultsKey = "Corvel.AppTheme";

    static CorvelThemeManager& shared();

    // Reads the stored theme from `defaults` (tests pass their own store).
    explicit CorvelThemeManager(CorvelUserDefaults& defaults, QObject* parent = nullptr);

    CorvelAppTheme selectedTheme() const { return m_selectedTheme; }
    CorvelPalette palette() const { return CorvelAppThemes::palette(m_selectedTheme); }

    // Publishes and stores a different theme and sets the dark appearance;
    // the theme already selected changes nothing.
    void selectTheme(CorvelAppTheme theme);

    // The web-editor theme for the appearance: the theme's own dark scheme,
    // else the preference's dark or light choice.
    QString aceThemeName(bool isDark, const QString& preferredDark = QStringLiteral("ace/theme/dracula"),
                         const QString& preferredLight = QStringLiteral("ace/theme/chrome")) const;

    // Every theme is dark: a dark palette for the whole application.
    static void applyDarkAppearance();

Q_SIGNALS:
    void selectedThemeChanged(CorvelAppTheme theme);

private:
    CorvelUserDefaults& m_defaults;
    CorvelAppTheme m_selectedTheme = CorvelAppTheme::midnight;
};
