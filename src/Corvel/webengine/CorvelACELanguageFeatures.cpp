/*
 * Carries a language request of the page from capture to display. capture() fixes the request
 * together with the file and project of that moment, perform() picks a service and falls back to
 * the other, and present() shows the answer as hover text, a completion list, an opened file or a
 * references popover. The coroutines own copies of their arguments and hold the coordinator
 * weakly, since the view may close during a wait. A failure ends as hover text, or as an empty
 * completion list when the page gave a request ID.
 */
#include "CorvelACELanguageFeatures.h"

#include "CorvelACEWebView.h"
#include "CorvelBundledLanguageServerClient.h"
#include "CorvelDocumentDirtyTracker.h"
#include "CorvelExternalHelperClient.h"
#include "CorvelNativeReferencesPopover.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelProjectStore.h"
#include "CorvelRegularFile.h"
#include "QelACERecords.h"

#include <QFileInfo>
#include <QJsonDocument>

namespace CorvelACELanguageFeatures {

namespace {

// g++ 12 destroys temporaries of a co_await expression (a call's arguments,
// the awaited task itself) twice: every call below is made in a statement
// of its own and its named task awaited.

QCoro::Task<tl::expected<Result, CorvelError>> askToolchain(Request request)
{
    // The page may write "completion" or "completions"; the language server is asked with the one
    // spelling, while askHelper() passes the page's own word on.
    const QString feature = request.isCompletion ? QString::fromUtf8("completion") : request.feature;
    auto asking = CorvelBundledLanguageServerClient::languageFeature(feature, request.projectURL, request.fileURL,
                                                                     request.content, int(request.line),
                                                                     int(request.column), request.newName);
    tl::expected<Result, CorvelError> answer = co_await asking;
    co_return answer;
}

QCoro::Task<tl::expected<Result, CorvelError>> askHelper(Request request)
{
    auto asking = CorvelExternalHelperClient::shared().requestLanguageFeature(
        request.projectURL, request.fileURL, request.content, request.line, request.column, request.feature,
        request.newName, request.customInterpreterPath);
    auto answer = co_await asking;
    if (!answer) {
        // The helper has its own error type; converting it here lets perform() treat both services
        // alike.
        co_return tl::unexpected(toCorvelError(answer.error()));
    }
    co_return *answer;
}

// The page sends its text as Base64 of UTF-8: "aGk=" gives "hi". A value that is not a string, is
// not valid Base64 or is not UTF-8 gives an empty string.
QString decodedContent(const QJsonValue& value)
{
    if (!value.isString()) {
        return {};
    }
    // Qt's default decoding skips characters outside the Base64 alphabet, which would turn damaged
    // input into wrong text; this option refuses the whole value instead.
    const auto bytes = QByteArray::fromBase64Encoding(value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes || value.toString().contains(u'\n')) {
        return {};
    }
    // A leading byte-order mark stays in the text. It matters because reloadIfUnchanged() later
    // compares this text with the page's buffer, character by character.
    return CorvelRegularFile::utf8Text(*bytes, CorvelRegularFile::ByteOrderMark::kept).value_or(QString());
}

QCoro::Task<> showHover(QPointer<CorvelACEWebViewCoordinator> coordinator, QString text)
{
    if (!coordinator) {
        co_return;
    }
    // Base64 holds no quotes, backslashes or line breaks, so any text can stand between the single
    // quotes of the script.
    const QString script = QString::fromUtf8("main.show_project_hover('") + QelACE::toBase64(text) + QString::fromUtf8("')");
    auto running = coordinator->runJavaScript(script);
    // Waits for the script to finish, but a script error is dropped: the hover is itself the last
    // place a message is shown.
    const auto ignored = co_await running;
    Q_UNUSED(ignored);
}

QCoro::Task<> deliverCompletions(QPointer<CorvelACEWebViewCoordinator> coordinator,
                                 QList<CorvelHelperRecords::LanguageCompletion> completions, QString requestID)
{
    if (!coordinator) {
        co_return;
    }
    QelACEProjectLanguageCompletionsPayload payload;
    // The ID goes back as it came, so that the list can be matched to its request, also when the
    // list is empty.
    payload.requestID = requestID;
    for (const auto& completion : completions) {
        QelACELanguageCompletion item;
        item.label = completion.label;
        item.detail = completion.detail;
        item.kind = completion.kind;
        item.insertText = completion.insertText;
        payload.completions.append(item);
    }
    const QString call = QelACE::pageCall(QString::fromUtf8("receive_project_language_completions"),
                                          QJsonDocument(payload.toJson()).toJson(QJsonDocument::Compact));
    auto running = coordinator->runJavaScript(call);
    const auto ignored = co_await running;
    Q_UNUSED(ignored);
}

// Reloads the page's document from disk when its buffer still holds the
// request's text (read back from the page first).
QCoro::Task<> reloadIfUnchanged(QPointer<CorvelACEWebViewCoordinator> coordinator, QString requestContent, QUrl file)
{
    if (!coordinator) {
        co_return;
    }
    auto fetching = coordinator->fetchContent();
    const auto buffer = co_await fetching;
    // While the buffer was being fetched the user may have typed, opened another file or closed
    // the view. Any such change leaves the page as it is.
    if (!coordinator || !buffer || *buffer != requestContent || !coordinator->loadedURL() ||
        CorvelDocumentDirtyTracker::standardized(*coordinator->loadedURL()) != file) {
        co_return;
    }
    // The old document is given up before the load is asked for: with the loaded URL cleared, the
    // coordinator no longer names this file as the one on show.
    coordinator->setContentChangeGeneration(coordinator->contentChangeGeneration() + 1);
    coordinator->setLoadedURL(std::nullopt);
    coordinator->loadRequestedDocumentIfReady();
}

// The tree always reloads; the open file only when the edits are in it and
// its buffer is still the text the request was made from, so typing since
// (or another file's unsaved edits) is never dropped: otherwise the file
// stays dirty and the outside-change check offers the disk's text.
void reloadAfterEdits(CorvelACEWebViewCoordinator& coordinator, const Request& request, const Result& result)
{
    CorvelNativeWorkspaceModel& workspace = coordinator.workspace();
    workspace.reloadProjectTree();
    const std::optional<QUrl>& selected = workspace.selectedFileURL();
    if (!selected) {
        return;
    }
    // Both sides of each comparison go through standardized(), so that two spellings of one path
    // do not count as two files.
    const QUrl file = CorvelDocumentDirtyTracker::standardized(*selected);
    bool changed = false;
    for (const auto& entry : result.changedFiles) {
        changed = changed || CorvelDocumentDirtyTracker::standardized(QUrl::fromLocalFile(entry.filePath)) == file;
    }
    // The request's text belongs to the request's file alone. If a rename asked for in a.py also
    // changes b.py and the user has moved to b.py, there is no text to compare b.py with, and it
    // is not reloaded.
    if (!changed || file != CorvelDocumentDirtyTracker::standardized(request.fileURL)) {
        return;
    }
    // Not awaited: a QCoro task starts at once and goes on after its handle is dropped. It takes
    // its arguments by value, so the caller's references may end before it does.
    reloadIfUnchanged(QPointer<CorvelACEWebViewCoordinator>(&coordinator), request.content, file);
}

QCoro::Task<> present(QPointer<CorvelACEWebViewCoordinator> coordinator, Request request, Result result)
{
    if (!coordinator) {
        co_return;
    }
    // Completions with an ID are delivered before the checks below, as the page is owed an answer
    // even if the result failed or another file is now open.
    if (request.isCompletion && request.requestID) {
        auto delivering = deliverCompletions(coordinator, result.completions, *request.requestID);
        co_await delivering;
        co_return;
    }
    // A late hover, definition or reference list for a file the user has left is dropped. A rename
    // goes on, because files may have changed and the project tree has to be reloaded.
    if (request.feature != QLatin1String("rename")) {
        const std::optional<QUrl>& selected = coordinator->workspace().selectedFileURL();
        if (!selected || CorvelDocumentDirtyTracker::standardized(*selected) !=
                             CorvelDocumentDirtyTracker::standardized(request.fileURL)) {
            co_return;
        }
    }
    // The hover text of the answer, when it has one.
    std::optional<QString> hoverText;
    // A failed result stops here, so its lists are not read and no reload follows. The service's
    // error output is shown when there is some.
    if (!result.ok) {
        hoverText = result.stderrText.isEmpty() ? QString::fromUtf8("No language result was returned.") : result.stderrText;
        auto showing = showHover(coordinator, *hoverText);
        co_await showing;
        co_return;
    }
    if (request.feature == QLatin1String("hover")) {
        // A hover of blanks only counts as none, the same rule as in isEmptyResult().
        const QString hover = result.hover.value_or(QString()).trimmed();
        hoverText = hover.isEmpty() ? QString::fromUtf8("No documentation found.") : hover;
    } else if (request.feature == QLatin1String("definition")) {
        if (result.definitions.isEmpty()) {
            auto showing = showHover(coordinator, QString::fromUtf8("No definition found."));
            co_await showing;
            co_return;
        }
        const Definition& first = result.definitions.first();
        coordinator->workspace().openFile(QUrl::fromLocalFile(first.filePath), std::max<qint64>(1, first.line));
    } else if (request.feature == QLatin1String("references")) {
        if (result.references.isEmpty()) {
            hoverText = QString::fromUtf8("No references found.");
        } else {
            auto showing = coordinator->showReferences(result.references);
            co_await showing;
        }
    } else if (request.feature == QLatin1String("rename")) {
        hoverText = result.changedFiles.isEmpty()
                        ? QString::fromUtf8("No rename edits were returned. The symbol may not be renameable.")
                        : renameText(result, request.newName);
    }
    if (hoverText) {
        auto showing = showHover(coordinator, *hoverText);
        co_await showing;
    }
    // The coordinator is tested again because the waits above may have outlived it. The list of
    // changed files decides here, not the feature's name.
    if (coordinator && !result.changedFiles.isEmpty()) {
        reloadAfterEdits(*coordinator, request, result);
    }
}

}  // namespace

// Built on first use and handed out by reference, so a replaced service holds for the requests
// that follow.
Services& services()
{
    // Filled by position: availability, toolchain, helper. The last two have the same type, so
    // swapping them would still compile.
    static Services installed{[] { return CorvelBundledLanguageServerClient::isAvailable(); }, askToolchain, askHelper};
    return installed;
}

// File, project and interpreter come from the workspace at the time of the call, not from the
// page's message. Later steps use this copy, so a change of selection during the wait does not
// redirect the request.
std::optional<Request> capture(const QJsonObject& json, CorvelNativeWorkspaceModel& workspace)
{
    if (!workspace.selectedFileURL()) {
        return std::nullopt;
    }
    Request request;
    const QJsonValue feature = json.value(QString::fromUtf8("feature"));
    request.feature = feature.isString() ? feature.toString() : QString();
    request.isCompletion = request.feature == QLatin1String("completion") || request.feature == QLatin1String("completions");
    request.projectURL = workspace.projectURL();
    request.fileURL = *workspace.selectedFileURL();
    // A line or column that cannot be read as an integer becomes 0; the request is still made.
    request.line = QelACE::pageInteger(json.value(QString::fromUtf8("line")).toVariant()).value_or(0);
    request.column = QelACE::pageInteger(json.value(QString::fromUtf8("column")).toVariant()).value_or(0);
    request.content = decodedContent(json.value(QString::fromUtf8("content")));
    // Stays unset unless the page sent a string, so an empty name and a missing one remain
    // different.
    if (json.value(QString::fromUtf8("newName")).isString()) {
        request.newName = json.value(QString::fromUtf8("newName")).toString();
    }
    if (json.value(QString::fromUtf8("requestID")).isString()) {
        request.requestID = json.value(QString::fromUtf8("requestID")).toString();
    }
    request.helperAvailable = workspace.helper().helperAvailable;
    request.customInterpreterPath = workspace.projectStore().selectedCustomInterpreterPath();
    return request;
}

// Tells perform() whether the other service is worth asking. A failed result counts as empty
// whatever its lists hold.
bool isEmptyResult(const Result& result, const QString& feature, bool isCompletion)
{
    if (!result.ok) {
        return true;
    }
    if (isCompletion) {
        return result.completions.isEmpty();
    }
    if (feature == QLatin1String("definition")) {
        return result.definitions.isEmpty();
    }
    if (feature == QLatin1String("hover")) {
        return result.hover.value_or(QString()).trimmed().isEmpty();
    }
    if (feature == QLatin1String("references")) {
        return result.references.isEmpty();
    }
    if (feature == QLatin1String("rename")) {
        return result.changedFiles.isEmpty();
    }
    // An unknown feature counts as answered, so it causes no second request.
    return false;
}

// Builds a first line such as "Rename Symbol could not be answered.", then the error's own text,
// then perhaps a hint.
QString failureMessage(const QString& feature, const CorvelError& error)
{
    QString title = QString::fromUtf8("Language request");
    if (feature == QLatin1String("definition")) {
        title = QString::fromUtf8("Go to Definition");
    } else if (feature == QLatin1String("references")) {
        title = QString::fromUtf8("Find References");
    } else if (feature == QLatin1String("rename")) {
        title = QString::fromUtf8("Rename Symbol");
    } else if (feature == QLatin1String("hover")) {
        title = QString::fromUtf8("Quick Documentation");
    }
    QStringList lines{title + QString::fromUtf8(" could not be answered."), error.localizedDescription()};
    // The hint to install a language server is added only for errors of the language server's
    // domain; for others it would mislead.
    if (error.domain() == CorvelBundledLanguageServerError::kDomain) {
        lines.append(QString::fromUtf8("Install pyright or basedpyright in the project environment, or install Corvel Helper, "
                                    "to use project language features."));
    }
    return lines.join(u'\n');
}

// Sums the edits of all files: two files with 3 and 1 edits and the new name "total" give "Renamed
// to total", then "4 edits across 2 files".
QString renameText(const Result& result, const std::optional<QString>& newName)
{
    qint64 edits = 0;
    for (const auto& file : result.changedFiles) {
        edits += file.editCount;
    }
    return QString::fromUtf8("Renamed to ") + newName.value_or(QString::fromUtf8("symbol")) + u'\n' + QString::number(edits) +
           QString::fromUtf8(" edits across ") + QString::number(result.changedFiles.size()) + QString::fromUtf8(" files");
}

QCoro::Task<> perform(QPointer<CorvelACEWebViewCoordinator> coordinator, Request request)
{
    // The services live in a static object, so this reference stays valid across the waits below.
    Services& use = services();
    std::optional<Result> chosen;
    std::optional<CorvelError> failure;
    // The helper goes first only when there is no toolchain server and the helper was available at
    // capture time.
    if (!use.toolchainAvailable() && request.helperAvailable) {
        auto askingHelper = use.helper(request);
        tl::expected<Result, CorvelError> primary = co_await askingHelper;
        // When the helper fails, the toolchain's answer takes its place, so an error shown later
        // is the toolchain's.
        if (!primary) {
            auto askingToolchain = use.toolchain(request);
            primary = co_await askingToolchain;
        }
        if (!primary) {
            failure = primary.error();
        } else if (isEmptyResult(*primary, request.feature, request.isCompletion)) {
            auto askingAgain = use.toolchain(request);
            const tl::expected<Result, CorvelError> second = co_await askingAgain;
            // The second answer wins only if it holds something. Otherwise the first one is kept,
            // and present() shows its "nothing found" text.
            chosen = second && !isEmptyResult(*second, request.feature, request.isCompletion) ? *second : *primary;
        } else {
            chosen = *primary;
        }
    } else {
        // The toolchain when it is there, and also when neither service is.
        auto asking = use.toolchain(request);
        const tl::expected<Result, CorvelError> answer = co_await asking;
        if (answer) {
            chosen = *answer;
        } else {
            failure = answer.error();
        }
    }
    // The services may take long; if the view has closed meanwhile, the answer has nowhere to go.
    if (!coordinator) {
        co_return;
    }
    if (chosen) {
        auto presenting = present(coordinator, request, *chosen);
        co_await presenting;
        co_return;
    }
    // Each path above sets either chosen or failure, so failure holds a value here.
    if (!request.isCompletion) {
        auto showing = showHover(coordinator, failureMessage(request.feature, *failure));
        co_await showing;
    } else if (request.requestID) {
        // An empty list ends the page's request without an error text popping up while the user
        // types. Without an ID nothing is sent.
        auto delivering = deliverCompletions(coordinator, {}, *request.requestID);
        co_await delivering;
    }
}

}  // namespace CorvelACELanguageFeatures
