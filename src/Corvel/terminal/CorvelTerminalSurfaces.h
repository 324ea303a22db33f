#pragma once

#include "CorvelInk.h"
#include "CorvelResultsSurface.h"

#include <QWidget>

#include <functional>
#include <optional>

class CorvelInteractiveTerminalView;
class CorvelNativeWorkspaceModel;

// The 8-pixel divider between the Python Console's text and its variables
// column: dragging left widens the column, a double click restores `reset`;
// the width is clamped to `range` (and rounded to a whole pixel) before it
// is handed to `onChange`. Hovering changes its fill only.
class CorvelConsoleGutter : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 8;

    CorvelConsoleGutter(const CorvelInk& ink, QWidget* parent = nullptr);

    // The width shown now, its allowed range and the double-click width.
    void setLimits(qreal value, qreal lower, qreal upper, qreal reset);
    bool hovering() const { return m_hovering; }
    std::function<void(qreal width)> onChange;

    // A drag that began at `origin` and has moved `translation` pixels.
    static qreal draggedWidth(qreal origin, qreal translation, qreal lower, qreal upper);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    CorvelInk m_ink;
    qreal m_value = 0;
    qreal m_lower = 0;
    qreal m_upper = 0;
    qreal m_reset = 0;
    std::optional<qreal> m_dragOrigin;
    qreal m_pressX = 0;
    bool m_hovering = false;
};

// A helper terminal session in a project window. The terminal and debug
// surfaces are the interactive terminal view alone; the Python Console is
// its text, the divider and the variables column side by side. The view
// starts nothing: sessions belong to the workspace model.
class CorvelTerminalSurface : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kInitialVariablesWidth = 420;

    struct ConsoleColumns {
        qreal transcript = 0;
        qreal variables = 0;
        qreal lower = 0;
        qreal upper = 0;
        qreal reset = 0;
    };
    // The console's widths in a row `width` pixels wide with the stored
    // variables width `stored`.
    static ConsoleColumns consoleColumns(qreal width, qreal stored);

    // The variables column of the console (set by the console's views);
    // without one the column stays empty.
    using VariablesView = std::function<QWidget*(CorvelNativeWorkspaceModel& model, const CorvelInk& ink)>;
    static VariablesView& variablesView();

    CorvelTerminalSurface(CorvelNativeWorkspaceModel& model, CorvelResultsSurface surface, const CorvelInk& ink,
                          QWidget* parent = nullptr);

    CorvelResultsSurface surface() const { return m_surface; }
    CorvelInteractiveTerminalView* terminalView() const { return m_terminal; }
    CorvelConsoleGutter* gutter() const { return m_gutter; }
    QWidget* variablesColumn() const { return m_variables; }
    qreal consoleVariablesWidth() const { return m_consoleVariablesWidth; }

    // The project windows' terminal and debug surfaces, and the workspace
    // models' terminal sessions.
    static void install();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layOutConsole();

    CorvelResultsSurface m_surface;
    CorvelInteractiveTerminalView* m_terminal = nullptr;
    CorvelConsoleGutter* m_gutter = nullptr;
    QWidget* m_variables = nullptr;
    qreal m_consoleVariablesWidth = kInitialVariablesWidth;
};
