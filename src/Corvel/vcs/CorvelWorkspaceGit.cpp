/*
 * Runs a project's Git work through the helper client and writes the outcome into the state that
 * the model's Git controller holds. A user action passes its checks, runGitOperation() marks the
 * state busy, and runOperation() awaits the body, shows a failure and, if asked, refreshes files
 * and status. Status readings go separately from refreshGitStatus() through loadGitStatus() to
 * applyGitStatus(), one at a time. Much of this is coroutines: the object may be gone after a
 * co_await, so a QPointer is tested before members are used again. Branch, remote URL and proposed
 * commit message come straight from the .git folder.
 */
#include "CorvelWorkspaceGit.h"

#include "CorvelDocumentDirtyTracker.h"
#include "CorvelGitRules.h"
#include "CorvelLocalHistoryStore.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelRegularFile.h"
#include "CorvelToolOutput.h"

#include <QCoro/QCoroFuture>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Null means the shared client. The pointer is borrowed: nothing here deletes it, so an object
// passed to setClient() has to live until another value is set.
CorvelExternalHelperClient* g_client = nullptr;

// The two small files of the Git folder read here.
constexpr qint64 kGitFileLimit = 1024 * 1024;

// Reads a file below the project's .git folder, with kGitFileLimit as the size limit. A file that
// cannot be read gives nullopt, which the callers treat as a missing value and not as an error to
// show.
std::optional<QString> readGitFile(const QUrl& projectURL, const QString& name)
{
    const auto bytes = CorvelRegularFile::contents(projectURL.toLocalFile() + u"/.git/"_s + name, kGitFileLimit);
    if (!bytes) {
        return std::nullopt;
    }
    return CorvelRegularFile::utf8Text(*bytes, CorvelRegularFile::ByteOrderMark::kept);
}

// Wraps a helper error as the unexpected side of a Result, the form in which runOperation() picks
// it up and shows it.
CorvelWorkspaceGit::Result failure(const CorvelExternalHelperError& error)
{
    return tl::unexpected(error);
}

}  // namespace

CorvelWorkspaceGit::CorvelWorkspaceGit(CorvelNativeWorkspaceModel& model)
    : m_model(&model)
{
}

CorvelWorkspaceGit::~CorvelWorkspaceGit() = default;

// Registers two process-wide hooks: one makes this object for a workspace model, the other
// forwards toolbar requests to the object of the model they came from.
void CorvelWorkspaceGit::install()
{
    CorvelWorkspaceSubsystems::installed().versionControl = [](CorvelNativeWorkspaceModel& model) {
        return std::make_unique<CorvelWorkspaceGit>(model);
    };
    CorvelWorkspaceToolbarHooks::installed().runGitOperation = [](CorvelNativeWorkspaceModel& model,
                                                                  const CorvelGitOperationRequest& request) {
        // A model whose version control is missing or of another class gives null here, and the
        // request is dropped.
        if (CorvelWorkspaceGit* git = of(model)) {
            git->run(request);
        }
    };
}

// Recovers the concrete type from the interface the controller holds. The result can be null, so
// callers have to test it.
CorvelWorkspaceGit* CorvelWorkspaceGit::of(CorvelNativeWorkspaceModel& model)
{
    return dynamic_cast<CorvelWorkspaceGit*>(model.git().versionControl());
}

CorvelExternalHelperClient& CorvelWorkspaceGit::client()
{
    return g_client ? *g_client : CorvelExternalHelperClient::shared();
}

void CorvelWorkspaceGit::setClient(CorvelExternalHelperClient* client)
{
    g_client = client;
}

// Returns the controller's live state, not a copy. A value that must stay the same across an
// update() or a co_await has to be copied first, as performGitContinue() does with the commit
// message.
const CorvelWorkspaceVersionControlState& CorvelWorkspaceGit::state() const
{
    return m_model->git().state();
}

// Hands the change to the controller that holds the state. Fields that belong together are changed
// in one call, so that they are not passed on half updated.
void CorvelWorkspaceGit::update(const std::function<void(CorvelWorkspaceVersionControlState&)>& change)
{
    m_model->git().update(change);
}

void CorvelWorkspaceGit::setStatus(const QString& text)
{
    update([&](CorvelWorkspaceVersionControlState& git) { git.gitStatus = text; });
}

// Drops the paths and the operation together, since commitGitChanges() looks at both: a leftover
// operation would turn the next commit into a continue.
void CorvelWorkspaceGit::clearConflicts()
{
    update([](CorvelWorkspaceVersionControlState& git) {
        git.gitConflictPaths.clear();
        git.gitConflictOperation.reset();
    });
}

// Tests for an entry of whatever kind, because .git is a plain file in linked worktrees and
// submodules. The link test is separate since exists() follows a link and is false when its target
// is gone.
bool CorvelWorkspaceGit::hasRepositoryEntry() const
{
    const QFileInfo entry(m_model->projectURL().toLocalFile() + u"/.git"_s);
    return entry.exists() || entry.isSymLink();
}

QString CorvelWorkspaceGit::lastPathComponent(const QString& path)
{
    QString trimmed = path;
    // Git lists an untracked folder with a trailing slash: "src/lib/" gives "lib" here, where
    // section() alone would give an empty string.
    while (trimmed.endsWith(u'/')) {
        trimmed.chop(1);
    }
    return trimmed.section(u'/', -1);
}

bool CorvelWorkspaceGit::isStaged(const GitChange& change)
{
    return !change.status.isEmpty() && change.status.at(0) != u' ' && change.status.at(0) != u'?';
}

// ---- Operations -------------------------------------------------------------

void CorvelWorkspaceGit::runGitOperation(const QString& progressText, bool refreshAfter, Body body)
{
    // One operation runs at a time; a second request is dropped without a message, not queued. The
    // flag is set below before the coroutine starts, so a call made during the first wait is
    // already turned away.
    if (state().gitOperationInProgress) {
        return;
    }
    // Details of an earlier failure go now, so that they do not stand beside the new progress
    // text.
    m_failureDetails.clear();
    update([&](CorvelWorkspaceVersionControlState& git) {
        git.gitOperationInProgress = true;
        git.gitStatus = progressText;
    });
    runOperation(refreshAfter, std::move(body));
}

