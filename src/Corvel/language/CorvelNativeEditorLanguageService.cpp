/*
 * Gets answers to the editor's language requests from the bundled toolchain or an external helper,
 * and shows the results. The helper is asked first only while the toolchain is unavailable and the
 * request allows it; the toolchain then makes up for a failed or empty answer. Asking happens in
 * coroutines that give a result or an error. Presenting is a separate step that takes the original
 * request along, since the feature name chooses the display and the document revision tells
 * whether the text has changed since.
 */
#include "CorvelNativeEditorLanguageService.h"

#include <QFrame>
#include <QPointer>
#include <QVBoxLayout>

#include "CorvelBundledLanguageServerClient.h"
#include "CorvelDocumentDirtyTracker.h"
#include "CorvelExternalHelperClient.h"
#include "CorvelNativeReferencesPopover.h"
#include "CorvelNativeTextEditorCoordinator.h"
#include "CorvelNativeWorkspaceModel.h"

namespace {

using Answer = CorvelNativeEditorLanguageService::Answer;

// Takes the request by value, so its strings live in the coroutine frame while the answer is
// awaited. The custom interpreter path is not passed on here; only the helper receives it.
QCoro::Task<Answer> askBundledServer(CorvelEditorLanguageRequest request)
{
    co_return co_await CorvelBundledLanguageServerClient::languageFeature(
        request.feature, request.projectURL, request.fileURL, request.text, request.line, request.column,
        request.newName);
}

QUrl standardized(const QUrl& url)
{
    return CorvelDocumentDirtyTracker::standardized(url);
}

}  // namespace

// Availability is kept as a function and called for each request, so a toolchain that appears or
// goes away while the application runs is noticed.
CorvelNativeEditorLanguageService::Toolchain CorvelNativeEditorLanguageService::Toolchain::bundled()
{
    return {&CorvelBundledLanguageServerClient::isAvailable, &askBundledServer};
}

CorvelNativeEditorLanguageService::CorvelNativeEditorLanguageService(Toolchain toolchain,
                                                                     CorvelExternalHelperClient* helper)
    : m_toolchain(std::move(toolchain)), m_helper(helper)
{
}

// The service is built on the first call and lives until the program exits, as the registration
// gets only its address. A repeated call registers the same object.
void CorvelNativeEditorLanguageService::install()
{
    static CorvelNativeEditorLanguageService service;
    CorvelEditorLanguageService::install(&service);
}

// Null stands for the shared client, looked up at each use and not at construction. A client
// passed in must outlive the service.
CorvelExternalHelperClient& CorvelNativeEditorLanguageService::helper() const
{
    return m_helper ? *m_helper : CorvelExternalHelperClient::shared();
}

QCoro::Task<Answer> CorvelNativeEditorLanguageService::askToolchain(CorvelEditorLanguageRequest request)
{
    // Awaited as a named task: g++ 12 mishandles temporaries in an awaited call.
    auto asking = m_toolchain.ask(std::move(request));
    co_return co_await asking;
}

QCoro::Task<Answer> CorvelNativeEditorLanguageService::askHelper(CorvelEditorLanguageRequest request)
{
    auto reply = co_await helper().requestLanguageFeature(request.projectURL, request.fileURL, request.text,
                                                          request.line, request.column, request.feature,
                                                          request.newName, request.customInterpreterPath);
    // The helper's own error type is converted here, so callers handle failures of both sources
    // alike.
    if (!reply) {
        co_return tl::unexpected(reply.error().toCorvelError());
    }
    co_return std::move(*reply);
}

QCoro::Task<Answer> CorvelNativeEditorLanguageService::firstAnswer(CorvelEditorLanguageRequest request)
{
    if (!m_toolchain.isAvailable() && request.helperAvailable) {
        // Passes a copy, because the request is needed again if the helper fails. The helper's
        // error is then dropped, and the caller sees the toolchain's outcome. An answer whose `ok`
        // is false still counts as an answer and is returned.
        auto answer = co_await askHelper(request);
        if (answer) {
            co_return answer;
        }
    }
    auto asking = askToolchain(std::move(request));
    co_return co_await asking;
}

