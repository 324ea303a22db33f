// The Git questions and changes of a project window: the status and the
// commit window's entries, branches, the navigator's changes, Compare with
// HEAD and the Local History pane.
#include "CorvelGitController.h"

#include "CorvelDocumentDirtyTracker.h"
#include "CorvelJSONFile.h"
#include "CorvelLocalHistoryStore.h"
#include "CorvelRegularFile.h"
#include "CorvelStateChange.h"
#include "CorvelVCSDates.h"

#include <QCoro/QCoroFuture>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent>

namespace {

// Text the diff panes read whole: past this the pane fails with a sentence
// instead of holding two huge texts and their rows.
constexpr qint64 kComparedFileLimit = 16 * 1024 * 1024;

// The committed text of a project path at HEAD, through the helper.
QCoro::Task<tl::expected<QString, CorvelError>> committedText(QUrl projectURL, QString path)
{
    // The helper has its own error type; it is turned into a CorvelError here so that callers
    // handle a failed HEAD read like a failed file read.
    auto committed = co_await CorvelExternalHelperClient::shared().gitFileAtHead(projectURL, path);
    if (!committed) {
        co_return tl::unexpected(committed.error().toCorvelError());
    }
    const QString text = *committed;
    co_return text;
}

}  // namespace


CorvelGitController::CorvelGitController(Window window, QObject* parent)
    : QObject(parent), m_window(std::move(window))
{
}

CorvelGitController::~CorvelGitController() = default;

// Takes ownership and destroys the object held before. Until one is set the pointer is null, which
// is why the methods below test it before they forward a call.
void CorvelGitController::setVersionControl(std::unique_ptr<CorvelWorkspaceVersionControl> versionControl)
{
    m_versionControl = std::move(versionControl);
}

// The single way this code writes m_state. changed() goes out when corvelChangeState reports true,
// so put all fields that belong together into one call: two calls could show listeners a half-made
// state.
void CorvelGitController::update(const std::function<void(CorvelWorkspaceVersionControlState&)>& change)
{
    if (corvelChangeState(m_state, change)) {
        Q_EMIT changed();
    }
}

// ---- Status, history and the commit window ----------------------------------------

void CorvelGitController::refreshGitStatus()
{
    if (m_versionControl) {
        m_versionControl->refreshGitStatus();
    }
}

QCoro::Task<> CorvelGitController::loadGitLog()
{
    if (m_versionControl) {
        co_await m_versionControl->loadGitLog();
    }
}

// Marks the status as outdated whatever the folder holds, but asks for a new one at once only
// where `.git` is a directory. Otherwise the mark stays for a later refresh.
void CorvelGitController::projectReloaded()
{
    ++m_gitStatusGeneration;
    update([](CorvelWorkspaceVersionControlState& state) { state.gitStatusNeedsRefresh = true; });
    if (QFileInfo(m_window.projectURL().toLocalFile() + QStringLiteral("/.git")).isDir()) {
        refreshGitStatus();
    }
}

void CorvelGitController::showCommitWindow()
{
    refreshGitStatus();
    if (m_versionControl) {
        m_versionControl->showCommitWindow();
    }
}

void CorvelGitController::showStatus(const QString& text)
{
    update([&](CorvelWorkspaceVersionControlState& state) { state.gitStatus = text; });
}

void CorvelGitController::setCommitMessage(const QString& text)
{
    update([&](CorvelWorkspaceVersionControlState& state) { state.gitCommitMessage = text; });
}

void CorvelGitController::setAmend(bool amend)
{
    update([&](CorvelWorkspaceVersionControlState& state) { state.gitAmend = amend; });
}

void CorvelGitController::setGitPathSelected(const QString& path, bool selected)
{
    update([&](CorvelWorkspaceVersionControlState& state) {
        if (selected) {
            state.selectedGitPaths.insert(path);
        } else {
            state.selectedGitPaths.remove(path);
        }
    });
}

void CorvelGitController::toggleGitPathSelected(const QString& path)
{
    setGitPathSelected(path, !m_state.selectedGitPaths.contains(path));
}

