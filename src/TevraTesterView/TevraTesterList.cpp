/*
 * Shows the tester's tickets as a list with a section picker, an error line and a footer, plus the
 * status badge and detail header used with it. TevraTesterListPane listens to the chat model's
 * changed signal and answers it with rebuild, which reads the model afresh and hands finished rows
 * to TevraTesterConversationRows. Clicks travel the other way as calls on the model. The rows are
 * painted, not built from child widgets, so sizing, painting and hit testing all have to work from
 * the same row height and spacing.
 */
#include "TevraTesterViews.h"

#include "TevraTesterSupport.h"

#include "CorvelElidedLabel.h"
#include "CorvelSpinner.h"
#include "CorvelSymbols.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace TevraTesterLook;

namespace {

// The blue and the green are the same everywhere; a closed ticket takes the widget's secondary
// colour, which is why a widget has to be passed in.
QColor statusColour(TevraTesterTicketStatus status, const QWidget* widget)
{
    switch (status) {
    case TevraTesterTicketStatus::open:
        return QColor(0x0A, 0x84, 0xFF);
    case TevraTesterTicketStatus::answered:
        return QColor(0x30, 0xB0, 0x50);
    case TevraTesterTicketStatus::closed:
        return secondary(widget);
    }
    // Reached only by a value outside the three cases, which then looks like a closed ticket.
    return secondary(widget);
}


CorvelElidedLabel* elidedLabel(QWidget* parent, qreal points, bool bold, const QColor& colour)
{
    auto* label = new CorvelElidedLabel(parent);
    label->setFont(scaledFont(label->font(), points, bold));
    label->setColour(colour);
    return label;
}

// A filled, rounded accent button with a white symbol.
class AccentSymbolButton : public QAbstractButton {
public:
    AccentSymbolButton(const QString& symbol, QWidget* parent)
        : QAbstractButton(parent)
        , m_symbol(symbol)
    {
        setFixedSize(48, 34);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // While the button is held down the accent's brightness is divided by 1.15.
        painter.setBrush(isDown() ? accent(this).darker(115) : accent(this));
        // The inset leaves a filled shape of 46 by 30 inside the 48 by 34 button, so the clickable
        // area is a little larger than what is seen.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 2, -1, -2), 7, 7);
        CorvelSymbols::paint(painter, rect(), m_symbol, 20, Qt::white, QFont::DemiBold);
    }

private:
    QString m_symbol;
};

// A whole-width flat button holding a row of child widgets.
class RowButton : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;

protected:
    // Paints the hover tint alone. The icon and text are child widgets, which Qt draws after their
    // parent and so on top of the tint.
    void paintEvent(QPaintEvent*) override
    {
        if (!underMouse())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(primary(this, 0.05));
        painter.drawRoundedRect(QRectF(rect()).adjusted(4, 6, -4, -6), 6, 6);
    }
    bool event(QEvent* event) override
    {
        // The paint depends on underMouse(), so both entering and leaving have to ask for a
        // repaint; otherwise the tint would appear late or stay behind. The event still goes on to
        // the base class.
        if (event->type() == QEvent::Enter || event->type() == QEvent::Leave)
            update();
        return QAbstractButton::event(event);
    }
};

