#include "CorvelConsoleLayout.h"

#include "CorvelConsoleVariablesView.h"
#include "CorvelWidgetRetirement.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

// ---- The divider ------------------------------------------------------------

CorvelConsoleGutter::CorvelConsoleGutter(const CorvelInk& ink, Binding value, QWidget* parent)
    : QWidget(parent), m_ink(ink), m_value(std::move(value))
{
    setFixedWidth(thickness);
    setAttribute(Qt::WA_Hover);
}

void CorvelConsoleGutter::setRange(qreal lower, qreal upper, qreal reset)
{
    m_lower = lower;
    m_upper = upper;
    m_reset = reset;
}

void CorvelConsoleGutter::setInk(const CorvelInk& ink)
{
    m_ink = ink;
    update();
}

qreal CorvelConsoleGutter::draggedWidth(qreal origin, qreal translation, qreal lower, qreal upper)
{
    // std::round rounds halves away from zero.
    return std::round(std::clamp(origin - translation, lower, upper));
}

void CorvelConsoleGutter::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_hovering ? corvelFaded(CorvelWhite::at(0.14), 0.35) : m_ink.palette.canvas);
}

void CorvelConsoleGutter::enterEvent(QEnterEvent*)
{
    m_hovering = true;
    update();
}

void CorvelConsoleGutter::leaveEvent(QEvent*)
{
    m_hovering = false;
    update();
}

void CorvelConsoleGutter::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressAt = event->globalPosition();
        event->accept();
    }
}

void CorvelConsoleGutter::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressAt) {
        return;
    }
    const qreal translation = event->globalPosition().x() - m_pressAt->x();
    // The drag begins once the pointer has moved a point.
    if (!m_dragOrigin && std::abs(translation) < 1 && std::abs(event->globalPosition().y() - m_pressAt->y()) < 1) {
        return;
    }
    if (!m_dragOrigin) {
        m_dragOrigin = m_value.read();
    }
    m_value.write(draggedWidth(*m_dragOrigin, translation, m_lower, m_upper));
}

void CorvelConsoleGutter::mouseReleaseEvent(QMouseEvent*)
{
    m_pressAt.reset();
    m_dragOrigin.reset();
}

void CorvelConsoleGutter::mouseDoubleClickEvent(QMouseEvent*)
{
    m_value.write(std::clamp(m_reset, m_lower, m_upper));
}

// ---- The layout -------------------------------------------------------------

CorvelConsoleLayout::Limits CorvelConsoleLayout::limits(qreal width)
{
    const qreal upper = std::max<qreal>(240, std::min<qreal>(520, width - 240 - CorvelConsoleGutter::thickness));
    return {std::min<qreal>(upper, 400), upper, std::min<qreal>(upper, 420)};
}

qreal CorvelConsoleLayout::shownWidth(qreal stored, const Limits& limits)
{
    return std::min(limits.upper, std::max(limits.lower, stored));
}

CorvelConsoleLayout::CorvelConsoleLayout(CorvelNativeWorkspaceModel& model, const CorvelInk& ink, QWidget* parent)
    : QWidget(parent)
{
    m_gutter = new CorvelConsoleGutter(
        ink,
        {[this] { return shownWidth(m_consoleVariablesWidth, limits(width())); },
         [this](qreal value) {
             m_consoleVariablesWidth = value;
             layOut();
         }},
        this);
    m_variables = new CorvelConsoleVariablesView(model, ink, this);
    setTranscriptView(nullptr);
}

void CorvelConsoleLayout::setTranscriptView(QWidget* view)
{
    if (m_transcript && m_transcript != view) {
        corvelRetireWidget(m_transcript);
    }
    m_transcript = view ? view : new QWidget;
    m_transcript->setParent(this);
    m_transcript->show();
    layOut();
}

void CorvelConsoleLayout::setInk(const CorvelInk& ink)
{
    m_gutter->setInk(ink);
    m_variables->setInk(ink);
}

void CorvelConsoleLayout::resizeEvent(QResizeEvent*)
{
    layOut();
}

void CorvelConsoleLayout::layOut()
{
    const Limits now = limits(width());
    m_gutter->setRange(now.lower, now.upper, now.reset);
    const int column = int(std::round(shownWidth(m_consoleVariablesWidth, now)));
    const int transcript = std::max(0, width() - column - CorvelConsoleGutter::thickness);
    // The transcript and the column clip to their frames; at a very narrow
    // width the column keeps its 240 points and runs past the right edge.
    m_transcript->setGeometry(0, 0, transcript, height());
    m_gutter->setGeometry(transcript, 0, CorvelConsoleGutter::thickness, height());
    m_variables->setGeometry(transcript + CorvelConsoleGutter::thickness, 0, column, height());
}

#include "moc_CorvelConsoleLayout.cpp"
