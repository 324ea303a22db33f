// Opening files, the tabs, recent files, navigation history, the
// unsaved-changes question, going to a line of a large file and the
// editors' callbacks.
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelNativeWorkspaceModel_p.h"

#include "CorvelGitController.h"
#include "CorvelMarksController.h"
#include "CorvelFileURL.h"
#include "KoJsonable.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

using Key = CorvelWorkspaceWindowStateStore::Key;

// Takes a request to show a file through to a selected tab and keeps the per-file state in step as
// edits arrive, tabs close and items move. An open draws a generation number, passes the
// unsaved-changes question and ends in openDocument, which updates history, tabs, selection and
// recent files. Because that question may wait for an answer or a save, the parked work holds a
// QPointer to the model and openDocument drops outdated generations. The editors' callbacks set
// the dirty flag, and that flag decides whether the next open or close has to ask. URLs are
// standardized before they are compared.
QUrl standardized(const QUrl& url)
{
    return CorvelDocumentDirtyTracker::standardized(url);
}

// With no file selected the answer is false, so callers need no check of their own. Both sides are
// standardized here, which lets raw URLs be passed.
bool sameFile(const std::optional<QUrl>& a, const QUrl& b)
{
    return a && standardized(*a) == standardized(b);
}

// Drops the entries of a per-file table that lie in `item`.
template <typename T>
void removeEntriesInside(QHash<QUrl, T>& table, const QUrl& item)
{
    // erase() already returns the following entry, so the iterator is advanced in one branch or
    // the other, never in both.
    for (auto it = table.begin(); it != table.end();) {
        it = CorvelWorkspaceFiles::isInside(it.key(), item) ? table.erase(it) : std::next(it);
    }
}

// The per-file tables keyed by a URL, with `map` applied to every key.
template <typename T>
QHash<QUrl, T> remapped(const QHash<QUrl, T>& table, const std::function<QUrl(const QUrl&)>& map)
{
    // Should `map` send two keys to the same URL, insert() keeps the value visited last, and QHash
    // visits in no defined order.
    QHash<QUrl, T> result;
    for (auto it = table.begin(); it != table.end(); ++it) {
        result.insert(map(it.key()), it.value());
    }
    return result;
}

}  // namespace

// ---- Opening -----------------------------------------------------------

int CorvelNativeWorkspaceModel::Private::beginFileSelection()
{
    m_git->hidePanes();
    // The new number outdates requests still waiting: if the counter goes from 4 to 5, a parked
    // open that carries 4 is dropped by openDocument.
    return ++m_fileSelectionGeneration;
}

void CorvelNativeWorkspaceModel::openFile(const QUrl& url, qint64 line)
{
    const int generation = d->beginFileSelection();
    d->requestOpen(Private::OpenRequest{url, generation, std::max<qint64>(line, 1), 1, true, {}});
}

void CorvelNativeWorkspaceModel::showLocation(const QUrl& url, qint64 line)
{
    const int generation = d->beginFileSelection();
    Private::OpenRequest request{url, generation, std::max<qint64>(line, 1), 1, true, {}};
    // The only difference from openFile with a line: openDocument then does not emit
    // editorFocusRequested.
    request.focusesEditor = false;
    d->requestOpen(std::move(request));
}

void CorvelNativeWorkspaceModel::openFile(const QUrl& url)
{
    // A folder has no tab. Returning before beginFileSelection leaves the Git panes and the
    // generation alone, so an open that is still waiting can go ahead.
    if (url.path().endsWith(u'/') || QFileInfo(url.toLocalFile()).isDir()) {
        return;
    }
    const int generation = d->beginFileSelection();
    d->requestOpen(Private::OpenRequest{url, generation, std::nullopt, 1, true, {}});
}

