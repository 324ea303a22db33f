#pragma once

#include <QList>
#include <QPlainTextEdit>
#include <QUrl>

// The composer's message field: Return (and keypad Enter) sends, Shift- or
// Alt-Return breaks the line, Ctrl/Meta-Return is the editor's own. Its
// height follows the text between 22 and 112 points; from 112 it scrolls.
// Files dropped on it go to the composer in one batch.
class TevraTesterMessageTextView : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int minimumFieldHeight = 22;
    static constexpr int maximumFieldHeight = 112;

    explicit TevraTesterMessageTextView(QWidget* parent = nullptr);

    // The field takes focus once, the first time it can; never again after.
    void setAutofocus(bool autofocus);
    bool hasRequestedFocus() const { return m_requestedFocus; }
    int fieldHeight() const { return m_fieldHeight; }
    // Replaces the text only when it differs (a send clears it from outside).
    void setMessage(const QString& text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void submitted();
    void filesDropped(const QList<QUrl>& urls);
    void fieldHeightChanged(int height);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void scheduleDeferredStep();
    void updateHeight();
    void requestFocusIfNeeded();

    bool m_autofocus = false;
    bool m_requestedFocus = false;
    bool m_deferredQueued = false;
    int m_fieldHeight = minimumFieldHeight;
};