// Rebuilds the selection instead of adding to it, so paths that are no longer among the changes
// drop out. Conflicted files stay unticked: with changes a, b (conflict) and c, true gives {a, c};
// false gives the empty set.
void CorvelGitController::setAllGitChangesSelected(bool selected)
{
    update([&](CorvelWorkspaceVersionControlState& state) {
        state.selectedGitPaths.clear();
        if (selected) {
            for (const CorvelExternalHelperClient::GitChange& change : state.gitChanges) {
                if (!change.isConflict()) {
                    state.selectedGitPaths.insert(change.path);
                }
            }
        }
    });
}

// ---- Branches ---------------------------------------------------------------------

void CorvelGitController::presentBranchCreation()
{
    // The name is cleared in the same change that opens the prompt, so text left from an earlier
    // prompt doesn't reappear.
    update([](CorvelWorkspaceVersionControlState& state) {
        state.newGitBranchName.clear();
        state.gitBranchCreationPresented = true;
    });
}

void CorvelGitController::setNewBranchName(const QString& name)
{
    update([&](CorvelWorkspaceVersionControlState& state) { state.newGitBranchName = name; });
}

void CorvelGitController::dismissBranchCreation()
{
    update([](CorvelWorkspaceVersionControlState& state) { state.gitBranchCreationPresented = false; });
}

void CorvelGitController::createGitBranch()
{
    // A trimmed copy: " topic " creates "topic", and a name of blanks alone counts as empty. Being
    // a copy, it also stays valid through the state change that closes the prompt.
    const QString name = m_state.newGitBranchName.trimmed();
    if (name.isEmpty()) {
        return;
    }
    // Every refusal leaves the prompt open with the name typed; it closes
    // only when the branch is being created.
    if (m_versionControl && !m_versionControl->ensureHelperSupportsBranchOperations()) {
        return;
    }
    if (m_window.isDirty()) {
        m_window.showError(QStringLiteral("Save the active file before changing the Git working tree."));
        return;
    }
    dismissBranchCreation();
    if (m_versionControl) {
        m_versionControl->createBranch(name);
    }
}

// ---- Changes of the navigator -------------------------------------------------------

bool CorvelGitController::projectFolderIgnoresCase() const
{
    // Probed on the first question and kept in the optional for later calls, so the lookup of each
    // navigator row doesn't probe the disk again.
    if (!m_projectFolderIgnoresCase) {
        m_projectFolderIgnoresCase = m_window.probeIgnoresCase();
    }
    return *m_projectFolderIgnoresCase;
}

// Finds the change that concerns a file, as a copy the caller may keep. A rename answers to both
// names: for old.py renamed to new.py, either path finds the same entry. The first match in list
// order wins.
std::optional<CorvelExternalHelperClient::GitChange> CorvelGitController::gitChange(const QUrl& fileURL) const
{
    const QList<CorvelExternalHelperClient::GitChange>& changes = m_state.gitChanges;
    if (changes.isEmpty() || !m_window.isInProject(fileURL)) {
        return std::nullopt;
    }
    const QString path = m_window.relativePath(fileURL);
    if (path.isEmpty()) {
        return std::nullopt;  // the project folder itself
    }
    const auto find = [&](Qt::CaseSensitivity sensitivity) -> std::optional<CorvelExternalHelperClient::GitChange> {
        for (const CorvelExternalHelperClient::GitChange& change : changes) {
            if (change.path.compare(path, sensitivity) == 0 ||
                (change.originalPath && change.originalPath->compare(path, sensitivity) == 0)) {
                return change;
            }
        }
        return std::nullopt;
    };
    // The exact pass goes over the whole list before case is folded. With entries "Readme.md" and
    // "README.md", a question for "README.md" therefore gets its own entry and not the one that
    // happens to come first.
    if (auto exact = find(Qt::CaseSensitive)) {
        return exact;
    }
    // Git writes the spelling of its index, which may differ from the one on
    // disk only where the file system folds case.
    if (projectFolderIgnoresCase()) {
        return find(Qt::CaseInsensitive);
    }
    return std::nullopt;
}

// Does nothing while another Git operation runs, so that two operations don't change the working
// tree at the same time.
void CorvelGitController::discardGitChanges(const QString& path, const std::optional<QString>& originalPath)
{
    if (m_state.gitOperationInProgress || !m_versionControl) {
        return;
    }
    m_versionControl->discardGitChanges(path, originalPath);
}

// ---- Panes --------------------------------------------------------------------------