// Either opens at once or hands the request to confirmUnsavedChanges, which may run it now, after
// a save, or when the user has answered.
void CorvelNativeWorkspaceModel::Private::requestOpen(OpenRequest request)
{
    if (m_editor.isDirty && sameFile(m_documents.selectedFileURL, request.url)) {
        // Moving within the dirty file needs no question.
        openDocument(request);
        return;
    }
    const QPointer<CorvelNativeWorkspaceModel> self(&q);
    // Copied first because the call below moves `request` into the lambda, and the order in which
    // arguments are evaluated is not fixed: reading request.url there could find it already
    // emptied.
    const QUrl target = request.url;
    q.confirmUnsavedChanges(target, true, [self, request = std::move(request)] {
        if (self) {
            self->d->openDocument(request);
        }
    });
}

// The order matters: the position being left is read before the selection changes, and the file is
// classified before its kind is asked for. A request that is out of date changes nothing and its
// completion is not run.
void CorvelNativeWorkspaceModel::Private::openDocument(const OpenRequest& request)
{
    if (request.generation != m_fileSelectionGeneration) {
        return;  // a newer request was issued meanwhile
    }
    const QUrl url = standardized(request.url);
    const QString path = q.relativePath(url);
    const qint64 targetLine = request.line.value_or(1);

    if (request.recordsNavigation) {
        if (const auto current = currentNavigationLocation();
            current && !(current->relativePath == path && current->line == targetLine && current->column == 1)) {
            pushNavigationLocation(m_navigationBackStack, *current);
            m_navigationForwardStack.clear();
        }
    }

    // Must be taken before the update below, after which the file is always the selected one and a
    // switch could no longer be told from a move within the file.
    const bool wasSelected = sameFile(m_documents.selectedFileURL, url);
    classifyDocument(url);
    q.updateDocuments([&](CorvelWorkspaceDocumentsState& documents) {
        // Tabs are compared in standardized form, so a file that is already open gets no second
        // tab.
        const bool open = std::any_of(documents.openFiles.begin(), documents.openFiles.end(),
                                      [&](const QUrl& tab) { return standardized(tab) == url; });
        if (!open) {
            documents.openFiles.append(url);
        }
        documents.selectedFileURL = url;
    });
    addRecentFile(url);
    // A move within the selected file keeps its dirty flag and its analysis. On a switch the flag
    // starts afresh for the new file, and a large text file is not analysed.
    if (!wasSelected) {
        q.setDirty(false);
        if (q.documentKind(url) != CorvelDocumentKind::largeText) {
            scheduleSavedFileAnalysis(url);
        }
    }
    writeMCPState();
    if (request.line) {
        // Comes after the selection has changed, so the editor is asked to reveal a place in the
        // file that is now selected.
        m_editorBridge->revealLocation(url, *request.line, std::max<qint64>(request.column, 1));
    }
    scheduleWorkspaceWindowStateSave();
    if (request.focusesEditor) {
        Q_EMIT q.editorFocusRequested();
    }
    // Runs last, when the selection, history and reveal request are in place.
    if (request.completion) {
        request.completion();
    }
}

// ---- The unsaved-changes question ------------------------------------------

void CorvelNativeWorkspaceModel::confirmUnsavedChanges(const std::optional<QUrl>& target, bool allowAutoSave,
                                                       Action action)
{
    // With nothing to lose the action runs at once, before this function returns, so callers must
    // be ready for its effects straight away.
    if (!d->m_editor.isDirty || !d->m_documents.selectedFileURL) {
        action();
        return;
    }
    // m_autoSave may be unset, and it is called anew each time so the current setting counts. The
    // save is not awaited here: the action runs later, from saveThenContinue.
    if (allowAutoSave && d->m_autoSave && d->m_autoSave()) {
        saveThenContinue(std::move(action));
        return;
    }
    const QUrl asked = standardized(*d->m_documents.selectedFileURL);
    const QPointer<CorvelNativeWorkspaceModel> self(this);
    // Closing a tab or the window passes no target. An empty `wanted` never equals `asked`, so
    // those actions skip the reload in the continuation.
    const std::optional<QUrl> wanted = target ? std::optional<QUrl>(standardized(*target)) : std::nullopt;
    // A new question replaces a parked one, which is dropped.
    d->m_unsavedChangesContinuation = [self, wanted, asked, action = std::move(action)] {
        if (!self) {
            return;
        }
        if (wanted == asked) {
            // The edits are given up: the editor shows the file as on disk.
            self->d->m_editorBridge->reloadActiveDocument();
        }
        action();
    };
    // The continuation is stored before the prompt is published, so whatever reacts to the prompt
    // finds it in place.
    d->m_unsavedChangesFile = asked;
    updatePrompts([&](CorvelWorkspacePromptState& prompts) { prompts.unsavedChangesConfirmationURL = asked; });
}