// One choice in the section picker. It can be checked, but does not know its neighbours: the
// picker keeps exactly one of them checked.
class Segment : public QAbstractButton {
public:
    Segment(const QString& title, QWidget* parent)
        : QAbstractButton(parent)
    {
        setText(title);
        setAccessibleName(title);
        setCheckable(true);
        setMinimumHeight(32);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFont(scaledFont(font(), 10));
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override { return {60, 32}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isChecked()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(accent(this));
            painter.drawRoundedRect(QRectF(rect()), 6, 6);
        }
        // Up to two lines, shrinking to 80 % when the title does not fit.
        QFont font = this->font();
        // With the minimum height of 32 the box is 28 high, and this is what the wrapped title
        // must fit into.
        const QRectF box = QRectF(rect()).adjusted(4, 2, -4, -2);
        for (qreal scale = 1.0; scale >= 0.8; scale -= 0.05) {
            // Each try scales the widget's own font and not the one tried before, so the steps do
            // not compound. If none fits, the last and smallest size tried is used.
            font.setPointSizeF(this->font().pointSizeF() * scale);
            const QRectF needed = QFontMetricsF(font).boundingRect(box, Qt::AlignCenter | Qt::TextWordWrap, text());
            // The height test catches too many lines; the width test catches a single word too
            // long for the box, which word wrapping cannot break.
            if (needed.height() <= box.height() && needed.width() <= box.width())
                break;
        }
        painter.setFont(font);
        painter.setPen(isChecked() ? QColor(Qt::white) : primary(this));
        painter.drawText(box, Qt::AlignCenter | Qt::TextWordWrap, text());
    }
};

}  // namespace

TevraTesterStatusBadge::TevraTesterStatusBadge(TevraTesterTicketStatus status, QWidget* parent)
    : QWidget(parent)
    , m_status(status)
{
    QFont small = scaledFont(font(), 9);
    small.setWeight(QFont::DemiBold);
    setFont(small);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // text() reads m_status, which the initialiser list has already set.
    setAccessibleName(text());
}

void TevraTesterStatusBadge::setStatus(TevraTesterTicketStatus status)
{
    m_status = status;
    setAccessibleName(text());
    // The width follows the status text and the size policy is fixed, so the layout has to ask
    // sizeHint again. A repaint alone would leave the new text in the old width.
    updateGeometry();
    update();
}

QString TevraTesterStatusBadge::text() const
{
    const QString raw = tevraTesterTicketStatusRaw(m_status);
    // Raises only the first letter, so "abc" gives "Abc". An empty string stays empty, since left
    // and mid both accept it.
    return raw.left(1).toUpper() + raw.mid(1);
}

QColor TevraTesterStatusBadge::colour() const
{
    return statusColour(m_status, this);
}

// Has to use the same padding as paint: 7 on each side and 2 above and below. A text 40 wide and
// 12 high gives a badge of 54 by 16.
QSize TevraTesterStatusBadge::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 14, metrics.height() + 4};
}

// Draws the capsule for the badge widget and also for the list rows, which have no badge widget of
// their own. Everything it needs comes in as an argument, and it returns the size it covered.
QSize TevraTesterStatusBadge::paint(QPainter& painter, QPoint origin, TevraTesterTicketStatus status, const QFont& font,
                                    const QWidget* widget)
{
    const QString raw = tevraTesterTicketStatusRaw(status);
    const QString text = raw.left(1).toUpper() + raw.mid(1);
    const QColor colour = statusColour(status, widget);
    const QFontMetrics metrics(font);
    const QRect capsule(origin, QSize(metrics.horizontalAdvance(text) + 14, metrics.height() + 4));
    // The caller's painter may go on to draw other things, so pen, brush, font and render hint are
    // put back at the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(colour, 0.15));
    // A corner radius of half the height makes both ends full half circles.
    painter.drawRoundedRect(QRectF(capsule), capsule.height() / 2.0, capsule.height() / 2.0);
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(capsule, Qt::AlignCenter, text);
    painter.restore();
    return capsule.size();
}

void TevraTesterStatusBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QPoint(0, 0), m_status, font(), this);
}

TevraTesterDetailHeader::TevraTesterDetailHeader(QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(48);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = elidedLabel(this, 13, true, primary(this));
    m_subtitle = elidedLabel(this, 10, false, secondary(this));
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    m_badge = new TevraTesterStatusBadge(TevraTesterTicketStatus::open, this);
    row->addWidget(m_badge);
    m_action = new QPushButton(this);
    // Inside a dialog, an auto-default button could be pressed by Return from another field.
    m_action->setAutoDefault(false);
    row->addWidget(m_action);
    // Connected once. The callback is looked up at the time of the click, so setContent can
    // exchange it without reconnecting.
    connect(m_action, &QPushButton::clicked, this, [this] {
        if (m_content.action)
            m_content.action();
    });
    // Has to come last, because it writes to the labels, the badge and the button created above.
    setContent({});
}

