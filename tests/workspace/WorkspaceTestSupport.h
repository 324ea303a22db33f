/*
 * Fakes record what a workspace model asks of its editors and subsystems and answer with values
 * the test has set, and a fixture builds a real model around them. Constructing the fixture resets
 * process-wide settings, paths and bookmarks and installs a factory for each subsystem fake.
 * Making a model is expected to run those factories, which hand the fakes over and leave raw
 * pointers to them in the fixture. Editors are attached separately, after the model exists and
 * before a file is opened. Because the state is shared by the process, two fixtures must not be
 * alive together, and models should be destroyed before their fixture.
 */
#pragma once

// Fixtures of the workspace model tests: a real temporary project folder
// bound through the real project store and bookmark archive, the real
// local-history folder of the test's private data home, and fakes for the
// editors and the subsystems around a workspace window.
#include "CorvelTestTime.h"
#include "CorvelACEBridgeModel.h"
#include "CorvelDebugController.h"
#include "CorvelDocumentDirtyTracker.h"
#include "CorvelRunActions.h"
#include "CorvelExternalHelperClient.h"
#include "CorvelFileWriter.h"
#include "CorvelHelperXPCTransport.h"
#include "CorvelLocalHistoryStore.h"
#include "CorvelMarksController.h"
#include "CorvelGitController.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelTestingController.h"
#include "CorvelUserDefaults.h"
#include "CorvelWorkspacePanelVisibilityStore.h"
#include "CorvelWorkspaceRegistry.h"
#include "QelBookmark.h"
#include "QelUrlUtility.h"

#include "CorvelTestFiles.h"

#include "KoNextSignal.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

#include <sys/stat.h>
#include <sys/time.h>

// ---- Editors -------------------------------------------------------------

class FakeWebCoordinator final : public CorvelWebEditorCoordinator {
    Q_OBJECT
public:
    using CorvelWebEditorCoordinator::CorvelWebEditorCoordinator;

    QCoro::Task<tl::expected<QString, CorvelError>> fetchContent() override
    {
        // Counted before the error check, so failed fetches show up in the total as well.
        ++fetches;
        // The error is answered before the hook is reached, so onFetch does not run for a failing
        // fetch.
        if (contentError) {
            co_return tl::unexpected(*contentError);
        }
        // A copy: g++ 12 moves from a member named in co_return.
        const QString answered = content;
        // The answer was copied above, so an edit made here is newer than what the caller
        // receives. With content "a" and a hook that sets it to "b", the caller gets "a" while the
        // editor holds "b", as when a user types during a save.
        if (onFetch) {
            onFetch();  // lets a test act while the "page" is answering
        }
        co_return answered;
    }
    QCoro::Task<tl::expected<std::pair<qint64, qint64>, CorvelError>> fetchSelectionRange() override
    {
        co_return selection;
    }
    // Updates the buffer as well as the record, so a later fetchContent returns the new text. The
    // model is not told of a change; a test that needs that reports it itself.
    QCoro::Task<tl::expected<void, CorvelError>> replaceContentUndoable(QString text) override
    {
        replacedWith.append(text);
        content = text;
        co_return tl::expected<void, CorvelError>{};
    }
    // The script is kept but not run, and the answer is an invalid QVariant, so a caller sees
    // success without a value.
    QCoro::Task<tl::expected<QVariant, CorvelError>> runJavaScript(QString script) override
    {
        scripts.append(script);
        co_return QVariant();
    }
    // Records the request without loading anything. The load counts as finished for the model once
    // the test calls editorDidLoadDocument, as openLoaded does.
    void requestDocument(const QUrl& url, qint64 line, qint64 column) override
    {
        requests.append({url, line, column});
    }
    void loadRequestedDocumentIfReady() override { ++loadRequests; }

