#include "CorvelLineNumberRulerView.h"

#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

#include <cmath>

#include "CorvelBreakpointConditionController.h"
#include "CorvelNativeCodeTextView.h"
#include "CorvelSystemColors.h"

using CorvelSystemColors::Name;

namespace {

template <typename T>
bool assign(T& field, const T& value)
{
    if (field == value) {
        return false;
    }
    field = value;
    return true;
}

int decimalDigits(int n)
{
    int digits = 1;
    while (n >= 10) {
        n /= 10;
        ++digits;
    }
    return digits;
}

void fillTriangle(QPainter& painter, QPointF a, QPointF b, QPointF c, const QColor& color)
{
    QPainterPath path;
    path.moveTo(a);
    path.lineTo(b);
    path.lineTo(c);
    path.closeSubpath();
    painter.fillPath(path, color);
}

}  // namespace

CorvelLineNumberRulerView::CorvelLineNumberRulerView(CorvelNativeCodeTextView* textView, QWidget* parent)
    : QWidget(parent), m_textView(textView), m_labelColor(CorvelSystemColors::color(Name::secondaryLabel, true))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    if (textView) {
        // Scrolling and layout changes move the lines: redraw with them.
        connect(textView, &QPlainTextEdit::updateRequest, this, &CorvelLineNumberRulerView::textViewUpdated);
        connect(textView->document(), &QTextDocument::blockCountChanged, this, [this] { recomputeLineStarts(); });
    }
    recomputeLineStarts();
    markOpaque();
}

// What the text view redraws in place (a line typed into, the caret moved or
// blinking) mostly leaves the lines where they are: then the gutter, which
// draws nothing of the text or the caret, shows what it showed and is not
// drawn again. Lines that moved in place are redrawn in the band beside what
// the text redraws; a scroll, or a redraw of the whole view, redraws all of it.
void CorvelLineNumberRulerView::textViewUpdated(const QRect& rect, int dy)
{
    const QWidget* viewport = m_textView ? m_textView->viewport() : nullptr;
    if (viewport && dy == 0 && linesAsDrawn()) {
        return;
    }
    if (!viewport || dy != 0 || rect.contains(viewport->rect())) {
        update();
        return;
    }
    const int top = mapFromGlobal(viewport->mapToGlobal(rect.topLeft())).y();
    update(0, top, width(), rect.height());
}

void CorvelLineNumberRulerView::setLineNumbersKnown(bool known)
{
    if (assign(m_lineNumbersKnown, known)) {
        update();
    }
}

void CorvelLineNumberRulerView::setLineNumberOffset(int offset)
{
    if (assign(m_lineNumberOffset, offset)) {
        recomputeLineStarts();
    }
}

void CorvelLineNumberRulerView::setBreakpointLines(const QSet<int>& lines)
{
    if (assign(m_breakpointLines, lines)) {
        update();
    }
}

void CorvelLineNumberRulerView::setDiagnosticLines(const QHash<int, CorvelProjectDiagnosticSeverity>& lines)
{
    if (assign(m_diagnosticLines, lines)) {
        update();
    }
}

void CorvelLineNumberRulerView::setDebugLine(std::optional<int> line)
{
    if (assign(m_debugLine, line)) {
        update();
    }
}

void CorvelLineNumberRulerView::setCoveredLines(const QSet<int>& lines)
{
    if (assign(m_coveredLines, lines)) {
        update();
    }
}

void CorvelLineNumberRulerView::setUncoveredLines(const QSet<int>& lines)
{
    if (assign(m_uncoveredLines, lines)) {
        update();
    }
}

void CorvelLineNumberRulerView::setPartiallyCoveredLines(const QSet<int>& lines)
{
    if (assign(m_partiallyCoveredLines, lines)) {
        update();
    }
}

void CorvelLineNumberRulerView::setRunnableTests(const QHash<int, QString>& tests)
{
    if (assign(m_runnableTests, tests)) {
        update();
    }
}

void CorvelLineNumberRulerView::setFoldStartLines(const QSet<int>& lines)
{
    if (assign(m_foldStartLines, lines)) {
        update();
    }
}

void CorvelLineNumberRulerView::setFoldedLines(const QSet<int>& lines)
{
    if (assign(m_foldedLines, lines)) {
        update();
    }
}

