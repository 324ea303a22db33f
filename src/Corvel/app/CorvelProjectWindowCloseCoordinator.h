#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class CorvelNativeWorkspaceModel;

// Asks a project window's workspace before the window closes: with unsaved
// edits the close is refused and the workspace asks the user, keeping a
// continuation that closes the window once, without asking again (a model
// still reporting edits would otherwise ask for ever). A close the
// workspace agrees to goes on to whatever handled the window's close
// before: its own close handler and the filters installed earlier. It sees
// the window's close events only; every other event passes untouched.
// Main thread only.
class CorvelProjectWindowCloseCoordinator : public QObject {
    Q_OBJECT
public:
    explicit CorvelProjectWindowCloseCoordinator(CorvelNativeWorkspaceModel& workspace);
    ~CorvelProjectWindowCloseCoordinator() override;

    CorvelNativeWorkspaceModel& workspace() const { return m_workspace; }
    // The window whose close this coordinator answers, while it exists.
    QWidget* window() const { return m_window; }

    // Makes this the first to answer `window`'s close. Attaching again to
    // the same window changes nothing; attaching to another one leaves the
    // first.
    void attach(QWidget* window);
    // Closes the window once without asking: its question was answered.
    void closeWithoutAsking();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CorvelNativeWorkspaceModel& m_workspace;
    QPointer<QWidget> m_window;
    bool m_answered = false;
};