void CorvelGitController::hidePanes()
{
    // Hiding the pane isn't enough: a diff still loading would show it again when done. The raised
    // number makes that load drop its result.
    ++m_gitWorkingTreeDiffGeneration;
    update([](CorvelWorkspaceVersionControlState& state) {
        state.gitWorkingTreeDiffState = CorvelGitWorkingTreeDiffState::hidden();
        state.localHistoryState = CorvelLocalHistoryState::hidden();
    });
}

// Reads a whole file as strict UTF-8, or returns an error ready to show. It runs on worker threads
// as well, so it must not touch the controller's state.
tl::expected<QString, CorvelError> CorvelGitController::readComparedText(const QString& path)
{
    // The limit is handed to the reader, which refuses with tooLarge; that refusal gets a sentence
    // of its own, while other read errors pass through unchanged.
    const auto bytes = CorvelRegularFile::contents(path, kComparedFileLimit);
    if (!bytes) {
        if (bytes.error().refusal == CorvelRegularFile::Refusal::tooLarge) {
            return tl::unexpected(CorvelError(
                CorvelError::kFileDomain, CorvelError::FileReadUnknown,
                QStringLiteral("The file “%1” is larger than 16 MB and cannot be compared.").arg(QFileInfo(path).fileName())));
        }
        return tl::unexpected(bytes.error().error);
    }
    std::optional<QString> text = CorvelRegularFile::utf8Text(*bytes);
    if (!text) {
        // What the desktop says of a file that is not in the encoding asked for.
        return tl::unexpected(CorvelError(
            CorvelError::kFileDomain, 261,
            QStringLiteral("The file “%1” couldn’t be opened using text encoding Unicode (UTF-8).").arg(QFileInfo(path).fileName())));
    }
    return std::move(*text);
}

namespace {

// The strict read off the main thread.
QFuture<tl::expected<QString, CorvelError>> readComparedTextLater(const QUrl& file)
{
    // The path is taken out here and captured by value, so the worker holds its own copy and needs
    // nothing of the caller's.
    const QString path = file.toLocalFile();
    return QtConcurrent::run([path] { return CorvelGitController::readComparedText(path); });
}

// Whether the Local History pane shows something for `file`.
bool paneConcerns(const CorvelLocalHistoryState& state, const QUrl& file)
{
    // Only the state's URL is standardized here. `file` must come in standardized already, or the
    // same file under another spelling won't match.
    return state.phase != CorvelLocalHistoryState::Phase::hidden && state.fileURL &&
           CorvelDocumentDirtyTracker::standardized(*state.fileURL) == file;
}

// Returns a pointer into `state`, or null when no list is loaded or no version matches the
// selection. It is good only until the state next changes, so copy what is needed before any call
// that may update it.
const CorvelLocalHistorySnapshot* selectedLocalHistorySnapshot(const CorvelLocalHistoryState& state)
{
    if (state.phase != CorvelLocalHistoryState::Phase::loaded) {
        return nullptr;
    }
    for (const CorvelLocalHistorySnapshot& snapshot : state.snapshots) {
        if (state.selectedID == snapshot.id()) {
            return &snapshot;
        }
    }
    return nullptr;
}

}  // namespace

// Expects `file` standardized, like paneConcerns. Without a selected file the answer is false.
bool CorvelGitController::isSelectedFile(const QUrl& file) const
{
    const std::optional<QUrl> selected = m_window.selectedFileURL();
    return selected && CorvelDocumentDirtyTracker::standardized(*selected) == file;
}

// ---- Working-tree diff ------------------------------------------------------------

void CorvelGitController::openGitChange(const CorvelExternalHelperClient::GitChange& change)
{
    // A path ending in a slash is a folder, which is how Git lists an untracked directory; there
    // is no single text to compare.
    if (change.path.isEmpty() || change.path.endsWith(u'/')) {
        return;
    }
    // The path is joined to the project folder and standardized before the checks, so that they
    // judge the final location: "/p" and "src/a.py" give "/p/src/a.py".
    const QUrl file = CorvelDocumentDirtyTracker::standardized(
        QUrl::fromLocalFile(CorvelDocumentDirtyTracker::standardized(m_window.projectURL()).toLocalFile() + u'/' + change.path));
    if (!m_window.isInProject(file) || !QFileInfo::exists(file.toLocalFile())) {
        return;  // a deletion: nothing to open
    }
    // Untracked ("?") and added ("A") files are taken to have nothing at HEAD, so the diff won't
    // ask the helper for a committed text.
    const bool isNew = change.status.contains(u'?') || change.status.contains(u'A');
    // HEAD knows a renamed file by its old path; without a rename both paths are the same.
    const QString originalPath = change.originalPath.value_or(change.path);
    const QPointer<CorvelGitController> self(this);
    const QString path = change.path;
    // The diff starts from the callback, once the window has opened the file, because its result
    // is shown only for the selected file. The guarded pointer covers a controller destroyed
    // before then.
    m_window.openFile(file, true, [self, file, path, isNew, originalPath] {
        if (self) {
            self->showGitWorkingTreeDiff(file, path, isNew, originalPath);
        }
    });
}

