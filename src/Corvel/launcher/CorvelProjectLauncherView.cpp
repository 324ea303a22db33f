#include "CorvelProjectLauncherView.h"

#include "CorvelAppIcon.h"
#include "CorvelBundle.h"
#include "CorvelIconButton.h"
#include "CorvelInk.h"
#include "CorvelLauncherProjectList.h"
#include "CorvelNotificationCenter.h"
#include "CorvelProjectLauncherModel.h"
#include "CorvelSymbols.h"
#include "CorvelThemeManager.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadialGradient>
#include <QShortcut>
#include <QVBoxLayout>

#include <array>

namespace {

constexpr int kIconSide = 50;
constexpr qreal kSearchRadius = 14;
constexpr int kSymbolPoints = 14;
constexpr int kButtonSymbolPoints = 12;

// The magnifying glass the search field starts with.
QPixmap searchSymbol(const CorvelPalette& palette, qreal devicePixelRatio)
{
    return CorvelSymbols::pixmap(QStringLiteral("text.magnifyingglass"), kSymbolPoints, palette.blue, QFont::Normal,
                                 devicePixelRatio);
}

// The symbols of the New, Clone and Open buttons, in that order.
struct ButtonSymbol {
    QString symbol;
    QColor colour;
};

std::array<ButtonSymbol, 3> buttonSymbols()
{
    const QColor white = CorvelWhite::at(CorvelWhite::primary);
    return {{{QStringLiteral("plus"), Qt::white},
             {QStringLiteral("square.and.arrow.down"), white},
             {QStringLiteral("folder"), white}}};
}

// The rounded field the search row sits on.
class SearchBox : public QWidget {
public:
    SearchBox(CorvelThemeManager& themeManager, QWidget* parent) : QWidget(parent), m_themeManager(themeManager) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kSearchRadius, kSearchRadius);
        painter.fillPath(shape, CorvelWhite::at(0.07));
        painter.setPen(QPen(corvelFaded(m_themeManager.palette().blue, 0.2), 1));
        painter.drawPath(shape);
    }

private:
    CorvelThemeManager& m_themeManager;
};

// A soft round glow: a circle of `diameter` blurred by `blur`.
void paintGlow(QPainter& painter, QPointF centre, qreal diameter, qreal blur, const QColor& colour)
{
    const qreal radius = diameter / 2 + blur;
    QRadialGradient gradient(centre, radius);
    gradient.setColorAt(0, colour);
    gradient.setColorAt(qMax<qreal>(0, (diameter / 2 - blur) / radius), colour);
    gradient.setColorAt(1, corvelFaded(colour, 0));
    painter.fillRect(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), gradient);
}

QLabel* plainLabel(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

QPushButton* actionButton(const QString& title, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setFont(CorvelChromeFonts::system(12, QFont::DemiBold));
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(32);
    return button;
}

}  // namespace