void TevraTesterDetailHeader::setContent(Content content)
{
    m_content = std::move(content);
    m_title->setText(m_content.title);
    m_subtitle->setText(m_content.subtitle);
    m_badge->setVisible(m_content.status.has_value());
    // A hidden badge keeps its former status; it is set again before it matters.
    if (m_content.status)
        m_badge->setStatus(*m_content.status);
    // The button needs a title, a symbol and a callback together. With one of them absent it is
    // hidden, and its old text and icon stay on it unseen.
    const bool hasAction = m_content.actionTitle && m_content.actionSystemImage && m_content.action;
    m_action->setVisible(hasAction);
    if (hasAction) {
        m_action->setText(*m_content.actionTitle);
        m_action->setIcon(CorvelSymbols::icon(*m_content.actionSystemImage, 12, primary(this), secondary(this)));
        // Keeps the symbol's name readable on the button, as a QIcon does not give it back.
        m_action->setProperty("symbol", *m_content.actionSystemImage);
        m_action->setEnabled(!m_content.actionDisabled);
    }
}

// Builds one segment per section, in the order of allTevraTesterConversationSections(). setSection
// and segment() translate between the two by index, so m_segments must keep that order.
TevraTesterSectionPicker::TevraTesterSectionPicker(QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(2);
    for (TevraTesterConversationSection section : allTevraTesterConversationSections()) {
        auto* segment = new Segment(tevraTesterSectionTitle(section), this);
        row->addWidget(segment, 1);
        m_segments.append(segment);
        connect(segment, &QAbstractButton::clicked, this, [this, section] {
            // A click toggles a checkable button before clicked is emitted, so clicking the
            // current segment has just unchecked it. setSection puts the check marks right before
            // anyone hears of the choice.
            setSection(section);
            Q_EMIT sectionChosen(section);
        });
    }
}

// Moves the check mark without emitting sectionChosen, as setChecked does not emit clicked. The
// pane can therefore call it from rebuild without setting off another round.
void TevraTesterSectionPicker::setSection(TevraTesterConversationSection section)
{
    const auto& all = allTevraTesterConversationSections();
    for (int i = 0; i < m_segments.size(); ++i)
        m_segments.at(i)->setChecked(all.at(i) == section);
}

QAbstractButton* TevraTesterSectionPicker::segment(TevraTesterConversationSection section) const
{
    // For a section not in the list indexOf gives -1, and value() turns that into a null pointer
    // where at() would assert.
    return m_segments.value(allTevraTesterConversationSections().indexOf(section));
}

void TevraTesterSectionPicker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(secondary(this, 0.12));
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

namespace {

// The fonts and the height every row shares, worked out once.
struct RowMetrics {
    QFont title;
    QFont time;
    QFont preview;
    QFont badge;
    int height = 0;
};

// The first call fixes the result for the whole run; a later call gets the same fonts and height
// whatever base it passes.
const RowMetrics& rowMetrics(const QFont& base)
{
    static const RowMetrics metrics = [&] {
        RowMetrics m;
        m.title = scaledFont(base, 11);
        m.time = scaledFont(base, 9);
        m.preview = scaledFont(base, 10);
        m.badge = scaledFont(base, 9);
        m.badge.setWeight(QFont::DemiBold);
        QFont boldTitle = m.title;
        boldTitle.setWeight(QFont::Bold);
        // Top padding, title, gap, two preview lines, gap, badge with its padding of 4, bottom
        // padding. With a title of 18, preview lines of 16 and a badge font of 14 that is
        // 10+18+3+32+3+18+10 = 94. paintRow moves down by the same amounts, so a change here needs
        // one there. The bold title is measured because unread rows use it.
        m.height = 10 + QFontMetrics(boldTitle).height() + 3 + 2 * QFontMetrics(m.preview).lineSpacing() + 3 +
                   QFontMetrics(m.badge).height() + 4 + 10;
        return m;
    }();
    return metrics;
}

// The margin runs round the whole list and the spacing follows each row. The height, rowRect,
// rowAt and the painted range depend on both.
constexpr int rowsMargin = 8;
constexpr int rowSpacing = 2;

}  // namespace

