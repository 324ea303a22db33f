#pragma once

#include "CorvelAppTheme.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class CorvelThemeManager;
class QAbstractButton;
class QLabel;
class QListWidget;
class QStackedWidget;

// The settings window's content: the list of preference sections on the
// left, the selected section's page on the right. Drawn in the selected
// theme's palette and redrawn when the theme changes or the preferences
// say they changed ("settings_changed").
class CorvelSettingsView : public QWidget {
    Q_OBJECT
public:
    struct Section {
        QString rawValue;
        QString title;
    };
    // The preference sections in list order; "general" comes first.
    static const QList<Section>& sections();
    static std::optional<Section> section(const QString& rawValue);
    // What the settings window opens on.
    static inline const QString kInitialSection = QStringLiteral("general");
    // The theme's name as the appearance section shows it.
    static QString themeTitle(CorvelAppTheme theme);

    explicit CorvelSettingsView(CorvelThemeManager& themeManager, QWidget* parent = nullptr);

    // The raw value of the section shown.
    QString selectedSection() const;
    // Shows a known section; anything else leaves the selection as it is.
    // Answers whether `rawValue` named a section.
    bool selectSection(const QString& rawValue);

    QListWidget* sectionList() const { return m_list; }
    // The page of a section (its title is the page's first label).
    QWidget* page(const QString& rawValue) const;
    // The appearance section's choice of a theme.
    QAbstractButton* themeButton(CorvelAppTheme theme) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* makePage(const Section& section);
    QWidget* makeAppearanceBody();
    void restyle();

    CorvelThemeManager& m_themeManager;
    QListWidget* m_list = nullptr;
    QStackedWidget* m_pages = nullptr;
    QList<QLabel*> m_titles;
    QList<QLabel*> m_notes;
    QList<QAbstractButton*> m_themeButtons;
};