QCoro::Task<tl::expected<QStringList, CorvelError>> CorvelNativeEditorLanguageService::requestCompletions(
    CorvelEditorLanguageRequest request)
{
    // Set here whatever the caller filled in, so that the request always goes out as a completion
    // and carries no leftover rename.
    request.feature = QStringLiteral("completion");
    request.newName.reset();
    Answer answer;
    // The longest path asks three times: a helper without words, a failing toolchain, the
    // toolchain again. After a helper error the toolchain is asked just once.
    if (!m_toolchain.isAvailable() && request.helperAvailable) {
        answer = co_await askHelper(request);
        if (!answer) {
            answer = co_await askToolchain(request);
        } else if (!answer->ok || answer->completions.isEmpty()) {
            // A helper without words: the toolchain is asked, and asked
            // again when that fails; only the second failure counts.
            answer = co_await askToolchain(request);
            if (!answer) {
                answer = co_await askToolchain(request);
            }
        }
    } else {
        answer = co_await askToolchain(request);
    }
    // Only a missing answer is an error. One with `ok` false passes through, and whatever
    // completions it has, possibly none, become the list.
    if (!answer) {
        co_return tl::unexpected(answer.error());
    }
    co_return completionWords(*answer);
}

QCoro::Task<Answer> CorvelNativeEditorLanguageService::requestLanguageFeature(CorvelEditorLanguageRequest request)
{
    Answer answer = co_await firstAnswer(request);
    if (!answer) {
        co_return answer;
    }
    // Depends on the request's flag, not on who answered: an empty answer that came from the
    // toolchain also leads to a second question.
    if (request.helperAvailable && CorvelLanguageFeatureResults::isEmpty(*answer, request.feature)) {
        // Another try with the toolchain; it replaces the first answer only
        // when it has something to show, and its failure is dropped.
        const Answer second = co_await askToolchain(request);
        // Otherwise the first answer is kept, with its own `ok` and error text for the display.
        if (second && second->ok && !CorvelLanguageFeatureResults::isEmpty(*second, request.feature)) {
            answer = second;
        }
    }
    co_return answer;
}

QStringList CorvelNativeEditorLanguageService::completionWords(const LanguageFeatureResult& result)
{
    QStringList words;
    words.reserve(result.completions.size());
    for (const auto& completion : result.completions) {
        // A completion labelled "print()" with the insert text "print" gives "print"; with that
        // text absent or empty it gives "print()". Order and duplicates stay as they came.
        words.append(completion.insertText && !completion.insertText->isEmpty() ? *completion.insertText
                                                                                : completion.label);
    }
    return words;
}

// Two files with 3 and 4 edits and the new name "total" give "Renamed to total" and, on the next
// line, "7 edits across 2 files".
QString CorvelNativeEditorLanguageService::renameSummary(const std::optional<QString>& newName,
                                                         const QList<LanguageChangedFile>& files)
{
    qint64 edits = 0;
    for (const auto& file : files) {
        edits += file.editCount;
    }
    return QStringLiteral("Renamed to ") + newName.value_or(QStringLiteral("symbol")) + u'\n' +
           QString::number(edits) + QStringLiteral(" edits across ") + QString::number(files.size()) +
           QStringLiteral(" files");
}

void CorvelNativeEditorLanguageService::presentLanguageFeature(const CorvelEditorLanguageRequest& request,
                                                               const Answer& answer,
                                                               CorvelNativeTextEditorCoordinator& coordinator)
{
    CorvelNativeWorkspaceModel* workspace = coordinator.workspace();
    // No answer at all is reported through the workspace's error message; without a workspace it
    // goes unreported. An answer that arrived but is not `ok` is shown in a popover at the editor.
    if (!answer) {
        if (workspace) {
            workspace->setErrorMessage(QStringLiteral("Language ") + request.feature + QStringLiteral(" failed: ") +
                                       answer.error().localizedDescription());
        }
        return;
    }
    const LanguageFeatureResult& result = *answer;
    if (!result.ok) {
        coordinator.showLanguagePopover(result.stderrText.isEmpty()
                                            ? QStringLiteral("No language result was returned.")
                                            : result.stderrText);
        return;
    }
    const QString& feature = request.feature;
    if (feature == QLatin1String("definition")) {
        if (result.definitions.isEmpty()) {
            coordinator.showLanguagePopover(QStringLiteral("No definition found."));
        } else if (workspace) {
            // Only the first of several definitions is opened. A line of 0 or less becomes 1.
            const LanguageDefinition& first = result.definitions.first();
            workspace->openFile(QUrl::fromLocalFile(first.filePath), std::max<qint64>(1, first.line));
        }
    } else if (feature == QLatin1String("hover")) {
        // Documentation made up of white space counts as none.
        const QString text = result.hover.value_or(QString()).trimmed();
        coordinator.showLanguagePopover(text.isEmpty() ? QStringLiteral("No documentation found.") : text);
    } else if (feature == QLatin1String("references")) {
        showReferences(result.references, coordinator);
    } else if (feature == QLatin1String("rename")) {
        presentRename(request, result, coordinator);
    }
}