// Publishes the loading state at once, then fetches the HEAD text, reads the file and builds the
// diff, one after the other without blocking the caller. Each call takes a new generation number,
// by which a slower earlier call recognizes that it is outdated.
void CorvelGitController::showGitWorkingTreeDiff(const QUrl& fileURL, const QString& path, bool isNew,
                                                        const QString& originalPath)
{
    const int generation = ++m_gitWorkingTreeDiffGeneration;
    update([&](CorvelWorkspaceVersionControlState& state) {
        state.localHistoryState = CorvelLocalHistoryState::hidden();
        state.gitWorkingTreeDiffState = {CorvelGitWorkingTreeDiffState::Phase::loading, fileURL, path, {}, {}};
    });
    // The coroutine lambda captures nothing and gets its data as parameters by value. Parameters
    // are copied into the coroutine's frame, whereas captures live in the temporary lambda object,
    // which is gone once the first suspension returns to the caller.
    [](QPointer<CorvelGitController> model, int generation, QUrl fileURL, QString path, bool isNew,
       QString originalPath) -> QCoro::Task<> {
        // Reports a failure only for the newest request. If file A started as generation 4 and
        // file B as 5, a late error of A finds 5 and leaves B's pane alone.
        const auto fail = [&](const QString& message) {
            if (model && model->m_gitWorkingTreeDiffGeneration == generation) {
                model->update([&](CorvelWorkspaceVersionControlState& state) {
                    state.gitWorkingTreeDiffState = {CorvelGitWorkingTreeDiffState::Phase::failed, fileURL, path,
                                                     message, {}};
                });
            }
        };
        QString committed;
        // For a new file the committed text stays empty, so the whole working text is compared
        // with nothing.
        if (!isNew) {
            auto head = co_await committedText(model->m_window.projectURL(), originalPath);
            // The controller may be destroyed during any co_await, so the pointer is tested after
            // each one before it is used again.
            if (!model) {
                co_return;
            }
            if (!head) {
                fail(head.error().localizedDescription());
                co_return;
            }
            committed = std::move(*head);
        }
        QFuture<tl::expected<QString, CorvelError>> reading = readComparedTextLater(fileURL);
        auto working = co_await reading;
        if (!model) {
            co_return;
        }
        if (!working) {
            fail(working.error().localizedDescription());
            co_return;
        }
        // Comparing two large texts takes time, so the diff is built on a worker thread too, from
        // copies of its inputs.
        QFuture<CorvelGitWorkingTreeDiff> building =
            QtConcurrent::run([fileURL, path, originalPath, committed, text = *working] {
                return CorvelGitWorkingTreeDiff(fileURL, path, originalPath, committed, text);
            });
        CorvelGitWorkingTreeDiff diff = co_await building;
        // The last test before publishing: the controller still exists, no newer request, close or
        // hide has raised the number, and the file is still the selected one.
        if (!model || model->m_gitWorkingTreeDiffGeneration != generation || !model->isSelectedFile(fileURL)) {
            co_return;
        }
        model->update([&](CorvelWorkspaceVersionControlState& state) {
            state.gitWorkingTreeDiffState = CorvelGitWorkingTreeDiffState::loaded(std::move(diff));
        });
    }(this, generation, CorvelDocumentDirtyTracker::standardized(fileURL), path, isNew, originalPath);
}

// Raises the generation before hiding, so that a load still under way can't bring the pane back.
void CorvelGitController::closeGitWorkingTreeDiff()
{
    ++m_gitWorkingTreeDiffGeneration;
    update([](CorvelWorkspaceVersionControlState& state) {
        state.gitWorkingTreeDiffState = CorvelGitWorkingTreeDiffState::hidden();
    });
}

