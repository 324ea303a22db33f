// Project-wide replace for the find panel: every target planned in memory
// first, each checked again, kept in local history and written beside
// itself; the files are replaced only once all of them are on disk.
#include "CorvelProjectFileOperations.h"

#include "CorvelAtomicFile.h"
#include "CorvelDocumentDirtyTracker.h"
#include "CorvelFileURL.h"
#include "CorvelJSONFile.h"
#include "CorvelProjectReplace.h"
#include "CorvelProjectSearchEngine.h"
#include "CorvelRegularFile.h"
#include "CorvelWorkspaceValueTypes.h"

#include <QPointer>
#include <QSet>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using ReplaceError = CorvelFindReplaceError;

tl::unexpected<CorvelError> replaceFailure(ReplaceError::Kind kind, const QString& fileName = {})
{
    return tl::unexpected(ReplaceError(kind, fileName).toCorvelError());
}

// One file to overwrite, planned before anything is written.
struct PlannedReplace {
    QUrl url;             // the target as standardized, for names and the editor
    QString path;         // where its bytes really are: read, checked and written there
    QUrl historyURL;      // that file under the project folder, for local history
    QByteArray original;  // the bytes read when planning
    QString updated;
    qint64 count = 0;
};

struct WrittenFile {
    QString path;
    QByteArray original;
};

// Puts the planned files' old bytes back, the last written first. A failed
// write is passed over: the others are still restored.
void restoreWritten(const QList<WrittenFile>& written)
{
    for (auto it = written.crbegin(); it != written.crend(); ++it) {
        (void)CorvelJSONFile::writeAtomically(it->path, it->original);
    }
}

}  // namespace

