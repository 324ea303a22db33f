#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QKeyEvent;
class QWidget;

// The palette's up and down arrows, taken before the focused search field
// sees them: an event filter of the application, installed while the
// palette is on screen. An arrow goes on unchanged when Shift, Ctrl, Alt or
// Meta is held (the keypad flag does not count), and when it is meant for
// another window than the palette's (another project window, a dialog, a
// menu), which would otherwise lose its arrows. Both arrows of the
// palette's window are taken even when the selection cannot move.
class CorvelNavigationPaletteKeyMonitor : public QObject {
    Q_OBJECT
public:
    // `move` gets -1 for up and +1 for down.
    CorvelNavigationPaletteKeyMonitor(QWidget* palette, std::function<void(int step)> move, QObject* parent = nullptr);
    ~CorvelNavigationPaletteKeyMonitor() override;

    // True when the key press is taken; `receiver` is the object it is
    // being delivered to.
    bool handleArrowKey(QObject* receiver, const QKeyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isForPaletteWindow(QObject* receiver) const;

    QPointer<QWidget> m_palette;
    std::function<void(int)> m_move;
};