// Awaits the body, then settles the status text and the busy flag. The body is taken by value so
// that the function and its captures stay in this coroutine's frame during the wait. If the object
// is destroyed meanwhile, nothing more is written.
QCoro::Task<> CorvelWorkspaceGit::runOperation(bool refreshAfter, Body body)
{
    QPointer<CorvelWorkspaceGit> self(this);
    const Result result = co_await body();
    if (!self || !self->m_model) {
        co_return;
    }
    std::optional<QString> failureText;
    if (!result) {
        // Git's text of several lines stands beside a status line that reads as one.
        const ReadableFailure readable = readableFailure(result.error().message());
        failureText = readable.summary;
        self->m_failureDetails = readable.details;
        self->setStatus(*failureText);
    }
    if (refreshAfter) {
        co_await self->refreshAfterGitOperation();
        if (!self || !self->m_model) {
            co_return;
        }
        // While conflicts remain their summary stands in for the error.
        if (failureText && self->state().gitConflictPaths.isEmpty()) {
            // The refresh may have written its own summary, such as "2 changed files", over the
            // error, so the error is put back.
            self->setStatus(*failureText);
        }
    }
    if (failureText) {
        // Counted after the refresh: a status reading that began earlier and ends later finds a
        // different number than at its start and leaves the error text in place.
        ++self->m_operationsFailed;
    }
    // Cleared last, so that a new operation cannot start while the refresh is still under way.
    self->update([](CorvelWorkspaceVersionControlState& git) { git.gitOperationInProgress = false; });
}

// Brings the window in line with a working tree that Git may have rewritten. The diff, tree,
// selected file and Local History pane are dealt with before the wait, and what depends on Git's
// answer after it.
QCoro::Task<> CorvelWorkspaceGit::refreshAfterGitOperation()
{
    QPointer<CorvelWorkspaceGit> self(this);
    m_model->git().closeGitWorkingTreeDiff();
    m_model->reloadProjectTree();
    reconcileSelectedFile();
    reloadLocalHistoryPane();
    const auto changes = co_await client().gitStatus(m_model->projectURL());
    if (!self || !self->m_model) {
        co_return;
    }
    // A failed status reading leaves the earlier changes in the state; head, history and branches
    // are read below in either case.
    if (changes) {
        self->applyGitStatus(*changes);
        if (!self->state().gitConflictPaths.isEmpty()) {
            self->m_model->showToolWindow(CorvelToolWindowID::commit);
        }
    }
    self->readGitHead();
    self->loadGitHistory();
    self->refreshGitBranches();
}

// Settles the selected file against the disk: if it is gone it is closed, if it has unsaved edits
// the user is prompted, otherwise it is reloaded. Existence is tested first, so that the other two
// cases can count on a file to read.
void CorvelWorkspaceGit::reconcileSelectedFile()
{
    const std::optional<QUrl> selected = m_model->selectedFileURL();
    if (!selected) {
        return;
    }
    const QUrl file = CorvelDocumentDirtyTracker::standardized(*selected);
    if (!QFileInfo::exists(file.toLocalFile())) {
        m_model->closeFile(*selected);
    } else if (m_model->isDirty()) {
        // The user decides between the Git version and the edits.
        m_model->updatePrompts([&](CorvelWorkspacePromptState& prompts) { prompts.gitFileReloadConflictURL = file; });
    } else {
        m_model->reloadFileFromDisk(file);
    }
}

void CorvelWorkspaceGit::reloadLocalHistoryPane()
{
    // Its "Current" side is the file as Git left it.
    const CorvelLocalHistoryState& history = state().localHistoryState;
    if (history.phase == CorvelLocalHistoryState::Phase::hidden || !history.fileURL) {
        return;
    }
    // The task is not awaited. A QCoro task starts at once and runs on after its task object is
    // gone, so the pane is filled later without holding up the caller.
    QCoro::Task<> reloading = m_model->git().loadLocalHistory(*history.fileURL, history.path);
    Q_UNUSED(reloading)
}

// Splits Git's text into a one-line summary and the whole text as details. A text with a single
// line becomes the summary and has no details. For longer texts a rejected push gets a fixed
// sentence; otherwise the first "fatal: " or "error: " line is used, and without one the first
// line.
CorvelWorkspaceGit::ReadableFailure CorvelWorkspaceGit::readableFailure(const QString& text)
{
    const QString whole = text.trimmed();
    QStringList lines = whole.split(u'\n');
    for (QString& line : lines) {
        line = line.trimmed();
    }
    lines.removeAll(QString());
    if (lines.size() <= 1) {
        return {whole, {}};
    }
    // Tested before the prefix search, because a rejected push also prints an "error: " line,
    // which would win there and say less about what to do.
    if (whole.contains(u"[rejected]"_s) || whole.contains(u"Updates were rejected"_s)) {
        return {u"Push rejected: the remote branch has commits that are not here yet. Pull, then push again."_s, whole};
    }
    // Git's own sentence ("error: …", "fatal: …") with the names it lists
    // below it, indented.
    const QStringList raw = whole.split(u'\n');
    for (qsizetype i = 0; i < raw.size(); ++i) {
        // The untrimmed lines are searched, as the indent marks the names that belong to a
        // sentence. With "error: Files would be overwritten:" followed by tab-indented a.txt and
        // b.txt, the summary is "Files would be overwritten: a.txt, b.txt".
        for (const QString& prefix : {u"fatal: "_s, u"error: "_s}) {
            const QString line = raw.at(i).trimmed();
            // The size test makes sure that there is a first character to put in upper case below.
            if (!line.startsWith(prefix) || line.size() <= prefix.size()) {
                continue;
            }
            QString summary = line.mid(prefix.size());
            summary[0] = summary[0].toUpper();
            QStringList listed;
            // The list ends at the first line without an indent, so advice that Git prints after
            // the names stays out of the summary.
            for (qsizetype j = i + 1; j < raw.size() && (raw.at(j).startsWith(u'\t') || raw.at(j).startsWith(u' '));
                 ++j) {
                if (!raw.at(j).trimmed().isEmpty()) {
                    listed.append(raw.at(j).trimmed());
                }
            }
            if (!listed.isEmpty()) {
                summary += u' ' + listed.join(u", "_s);
            }
            return {summary, whole};
        }
    }
    return {lines.first(), whole};
}

// Turns a toolbar request into a body for runGitOperation(); progress text and refresh flag come
// from the request. The bodies capture copies, because the request is a reference that need not
// outlive this call.
void CorvelWorkspaceGit::run(const CorvelGitOperationRequest& request)
{
    using Kind = CorvelGitOperationRequest::Kind;
    QPointer<CorvelWorkspaceGit> self(this);
    Body body;
    switch (request.kind) {
    case Kind::initializeRepository:
        body = [self] { return self->initializeGitRepository(); };
        break;
    case Kind::fetch:
        body = [self] { return self->fetchFromRemote(); };
        break;
    case Kind::pull:
    case Kind::pullWithRebase: {
        const bool rebase = request.kind == Kind::pullWithRebase;
        body = [self, rebase] { return self->pullFromRemote(rebase); };
        break;
    }
    case Kind::push:
        body = [self] { return self->pushToRemote(); };
        break;
    case Kind::abortMerge:
    case Kind::abortRebase:
    case Kind::abortCherryPick: {
        // The case labels let in three kinds, so what is neither rebase nor cherry-pick is a
        // merge.
        const auto operation = request.kind == Kind::abortRebase       ? CorvelGitConflictOperation::rebase
                               : request.kind == Kind::abortCherryPick ? CorvelGitConflictOperation::cherryPick
                                                                       : CorvelGitConflictOperation::merge;
        body = [self, operation] { return self->abortGitConflictOperation(operation); };
        break;
    }
    case Kind::switchBranch:
    case Kind::mergeBranch: {
        // Left before runGitOperation(), so a request without a branch does not touch the state.
        if (!request.branch) {
            return;
        }
        const GitBranch branch = *request.branch;
        const bool merge = request.kind == Kind::mergeBranch;
        body = [self, branch, merge] { return merge ? self->mergeBranchBody(branch) : self->checkoutBranch(branch); };
        break;
    }
    }
    runGitOperation(request.progressText, request.refresh, std::move(body));
}