void CorvelLineNumberRulerView::setBackgroundColor(const QColor& color)
{
    m_backgroundColor = color;
    markOpaque();
    update();
}

void CorvelLineNumberRulerView::markOpaque()
{
    // An opaque background covers every point the gutter redraws: the
    // widgets under it (the editor, the window's panels) are not drawn again
    // with it, as they would be at each key and each blink of the caret.
    setAttribute(Qt::WA_OpaquePaintEvent, m_textView && m_backgroundColor.alpha() == 255);
}

void CorvelLineNumberRulerView::setLabelColor(const QColor& color)
{
    m_labelColor = color;
    update();
}

void CorvelLineNumberRulerView::setDark(bool dark)
{
    m_isDark = dark;
    update();
}

void CorvelLineNumberRulerView::setShowsLineNumbers(bool shows)
{
    m_showsLineNumbers = shows;
    applyWidth();
    update();
}

void CorvelLineNumberRulerView::applyWidth()
{
    // Most edits keep the number of digits: the window is laid out again
    // only when the width changes, not on every key.
    const int width = m_showsLineNumbers ? int(m_ruleThickness) : 0;
    if (minimumWidth() != width || maximumWidth() != width) {
        setFixedWidth(width);
        updateGeometry();
    }
}

QSize CorvelLineNumberRulerView::sizeHint() const
{
    return {m_showsLineNumbers ? int(m_ruleThickness) : 0, 0};
}

QSize CorvelLineNumberRulerView::minimumSizeHint() const
{
    return sizeHint();
}

void CorvelLineNumberRulerView::recomputeLineStarts()
{
    // The document's blocks are its lines, so the count needs no scan of the text.
    m_lineCount = m_textView ? m_textView->document()->blockCount() : 1;
    const int n = std::max(m_lineNumberOffset + m_lineCount, 1);
    m_ruleThickness = std::max(80, 8 * decimalDigits(n) + 56);
    applyWidth();
    update();
}

int CorvelLineNumberRulerView::lineNumber(int offset) const
{
    if (!m_textView) {
        return std::max(m_lineNumberOffset, 1);
    }
    const QTextBlock block = m_textView->document()->findBlock(std::clamp(offset, 0, m_textView->textLength()));
    return std::max(block.blockNumber() + 1 + m_lineNumberOffset, 1);
}

template <typename Visit>
void CorvelLineNumberRulerView::visitVisibleLines(Visit&& visit) const
{
    if (!m_textView) {
        return;
    }
    const QWidget* viewport = m_textView->viewport();
    // Both stand in one window: their offsets in it differ as on the screen,
    // without asking the window system where the window is.
    const QWidget* top = window();
    const qreal shift = viewport->window() == top
                            ? viewport->mapTo(top, QPoint(0, 0)).y() - mapTo(top, QPoint(0, 0)).y()
                            : viewport->mapToGlobal(QPoint(0, 0)).y() - mapToGlobal(QPoint(0, 0)).y();
    const qreal bottom = viewport->height();
    const QAbstractTextDocumentLayout* layout = m_textView->document()->documentLayout();
    QTextBlock block = m_textView->firstVisibleTextBlock();
    if (!block.isValid() || !layout) {
        return;
    }
    // Each block starts where the one above it ends, as the text view draws
    // them: the geometry of each asked for anew would walk from the first.
    qreal blockTop = m_textView->blockGeometry(block).translated(m_textView->textContentOffset()).top() -
                     layout->blockBoundingRect(block).top();
    for (; block.isValid(); block = block.next()) {
        const QRectF bounds = layout->blockBoundingRect(block);
        const qreal geometryTop = blockTop + bounds.top();
        blockTop += bounds.height();
        if (geometryTop > bottom) {
            break;
        }
        if (!block.isVisible() || !block.layout() || block.layout()->lineCount() == 0) {
            continue;  // folded lines have no fragments
        }
        const QRectF first = block.layout()->lineAt(0).rect();
        const qreal top = geometryTop + first.top() + shift;
        const qreal height = std::max<qreal>(first.height(), 14);
        if (!visit(LineGeometry{block.blockNumber() + 1 + m_lineNumberOffset, top, top + first.height() / 2, height})) {
            return;
        }
    }
}

QList<CorvelLineNumberRulerView::LineGeometry> CorvelLineNumberRulerView::visibleLines() const
{
    QList<LineGeometry> lines;
    if (m_drawnLines) {
        lines.reserve(m_drawnLines->size());
    }
    visitVisibleLines([&lines](const LineGeometry& line) {
        lines.append(line);
        return true;
    });
    return lines;
}