// The action is taken by value so that it lives in the coroutine across the wait. The model may be
// destroyed meanwhile, so after the wait `self` is tested before any member is touched.
QCoro::Task<> CorvelNativeWorkspaceModel::saveThenContinue(Action action)
{
    const QPointer<CorvelNativeWorkspaceModel> self(this);
    QCoro::Task<> saving = saveSelectedFile(false);
    co_await saving;
    // A refused or failed save, or an edit made meanwhile, keeps the action back.
    if (self && !self->d->m_editor.isDirty && action) {
        action();
    }
}

CorvelNativeWorkspaceModel::Action CorvelNativeWorkspaceModel::takeUnsavedChangesContinuation()
{
    // Read before the prompt is cleared below; it is needed for the check at the end.
    const std::optional<QUrl> asked = d->m_prompts.unsavedChangesConfirmationURL;
    Action continuation = std::move(d->m_unsavedChangesContinuation);
    // A moved-from function object has no defined content, so it is emptied explicitly. A second
    // call then gets nothing, and the action cannot run twice.
    d->m_unsavedChangesContinuation = nullptr;
    d->m_unsavedChangesFile = std::nullopt;
    updatePrompts([](CorvelWorkspacePromptState& prompts) { prompts.unsavedChangesConfirmationURL = std::nullopt; });
    // The answer holds only for the file that was asked about. If another file has been selected
    // since, the action is dropped, so callers must expect an empty result.
    if (!asked || !sameFile(d->m_documents.selectedFileURL, *asked)) {
        return nullptr;
    }
    return continuation;
}

// True means the caller may close right away. After false, `closeWindow` is parked behind the
// question or queued, or it is dropped because a question is already showing.
bool CorvelNativeWorkspaceModel::shouldCloseWindow(Action closeWindow)
{
    if (!d->m_editor.isDirty) {
        return true;
    }
    if (d->m_prompts.unsavedChangesConfirmationURL) {
        return false;  // the question is already being asked
    }
    if (d->m_documents.selectedFileURL) {
        // Auto-save is not allowed to answer here, so closing a window with edits in the selected
        // file always asks.
        confirmUnsavedChanges(std::nullopt, false, std::move(closeWindow));
        return false;
    }
    // No file holds the edits the flag speaks of: nothing can be saved or
    // lost, and the close it schedules must not come back here to be
    // scheduled again for ever.
    setDirty(false);
    // Queued, so the close runs from the event loop after false has been returned. The flag is
    // clear by then, so unless an edit sets it again the next call returns true.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(closeWindow), Qt::QueuedConnection);
    return false;
}

// ---- Tabs -------------------------------------------------------------------

void CorvelNativeWorkspaceModel::closeFile(const QUrl& url)
{
    // A copy of its own, which stays valid even if the caller passed an element of openFiles, the
    // list altered below.
    const QUrl closed = standardized(url);
    const bool wasSelected = sameFile(d->m_documents.selectedFileURL, closed);
    updateDocuments([&](CorvelWorkspaceDocumentsState& documents) {
        documents.openFiles.removeIf([&](const QUrl& tab) { return standardized(tab) == closed; });
        // The last remaining tab takes over, not the neighbour: with A, B, C open and B selected,
        // closing B selects C. Closing a background tab leaves the selection alone.
        if (wasSelected) {
            documents.selectedFileURL = documents.openFiles.isEmpty()
                                            ? std::nullopt
                                            : std::optional<QUrl>(documents.openFiles.last());
        }
    });
    if (wasSelected) {
        // The flag spoke of the closed file and must not pass to the tab that takes its place.
        setDirty(false);
    }
}

