#include "CorvelTesterTicketsTip.h"

#include <algorithm>

#include "CorvelInk.h"
#include "CorvelSymbols.h"
#include "CorvelUserDefaults.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QColor kOrange = QColor::fromRgbF(1.0f, 0.48f, 0.06f);
constexpr qreal kCornerRadius = 8;

QLabel* blackLabel(const QString& text, const QFont& font)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(colours);
    return label;
}

QLabel* symbolLabel(const QString& symbol, qreal points, QFont::Weight weight)
{
    auto* label = new QLabel;
    label->setPixmap(CorvelSymbols::pixmap(symbol, points, Qt::black, weight));
    return label;
}

// The tip's drop shadow, blurred once per size of the tip. The window draws
// the tip again with whatever repaints beneath its shadow (the status bar's
// caret with every move), and blurring it each time cost milliseconds. The
// tip is an opaque card, so its shadow is the card's rounded shape's: the
// tip itself is drawn as any widget is. (Asking for the tip as a picture
// instead made every hidden widget of the window, menus and panels, take
// its pending size at once.)
class CachedDropShadow : public QGraphicsEffect {
public:
    explicit CachedDropShadow(QObject* parent) : QGraphicsEffect(parent)
    {
        m_shadow.setColor(QColor::fromRgbF(0, 0, 0, 0.45f));
        m_shadow.setBlurRadius(28);  // the blur's radius as the platform draws it, doubled
        m_shadow.setOffset(0, 5);
    }

