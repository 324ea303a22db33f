// The debugging of a project window: Debug's checks and its choice between
// the visual debugger and pdb, the routing of debugger commands, Evaluate
// Expression, and where the debugger stands.
#include "CorvelDebugController.h"

#include "CorvelBundledToolchain.h"
#include "CorvelDocumentDirtyTracker.h"
#include "CorvelStateChange.h"

#include <QDir>
#include <QPointer>
#include <QRegularExpression>
#include <QStringList>

// The window's functions are called without a test, and calling an empty std::function throws, so
// the owner has to fill in the entries.
CorvelDebugController::CorvelDebugController(Window window, QObject* parent)
    : QObject(parent), m_window(std::move(window))
{
}

CorvelDebugController::~CorvelDebugController() = default;

void CorvelDebugController::update(const std::function<void(CorvelWorkspaceDebugState&)>& change)
{
    if (corvelChangeState(m_state, change)) {
        Q_EMIT changed();
    }
}

void CorvelDebugController::setSession(std::unique_ptr<CorvelWorkspaceDebugSession> session)
{
    // Replacing the pointer destroys the previous session. Null is allowed and leaves Debug with
    // pdb alone.
    m_session = std::move(session);
    if (!m_session) {
        return;
    }
    const QPointer<CorvelDebugController> self(this);
    m_session->onLocationChange = [self](const std::optional<CorvelDebugLocation>& location) {
        if (!self) {
            return;
        }
        self->setLocation(location);
        // No location clears the stop but leaves the editor where it is. A stop at the same place
        // as before is still shown again, although the state does not change.
        if (location) {
            self->m_window.showLocation(location->url, location->line);
        }
    };
    m_session->onSessionEnd = [self](const std::optional<QString>& message) {
        if (self) {
            self->m_window.debugSessionDidEnd(message);
        }
    };
}

// ---- Debug -------------------------------------------------------------------

void CorvelDebugController::start()
{
    const std::optional<CorvelConfiguredExecution> target = m_window.debugTarget();
    if (!target) {
        m_window.reportOnDebugSurface(QStringLiteral("Select a Python file before starting Debug.\n"));
        return;
    }
    startVisualDebugger(*target);
}

void CorvelDebugController::startVisualDebugger(const CorvelConfiguredExecution& execution)
{
    // A missing project need or helper ends Debug with a message, since pdb would not get past it
    // either; only a missing visual debugger leads to the pdb fallback below.
    if (const auto need = m_window.runNeed()) {
        m_window.reportOnDebugSurface(need->message() + u'\n');
        return;
    }
    if (!m_window.helperAvailable()) {
        m_window.reportOnDebugSurface(QStringLiteral("Corvel Helper is required to start Debug.\n"));
        return;
    }
    const std::optional<QString> adapter = CorvelBundledToolchain::pythonPackagesPath();
    // The visual debugger needs all three: an installed session, the folder with the adapter
    // package and the debug capability of the toolchain.
    if (!m_session || !adapter || !CorvelBundledToolchain::isAvailable(CorvelBundledToolchain::ToolCapability::debug)) {
        m_window.startPdb(execution, QStringLiteral("Visual debugger unavailable; using the interactive pdb fallback."));
        return;
    }
    m_window.startVisualDebugger(execution, *adapter);
}

bool CorvelDebugController::visualSessionInCharge() const
{
    using State = CorvelWorkspaceDebugSession::State;
    if (!m_session) {
        return false;
    }
    const State state = m_session->state();
    // Idle, finished and failed sessions are not in charge, so sendCommand() goes on to pdb
    // although a session object exists.
    return state == State::paused || state == State::starting || state == State::running;
}

void CorvelDebugController::sendCommand(const QString& command)
{
    if (visualSessionInCharge()) {
        m_session->sendCommand(command);
        return;
    }
    const std::optional<QString> session = m_window.pdbSessionID();
    if (!session) {
        start();
        return;
    }
    static const QStringList moving{QStringLiteral("continue"), QStringLiteral("step"), QStringLiteral("next"),
                                    QStringLiteral("return"), QStringLiteral("quit")};
    if (moving.contains(command)) {
        forgetLocation();
    }
    // A carriage return is what the Enter key sends in a terminal.
    m_window.typeIntoPdb((command + u'\r').toUtf8(), *session);
}