void CorvelNativeEditorLanguageService::presentRename(const CorvelEditorLanguageRequest& request,
                                                      const LanguageFeatureResult& result,
                                                      CorvelNativeTextEditorCoordinator& coordinator)
{
    if (result.changedFiles.isEmpty()) {
        coordinator.showLanguagePopover(
            QStringLiteral("No rename edits were returned. The symbol may not be renameable."));
        return;
    }
    CorvelNativeWorkspaceModel* workspace = coordinator.workspace();
    if (workspace) {
        workspace->reloadProjectTree();
    }
    // Both sides of the comparison are standardized, so two spellings of one path still match.
    const QUrl requested = standardized(request.fileURL);
    for (const auto& changed : result.changedFiles) {
        if (standardized(QUrl::fromLocalFile(changed.filePath)) != requested) {
            continue;
        }
        // Both counters move on before the reload, so that code comparing them with a value it
        // noted earlier sees that the document has changed.
        coordinator.setCompletionGeneration(coordinator.completionGeneration() + 1);
        coordinator.setLanguageFeatureGeneration(coordinator.languageFeatureGeneration() + 1);
        // The revision alone is not enough: another file may have been loaded into this editor
        // since the request.
        if (coordinator.documentRevision() == request.documentRevision && coordinator.loadedURL() == requested) {
            // The text is still the one the rename was made on: the file on
            // disk is that text renamed.
            coordinator.saveDocumentViewState();
            coordinator.loadDocument(requested, std::nullopt, 1);
        } else if (workspace) {
            // Typed into meanwhile: a reload would lose the typing. The
            // file changed on disk, so the outside-change question decides.
            workspace->checkSelectedFileForExternalChange();
        }
        break;
    }
    // Shown as well when the requested file is not among the changed ones.
    coordinator.showLanguagePopover(renameSummary(request.newName, result.changedFiles));
}

void CorvelNativeEditorLanguageService::showReferences(const QList<LanguageDefinition>& references,
                                                       CorvelNativeTextEditorCoordinator& coordinator)
{
    if (references.isEmpty()) {
        coordinator.showLanguagePopover(QStringLiteral("No references found."));
        return;
    }
    // The popover needs the text view as its parent, so without one nothing is shown.
    if (!coordinator.textView()) {
        return;
    }
    auto* popover = new QFrame(coordinator.textView(), Qt::Popup);
    popover->setFrameShape(QFrame::StyledPanel);
    popover->setPalette(coordinator.languagePopoverPalette());
    popover->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(popover);
    layout->setContentsMargins(0, 0, 0, 0);
    // A click may come after the popover or the coordinator has gone, so the callback holds both
    // weakly and tests each before use.
    const QPointer<QFrame> weakPopover(popover);
    const QPointer<CorvelNativeTextEditorCoordinator> weakCoordinator(&coordinator);
    auto* list = new CorvelNativeReferencesPopover(
        references,
        [weakPopover, weakCoordinator](const QUrl& url, qint64 line) {
            if (weakPopover) {
                weakPopover->close();
            }
            if (weakCoordinator && weakCoordinator->workspace()) {
                weakCoordinator->workspace()->openFile(url, line);
            }
        },
        popover);
    layout->addWidget(list);
    // The frame takes the list's size, so the list must have set it by the end of its constructor.
    popover->setFixedSize(list->size());
    coordinator.presentLanguagePopover(popover);
}