CorvelProjectLauncherView::CorvelProjectLauncherView(CorvelProjectLauncherModel& model,
                                                     CorvelThemeManager& themeManager, QWidget* parent)
    : QWidget(parent), m_model(model), m_themeManager(themeManager)
{
    setMinimumSize(700, 620);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 30, 24, 0);
    column->setSpacing(0);

    auto* header = new QVBoxLayout;
    header->setSpacing(14);
    header->setAlignment(Qt::AlignHCenter);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(kIconSide, kIconSide);
    m_icon->setAlignment(Qt::AlignCenter);
    // The windows' icon, at the one size shown here.
    const QPixmap appIcon = CorvelAppIcon::pixmap(kIconSide, devicePixelRatioF());
    if (!appIcon.isNull())
        m_icon->setPixmap(appIcon);
    header->addWidget(m_icon, 0, Qt::AlignHCenter);

    auto* titleBlock = new QVBoxLayout;
    titleBlock->setSpacing(4);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    m_name = plainLabel(QStringLiteral("Corvel"), CorvelChromeFonts::system(23, QFont::Bold), this);
    m_version = plainLabel(versionText(), CorvelChromeFonts::system(9, QFont::DemiBold), this);
    m_version->setObjectName(QStringLiteral("launcherVersionBadge"));
    titleRow->addStretch(1);
    titleRow->addWidget(m_name);
    titleRow->addWidget(m_version, 0, Qt::AlignVCenter);
    titleRow->addStretch(1);
    titleBlock->addLayout(titleRow);
    m_subtitle = plainLabel(tr("Code, run, and understand Python locally."), CorvelChromeFonts::system(12), this);
    m_subtitle->setAlignment(Qt::AlignHCenter);
    titleBlock->addWidget(m_subtitle);
    header->addLayout(titleBlock);

    m_searchBox = new SearchBox(m_themeManager, this);
    m_searchBox->setFixedSize(kSearchWidth, kSearchHeight);
    auto* search = new QHBoxLayout(m_searchBox);
    search->setContentsMargins(14, 0, 14, 0);
    search->setSpacing(10);
    m_searchSymbol = new QLabel(m_searchBox);
    m_searchSymbol->setFixedSize(int(CorvelSymbols::side(kSymbolPoints)), int(CorvelSymbols::side(kSymbolPoints)));
    m_search = new QLineEdit(m_searchBox);
    m_search->setObjectName(QStringLiteral("projectLauncherSearch"));
    m_search->setAccessibleName(QStringLiteral("projectLauncherSearch"));
    m_search->setPlaceholderText(tr("Search your projects…"));
    m_search->setFont(CorvelChromeFonts::system(14));
    m_search->setFrame(false);
    m_search->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_search->installEventFilter(this);
    m_hint = plainLabel(QKeySequence(Qt::CTRL | Qt::Key_K).toString(QKeySequence::NativeText),
                        CorvelChromeFonts::monospaced(10), m_searchBox);
    m_hint->setObjectName(QStringLiteral("launcherKeyHint"));
    m_clear = new CorvelIconButton(QStringLiteral("xmark.circle.fill"), tr("Clear workspace search"), m_searchBox);
    m_clear->setToolTip(tr("Clear workspace search"));
    m_clear->setAccessibleName(tr("Clear workspace search"));
    m_clear->setSymbolStyle(13, QFont::Normal);
    m_clear->setColour(CorvelWhite::at(CorvelWhite::tertiary));
    search->addWidget(m_searchSymbol, 0, Qt::AlignVCenter);
    search->addWidget(m_search, 1);
    search->addWidget(m_hint, 0, Qt::AlignVCenter);
    search->addWidget(m_clear, 0, Qt::AlignVCenter);
    header->addWidget(m_searchBox, 0, Qt::AlignHCenter);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(10);
    m_newProject = actionButton(tr("New Python Project"), this);
    m_newProject->setObjectName(QStringLiteral("launcherNewProject"));
    m_clone = actionButton(tr("Clone Repository"), this);
    m_open = actionButton(tr("Open Project"), this);
    actions->addStretch(1);
    actions->addWidget(m_newProject);
    actions->addWidget(m_clone);
    actions->addWidget(m_open);
    actions->addStretch(1);
    header->addLayout(actions);
    column->addLayout(header);

    m_list = new CorvelLauncherProjectList(m_model, m_themeManager, this);
    column->addSpacing(18);
    column->addWidget(m_list, 1, Qt::AlignHCenter);
    column->addSpacing(24);

    connect(m_search, &QLineEdit::textEdited, this, [this](const QString& text) { m_model.setQuery(text); });
    connect(m_search, &QLineEdit::returnPressed, this, &CorvelProjectLauncherView::openSelectedProject);
    connect(m_clear, &QAbstractButton::clicked, this, [this] { m_model.setQuery(QString()); });
    connect(m_newProject, &QPushButton::clicked, this, [this] { m_model.createNewPythonProject(); });
    connect(m_clone, &QPushButton::clicked, this, &CorvelProjectLauncherView::showCloneRepository);
    connect(m_open, &QPushButton::clicked, this, [this] { m_model.chooseProject(); });
    auto* focusShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_K), this);
    connect(focusShortcut, &QShortcut::activated, this, &CorvelProjectLauncherView::focusSearch);
    auto* openShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_O), this);
    connect(openShortcut, &QShortcut::activated, this, [this] { m_model.chooseProject(); });

    connect(&m_model, &CorvelProjectLauncherModel::projectsChanged, m_list, &CorvelLauncherProjectList::refresh);
    connect(&m_model, &CorvelProjectLauncherModel::summariesChanged, m_list, &CorvelLauncherProjectList::refresh);
    connect(&m_model, &CorvelProjectLauncherModel::queryChanged, this, &CorvelProjectLauncherView::queryChanged);
    connect(&m_themeManager, &CorvelThemeManager::selectedThemeChanged, this, [this] {
        restyle();
        update();
    });
    CorvelNotificationCenter::defaultCenter().observe(CorvelRecentProjectStore::didChangeNotification, this,
                                                      [this](const QVariantMap&) {
                                                          if (isVisible())
                                                              m_model.reload();
                                                      });
    restyle();
    queryChanged();
}

QString CorvelProjectLauncherView::versionText()
{
    const QVariant version = CorvelBundle::main().infoDictionary().value(QStringLiteral("CFBundleShortVersionString"));
    return version.typeId() == QMetaType::QString ? version.toString() : QString();
}

void CorvelProjectLauncherView::openSelectedProject()
{
    const QList<CorvelRecentProject> visible = m_model.visibleProjects();
    if (m_selectedIndex >= 0 && m_selectedIndex < visible.size())
        m_model.openProject(visible.at(m_selectedIndex).url);
}

void CorvelProjectLauncherView::moveSelection(Direction direction)
{
    if (direction != Direction::up && direction != Direction::down)
        return;
    const qsizetype count = m_model.visibleProjects().size();
    if (count == 0)
        return;
    const int candidate = m_selectedIndex + (direction == Direction::up ? -1 : 1);
    setSelectedIndex(candidate <= 0 ? 0 : int(qMin<qsizetype>(candidate, count - 1)));
}

