#pragma once

#include "CorvelInk.h"
#include "CorvelResultsSurface.h"
#include "CorvelTerminalTranscript.h"

#include <QElapsedTimer>
#include <QFont>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>

class CorvelNativeWorkspaceModel;
class CorvelTerminalTextView;

// One results surface's helper terminal, shown and typed into: the
// surface's output goes through a transcript into the text view, the caret
// follows the terminal cursor, the view follows the end of the output
// unless the user scrolled away, the view's size becomes the session's
// columns and rows, and typed bytes go to the workspace model. Updates
// from the model are drawn once per turn of the event loop. Main thread only.
class CorvelInteractiveTerminalView : public QWidget {
    Q_OBJECT
public:
    struct Size {
        int columns = 0;
        int rows = 0;
        bool operator==(const Size&) const = default;
    };
    // A size is sent this long after the view stops changing size.
    static constexpr int kResizeDelayMilliseconds = 75;
    // Within this many pixels of the end, new output keeps the view at the end.
    static constexpr int kFollowDistance = 40;

    CorvelInteractiveTerminalView(CorvelNativeWorkspaceModel& model, CorvelResultsSurface surface, const CorvelInk& ink,
                                  QWidget* parent = nullptr);
    ~CorvelInteractiveTerminalView() override;

    // The whole cells a text area of `width` × `height` pixels shows with
    // characters `characterWidth` wide and lines `lineHeight` high (the rows
    // the text view scrolls to at the end, fewer than the height holds when
    // it is an exact multiple of the line height).
    static Size cellsFor(qreal width, qreal height, qreal characterWidth, qreal lineHeight);
    // The area the text view shows text in, whatever its scroll bars do.
    QSizeF textArea() const;
    // A line's height in the text view.
    qreal lineHeight() const;

    CorvelResultsSurface surface() const { return m_surface; }
    CorvelTerminalTextView* textView() const { return m_textView; }
    const CorvelTerminalTranscript& transcript() const { return m_transcript; }
    std::optional<Size> pendingSize() const { return m_pendingSize; }
    Size lastSize() const { return m_lastSize; }
    // How many times the text was drawn anew (one per event-loop turn at most).
    int renderCount() const { return m_renderCount; }

    // Draws what the model holds now (normally queued by the model's changes).
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleUpdate();
    void render(const QString& output);
    // Shows the transcript's text, keeping a selection and following the end.
    void refreshText();
    void applySoftWrap(bool wrap);
    void updateTerminalSize();
    void applyPendingSize();
    void scrollToBottom();
    std::optional<QString> currentSessionID() const;

    QPointer<CorvelNativeWorkspaceModel> m_model;
    CorvelResultsSurface m_surface;
    CorvelTerminalTextView* m_textView = nullptr;
    CorvelTerminalTranscript m_transcript;
    QString m_rawOutput;
    int m_lastScrollToken = 0;
    std::optional<bool> m_lastSoftWrap;
    Size m_lastSize;
    std::optional<QString> m_lastSessionID;
    std::optional<Size> m_pendingSize;
    std::optional<QString> m_pendingSessionID;
    QTimer m_resizeTimer;
    mutable QFont m_lineHeightFont;
    mutable qreal m_lineHeight = 0;
    bool m_updateQueued = false;
    int m_renderCount = 0;
    // When the last draw ended and what it cost.
    QElapsedTimer m_sinceRefresh;
    qint64 m_refreshCostNanoseconds = 0;
};
