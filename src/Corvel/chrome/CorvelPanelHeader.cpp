/*
 * Lays out a panel's header as title, flexible gap and action widgets, with a hairline painted
 * along the bottom. The gap's least width depends on whether the title is shown, so a change of
 * visibility goes through updateGap(). The management button opens a menu whose rows are described
 * afresh at each opening.
 */
#include "CorvelPanelHeader.h"

#include "CorvelElidedLabel.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>

namespace {

constexpr int kPadding = 9;
constexpr int kSpacing = 7;
constexpr int kMinimumGap = 6;
constexpr int kActionSpacing = 8;

}  // namespace

CorvelPanelHeader::CorvelPanelHeader(const QString& title, const CorvelInk& ink, bool showsTitle, QWidget* parent)
    : QWidget(parent), m_ink(ink), m_showsTitle(showsTitle)
{
    setFixedHeight(barHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kPadding, 0, kPadding, 0);
    row->setSpacing(kSpacing);
    m_title = new CorvelElidedLabel(this);
    m_title->setFont(CorvelChromeFonts::system(11.5, QFont::DemiBold));
    m_title->setColour(CorvelWhite::at(CorvelWhite::primary));
    m_title->setText(title);
    m_title->setVisible(showsTitle);
    row->addWidget(m_title, 0, Qt::AlignVCenter);
    m_gap = new QSpacerItem(0, 0);
    row->addSpacerItem(m_gap);
    // Needs m_gap to exist and the row to be installed as this widget's layout, so it comes after
    // both.
    updateGap();
    m_actions = new QWidget(this);
    m_actionsLayout = new QHBoxLayout(m_actions);
    m_actionsLayout->setContentsMargins(0, 0, 0, 0);
    m_actionsLayout->setSpacing(kActionSpacing);
    // Child widgets inherit these colours unless they set their own; an icon button without a
    // colour draws its symbol in ButtonText, here white at 0.3.
    QPalette colours = m_actions->palette();
    const QColor foreground = CorvelWhite::at(CorvelWhite::tertiary);
    colours.setColor(QPalette::ButtonText, foreground);
    colours.setColor(QPalette::WindowText, foreground);
    m_actions->setPalette(colours);
    row->addWidget(m_actions, 0, Qt::AlignVCenter);
}

QString CorvelPanelHeader::title() const
{
    return m_title->text();
}

void CorvelPanelHeader::setTitle(const QString& title)
{
    m_title->setText(title);
}

void CorvelPanelHeader::setShowsTitle(bool shows)
{
    // Stored before updateGap() is called, which reads it. Hiding the title keeps its text, so
    // title() still returns it.
    m_showsTitle = shows;
    m_title->setVisible(shows);
    updateGap();
}

void CorvelPanelHeader::updateGap()
{
    // A box layout leaves out its spacing next to a spacer: the spacer's
    // least width carries it.
    const int least = kMinimumGap + kSpacing + (m_showsTitle ? kSpacing : 0);
    // 6 + 7 + 7 = 20 with the title shown, 13 without. The expanding policy takes the spare width
    // and pushes the actions to the right.
    m_gap->changeSize(least, 0, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum);
    // changeSize() does not tell the layout, which would otherwise go on using the old width.
    layout()->invalidate();
}

void CorvelPanelHeader::setInk(const CorvelInk& ink)
{
    if (!(ink == m_ink)) {
        m_ink = ink;
        update();
    }
}

void CorvelPanelHeader::addActionWidget(QWidget* action)
{
    // Adding to the layout makes the widget a child of m_actions, which then owns it and passes
    // its palette on.
    m_actionsLayout->addWidget(action, 0, Qt::AlignVCenter);
}

void CorvelPanelHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(QRectF(0, barHeight - 1, width(), 1), CorvelWhite::at(CorvelWhite::hairline));
}

CorvelPanelManagementMenu::CorvelPanelManagementMenu(const CorvelInk& ink, CorvelMenuDescription items, QWidget* parent)
    : CorvelIconButton(QStringLiteral("slider.horizontal.3"), QStringLiteral("Manage panel"), parent)
{
    Q_UNUSED(ink);
    setSymbolStyle(12, QFont::Medium);
    setSide(18);
    setCornerRadius(5);
    setColour(CorvelWhite::at(CorvelWhite::tertiary));
    m_menu = new QMenu(this);
    CorvelMenuRows::attach(m_menu, std::move(items));
    // Opens with its top left corner at the button's lower left. popup() returns at once, and the
    // rows are filled in just before the menu shows.
    connect(this, &QAbstractButton::clicked, this, [this] { m_menu->popup(mapToGlobal(QPoint(0, height()))); });
}

#include "moc_CorvelPanelHeader.cpp"
