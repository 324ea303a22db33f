#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>

class CorvelExternalHelperClient;
class CorvelWorkspaceWindow;

// How the application ends. The user's quit asks as closing a window does:
// each project window with unsaved edits comes forward in turn and asks;
// Cancel (or a failed save) ends the quit with every window still open.
// Once every window has agreed, the application is terminating before any
// window closes, so the projects open at quit are still listed as open.
// SIGTERM, SIGINT and the end of the desktop session terminate without
// asking. Once the windows have closed, the process waits (within a bound)
// until the helper has answered the closes of their sessions. Main thread only.
class CorvelTerminationCoordinator : public QObject {
    Q_OBJECT
public:
    // The longest the user's quit waits for the helper to answer the closes
    // of the windows' sessions (its requests time out after 3 s).
    static constexpr std::chrono::milliseconds kSessionCloseBound{3500};

    explicit CorvelTerminationCoordinator(QObject* parent = nullptr);
    ~CorvelTerminationCoordinator() override;

    // The application's coordinator.
    static CorvelTerminationCoordinator& shared();
    // Once per process: "Quit" (Ctrl+Q) on every project window and the
    // launcher, SIGTERM and SIGINT, the end of the desktop session.
    static void install();

    // Set once termination begins; stays set until the process ends.
    bool isTerminating() const { return m_terminating; }
    // While the user's quit is asking the windows.
    bool isAskingToQuit() const { return m_asking; }

    // The longest the end of the work in flight takes, after the event loop.
    static constexpr std::chrono::milliseconds kWorkInFlightBound{2000};

    // Once the event loop has ended: the work still under way ends, so that
    // no coroutine is left suspended, its frame never freed. Every request
    // of the helper client fails as unavailable, later ones at once; then
    // what that resumes runs (queued resumptions, finished futures, pauses,
    // deferred deletions) until no event has come for a moment, within `bound`.
    static void endWorkInFlight(CorvelExternalHelperClient& client, std::chrono::milliseconds bound = kWorkInFlightBound);
    // The same for the application's shared helper client.
    static void endWorkInFlight();

    // The user's quit. A quit already asking is left to finish.
    void requestQuit();
    // Terminates at once, asking nothing and closing no window.
    void terminateNow();

    // What ends the process once terminating; QCoreApplication::exit(0)
    // unless replaced (an empty function restores it). Not Qt's quit, which
    // closes the windows itself and gives up at the first that refuses.
    void setExit(std::function<void()> exit);

Q_SIGNALS:
    // A window's question was cancelled: nothing was closed.
    void quitCancelled();
    // Termination began (`isTerminating` is true).
    void terminating();

private:
    // Asks the next project window with unsaved edits, or finishes.
    void askNext();
    // An answer to an earlier, cancelled quit changes nothing.
    void windowAgreed(quint64 quit, CorvelWorkspaceWindow* window);
    void cancelQuit(quint64 quit);
    void finishQuit();
    QCoro::Task<> exitOnceSessionsClosed();
    void exitProcess();

    bool m_terminating = false;
    bool m_asking = false;
    quint64 m_quitNumber = 0;
    QList<QPointer<CorvelWorkspaceWindow>> m_agreed;
    std::function<void()> m_exit;
};