void CorvelNativeWorkspaceModel::requestCloseFile(const QUrl& url)
{
    // The dirty flag belongs to the selected file, so a background tab closes without a question.
    if (!sameFile(d->m_documents.selectedFileURL, url) || !d->m_editor.isDirty) {
        closeFile(url);
        return;
    }
    const QPointer<CorvelNativeWorkspaceModel> self(this);
    // No target is passed, so the file is not reloaded just before its tab closes, and auto-save
    // may not answer for the user.
    confirmUnsavedChanges(std::nullopt, false, [self, url] {
        if (self) {
            self->closeFile(url);
        }
    });
}

// ---- Paths, kinds and modes ---------------------------------------------

QString CorvelNativeWorkspaceModel::relativePath(const QUrl& url) const
{
    const QString folder = standardized(d->m_projectURL).toLocalFile();
    const QString file = standardized(url).toLocalFile();
    // The added slash keeps a sibling out: for the folder /a/proj, /a/proj/src/x.py gives
    // src/x.py, while /a/project2/x.py is outside and gives only its last component, x.py. The
    // folder itself gives an empty string.
    if (file == folder || file.startsWith(folder + u'/')) {
        QString rest = file.mid(folder.size());
        while (rest.startsWith(u'/')) {
            rest.remove(0, 1);
        }
        return rest;
    }
    return CorvelFileURL::lastPathComponent(standardized(url));
}

CorvelDocumentKind CorvelNativeWorkspaceModel::documentKind(const std::optional<QUrl>& url) const
{
    // A file not yet classified, or one whose examination failed, counts as text, as does no file
    // at all.
    return url ? d->m_documentKinds.value(standardized(*url), CorvelDocumentKind::text) : CorvelDocumentKind::text;
}

CorvelEditorViewMode CorvelNativeWorkspaceModel::viewMode(const std::optional<QUrl>& url) const
{
    return url ? d->m_documents.viewModes.value(standardized(*url), CorvelEditorViewMode::editor)
               : CorvelEditorViewMode(CorvelEditorViewMode::editor);
}

bool CorvelNativeWorkspaceModel::selectedFileIsPython() const
{
    if (!d->m_documents.selectedFileURL) {
        return false;
    }
    // suffix() is what follows the last dot, so tool.test.PY counts as Python, while stub.pyi and
    // a name without a dot do not.
    const QString extension = QFileInfo(d->m_documents.selectedFileURL->path()).suffix().toLower();
    return extension == QLatin1String("py") || extension == QLatin1String("pyw");
}

void CorvelNativeWorkspaceModel::Private::classifyDocument(const QUrl& url)
{
    const QUrl key = standardized(url);
    // The first result is kept, so later opens do not examine the file again. A failed examination
    // stores nothing and is tried again on the next call.
    if (m_documentKinds.contains(key)) {
        return;
    }
    if (const auto kind = CorvelWorkspaceFiles::examineDocument(key.toLocalFile())) {
        m_documentKinds.insert(key, *kind);
    }
}

CorvelDocumentKind CorvelNativeWorkspaceModel::reclassifyDocument(const QUrl& url)
{
    const QUrl key = standardized(url);
    // The stored kind has to go first, or classifyDocument would return early with the old one.
    // reloadAfterReading relies on this when a file has grown past the large-file size.
    d->m_documentKinds.remove(key);
    d->classifyDocument(key);
    return documentKind(key);
}

// ---- Recent files and navigation history ---------------------------------

