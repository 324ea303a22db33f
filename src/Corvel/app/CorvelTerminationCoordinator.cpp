#include "CorvelTerminationCoordinator.h"

#include "CorvelExternalHelperClient.h"
#include "CorvelLauncherWindow.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelWorkspaceWindow.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEvent>
#include <QKeySequence>
#include <QSocketNotifier>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The project windows in the order the application knows them.
QList<CorvelWorkspaceWindow*> projectWindows()
{
    QList<CorvelWorkspaceWindow*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<CorvelWorkspaceWindow*>(widget); window && window->isVisible())
            windows.append(window);
    }
    return windows;
}

// One window's answer to the quit's question. The window's model keeps the
// continuation until the question is answered; dropped unrun (Cancel, a
// failed save, the window gone), the quit is cancelled.
class QuitAnswer {
public:
    QuitAnswer(std::function<void()> agreed, std::function<void()> cancelled)
        : m_agreed(std::move(agreed))
        , m_cancelled(std::move(cancelled))
    {
    }
    ~QuitAnswer()
    {
        if (!m_answered)
            m_cancelled();
    }
    QuitAnswer(const QuitAnswer&) = delete;
    QuitAnswer& operator=(const QuitAnswer&) = delete;

    void agree()
    {
        if (m_answered)
            return;
        m_answered = true;
        m_agreed();
    }

private:
    std::function<void()> m_agreed;
    std::function<void()> m_cancelled;
    bool m_answered = false;
};

// How long no event has to come for the work in flight to count as ended:
// longer than the pauses before a helper request is tried again.
constexpr qint64 kQuietMilliseconds = 300;

// Counts the events the application delivers, but for one object's.
class DeliveredEvents : public QObject {
public:
    explicit DeliveredEvents(const QObject* ignored) : m_ignored(ignored) { qApp->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent*) override
    {
        if (watched != m_ignored) {
            ++count;
        }
        return false;
    }

private:
    const QObject* m_ignored;
};

// SIGTERM and SIGINT reach the main loop through a socket pair: the handler
// may only write.
int signalSockets[2] = {-1, -1};

void writeSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalSockets[0], &byte, 1);
}

void installSignalHandlers(CorvelTerminationCoordinator& coordinator)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalSockets) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, &coordinator);
    QObject::connect(notifier, &QSocketNotifier::activated, &coordinator, [&coordinator] {
        char bytes[16];
        while (::read(signalSockets[1], bytes, sizeof bytes) > 0) {
        }
        coordinator.terminateNow();
    });
    struct sigaction action = {};
    action.sa_handler = writeSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

// Gives each project window and the launcher a "Quit" action (Ctrl+Q) as
// they are first shown.
class QuitActionInstaller : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        const bool wanted = qobject_cast<CorvelWorkspaceWindow*>(widget) || widget == CorvelLauncherWindow::window();
        if (!wanted || widget->findChild<QAction*>(QStringLiteral("quitAction"), Qt::FindDirectChildrenOnly))
            return false;
        auto* quit = new QAction(QObject::tr("Quit"), widget);
        quit->setObjectName(QStringLiteral("quitAction"));
        quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
        QObject::connect(quit, &QAction::triggered, quit, [] { CorvelTerminationCoordinator::shared().requestQuit(); });
        widget->addAction(quit);
        return false;
    }
};

}  // namespace

CorvelTerminationCoordinator::CorvelTerminationCoordinator(QObject* parent)
    : QObject(parent)
{
}

CorvelTerminationCoordinator::~CorvelTerminationCoordinator() = default;

CorvelTerminationCoordinator& CorvelTerminationCoordinator::shared()
{
    static auto* coordinator = new CorvelTerminationCoordinator(qApp);
    return *coordinator;
}

void CorvelTerminationCoordinator::install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    CorvelTerminationCoordinator& coordinator = shared();
    qApp->installEventFilter(new QuitActionInstaller(&coordinator));
    installSignalHandlers(coordinator);
    // Logging out ends the process without questions.
    connect(qApp, &QGuiApplication::commitDataRequest, &coordinator, [&coordinator] { coordinator.terminateNow(); });
}

void CorvelTerminationCoordinator::setExit(std::function<void()> exit)
{
    m_exit = std::move(exit);
}

