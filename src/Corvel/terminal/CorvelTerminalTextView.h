#pragma once

#include <QByteArray>
#include <QPlainTextEdit>

#include <functional>

// The text view a shell is shown and typed in. It shows the transcript's
// text but never edits it: every key, paste and composed text becomes the
// bytes a terminal sends and goes to `onInput`. Ctrl+Shift+C, V and A (and
// Shift+Insert) are the view's own copy, paste and select all; every other
// Ctrl+key goes to the shell, before the window's shortcuts. Keys that make
// no bytes (Home, F-keys) are left to the text view (scrolling, selection).
// Main thread only.
class CorvelTerminalTextView : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit CorvelTerminalTextView(QWidget* parent = nullptr);

    std::function<void(const QByteArray&)> onInput;
    // The terminal cursor's UTF-16 offset in the text; a click without a
    // selection puts the caret back there.
    qsizetype terminalCursorOffset = 0;

    // What a key sends: the fixed keys by their table, Ctrl+key as the
    // scalar AND 0x1F, else the key's text as UTF-8; empty for keys that
    // send nothing (and for the view's own Ctrl+Shift commands).
    static QByteArray bytesForKey(int key, Qt::KeyboardModifiers modifiers, const QString& text);
    // Ctrl+Shift+C, V, A and Shift+Insert, which the view keeps.
    static bool isViewCommand(int key, Qt::KeyboardModifiers modifiers);

    // Space between the view's edges and its text.
    void setInsets(int horizontal, int vertical) { setViewportMargins(horizontal, vertical, horizontal, vertical); }
    QMargins insets() const { return viewportMargins(); }

    void pasteClipboard();
    void copySelection();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    bool focusNextPrevChild(bool next) override;

private:
    void send(const QByteArray& bytes);
};