// Commits the selection or, while an operation is stopped, continues that operation instead.
// Unresolved conflicts bar both ways, so they are tested first.
void CorvelWorkspaceGit::commitGitChanges()
{
    if (!state().gitConflictPaths.isEmpty()) {
        setStatus(u"Resolve conflicts before committing"_s);
        return;
    }
    QPointer<CorvelWorkspaceGit> self(this);
    // A stopped merge, rebase or cherry-pick is continued, never committed
    // past: a plain commit would land on its detached HEAD and leave it midway.
    if (const std::optional<CorvelGitConflictOperation> operation = state().gitConflictOperation) {
        if (!ensureHelperSupportsBranchOperations()) {
            return;
        }
        // Asks for the full refresh, since a continued rebase can rewrite files and stop again
        // with new conflicts. The plain commit below passes false, because performGitCommit()
        // requests a status reading itself.
        runGitOperation(u"Continuing "_s + CorvelGitConflictOperations::noun(*operation) + u"…"_s, true,
                        [self, operation] { return self->performGitContinue(*operation); });
        return;
    }
    runGitOperation(state().gitAmend ? u"Amending commit…"_s : u"Creating commit…"_s, false,
                    [self] { return self->performGitCommit(); });
}

// Stays true after the last conflict is resolved, as long as the operation itself is still in the
// state.
bool CorvelWorkspaceGit::continuesOperation() const
{
    return state().gitConflictOperation.has_value();
}

// Takes both names of a renamed file, so that old and new are discarded together: "b.txt" with the
// original "a.txt" gives two paths, while an equal, empty or absent original adds none.
void CorvelWorkspaceGit::discardGitChanges(const QString& path, const std::optional<QString>& originalPath)
{
    QStringList paths;
    for (const std::optional<QString>& candidate : {std::optional<QString>(path), originalPath}) {
        if (candidate && !candidate->isEmpty() && !paths.contains(*candidate)) {
            paths.append(*candidate);
        }
    }
    if (paths.isEmpty()) {
        return;
    }
    // Open documents are known by URL and Git's changes by relative path. The matches are
    // collected here so that performGitDiscard() can reload or close those editors afterwards.
    QList<QUrl> fileURLs;
    for (const QUrl& open : m_model->documents().openFiles) {
        if (paths.contains(m_model->relativePath(open))) {
            fileURLs.append(open);
        }
    }
    QPointer<CorvelWorkspaceGit> self(this);
    runGitOperation(u"Discarding changes to "_s + lastPathComponent(paths.first()) + u"…"_s, false,
                    [self, paths, fileURLs] { return self->performGitDiscard(paths, fileURLs); });
}

void CorvelWorkspaceGit::markGitConflictResolved(const QString& path)
{
    // A path that is no longer in conflict, for example after a newer status reading, is ignored.
    if (!state().gitConflictPaths.contains(path)) {
        return;
    }
    QPointer<CorvelWorkspaceGit> self(this);
    runGitOperation(u"Marking "_s + lastPathComponent(path) + u" resolved…"_s, false,
                    [self, path] { return self->resolveGitConflict(path); });
}

// Needs no refresh: a push leaves the working tree as it is, and pushToRemote() reloads the
// history itself.
void CorvelWorkspaceGit::pushFromPanel()
{
    QPointer<CorvelWorkspaceGit> self(this);
    runGitOperation(u"Pushing…"_s, false, [self] { return self->pushToRemote(); });
}

// Needs no refresh either, because the body reloads the tree and the status once the repository
// exists.
void CorvelWorkspaceGit::initializeFromPanel()
{
    QPointer<CorvelWorkspaceGit> self(this);
    runGitOperation(u"Initializing repository…"_s, false, [self] { return self->initializeGitRepository(); });
}

void CorvelWorkspaceGit::abortConflictOperation()
{
    if (!ensureHelperSupportsBranchOperations()) {
        return;
    }
    // Copied here and then into the body, so a status reading that changes the state later does
    // not change what is aborted.
    const std::optional<CorvelGitConflictOperation> operation = state().gitConflictOperation;
    if (!operation) {
        return;
    }
    QPointer<CorvelWorkspaceGit> self(this);
    // The refresh is needed because an abort puts files on disk back to an earlier content.
    runGitOperation(u"Aborting "_s + CorvelGitConflictOperations::noun(*operation) + u"…"_s, true,
                    [self, operation] { return self->abortGitConflictOperation(*operation); });
}

// Callers give up when this is false, before they mark an operation as running.
bool CorvelWorkspaceGit::ensureHelperSupportsBranchOperations()
{
    return CorvelGitRules::ensureHelperSupportsBranchOperations(*m_model);
}

// Refuses the current branch, and refuses while there are unsaved edits, since a checkout replaces
// files on disk beneath the editor. The checks come before runGitOperation(), so a refusal leaves
// the busy flag alone.
void CorvelWorkspaceGit::switchGitBranch(const GitBranch& branch)
{
    if (branch.isCurrent || !ensureHelperSupportsBranchOperations()) {
        return;
    }
    if (m_model->isDirty()) {
        m_model->setErrorMessage(CorvelGitRules::saveFirstMessage);
        return;
    }
    QPointer<CorvelWorkspaceGit> self(this);
    runGitOperation(u"Switching to "_s + branch.name + u"…"_s, true, [self, branch] { return self->checkoutBranch(branch); });
}

// Has the same conditions as a switch, as a merge also writes into the working tree.
void CorvelWorkspaceGit::mergeGitBranch(const GitBranch& branch)
{
    if (branch.isCurrent || !ensureHelperSupportsBranchOperations()) {
        return;
    }
    if (m_model->isDirty()) {
        m_model->setErrorMessage(CorvelGitRules::saveFirstMessage);
        return;
    }
    QPointer<CorvelWorkspaceGit> self(this);
    runGitOperation(u"Merging "_s + branch.name + u"…"_s, true, [self, branch] { return self->mergeBranchBody(branch); });
}

// The refresh brings the new branch into the list and reads the head again; createBranchBody()
// itself sets nothing but the status text.
void CorvelWorkspaceGit::createBranch(const QString& name)
{
    QPointer<CorvelWorkspaceGit> self(this);
    runGitOperation(u"Creating "_s + name + u"…"_s, true, [self, name] { return self->createBranchBody(name); });
}

// ---- Bodies -------------------------------------------------------------------