void CorvelDebugController::promptEvaluateExpression()
{
    if (!isStoppedAtLocation()) {
        return;
    }
    m_window.askExpression([self = QPointer<CorvelDebugController>(this)](const QString& typed) {
        const QString expression = typed.trimmed();
        if (!self || expression.isEmpty()) {
            return;
        }
        // Both routes evaluate in the visual session while it is in charge.
        self->sendCommand(QStringLiteral("p ") + expression);
    });
}

void CorvelDebugController::updateBreakpoints(const QList<CorvelBookmark>& breakpoints, const QUrl& fileURL)
{
    if (m_session) {
        m_session->updateBreakpoints(breakpoints, fileURL);
    }
}

// ---- Where the debugger stands -----------------------------------------------

void CorvelDebugController::trackDebugLocation(const QString& chunk)
{
    const std::optional<CorvelDebugLocation> location = readPdbReport(m_pdbReportTail, chunk, m_window.projectURL());
    // The kept tail still holds the last report, so a following chunk such as "(Pdb) " finds it
    // again. The comparison keeps that from moving the editor each time.
    if (!location || m_state.location == location) {
        return;
    }
    setLocation(location);
    m_window.showLocation(location->url, location->line);
}

void CorvelDebugController::forgetLocation()
{
    setLocation(std::nullopt);
    // With the tail left in place, the next chunk would bring the forgotten stop straight back.
    m_pdbReportTail.clear();
}

std::optional<CorvelDebugLocation> CorvelDebugController::readPdbReport(QString& tail, const QString& chunk,
                                                                        const QUrl& projectURL)
{
    // The limit applies to the older text only; a chunk longer than 4000 characters is still read
    // whole.
    tail = tail.right(pdbReportTailLimit) + chunk;
    // Line ends are normalized in a copy while the tail stays raw, so a "\r\n" split between two
    // chunks is joined before it is replaced. The pair goes first, or it would become two line
    // ends.
    QString text = tail;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // "> /work/main.py(12)<module>()" gives the file "/work/main.py" and the line "12". A report
    // cut off as "> /work/main.py(1" does not match until a later chunk brings the closing
    // bracket.
    static const QRegularExpression report(QStringLiteral("^> (.+?)\\((\\d+)\\).*?$"),
                                           QRegularExpression::MultilineOption);
    QRegularExpressionMatch last;
    // The last match is the newest report, hence the current stop.
    for (QRegularExpressionMatchIterator it = report.globalMatch(text); it.hasNext();) {
        last = it.next();
    }
    if (!last.hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 line = last.captured(2).toLongLong(&ok, 10);
    const QString file = last.captured(1);
    // A line number too large for 64 bits gives no location. When the last report is unusable, an
    // earlier one is not tried.
    if (!ok || file.isEmpty() || file.startsWith(QLatin1Char('<'))) {
        return std::nullopt;
    }
    // With the project in /work/app, "../lib/a.py" becomes /work/lib/a.py. Whether the file exists
    // is not checked.
    QString path = file.startsWith(QLatin1Char('/')) ? file : projectURL.toLocalFile() + QLatin1Char('/') + file;
    path = QDir::cleanPath(path);
    return CorvelDebugLocation{QUrl::fromLocalFile(path), line};
}

void CorvelDebugController::setLocation(const std::optional<CorvelDebugLocation>& location)
{
    update([&](CorvelWorkspaceDebugState& debug) { debug.location = location; });
}

bool CorvelDebugController::isActive() const
{
    if (m_session) {
        switch (m_session->state()) {
        case CorvelWorkspaceDebugSession::State::paused:
        case CorvelWorkspaceDebugSession::State::starting:
        case CorvelWorkspaceDebugSession::State::running:
            return true;
        default:
            break;
        }
    }
    // A finished session whose target's process still runs is still active.
    return m_window.pdbIsRunning();
}

bool CorvelDebugController::isStoppedAtLocation() const
{
    // A paused visual session counts even when no location is known, which is why
    // isLocationInSelectedFile() tests the location separately.
    if (m_session && m_session->state() == CorvelWorkspaceDebugSession::State::paused) {
        return true;
    }
    return isActive() && m_state.location.has_value();
}

bool CorvelDebugController::isLocationInSelectedFile() const
{
    const std::optional<QUrl> selected = m_window.selectedFileURL();
    // Both URLs go through the same standardization, so the comparison does not depend on how each
    // was spelled.
    return isStoppedAtLocation() && selected && m_state.location &&
           CorvelDocumentDirtyTracker::standardized(m_state.location->url) ==
               CorvelDocumentDirtyTracker::standardized(*selected);
}

#include "moc_CorvelDebugController.cpp"
