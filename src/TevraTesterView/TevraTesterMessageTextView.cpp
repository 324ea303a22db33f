/*
 * Grows and shrinks the message field with its text, takes focus once and turns key presses and
 * drops into signals. Typing measures the height at once; showing, resizing and outside changes go
 * through one deferred step, which measures and then tries for focus. The height kept in
 * m_fieldHeight feeds the size hints, and fieldHeightChanged is emitted only when it really
 * changes.
 */
#include "TevraTesterMessageTextView.h"

#include "TevraTesterSupport.h"

#include <QAbstractTextDocumentLayout>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>

#include <cmath>

TevraTesterMessageTextView::TevraTesterMessageTextView(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setBackgroundVisible(false);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    document()->setDocumentMargin(2);
    setAccessibleName(QStringLiteral("Message support"));
    setAcceptDrops(true);
    setTabChangesFocus(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(m_fieldHeight);
    connect(this, &QPlainTextEdit::textChanged, this, [this] { updateHeight(); });
    scheduleDeferredStep();
}

void TevraTesterMessageTextView::setAutofocus(bool autofocus)
{
    m_autofocus = autofocus;
    scheduleDeferredStep();
}

void TevraTesterMessageTextView::setMessage(const QString& text)
{
    // setPlainText would move the cursor to the start and drop the undo history, so text that is
    // already there is left alone.
    if (toPlainText() != text)
        setPlainText(text);
    scheduleDeferredStep();
}

QSize TevraTesterMessageTextView::sizeHint() const
{
    return {QPlainTextEdit::sizeHint().width(), m_fieldHeight};
}

QSize TevraTesterMessageTextView::minimumSizeHint() const
{
    return {40, m_fieldHeight};
}

// Merges several requests into one step, run when control returns to the event loop. With this as
// context, the step is dropped if the field is destroyed first.
void TevraTesterMessageTextView::scheduleDeferredStep()
{
    if (m_deferredQueued)
        return;
    m_deferredQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the work, because a new height causes a resize, which may need to queue
        // another step. The chain ends once the height stays the same.
        m_deferredQueued = false;
        updateHeight();
        requestFocusIfNeeded();
    });
}

void TevraTesterMessageTextView::updateHeight()
{
    // The laid-out height of every block, plus the document's margins.
    qreal used = 0;
    // The layout of a plain text document counts its height in lines and not pixels, so the blocks
    // are added up one by one.
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        used += blockBoundingRect(block).height();
    // With a margin of 2, three blocks of 17 give 51 + 4 = 55. One block gives 21 and is raised to
    // 22; eight give 140 and are cut to 112.
    const int height = std::clamp(int(std::ceil(used + 2 * document()->documentMargin())), minimumFieldHeight,
                                  maximumFieldHeight);
    setVerticalScrollBarPolicy(height >= maximumFieldHeight ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    if (height == m_fieldHeight)
        return;
    m_fieldHeight = height;
    setFixedHeight(height);
    Q_EMIT fieldHeightChanged(height);
}

void TevraTesterMessageTextView::requestFocusIfNeeded()
{
    if (!m_autofocus || m_requestedFocus || !window() || !isVisible())
        return;
    setFocus(Qt::OtherFocusReason);
    // Set only when the focus was really taken, or will be once the window becomes active.
    // Otherwise a later step tries again.
    m_requestedFocus = hasFocus() || window()->focusWidget() == this;
}

void TevraTesterMessageTextView::keyPressEvent(QKeyEvent* event)
{
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const auto modifiers = event->modifiers();
    if (isReturn && !(modifiers & (Qt::ControlModifier | Qt::MetaModifier))) {
        if (modifiers & (Qt::ShiftModifier | Qt::AltModifier))
            textCursor().insertText(QStringLiteral("\n"));
        else
            Q_EMIT submitted();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TevraTesterMessageTextView::dragEnterEvent(QDragEnterEvent* event)
{
    if (!tevraTesterFileURLs(event->mimeData()).isEmpty()) {
        // Fixed to copy, so the source is not told to move its files away.
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    QPlainTextEdit::dragEnterEvent(event);
}

void TevraTesterMessageTextView::dragMoveEvent(QDragMoveEvent* event)
{
    if (!tevraTesterFileURLs(event->mimeData()).isEmpty()) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    QPlainTextEdit::dragMoveEvent(event);
}

void TevraTesterMessageTextView::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = tevraTesterFileURLs(event->mimeData());
    // Files win over any text in the same drop: they are reported and nothing is inserted.
    if (!urls.isEmpty()) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        Q_EMIT filesDropped(urls);
        return;
    }
    QPlainTextEdit::dropEvent(event);
}

void TevraTesterMessageTextView::showEvent(QShowEvent* event)
{
    QPlainTextEdit::showEvent(event);
    scheduleDeferredStep();
}

void TevraTesterMessageTextView::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    // A new width wraps the lines differently, and so changes the height needed.
    scheduleDeferredStep();
}

#include "moc_TevraTesterMessageTextView.cpp"