// ---- Local History ------------------------------------------------------------

void CorvelGitController::showLocalHistory(const QUrl& url)
{
    const QUrl file = CorvelDocumentDirtyTracker::standardized(url);
    const QPointer<CorvelGitController> self(this);
    m_window.openFile(file, false, [self, file] {
        if (!self) {
            return;
        }
        // The two panes replace each other: the diff is cancelled and hidden before the history
        // loads, just as showGitWorkingTreeDiff hides the history.
        ++self->m_gitWorkingTreeDiffGeneration;
        self->update([](CorvelWorkspaceVersionControlState& state) {
            state.gitWorkingTreeDiffState = CorvelGitWorkingTreeDiffState::hidden();
        });
        self->loadLocalHistory(file, self->m_window.relativePath(file));
    });
}

// No generation is needed here: a version listing or a diff's snapshot read still under way finds
// the phase hidden and gives up.
void CorvelGitController::closeLocalHistory()
{
    update([](CorvelWorkspaceVersionControlState& state) {
        state.localHistoryState = CorvelLocalHistoryState::hidden();
    });
}

// Goes from the file's present text to the list of versions, then to the diff of the first one.
// URL and path are taken by value because the coroutine outlives the call; callers may pass parts
// of m_state that it then replaces.
QCoro::Task<> CorvelGitController::loadLocalHistory(QUrl fileURL, QString path)
{
    const QPointer<CorvelGitController> self(this);
    const QUrl file = CorvelDocumentDirtyTracker::standardized(fileURL);
    using Phase = CorvelLocalHistoryState::Phase;
    QFuture<tl::expected<QString, CorvelError>> reading = readComparedTextLater(file);
    auto current = co_await reading;
    if (!self) {
        co_return;
    }
    // The error is shown only where the pane already concerns this file; otherwise the state stays
    // as it was, and another file's history isn't replaced by this failure.
    if (!current) {
        if (paneConcerns(m_state.localHistoryState, file)) {
            update([&](CorvelWorkspaceVersionControlState& state) {
                state.localHistoryState = {Phase::failed, file, path, {}, {}, {}, current.error().localizedDescription(), {}};
            });
        }
        co_return;
    }
    // The user may have moved to another file during the read; its pane must not be overwritten.
    if (!isSelectedFile(file)) {
        co_return;
    }
    // The loading state already carries the file, which is how the check after the listing tells
    // that the pane still waits for this one.
    update([&](CorvelWorkspaceVersionControlState& state) {
        state.localHistoryState = {Phase::loading, file, path, {}, {}, {}, {}, {}};
    });
    auto listed = co_await m_window.localHistoryStore().snapshots(file, m_window.projectURL());
    if (!self || !paneConcerns(m_state.localHistoryState, file)) {
        co_return;
    }
    if (!listed) {
        update([&](CorvelWorkspaceVersionControlState& state) {
            state.localHistoryState = {Phase::failed, file, path, {}, {}, {}, listed.error().localizedDescription(), {}};
        });
        co_return;
    }
    // Stays unset when there are no versions: the pane is then loaded with an empty list, no
    // selection and no diff.
    std::optional<QString> first;
    if (!listed->isEmpty()) {
        first = listed->first().contentHash;
    }
    // The file's text goes into the state with the list, so that a later choice of version can be
    // compared without reading the file again.
    update([&](CorvelWorkspaceVersionControlState& state) {
        state.localHistoryState = {Phase::loaded, file, path, *listed, first, *current, {}, {}};
    });
    if (first) {
        QCoro::Task<> diffing = loadLocalHistoryDiff(*first);
        co_await diffing;
    }
}

// Ignores an id that isn't in the loaded list. Otherwise it publishes the new selection with an
// empty diff, so the previous version's diff doesn't stand under the new choice, and leaves the
// reading to loadLocalHistoryDiff.
void CorvelGitController::selectLocalHistorySnapshot(const QString& id)
{
    const CorvelLocalHistoryState& current = m_state.localHistoryState;
    if (current.phase != CorvelLocalHistoryState::Phase::loaded ||
        std::none_of(current.snapshots.begin(), current.snapshots.end(),
                     [&](const CorvelLocalHistorySnapshot& snapshot) { return snapshot.contentHash == id; })) {
        return;
    }
    update([&](CorvelWorkspaceVersionControlState& state) {
        state.localHistoryState.selectedID = id;
        state.localHistoryState.diff = {};
    });
    // A task of its own: the selection is published before any reading.
    QTimer::singleShot(0, this, [this, id] { loadLocalHistoryDiff(id); });
}