QString TevraTesterConversationRows::Row::badgeText() const
{
    const QString raw = tevraTesterTicketStatusRaw(ticket.status);
    return raw.left(1).toUpper() + raw.mid(1);
}

TevraTesterConversationRows::TevraTesterConversationRows(TesterChatModel* model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setCursor(Qt::PointingHandCursor);
    // The rows leave gaps and margins unpainted, so Qt must draw what lies behind them first.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

// Replaces the whole list and sizes the widget to hold it. Rows of 94 take 96 each with their
// spacing, so three rows need 16 + 3 * 96 = 304; an empty list keeps just the two margins.
void TevraTesterConversationRows::setRows(QList<Row> rows)
{
    m_rows = std::move(rows);
    const int height = rowsMargin * 2 + int(m_rows.size()) * (rowMetrics(font()).height + rowSpacing);
    // The scroll area resizes this widget to its viewport but not below its minimum, and that is
    // what makes a long list scroll.
    setMinimumHeight(height);
    updateGeometry();
    update();
}

QSize TevraTesterConversationRows::sizeHint() const
{
    // The height is the one setRows stored, so it means nothing before the first call.
    return {200, minimumHeight()};
}

// Follows from the index alone, so it also gives a frame for an index that has no row. With rows
// of 94, index 2 starts at 8 + 2 * 96 = 200.
QRect TevraTesterConversationRows::rowRect(int index) const
{
    const int height = rowMetrics(font()).height;
    return QRect(rowsMargin, rowsMargin + index * (height + rowSpacing), width() - 2 * rowsMargin, height);
}

// Returns a negative number when no row is hit. The division finds the candidate and contains()
// then turns down the side margins and the gap below a row. With rows of 94, y = 150 gives 142 /
// 96 = 1, a hit; y = 103 gives 95 / 96 = 0, but row 0 ends at 101, so nothing is hit.
int TevraTesterConversationRows::rowAt(QPoint position) const
{
    const int step = rowMetrics(font()).height + rowSpacing;
    // Tested first because integer division rounds towards zero and would turn a point in the top
    // margin into index 0.
    if (position.y() < rowsMargin)
        return -1;
    const int index = (position.y() - rowsMargin) / step;
    return index < m_rows.size() && rowRect(index).contains(position) ? index : -1;
}

void TevraTesterConversationRows::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int step = rowMetrics(font()).height + rowSpacing;
    // Only rows touching the area to repaint are drawn. With a step of 96, an area from y = 200 to
    // 400 gives rows 2 to 4. The limits cut off the top margin and the space below the last row;
    // with no rows last is -1 and the loop does not run.
    const int first = std::max(0, (event->rect().top() - rowsMargin) / step);
    const int last = std::min(int(m_rows.size()) - 1, (event->rect().bottom() - rowsMargin) / step);
    for (int index = first; index <= last; ++index)
        paintRow(painter, rowRect(index), m_rows.at(index));
}

