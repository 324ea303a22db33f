/*
 * Shows a list of settings sections beside a stack of pages, one page for each section, and lets
 * the user pick the theme on the appearance page. The section table drives both sides, so the row
 * number in the list is also the page index. Colours come from the theme manager: a click asks it
 * to select a theme, its change signal leads to restyle, and restyle pushes the palette into the
 * labels, the list and the theme buttons collected while the pages were built.
 */
#include "CorvelSettingsView.h"

#include "CorvelInk.h"
#include "CorvelNotificationCenter.h"
#include "CorvelThemeManager.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

constexpr int kListWidth = 200;
constexpr int kMargin = 16;
constexpr qreal kPanelRadius = 10;
constexpr int kSwatchWidth = 132;
constexpr int kSwatchHeight = 76;
constexpr int kChoiceTitleHeight = 26;

const QString kSettingsChangedNotification = QStringLiteral("settings_changed");
const char* const kSectionProperty = "corvelSection";

// Plain text format keeps a title or note that contains markup characters from being read as rich
// text.
QLabel* plainLabel(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

// One theme of the appearance section: a small picture of the theme's
// canvas, panel and signal colours over its name, ringed in the selected
// theme's accent when it is the selected theme.
class ThemeChoice : public QAbstractButton {
public:
    // The theme manager is held by reference and read at each paint, so it must outlive the
    // button.
    ThemeChoice(CorvelAppTheme theme, CorvelThemeManager& themeManager, QWidget* parent)
        : QAbstractButton(parent), m_theme(theme), m_themeManager(themeManager)
    {
        setText(CorvelSettingsView::themeTitle(theme));
        setAccessibleName(text());
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFont(CorvelChromeFonts::system(12));
        // The painting below uses these constants and not the widget's real size, so the size is
        // fixed to match: 132 wide and 76 + 26 = 102 high.
        setFixedSize(kSwatchWidth, kSwatchHeight + kChoiceTitleHeight);
        setObjectName(QStringLiteral("theme-") + CorvelAppThemes::rawValue(theme));
    }

    CorvelAppTheme theme() const { return m_theme; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const CorvelPalette own = CorvelAppThemes::palette(m_theme);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Inset by one pixel so the ring fits: the outline runs from x = 1 to 131, and a pen 2
        // wide centred on it covers 0 to 132 without being clipped.
        const QRectF swatch(1, 1, kSwatchWidth - 2, kSwatchHeight - 2);
        QPainterPath outline;
        outline.addRoundedRect(swatch, 8, 8);
        painter.fillPath(outline, own.canvas);
        QPainterPath panel;
        panel.addRoundedRect(swatch.adjusted(10, 10, -10, -10), 5, 5);
        painter.fillPath(panel, own.panel);
        painter.setPen(Qt::NoPen);
        painter.setBrush(own.blue);
        // The two dots are centred at x = 29 and x = 51 with a radius of 8, which leaves 6 pixels
        // between them.
        painter.drawEllipse(QPointF(swatch.left() + 28, swatch.center().y()), 8, 8);
        painter.setBrush(own.gold);
        painter.drawEllipse(QPointF(swatch.left() + 50, swatch.center().y()), 8, 8);
        // Without clearing the brush, drawing the outline would fill the whole swatch with the
        // last dot's colour.
        painter.setBrush(Qt::NoBrush);
        // The ring takes the manager's palette, not `own`, which colours just the picture.
        painter.setPen(isChecked() ? QPen(m_themeManager.palette().blue, 2) : QPen(CorvelWhite::at(CorvelWhite::divider), 1));
        painter.drawPath(outline);
        painter.setPen(CorvelWhite::at(isChecked() ? CorvelWhite::primary : CorvelWhite::secondary));
        painter.setFont(font());
        painter.drawText(QRectF(0, kSwatchHeight, kSwatchWidth, kChoiceTitleHeight), Qt::AlignCenter, text());
    }

private:
    CorvelAppTheme m_theme;
    CorvelThemeManager& m_themeManager;
};

}  // namespace

// Built on the first call and kept, so the titles stay in the language that was active then. The
// order here is the order of the rows and of the pages.
const QList<CorvelSettingsView::Section>& CorvelSettingsView::sections()
{
    static const QList<Section> all{
        {QStringLiteral("general"), QObject::tr("General")},
        {QStringLiteral("appearance"), QObject::tr("Appearance")},
        {QStringLiteral("editor"), QObject::tr("Editor")},
        {QStringLiteral("shortcuts"), QObject::tr("Shortcuts")},
        {QStringLiteral("files"), QObject::tr("Files")},
        {QStringLiteral("workspace"), QObject::tr("Workspace")},
        {QStringLiteral("aiProviders"), QObject::tr("AI Providers")},
        {QStringLiteral("helper"), QObject::tr("Corvel Helper")},
        {QStringLiteral("mcp"), QObject::tr("MCP")},
        {QStringLiteral("versionControl"), QObject::tr("Version Control")},
        {QStringLiteral("support"), QObject::tr("Support")},
    };
    return all;
}

