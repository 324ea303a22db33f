#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "CorvelInk.h"

class CorvelConsoleVariablesView;
class CorvelNativeWorkspaceModel;

// The 8-point divider between the console's transcript and its variables
// column. Dragging left widens the column, right narrows it (clamped to the
// range, rounded to a whole point); a double click restores the reset
// width. Hovering only changes its fill.
class CorvelConsoleGutter : public QWidget {
    Q_OBJECT
public:
    static constexpr int thickness = 8;

    struct Binding {
        std::function<qreal()> read;
        std::function<void(qreal)> write;
    };
    CorvelConsoleGutter(const CorvelInk& ink, Binding value, QWidget* parent = nullptr);

    void setRange(qreal lower, qreal upper, qreal reset);
    void setInk(const CorvelInk& ink);
    bool hovering() const { return m_hovering; }

    // The width a drag that began at `origin` gives after moving `translation`
    // points to the right.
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
    Binding m_value;
    qreal m_lower = 0;
    qreal m_upper = 0;
    qreal m_reset = 0;
    std::optional<qreal> m_dragOrigin;
    std::optional<QPointF> m_pressAt;
    bool m_hovering = false;
};

// The Python Console below its target bar: the transcript on the left, the
// divider, the variables column on the right. The column's preferred width
// starts at 420 and is shown clamped to the limits of the moment, so a
// narrowing of the window never changes it.
class CorvelConsoleLayout : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal initialVariablesWidth = 420;

    struct Limits {
        qreal lower = 0;
        qreal upper = 0;
        qreal reset = 0;
        bool operator==(const Limits&) const = default;
    };
    // For an offered width W.
    static Limits limits(qreal width);
    static qreal shownWidth(qreal stored, const Limits& limits);

    CorvelConsoleLayout(CorvelNativeWorkspaceModel& model, const CorvelInk& ink, QWidget* parent = nullptr);

    // The transcript view (the terminal subsystem's); the old one is deleted.
    void setTranscriptView(QWidget* view);
    QWidget* transcriptView() const { return m_transcript; }
    CorvelConsoleGutter* gutter() const { return m_gutter; }
    CorvelConsoleVariablesView* variablesView() const { return m_variables; }
    qreal consoleVariablesWidth() const { return m_consoleVariablesWidth; }
    void setInk(const CorvelInk& ink);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layOut();

    QPointer<QWidget> m_transcript;
    CorvelConsoleGutter* m_gutter = nullptr;
    CorvelConsoleVariablesView* m_variables = nullptr;
    qreal m_consoleVariablesWidth = initialVariablesWidth;
};