void TevraTesterConversationRows::paintRow(QPainter& painter, const QRect& frame, const Row& row) const
{
    const RowMetrics& metrics = rowMetrics(font());
    // The row painted before leaves its text pen on the shared painter, which would outline this
    // row's selection and dot.
    painter.setPen(Qt::NoPen);
    if (row.selected) {
        painter.setBrush(withOpacity(accent(this), 0.15));
        painter.drawRoundedRect(QRectF(frame), 8, 8);
    }
    // The unread dot; its place stays reserved when the row is read.
    if (row.unread) {
        painter.setBrush(accent(this));
        painter.drawEllipse(QRectF(frame.left() + 10, frame.top() + 15, 8, 8));
    }
    // Padding, dot and gap, 28 in all, for read and unread rows alike, so the texts line up.
    const int left = frame.left() + 10 + 8 + 10;
    const int right = frame.right() - 10;
    int y = frame.top() + 10;
    QFont title = metrics.title;
    // Both weights fit the shared row height, which was measured with the bold one.
    title.setWeight(row.unread ? QFont::Bold : QFont::DemiBold);
    const QFontMetrics titleMetrics(title);
    const QFontMetrics timeMetrics(metrics.time);
    // The time is measured and drawn before the title because it is never shortened; the title
    // gets what remains.
    const int timeWidth = timeMetrics.horizontalAdvance(row.timeText);
    painter.setFont(metrics.time);
    painter.setPen(tertiary(this));
    painter.drawText(QRect(right - timeWidth, y, timeWidth, titleMetrics.height()), Qt::AlignRight | Qt::AlignBottom,
                     row.timeText);
    painter.setFont(title);
    painter.setPen(primary(this));
    // A frame from x = 8 with a width of 264 gives left = 36 and right = 261; a time 40 wide
    // leaves 261 - 40 - 8 - 36 = 177. In a very narrow list the result would be negative, so it
    // stops at 0.
    const int titleWidth = std::max(0, right - timeWidth - 8 - left);
    painter.drawText(QRect(left, y, titleWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(row.ticket.title, Qt::ElideRight, titleWidth));
    y += titleMetrics.height() + 3;
    const int previewHeight = 2 * QFontMetrics(metrics.preview).lineSpacing();
    painter.setFont(metrics.preview);
    painter.setPen(secondary(this));
    // The text wraps and is clipped to the rectangle, so a longer preview is cut after two lines.
    painter.drawText(QRect(left, y, right - left, previewHeight), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                     row.previewText());
    y += previewHeight + 3;
    TevraTesterStatusBadge::paint(painter, QPoint(left, y), row.ticket.status, metrics.badge, this);
}

// Selects on release, judged by the row under the pointer at that moment. Other buttons, margins
// and gaps select nothing.
void TevraTesterConversationRows::mouseReleaseEvent(QMouseEvent* event)
{
    const int index = rowAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index >= 0 && m_model)
        m_model->select(m_rows.at(index).ticket);
    QWidget::mouseReleaseEvent(event);
}

// Builds the menu but does not show it; the parent owns it unless the caller arranges otherwise.
// The handlers hold their own copy of the ticket and a guarded model pointer, so they still work
// after the list has been rebuilt and do nothing once the model is gone.
QMenu* tevraTesterConversationMenu(TesterChatModel* model, const TevraTesterTicket& ticket, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    const QPointer<TesterChatModel> guarded = model;
    QAction* rename = menu->addAction(QStringLiteral("Rename\u2026"));
    // The ticket's own answer decides if it has one; without it every ticket that is not closed
    // can be renamed.
    rename->setEnabled(ticket.canRename.value_or(ticket.status != TevraTesterTicketStatus::closed));
    QObject::connect(rename, &QAction::triggered, menu, [guarded, ticket] {
        if (guarded)
            guarded->beginRename(ticket);
    });
    // No answer counts as no, and the menu then has just the rename item.
    if (ticket.canChangeTesterStatus.value_or(false)) {
        const bool archived = ticket.conversationSection() == TevraTesterConversationSection::archived;
        // A ticket outside the archive can be archived, and an archived one can be moved back
        // unless it is closed. An archived, closed ticket leaves this empty and gets no second
        // item.
        std::optional<std::pair<QString, TevraTesterUserStatus>> item;
        if (!archived)
            item = {QStringLiteral("Archive"), TevraTesterUserStatus::archived};
        else if (ticket.status != TevraTesterTicketStatus::closed)
            item = {QStringLiteral("Move to Active"), TevraTesterUserStatus::active};
        if (item) {
            QAction* action = menu->addAction(item->first);
            const TevraTesterUserStatus status = item->second;
            QObject::connect(action, &QAction::triggered, menu, [guarded, ticket, status] {
                if (guarded)
                    guarded->setTesterStatus(ticket, status);
            });
        }
    }
    return menu;
}

