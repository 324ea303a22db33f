// Compare with HEAD and Local History of a tab's file.
#include "CorvelNativeWorkspaceModel.h"

#include "CorvelJSONFile.h"
#include "CorvelLocalHistoryStore.h"
#include "CorvelRegularFile.h"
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

}  // namespace

// Blocks while it reads, so both callers here, readComparedTextLater and readSnapshotText, run it
// on a worker thread. It touches no member of the model. The result is either the whole text or an
// error whose description can go straight into a pane.
tl::expected<QString, CorvelError> CorvelNativeWorkspaceModel::readComparedText(const QString& path)
{
    // The limit goes to the reader itself, so an oversized file comes back as a refusal. 16 * 1024
    // * 1024 is 16777216 bytes, which the message below calls 16 MB.
    const auto bytes = CorvelRegularFile::contents(path, kComparedFileLimit);
    if (!bytes) {
        if (bytes.error().refusal == CorvelRegularFile::Refusal::tooLarge) {
            return tl::unexpected(CorvelError(
                CorvelError::kFileDomain, CorvelError::FileReadUnknown,
                QStringLiteral("The file “%1” is larger than 16 MB and cannot be compared.").arg(QFileInfo(path).fileName())));
        }
        // Any refusal other than the size, such as a read that fails, keeps the reader's own
        // error.
        return tl::unexpected(bytes.error().error);
    }
    // Bytes that are not UTF-8 give no text and become an error, so a binary file is never
    // compared as garbled characters.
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
    // The path is taken out before the worker starts, so the job owns a plain string and needs
    // neither the URL nor the model, which may be gone before the read ends.
    const QString path = file.toLocalFile();
    return QtConcurrent::run([path] { return CorvelNativeWorkspaceModel::readComparedText(path); });
}

// Whether the Local History pane shows something for `file`.
bool paneConcerns(const CorvelLocalHistoryState& state, const QUrl& file)
{
    // Only the pane's URL is standardized here, so `file` must already be standardized or the
    // comparison can miss.
    return state.phase != CorvelLocalHistoryState::Phase::hidden && state.fileURL &&
           CorvelDocumentDirtyTracker::standardized(*state.fileURL) == file;
}

// Returns a pointer into `state.snapshots`, so it holds only until that state is next replaced.
// Callers copy what they need before anything asynchronous. Null means the pane is not loaded or
// nothing listed matches the selection.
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

// `file` must already be standardized, since only the selected URL is brought to that form. With
// no file selected the answer is false.
bool CorvelNativeWorkspaceModel::isSelectedFile(const QUrl& file) const
{
    return m_documents.selectedFileURL && standardized(*m_documents.selectedFileURL) == file;
}

// ---- Working-tree diff ------------------------------------------------------------

void CorvelNativeWorkspaceModel::openGitChange(const CorvelExternalHelperClient::GitChange& change)
{
    // Git reports an untracked folder as one entry with a trailing slash, for instance "build/".
    // There is no single file to open for it.
    if (change.path.isEmpty() || change.path.endsWith(u'/')) {
        return;
    }
    // Git's path is relative, so it is joined to the project folder and then standardized. A path
    // with ".." parts is thereby resolved before the check that the file lies inside the project.
    const QUrl file = CorvelDocumentDirtyTracker::standardized(
        QUrl::fromLocalFile(CorvelDocumentDirtyTracker::standardized(m_projectURL).toLocalFile() + u'/' + change.path));
    if (!isURL(file, m_projectURL) || !QFileInfo::exists(file.toLocalFile())) {
        return;  // a deletion: nothing to open
    }
    const bool isNew = change.status.contains(u'?') || change.status.contains(u'A');
    // After a rename HEAD knows the file only by its old path, so that one is used for the
    // committed side. Without a rename both paths are the same.
    const QString originalPath = change.originalPath.value_or(change.path);
    // Taken before the question about unsaved changes, so the open request carries the number of
    // this selection however late the answer comes.
    const int generation = beginFileSelection();
    const QPointer<CorvelNativeWorkspaceModel> self(this);
    const QString path = change.path;
    confirmUnsavedChanges(file, true, [self, file, path, isNew, originalPath, generation] {
        // The answer may arrive much later, so the model is checked again. A directory also passes
        // the existence test above and is turned away here.
        if (!self || QFileInfo(file.toLocalFile()).isDir()) {
            return;
        }
        self->openDocument(OpenRequest{file, generation, std::nullopt, 1, true, [self, file, path, isNew, originalPath] {
                                           if (self) {
                                               self->showGitWorkingTreeDiff(file, path, isNew, originalPath);
                                           }
                                       }});
    });
}