    QString content;
    // While set, every fetchContent fails with it; the other calls do not look at it.
    std::optional<CorvelError> contentError;
    std::function<void()> onFetch;
    std::pair<qint64, qint64> selection{0, 0};
    QStringList replacedWith;
    QStringList scripts;
    struct Request {
        QUrl url;
        qint64 line;
        qint64 column;
    };
    QList<Request> requests;
    int fetches = 0;
    int loadRequests = 0;
};

// A native editor whose whole state is public fields. Commands, loads and reveals are only
// recorded, so the fields describing what is shown change when the test changes them, apart from
// content, which insertText replaces.
class FakeNativeCoordinator final : public CorvelNativeEditorCoordinator {
    Q_OBJECT
public:
    using CorvelNativeEditorCoordinator::CorvelNativeEditorCoordinator;

    bool hasTextView() const override { return textView; }
    QString text() const override { return content; }
    // Does not advance when content changes, not even through insertText; a test that wants an
    // edit to be noticed by revision raises it by hand.
    int bufferRevision() const override { return revision; }
    // Goes through the real tracker's comparison, so the fake and the dirty tracking agree on
    // which texts count as equal.
    bool isCanonicallyEqual(const QString& savedText) const override
    {
        return CorvelDocumentDirtyTracker::isCanonicallyEqual(content, savedText);
    }
    std::pair<qint64, qint64> selectedRange() const override { return selection; }
    std::shared_ptr<const CorvelLargeFileDocument> largeDocument() const override { return document; }
    std::optional<QUrl> loadedURL() const override { return loaded; }
    tl::expected<void, CorvelEditorBridgeError> insertText(const QString& text) override
    {
        // Checked before the text view, so a large document without a text view reports the paged
        // editing error rather than an unavailable editor.
        if (document) {
            return tl::unexpected(CorvelEditorBridgeError::Kind::largeFileRequiresPagedEditing);
        }
        if (!textView) {
            return tl::unexpected(CorvelEditorBridgeError::Kind::editorUnavailable);
        }
        // Replaces the whole buffer and ignores the selection: with content "ab", inserting "c"
        // leaves "c".
        content = text;
        return {};
    }
    void performCommand(const QString& name) override { commands.append(name); }
    void transferDocumentState(const QUrl& from, const QUrl& to) override { transfers.append({from, to}); }
    void saveDocumentViewState() override { ++viewStateSaves; }
    // Leaves `loaded` as it is and drops the last argument, so a test that needs loadedURL to
    // follow must set it.
    void loadDocument(const QUrl& url, std::optional<qint64> line, qint64) override { loads.append({url, line}); }
    void revealLocation(const QUrl& url, qint64 line, qint64) override { reveals.append({url, line}); }
    tl::expected<void, CorvelError> saveLargeFilePage(const QUrl& target) override
    {
        // Recorded ahead of the failure checks, so the list holds attempts, not successful saves.
        pageSaves.append(target);
        if (pageSaveError) {
            return tl::unexpected(*pageSaveError);
        }
        if (!document) {
            return tl::unexpected(CorvelError(QStringLiteral("Fake"), 1, QStringLiteral("No page is shown.")));
        }
        // Saves through the real document, so the target file really gets written. It is the first
        // page's byte range that content replaces, whichever page was shown last, so a test must
        // put that page's new text in content.
        const auto page = document->page(0);
        const auto saved = document->save(content, page->startByte, page->endByte, target);
        if (!saved) {
            return tl::unexpected(saved.error().toCorvelError());
        }
        return {};
    }
    QCoro::Task<> loadLargeFilePage(PageMaker makePage) override
    {
        // The page maker runs against the real document and its result is kept even if it is an
        // error. Without a document the maker is not called and nothing is recorded.
        if (document) {
            shownPages.append(makePage(*document));
        }
        co_return;
    }