void CorvelProjectLauncherView::focusSearch()
{
    m_search->setFocus(Qt::ShortcutFocusReason);
}

void CorvelProjectLauncherView::showCloneRepository()
{
    if (!m_cloneSheet)
        return;
    const QUrl destination = CorvelProjectLauncherModel::newProjectLocation();
    QWidget* sheet = m_cloneSheet(window(), destination, [model = &m_model](const QUrl& folder) {
        model->openProject(folder);
    });
    if (!sheet)
        return;
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->show();
}

void CorvelProjectLauncherView::setSelectedIndex(int index)
{
    m_selectedIndex = index;
    m_list->setSelectedIndex(index);
}

void CorvelProjectLauncherView::queryChanged()
{
    if (m_search->text() != m_model.query())
        m_search->setText(m_model.query());
    const bool empty = m_model.query().isEmpty();
    m_hint->setVisible(empty);
    m_clear->setVisible(!empty);
    m_list->refresh();
    setSelectedIndex(0);
}

void CorvelProjectLauncherView::paintEvent(QPaintEvent*)
{
    const CorvelPalette palette = m_themeManager.palette();
    QPainter painter(this);
    painter.fillRect(rect(), palette.canvas);
    const QPointF centre = QRectF(rect()).center();
    paintGlow(painter, centre + QPointF(-360, -260), 420, 100, corvelFaded(palette.blue, 0.18));
    paintGlow(painter, centre + QPointF(390, 280), 360, 110, corvelFaded(palette.gold, 0.11));
}

void CorvelProjectLauncherView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_model.reload();
    focusSearch();
}

bool CorvelProjectLauncherView::eventFilter(QObject* watched, QEvent* event)
{
    // Up and Down reach the list from the search field.
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            moveSelection(key == Qt::Key_Up ? Direction::up : Direction::down);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CorvelProjectLauncherView::restyle()
{
    const CorvelPalette palette = m_themeManager.palette();
    QPalette colours = this->palette();
    colours.setColor(QPalette::WindowText, CorvelWhite::at(CorvelWhite::primary));
    m_name->setPalette(colours);
    colours.setColor(QPalette::WindowText, CorvelWhite::at(CorvelWhite::secondary));
    m_subtitle->setPalette(colours);
    m_version->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 7px; padding: 3px 7px; }")
                                 .arg(corvelStyleColour(palette.gold), corvelStyleColour(corvelFaded(palette.gold, 0.12))));
    m_searchSymbol->setPixmap(searchSymbol(palette, devicePixelRatioF()));
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; color: %1; }")
                                .arg(corvelStyleColour(CorvelWhite::at(CorvelWhite::primary))));
    m_hint->setStyleSheet(QStringLiteral("QLabel { color: %1; border: 1px solid %2; border-radius: 5px; padding: 2px 6px; }")
                              .arg(corvelStyleColour(CorvelWhite::at(CorvelWhite::tertiary)),
                                   corvelStyleColour(CorvelWhite::at(0.14))));
    const std::array<ButtonSymbol, 3> symbols = buttonSymbols();
    const std::array<QPushButton*, 3> buttons{m_newProject, m_clone, m_open};
    for (std::size_t at = 0; at < buttons.size(); ++at) {
        buttons[at]->setIcon(
            CorvelSymbols::icon(symbols[at].symbol, kButtonSymbolPoints, symbols[at].colour, symbols[at].colour));
    }
    const QColor white = CorvelWhite::at(CorvelWhite::primary);
    m_newProject->setStyleSheet(
        QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 7px; padding: 6px 14px; }"
                       "QPushButton:pressed { background: %2; }"
                       // The keyboard focus shows as a ring, the button's size unchanged.
                       "QPushButton:focus { border: 2px solid white; padding: 4px 12px; }")
            .arg(corvelStyleColour(palette.blue), corvelStyleColour(palette.blue.darker(120))));
    const QString bordered =
        QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 7px; padding: 6px 14px; }"
                       "QPushButton:pressed { background: %3; }"
                       "QPushButton:focus { border: 2px solid %4; padding: 5px 13px; }")
            .arg(corvelStyleColour(white), corvelStyleColour(CorvelWhite::at(0.07)), corvelStyleColour(CorvelWhite::at(0.14)),
                 corvelStyleColour(palette.blue.lighter(140)));
    m_clone->setStyleSheet(bordered);
    m_open->setStyleSheet(bordered);
}

void CorvelProjectLauncherView::drawSymbolsAhead(CorvelThemeManager& themeManager, qreal devicePixelRatio)
{
    searchSymbol(themeManager.palette(), devicePixelRatio);
    for (const ButtonSymbol& button : buttonSymbols()) {
        CorvelSymbols::prepareIcon(button.symbol, kButtonSymbolPoints, button.colour);
    }
    CorvelLauncherProjectDelegate::drawSymbolsAhead(themeManager, devicePixelRatio);
}

#include "moc_CorvelProjectLauncherView.cpp"