    QRectF boundingRectFor(const QRectF& rect) const override { return m_shadow.boundingRectFor(rect); }

protected:
    void draw(QPainter* painter) override
    {
        if (!m_drawnOnce) {
            // The window's first frame goes without the tip: its blur
            // (milliseconds) waits for the frame after.
            m_drawnOnce = true;
            QTimer::singleShot(0, this, [this] { update(); });
            return;
        }
        const QRectF card = sourceBoundingRect(Qt::LogicalCoordinates);
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        if (m_drawn.isNull() || m_drawnFor != card.size() || !qFuzzyCompare(m_drawn.devicePixelRatio(), ratio))
            render(card.size(), ratio);
        painter->drawImage(card.topLeft() + m_origin, m_drawn);
        drawSource(painter);
    }

private:
    // The card's shape with its shadow, through a scene carrying the same
    // effect; the tip is drawn over it.
    void render(const QSizeF& size, qreal ratio)
    {
        const QRectF logical(QPointF(0, 0), size);
        const QRectF bounds = m_shadow.boundingRectFor(logical).toAlignedRect();
        QImage shape((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        shape.setDevicePixelRatio(ratio);
        shape.fill(Qt::transparent);
        {
            QPainter painter(&shape);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            path.addRoundedRect(logical, kCornerRadius, kCornerRadius);
            painter.fillPath(path, Qt::black);
        }
        QGraphicsScene scene;
        QGraphicsPixmapItem* item = scene.addPixmap(QPixmap::fromImage(shape));
        auto* shadow = new QGraphicsDropShadowEffect;
        shadow->setColor(m_shadow.color());
        shadow->setBlurRadius(m_shadow.blurRadius());
        shadow->setOffset(m_shadow.offset());
        item->setGraphicsEffect(shadow);
        QImage drawn((bounds.size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        drawn.setDevicePixelRatio(ratio);
        drawn.fill(Qt::transparent);
        QPainter painter(&drawn);
        scene.render(&painter, QRectF(QPointF(0, 0), bounds.size()), bounds);
        painter.end();
        m_drawn = drawn;
        m_drawnFor = size;
        m_origin = bounds.topLeft();
    }

    QGraphicsDropShadowEffect m_shadow;
    bool m_drawnOnce = false;
    QImage m_drawn;
    QSizeF m_drawnFor;
    QPointF m_origin;
};

}  // namespace

CorvelTesterTicketsTip::CorvelTesterTicketsTip(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("testerTicketsTip"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(tr("Tester Tickets"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 11, 14, 11);
    row->setSpacing(10);
    row->setAlignment(Qt::AlignVCenter);
    row->addWidget(symbolLabel(QStringLiteral("bubble.left.and.text.bubble.right.fill"), 18, QFont::Bold));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(blackLabel(tr("Tester Tickets"), CorvelChromeFonts::system(13, QFont::Bold)));
    texts->addWidget(blackLabel(tr("Report bugs and continue conversations here."),
                                CorvelChromeFonts::system(11, QFont::Medium)));
    row->addLayout(texts);
    m_gotIt = new QPushButton(tr("Got it"));
    m_gotIt->setFont(CorvelChromeFonts::system(11));
    QPalette button = m_gotIt->palette();
    button.setColor(QPalette::ButtonText, Qt::black);
    m_gotIt->setPalette(button);
    row->addWidget(m_gotIt);
    row->addWidget(symbolLabel(QStringLiteral("arrow.right"), 15, QFont::Black));

    setGraphicsEffect(new CachedDropShadow(this));

    connect(m_gotIt, &QPushButton::clicked, this, [] { dismiss(); });
    // Every window's tip follows the one value.
    connect(&CorvelUserDefaults::standard(), &CorvelUserDefaults::valueChanged, this, [this](const QString& key) {
        if (key == dismissedKey) {
            follow();
        }
    });
    if (parent) {
        parent->installEventFilter(this);
    }
    setVisible(!isDismissed());
    adjustSize();
    place();
}

bool CorvelTesterTicketsTip::isDismissed()
{
    return CorvelUserDefaults::standard().boolValue(dismissedKey);
}

void CorvelTesterTicketsTip::dismiss()
{
    CorvelUserDefaults::standard().setValue(dismissedKey, true);
}

void CorvelTesterTicketsTip::place()
{
    if (!parentWidget() || m_leaving) {
        return;
    }
    const QSize size = sizeHint();
    const QRect area = parentWidget()->rect();
    int bottom = area.bottom() + 1 - bottomPadding;
    // Never over the status strip and bar, whose texts it would hide.
    if (m_bars && m_bars->isVisible() && parentWidget()->isAncestorOf(m_bars)) {
        constexpr int gapAboveBars = 8;
        bottom = std::min(bottom, m_bars->mapTo(parentWidget(), QPoint(0, 0)).y() - gapAboveBars);
    }
    setGeometry(area.right() + 1 - trailingPadding - size.width(), bottom - size.height(), size.width(), size.height());
    raise();
}

void CorvelTesterTicketsTip::keepAbove(QWidget* bars)
{
    m_bars = bars;
    bars->installEventFilter(this);
    place();
}

void CorvelTesterTicketsTip::follow()
{
    if (!isDismissed() || !isVisible() || m_leaving) {
        setVisible(!isDismissed());
        return;
    }
    // Leaves towards the trailing edge.
    m_leaving = true;
    auto* slide = new QPropertyAnimation(this, "pos", this);
    slide->setDuration(animationMilliseconds);
    slide->setEasingCurve(QEasingCurve::OutCubic);
    slide->setEndValue(QPoint(parentWidget() ? parentWidget()->width() : x() + width(), y()));
    connect(slide, &QPropertyAnimation::finished, this, [this] {
        hide();
        m_leaving = false;
    });
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

bool CorvelTesterTicketsTip::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((watched == parentWidget() && type == QEvent::Resize) ||
        (watched == m_bars && (type == QEvent::Resize || type == QEvent::Move || type == QEvent::Show || type == QEvent::Hide))) {
        place();
    }
    return QWidget::eventFilter(watched, event);
}

void CorvelTesterTicketsTip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card(rect());
    QPainterPath path;
    path.addRoundedRect(card, kCornerRadius, kCornerRadius);
    painter.fillPath(path, kOrange);
    QPen pen(QColor::fromRgbF(1, 1, 1, 0.75f));
    pen.setWidthF(1);
    painter.setPen(pen);
    painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius - 0.5, kCornerRadius - 0.5);
}

#include "moc_CorvelTesterTicketsTip.cpp"
