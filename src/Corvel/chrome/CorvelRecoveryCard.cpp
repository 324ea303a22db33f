/*
 * Fills the card, keeps its primary button in step with the preparation state and places texts and
 * buttons by hand. setContent() stores the need and its callbacks, then calls refreshButtons(),
 * which the watch callback also runs. That sets the button's title, icon and enabled state and
 * ends in arrange(), as does a resize. heightForWidth(), sizeHint() and arrange() rely on the same
 * measurements and the same wide or narrow test, so they must change together.
 */
#include "CorvelRecoveryCard.h"

#include "CorvelFlowLayout.h"
#include "CorvelSymbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <limits>

namespace {

constexpr int kSpacing = 10;
// Stands between two kSpacing in the wide arrangement, so texts and buttons are at least 10 + 12 +
// 10 = 32 points apart.
constexpr int kMinimumGap = 12;
constexpr int kNarrowSpacing = 9;
constexpr int kButtonSpacing = 6;
constexpr int kSymbolFrame = 18;
constexpr qreal kCornerRadius = 8;
constexpr int kSpinnerSide = 10;
constexpr int kSpinnerSteps = 12;

// The need's symbol in gold.
class NeedSymbol : public QWidget {
public:
    explicit NeedSymbol(QWidget* parent) : QWidget(parent) { setFixedSize(kSymbolFrame, kSymbolFrame); }
    void setContent(const QString& symbol, const QColor& colour)
    {
        m_symbol = symbol;
        m_colour = colour;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        CorvelSymbols::paint(painter, QRectF(rect()), m_symbol, 13, m_colour, QFont::Medium);
    }

private:
    QString m_symbol;
    QColor m_colour;
};

// One frame of the small spinner: an arc whose start turns with `step`.
QIcon spinnerFrame(int step, const QColor& colour)
{
    QIcon icon;
    // One pixmap of 10 pixels and one of 20, for normal and high-density screens. With the pixel
    // ratio set before the painter starts, both are drawn in the same 10-point coordinates.
    for (const qreal ratio : {1.0, 2.0}) {
        QPixmap pixmap(int(kSpinnerSide * ratio), int(kSpinnerSide * ratio));
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(colour, 1.6);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        const QRectF circle(1, 1, kSpinnerSide - 2, kSpinnerSide - 2);
        // Qt counts angles in sixteenths of a degree, counter-clockwise, so the negative start
        // turns the arc clockwise. Step 3 gives -3 * 30 * 16 = -1440, a quarter turn; the 270
        // degree span leaves a gap that makes the turning visible.
        painter.drawArc(circle, -step * (360 / kSpinnerSteps) * 16, 270 * 16);
        // Painting must end before the pixmap is copied into the icon.
        painter.end();
        icon.addPixmap(pixmap, QIcon::Normal);
        // The button is disabled while it spins. Without its own disabled pixmap, Qt would derive
        // a greyed one from the normal frame.
        icon.addPixmap(pixmap, QIcon::Disabled);
    }
    return icon;
}

}  // namespace

