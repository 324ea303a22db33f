#pragma once

#include <QColor>
#include <QHash>
#include <QMap>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

#include "CorvelBreakpointConditionController.h"
#include "CorvelProjectDiagnosticSeverity.h"

class CorvelNativeCodeTextView;
class CorvelBreakpointConditionController;

// The gutter beside the code text view: line numbers and, per line, the
// debugger's stop marker, breakpoints, diagnostic dots, fold chevrons,
// run-test triangles and coverage bars. Clicks become actions through the
// callbacks; a right click edits a breakpoint's condition in a popover. It
// holds no project state: the editor feeds it through its setters (each
// redraws only when the value changes).
class CorvelLineNumberRulerView : public QWidget {
    Q_OBJECT
public:
    explicit CorvelLineNumberRulerView(CorvelNativeCodeTextView* textView, QWidget* parent = nullptr);

    CorvelNativeCodeTextView* textView() const { return m_textView; }

    int lineNumberOffset() const { return m_lineNumberOffset; }
    void setLineNumberOffset(int offset);
    const QSet<int>& breakpointLines() const { return m_breakpointLines; }
    void setBreakpointLines(const QSet<int>& lines);
    const QHash<int, QString>& breakpointConditions() const { return m_breakpointConditions; }
    void setBreakpointConditions(const QHash<int, QString>& conditions) { m_breakpointConditions = conditions; }
    const QHash<int, CorvelProjectDiagnosticSeverity>& diagnosticLines() const { return m_diagnosticLines; }
    void setDiagnosticLines(const QHash<int, CorvelProjectDiagnosticSeverity>& lines);
    std::optional<int> debugLine() const { return m_debugLine; }
    void setDebugLine(std::optional<int> line);
    void setCoveredLines(const QSet<int>& lines);
    void setUncoveredLines(const QSet<int>& lines);
    void setPartiallyCoveredLines(const QSet<int>& lines);
    const QHash<int, QString>& runnableTests() const { return m_runnableTests; }
    void setRunnableTests(const QHash<int, QString>& tests);
    const QSet<int>& foldStartLines() const { return m_foldStartLines; }
    void setFoldStartLines(const QSet<int>& lines);
    const QSet<int>& foldedLines() const { return m_foldedLines; }
    void setFoldedLines(const QSet<int>& lines);

    std::function<void(int)> onToggleBreakpoint;
    std::function<void(int, std::optional<QString>)> onSetBreakpointCondition;
    std::function<void(QString)> onRunTest;
    std::function<void(int)> onToggleFold;

    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color);
    QColor labelColor() const { return m_labelColor; }
    void setLabelColor(const QColor& color);
    bool isDark() const { return m_isDark; }
    void setDark(bool dark);
    bool showsLineNumbers() const { return m_showsLineNumbers; }
    void setShowsLineNumbers(bool shows);
    // False while the shown lines' numbers are not known yet (a large file's
    // last page, shown before the file's lines are counted): the gutter then
    // keeps its width but draws no numbers or marks and takes no clicks.
    bool lineNumbersKnown() const { return m_lineNumbersKnown; }
    void setLineNumbersKnown(bool known);
    qreal ruleThickness() const { return m_ruleThickness; }

    // After every edit, load and page change: the width follows the line count.
    void recomputeLineStarts();
    // The 1-based line number of a character offset, counting the offset.
    int lineNumber(int offset) const;

    // Click areas of the lines visible at the last drawing or refresh.
    const QMap<int, QRectF>& visibleBreakpointHitRects() const { return m_visibleBreakpointHitRects; }
    const QMap<int, QRectF>& visibleFoldHitRects() const { return m_visibleFoldHitRects; }
    const QMap<int, QRectF>& visibleRunnableHitRects() const { return m_visibleRunnableHitRects; }
    void refreshHitRects();
    // Among the rectangles holding the point, the line whose middle is nearest (the smaller on a tie).
    static std::optional<int> hitLine(const QPointF& point, const QMap<int, QRectF>& rects);

    CorvelBreakpointConditionController* breakpointPopover() const { return m_breakpointPopover; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    struct LineGeometry {
        int line;
        qreal top;
        qreal middle;
        qreal height;
        bool operator==(const LineGeometry&) const = default;
    };
    QList<LineGeometry> visibleLines() const;
    // Calls `visit` with each visible line from the top until it returns false.
    template <typename Visit>
    void visitVisibleLines(Visit&& visit) const;
    // Whether the lines stand where the last drawing placed them.
    bool linesAsDrawn() const;
    void computeHitRects(const QList<LineGeometry>& lines);
    void textViewUpdated(const QRect& rect, int dy);
    void applyWidth();
    void markOpaque();
    void openConditionPopover(int line);

    QPointer<CorvelNativeCodeTextView> m_textView;
    int m_lineNumberOffset = 0;
    int m_lineCount = 1;
    QSet<int> m_breakpointLines;
    QHash<int, QString> m_breakpointConditions;
    QHash<int, CorvelProjectDiagnosticSeverity> m_diagnosticLines;
    std::optional<int> m_debugLine;
    QSet<int> m_coveredLines;
    QSet<int> m_uncoveredLines;
    QSet<int> m_partiallyCoveredLines;
    QHash<int, QString> m_runnableTests;
    QSet<int> m_foldStartLines;
    QSet<int> m_foldedLines;
    QMap<int, QRectF> m_visibleBreakpointHitRects;
    QMap<int, QRectF> m_visibleFoldHitRects;
    QMap<int, QRectF> m_visibleRunnableHitRects;
    // The lines as the last drawing placed them; none when it drew no lines.
    std::optional<QList<LineGeometry>> m_drawnLines;
    QPointer<CorvelBreakpointConditionController> m_breakpointPopover;
    QColor m_backgroundColor = QColor::fromRgbF(0.075f, 0.075f, 0.075f, 1.0f);
    QColor m_labelColor;
    bool m_isDark = true;
    bool m_showsLineNumbers = true;
    bool m_lineNumbersKnown = true;
    qreal m_ruleThickness = 80;
};