// The match is exact and case-sensitive; an unknown value gives nullopt.
std::optional<CorvelSettingsView::Section> CorvelSettingsView::section(const QString& rawValue)
{
    for (const Section& candidate : sections())
        if (candidate.rawValue == rawValue)
            return candidate;
    return std::nullopt;
}

QString CorvelSettingsView::themeTitle(CorvelAppTheme theme)
{
    // With no default case, compilers can warn when a new theme lacks a title. A value outside the
    // cases falls through to the empty string.
    switch (theme) {
    case CorvelAppTheme::obsidian: return QObject::tr("Obsidian");
    case CorvelAppTheme::midnight: return QObject::tr("Midnight");
    case CorvelAppTheme::pythonBlue: return QObject::tr("Python Blue");
    case CorvelAppTheme::warmGraphite: return QObject::tr("Warm Graphite");
    }
    return QString();
}

CorvelSettingsView::CorvelSettingsView(CorvelThemeManager& themeManager, QWidget* parent)
    : QWidget(parent), m_themeManager(themeManager)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    row->setSpacing(kMargin + 8);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("settingsSections"));
    m_list->setFixedWidth(kListWidth);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setFont(CorvelChromeFonts::system(13));
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setFocusPolicy(Qt::StrongFocus);
    m_pages = new QStackedWidget(this);
    // Row and page are added in the same step. The connection below passes the row straight on as
    // the page index, so adding one without the other would show the wrong page.
    for (const Section& section : sections()) {
        auto* item = new QListWidgetItem(section.title, m_list);
        item->setData(Qt::UserRole, section.rawValue);
        m_pages->addWidget(makePage(section));
    }
    row->addWidget(m_list);
    row->addWidget(m_pages, 1);

    connect(m_list, &QListWidget::currentRowChanged, m_pages, &QStackedWidget::setCurrentIndex);
    // The first row is the fallback: selectSection leaves it selected if kInitialSection matches
    // no section.
    m_list->setCurrentRow(0);
    selectSection(kInitialSection);

    // Restyling covers the child widgets; the extra update() is for the background that paintEvent
    // draws from the manager's palette.
    connect(&m_themeManager, &CorvelThemeManager::selectedThemeChanged, this, [this] {
        restyle();
        update();
    });
    // A change of the preferences (the desktop's appearance among them)
    // redraws what shows them.
    CorvelNotificationCenter::defaultCenter().observe(kSettingsChangedNotification, this, [this](const QVariantMap&) {
        // findChildren goes down through all levels, so widgets inside the pages are repainted
        // too. Palettes and the style sheet stay as the last restyle set them.
        for (QWidget* child : findChildren<QWidget*>())
            child->update();
        update();
    });
    // Comes last because it works on the labels and buttons that makePage has gathered by now.
    restyle();
}

// Builds the page for one section and tags it with the section's raw value, by which page() finds
// it. Labels go into m_titles or m_notes; one left out of both would not follow a theme change.
QWidget* CorvelSettingsView::makePage(const Section& section)
{
    auto* page = new QWidget(m_pages);
    page->setProperty(kSectionProperty, section.rawValue);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(14);
    QLabel* title = plainLabel(section.title, CorvelChromeFonts::system(22, QFont::Bold), page);
    title->setObjectName(QStringLiteral("settingsPageTitle"));
    m_titles.append(title);
    column->addWidget(title);
    if (section.rawValue == QStringLiteral("appearance")) {
        column->addWidget(makeAppearanceBody());
    } else {
        QLabel* note = plainLabel(tr("There are no settings in this section yet."), CorvelChromeFonts::system(13), page);
        note->setObjectName(QStringLiteral("settingsPagePlaceholder"));
        m_notes.append(note);
        column->addWidget(note);
    }
    // The stretch takes the spare height, which keeps the content at the top.
    column->addStretch(1);
    return page;
}