void CorvelNativeWorkspaceModel::Private::addRecentFile(const QUrl& url)
{
    const QUrl file = standardized(url);
    q.updateDocuments([&](CorvelWorkspaceDocumentsState& documents) {
        // Removing before prepending moves a known file to the front instead of listing it twice:
        // opening B with A, B, C in the list gives B, A, C. The cut that follows drops the oldest
        // entries.
        documents.recentFiles.removeIf([&](const QUrl& recent) { return standardized(recent) == file; });
        documents.recentFiles.prepend(file);
        if (documents.recentFiles.size() > maximumRecentFiles) {
            documents.recentFiles.resize(maximumRecentFiles);
        }
    });
}

QList<CorvelNavigationLocation> CorvelNativeWorkspaceModel::Private::restoredNavigationLocations(
    const std::optional<QString>& json) const
{
    if (!json) {
        return {};
    }
    const auto parsed = KoJson::parse(json->toUtf8());
    if (!parsed || !parsed->isArray()) {
        return {};
    }
    QList<CorvelNavigationLocation> locations;
    for (const QJsonValue& entry : parsed->toArray()) {
        const auto location = CorvelNavigationLocation::fromJson(entry);
        if (!location) {
            // One malformed entry discards the whole list, whereas an entry whose file no longer
            // exists is merely left out.
            return {};
        }
        const QString path = m_projectURL.toLocalFile() + u'/' + location->relativePath;
        if (QFileInfo::exists(path)) {
            locations.append(*location);
        }
    }
    return locations;
}

std::optional<CorvelNavigationLocation> CorvelNativeWorkspaceModel::Private::currentNavigationLocation() const
{
    if (!m_documents.selectedFileURL) {
        return std::nullopt;
    }
    // A line or column below 1 in the editor status becomes 1, so a location in the history is one
    // that can be revealed.
    return CorvelNavigationLocation{q.relativePath(*m_documents.selectedFileURL),
                                    std::max<qint64>(m_editor.editorStatus.line, 1),
                                    std::max<qint64>(m_editor.editorStatus.column, 1)};
}

void CorvelNativeWorkspaceModel::Private::saveWorkspaceWindowState()
{
    const auto encode = [](const QList<CorvelNavigationLocation>& locations) -> QString {
        QJsonArray array;
        for (const CorvelNavigationLocation& location : locations) {
            array.append(location.toJson());
        }
        return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
    };
    QList<CorvelNavigationLocation> recent;
    for (const QUrl& url : m_documents.recentFiles) {
        recent.append(CorvelNavigationLocation{q.relativePath(url), 1, 1});
    }
    m_workspaceState->setStrings({{Key::recentFiles, encode(recent)},
                                  {Key::navigationBack, encode(m_navigationBackStack)},
                                  {Key::navigationForward, encode(m_navigationForwardStack)}});
}

void CorvelNativeWorkspaceModel::Private::scheduleWorkspaceWindowStateSave()
{
    // Not restarted by a later jump: a steady run of them still writes each second.
    if (!m_windowStateSave.isActive()) {
        m_windowStateSave.start();
    }
}

void CorvelNativeWorkspaceModel::Private::flushWorkspaceWindowState()
{
    // Without a pending save nothing is written. Stopping the timer first keeps it from firing
    // later and writing the same state again.
    if (m_windowStateSave.isActive()) {
        m_windowStateSave.stop();
        saveWorkspaceWindowState();
    }
}

