/*
 * Floats a button's title over the window view while the pointer is on the button. The tracker
 * filters its anchor's events, creates the label on the first enter and afterwards only shows or
 * hides it. Each showing looks up the host view again, moves the label into it and places it from
 * the anchor's position there. Title and ink are kept in the tracker as well, so they can change
 * before a label exists.
 */
#include "CorvelHoverLabel.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kHorizontalPadding = 7;
constexpr int kVerticalPadding = 4;
constexpr qreal kCornerRadius = 5;

}  // namespace

CorvelHoverLabel::CorvelHoverLabel(const QString& title, const CorvelInk& ink) : QWidget(nullptr), m_ink(ink)
{
    setObjectName(QStringLiteral("hoverLabel"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Set before the title, because setTitle() sizes the label by measuring with this font.
    setFont(CorvelChromeFonts::system(10.5, QFont::Medium));
    setTitle(title);
    hide();
}

void CorvelHoverLabel::setTitle(const QString& title)
{
    if (title != m_title) {
        m_title = title;
        resize(sizeHint());
        update();
    }
}

void CorvelHoverLabel::setInk(const CorvelInk& ink)
{
    m_ink = ink;
    update();
}

QSize CorvelHoverLabel::sizeHint() const
{
    const QSize text = fontMetrics().size(Qt::TextSingleLine, m_title);
    // Padding counts on both sides: a text of 60 by 13 gives a label of 74 by 21.
    return {text.width() + 2 * kHorizontalPadding, text.height() + 2 * kVerticalPadding};
}

QWidget* CorvelHoverLabel::hostFor(QWidget* anchor)
{
    // The search starts at the anchor itself and ends at the nearest match, so the result is the
    // anchor or one of its ancestors, as mapTo() in showFor() requires. The anchor must not be
    // null.
    for (QWidget* widget = anchor; widget; widget = widget->parentWidget()) {
        if (widget->objectName() == QLatin1String("workspaceView")) {
            return widget;
        }
    }
    return anchor->window();
}

void CorvelHoverLabel::showFor(QWidget* anchor, Placement placement)
{
    QWidget* host = hostFor(anchor);
    if (parentWidget() != host) {
        // Reparenting hides a widget, so the show() below is needed even if the label was visible
        // before.
        setParent(host);
    }
    resize(sizeHint());
    const QRect frame(anchor->mapTo(host, QPoint(0, 0)), anchor->size());
    QPoint origin;
    // For an anchor at (10, 100) of 24 by 24 and a label 20 high, beside gives x = 10 + 27 = 37
    // and y = 111 - 10 = 101. Below puts the label's lower edge 27 under the anchor:
    // QRect::bottom() is 123, one less than the true edge, so y = 123 + 1 + 27 - 20 = 131.
    if (placement == Placement::beside) {
        origin = QPoint(frame.left() + offset, frame.center().y() - height() / 2);
    } else {
        origin = QPoint(frame.center().x() - width() / 2, frame.bottom() + 1 + offset - height());
    }
    move(origin);
    show();
    raise();
}

void CorvelHoverLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so that the one-pixel outline, centred on the path, lies on whole
    // pixels and is not cut at the widget's edge.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(shape, kCornerRadius, kCornerRadius);
    painter.fillPath(path, m_ink.palette.panel);
    painter.setPen(QPen(CorvelWhite::at(CorvelWhite::divider), 1));
    painter.drawPath(path);
    painter.setPen(CorvelWhite::at(CorvelWhite::primary));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, m_title);
}

#include "moc_CorvelHoverLabel.cpp"

CorvelHoverLabelTracker::CorvelHoverLabelTracker(QWidget* anchor, CorvelHoverLabel::Placement placement,
                                                 const QString& title, const CorvelInk& ink)
    : QObject(anchor), m_anchor(anchor), m_placement(placement), m_title(title), m_ink(ink)
{
    anchor->installEventFilter(this);
}

CorvelHoverLabelTracker::~CorvelHoverLabelTracker()
{
    // The label lives in the window view, not in the anchor.
    delete m_label.data();
}

void CorvelHoverLabelTracker::setTitle(const QString& title)
{
    m_title = title;
    if (m_label) {
        m_label->setTitle(title);
    }
}

void CorvelHoverLabelTracker::setInk(const CorvelInk& ink)
{
    m_ink = ink;
    if (m_label) {
        m_label->setInk(ink);
    }
}

bool CorvelHoverLabelTracker::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // Hide is treated like Leave, so a label does not stay behind when its anchor disappears under
    // the pointer.
    if (watched == m_anchor && (type == QEvent::Enter || type == QEvent::Leave || type == QEvent::Hide)) {
        const bool hovering = type == QEvent::Enter;
        // Repeated events of the same kind change nothing, for example a Hide that follows a
        // Leave.
        if (hovering != m_hovering) {
            m_hovering = hovering;
            if (hovering) {
                if (!m_label) {
                    m_label = new CorvelHoverLabel(m_title, m_ink);
                }
                m_label->showFor(m_anchor, m_placement);
            } else if (m_label) {
                m_label->hide();
            }
            // Repaints the anchor, whose drawing may depend on isHovering().
            m_anchor->update();
        }
    }
    return QObject::eventFilter(watched, event);
}