QWidget* CorvelSettingsView::makeAppearanceBody()
{
    // Made without a parent: adding it to the page's layout in makePage hands it to the page,
    // which then owns and deletes it.
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    QLabel* heading = plainLabel(tr("Theme"), CorvelChromeFonts::system(14, QFont::DemiBold), body);
    m_titles.append(heading);
    column->addWidget(heading);
    QLabel* note = plainLabel(tr("Every theme is dark; it sets the colours of the launcher, the project windows and "
                                 "this window."),
                              CorvelChromeFonts::system(12), body);
    note->setWordWrap(true);
    m_notes.append(note);
    column->addWidget(note);
    auto* choices = new QGridLayout;
    choices->setHorizontalSpacing(14);
    choices->setVerticalSpacing(14);
    int index = 0;
    for (CorvelAppTheme theme : CorvelAppThemes::allCases()) {
        auto* choice = new ThemeChoice(theme, m_themeManager, body);
        // By the time `clicked` arrives the button has already toggled its own check, so a click
        // on the selected theme has just unchecked it.
        connect(choice, &QAbstractButton::clicked, this, [this, theme] {
            m_themeManager.selectTheme(theme);
            // Picking the selected theme again changes nothing: the check follows the manager.
            restyle();
        });
        m_themeButtons.append(choice);
        // Fills two columns row by row: index 0 goes to row 0, column 0, and index 3 to row 1,
        // column 1.
        choices->addWidget(choice, index / 2, index % 2);
        ++index;
    }
    // Column 2 holds nothing and takes the spare width, so the choices stay together on the left.
    choices->setColumnStretch(2, 1);
    column->addSpacing(6);
    column->addLayout(choices);
    return body;
}

QString CorvelSettingsView::selectedSection() const
{
    // With no current row the answer is an empty string.
    const QListWidgetItem* item = m_list->currentItem();
    return item ? item->data(Qt::UserRole).toString() : QString();
}

bool CorvelSettingsView::selectSection(const QString& rawValue)
{
    for (int row = 0; row < m_list->count(); ++row) {
        if (m_list->item(row)->data(Qt::UserRole).toString() == rawValue) {
            // Changing the row also switches the page, through the connection made in the
            // constructor. An unknown value leaves both untouched.
            m_list->setCurrentRow(row);
            return true;
        }
    }
    return false;
}

QWidget* CorvelSettingsView::page(const QString& rawValue) const
{
    // Looks at the tag on the page itself, so it works whichever page is showing; null means no
    // page has that value.
    for (int index = 0; index < m_pages->count(); ++index)
        if (m_pages->widget(index)->property(kSectionProperty).toString() == rawValue)
            return m_pages->widget(index);
    return nullptr;
}

QAbstractButton* CorvelSettingsView::themeButton(CorvelAppTheme theme) const
{
    for (QAbstractButton* button : m_themeButtons)
        if (static_cast<ThemeChoice*>(button)->theme() == theme)
            return button;
    return nullptr;
}

void CorvelSettingsView::paintEvent(QPaintEvent*)
{
    const CorvelPalette palette = m_themeManager.palette();
    QPainter painter(this);
    painter.fillRect(rect(), palette.canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath panel;
    // The panel reaches 8 pixels past the list on each side. Of the outer margin of 16 this leaves
    // 8, and of the gap of 24 before the pages it leaves 16.
    panel.addRoundedRect(QRectF(m_list->geometry()).adjusted(-8, -8, 8, 8), kPanelRadius, kPanelRadius);
    painter.fillPath(panel, palette.panel);
}

void CorvelSettingsView::restyle()
{
    const CorvelPalette palette = m_themeManager.palette();
    // The local `palette` hides the widget's own palette(), hence the explicit `this`.
    QPalette colours = this->palette();
    colours.setColor(QPalette::Window, palette.canvas);
    colours.setColor(QPalette::WindowText, CorvelWhite::at(CorvelWhite::primary));
    for (QLabel* title : std::as_const(m_titles))
        title->setPalette(colours);
    // The same palette object is reused: titles have already taken their copy with the primary
    // colour, so changing the text colour now affects the notes alone.
    colours.setColor(QPalette::WindowText, CorvelWhite::at(CorvelWhite::secondary));
    for (QLabel* note : std::as_const(m_notes))
        note->setPalette(colours);
    // The five colours fill %1 to %5 in order: list background, text, selected row background,
    // selected text and hovered row. Adding a placeholder means adding its argument in the same
    // position.
    m_list->setStyleSheet(
        QStringLiteral("QListWidget { background: %1; color: %2; outline: none; }"
                       "QListWidget::item { padding: 6px 8px; border-radius: 6px; }"
                       "QListWidget::item:selected { background: %3; color: %4; }"
                       "QListWidget::item:hover:!selected { background: %5; }")
            .arg(corvelStyleColour(palette.panel), corvelStyleColour(CorvelWhite::at(CorvelWhite::primary)),
                 corvelStyleColour(corvelFaded(palette.blue, 0.35)), corvelStyleColour(Qt::white),
                 corvelStyleColour(CorvelWhite::at(CorvelWhite::hover))));
    for (QAbstractButton* button : std::as_const(m_themeButtons)) {
        // setChecked emits toggled and not clicked, so bringing the checks in line does not call
        // selectTheme again.
        button->setChecked(static_cast<ThemeChoice*>(button)->theme() == m_themeManager.selectedTheme());
        button->update();
    }
}

#include "moc_CorvelSettingsView.cpp"