void CorvelNativeWorkspaceModel::goToLine(qint64 line)
{
    const QPointer<CorvelNativeEditorCoordinator> coordinator = d->m_editorBridge->nativeCoordinator();
    if (!coordinator) {
        return;
    }
    const CorvelNativeEditorCoordinator::PageMaker makePage = [line](const CorvelLargeFileDocument& document) {
        // The line is clamped against the document when the page is made: with 500 lines, 0
        // becomes 1 and 900 becomes 500.
        const qint64 clampedLine = std::min(std::max<qint64>(line, 1), document.lineCount());
        return document.page(document.byteOffset(clampedLine), std::nullopt);
    };
    // Queued, so the page loads after the current event has been handled. The coordinator may be
    // gone by then, hence the second test, and the call is discarded if the model is destroyed
    // first.
    QMetaObject::invokeMethod(
        this,
        [coordinator, makePage] {
            if (coordinator) {
                coordinator->loadLargeFilePage(makePage);
            }
        },
        Qt::QueuedConnection);
}

// ---- The editors' callbacks ----------------------------------------------

void CorvelNativeWorkspaceModel::editorContentDidChange(const std::optional<QString>& text,
                                                        const std::optional<QUrl>& url)
{
    // Lets work that waited for the editor's text notice an edit made in between;
    // checkSelectedFileForExternalChange gives up when this number has changed.
    ++d->m_editGeneration;
    updateEditor([](CorvelWorkspaceEditorState& editor) { ++editor.editorRevision; });
    const std::optional<QUrl> changed = url ? url : d->m_documents.selectedFileURL;
    // Without a text or a file there is nothing to compare with the saved text, so the buffer is
    // taken to be dirty rather than risk losing edits.
    if (!text || !changed) {
        setDirty(true);
        return;
    }
    const QUrl file = standardized(*changed);
    d->m_marks->followEditorText(file, *text);
    d->editorContentChanged(file, d->m_dirtyTracker.isDirty(*text, file), [content = *text] { return content; });
}

void CorvelNativeWorkspaceModel::editorContentDidChange(CorvelNativeEditorCoordinator& editor,
                                                        const std::optional<QUrl>& url)
{
    ++d->m_editGeneration;
    updateEditor([](CorvelWorkspaceEditorState& editor) { ++editor.editorRevision; });
    const std::optional<QUrl> changed = url ? url : d->m_documents.selectedFileURL;
    if (!changed) {
        setDirty(true);
        return;
    }
    const QUrl file = standardized(*changed);
    // Only plain bookmarks need the whole text, the one before and the one after each edit.
    if (d->m_marks->hasPlainBookmarks(file)) {
        d->m_marks->followEditorText(file, editor.text());
    } else {
        // The stored text is forgotten, since it would no longer be the text just before the next
        // edit.
        d->m_marks->setLastEditorContent(file, std::nullopt);
    }
    // The text is read only when it is asked for. The reader remembers the revision and the file
    // of this edit and gives nothing once the editor is gone, edited further or showing another
    // file, so text of one state is not taken for another's.
    const QPointer<CorvelNativeEditorCoordinator> reading(&editor);
    const int revision = editor.bufferRevision();
    d->editorContentChanged(file, d->m_dirtyTracker.isDirty(editor, file), [reading, revision, file]() -> std::optional<QString> {
        if (!reading || reading->bufferRevision() != revision || reading->loadedURL() != file) {
            return std::nullopt;
        }
        return reading->text();
    });
}

void CorvelNativeWorkspaceModel::Private::editorContentChanged(const QUrl& file, bool dirty, CorvelEditorTextReader content)
{
    q.setDirty(dirty);
    // A clean buffer matches the saved text, so the file itself is analysed; a dirty one needs the
    // live text from the reader.
    if (dirty) {
        scheduleLiveAnalysis(file, std::move(content));
    } else {
        scheduleSavedFileAnalysis(file);
    }
}

void CorvelNativeWorkspaceModel::editorDidLoadDocument(const QString& text, const QUrl& url)
{
    const QUrl file = standardized(url);
    // Having loaded, the file may be reported again if it goes missing later.
    d->m_reportedMissingDocuments.remove(file);
    d->m_marks->setLastEditorContent(file, text);
    // The loaded text becomes the saved text that later edits are compared with, and the date
    // recorded next is what fileChangedOnDisk compares with.
    d->m_dirtyTracker.markPersisted(text, file);
    d->recordModificationDate(file);
    // A load may end after the user has moved on; it must not clear the flag of the file selected
    // now.
    if (sameFile(d->m_documents.selectedFileURL, file)) {
        setDirty(false);
    }
}