    bool textView = true;
    QString content;
    int revision = 0;
    std::pair<qint64, qint64> selection{0, 0};
    std::shared_ptr<const CorvelLargeFileDocument> document;
    std::optional<QUrl> loaded;
    std::optional<CorvelError> pageSaveError;
    QStringList commands;
    QList<std::pair<QUrl, QUrl>> transfers;
    int viewStateSaves = 0;
    QList<std::pair<QUrl, std::optional<qint64>>> loads;
    QList<std::pair<QUrl, qint64>> reveals;
    QList<QUrl> pageSaves;
    QList<CorvelLargeFileDocument::Result<CorvelLargeFileDocument::Page>> shownPages;
};

// ---- Subsystems ------------------------------------------------------------

class FakeRunActions final : public QObject, public CorvelWorkspaceRunActions {
    Q_OBJECT
public:
    // Completes without suspending, so to the caller the script has already ended when the call
    // returns.
    QCoro::Task<> runScript(QUrl fileURL, CorvelRunConfiguration configuration) override
    {
        runs.append({fileURL, configuration});
        co_return;
    }
    QCoro::Task<> forceStopEmbeddedRun() override
    {
        // Counted before the wait, so a test can see that the stop was asked for while it is still
        // pending.
        ++forceStops;
        // Holds the caller suspended until the test emits runEnded, which lets a test act between
        // the stop request and the end of the run.
        if (runStillEnding) {
            co_await nextSignal(this, &FakeRunActions::runEnded);
        }
    }

    QList<std::pair<QUrl, CorvelRunConfiguration>> runs;
    int forceStops = 0;
    // Read once, when the stop is called. Clearing it later does not release a stop already
    // waiting; the signal does.
    bool runStillEnding = false;

Q_SIGNALS:
    // The interrupted script's thread has ended.
    void runEnded();
};

// Starts no analysis and so produces no results. Repeated requests for one file are appended
// again, so the lists show how often and in which order they came.
class FakeAnalysis final : public CorvelWorkspaceAnalysis {
public:
    void scheduleSavedFileAnalysis(const QUrl& fileURL) override { saved.append(fileURL); }
    void scheduleLiveAnalysis(const QUrl& fileURL, CorvelEditorTextReader content) override
    {
        live.append({fileURL, std::move(content)});
    }
    void runProjectTask(CorvelProjectTask task) override { tasks.append(task); }
    QList<QUrl> saved;
    QList<CorvelProjectTask> tasks;
    // Each reader reads the buffer when the test calls it, as an analysis would when it starts.
    QList<std::pair<QUrl, CorvelEditorTextReader>> live;
};

class FakeVersionControl final : public CorvelWorkspaceVersionControl {
public:
    void refreshGitStatus() override { ++statusRefreshes; }
    void refreshGitBranches() override { ++branchRefreshes; }
    QCoro::Task<> loadGitLog() override
    {
        ++logLoads;
        co_return;
    }
    int statusRefreshes = 0;
    int logLoads = 0;
    int branchRefreshes = 0;
};

class FakeTerminals final : public CorvelWorkspaceTerminals {
public:
    void startTerminalSession(CorvelResultsSurface surface, bool) override
    {
        started.append(surface);
        // The identifier is derived from the surface, so a test can predict it. Starting the same
        // surface twice stores the same identifier again, while `started` grows by two.
        sessions.insert(surface, QStringLiteral("session-") + surface.rawValue());
    }
    std::optional<QString> stopTerminalSession(CorvelResultsSurface surface) override
    {
        // A stop is recorded even where no session exists.
        stopped.append(surface);
        if (!sessions.contains(surface)) {
            return std::nullopt;
        }
        // Takes the session out of the table, so the first stop returns its identifier and a
        // second one on the same surface returns nothing.
        return sessions.take(surface);
    }
    void debugSessionDidEnd(const std::optional<QString>& message) override { endedDebugSessions.append(message); }
    // Answers from a set that the test fills. Starting or stopping a session does not touch it, so
    // a surface can have a session and still count as not running.
    bool terminalIsRunning(CorvelResultsSurface surface) const override { return running.contains(surface); }
    void interruptTerminalSession(CorvelResultsSurface surface) override { interrupted.append(surface); }
    void clearTerminalOutput(CorvelResultsSurface surface) override { cleared.append(surface); }
    void runInPythonConsole(const CorvelConfiguredExecution& execution) override { consoleRuns.append(execution); }
    void refreshConsoleVariables() override { ++variableRefreshes; }
    void enqueueTerminalInput(const QByteArray& bytes, const QString& sessionID, CorvelResultsSurface surface) override
    {
        enqueued.append({bytes, sessionID, surface});
    }
    void reportOnDebugSurface(const QString& text) override { debugReports.append(text); }
    void startPdb(const CorvelConfiguredExecution& execution, const QString& message) override
    {
        pdbStarts.append({execution, message});
    }
    void startVisualDebugger(const CorvelConfiguredExecution& execution, const QString& adapterPath) override
    {
        visualStarts.append({execution, adapterPath});
    }

