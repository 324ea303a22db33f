#include "CorvelInteractiveTerminalView.h"

#include "CorvelNativeWorkspaceModel.h"
#include "CorvelTerminalController.h"
#include "CorvelTerminalTextView.h"
#include "CorvelWorkspaceTerminalSessions.h"

#include <QEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QScopeGuard>
#include <QScrollBar>
#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

QFont terminalFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(10.5);
    font.setWeight(QFont::Normal);
    return font;
}

// Thin scrollers: a rounded knob, no track.
QString scrollerStyle()
{
    const QString knob = corvelStyleColour(CorvelWhite::at(0.5 * 0.62));
    return QStringLiteral("QScrollBar:vertical { width: 5px; background: transparent; margin: 2px 0 2px 0; }"
                          "QScrollBar:horizontal { height: 5px; background: transparent; margin: 0 2px 0 2px; }"
                          "QScrollBar::handle { background: %1; border-radius: 1px; }"
                          "QScrollBar::handle:vertical { min-height: 24px; margin: 0 1px 0 1px; }"
                          "QScrollBar::handle:horizontal { min-width: 24px; margin: 1px 0 1px 0; }"
                          "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
                          "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")
        .arg(knob);
}

}  // namespace

CorvelInteractiveTerminalView::CorvelInteractiveTerminalView(CorvelNativeWorkspaceModel& model,
                                                             CorvelResultsSurface surface, const CorvelInk& ink,
                                                             QWidget* parent)
    : QWidget(parent)
    , m_model(&model)
    , m_surface(surface)
    , m_textView(new CorvelTerminalTextView(this))
{
    setObjectName(QStringLiteral("terminalView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_textView);

    m_textView->setFont(terminalFont());
    m_textView->setFrameShape(QFrame::NoFrame);
    m_textView->setInsets(11, 8);
    m_textView->document()->setDocumentMargin(0);
    m_textView->setCursorWidth(2);
    QPalette palette = m_textView->palette();
    const QColor text = CorvelWhite::at(CorvelWhite::primary);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Base, ink.palette.canvas);
    palette.setColor(QPalette::Window, ink.palette.canvas);
    m_textView->setPalette(palette);
    setAutoFillBackground(true);
    setPalette(palette);
    m_textView->verticalScrollBar()->setStyleSheet(scrollerStyle());
    m_textView->horizontalScrollBar()->setStyleSheet(scrollerStyle());
    m_textView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_textView->installEventFilter(this);
    setFocusProxy(m_textView);

    const QPointer<CorvelInteractiveTerminalView> self(this);
    m_textView->onInput = [self](const QByteArray& bytes) {
        if (self && self->m_model) {
            self->m_model->terminals().sendTerminalInput(bytes, self->m_surface);
        }
    };

    m_resizeTimer.setSingleShot(true);
    m_resizeTimer.setInterval(kResizeDelayMilliseconds);
    connect(&m_resizeTimer, &QTimer::timeout, this, &CorvelInteractiveTerminalView::applyPendingSize);
    connect(&model.terminals(), &CorvelTerminalController::changed, this, &CorvelInteractiveTerminalView::scheduleUpdate);
    model.terminals().watchOutputLook(this, [this] { scheduleUpdate(); });
    refresh();
    // Typing goes to the terminal once it is in a window.
    QMetaObject::invokeMethod(
        m_textView,
        [text = QPointer<CorvelTerminalTextView>(m_textView)] {
            if (text && text->isVisible()) {
                text->setFocus(Qt::OtherFocusReason);
            }
        },
        Qt::QueuedConnection);
}

CorvelInteractiveTerminalView::~CorvelInteractiveTerminalView() = default;

CorvelInteractiveTerminalView::Size CorvelInteractiveTerminalView::cellsFor(qreal width, qreal height,
                                                                           qreal characterWidth, qreal lineHeight)
{
    characterWidth = std::max<qreal>(characterWidth, 1);
    lineHeight = std::max<qreal>(lineHeight, 1);
    // Whole cells only. The text view shows a line at the end only with
    // some room left below it: rows that fill the height exactly would hide
    // the first one.
    return {std::max(1, int(std::floor(width / characterWidth))), std::max(1, int(std::ceil(height / lineHeight)) - 1)};
}

QSizeF CorvelInteractiveTerminalView::textArea() const
{
    // The text's area: the view less its insets and both scroll bars, kept
    // free even while they are hidden (they come as soon as the text is
    // longer or wider than the view, and the size must not change then),
    // and the caret's width at a line's end.
    const QMargins insets = m_textView->insets();
    const QRect content = m_textView->contentsRect();
    const qreal width = content.width() - insets.left() - insets.right() -
                        m_textView->verticalScrollBar()->sizeHint().width() - m_textView->cursorWidth();
    const qreal height = content.height() - insets.top() - insets.bottom() -
                         (m_textView->lineWrapMode() == QPlainTextEdit::NoWrap
                              ? m_textView->horizontalScrollBar()->sizeHint().height()
                              : 0);
    return {std::max<qreal>(width, 0), std::max<qreal>(height, 0)};
}

qreal CorvelInteractiveTerminalView::lineHeight() const
{
    // The height the text view gives a line as it lays text out (its lines
    // are whole points high, not the font's line spacing), measured on a
    // document of one line in the view's font so that no text shown changes it.
    const QFont font = m_textView->font();
    if (m_lineHeightFont != font) {
        QTextDocument probe;
        probe.setDefaultFont(font);
        probe.setDocumentMargin(0);
        auto* layout = new QPlainTextDocumentLayout(&probe);
        probe.setDocumentLayout(layout);
        probe.setPlainText(QStringLiteral("M"));
        m_lineHeightFont = font;
        m_lineHeight = layout->blockBoundingRect(probe.firstBlock()).height();
    }
    return m_lineHeight;
}

std::optional<QString> CorvelInteractiveTerminalView::currentSessionID() const
{
    if (!m_model) {
        return std::nullopt;
    }
    const auto session = m_model->terminals().state().state(m_surface).session;
    return session ? std::optional<QString>(session->id) : std::nullopt;
}

void CorvelInteractiveTerminalView::scheduleUpdate()
{
    // Many model changes in one turn draw once.
    if (m_updateQueued) {
        return;
    }
    m_updateQueued = true;
    // A timer, not a posted call: input and other timers get their turn
    // between the read that changed the output and the draw. A draw waits
    // twice what the last one cost after it, so a flood of output keeps the
    // window free two thirds of the time (a cheap draw waits a millisecond).
    const qint64 wait =
        m_sinceRefresh.isValid() ? (2 * m_refreshCostNanoseconds - m_sinceRefresh.nsecsElapsed()) / 1000000 : 0;
    QTimer::singleShot(int(std::clamp<qint64>(wait, 1, 100)), Qt::PreciseTimer, this,
                       &CorvelInteractiveTerminalView::refresh);
}

void CorvelInteractiveTerminalView::refresh()
{
    m_updateQueued = false;
    if (!m_model) {
        return;
    }
    QElapsedTimer cost;
    cost.start();
    const auto measured = qScopeGuard([&] {
        m_refreshCostNanoseconds = cost.nsecsElapsed();
        m_sinceRefresh.start();
    });
    const CorvelTerminalController::OutputLook look = m_model->terminals().outputLook();
    applySoftWrap(look.softWrap);
    render(m_model->terminals().terminalOutput(m_surface));
    updateTerminalSize();
    if (m_lastScrollToken != look.scrollToken) {
        m_lastScrollToken = look.scrollToken;
        scrollToBottom();
    }
}

void CorvelInteractiveTerminalView::render(const QString& output)
{
    if (output.size() == m_rawOutput.size() && output == m_rawOutput) {
        return;
    }
    if (output.startsWith(m_rawOutput)) {
        m_transcript.feed(output.sliced(m_rawOutput.size()));
    } else {
        // Cut at the front by the output limit, or a new session's start.
        m_transcript.reset();
        m_transcript.feed(output);
    }
    m_rawOutput = output;
    refreshText();
}

void CorvelInteractiveTerminalView::refreshText()
{
    QScrollBar* vertical = m_textView->verticalScrollBar();
    QScrollBar* horizontal = m_textView->horizontalScrollBar();
    const bool wasEmpty = m_textView->document()->isEmpty();
    // Plain numbers: a cursor would follow the text's replacement to 0.
    const QTextCursor current = m_textView->textCursor();
    const bool hadSelection = current.hasSelection();
    const int oldAnchor = current.anchor();
    const int oldPosition = current.position();
    const qreal lineHeight = std::max<qreal>(QFontMetricsF(m_textView->font()).lineSpacing(), 1);
    // The plain text view scrolls by lines.
    const bool follow = wasEmpty || (vertical->maximum() - vertical->value()) * lineHeight <= kFollowDistance;
    const int keptValue = vertical->value();
    const int keptHorizontal = horizontal->value();

    const QString text = m_transcript.renderedText();
    m_textView->setPlainText(text);
    m_textView->terminalCursorOffset = std::min<qsizetype>(text.size(), m_transcript.cursorOffset());
    ++m_renderCount;

    QTextCursor cursor(m_textView->document());
    if (hadSelection && std::max(oldAnchor, oldPosition) <= text.size()) {
        cursor.setPosition(oldAnchor);
        cursor.setPosition(oldPosition, QTextCursor::KeepAnchor);
    } else {
        cursor.setPosition(int(m_textView->terminalCursorOffset));
    }
    m_textView->setTextCursor(cursor);
    horizontal->setValue(keptHorizontal);
    if (follow) {
        scrollToBottom();
    } else {
        vertical->setValue(keptValue);
    }
}

void CorvelInteractiveTerminalView::applySoftWrap(bool wrap)
{
    if (m_lastSoftWrap == wrap) {
        return;
    }
    m_lastSoftWrap = wrap;
    m_textView->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    m_textView->setHorizontalScrollBarPolicy(wrap ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    m_textView->horizontalScrollBar()->setValue(0);
}

void CorvelInteractiveTerminalView::scrollToBottom()
{
    QScrollBar* vertical = m_textView->verticalScrollBar();
    vertical->setValue(vertical->maximum());
}

void CorvelInteractiveTerminalView::updateTerminalSize()
{
    const std::optional<QString> sessionID = currentSessionID();
    if (!sessionID) {
        return;
    }
    if (sessionID != m_lastSessionID) {
        // A new session always receives a size; until then its pty has the
        // size the session started with.
        m_lastSessionID = sessionID;
        m_lastSize = {};
        m_transcript.setSize(CorvelWorkspaceTerminalSessions::kStartColumns, CorvelWorkspaceTerminalSessions::kStartRows);
    }
    const QFontMetricsF metrics(m_textView->font());
    const QSizeF area = textArea();
    const Size size = cellsFor(area.width(), area.height(), metrics.horizontalAdvance(u'M'), lineHeight());
    if (size == m_lastSize || (m_pendingSize && *m_pendingSize == size && m_pendingSessionID == sessionID)) {
        return;
    }
    m_pendingSize = size;
    m_pendingSessionID = sessionID;
    if (m_lastSize.columns == 0) {
        // A new session's first size goes at once, before anything is typed
        // into it; later ones wait for the view to settle.
        m_resizeTimer.stop();
        applyPendingSize();
        return;
    }
    m_resizeTimer.start();
}

void CorvelInteractiveTerminalView::applyPendingSize()
{
    if (!m_pendingSize || !m_model || currentSessionID() != m_pendingSessionID || !m_pendingSessionID) {
        m_pendingSize.reset();
        return;
    }
    const Size size = *std::exchange(m_pendingSize, std::nullopt);
    m_lastSize = size;
    // The screen is the pty's, which the model clamps the same way.
    m_transcript.setSize(std::clamp(size.columns, 20, 400), std::clamp(size.rows, 5, 200));
    m_model->terminals().resizeTerminal(size.columns, size.rows, m_surface);
    // The screen's rows fill the view: a resize may show more of them.
    refreshText();
}

bool CorvelInteractiveTerminalView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_textView && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
        updateTerminalSize();
    }
    return QWidget::eventFilter(watched, event);
}

#include "moc_CorvelInteractiveTerminalView.cpp"
