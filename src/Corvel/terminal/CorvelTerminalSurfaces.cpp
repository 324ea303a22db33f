#include "CorvelTerminalSurfaces.h"

#include "CorvelInteractiveTerminalView.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelThemeManager.h"
#include "CorvelWorkspaceTerminalSessions.h"
#include "CorvelWorkspaceViewFactories.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// ---- Divider ----------------------------------------------------------------

CorvelConsoleGutter::CorvelConsoleGutter(const CorvelInk& ink, QWidget* parent)
    : QWidget(parent)
    , m_ink(ink)
{
    setObjectName(QStringLiteral("consoleGutter"));
    setFixedWidth(kWidth);
    setAttribute(Qt::WA_Hover);
}

void CorvelConsoleGutter::setLimits(qreal value, qreal lower, qreal upper, qreal reset)
{
    m_value = value;
    m_lower = lower;
    m_upper = upper;
    m_reset = reset;
}

qreal CorvelConsoleGutter::draggedWidth(qreal origin, qreal translation, qreal lower, qreal upper)
{
    // Halves round away from zero.
    return std::round(std::clamp(origin - translation, lower, upper));
}

void CorvelConsoleGutter::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_hovering ? CorvelWhite::at(0.14 * 0.35) : m_ink.palette.canvas);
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
    m_pressX = event->globalPosition().x();
    event->accept();
}

void CorvelConsoleGutter::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        return;
    }
    const qreal translation = event->globalPosition().x() - m_pressX;
    if (!m_dragOrigin && std::abs(translation) < 1) {
        return;  // a drag begins after one pixel
    }
    if (!m_dragOrigin) {
        m_dragOrigin = m_value;
    }
    if (onChange) {
        onChange(draggedWidth(*m_dragOrigin, translation, m_lower, m_upper));
    }
}

void CorvelConsoleGutter::mouseReleaseEvent(QMouseEvent*)
{
    m_dragOrigin.reset();
}

void CorvelConsoleGutter::mouseDoubleClickEvent(QMouseEvent*)
{
    if (onChange) {
        onChange(std::clamp(m_reset, m_lower, m_upper));
    }
}

// ---- Surface ----------------------------------------------------------------

CorvelTerminalSurface::VariablesView& CorvelTerminalSurface::variablesView()
{
    static VariablesView view;
    return view;
}

CorvelTerminalSurface::ConsoleColumns CorvelTerminalSurface::consoleColumns(qreal width, qreal stored)
{
    ConsoleColumns columns;
    columns.upper = std::max<qreal>(240, std::min<qreal>(520, width - 240 - CorvelConsoleGutter::kWidth));
    columns.lower = std::min<qreal>(columns.upper, 400);
    columns.variables = std::min(columns.upper, std::max(columns.lower, stored));
    columns.reset = std::min<qreal>(columns.upper, kInitialVariablesWidth);
    columns.transcript = std::max<qreal>(0, width - columns.variables - CorvelConsoleGutter::kWidth);
    return columns;
}

CorvelTerminalSurface::CorvelTerminalSurface(CorvelNativeWorkspaceModel& model, CorvelResultsSurface surface,
                                             const CorvelInk& ink, QWidget* parent)
    : QWidget(parent)
    , m_surface(surface)
    , m_terminal(new CorvelInteractiveTerminalView(model, surface, ink, this))
{
    setObjectName(QStringLiteral("terminalSurface"));
    setFocusProxy(m_terminal);
    if (surface != CorvelResultsSurface::console) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_terminal);
        return;
    }
    // The console's row is laid out by hand: the clamping of the column
    // happens on every layout, and a narrow window never changes the stored width.
    m_gutter = new CorvelConsoleGutter(ink, this);
    const auto& makeVariables = variablesView();
    m_variables = makeVariables ? makeVariables(model, ink) : nullptr;
    if (!m_variables) {
        m_variables = new QWidget;
    }
    m_variables->setParent(this);
    m_variables->setObjectName(QStringLiteral("consoleVariables"));
    m_gutter->onChange = [this](qreal width) {
        m_consoleVariablesWidth = width;
        layOutConsole();
    };
}

void CorvelTerminalSurface::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_gutter) {
        layOutConsole();
    }
}

void CorvelTerminalSurface::layOutConsole()
{
    const ConsoleColumns columns = consoleColumns(width(), m_consoleVariablesWidth);
    const int height = this->height();
    const int transcript = int(std::round(columns.transcript));
    const int variables = int(std::round(columns.variables));
    m_terminal->setGeometry(0, 0, transcript, height);
    m_terminal->setVisible(transcript > 0);
    m_gutter->setGeometry(transcript, 0, CorvelConsoleGutter::kWidth, height);
    m_variables->setGeometry(transcript + CorvelConsoleGutter::kWidth, 0, variables, height);
    m_gutter->setLimits(columns.variables, columns.lower, columns.upper, columns.reset);
}

void CorvelTerminalSurface::install()
{
    CorvelWorkspaceTerminalSessions::install();
    CorvelWorkspaceViewFactories& factories = CorvelWorkspaceViewFactories::installed();
    factories.resultsSurface = [earlier = factories.resultsSurface](CorvelNativeWorkspaceModel& model,
                                                                    CorvelResultsSurface surface) -> QWidget* {
        if (QWidget* view = earlier ? earlier(model, surface) : nullptr) {
            return view;
        }
        if (surface == CorvelResultsSurface::terminal || surface == CorvelResultsSurface::debug) {
            return new CorvelTerminalSurface(model, surface, CorvelInk{CorvelThemeManager::shared().palette()});
        }
        return nullptr;
    };
}

#include "moc_CorvelTerminalSurfaces.cpp"
