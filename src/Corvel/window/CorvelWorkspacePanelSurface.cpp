#include "CorvelWorkspacePanelSurface.h"

#include <QChildEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

QPainterPath card(const QRectF& bounds)
{
    QPainterPath path;
    path.addRoundedRect(bounds, CorvelWorkspacePanelSurface::cornerRadius, CorvelWorkspacePanelSurface::cornerRadius);
    return path;
}

}  // namespace

// Drawn above the content, letting the pointer through.
class CorvelWorkspacePanelSurface::Frame : public QWidget {
public:
    explicit Frame(CorvelWorkspacePanelSurface* surface) : QWidget(surface), m_surface(surface)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds(rect());
        QPainterPath outside;
        outside.addRect(bounds);
        painter.fillPath(outside.subtracted(card(bounds)), m_surface->ink().palette.canvas);
        QPen pen(CorvelWhite::at(CorvelWhite::hairline));
        pen.setWidthF(1);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        const QRectF inset = bounds.adjusted(0.5, 0.5, -0.5, -0.5);
        painter.drawRoundedRect(inset, cornerRadius - 0.5, cornerRadius - 0.5);
    }

private:
    CorvelWorkspacePanelSurface* m_surface;
};

CorvelWorkspacePanelSurface::CorvelWorkspacePanelSurface(const CorvelInk& ink, QWidget* parent)
    : QWidget(parent), m_ink(ink)
{
    m_layout = new QVBoxLayout(this);
    m_frame = new Frame(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

void CorvelWorkspacePanelSurface::setContent(QWidget* content)
{
    if (m_content == content) {
        return;
    }
    delete m_content;
    m_content = content;
    if (content) {
        m_layout->addWidget(content);
    }
    m_frame->raise();
}

void CorvelWorkspacePanelSurface::setInk(const CorvelInk& ink)
{
    m_ink = ink;
    update();
    m_frame->update();
}

void CorvelWorkspacePanelSurface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(card(QRectF(rect())), m_ink.palette.panel);
}

void CorvelWorkspacePanelSurface::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_frame->setGeometry(rect());
    m_frame->raise();
}

void CorvelWorkspacePanelSurface::childEvent(QChildEvent* event)
{
    QWidget::childEvent(event);
    // Content added later stays under the corners.
    if (event->added() && m_frame && event->child() != m_frame && event->child()->isWidgetType()) {
        m_frame->raise();
    }
}

#include "moc_CorvelWorkspacePanelSurface.cpp"
