#include "CorvelTerminalTextView.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>

namespace {

constexpr Qt::KeyboardModifiers kCtrlShift = Qt::ControlModifier | Qt::ShiftModifier;

}  // namespace

CorvelTerminalTextView::CorvelTerminalTextView(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setReadOnly(true);
    // Selectable by keyboard so that the caret (the terminal cursor) shows.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setUndoRedoEnabled(false);
    setAttribute(Qt::WA_InputMethodEnabled, true);
    setFocusPolicy(Qt::StrongFocus);
    setContextMenuPolicy(Qt::NoContextMenu);
}

bool CorvelTerminalTextView::isViewCommand(int key, Qt::KeyboardModifiers modifiers)
{
    const Qt::KeyboardModifiers held = modifiers & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    if (held == kCtrlShift) {
        return key == Qt::Key_C || key == Qt::Key_V || key == Qt::Key_A;
    }
    return held == Qt::ShiftModifier && key == Qt::Key_Insert;
}

QByteArray CorvelTerminalTextView::bytesForKey(int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    if (isViewCommand(key, modifiers)) {
        return {};
    }
    // A shell reads plain and shifted keys and Ctrl with the keys that make
    // control characters; Alt, Meta and Ctrl+Shift combinations make nothing
    // here and are the window's (Go to File, Back, Settings…).
    const Qt::KeyboardModifiers held = modifiers & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    if (held & (Qt::AltModifier | Qt::MetaModifier) || held == kCtrlShift) {
        return {};
    }
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QByteArrayLiteral("\r");
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return QByteArrayLiteral("\t");
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        return QByteArrayLiteral("\x7f");
    case Qt::Key_Escape:
        return QByteArrayLiteral("\x1b");
    case Qt::Key_Left:
        return QByteArrayLiteral("\x1b[D");
    case Qt::Key_Right:
        return QByteArrayLiteral("\x1b[C");
    case Qt::Key_Down:
        return QByteArrayLiteral("\x1b[B");
    case Qt::Key_Up:
        return QByteArrayLiteral("\x1b[A");
    default:
        break;
    }
    if (held == Qt::ControlModifier) {
        // Qt names a printable key by its (upper-case) character; Ctrl+that
        // is the character AND 0x1F (Ctrl+C 0x03, Ctrl+[ 0x1B, Ctrl+Space
        // 0x00, Ctrl+/ 0x1F as Ctrl+_). Other keys (Ctrl+, Ctrl+. Ctrl+;)
        // make no control character and stay the window's.
        if ((key >= Qt::Key_At && key <= Qt::Key_Underscore) || key == Qt::Key_Space) {
            return QByteArray(1, char(key & 0x1F));
        }
        if (key == Qt::Key_Slash) {
            return QByteArray(1, '\x1f');
        }
        return {};
    }
    return text.toUtf8();
}

void CorvelTerminalTextView::send(const QByteArray& bytes)
{
    if (!bytes.isEmpty() && onInput) {
        onInput(bytes);
    }
}

void CorvelTerminalTextView::copySelection()
{
    copy();
}

void CorvelTerminalTextView::pasteClipboard()
{
    // Sent as it is, line breaks included, in one piece.
    send(QApplication::clipboard()->text().toUtf8());
}

bool CorvelTerminalTextView::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // Keys the shell (or the view) takes come here before the window's
        // shortcuts; keys that make no bytes leave those shortcuts alone.
        auto* key = static_cast<QKeyEvent*>(event);
        if (isViewCommand(key->key(), key->modifiers()) ||
            !bytesForKey(key->key(), key->modifiers(), key->text()).isEmpty()) {
            event->accept();
            return true;
        }
    }
    return QPlainTextEdit::event(event);
}

void CorvelTerminalTextView::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (isViewCommand(key, event->modifiers())) {
        if (key == Qt::Key_C) {
            copySelection();
        } else if (key == Qt::Key_A) {
            selectAll();
        } else {
            pasteClipboard();
        }
        event->accept();
        return;
    }
    const QByteArray bytes = bytesForKey(key, event->modifiers(), event->text());
    if (bytes.isEmpty()) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    send(bytes);
    event->accept();
}

void CorvelTerminalTextView::inputMethodEvent(QInputMethodEvent* event)
{
    send(event->commitString().toUtf8());
    event->accept();
}

void CorvelTerminalTextView::insertFromMimeData(const QMimeData* source)
{
    if (source && source->hasText()) {
        send(source->text().toUtf8());
    }
}

bool CorvelTerminalTextView::focusNextPrevChild(bool next)
{
    Q_UNUSED(next)
    return false;  // Tab and Shift+Tab go to the shell
}

void CorvelTerminalTextView::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    QPlainTextEdit::mousePressEvent(event);
}

void CorvelTerminalTextView::mouseReleaseEvent(QMouseEvent* event)
{
    QPlainTextEdit::mouseReleaseEvent(event);
    if (!textCursor().hasSelection()) {
        QTextCursor caret(document());
        caret.setPosition(int(std::min<qsizetype>(terminalCursorOffset, document()->characterCount() - 1)));
        setTextCursor(caret);
    }
}

#include "moc_CorvelTerminalTextView.cpp"