// Reads one version's text, stores it in that version's entry and builds its diff against the
// file's text as read when the list was loaded.
QCoro::Task<> CorvelGitController::loadLocalHistoryDiff(QString id)
{
    const QPointer<CorvelGitController> self(this);
    // A full copy, since m_state may be replaced while the text is read. The index found below
    // belongs to this copy's list and is used on it again afterwards.
    const CorvelLocalHistoryState kept = m_state.localHistoryState;
    if (kept.phase != CorvelLocalHistoryState::Phase::loaded || kept.selectedID != id || !kept.fileURL) {
        co_return;
    }
    const auto at = std::find_if(kept.snapshots.begin(), kept.snapshots.end(),
                                 [&](const CorvelLocalHistorySnapshot& snapshot) { return snapshot.contentHash == id; });
    if (at == kept.snapshots.end()) {
        co_return;
    }
    const qsizetype index = at - kept.snapshots.begin();
    const QUrl file = *kept.fileURL;
    auto text = co_await readSnapshotText(file, id);
    if (!self) {
        co_return;
    }
    // Looks at the state anew after the read. If version 1 was chosen and then version 2, the text
    // of version 1 arrives with version 2 selected and is dropped.
    const CorvelLocalHistoryState& now = m_state.localHistoryState;
    if (text) {
        if (now.phase != CorvelLocalHistoryState::Phase::loaded || !paneConcerns(now, file) || now.selectedID != id) {
            co_return;
        }
        CorvelLocalHistoryState next = kept;
        // With its content filled in, the version can be copied or restored; both methods refuse
        // one without it.
        next.snapshots[index].content = *text;
        const QString label = CorvelVCSDates::mediumDateTime(next.snapshots[index].savedAt);
        CorvelGitWorkingTreeDiff diff(file, kept.path, label, *text, kept.currentText);
        // Shared and const, so copies of the state share one diff instead of duplicating its rows.
        next.diff.diff = std::make_shared<const CorvelGitWorkingTreeDiff>(std::move(diff));
        update([&](CorvelWorkspaceVersionControlState& state) { state.localHistoryState = next; });
        co_return;
    }
    if (!paneConcerns(now, file)) {
        co_return;
    }
    // Just this domain and code, which readSnapshotText returns for an absent snapshot, leads to a
    // new listing. Any other error, such as text that isn't UTF-8, ends in the failed state below.
    if (text.error().domain() == CorvelError::kFileDomain && text.error().code() == CorvelError::FileReadNoSuchFile) {
        // The store removed the version meanwhile: list the versions afresh.
        QCoro::Task<> reloading = loadLocalHistory(file, now.path);
        co_await reloading;
        co_return;
    }
    update([&](CorvelWorkspaceVersionControlState& state) {
        state.localHistoryState = {CorvelLocalHistoryState::Phase::failed, file, state.localHistoryState.path, {}, {},
                                   {}, text.error().localizedDescription(), {}};
    });
}

// Reads a version from the file's history folder, under the same size and encoding rules as the
// file itself. Id "ab12" is looked up as "ab12.snapshot".
QCoro::Task<tl::expected<QString, CorvelError>> CorvelGitController::readSnapshotText(QUrl file, QString id)
{
    const std::optional<QUrl> folder = m_window.localHistoryStore().historyDirectory(file, m_window.projectURL());
    // No history folder gives the same error as a missing snapshot, so callers need to handle one
    // case only.
    if (!folder) {
        co_return tl::unexpected(CorvelError::fileError(CorvelError::FileReadNoSuchFile, id + QStringLiteral(".snapshot")));
    }
    const QString path = folder->toLocalFile() + u'/' + id + QStringLiteral(".snapshot");
    QFuture<tl::expected<QString, CorvelError>> reading = QtConcurrent::run([path]() -> tl::expected<QString, CorvelError> {
        // Tested first so that an absent file yields exactly the code on which
        // loadLocalHistoryDiff lists the versions again.
        if (!QFileInfo::exists(path)) {
            return tl::unexpected(CorvelError::fileError(CorvelError::FileReadNoSuchFile, path));
        }
        return CorvelGitController::readComparedText(path);
    });
    auto text = co_await reading;
    co_return text;
}