    struct Input {
        QByteArray bytes;
        QString sessionID;
        CorvelResultsSurface surface;
        // Compares bytes, session and surface together, so a test can compare the list of inputs
        // with an expected one in a single check.
        bool operator==(const Input&) const = default;
    };
    QList<Input> enqueued;
    QStringList debugReports;
    QList<std::pair<CorvelConfiguredExecution, QString>> pdbStarts;
    QList<std::pair<CorvelConfiguredExecution, QString>> visualStarts;
    QSet<CorvelResultsSurface> running;
    QHash<CorvelResultsSurface, QString> sessions;
    QList<CorvelResultsSurface> started;
    QList<CorvelResultsSurface> stopped;
    QList<std::optional<QString>> endedDebugSessions;
    QList<CorvelResultsSurface> interrupted;
    QList<CorvelResultsSurface> cleared;
    QList<CorvelConfiguredExecution> consoleRuns;
    int variableRefreshes = 0;
};

class FakeTests final : public CorvelWorkspaceTests {
public:
    void runTests(const QStringList& arguments, const QSet<QString>& selectedTests) override
    {
        runs.append({arguments, selectedTests});
    }
    // The stops in this class complete without suspending, so a caller awaiting one carries on at
    // once; the counters are the sole trace.
    QCoro::Task<> stopTests() override
    {
        ++stops;
        co_return;
    }
    void runCoverage(bool wholeProject) override { coverageRuns.append(wholeProject); }
    QCoro::Task<> stopCoverage() override
    {
        ++coverageStops;
        co_return;
    }
    void runProfiler() override { ++profilerRuns; }
    QCoro::Task<> stopProfiler() override
    {
        ++profilerStops;
        co_return;
    }
    QList<std::pair<QStringList, QSet<QString>>> runs;
    int stops = 0;
    QList<bool> coverageRuns;
    int coverageStops = 0;
    int profilerRuns = 0;
    int profilerStops = 0;
};

class FakeServices final : public CorvelWorkspaceServices {
public:
    void connectDocker() override { ++dockerConnections; }
    QCoro::Task<> refreshProjectEnvironment() override
    {
        ++environmentRefreshes;
        co_return;
    }
    int dockerConnections = 0;
    int environmentRefreshes = 0;
};

class FakeDebugSession final : public CorvelWorkspaceDebugSession {
public:
    void updateBreakpoints(const QList<CorvelBookmark>& breakpoints, const QUrl& fileURL) override
    {
        updates.append({breakpoints, fileURL});
    }
    State state() const override { return current; }
    // Counts the start but leaves the state alone. A test that needs a running or paused session
    // sets `current` itself.
    void start() override { ++starts; }
    void sendCommand(const QString& command) override { commands.append(command); }
    QList<std::pair<QList<CorvelBookmark>, QUrl>> updates;
    int starts = 0;
    QStringList commands;
    State current = State::idle;
};