bool CorvelLineNumberRulerView::linesAsDrawn() const
{
    if (!m_drawnLines) {
        return false;
    }
    // Compared as they are walked: a caret move asks at every key.
    qsizetype seen = 0;
    bool same = true;
    visitVisibleLines([&](const LineGeometry& line) {
        same = seen < m_drawnLines->size() && m_drawnLines->at(seen) == line;
        ++seen;
        return same;
    });
    return same && seen == m_drawnLines->size();
}

void CorvelLineNumberRulerView::computeHitRects(const QList<LineGeometry>& lines)
{
    m_visibleBreakpointHitRects.clear();
    m_visibleFoldHitRects.clear();
    m_visibleRunnableHitRects.clear();
    for (const LineGeometry& g : lines) {
        const qreal h = g.height;
        m_visibleBreakpointHitRects.insert(g.line, QRectF(0, g.middle - h / 2, 15, h));
        const bool runnable = m_runnableTests.contains(g.line);
        if (m_foldStartLines.contains(g.line)) {
            m_visibleFoldHitRects.insert(
                g.line, QRectF(15, g.middle - std::max<qreal>(h / 2, 10), runnable ? 13 : 24, std::max<qreal>(h, 20)));
        }
        if (runnable) {
            m_visibleRunnableHitRects.insert(
                g.line, QRectF(28, g.middle - std::max<qreal>(h / 2, 9), 16, std::max<qreal>(h, 18)));
        }
    }
}

void CorvelLineNumberRulerView::refreshHitRects()
{
    computeHitRects(m_showsLineNumbers && m_lineNumbersKnown ? visibleLines() : QList<LineGeometry>());
}

std::optional<int> CorvelLineNumberRulerView::hitLine(const QPointF& point, const QMap<int, QRectF>& rects)
{
    std::optional<int> best;
    qreal bestDistance = 0;
    for (auto it = rects.cbegin(); it != rects.cend(); ++it) {
        if (!it.value().contains(point)) {
            continue;
        }
        const qreal distance = std::abs(it.value().center().y() - point.y());
        if (!best || distance < bestDistance) {  // ascending keys: a tie keeps the smaller line
            best = it.key();
            bestDistance = distance;
        }
    }
    return best;
}

