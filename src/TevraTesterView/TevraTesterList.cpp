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
        painter.setBrush(isDown() ? accent(this).darker(115) : accent(this));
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
        if (event->type() == QEvent::Enter || event->type() == QEvent::Leave)
            update();
        return QAbstractButton::event(event);
    }
};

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
        const QRectF box = QRectF(rect()).adjusted(4, 2, -4, -2);
        for (qreal scale = 1.0; scale >= 0.8; scale -= 0.05) {
            font.setPointSizeF(this->font().pointSizeF() * scale);
            const QRectF needed = QFontMetricsF(font).boundingRect(box, Qt::AlignCenter | Qt::TextWordWrap, text());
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
    setAccessibleName(text());
}

void TevraTesterStatusBadge::setStatus(TevraTesterTicketStatus status)
{
    m_status = status;
    setAccessibleName(text());
    updateGeometry();
    update();
}

QString TevraTesterStatusBadge::text() const
{
    const QString raw = tevraTesterTicketStatusRaw(m_status);
    return raw.left(1).toUpper() + raw.mid(1);
}

QColor TevraTesterStatusBadge::colour() const
{
    return statusColour(m_status, this);
}

QSize TevraTesterStatusBadge::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 14, metrics.height() + 4};
}

void TevraTesterStatusBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule = QRectF(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(colour(), 0.15));
    painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    painter.setPen(colour());
    painter.drawText(rect(), Qt::AlignCenter, text());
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
    m_action->setAutoDefault(false);
    row->addWidget(m_action);
    connect(m_action, &QPushButton::clicked, this, [this] {
        if (m_content.action)
            m_content.action();
    });
    setContent({});
}

void TevraTesterDetailHeader::setContent(Content content)
{
    m_content = std::move(content);
    m_title->setText(m_content.title);
    m_subtitle->setText(m_content.subtitle);
    m_badge->setVisible(m_content.status.has_value());
    if (m_content.status)
        m_badge->setStatus(*m_content.status);
    const bool hasAction = m_content.actionTitle && m_content.actionSystemImage && m_content.action;
    m_action->setVisible(hasAction);
    if (hasAction) {
        m_action->setText(*m_content.actionTitle);
        m_action->setIcon(CorvelSymbols::icon(*m_content.actionSystemImage, 12, primary(this), secondary(this)));
        m_action->setProperty("symbol", *m_content.actionSystemImage);
        m_action->setEnabled(!m_content.actionDisabled);
    }
}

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
            setSection(section);
            Q_EMIT sectionChosen(section);
        });
    }
}

void TevraTesterSectionPicker::setSection(TevraTesterConversationSection section)
{
    const auto& all = allTevraTesterConversationSections();
    for (int i = 0; i < m_segments.size(); ++i)
        m_segments.at(i)->setChecked(all.at(i) == section);
}

QAbstractButton* TevraTesterSectionPicker::segment(TevraTesterConversationSection section) const
{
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

TevraTesterConversationRow::TevraTesterConversationRow(TesterChatModel* model, QWidget* parent)
    : QAbstractButton(parent)
    , m_model(model)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(10);
    m_dot = new QWidget(this);
    m_dot->setFixedSize(8, 8);
    auto* dotColumn = new QVBoxLayout;
    dotColumn->setContentsMargins(0, 5, 0, 0);
    dotColumn->addWidget(m_dot);
    dotColumn->addStretch(1);
    row->addLayout(dotColumn);
    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    m_title = elidedLabel(this, 11, false, primary(this));
    line->addWidget(m_title, 1);
    m_time = plainLabel(QString(), this);
    m_time->setFont(scaledFont(m_time->font(), 9));
    setTextColour(m_time, tertiary(this));
    line->addWidget(m_time);
    column->addLayout(line);
    m_preview = plainLabel(QString(), this);
    m_preview->setWordWrap(true);
    m_preview->setFont(scaledFont(m_preview->font(), 10));
    m_preview->setMaximumHeight(QFontMetrics(m_preview->font()).lineSpacing() * 2 + 1);
    m_preview->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTextColour(m_preview, secondary(this));
    column->addWidget(m_preview);
    m_badge = new TevraTesterStatusBadge(TevraTesterTicketStatus::open, this);
    column->addWidget(m_badge, 0, Qt::AlignLeft);
    row->addLayout(column, 1);
    for (QWidget* child : findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_model)
            m_model->select(m_ticket);
    });
}

void TevraTesterConversationRow::setTicket(const TevraTesterTicket& ticket, bool selected, bool unread)
{
    if (m_hasTicket && ticket == m_ticket && selected == m_selected && unread == m_unread)
        return;
    m_hasTicket = true;
    m_ticket = ticket;
    m_selected = selected;
    m_unread = unread;
    m_title->setText(ticket.title);
    QFont titleFont = m_title->font();
    titleFont.setWeight(unread ? QFont::Bold : QFont::DemiBold);
    m_title->setFont(titleFont);
    m_time->setText(tevraTesterRelativeTime(ticket.updatedAt, QDateTime::currentDateTime()));
    m_preview->setText(ticket.textPreview.value_or(ticket.text.value_or(QString())));
    m_badge->setStatus(ticket.status);
    setAccessibleName(ticket.title);
    update();
}