void CorvelNativeWorkspaceModel::reportDocumentLoadFailure(const CorvelError& error, const QUrl& url)
{
    const QUrl file = standardized(url);
    // Failures of a file that exists are reported each time. They also lift the mark, so a later
    // disappearance is news again.
    if (QFileInfo::exists(file.toLocalFile())) {
        d->m_reportedMissingDocuments.remove(file);
    } else if (d->m_reportedMissingDocuments.contains(file)) {
        return;  // a missing file is reported once
    } else {
        d->m_reportedMissingDocuments.insert(file);
    }
    setErrorMessage(error.localizedDescription());
}

// ---- Items moved or trashed in the navigator ------------------------------

void CorvelNativeWorkspaceModel::Private::closeDocuments(const QUrl& item)
{
    // Worked out before the update, which may replace the selection this test looks at.
    const bool selectedInside = m_documents.selectedFileURL && CorvelWorkspaceFiles::isInside(*m_documents.selectedFileURL, item);
    q.updateDocuments([&](CorvelWorkspaceDocumentsState& documents) {
        documents.openFiles.removeIf([&](const QUrl& tab) { return CorvelWorkspaceFiles::isInside(tab, item); });
        if (selectedInside) {
            // The tabs inside the item are already removed, so the last one left cannot lie in it.
            documents.selectedFileURL = documents.openFiles.isEmpty()
                                            ? std::nullopt
                                            : std::optional<QUrl>(documents.openFiles.last());
        }
        removeEntriesInside(documents.viewModes, item);
    });
    if (selectedInside) {
        q.setDirty(false);
    }
    removeEntriesInside(m_nativeDocumentViewStates, item);
    removeEntriesInside(m_nativeFoldKeysByFile, item);
    writeMCPState();
}

void CorvelNativeWorkspaceModel::Private::retargetMovedItem(const QUrl& from, const QUrl& to)
{
    const QUrl oldURL = standardized(from);
    const QUrl newURL = standardized(to);
    const std::function<QUrl(const QUrl&)> map = [&](const QUrl& url) -> QUrl {
        const QUrl file = standardized(url);
        if (!CorvelWorkspaceFiles::isInside(file, oldURL)) {
            // Whatever lies outside the moved item is returned exactly as given, so the comparison
            // with the original below detects a real move.
            return url;
        }
        if (file == oldURL) {
            return newURL;
        }
        // The part after the old path is kept: moving /p/src to /p/lib cuts six characters from
        // /p/src/a/b.py and appends /a/b.py, giving /p/lib/a/b.py.
        return standardized(QUrl::fromLocalFile(newURL.toLocalFile() + file.toLocalFile().mid(oldURL.toLocalFile().size())));
    };
    const std::optional<QUrl> selected = m_documents.selectedFileURL;
    if (selected && map(*selected) != *selected) {
        // The buffer, unsaved edits and all, follows the file.
        m_editorBridge->documentDidMove(*selected, map(*selected));
    }
    // Follows the editor's notice above, which needs the old URL. The selection and the tabs go
    // through the same mapping in one update, so they stay in agreement.
    q.updateDocuments([&](CorvelWorkspaceDocumentsState& documents) {
        for (QUrl& tab : documents.openFiles) {
            tab = map(tab);
        }
        if (documents.selectedFileURL) {
            documents.selectedFileURL = map(*documents.selectedFileURL);
        }
        documents.viewModes = remapped(documents.viewModes, map);
    });
    m_nativeDocumentViewStates = remapped(m_nativeDocumentViewStates, map);
    m_nativeFoldKeysByFile = remapped(m_nativeFoldKeysByFile, map);
    writeMCPState();
}