void CorvelLineNumberRulerView::paintEvent(QPaintEvent* event)
{
    m_drawnLines.reset();
    if (!m_showsLineNumbers || !m_textView) {
        return;
    }
    QPainter painter(this);
    // The region, not its bounding rectangle: a caret moved from one line to
    // another asks for the two lines, not for every line between them.
    const QRegion& redrawn = event->region();
    for (const QRect& part : redrawn) {
        painter.fillRect(part, m_backgroundColor);
    }
    if (!m_lineNumbersKnown) {
        computeHitRects({});
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    static const QFont font = [] {
        QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        f.setPointSizeF(10);
        return f;
    }();
    painter.setFont(font);
    const QFontMetricsF metrics = painter.fontMetrics();
    const QList<LineGeometry> lines = visibleLines();
    computeHitRects(lines);
    m_drawnLines = lines;
    const qreal alpha = m_isDark ? 0.92 : 0.78;
    for (const LineGeometry& g : lines) {
        // What a line draws stays within a line's height of its own band;
        // a line farther from the redrawn parts would be clipped away whole.
        const QRect reach(0, int(std::floor(g.top - g.height)), width(), int(std::ceil(3 * g.height)) + 1);
        if (!redrawn.intersects(reach)) {
            continue;
        }
        const QString number = QString::number(g.line);
        const qreal width = metrics.horizontalAdvance(number);
        painter.setPen(m_labelColor);
        painter.drawText(QPointF(m_ruleThickness - width - 9, g.top + 1 + metrics.ascent()), number);

        if (m_foldStartLines.contains(g.line)) {
            // A chevron pointing right when folded, down when open.
            QPainterPath chevron;
            const qreal x = 17;
            const qreal y = g.middle - 5;
            if (m_foldedLines.contains(g.line)) {
                chevron.moveTo(x + 3, y + 1);
                chevron.lineTo(x + 7, y + 5);
                chevron.lineTo(x + 3, y + 9);
            } else {
                chevron.moveTo(x + 1, y + 3);
                chevron.lineTo(x + 5, y + 7);
                chevron.lineTo(x + 9, y + 3);
            }
            painter.setPen(QPen(m_labelColor, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(chevron);
        }
        if (m_runnableTests.contains(g.line)) {
            fillTriangle(painter, {31, g.middle - 5}, {41, g.middle}, {31, g.middle + 5},
                         CorvelSystemColors::color(Name::green, m_isDark));
        }
        if (m_debugLine && *m_debugLine == g.line) {
            fillTriangle(painter, {3, g.middle - 5}, {13, g.middle}, {3, g.middle + 5},
                         CorvelSystemColors::color(Name::yellow, m_isDark));
        }
        painter.setPen(Qt::NoPen);
        if (m_breakpointLines.contains(g.line)) {
            painter.setBrush(CorvelSystemColors::color(Name::red, m_isDark));
            painter.drawEllipse(QPointF(8, g.middle), 4, 4);
        } else if (m_diagnosticLines.contains(g.line)) {
            const CorvelProjectDiagnosticSeverity severity = m_diagnosticLines.value(g.line);
            const Name name = severity == CorvelProjectDiagnosticSeverity::error     ? Name::red
                              : severity == CorvelProjectDiagnosticSeverity::warning ? Name::orange
                                                                                     : Name::blue;
            painter.setBrush(CorvelSystemColors::color(name, m_isDark));
            painter.drawEllipse(QPointF(8, g.middle), 2.5, 2.5);
        }
        std::optional<Name> coverage;
        if (m_partiallyCoveredLines.contains(g.line)) {
            coverage = Name::orange;
        } else if (m_uncoveredLines.contains(g.line)) {
            coverage = Name::red;
        } else if (m_coveredLines.contains(g.line)) {
            coverage = Name::green;
        }
        if (coverage) {
            QColor color = CorvelSystemColors::color(*coverage, m_isDark);
            color.setAlphaF(float(alpha));
            painter.fillRect(QRectF(m_ruleThickness - 3, g.middle - g.height / 2, 3, g.height), color);
        }
    }
}

void CorvelLineNumberRulerView::mousePressEvent(QMouseEvent* event)
{
    if (!m_lineNumbersKnown) {
        event->accept();  // no line to toggle a breakpoint or fold on yet
        return;
    }
    const QPointF point = event->position();
    refreshHitRects();
    if (event->button() == Qt::RightButton) {
        const std::optional<int> line = hitLine(point, m_visibleBreakpointHitRects);
        if (!line) {
            QWidget::mousePressEvent(event);
            return;
        }
        if (!m_breakpointLines.contains(*line) && onToggleBreakpoint) {
            onToggleBreakpoint(*line);  // a condition always belongs to a breakpoint
        }
        openConditionPopover(*line);
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (const auto line = hitLine(point, m_visibleRunnableHitRects); line && m_runnableTests.contains(*line)) {
        if (onRunTest) {
            onRunTest(m_runnableTests.value(*line));
        }
    } else if (const auto fold = hitLine(point, m_visibleFoldHitRects)) {
        if (onToggleFold) {
            onToggleFold(*fold);
        }
    } else if (const auto breakpoint = hitLine(point, m_visibleBreakpointHitRects)) {
        if (onToggleBreakpoint) {
            onToggleBreakpoint(*breakpoint);
        }
    }
    event->accept();
}

void CorvelLineNumberRulerView::openConditionPopover(int line)
{
    const QPointer<CorvelLineNumberRulerView> self(this);
    const std::optional<QString> condition =
        m_breakpointConditions.contains(line) ? std::optional<QString>(m_breakpointConditions.value(line)) : std::nullopt;
    auto* controller = new CorvelBreakpointConditionController(line, condition, [self, line](std::optional<QString> text) {
        if (self && self->onSetBreakpointCondition) {
            self->onSetBreakpointCondition(line, text);
        }
    });
    if (m_breakpointPopover) {
        m_breakpointPopover->close();
    }
    m_breakpointPopover = controller;
    const QRectF area = m_visibleBreakpointHitRects.value(line);
    controller->move(mapToGlobal(QPoint(int(area.right()), int(area.center().y()) - controller->height() / 2)));
    controller->show();
}

#include "moc_CorvelLineNumberRulerView.cpp"