QSize TevraTesterConversationRow::sizeHint() const
{
    return {200, layout()->sizeHint().height()};
}

void TevraTesterConversationRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (m_selected) {
        painter.setBrush(withOpacity(accent(this), 0.15));
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    // The unread dot; its place stays reserved when the row is read.
    if (m_unread) {
        painter.setBrush(accent(this));
        painter.drawEllipse(QRectF(m_dot->geometry()));
    }
}

QMenu* TevraTesterConversationRow::makeMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    const TevraTesterTicket ticket = m_ticket;
    const QPointer<TesterChatModel> model = m_model;
    QAction* rename = menu->addAction(QStringLiteral("Rename\u2026"));
    rename->setEnabled(ticket.canRename.value_or(ticket.status != TevraTesterTicketStatus::closed));
    connect(rename, &QAction::triggered, menu, [model, ticket] {
        if (model)
            model->beginRename(ticket);
    });
    if (ticket.canChangeTesterStatus.value_or(false)) {
        const bool archived = ticket.conversationSection() == TevraTesterConversationSection::archived;
        std::optional<std::pair<QString, TevraTesterUserStatus>> item;
        if (!archived)
            item = {QStringLiteral("Archive"), TevraTesterUserStatus::archived};
        else if (ticket.status != TevraTesterTicketStatus::closed)
            item = {QStringLiteral("Move to Active"), TevraTesterUserStatus::active};
        if (item) {
            QAction* action = menu->addAction(item->first);
            const TevraTesterUserStatus status = item->second;
            connect(action, &QAction::triggered, menu, [model, ticket, status] {
                if (model)
                    model->setTesterStatus(ticket, status);
            });
        }
    }
    return menu;
}

void TevraTesterConversationRow::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = makeMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

TevraTesterListPane::TevraTesterListPane(TesterChatModel* model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setAutoFillBackground(true);
    QPalette background = palette();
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

    m_errorLine = symbolLine(QStringLiteral("exclamationmark.triangle.fill"), {}, red(), 10, &m_errorText, this);
    m_errorLine->layout()->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(m_errorLine);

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
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* rowsHolder = new QWidget;
    m_rowLayout = new QVBoxLayout(rowsHolder);
    m_rowLayout->setContentsMargins(8, 8, 8, 8);
    m_rowLayout->setSpacing(2);
    m_rowLayout->addStretch(1);
    m_scroll->setWidget(rowsHolder);
    // The scroll area gives its content a background of its own; the pane's shows through.
    m_scroll->viewport()->setAutoFillBackground(false);
    rowsHolder->setAutoFillBackground(false);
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
    rebuild();
}

QList<TevraTesterConversationRow*> TevraTesterListPane::rows() const
{
    QList<TevraTesterConversationRow*> shown;
    for (const QUuid& id : m_shownOrder)
        shown.append(m_rows.value(id));
    return shown;
}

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
    if (model.selection().kind == TesterChatSelection::Kind::loading && model.tickets().isEmpty()) {
        m_middle->setCurrentIndex(0);
    } else if (visible.isEmpty()) {
        m_emptyText->setText(model.emptyListText());
        m_middle->setCurrentIndex(1);
    } else {
        m_middle->setCurrentIndex(2);
    }

    // Rows are kept per conversation and only re-filled; the layout is
    // rearranged only when the shown list changes.
    QList<QUuid> order;
    order.reserve(visible.size());
    QSet<QUuid> known;
    for (const TevraTesterTicket& ticket : visible) {
        if (known.contains(ticket.id))
            continue;
        known.insert(ticket.id);
        order.append(ticket.id);
        TevraTesterConversationRow*& row = m_rows[ticket.id];
        if (!row)
            row = new TevraTesterConversationRow(m_model, m_scroll->widget());
        const bool selected = model.selection().isTicket() && model.selection().id == ticket.id;
        row->setTicket(ticket, selected, model.unreadIDs().contains(ticket.id));
    }
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (!model.ticket(it.key())) {
            delete it.value();
            it = m_rows.erase(it);
        } else {
            ++it;
        }
    }
    if (order != m_shownOrder) {
        m_scroll->widget()->setUpdatesEnabled(false);
        for (const QUuid& id : std::as_const(m_shownOrder))
            if (auto* row = m_rows.value(id)) {
                m_rowLayout->removeWidget(row);
                row->hide();
            }
        for (int i = 0; i < order.size(); ++i) {
            auto* row = m_rows.value(order.at(i));
            m_rowLayout->insertWidget(i, row);
            row->show();
        }
        m_shownOrder = order;
        m_scroll->widget()->setUpdatesEnabled(true);
    }
}