QCoro::Task<tl::expected<qint64, CorvelError>> CorvelProjectFileOperations::replaceInProject(
    QString query, QString replacement, QList<CorvelProjectReplaceTarget> targets, bool caseSensitive, bool wholeWord)
{
    using Kind = ReplaceError::Kind;
    if (query.isEmpty()) {
        co_return replaceFailure(Kind::invalidQuery);
    }
    // The search's own expression: what it listed is what is found here.
    const QRegularExpression expression =
        CorvelProjectSearchEngine::literalExpression(query, caseSensitive, wholeWord);
    if (!expression.isValid()) {
        co_return tl::unexpected(CorvelError(QStringLiteral("QRegularExpression"), expression.patternErrorOffset(),
                                             expression.errorString()));
    }

    // Containment is judged on real paths: a link inside the project to a
    // file outside it is outside.
    const QUrl project = CorvelDocumentDirtyTracker::standardized(m_window.projectURL());
    const QString projectPath = CorvelProjectReplace::resolvedPath(project.toLocalFile());
    const auto selectedPath = [this]() -> std::optional<QString> {
        const std::optional<QUrl> selected = m_window.selectedFileURL();
        if (!selected) {
            return std::nullopt;
        }
        return CorvelProjectReplace::resolvedPath(CorvelDocumentDirtyTracker::standardized(*selected).toLocalFile());
    };

    // Planning: nothing is written while any target can still be refused.
    QList<PlannedReplace> plan;
    QSet<QString> seen;
    for (const CorvelProjectReplaceTarget& target : std::as_const(targets)) {
        const QUrl url = CorvelDocumentDirtyTracker::standardized(target.url);
        if (target.url.path().endsWith(u'/') || !isInside(url, project)) {
            co_return replaceFailure(Kind::invalidTarget);
        }
        const QString path = CorvelProjectReplace::resolvedPath(url.toLocalFile());
        if (path == projectPath || !isInside(QUrl::fromLocalFile(path), QUrl::fromLocalFile(projectPath))) {
            co_return replaceFailure(Kind::invalidTarget);
        }
        // Two names of one file (a link beside it) are one target.
        if (seen.contains(path)) {
            continue;
        }
        seen.insert(path);
        const QString name = CorvelFileURL::lastPathComponent(url);
        if (m_window.isDirty() && selectedPath() == path) {
            co_return replaceFailure(Kind::unsavedChanges, name);
        }
        // Only a regular file is read (a FIFO would hang the window), and
        // none larger than the editor reads whole.
        auto bytes = CorvelRegularFile::contents(path, m_window.largestFileRead);
        const std::optional<QString> text =
            bytes ? CorvelRegularFile::utf8Text(*bytes, CorvelRegularFile::ByteOrderMark::kept) : std::nullopt;
        if (!text) {
            co_return replaceFailure(Kind::unreadableFile, name);
        }
        CorvelProjectReplace::Replaced replaced =
            CorvelProjectReplace::replaceMatches(expression, *text, replacement, target.line, target.column);
        if (replaced.count == 0) {
            continue;
        }
        const QUrl historyURL = QUrl::fromLocalFile(project.toLocalFile() + path.mid(projectPath.size()));
        plan.append({url, path, historyURL, std::move(*bytes), std::move(replaced.text), replaced.count});
    }

    // Typing into the open file while a snapshot is being kept must not be
    // overwritten by the finish.
    const int editGeneration = m_window.editGeneration();
    const std::optional<QString> plannedSelection = selectedPath();

    // Writing, each file checked against what was planned from and kept in
    // local history. The new bytes go beside each file first; only once every
    // one is on disk are they moved into place, so that a full disk changes
    // no file at all.
    const QPointer<CorvelProjectFileOperations> self(this);
    std::vector<std::unique_ptr<CorvelAtomicFile>> staged;
    const auto unchangedSincePlanned = [limit = m_window.largestFileRead](const PlannedReplace& change) {
        // The exact bytes: an outside edit that only changes the
        // normalisation of the text is still an edit.
        const auto again = CorvelRegularFile::contents(change.path, limit);
        return again && *again == change.original;
    };
    for (const PlannedReplace& change : std::as_const(plan)) {
        const QString name = CorvelFileURL::lastPathComponent(change.url);
        if (!unchangedSincePlanned(change)) {
            co_return replaceFailure(Kind::changedOnDisk, name);
        }
        if (CorvelProjectReplace::beforeSnapshot) {
            CorvelProjectReplace::beforeSnapshot(change.url);
        }
        const auto recorded = co_await m_window.recordLocalHistorySnapshot(change.historyURL, change.updated);
        if (!self) {
            // The window is gone: no later file can be kept in its history.
            co_return tl::unexpected(CorvelError::fileError(CorvelError::FileWriteUnknown, change.path));
        }
        if (!recorded) {
            co_return tl::unexpected(recorded.error());
        }
        // The real path: a write through a link's name would replace the link.
        auto file = std::make_unique<CorvelAtomicFile>(change.path);
        if (!file->open() || !file->write(change.updated.toUtf8()) || !file->sync()) {
            co_return tl::unexpected(file->error());
        }
        staged.push_back(std::move(file));
    }
    // No wait from here on: each file is checked once more just before its
    // new bytes replace it.
    QList<WrittenFile> written;
    for (qsizetype i = 0; i < plan.size(); ++i) {
        const PlannedReplace& change = plan.at(i);
        if (!unchangedSincePlanned(change)) {
            restoreWritten(written);
            co_return replaceFailure(Kind::changedOnDisk, CorvelFileURL::lastPathComponent(change.url));
        }
        if (!staged.at(size_t(i))->commit()) {
            restoreWritten(written);
            co_return tl::unexpected(staged.at(size_t(i))->error());
        }
        written.append({change.path, change.original});
    }

    qint64 total = 0;
    for (const PlannedReplace& change : std::as_const(plan)) {
        total += change.count;
    }

    const std::optional<QString> shownPath = selectedPath();
    const auto shown = std::find_if(plan.cbegin(), plan.cend(),
                                    [&](const PlannedReplace& change) { return change.path == shownPath; });
    const std::optional<QUrl> selected = m_window.selectedFileURL();
    if (selected && shown != plan.cend()) {
        // The text as the editor loads it (no byte-order mark).
        const QString persisted =
            CorvelRegularFile::utf8Text(shown->updated.toUtf8()).value_or(shown->updated);
        const bool editedMeanwhile = m_window.editGeneration() != editGeneration || plannedSelection != shownPath;
        co_await m_window.adoptReplacedText(CorvelDocumentDirtyTracker::standardized(*selected), persisted,
                                            editedMeanwhile);
        if (!self) {
            co_return total;
        }
    }
    m_window.reloadProjectTree();
    co_return total;
}