QCoro::Task<CorvelWorkspaceGit::Result> CorvelWorkspaceGit::performGitCommit()
{
    QPointer<CorvelWorkspaceGit> self(this);
    if (!m_model) {
        co_return Result{};
    }
    const QUrl project = m_model->projectURL();
    QStringList toStage;
    QStringList toUnstage;
    // Compares the index with the selection. If a.txt is selected with " M" and b.txt is
    // unselected with "M ", a.txt is staged and b.txt unstaged. Where both agree nothing is done,
    // and conflicted files are left out.
    for (const GitChange& change : state().gitChanges) {
        if (change.isConflict()) {
            continue;
        }
        const bool selected = state().selectedGitPaths.contains(change.path);
        if (selected && !isStaged(change)) {
            toStage.append(change.path);
        } else if (!selected && isStaged(change)) {
            toUnstage.append(change.path);
        }
    }
    // An error in either staging step ends the method, so no commit is made from a half-prepared
    // index.
    if (const auto staged = co_await client().gitStage(project, toStage, true); !staged) {
        co_return failure(staged.error());
    }
    if (const auto unstaged = co_await client().gitStage(project, toUnstage, false); !unstaged) {
        co_return failure(unstaged.error());
    }
    if (!self || !self->m_model) {
        co_return Result{};
    }
    // Message and amend flag as they are now, after the staging.
    const auto output =
        co_await client().gitCommit(project, self->state().gitCommitMessage, self->state().gitAmend);
    if (!output) {
        co_return failure(output.error());
    }
    if (!self || !self->m_model) {
        co_return Result{};
    }
    // The inputs are cleared once Git has accepted the commit. On the failure paths above, message
    // and selection stay for another try.
    self->update([&](CorvelWorkspaceVersionControlState& git) {
        git.gitCommitMessage.clear();
        git.gitAmend = false;
        git.selectedGitPaths.clear();
        git.gitStatus = output->trimmed();
    });
    self->m_model->git().refreshGitStatus();
    co_return Result{};
}

// Keeps copies, then discards, then brings the open files in line; the order matters because the
// copies are read from the files about to be overwritten. The arguments are values, since they are
// used after waits during which the caller's own may have gone.
QCoro::Task<CorvelWorkspaceGit::Result> CorvelWorkspaceGit::performGitDiscard(QStringList paths, QList<QUrl> fileURLs)
{
    QPointer<CorvelWorkspaceGit> self(this);
    if (!m_model) {
        co_return Result{};
    }
    // What the discard overwrites or removes is kept first, as before any
    // other overwrite; without the copies nothing is discarded.
    const Result kept = co_await keepCopiesBeforeDiscard(paths);
    if (!kept) {
        co_return kept;
    }
    if (!self || !self->m_model) {
        co_return Result{};
    }
    if (const auto discarded = co_await client().gitDiscard(m_model->projectURL(), paths); !discarded) {
        co_return failure(discarded.error());
    }
    if (!self || !self->m_model) {
        co_return Result{};
    }
    CorvelNativeWorkspaceModel& model = *self->m_model;
    // The discarded paths leave the selection now, without waiting for the status reading
    // requested at the end.
    self->update([&](CorvelWorkspaceVersionControlState& git) {
        for (const QString& path : paths) {
            git.selectedGitPaths.remove(path);
        }
    });
    model.git().closeGitWorkingTreeDiff();
    // The user confirmed the discard: the disk text replaces any edits.
    std::optional<QUrl> reloadSelected;
    for (const QUrl& url : fileURLs) {
        const QUrl file = CorvelDocumentDirtyTracker::standardized(url);
        // What is on disk now decides for an open file: gone, as after discarding a new file, it
        // is closed; selected, it is reloaded after the loop; open in the background, it is
        // recorded as updated by Git.
        if (!QFileInfo::exists(file.toLocalFile())) {
            model.closeFile(url);
            continue;
        }
        // Asked for again in each round, because an earlier round may have closed a file.
        const std::optional<QUrl> selected = model.selectedFileURL();
        if (selected && CorvelDocumentDirtyTracker::standardized(*selected) == file) {
            reloadSelected = file;
        } else {
            model.recordGitUpdatedFile(file);
        }
    }
    if (reloadSelected) {
        model.reloadFileFromDisk(*reloadSelected);
    }
    self->reloadLocalHistoryPane();
    model.reloadProjectTree();
    model.git().refreshGitStatus();
    co_return Result{};
}