void CorvelTerminationCoordinator::requestQuit()
{
    if (m_terminating || m_asking)
        return;
    m_asking = true;
    ++m_quitNumber;
    m_agreed.clear();
    askNext();
}

void CorvelTerminationCoordinator::askNext()
{
    for (CorvelWorkspaceWindow* window : projectWindows()) {
        if (m_agreed.contains(window) || !window->model().isDirty())
            continue;
        window->raise();
        window->activateWindow();
        // The answer comes back on a later turn, once the model is done with it.
        const QPointer<CorvelTerminationCoordinator> self(this);
        const QPointer<CorvelWorkspaceWindow> asked(window);
        const quint64 quit = m_quitNumber;
        auto answer = std::make_shared<QuitAnswer>(
            [self, asked, quit] {
                QMetaObject::invokeMethod(
                    self, [self, asked, quit] { self->windowAgreed(quit, asked); }, Qt::QueuedConnection);
            },
            [self, quit] {
                QMetaObject::invokeMethod(self, [self, quit] { self->cancelQuit(quit); }, Qt::QueuedConnection);
            });
        if (window->model().shouldCloseWindow([answer] { answer->agree(); })) {
            answer->agree();
        }
        return;
    }
    finishQuit();
}

void CorvelTerminationCoordinator::windowAgreed(quint64 quit, CorvelWorkspaceWindow* window)
{
    if (!m_asking || quit != m_quitNumber)
        return;
    m_agreed.append(window);
    askNext();
}

void CorvelTerminationCoordinator::cancelQuit(quint64 quit)
{
    if (!m_asking || quit != m_quitNumber)
        return;
    m_asking = false;
    m_agreed.clear();
    Q_EMIT quitCancelled();
}

void CorvelTerminationCoordinator::finishQuit()
{
    m_asking = false;
    m_terminating = true;
    Q_EMIT terminating();
    // Every window agreed: each closes without asking again.
    QList<QPointer<CorvelWorkspaceWindow>> windows;
    for (CorvelWorkspaceWindow* window : projectWindows())
        windows.append(window);
    m_agreed.clear();
    for (const QPointer<CorvelWorkspaceWindow>& window : windows) {
        if (window)
            window->closeWithoutAsking();
    }
    // Each window closed its helper sessions (terminal, Python Console,
    // debugger) as it closed, all at once; the process ends when the helper
    // has answered them, so that none of their shells outlives it.
    exitOnceSessionsClosed();
}

QCoro::Task<> CorvelTerminationCoordinator::exitOnceSessionsClosed()
{
    const QPointer<CorvelTerminationCoordinator> self(this);
    QCoro::Task<bool> settling = CorvelExternalHelperClient::shared().settleSessionRequests(kSessionCloseBound);
    co_await settling;
    if (self)
        self->exitProcess();
}

void CorvelTerminationCoordinator::terminateNow()
{
    m_asking = false;
    m_agreed.clear();
    if (!m_terminating) {
        m_terminating = true;
        Q_EMIT terminating();
    }
    exitProcess();
}

void CorvelTerminationCoordinator::endWorkInFlight(CorvelExternalHelperClient& client, std::chrono::milliseconds bound)
{
    client.transport().shutDown();
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher) {
        return;
    }
    // Events are delivered until none has come for a while (a retry's pause
    // included) and the pool's threads are idle, or the bound has passed.
    QTimer wake;
    wake.start(25);  // each wait for events below ends within this
    DeliveredEvents delivered(&wake);
    const QDeadlineTimer deadline(bound);
    QElapsedTimer quiet;
    quiet.start();
    while (!deadline.hasExpired()) {
        const int before = delivered.count;
        dispatcher->processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (delivered.count != before || QThreadPool::globalInstance()->activeThreadCount() > 0) {
            quiet.restart();
        } else if (quiet.elapsed() >= kQuietMilliseconds) {
            break;
        }
    }
}

void CorvelTerminationCoordinator::endWorkInFlight()
{
    endWorkInFlight(CorvelExternalHelperClient::shared());
}

void CorvelTerminationCoordinator::exitProcess()
{
    if (m_exit)
        m_exit();
    else
        QCoreApplication::exit(0);
}

#include "moc_CorvelTerminationCoordinator.cpp"