void CorvelNativeWorkspaceModel::showGitWorkingTreeDiff(const QUrl& fileURL, const QString& path, bool isNew,
                                                        const QString& originalPath)
{
    // Each request takes a new number, and a result is published only while its number is still
    // current. If request 4 is still reading when request 5 starts, 4 finds 5 in the member and
    // drops its diff or error.
    const int generation = ++m_gitWorkingTreeDiffGeneration;
    // The history pane is hidden in the same update that shows the diff as loading, so observers
    // don't see both panes at once.
    updateVersionControl([&](CorvelWorkspaceVersionControlState& state) {
        state.localHistoryState = CorvelLocalHistoryState::hidden();
        state.gitWorkingTreeDiffState = {CorvelGitWorkingTreeDiffState::Phase::loading, fileURL, path, {}, {}};
    });
    // The lambda captures nothing and takes everything as parameters. Parameters are copied into
    // the coroutine frame, while captures would live in the temporary lambda object, which is
    // destroyed at the end of this statement, long before the awaits finish.
    [](QPointer<CorvelNativeWorkspaceModel> model, int generation, QUrl fileURL, QString path, bool isNew,
       QString originalPath) -> QCoro::Task<> {
        // Capturing by reference is fine here because `fail` and what it refers to live in the
        // same coroutine frame. It checks the model and the number itself, so a stale error cannot
        // replace a newer pane.
        const auto fail = [&](const QString& message) {
            if (model && model->m_gitWorkingTreeDiffGeneration == generation) {
                model->updateVersionControl([&](CorvelWorkspaceVersionControlState& state) {
                    state.gitWorkingTreeDiffState = {CorvelGitWorkingTreeDiffState::Phase::failed, fileURL, path,
                                                     message, {}};
                });
            }
        };
        // Stays empty for a new file, so the whole working text is compared with nothing.
        QString committed;
        if (!isNew) {
            auto head = co_await model->committedText(model->m_projectURL, originalPath);
            // The model can be destroyed during any await, so the pointer is tested after each one
            // before a member is used.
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
        // The comparison runs on a worker thread with its own copies of the inputs, so it depends
        // on neither the model nor this frame.
        QFuture<CorvelGitWorkingTreeDiff> building =
            QtConcurrent::run([fileURL, path, originalPath, committed, text = *working] {
                return CorvelGitWorkingTreeDiff(fileURL, path, originalPath, committed, text);
            });
        CorvelGitWorkingTreeDiff diff = co_await building;
        // Besides the number, the file must still be the selected one, or the diff would appear
        // over another tab's document.
        if (!model || model->m_gitWorkingTreeDiffGeneration != generation || !model->isSelectedFile(fileURL)) {
            co_return;
        }
        model->updateVersionControl([&](CorvelWorkspaceVersionControlState& state) {
            state.gitWorkingTreeDiffState = CorvelGitWorkingTreeDiffState::loaded(std::move(diff));
        });
    }(this, generation, standardized(fileURL), path, isNew, originalPath);
}

void CorvelNativeWorkspaceModel::closeGitWorkingTreeDiff()
{
    // Hiding the pane alone would not stop a load in progress. The new number makes its result
    // stale, so it cannot bring the pane back.
    ++m_gitWorkingTreeDiffGeneration;
    updateVersionControl([](CorvelWorkspaceVersionControlState& state) {
        state.gitWorkingTreeDiffState = CorvelGitWorkingTreeDiffState::hidden();
    });
}

// ---- Local History ------------------------------------------------------------

void CorvelNativeWorkspaceModel::showLocalHistory(const QUrl& url)
{
    // Standardized once here, because the selection and pane checks further on compare against
    // this form.
    const QUrl file = standardized(url);
    const int generation = beginFileSelection();
    const QPointer<CorvelNativeWorkspaceModel> self(this);
    confirmUnsavedChanges(file, true, [self, file, generation] {
        if (!self) {
            return;
        }
        self->openDocument(OpenRequest{file, generation, std::nullopt, 1, true, [self, file] {
                                           if (!self) {
                                               return;
                                           }
                                           // The diff pane gives way to the history, and the new
                                           // number keeps a diff still being built from
                                           // reappearing. It happens only once the document is
                                           // open, so a refused question leaves the diff as it
                                           // was.
                                           ++self->m_gitWorkingTreeDiffGeneration;
                                           self->updateVersionControl([](CorvelWorkspaceVersionControlState& state) {
                                               state.gitWorkingTreeDiffState =
                                                   CorvelGitWorkingTreeDiffState::hidden();
                                           });
                                           self->loadLocalHistory(file, self->relativePath(file));
                                       }});
    });
}

// There is no counter to advance as for the diff. A load waiting for the snapshot list or for a
// snapshot's text checks the pane's phase and file afterwards, finds it hidden and gives up.
void CorvelNativeWorkspaceModel::closeLocalHistory()
{
    updateVersionControl([](CorvelWorkspaceVersionControlState& state) {
        state.localHistoryState = CorvelLocalHistoryState::hidden();
    });
}

// Reads the file, lists its snapshots, publishes both and then loads the diff of the first one.
// The parameters are taken by value because the caller's arguments may be gone after the first
// await.
QCoro::Task<> CorvelNativeWorkspaceModel::loadLocalHistory(QUrl fileURL, QString path)
{
    const QPointer<CorvelNativeWorkspaceModel> self(this);
    const QUrl file = standardized(fileURL);
    using Phase = CorvelLocalHistoryState::Phase;
    QFuture<tl::expected<QString, CorvelError>> reading = readComparedTextLater(file);
    auto current = co_await reading;
    if (!self) {
        co_return;
    }
    if (!current) {
        // The error is shown only if the pane already concerns this file, so a failed read does
        // not replace the history of another one.
        if (paneConcerns(m_versionControlState.localHistoryState, file)) {
            updateVersionControl([&](CorvelWorkspaceVersionControlState& state) {
                state.localHistoryState = {Phase::failed, file, path, {}, {}, {}, current.error().localizedDescription(), {}};
            });
        }
        co_return;
    }
    // The user may have switched tabs during the read, and the pane follows the selected file.
    if (!isSelectedFile(file)) {
        co_return;
    }
    updateVersionControl([&](CorvelWorkspaceVersionControlState& state) {
        state.localHistoryState = {Phase::loading, file, path, {}, {}, {}, {}, {}};
    });
    auto listed = co_await m_localHistoryStore->snapshots(file, m_projectURL);
    // Closing the pane or turning it to another file while the list was fetched ends this load.
    if (!self || !paneConcerns(m_versionControlState.localHistoryState, file)) {
        co_return;
    }
    if (!listed) {
        updateVersionControl([&](CorvelWorkspaceVersionControlState& state) {
            state.localHistoryState = {Phase::failed, file, path, {}, {}, {}, listed.error().localizedDescription(), {}};
        });
        co_return;
    }
    // With no snapshots this stays empty: the pane is loaded with no selection and no diff is
    // requested.
    std::optional<QString> first;
    if (!listed->isEmpty()) {
        first = listed->first().contentHash;
    }
    // The text read at the start is stored as the pane's current text. Later selections are
    // compared with this copy, so they show the file as it was on disk when the history was
    // loaded, not the editor's buffer.
    updateVersionControl([&](CorvelWorkspaceVersionControlState& state) {
        state.localHistoryState = {Phase::loaded, file, path, *listed, first, *current, {}, {}};
    });
    if (first) {
        QCoro::Task<> diffing = loadLocalHistoryDiff(*first);
        co_await diffing;
    }
}

void CorvelNativeWorkspaceModel::selectLocalHistorySnapshot(const QString& id)
{
    const CorvelLocalHistoryState& current = m_versionControlState.localHistoryState;
    // An id that is not in the list is ignored, so the selection always names a listed snapshot.
    if (current.phase != CorvelLocalHistoryState::Phase::loaded ||
        std::none_of(current.snapshots.begin(), current.snapshots.end(),
                     [&](const CorvelLocalHistorySnapshot& snapshot) { return snapshot.contentHash == id; })) {
        return;
    }
    updateVersionControl([&](CorvelWorkspaceVersionControlState& state) {
        state.localHistoryState.selectedID = id;
        // The old diff belongs to the previous selection and is cleared together with the change,
        // so it is not shown under the new one.
        state.localHistoryState.diff = {};
    });
    // A task of its own: the selection is published before any reading.
    QTimer::singleShot(0, this, [this, id] { loadLocalHistoryDiff(id); });
}

QCoro::Task<> CorvelNativeWorkspaceModel::loadLocalHistoryDiff(QString id)
{
    const QPointer<CorvelNativeWorkspaceModel> self(this);
    // A copy, not a reference: the model's state can be replaced during the await, while this
    // method still needs the list and text it started with.
    const CorvelLocalHistoryState kept = m_versionControlState.localHistoryState;
    if (kept.phase != CorvelLocalHistoryState::Phase::loaded || kept.selectedID != id || !kept.fileURL) {
        co_return;
    }
    const auto at = std::find_if(kept.snapshots.begin(), kept.snapshots.end(),
                                 [&](const CorvelLocalHistorySnapshot& snapshot) { return snapshot.contentHash == id; });
    if (at == kept.snapshots.end()) {
        co_return;
    }
    // The iterator points into the constant copy, so the position is kept in order to reach the
    // same snapshot in the changeable copy below.
    const qsizetype index = at - kept.snapshots.begin();
    const QUrl file = *kept.fileURL;
    auto text = co_await readSnapshotText(file, id);
    if (!self) {
        co_return;
    }
    // Taken after the await, so it shows the state as it is now, against which the older copy is
    // checked.
    const CorvelLocalHistoryState& now = m_versionControlState.localHistoryState;
    if (text) {
        // If the user selected another snapshot meanwhile, this text is dropped, and that
        // selection's own task fills the pane.
        if (now.phase != CorvelLocalHistoryState::Phase::loaded || !paneConcerns(now, file) || now.selectedID != id) {
            co_return;
        }
        CorvelLocalHistoryState next = kept;
        // Copying and restoring both need this content, so they do nothing for a snapshot until
        // its text has been loaded here.
        next.snapshots[index].content = *text;
        const QString label = CorvelVCSDates::mediumDateTime(next.snapshots[index].savedAt);
        // The snapshot is the old side and the file's text the new side, so added lines are those
        // written since the snapshot. The save time stands where a Git diff passes the original
        // path.
        CorvelGitWorkingTreeDiff diff(file, kept.path, label, *text, kept.currentText);
        next.diff.diff = std::make_shared<const CorvelGitWorkingTreeDiff>(std::move(diff));
        updateVersionControl([&](CorvelWorkspaceVersionControlState& state) { state.localHistoryState = next; });
        co_return;
    }
    if (!paneConcerns(now, file)) {
        co_return;
    }
    // readSnapshotText gives this code both for a missing history folder and for a missing
    // snapshot file. The fresh list selects its first entry and calls this method again for it.
    if (text.error().domain() == CorvelError::kFileDomain && text.error().code() == CorvelError::FileReadNoSuchFile) {
        // The store removed the version meanwhile: list the versions afresh.
        QCoro::Task<> reloading = loadLocalHistory(file, now.path);
        co_await reloading;
        co_return;
    }
    // The new value is built in full before it is assigned, so the path can still be read from the
    // old state. The list, selection and current text are cleared with it.
    updateVersionControl([&](CorvelWorkspaceVersionControlState& state) {
        state.localHistoryState = {CorvelLocalHistoryState::Phase::failed, file, state.localHistoryState.path, {}, {},
                                   {}, text.error().localizedDescription(), {}};
    });
}

// A snapshot lies in the file's history folder under its id, so id "ab12" is read from
// "ab12.snapshot". The size and UTF-8 rules of readComparedText apply to it as well.
QCoro::Task<tl::expected<QString, CorvelError>> CorvelNativeWorkspaceModel::readSnapshotText(QUrl file, QString id)
{
    const std::optional<QUrl> folder = m_localHistoryStore->historyDirectory(file, m_projectURL);
    if (!folder) {
        co_return tl::unexpected(CorvelError::fileError(CorvelError::FileReadNoSuchFile, id + QStringLiteral(".snapshot")));
    }
    const QString path = folder->toLocalFile() + u'/' + id + QStringLiteral(".snapshot");
    QFuture<tl::expected<QString, CorvelError>> reading = QtConcurrent::run([path]() -> tl::expected<QString, CorvelError> {
        // Checked first so that a removed snapshot gets the code loadLocalHistoryDiff looks for,
        // which leads to a new list instead of a failed pane.
        if (!QFileInfo::exists(path)) {
            return tl::unexpected(CorvelError::fileError(CorvelError::FileReadNoSuchFile, path));
        }
        return CorvelNativeWorkspaceModel::readComparedText(path);
    });
    auto text = co_await reading;
    co_return text;
}

void CorvelNativeWorkspaceModel::copySelectedLocalHistorySnapshot()
{
    const CorvelLocalHistorySnapshot* snapshot = selectedLocalHistorySnapshot(m_versionControlState.localHistoryState);
    if (snapshot && snapshot->content) {
        copyTextToPasteboard(*snapshot->content);
    }
}

void CorvelNativeWorkspaceModel::restoreSelectedLocalHistorySnapshot()
{
    const CorvelLocalHistoryState& state = m_versionControlState.localHistoryState;
    const CorvelLocalHistorySnapshot* snapshot = selectedLocalHistorySnapshot(state);
    if (!snapshot || !snapshot->content || !state.fileURL) {
        return;
    }
    const QUrl file = standardized(*state.fileURL);
    if (!isSelectedFile(file)) {
        return;
    }
    // The id and the file are copied, because `snapshot` and `state` refer to model state that may
    // change before the question is answered.
    const QString id = snapshot->contentHash;
    const QPointer<CorvelNativeWorkspaceModel> self(this);
    // Unsaved edits: the question first, never an automatic save.
    confirmUnsavedChanges(file, false, [self, id, file] {
        if (self) {
            // Starts from the event loop, after the question's callback has returned. With the
            // model as context the timer does not fire once the model is gone.
            QTimer::singleShot(0, self, [self, id, file] { self->restoreLocalHistorySnapshot(id, file); });
        }
    });
}

// Overwrites the file on disk with the snapshot's text. Both texts are read first, and the file is
// written only if the request still stands and the two differ.
QCoro::Task<> CorvelNativeWorkspaceModel::restoreLocalHistorySnapshot(QString id, QUrl fileURL)
{
    const QPointer<CorvelNativeWorkspaceModel> self(this);
    const QUrl file = standardized(fileURL);
    // Uses the model's members, so after an await it may be called only once `self` has been
    // tested.
    const auto stillAsked = [&] {
        const CorvelLocalHistoryState& state = m_versionControlState.localHistoryState;
        return state.phase == CorvelLocalHistoryState::Phase::loaded && paneConcerns(state, file) &&
               state.selectedID == id && isSelectedFile(file);
    };
    if (!stillAsked()) {
        co_return;
    }
    const auto failed = [&](const CorvelError& error) {
        setErrorMessage(QStringLiteral("Could not restore Local History: ") + error.localizedDescription());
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
    // The reads take time, and the user may have typed, switched tabs or picked another snapshot
    // meanwhile. The restore then ends without writing, so the new edits are not lost.
    if (!stillAsked() || m_editor.isDirty) {
        co_return;
    }
    // If the file already holds the snapshot's text, nothing is recorded or written and only the
    // list is refreshed.
    if (*current != *saved) {
        auto recorded = co_await recordLocalHistorySnapshot(file, *saved);
        if (!self) {
            co_return;
        }
        // The history is recorded before the write, and a failure there stops the restore with the
        // file untouched.
        if (!recorded) {
            failed(recorded.error());
            co_return;
        }
        if (auto written = CorvelJSONFile::writeAtomically(file.toLocalFile(), saved->toUtf8()); !written) {
            failed(written.error());
            co_return;
        }
        // The disk now holds the restored text, so the saved text and the modification date are
        // brought in line with it before the editor is told to reload.
        m_dirtyTracker.markPersisted(*saved, file);
        recordModificationDate(file);
        m_editorBridge->reloadActiveDocument();
        reloadProjectTree();
    }
    // The pane still compares with the text from before the restore, so the list and that text are
    // loaded anew. This selects the first snapshot again.
    QCoro::Task<> reloading = loadLocalHistory(file, relativePath(file));
    co_await reloading;
}

// Turns the helper client's error into a CorvelError, so the diff's code handles a failed Git read
// and a failed disk read alike.
QCoro::Task<tl::expected<QString, CorvelError>> CorvelNativeWorkspaceModel::committedText(QUrl projectURL, QString path)
{
    auto committed = co_await CorvelExternalHelperClient::shared().gitFileAtHead(projectURL, path);
    if (!committed) {
        co_return tl::unexpected(committed.error().toCorvelError());
    }
    const QString text = *committed;
    co_return text;
}