// Puts the present text of the affected files into Local History. The first error is returned and
// stops performGitDiscard() before it changes a file. A path with no regular file, such as one
// deleted from disk, has no text to keep and is passed over without an error.
QCoro::Task<CorvelWorkspaceGit::Result> CorvelWorkspaceGit::keepCopiesBeforeDiscard(QStringList paths)
{
    QPointer<CorvelWorkspaceGit> self(this);
    const QUrl project = m_model->projectURL();
    const QString root = CorvelDocumentDirtyTracker::standardized(project).toLocalFile();
    // Read on a worker: an untracked folder may hold many files. Regular
    // files only (a FIFO would block), links never followed, and only what
    // the history keeps: UTF-8 text up to its size limit.
    QFuture<QList<std::pair<QUrl, QString>>> reading = QtConcurrent::run([root, paths] {
        // The worker uses its own copies of root and paths and does not touch this object, which
        // may be destroyed while it reads.
        QList<std::pair<QUrl, QString>> texts;
        const auto keep = [&](const QString& path) {
            const QFileInfo info(path);
            if (info.isSymLink() || !info.isFile()) {
                return;
            }
            const auto bytes = CorvelRegularFile::contents(path, CorvelLocalHistoryStore::maximumSnapshotBytes + 3);
            if (const std::optional<QString> text = bytes ? CorvelRegularFile::utf8Text(*bytes) : std::nullopt) {
                texts.append({QUrl::fromLocalFile(path), *text});
            }
        };
        for (const QString& path : paths) {
            const QString absolute = root + u'/' + path;
            const QFileInfo info(absolute);
            if (info.isDir() && !info.isSymLink()) {
                // Without the FollowSymlinks flag the iterator stays out of linked folders. Hidden
                // brings in dot files, and System also yields special files, which keep() turns
                // away.
                QDirIterator files(absolute, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
                while (files.hasNext()) {
                    keep(files.next());
                }
            } else {
                keep(absolute);
            }
        }
        return texts;
    });
    const QList<std::pair<QUrl, QString>> texts = co_await reading;
    // Recorded one after the other, with the object tested in each round because the loop waits
    // inside. Copies made before an error remain in the history.
    for (const auto& [url, text] : texts) {
        if (!self || !self->m_model) {
            co_return Result{};
        }
        auto recording = self->m_model->localHistoryStore().record(text, url, project);
        const auto recorded = co_await recording;
        if (!recorded) {
            co_return failure(CorvelExternalHelperError::gitFailed(
                u"Corvel could not keep a Local History copy of "_s + QFileInfo(url.toLocalFile()).fileName() +
                u", so nothing was discarded: "_s + recorded.error().localizedDescription()));
        }
    }
    co_return Result{};
}

// The tree and the status are read after success, since the new .git entry is what makes the other
// methods treat the project as a repository.
QCoro::Task<CorvelWorkspaceGit::Result> CorvelWorkspaceGit::initializeGitRepository()
{
    QPointer<CorvelWorkspaceGit> self(this);
    if (!m_model) {
        co_return Result{};
    }
    if (const auto made = co_await client().gitInitialize(m_model->projectURL()); !made) {
        co_return failure(made.error());
    }
    if (self && self->m_model) {
        self->m_model->reloadProjectTree();
        self->m_model->git().refreshGitStatus();
    }
    co_return Result{};
}

// Common course of the bodies that get text back from the helper. call starts the command; done
// handles its output on success, provided the object still exists. Both are values, so their
// captures last through the wait. An object that is gone gives a plain success, as there is no
// status left to write to.
QCoro::Task<CorvelWorkspaceGit::Result> CorvelWorkspaceGit::textBody(TextCall call, TextDone done)
{
    QPointer<CorvelWorkspaceGit> self(this);
    if (!m_model) {
        co_return Result{};
    }
    const auto output = co_await call(client(), m_model->projectURL());
    if (!output) {
        co_return failure(output.error());
    }
    if (self && self->m_model) {
        done(*self, *output);
    }
    co_return Result{};
}

// Asks for branches and status itself, so new remote branches can show up even if the caller
// wanted no refresh.
QCoro::Task<CorvelWorkspaceGit::Result> CorvelWorkspaceGit::fetchFromRemote()
{
    return textBody([](CorvelExternalHelperClient& client, QUrl project) { return client.gitFetch(project); },
                    [](CorvelWorkspaceGit& git, const QString& output) {
                        git.setStatus(CorvelToolOutput::trimmedOrFallback(output, u"Fetch completed"_s));
                        git.refreshGitBranches();
                        git.m_model->git().refreshGitStatus();
                    });
}

// Sets the status text alone. Reloading the files that the pull changed is left to
// refreshAfterGitOperation(), and so depends on the caller's refresh flag.
QCoro::Task<CorvelWorkspaceGit::Result> CorvelWorkspaceGit::pullFromRemote(bool rebase)
{
    return textBody([rebase](CorvelExternalHelperClient& client, QUrl project) { return client.gitPull(project, rebase); },
                    [rebase](CorvelWorkspaceGit& git, const QString& output) {
                        git.setStatus(CorvelToolOutput::trimmedOrFallback(
                            output, rebase ? u"Pull with rebase completed"_s : u"Pull completed"_s));
                    });
}

QCoro::Task<CorvelWorkspaceGit::Result> CorvelWorkspaceGit::pushToRemote()
{
    return textBody([](CorvelExternalHelperClient& client, QUrl project) { return client.gitPush(project); },
                    [](CorvelWorkspaceGit& git, const QString& output) {
                        git.setStatus(CorvelToolOutput::trimmedOrFallback(output, u"Push completed"_s));
                        git.loadGitHistory();
                    });
}

// The name is captured apart from the branch, as the second function needs it for its fallback
// text, such as "Switched to main". Conflict state is cleared because it described the checkout
// that was left.
QCoro::Task<CorvelWorkspaceGit::Result> CorvelWorkspaceGit::checkoutBranch(GitBranch branch)
{
    return textBody([branch](CorvelExternalHelperClient& client, QUrl project) { return client.gitCheckout(project, branch); },
                    [name = branch.name](CorvelWorkspaceGit& git, const QString& output) {
                        git.setStatus(CorvelToolOutput::trimmedOrFallback(output, u"Switched to "_s + name));
                        git.clearConflicts();
                    });
}

QCoro::Task<CorvelWorkspaceGit::Result> CorvelWorkspaceGit::createBranchBody(QString name)
{
    return textBody([name](CorvelExternalHelperClient& client, QUrl project) { return client.gitCreateBranch(project, name); },
                    [name](CorvelWorkspaceGit& git, const QString& output) {
                        git.setStatus(CorvelToolOutput::trimmedOrFallback(output, u"Created branch "_s + name));
                    });
}

// Chooses the abort command by operation and clears the conflict state after Git has accepted it.
// A failed abort leaves that state in place, so the user can try again.
QCoro::Task<CorvelWorkspaceGit::Result> CorvelWorkspaceGit::abortGitConflictOperation(CorvelGitConflictOperation operation)
{
    return textBody(
        [operation](CorvelExternalHelperClient& client, QUrl project) {
            switch (operation) {
            case CorvelGitConflictOperation::rebase:
                return client.gitRebaseAbort(project);
            case CorvelGitConflictOperation::cherryPick:
                return client.gitCherryPickAbort(project);
            case CorvelGitConflictOperation::merge:
                // Merge goes on to the return after the switch, which also gives the lambda a
                // return value on the way out of it.
                break;
            }
            return client.gitMergeAbort(project);
        },
        [operation](CorvelWorkspaceGit& git, const QString& output) {
            git.clearConflicts();
            git.setStatus(CorvelToolOutput::trimmedOrFallback(
                output, CorvelGitConflictOperations::sentenceStart(operation) + u" aborted"_s));
        });
}

QCoro::Task<CorvelWorkspaceGit::Result> CorvelWorkspaceGit::performGitContinue(CorvelGitConflictOperation operation)
{
    QPointer<CorvelWorkspaceGit> self(this);
    if (!m_model) {
        co_return Result{};
    }
    const QUrl project = m_model->projectURL();
    QStringList toStage;
    // Adds selected files but takes none out of the index, unlike performGitCommit(): what the
    // stopped operation has already staged belongs to its commit. Conflicted files are skipped, as
    // they are settled through resolveGitConflict().
    for (const GitChange& change : state().gitChanges) {
        if (!change.isConflict() && !isStaged(change) && state().selectedGitPaths.contains(change.path)) {
            toStage.append(change.path);
        }
    }
    if (const auto staged = co_await client().gitStage(project, toStage, true); !staged) {
        co_return failure(staged.error());
    }
    if (!self || !self->m_model) {
        co_return Result{};
    }
    // Read after the staging, so text typed during that wait is included.
    const QString message = self->state().gitCommitMessage;
    const auto output = co_await client().gitContinueOperation(project, message);
    if (!output) {
        co_return failure(output.error());
    }
    if (!self || !self->m_model) {
        co_return Result{};
    }
    const QString done = CorvelGitConflictOperations::sentenceStart(operation) + u" continued"_s;
    // gitConflictOperation is left as it is: a rebase may have stopped at its next step, and the
    // refresh after this body finds out whether it did.
    self->update([&](CorvelWorkspaceVersionControlState& git) {
        git.gitCommitMessage.clear();
        git.gitAmend = false;
        git.selectedGitPaths.clear();
        git.gitStatus = CorvelToolOutput::trimmedOrFallback(*output, done);
    });
    co_return Result{};
}

// Conflicts arrive as a successful result with a list of files, not as an error. With two files
// the state gets both paths, the merge operation and the text "Merge has conflicts in 2 files";
// with an empty list the operation is reset.
QCoro::Task<CorvelWorkspaceGit::Result> CorvelWorkspaceGit::mergeBranchBody(GitBranch branch)
{
    QPointer<CorvelWorkspaceGit> self(this);
    if (!m_model) {
        co_return Result{};
    }
    const auto merged = co_await client().gitMerge(m_model->projectURL(), branch);
    if (!merged) {
        co_return failure(merged.error());
    }
    if (!self || !self->m_model) {
        co_return Result{};
    }
    const QStringList conflicts = merged->conflictFiles;
    self->update([&](CorvelWorkspaceVersionControlState& git) {
        git.gitConflictPaths = conflicts;
        git.gitConflictOperation =
            conflicts.isEmpty() ? std::nullopt : std::optional(CorvelGitConflictOperation::merge);
        git.gitStatus = conflicts.isEmpty()
                            ? CorvelToolOutput::trimmedOrFallback(merged->output, u"Merge completed"_s)
                            : u"Merge has conflicts in "_s + QString::number(conflicts.size()) + u" files"_s;
    });
    if (!conflicts.isEmpty()) {
        self->m_model->showToolWindow(CorvelToolWindowID::commit);
    }
    co_return Result{};
}

// Saves the file if it is selected and edited, marks the path resolved, then reads the status
// again to see whether Git agrees.
QCoro::Task<CorvelWorkspaceGit::Result> CorvelWorkspaceGit::resolveGitConflict(QString path)
{
    QPointer<CorvelWorkspaceGit> self(this);
    if (!m_model) {
        co_return Result{};
    }
    const QUrl project = m_model->projectURL();
    // Both sides of the comparison below are standardized, so that two spellings of one path are
    // recognised as the same file.
    const QUrl file = CorvelDocumentDirtyTracker::standardized(
        QUrl::fromLocalFile(CorvelDocumentDirtyTracker::standardized(project).toLocalFile() + u'/' + path));
    const std::optional<QUrl> selected = m_model->selectedFileURL();
    if (selected && CorvelDocumentDirtyTracker::standardized(*selected) == file && m_model->isDirty()) {
        // Marking works on the file on disk, so edits still in the editor would be missing from
        // the resolved version.
        co_await m_model->saveSelectedFile(false);
        if (!self || !self->m_model) {
            co_return Result{};
        }
        // The save gives no result here, so the dirty flag tells whether it worked. If not, the
        // path stays in conflict.
        if (self->m_model->isDirty()) {
            co_return failure(CorvelExternalHelperError::gitFailed(
                u"Save the resolved file before marking the conflict resolved."_s));
        }
    }
    if (const auto marked = co_await client().gitMarkResolved(project, path); !marked) {
        co_return failure(marked.error());
    }
    const auto changes = co_await client().gitStatus(project);
    if (!changes) {
        co_return failure(changes.error());
    }
    if (self && self->m_model) {
        self->applyGitStatus(*changes);
        // The message comes after applyGitStatus(), which writes a summary of its own, and is
        // shown only if the path has left the conflict list.
        if (!self->state().gitConflictPaths.contains(path)) {
            self->setStatus(u"Marked "_s + lastPathComponent(path) + u" resolved"_s);
        }
    }
    co_return Result{};
}

// ---- Status --------------------------------------------------------------------

void CorvelWorkspaceGit::refreshGitStatus()
{
    // Requests during a reading are merged: three calls while one runs lead to a single further
    // reading, which finishGitStatusRefresh() starts.
    if (state().gitStatusRefreshing) {
        m_gitRefreshRequested = true;
        return;
    }
    update([](CorvelWorkspaceVersionControlState& git) { git.gitStatusRefreshing = true; });
    readGitHead();
    // The generation at the start is passed along, so that the end of the reading can tell whether
    // a newer one has begun meanwhile.
    loadGitStatus(m_model->git().gitStatusGeneration());
}

// Fills the state from a status reading, or empties it outside a repository or on an error. As
// long as the object exists, the method ends in finishGitStatusRefresh(); otherwise
// gitStatusRefreshing would stay set and later requests would merely be noted.
QCoro::Task<> CorvelWorkspaceGit::loadGitStatus(int generation)
{
    QPointer<CorvelWorkspaceGit> self(this);
    if (!hasRepositoryEntry()) {
        update([](CorvelWorkspaceVersionControlState& git) {
            git.gitStatus = notARepository;
            git.gitChangedPaths.clear();
            git.gitChanges.clear();
            git.selectedGitPaths.clear();
            git.gitCommits.clear();
            git.gitBranches.clear();
            git.gitConflictPaths.clear();
            git.gitConflictOperation.reset();
        });
        finishGitStatusRefresh(generation);
        co_return;
    }
    // Remembered to be compared after the wait. If runOperation() has raised the counter from 4 to
    // 5 by then, an operation failed meanwhile: its error text is kept, while the lists are still
    // updated.
    const quint64 failuresAtStart = m_operationsFailed;
    const auto changes = co_await client().gitStatus(m_model->projectURL());
    if (!self || !self->m_model) {
        co_return;
    }
    // Begun before an operation failed (its own tree reload starts one): the
    // error the operation shows is newer than this reading.
    const bool keepStatusText = self->m_operationsFailed != failuresAtStart;
    if (changes) {
        self->applyGitStatus(*changes, keepStatusText);
        self->loadGitHistory();
        self->refreshGitBranches();
    } else {
        // After an error the changes, selection and conflicts are dropped, as they can no longer
        // be confirmed. Commits and branches stay as last read.
        self->update([&](CorvelWorkspaceVersionControlState& git) {
            if (!keepStatusText) {
                git.gitStatus = changes.error().message();
            }
            git.gitChangedPaths.clear();
            git.gitChanges.clear();
            git.selectedGitPaths.clear();
            git.gitConflictPaths.clear();
            git.gitConflictOperation.reset();
        });
    }
    self->finishGitStatusRefresh(generation);
}

// Ends a reading and starts the one that was asked for meanwhile. The mark for a needed refresh is
// cleared only if the generation is still the same; otherwise the result is already out of date
// and the mark has to stay.
void CorvelWorkspaceGit::finishGitStatusRefresh(int generation)
{
    const bool current = generation == m_model->git().gitStatusGeneration();
    update([&](CorvelWorkspaceVersionControlState& git) {
        git.gitStatusRefreshing = false;
        if (current) {
            git.gitStatusNeedsRefresh = false;
        }
    });
    // Comes after gitStatusRefreshing is false, since refreshGitStatus() would otherwise just note
    // the request again. The note is reset before the call, so that requests during the new
    // reading can be noted afresh.
    if (m_gitRefreshRequested) {
        m_gitRefreshRequested = false;
        m_model->git().refreshGitStatus();
    }
}

// Conflicts take precedence over the number of changes: (1, 5) gives "Resolve 1 conflicted file
// before committing", (0, 2) gives "2 changed files" and (0, 0) gives "Working tree clean".
QString CorvelWorkspaceGit::statusSummary(int conflicts, int changes)
{
    if (conflicts > 0) {
        return u"Resolve "_s + QString::number(conflicts) + u" conflicted file"_s + (conflicts == 1 ? u""_s : u"s"_s) +
               u" before committing"_s;
    }
    if (changes > 0) {
        return QString::number(changes) + u" changed file"_s + (changes == 1 ? u""_s : u"s"_s);
    }
    return u"Working tree clean"_s;
}

// Makes a list of changes the new state. What needs the old state, namely the open diff's previous
// entry and the message to propose, is worked out before update() replaces it; the diff is
// requested again afterwards.
void CorvelWorkspaceGit::applyGitStatus(const QList<GitChange>& changes, bool keepStatusText)
{
    QSet<QString> all;
    QSet<QString> conflicts;
    QSet<QString> staged;
    QStringList changedPaths;
    for (const GitChange& change : changes) {
        all.insert(change.path);
        changedPaths.append(change.path);
        // Tested before isStaged(), which would also accept a conflict such as "UU" because of its
        // first column.
        if (change.isConflict()) {
            conflicts.insert(change.path);
        } else if (isStaged(change)) {
            staged.insert(change.path);
        }
    }
    // A QSet has no fixed order, so without sorting the conflict list could be arranged
    // differently after each reading.
    QStringList conflictPaths(conflicts.cbegin(), conflicts.cend());
    std::sort(conflictPaths.begin(), conflictPaths.end());
    // The open diff compares the file with HEAD: once its change is another
    // (committed, staged anew, gone), it is read again.
    std::optional<std::pair<QUrl, std::optional<GitChange>>> rediff;
    const CorvelGitWorkingTreeDiffState& diff = state().gitWorkingTreeDiffState;
    if (diff.phase != CorvelGitWorkingTreeDiffState::Phase::hidden && diff.fileURL) {
        // Finds the diffed file's entry in a list. An entry present in one list and missing from
        // the other also differs, so a file that was committed or newly changed is noticed.
        const auto entryOf = [&](const QList<GitChange>& list) -> std::optional<GitChange> {
            for (const GitChange& change : list) {
                if (change.path == diff.path) {
                    return change;
                }
            }
            return std::nullopt;
        };
        const std::optional<GitChange> now = entryOf(changes);
        if (entryOf(state().gitChanges) != now) {
            rediff = std::pair{*diff.fileURL, now};
        }
    }
    // The operation stays known until it ends, also once its conflicts are
    // resolved: it is continued or aborted, never left midway.
    const std::optional<CorvelGitConflictOperation> operation = CorvelGitConflictOperations::detect(m_model->projectURL());
    // Each step an operation stops at offers its own message for the commit
    // that continues it, once: a message the user emptied stays empty.
    QString proposed;
    if (!operation) {
        // Forgotten when no operation is under way, so that a later one can offer its message even
        // if the text is the same.
        m_proposedMessage.clear();
    } else if (state().gitCommitMessage.isEmpty()) {
        const QString offered = stoppedOperationMessage();
        // m_proposedMessage holds the last offer. If the user empties "Merge branch x", the next
        // reading finds the same text and proposes nothing, while a rebase step with a different
        // text is proposed again.
        if (offered != m_proposedMessage) {
            proposed = offered;
            m_proposedMessage = offered;
        }
    }
    update([&](CorvelWorkspaceVersionControlState& git) {
        if (!proposed.isEmpty()) {
            git.gitCommitMessage = proposed;
        }
        // Carries the selection over to the new list. With a and b selected, b gone from the list,
        // c staged and d in conflict, the result is a and c. Conflicts are subtracted last, so a
        // path selected earlier drops out once it is in conflict.
        QSet<QString> selection;
        for (const QString& path : std::as_const(git.selectedGitPaths)) {
            if (all.contains(path)) {
                selection.insert(path);
            }
        }
        selection.unite(staged);
        selection.subtract(conflicts);
        git.selectedGitPaths = selection;
        git.gitChanges = changes;
        git.gitChangedPaths = changedPaths;
        git.gitConflictPaths = conflictPaths;
        git.gitConflictOperation = operation;
        if (!keepStatusText) {
            git.gitStatus =
                statusSummary(static_cast<int>(conflictPaths.size()), static_cast<int>(changedPaths.size()));
        }
    });
    if (rediff) {
        const auto& [url, change] = *rediff;
        // Copied, because the call below is about the very diff state in which this string is
        // kept.
        const QString path = state().gitWorkingTreeDiffState.path;
        // An untracked or added file has no earlier version to compare with. For a renamed file
        // the original path is passed on, as HEAD knows it by that name; without a change entry
        // both paths are the same.
        const bool isNew = change && (change->status.contains(u'?') || change->status.contains(u'A'));
        m_model->git().showGitWorkingTreeDiff(url, path, isNew,
                                        change && change->originalPath ? *change->originalPath : path);
    }
}

// ---- Head, remote, branches, history ------------------------------------------------

QString CorvelWorkspaceGit::branchFromHead(const std::optional<QString>& headText)
{
    if (!headText) {
        return u"—"_s;
    }
    const QString head = headText->trimmed();
    const QString prefix = u"ref: refs/heads/"_s;
    // "ref: refs/heads/feature/x" gives "feature/x", with the slash in the name kept. Other text,
    // such as the hash of a detached HEAD, is cut to seven characters; a HEAD that cannot be read
    // has already given a dash.
    if (head.startsWith(prefix)) {
        return head.mid(prefix.size());
    }
    return head.left(7);
}

// Goes through the config line by line and remembers which remote section it is in. The URL of
// "origin" wins wherever it stands; otherwise the first one of another remote is returned, or
// nullopt if there is none.
std::optional<QString> CorvelWorkspaceGit::remoteURLFromConfig(const QString& config)
{
    // The pair \r\n is the first alternative, so that a Windows line end counts as one break and
    // not two.
    static const QRegularExpression newlines(QStringLiteral("\\r\\n|[\\n\\r\\x{000B}\\x{000C}\\x{0085}\\x{2028}\\x{2029}]"));
    const auto trimSpacesAndTabs = [](QString text) {
        qsizetype start = 0;
        while (start < text.size() && (text.at(start) == u' ' || text.at(start) == u'\t')) {
            ++start;
        }
        qsizetype end = text.size();
        while (end > start && (text.at(end - 1) == u' ' || text.at(end - 1) == u'\t')) {
            --end;
        }
        return text.mid(start, end - start);
    };
    std::optional<QString> remote;
    std::optional<QString> fallback;
    for (const QString& raw : config.split(newlines)) {
        const QString line = trimSpacesAndTabs(raw);
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            if (line.startsWith(u"[remote \""_s)) {
                // The opening part has 9 characters, the closing quote and bracket 2. [remote
                // "origin"] has 17, so mid(9, 6) gives origin. A header too short to hold the
                // closing part gives an empty name.
                remote = line.size() - 9 >= 2 ? line.mid(9, line.size() - 11) : QString();
            } else {
                // Another section ends the remote, so that a url key under a submodule, for
                // example, is not taken for one.
                remote.reset();
            }
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (!remote || equals < 0) {
            continue;
        }
        // The whole key has to match, so pushurl is passed over.
        if (trimSpacesAndTabs(line.left(equals)) != "url"_L1) {
            continue;
        }
        // Cut at the first equals sign, so later ones stay in the value: "url = a=b" gives "a=b".
        const QString value = line.mid(equals + 1).trimmed();
        if (value.isEmpty()) {
            continue;
        }
        if (*remote == "origin"_L1) {
            return value;
        }
        if (!fallback) {
            fallback = value;
        }
    }
    return fallback;
}

// Takes the message Git has prepared in MERGE_MSG and removes the lines that begin with #. A
// missing file, or one with nothing but such lines, gives an empty string, which applyGitStatus()
// does not propose.
QString CorvelWorkspaceGit::stoppedOperationMessage() const
{
    const std::optional<QString> text = readGitFile(m_model->projectURL(), u"MERGE_MSG"_s);
    if (!text) {
        return {};
    }
    QStringList kept;
    for (const QString& line : text->split(u'\n')) {
        if (!line.startsWith(u'#')) {
            kept.append(line);
        }
    }
    return kept.join(u'\n').trimmed();
}

std::optional<QString> CorvelWorkspaceGit::readGitRemoteURL() const
{
    const std::optional<QString> config = readGitFile(m_model->projectURL(), u"config"_s);
    return config ? remoteURLFromConfig(*config) : std::nullopt;
}

// Reads remote and branch from files without asking the helper, so both are up to date in the
// state when this returns.
void CorvelWorkspaceGit::readGitHead()
{
    const std::optional<QString> remote = readGitRemoteURL();
    const std::optional<QString> head = readGitFile(m_model->projectURL(), u"HEAD"_s);
    QString branch = branchFromHead(head);
    // HEAD without "ref: " names a commit and not a branch. If no rebase is found either, the
    // short hash from branchFromHead() stays.
    if (head && !head->trimmed().startsWith(u"ref: "_s)) {
        // Mid-rebase HEAD is detached: the branch being rebased is the one meant.
        if (const std::optional<QString> rebasing = CorvelGitConflictOperations::rebasingBranch(m_model->projectURL())) {
            branch = *rebasing;
        }
    }
    update([&](CorvelWorkspaceVersionControlState& git) {
        git.gitRemoteURL = remote;
        git.gitBranch = branch;
    });
}

// Replaces the branch list in the background. Outside a repository, or with a helper that lacks
// branch support, the list is emptied at once; a failed reading empties it too.
void CorvelWorkspaceGit::refreshGitBranches()
{
    if (!hasRepositoryEntry() || !CorvelGitRules::helperSupportsBranchesAndPull(m_model->helper())) {
        update([](CorvelWorkspaceVersionControlState& git) { git.gitBranches.clear(); });
        return;
    }
    // This coroutine lambda captures nothing and takes parameters instead. Captures would live in
    // the temporary lambda object, which is gone after this statement, while parameters are copied
    // into the coroutine's frame and last through the wait.
    [](QPointer<CorvelWorkspaceGit> self, QUrl project) -> QCoro::Task<> {
        const auto branches = co_await client().gitBranches(project);
        if (!self || !self->m_model) {
            co_return;
        }
        self->update([&](CorvelWorkspaceVersionControlState& git) {
            git.gitBranches = branches ? *branches : QList<GitBranch>{};
        });
        if (branches) {
            self->readGitHead();
        }
    }(QPointer<CorvelWorkspaceGit>(this), m_model->projectURL());
}

// Loads at most historyLimit commits and checks the selected commit against them. An error gives
// an empty list.
QCoro::Task<> CorvelWorkspaceGit::loadGitHistory()
{
    QPointer<CorvelWorkspaceGit> self(this);
    // Outside a repository Git's own error would take the place of the
    // status that says so (and the views would offer a push).
    if (!hasRepositoryEntry()) {
        update([](CorvelWorkspaceVersionControlState& git) {
            git.gitStatus = notARepository;
            git.gitCommits.clear();
        });
        co_return;
    }
    const auto commits = co_await client().gitHistory(m_model->projectURL(), historyLimit);
    if (!self || !self->m_model) {
        co_return;
    }
    self->update([&](CorvelWorkspaceVersionControlState& git) {
        git.gitCommits = commits ? *commits : QList<GitCommit>{};
        // The error is shown only when there are no changes, so that it does not take the place of
        // the count of changed files.
        if (!commits && git.gitChanges.isEmpty()) {
            git.gitStatus = commits.error().message();
        }
        // A commit the history no longer holds (another branch) is not
        // shown as if it were one of it.
        if (commits && git.selectedGitCommit && !git.gitCommits.contains(*git.selectedGitCommit)) {
            // Selection and diff text are cleared together; otherwise the old diff would remain
            // without its commit.
            git.selectedGitCommit.reset();
            git.selectedGitCommitDiff.clear();
        }
    });
}

QCoro::Task<> CorvelWorkspaceGit::loadGitLog()
{
    return loadGitHistory();
}

// Selects first and loads second, because loadGitCommitDiff() compares its reply with the
// selection. The placeholder replaces the previous commit's diff during the wait.
void CorvelWorkspaceGit::selectGitCommit(const GitCommit& commit)
{
    update([&](CorvelWorkspaceVersionControlState& git) {
        git.selectedGitCommit = commit;
        git.selectedGitCommitDiff = u"Loading "_s + commit.shortHash + u"…"_s;
    });
    loadGitCommitDiff(commit);
}

// The commit is taken by value, since it is needed again after the wait, when the caller's object
// may be gone.
QCoro::Task<> CorvelWorkspaceGit::loadGitCommitDiff(GitCommit commit)
{
    QPointer<CorvelWorkspaceGit> self(this);
    const auto diff = co_await client().gitCommitDiff(m_model->projectURL(), commit.hash);
    if (!self || !self->m_model) {
        co_return;
    }
    // A late reply for a commit no longer selected would hide the newer one's.
    if (self->state().selectedGitCommit != commit) {
        // If one commit is selected and then a second before the first reply arrives, that reply
        // finds the second one selected and is dropped here.
        co_return;
    }
    self->update([&](CorvelWorkspaceVersionControlState& git) {
        // An error message takes the place of the diff and leaves gitStatus as it is.
        git.selectedGitCommitDiff =
            diff ? CorvelToolOutput::previewTruncatingLongLines(*diff) : diff.error().message();
    });
}

#include "moc_CorvelWorkspaceGit.cpp"