CorvelRecoveryCard::CorvelRecoveryCard(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CorvelRecoveryCard"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The height depends on the width, since the texts wrap and the buttons may move below them.
    // The card itself has no layout: arrange() sets the geometry of m_texts and m_buttons.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    m_texts = new QWidget(this);
    auto* textsRow = new QHBoxLayout(m_texts);
    textsRow->setContentsMargins(0, 0, 0, 0);
    textsRow->setSpacing(kSpacing);
    m_symbol = new NeedSymbol(m_texts);
    textsRow->addWidget(m_symbol, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    m_title = new QLabel(m_texts);
    // Plain text keeps Qt from reading a title or message that looks like markup as rich text.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_title->setFont(CorvelChromeFonts::system(11, QFont::DemiBold));
    m_message = new QLabel(m_texts);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setFont(CorvelChromeFonts::system(10.5));
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    for (const auto& [label, opacity] : {std::pair{m_title, CorvelWhite::primary}, {m_message, CorvelWhite::secondary}}) {
        QPalette colours = label->palette();
        colours.setColor(QPalette::WindowText, CorvelWhite::at(opacity));
        label->setPalette(colours);
        texts->addWidget(label);
    }
    textsRow->addLayout(texts, 1);

    // The buttons wrap onto further rows in a narrow card instead of running
    // past its edge; arrange() places them by the rows' placement.
    m_buttons = new QWidget(this);
    m_buttonRows = new CorvelFlowLayout(m_buttons, kButtonSpacing, Qt::AlignLeft);
    // The order of the calls below is the order in which the buttons join the rows. The name
    // matters too: the style sheet in setContent() finds the primary button by it.
    const auto button = [this](const char* name) {
        auto* made = new QPushButton(m_buttons);
        m_buttonRows->addWidget(made);
        made->setObjectName(QString::fromLatin1(name));
        made->setFont(CorvelChromeFonts::system(11));
        // In a dialog, an auto-default button could be pressed by the Return key.
        made->setAutoDefault(false);
        made->setCursor(Qt::ArrowCursor);
        return made;
    };
    m_retryButton = button("retry");
    m_primaryButton = button("primary");
    m_secondaryButton = button("secondary");
    m_retryButton->setVisible(false);
    connect(m_retryButton, &QPushButton::clicked, this, [this] {
        if (m_retry) {
            // Called through a copy, because the retry may lead to setContent(), which replaces
            // m_retry, or to the end of the card while the function still runs.
            const std::function<void()> retry = m_retry;
            retry();
        }
    });
    connect(m_primaryButton, &QPushButton::clicked, this, &CorvelRecoveryCard::runPrimary);
    connect(m_secondaryButton, &QPushButton::clicked, this, &CorvelRecoveryCard::runSecondary);

    m_spinner = new QTimer(this);
    // 1000 / 12 gives 83 ms a frame, so the twelve frames make one turn in about a second.
    m_spinner->setInterval(1000 / kSpinnerSteps);
    connect(m_spinner, &QTimer::timeout, this, [this] {
        m_spinnerStep = (m_spinnerStep + 1) % kSpinnerSteps;
        m_primaryButton->setIcon(spinnerFrame(m_spinnerStep, CorvelWhite::at(CorvelWhite::primary)));
    });
}

QString CorvelRecoveryCard::primaryTitle(const CorvelProjectNeed& requirement)
{
    // A new kind of need requires a branch here, in busyTitle() and in secondaryTitle(); without
    // one it would get an empty title and no busy state.
    switch (requirement.kind()) {
    case CorvelProjectNeed::Case::helper:
        return QStringLiteral("Set Up Helper…");
    case CorvelProjectNeed::Case::dependencies:
        return QStringLiteral("Install Dependencies");
    case CorvelProjectNeed::Case::tool:
        return QStringLiteral("Install ") + requirement.as<CorvelProjectNeed::Tool>()->displayName;
    case CorvelProjectNeed::Case::environment:
        return QStringLiteral("Prepare Environment");
    }
    return {};
}

std::optional<QString> CorvelRecoveryCard::busyTitle(const CorvelProjectNeed& requirement)
{
    switch (requirement.kind()) {
    case CorvelProjectNeed::Case::helper:
        // No busy title means that refreshButtons() does not even ask whether preparation is
        // running.
        return std::nullopt;
    case CorvelProjectNeed::Case::dependencies:
    case CorvelProjectNeed::Case::tool:
        return QStringLiteral("Installing…");
    case CorvelProjectNeed::Case::environment:
        return QStringLiteral("Preparing…");
    }
    return std::nullopt;
}

QString CorvelRecoveryCard::secondaryTitle(const CorvelProjectNeed& requirement)
{
    switch (requirement.kind()) {
    case CorvelProjectNeed::Case::helper:
        return QStringLiteral("Check Again");
    case CorvelProjectNeed::Case::dependencies:
    case CorvelProjectNeed::Case::tool:
        return QStringLiteral("Open Packages");
    case CorvelProjectNeed::Case::environment:
        return QStringLiteral("Project Settings…");
    }
    return {};
}

CorvelRecoveryCard::~CorvelRecoveryCard()
{
    // The watch's connection belongs to what it watches, which may outlive the card.
    QObject::disconnect(m_watch);
}

void CorvelRecoveryCard::setContent(const CorvelInk& ink, const CorvelProjectNeed& requirement,
                                    CorvelProjectNeedActions actions, const std::optional<QString>& retryTitle,
                                    std::function<void()> retry)
{
    // The old watch goes first, or the card would keep reacting to it as well. Disconnecting an
    // empty connection, as on the first call, does nothing.
    QObject::disconnect(m_watch);
    m_actions = std::move(actions);
    // The callback captures the card, so the connection is kept for the destructor to cut. Without
    // a watch function, the state is read only when content is set.
    m_watch = m_actions.watch ? m_actions.watch([this] { refreshButtons(); }) : QMetaObject::Connection();
    m_retry = std::move(retry);
    // Compared before m_ink is overwritten in the next line.
    const bool inkChanged = !(ink == m_ink);
    m_ink = ink;
    // An empty m_requirement differs from every need, so the first call always fills the card.
    // Later calls with the same need and ink skip the texts and the style sheet, which is costly
    // to apply again.
    if (inkChanged || m_requirement != requirement) {
        m_requirement = requirement;
        static_cast<NeedSymbol*>(m_symbol)->setContent(requirement.systemImage(), ink.palette.gold);
        m_title->setText(requirement.title());
        m_message->setText(requirement.message());
        const QString border = corvelStyleColour(CorvelWhite::at(CorvelWhite::divider));
        // The rules for #primary are more specific than the plain ones, so hovering leaves the
        // primary button blue. Its disabled rule keeps the text bright on half-strength blue,
        // which makes it look busy rather than unavailable.
        setStyleSheet(QStringLiteral(
                          "QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 5px;"
                          " padding: 2px 8px; }"
                          " QPushButton:hover { background: %4; }"
                          " QPushButton:disabled { color: %5; }"
                          " QPushButton#primary { color: white; background: %6; border-color: %6; }"
                          " QPushButton#primary:disabled { color: %1; background: %7; border-color: %7; }")
                          .arg(corvelStyleColour(CorvelWhite::at(CorvelWhite::primary)), corvelStyleColour(CorvelWhite::at(0.1)), border,
                               corvelStyleColour(CorvelWhite::at(0.16)), corvelStyleColour(CorvelWhite::at(CorvelWhite::tertiary)),
                               corvelStyleColour(ink.palette.blue), corvelStyleColour(corvelFaded(ink.palette.blue, 0.5))));
        update();
    }
    // A retry button needs both a title and something to run; with only one of them it stays
    // hidden.
    const bool showsRetry = retryTitle.has_value() && bool(m_retry);
    m_retryButton->setText(retryTitle.value_or(QString()));
    m_retryButton->setVisible(showsRetry);
    m_secondaryButton->setText(secondaryTitle(requirement));
    // Last, because it arranges the card by the texts and visibility set above.
    refreshButtons();
}

void CorvelRecoveryCard::refreshButtons()
{
    // Nothing to show before the first setContent().
    if (!m_requirement) {
        return;
    }
    const std::optional<QString> busy = busyTitle(*m_requirement);
    const bool preparing = busy && m_actions.preparing && m_actions.preparing();
    m_primaryButton->setText(preparing ? *busy : primaryTitle(*m_requirement));
    m_primaryButton->setEnabled(!preparing);
    // The timer's running state records whether the button already spins. A repeated refresh
    // during preparation thus leaves the timer and the current frame alone instead of restarting
    // them.
    if (preparing && !m_spinner->isActive()) {
        m_primaryButton->setIcon(spinnerFrame(m_spinnerStep, CorvelWhite::at(CorvelWhite::primary)));
        m_primaryButton->setIconSize(QSize(kSpinnerSide, kSpinnerSide));
        m_spinner->start();
    } else if (!preparing && m_spinner->isActive()) {
        m_spinner->stop();
        // An empty icon also gives back the width that the spinner took.
        m_primaryButton->setIcon(QIcon());
    }
    // A new title or icon changes the size hints, which the parent's layout must learn. The direct
    // arrange() is still needed, since a resize event comes only if the card's size really
    // changes.
    updateGeometry();
    arrange();
}

bool CorvelRecoveryCard::showsProgress() const
{
    return m_spinner->isActive();
}

void CorvelRecoveryCard::runPrimary()
{
    // A copy: the card may go away with what the action changes.
    if (const std::function<void()> primary = m_actions.primary; m_requirement && primary) {
        primary();
    }
}

void CorvelRecoveryCard::runSecondary()
{
    // A copy for the same reason as in runPrimary().
    if (const std::function<void()> secondary = m_actions.secondary; m_requirement && secondary) {
        secondary();
    }
}

bool CorvelRecoveryCard::fitsWide(int width, int textsWidth, int buttonsWidth)
{
    // For texts of 200 and buttons of 150 this is 20 + 200 + 10 + 12 + 10 + 150 = 402: a card 402
    // wide is arranged wide, one of 401 is not.
    return 2 * padding + textsWidth + kSpacing + kMinimumGap + kSpacing + buttonsWidth <= width;
}

int CorvelRecoveryCard::textsIdealWidth() const
{
    const int title = QFontMetrics(m_title->font()).horizontalAdvance(m_title->text());
    const int message = QFontMetrics(m_message->font()).horizontalAdvance(m_message->text());
    // Title and message are measured unwrapped, so a long message makes the card choose the narrow
    // arrangement rather than squeeze the text beside the buttons.
    return kSymbolFrame + kSpacing + std::max(title, message) + 1;
}

QList<QPushButton*> CorvelRecoveryCard::shownButtons() const
{
    QList<QPushButton*> shown;
    for (QPushButton* button : {m_retryButton, m_primaryButton, m_secondaryButton}) {
        // isHidden() rather than !isVisible(): the latter also holds for a button whose card is
        // not on screen yet, and sizes are asked for before that.
        if (!button->isHidden()) {
            shown.append(button);
        }
    }
    return shown;
}

QList<QRect> CorvelRecoveryCard::buttonPlaces(int width) const
{
    return m_buttonRows->places(width);
}

QSize CorvelRecoveryCard::buttonsExtent(int width) const
{
    QRect united;
    for (const QRect& place : buttonPlaces(width)) {
        united = united.united(place);
    }
    // QRect::right() and bottom() name the last point inside, hence the 1. With no places the null
    // rectangle has -1 for both, which gives an extent of 0 × 0.
    return QSize(united.right() + 1, united.bottom() + 1);
}

int CorvelRecoveryCard::buttonsWidth() const
{
    return buttonsExtent(std::numeric_limits<int>::max()).width();
}

int CorvelRecoveryCard::heightForWidth(int width) const
{
    // Side by side, the taller of the two columns decides. The ideal width stands for the texts'
    // real one, which arrange() never makes smaller in this case.
    if (fitsWide(width, textsIdealWidth(), buttonsWidth())) {
        const int buttons = buttonsExtent(std::numeric_limits<int>::max()).height();
        return 2 * padding + std::max(m_texts->heightForWidth(textsIdealWidth()), buttons);
    }
    // A card narrower than its own padding would give a width of zero or less; 1 keeps the
    // measurements meaningful.
    const int inside = std::max(1, width - 2 * padding);
    return 2 * padding + m_texts->heightForWidth(inside) + kNarrowSpacing + buttonsExtent(inside).height();
}

QSize CorvelRecoveryCard::sizeHint() const
{
    // The same sum as in fitsWide(), so a card given its hint is just wide enough for the wide
    // arrangement.
    const int width = 2 * padding + textsIdealWidth() + kSpacing + kMinimumGap + kSpacing + buttonsWidth();
    return QSize(width, heightForWidth(width));
}

QSize CorvelRecoveryCard::minimumSizeHint() const
{
    // The widest button alone on its row.
    int widest = 0;
    for (const QPushButton* button : shownButtons()) {
        widest = std::max(widest, button->sizeHint().width());
    }
    // The texts don't count towards the minimum width because they can wrap; the narrower they
    // get, the more height is asked for.
    const int width = 2 * padding + widest;
    return QSize(width, heightForWidth(width));
}

void CorvelRecoveryCard::arrange()
{
    const QRect inside = rect().adjusted(padding, padding, -padding, -padding);
    m_wide = fitsWide(width(), textsIdealWidth(), buttonsWidth());
    const int rowsWidth = m_wide ? std::numeric_limits<int>::max() : std::max(1, inside.width());
    // The buttons' own layout places them in the extent given here.
    const QSize buttons = buttonsExtent(rowsWidth);
    if (m_wide) {
        // The texts take all the width left over. In a card 500 wide with buttons of 150, inside
        // is 480 and the texts get 480 - 32 - 150 = 298, from 10 to 308; the buttons start at 340
        // and end at 490.
        const int texts = inside.width() - kSpacing - kMinimumGap - kSpacing - buttons.width();
        m_texts->setGeometry(inside.left(), inside.top(), texts, m_texts->heightForWidth(texts));
        m_buttons->setGeometry(inside.right() + 1 - buttons.width(), inside.top(), buttons.width(), buttons.height());
    } else {
        // Narrow: the texts get the full inner width, and their wrapped height decides where the
        // buttons begin.
        const int textsHeight = m_texts->heightForWidth(inside.width());
        m_texts->setGeometry(inside.left(), inside.top(), inside.width(), textsHeight);
        m_buttons->setGeometry(inside.left(), inside.top() + textsHeight + kNarrowSpacing, buttons.width(),
                               buttons.height());
    }
}

void CorvelRecoveryCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange();
}

void CorvelRecoveryCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    painter.fillPath(shape, corvelFaded(m_ink.palette.gold, 0.08));
    // The border lies inside the shape.
    painter.setPen(QPen(corvelFaded(m_ink.palette.gold, 0.22), 1));
    painter.setBrush(Qt::NoBrush);
    // A pen 1 wide is centred on its path, so the inset of 0.5 puts the line on the outermost
    // points without clipping half of it. The radius shrinks by as much, to stay parallel to the
    // fill's corner.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius - 0.5, kCornerRadius - 0.5);
}

QString CorvelRecoveryCard::title() const
{
    return m_title->text();
}

QString CorvelRecoveryCard::message() const
{
    return m_message->text();
}

#include "moc_CorvelRecoveryCard.cpp"