// The index must belong to an existing row, as at() does not accept any other. contextMenuEvent
// checks that first.
QMenu* TevraTesterConversationRows::makeMenu(int index, QWidget* parent)
{
    return tevraTesterConversationMenu(m_model, m_rows.at(index).ticket, parent);
}

void TevraTesterConversationRows::contextMenuEvent(QContextMenuEvent* event)
{
    const int index = rowAt(event->pos());
    if (index < 0)
        return;
    QMenu* menu = makeMenu(index, this);
    // popup returns at once, so the menu cannot be deleted here. Without this attribute each right
    // click would leave another menu behind as a child of the view.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

TevraTesterListPane::TevraTesterListPane(TesterChatModel* model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setAutoFillBackground(true);
    QPalette background = palette();
    // Lays a 3 % tint of the primary colour over the window colour. It shows because the pane
    // fills its own background.
    background.setColor(QPalette::Window, TevraTesterLook::over(background.color(QPalette::Window), primary(this, 0.03)));
    setPalette(background);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_picker = new TevraTesterSectionPicker(this);
    auto* pickerHolder = new QVBoxLayout;
    pickerHolder->setContentsMargins(12, 12, 12, 12);
    pickerHolder->addWidget(m_picker);
    layout->addLayout(pickerHolder);
    layout->addWidget(divider(this));

    // symbolLine also hands back the text label through m_errorText, which rebuild fills in.
    m_errorLine = symbolLine(QStringLiteral("exclamationmark.triangle.fill"), {}, red(), 10, &m_errorText, this);
    m_errorLine->layout()->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(m_errorLine);

    // The order in which the pages are added counts: rebuild picks them by index, with 0 for the
    // spinner, 1 for the empty text and 2 for the list.
    m_middle = new QStackedWidget(this);
    auto* spinnerPage = new QWidget;
    auto* spinnerLayout = new QVBoxLayout(spinnerPage);
    m_spinner = new CorvelSpinner(spinnerPage);
    spinnerLayout->addStretch(1);
    spinnerLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    spinnerLayout->addStretch(1);
    m_middle->addWidget(spinnerPage);

    m_empty = new QWidget;
    auto* emptyLayout = new QVBoxLayout(m_empty);
    emptyLayout->setSpacing(6);
    emptyLayout->addStretch(1);
    emptyLayout->addWidget(symbolLabel(QStringLiteral("bubble.left.and.bubble.right"), 22, secondary(this), m_empty), 0,
                           Qt::AlignHCenter);
    m_emptyText = plainLabel(QString(), m_empty);
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setWordWrap(true);
    m_emptyText->setFont(scaledFont(m_emptyText->font(), 11));
    setTextColour(m_emptyText, secondary(this));
    emptyLayout->addWidget(m_emptyText);
    emptyLayout->addStretch(1);
    m_middle->addWidget(m_empty);

    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Makes the rows as wide as the viewport, while their minimum height still lets them scroll.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rowsView = new TevraTesterConversationRows(model);
    m_scroll->setWidget(m_rowsView);
    // The scroll area gives its content a background of its own; the pane's shows through.
    m_scroll->viewport()->setAutoFillBackground(false);
    // Must follow setWidget, which switches this flag on for the widget it is given.
    m_rowsView->setAutoFillBackground(false);
    m_middle->addWidget(m_scroll);
    layout->addWidget(m_middle, 1);
    layout->addWidget(divider(this));

    auto* footer = new QWidget(this);
    footer->setFixedHeight(48);
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(0, 0, 8, 0);
    footerRow->setSpacing(0);
    auto* nameButton = new RowButton(footer);
    m_nameButton = nameButton;
    nameButton->setCursor(Qt::PointingHandCursor);
    nameButton->setToolTip(plainToolTip(QStringLiteral("Change tester name")));
    nameButton->setAccessibleName(QStringLiteral("Change tester name"));
    nameButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* nameRow = new QHBoxLayout(nameButton);
    nameRow->setContentsMargins(16, 0, 10, 0);
    nameRow->setSpacing(6);
    nameRow->addWidget(symbolLabel(QStringLiteral("person.crop.circle"), 12, secondary(this), nameButton));
    m_nameText = plainLabel(QString(), nameButton);
    m_nameText->setFont(scaledFont(m_nameText->font(), 10));
    setTextColour(m_nameText, secondary(this));
    nameRow->addWidget(m_nameText);
    nameRow->addStretch(1);
    nameRow->addWidget(symbolLabel(QStringLiteral("pencil"), 9, secondary(this), nameButton));
    // Lets clicks and hovering pass through the icons and the name to the button beneath. It has
    // to run after the last child has been added, or that one would swallow the mouse.
    for (QWidget* child : nameButton->findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    footerRow->addWidget(nameButton, 1);
    auto* vertical = new QFrame(footer);
    vertical->setFrameShape(QFrame::VLine);
    vertical->setFixedHeight(28);
    setTextColour(vertical, primary(this, 0.12));
    footerRow->addWidget(vertical);
    footerRow->addSpacing(8);
    m_newButton = new AccentSymbolButton(QStringLiteral("plus"), footer);
    m_newButton->setToolTip(plainToolTip(QStringLiteral("New conversation")));
    m_newButton->setAccessibleName(QStringLiteral("New conversation"));
    footerRow->addWidget(m_newButton);
    layout->addWidget(footer);

    // The picker has already moved its check mark; the next rebuild sets it again from the model,
    // which has the final word.
    connect(m_picker, &TevraTesterSectionPicker::sectionChosen, this, [this](TevraTesterConversationSection section) {
        if (m_model)
            m_model->setSelectedSection(section);
    });
    connect(nameButton, &QAbstractButton::clicked, this, [this] {
        if (m_model)
            m_model->changeTesterName();
    });
    connect(m_newButton, &QAbstractButton::clicked, this, [this] {
        if (m_model)
            m_model->startNewConversation();
    });
    connect(model, &TesterChatModel::changed, this, &TevraTesterListPane::rebuild);
    // The signal reports later changes only, so the first filling is done by hand, once all
    // widgets exist.
    rebuild();
}

const QList<TevraTesterConversationRows::Row>& TevraTesterListPane::rows() const
{
    return m_rowsView->rows();
}

// Reads everything again on each change rather than tracking what changed, so it can be called at
// any time and as often as needed. Once the model is gone the last contents stay on screen.
void TevraTesterListPane::rebuild()
{
    if (!m_model)
        return;
    TesterChatModel& model = *m_model;
    m_picker->setSection(model.selectedSection());
    m_errorLine->setVisible(model.loadError().has_value());
    m_errorText->setText(model.loadError().value_or(QString()));
    m_nameText->setText(model.testerName().value_or(QStringLiteral("Tester")));

    const QList<TevraTesterTicket> visible = model.visibleTickets();
    // The spinner is for a first load, when no ticket is known in any section. During a later load
    // the list stays visible, and a section with nothing in it gets the empty text.
    if (model.selection().kind == TesterChatSelection::Kind::loading && model.tickets().isEmpty()) {
        m_middle->setCurrentIndex(0);
    } else if (visible.isEmpty()) {
        m_emptyText->setText(model.emptyListText());
        m_middle->setCurrentIndex(1);
    } else {
        m_middle->setCurrentIndex(2);
    }

    // Taken once, so that all rows are measured against the same moment. The texts then stand
    // until the next rebuild.
    const QDateTime now = QDateTime::currentDateTime();
    QList<TevraTesterConversationRows::Row> rows;
    rows.reserve(visible.size());
    for (const TevraTesterTicket& ticket : visible) {
        // The id is compared only when the selection is a ticket.
        const bool selected = model.selection().isTicket() && model.selection().id == ticket.id;
        rows.append({ticket, selected, model.unreadIDs().contains(ticket.id), tevraTesterRelativeTime(ticket.updatedAt, now)});
    }
    // Done on the other pages too, so that rows() matches the model and no old rows wait behind
    // them.
    m_rowsView->setRows(std::move(rows));
}