// All three kinds of call go into one list of strings, so their relative order can be checked too.
// Package "pytest" shown as "Pytest" is recorded as "tool pytest Pytest".
class FakeEnvironmentSetup final : public CorvelWorkspaceEnvironmentSetup {
public:
    void prepareProjectEnvironment() override { calls.append(QStringLiteral("prepare")); }
    void installProjectDependencies() override { calls.append(QStringLiteral("dependencies")); }
    void installProjectTool(const QString& package, const QString& displayName) override
    {
        calls.append(QStringLiteral("tool ") + package + u' ' + displayName);
    }
    QStringList calls;
};

class FakeDetachedPanels final : public CorvelDetachedPanelHost {
public:
    void closePanelWindow(const QUuid& workspaceID, CorvelWorkspacePanelID panel) override
    {
        closed.append({workspaceID, panel});
    }
    QList<std::pair<QUuid, CorvelWorkspacePanelID>> closed;
};

// ---- The fixture ---------------------------------------------------------

// A project folder under a private temporary folder, the application
// folders the project store and the MCP state need, cleared user defaults,
// and fakes installed for every subsystem. The last model made gets the
// fakes; its own objects are reachable through the pointers below.
class WorkspaceFixture {
public:
    // `projectName` names the project folder.
    explicit WorkspaceFixture(const QString& projectName = QStringLiteral("Project")) : m_projectName(projectName)
    {
        CorvelUserDefaults& defaults = CorvelUserDefaults::standard();
        for (const QString& key : defaults.keys()) {
            defaults.remove(key);
        }
        // The store is shared by the process, so panels hidden by an earlier test would otherwise
        // carry over.
        CorvelWorkspacePanelVisibilityStore::shared().setHiddenPanels({});
        // Has to come before the assignments below, since a reset after them would undo the paths
        // they set.
        QelUrlUtility::resetValues();
        // The application folder lies beside the project folder, not inside it, so its files do
        // not turn up in the project's tree. A project must therefore not be named "app".
        const QString app = m_dir.filePath(QStringLiteral("app"));
        for (const QString& sub : {QStringLiteral("Bookmark"), QStringLiteral("Projects")}) {
            QDir().mkpath(app + u'/' + sub);
        }
        QelUrlUtility::appFolderURL = QUrl::fromLocalFile(app + u'/');
        QelUrlUtility::bookmarkURL = QUrl::fromLocalFile(app + QStringLiteral("/Bookmark/"));
        QelUrlUtility::projectsURL = QUrl::fromLocalFile(app + QStringLiteral("/Projects/"));
        QelUrlUtility::mcpStateURL = QUrl::fromLocalFile(app + QStringLiteral("/mcp-state.json"));
        {
            // The archive is loaded with the bookmark lock held, and after bookmarkURL is set,
            // because the load dereferences it. The inner scope releases the lock before the setup
            // goes on.
            QMutexLocker locker(&QelBookmark::shared().lock());
            QelBookmark::shared().loadArchive(*QelUrlUtility::bookmarkURL);
        }
        QDir().mkpath(projectPath());

        CorvelWorkspaceSubsystems& installed = CorvelWorkspaceSubsystems::installed();
        // Drops whatever an earlier fixture or test installed, so a subsystem not set below is at
        // its default.
        installed = CorvelWorkspaceSubsystems{};
        // Each factory keeps a reference to the fixture's pointer member, not a copy, so the
        // fixture must stay alive and in place for as long as models can be made.
        install(installed.runActions, runActions);
        install(installed.analysis, analysis);
        install(installed.versionControl, versionControl);
        install(installed.terminals, terminals);
        install(installed.tests, tests);
        install(installed.services, services);
        install(installed.debugSession, debugger);
        install(installed.environmentSetup, environmentSetup);
        // Made once here rather than per model, and shared with the installed subsystems, so
        // closings from several models of one fixture land in the same list.
        detachedPanels = std::make_shared<FakeDetachedPanels>();
        installed.detachedPanels = detachedPanels;
        // Reads the member at each call, so a test can switch autosave after the model has been
        // made.
        installed.autoSave = [this] { return autoSave; };
    }

