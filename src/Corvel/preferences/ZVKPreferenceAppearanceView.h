#pragma once

#include "CorvelAppTheme.h"
#include "CorvelNativeTheme.h"

#include <QAbstractButton>
#include <QHash>
#include <QList>
#include <QTextLayout>
#include <QWidget>

// One coloured preview of the sample: its text and the spans' formats.
struct CorvelThemeSample {
    QString text;
    QList<QTextLayout::FormatRange> formats;
    QColor base;
};

// A theme's card: the preview (the placeholder bars until a sample is
// there), then the theme's symbol, name and description, marked when it
// is the application theme. Clicking it selects the theme.
class ZVKAppearanceThemeCard : public QAbstractButton {
    Q_OBJECT
public:
    ZVKAppearanceThemeCard(CorvelAppTheme theme, QWidget* parent);

    CorvelAppTheme theme() const { return m_theme; }
    bool isSelectedCard() const;
    // Whether the coloured preview is drawn (a sample and editor colours).
    bool showsPreview() const { return m_sample.has_value() && m_colours.has_value(); }
    void setPreview(std::optional<CorvelThemeSample> sample, std::optional<CorvelNativeTheme> colours);
    const std::optional<CorvelNativeTheme>& previewColours() const { return m_colours; }
    QRect previewRect() const;

    static QString displayName(CorvelAppTheme theme);
    static QString description(CorvelAppTheme theme);
    static QString symbol(CorvelAppTheme theme);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CorvelAppTheme m_theme;
    std::optional<CorvelThemeSample> m_sample;
    std::optional<CorvelNativeTheme> m_colours;
};

// Appearance: one card per application theme, two per row, with a live
// preview of a Python sample in the theme's editor colours. The samples
// are built when the section is shown and again when the web-editor theme
// pair of the preference record changes.
class ZVKPreferenceAppearanceView : public QWidget {
    Q_OBJECT
public:
    static const QString& sampleText();

    explicit ZVKPreferenceAppearanceView(QWidget* parent = nullptr);

    ZVKAppearanceThemeCard* card(CorvelAppTheme theme) const;
    QList<ZVKAppearanceThemeCard*> cards() const { return m_cards; }
    // How many times the samples were built (they are not rebuilt per redraw).
    int sampleBuilds() const { return m_sampleBuilds; }

    // One theme's dark editor colours and its coloured sample.
    static std::pair<std::optional<CorvelNativeTheme>, CorvelThemeSample> buildSample(CorvelAppTheme theme,
                                                                                      const QString& lightTheme,
                                                                                      const QString& darkTheme);

Q_SIGNALS:
    void samplesBuilt();

private:
    void buildSamples();

    QList<ZVKAppearanceThemeCard*> m_cards;
    QString m_themeIdentity;
    int m_sampleBuilds = 0;
};