// Copies nothing while the chosen version's text has not been read yet.
void CorvelGitController::copySelectedLocalHistorySnapshot()
{
    const CorvelLocalHistorySnapshot* snapshot = selectedLocalHistorySnapshot(m_state.localHistoryState);
    if (snapshot && snapshot->content) {
        m_window.copyText(*snapshot->content);
    }
}

// Checks that the chosen version has its text and that its file is the selected one, then asks
// about unsaved edits; the work itself is in restoreLocalHistorySnapshot.
void CorvelGitController::restoreSelectedLocalHistorySnapshot()
{
    const CorvelLocalHistoryState& state = m_state.localHistoryState;
    const CorvelLocalHistorySnapshot* snapshot = selectedLocalHistorySnapshot(state);
    if (!snapshot || !snapshot->content || !state.fileURL) {
        return;
    }
    const QUrl file = CorvelDocumentDirtyTracker::standardized(*state.fileURL);
    if (!isSelectedFile(file)) {
        return;
    }
    // `snapshot` points into m_state, which may change while the question is open, so the id is
    // copied for the callback.
    const QString id = snapshot->contentHash;
    const QPointer<CorvelGitController> self(this);
    // Unsaved edits: the question first, never an automatic save.
    m_window.confirmUnsavedChanges(file, [self, id, file] {
        if (self) {
            // Starts from the event loop, after the window's callback has returned; the controller
            // as context cancels the call if it is destroyed first.
            QTimer::singleShot(0, self, [self, id, file] { self->restoreLocalHistorySnapshot(id, file); });
        }
    });
}

// Reads the version and the file from disk, records the history, writes the file, tells the window
// and reloads the pane, in this order. An error stops it with a message, and the later steps don't
// run.
QCoro::Task<> CorvelGitController::restoreLocalHistorySnapshot(QString id, QUrl fileURL)
{
    const QPointer<CorvelGitController> self(this);
    const QUrl file = CorvelDocumentDirtyTracker::standardized(fileURL);
    // True while the pane still shows this file with this version chosen and the file is selected.
    // It reads members, so after a co_await it may be called only once `self` has been tested.
    const auto stillAsked = [&] {
        const CorvelLocalHistoryState& state = m_state.localHistoryState;
        return state.phase == CorvelLocalHistoryState::Phase::loaded && paneConcerns(state, file) &&
               state.selectedID == id && isSelectedFile(file);
    };
    if (!stillAsked()) {
        co_return;
    }
    const auto failed = [&](const CorvelError& error) {
        m_window.showError(QStringLiteral("Could not restore Local History: ") + error.localizedDescription());
    };
    auto saved = co_await readSnapshotText(file, id);
    if (!self) {
        co_return;
    }
    if (!saved) {
        failed(saved.error());
        co_return;
    }
    QFuture<tl::expected<QString, CorvelError>> reading = readComparedTextLater(file);
    auto current = co_await reading;
    if (!self) {
        co_return;
    }
    if (!current) {
        failed(current.error());
        co_return;
    }
    // Asked again because the reads took time: if the user has typed, switched files or chosen
    // another version meanwhile, the restore ends without touching the file.
    if (!stillAsked() || m_window.isDirty()) {
        co_return;
    }
    // When the file already holds the version's text, nothing is recorded or written and only the
    // list is reloaded.
    if (*current != *saved) {
        // Recording comes before writing: if the history can't be recorded, the file keeps its
        // present text.
        auto recorded = co_await m_window.recordLocalHistorySnapshot(file, *saved);
        if (!self) {
            co_return;
        }
        if (!recorded) {
            failed(recorded.error());
            co_return;
        }
        if (auto written = CorvelJSONFile::writeAtomically(file.toLocalFile(), saved->toUtf8()); !written) {
            failed(written.error());
            co_return;
        }
        // Told only after a successful write, with the text now on disk.
        m_window.fileRewritten(file, *saved);
    }
    // The list held by the pane predates the restore, and so does its copy of the file's text.
    // Reloading renews both and selects the first version again.
    QCoro::Task<> reloading = loadLocalHistory(file, m_window.relativePath(file));
    co_await reloading;
}

#include "moc_CorvelGitController.cpp"