    ~WorkspaceFixture()
    {
        // The factories and the autosave callback refer to this fixture, so they are removed
        // before its members go.
        CorvelWorkspaceSubsystems::installed() = CorvelWorkspaceSubsystems{};
        {
            // Releases the bookmark scopes under the lock while the paths and the temporary folder
            // still exist.
            QMutexLocker locker(&QelBookmark::shared().lock());
            QelBookmark::shared().stopAccessingAllScopes();
        }
        QelUrlUtility::resetValues();
        // What a window closed last wrote lands before its folder goes.
        CorvelFileWriter::waitForPendingWrites();
    }

    QString projectPath() const { return m_dir.filePath(m_projectName); }
    // With the default name, path("a/b.py") is Project/a/b.py under the temporary folder. The path
    // is only built; nothing needs to exist there.
    QString path(const QString& relative) const { return projectPath() + u'/' + relative; }
    QUrl url(const QString& relative) const { return QUrl::fromLocalFile(path(relative)); }
    QUrl projectURL() const { return QUrl::fromLocalFile(projectPath()); }
    QString root() const { return m_dir.path(); }

    void write(const QString& relative, const QByteArray& bytes) const { writeAt(path(relative), bytes); }
    static void writeAt(const QString& path, const QByteArray& bytes)
    {
        // Creates missing parent folders, so a test can write nested files directly.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        // A failing check marks the test as failed but returns from this helper alone; the caller
        // carries on.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), bytes.size());
    }
    QByteArray read(const QString& relative) const
    {
        QFile file(path(relative));
        // A file that is missing or cannot be opened reads as empty, just like an empty file; a
        // test that must tell them apart checks for existence.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Sets a file's modification time `seconds` away from now, so that an
    // outside change is seen whatever the file system's time resolution.
    static void touch(const QString& path, int seconds)
    {
        // utimes expects the access time first and the modification time second.
        struct timeval times[2];
        ::gettimeofday(&times[0], nullptr);
        // Shifts whole seconds and keeps the microseconds; a negative value moves the file into
        // the past. At 1000.4, a shift of -10 gives 990.4 for both times.
        times[0].tv_sec += seconds;
        times[1] = times[0];
        QCOMPARE(::utimes(QFile::encodeName(path).constData(), times), 0);
    }

    // A model for the project with the tree built and the helper's status
    // (no helper answers in tests) applied, so nothing arrives later.
    std::unique_ptr<CorvelNativeWorkspaceModel> makeModel()
    {
        // When a second model is made, the fixture's pointers move on to its fakes; a test that
        // still needs the first model's fakes must copy the pointers beforehand.
        auto model = std::make_unique<CorvelNativeWorkspaceModel>(projectURL());
        // Both conditions must hold at the same moment, because the tree and the helper status
        // arrive independently. The wait is limited to ten seconds.
        const bool settled = CorvelTest::waitFor(
            [&] { return !model->isTreeReloading() && model->helper().helperStatusChecked; }, 10000);
        // A timeout only warns and the model is still returned, so a later failure in the test may
        // have its cause here.
        if (!settled) {
            qWarning("the workspace model did not settle");
        }
        return model;
    }
    static void waitForTree(CorvelNativeWorkspaceModel& model)
    {
        // On a timeout the test is marked as failed and this helper returns, but the calling test
        // goes on running.
        QTRY_VERIFY(!model.isTreeReloading());
    }

    // Opens a file whose editor holds `text` (as a loaded editor reports it).
    static void openLoaded(CorvelNativeWorkspaceModel& model, const QUrl& url, const QString& text)
    {
        // The file is opened first so that the load report is for a document the model already
        // knows. The text comes from the caller and is not compared with the file on disk.
        model.openFile(url);
        model.editorDidLoadDocument(text, url);
    }

    bool autoSave = false;
    // This and the pointers below are null until a factory has run, and do not own their fakes.
    // They must not be used once the owner of the fake has destroyed it.
    FakeRunActions* runActions = nullptr;
    FakeAnalysis* analysis = nullptr;
    FakeVersionControl* versionControl = nullptr;
    FakeTerminals* terminals = nullptr;
    FakeTests* tests = nullptr;
    FakeServices* services = nullptr;
    FakeDebugSession* debugger = nullptr;
    FakeEnvironmentSetup* environmentSetup = nullptr;
    std::shared_ptr<FakeDetachedPanels> detachedPanels;

private:
    // A factory making a `Fake` for each model, the last one kept in `made`.
    template <typename Interface, typename Fake>
    static void install(CorvelWorkspaceSubsystems::Factory<Interface>& factory, Fake*& made)
    {
        factory = [&made](CorvelNativeWorkspaceModel&) -> std::unique_ptr<Interface> {
            auto fake = std::make_unique<Fake>();
            // The address is taken before ownership passes to the caller; the object stays where
            // it is, so the pointer remains valid for the fake's lifetime.
            made = fake.get();
            return fake;
        };
    }

    // Destroyed after the destructor's body has run, which is why pending writes are waited for
    // there; the folder is removed with it.
    QTemporaryDir m_dir;
    QString m_projectName;
};

// Waits until the shared helper client has no request left unanswered and
// the callers of the last answers have run: whatever a late answer does has
// been done.
inline bool waitForHelperAnswers(int milliseconds)
{
    // No pending request means only that the answers have arrived; callers may still be waiting
    // for their turn in the event loop.
    const bool answered = CorvelTest::waitFor(
        [] { return CorvelExternalHelperClient::shared().transport().pendingRequestCount() == 0; }, milliseconds);
    // Lets the work that is already due run. After a timeout this step is skipped and the result
    // is false.
    return answered && CorvelTest::passTimersDueWithin(0);
}

// A web editor coordinator registered in a model's bridge, holding `text`.
inline FakeWebCoordinator* attachWebEditor(CorvelNativeWorkspaceModel& model, const QString& text = {})
{
    auto* coordinator = new FakeWebCoordinator(&model);
    // The text is in place before the coordinator is registered, so a fetch made through the
    // bridge cannot see an empty buffer.
    coordinator->content = text;
    model.editorBridge().setCoordinator(coordinator);
    return coordinator;
}

// A model showing `name` (written with `onDisk`, loaded by the editor) in a
// web editor whose buffer holds `buffer`.
struct ShownFile {
    std::unique_ptr<CorvelNativeWorkspaceModel> model;
    FakeWebCoordinator* editor = nullptr;
    QUrl url;
};

inline ShownFile showFile(WorkspaceFixture& fixture, const QString& name, const QByteArray& onDisk, const QString& buffer)
{
    // Written before the model is made, so the first tree build already finds the file.
    fixture.write(name, onDisk);
    ShownFile shown{fixture.makeModel(), nullptr, fixture.url(name)};
    // The editor is registered before the file is opened, so requests made by opening it have a
    // coordinator to go to.
    shown.editor = attachWebEditor(*shown.model, buffer);
    // The load is reported with the text on disk, not the buffer, which gives the model its saved
    // text to compare later edits with.
    WorkspaceFixture::openLoaded(*shown.model, shown.url, QString::fromUtf8(onDisk));
    // Only a differing buffer is reported as an edit. With "a" on disk and "b" in the buffer, the
    // model hears of a load of "a" and then a change to "b"; with "a" in both, it hears of no
    // change.
    if (buffer != QString::fromUtf8(onDisk)) {
        shown.model->editorContentDidChange(buffer, shown.url);
    }
    return shown;
}
