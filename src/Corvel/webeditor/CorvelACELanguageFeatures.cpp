/*
 * Carries a language request from the editor page to an answering service and brings the answer
 * back. The page's message and the workspace state are first captured into one request, which then
 * travels by value through the coroutines, so later changes in the workspace cannot alter it. The
 * request goes to the bundled toolchain, the helper, or one after the other, and the chosen result
 * ends as a hover text, a completion list, a references popover or an opened file. Rename results
 * also reload the project tree and sometimes the open document. The coordinator is held through a
 * QPointer because it may be destroyed while an answer is awaited.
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

QCoro::Task<tl::expected<Result, CorvelError>> askToolchain(Request request)
{
    // Both accepted spellings, "completion" and "completions", are sent to the toolchain as
    // "completion"; askHelper passes the page's spelling on unchanged.
    const QString feature = request.isCompletion ? QString::fromUtf8("completion") : request.feature;
    co_return co_await CorvelBundledLanguageServerClient::languageFeature(feature, request.projectURL, request.fileURL,
                                                                          request.content, int(request.line),
                                                                          int(request.column), request.newName);
}

QCoro::Task<tl::expected<Result, CorvelError>> askHelper(Request request)
{
    auto answer = co_await CorvelExternalHelperClient::shared().requestLanguageFeature(
        request.projectURL, request.fileURL, request.content, request.line, request.column, request.feature,
        request.newName, request.customInterpreterPath);
    // The helper's own error type is converted here so that both services share one signature and
    // perform can treat them alike.
    if (!answer) {
        co_return tl::unexpected(toCorvelError(answer.error()));
    }
    co_return *answer;
}

// Returns empty text when the value is not a string, holds a line feed, is not valid base64 or
// does not decode as UTF-8. That is the same value an empty document gives, so the caller cannot
// tell the cases apart. The decoded text matters beyond the request itself: reloadAfterEdits later
// compares it with the editor's buffer.
QString decodedContent(const QJsonValue& value)
{
    if (!value.isString()) {
        return {};
    }
    const auto bytes = QByteArray::fromBase64Encoding(value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes || value.toString().contains(u'\n')) {
        return {};
    }
    return CorvelRegularFile::utf8Text(*bytes, CorvelRegularFile::ByteOrderMark::kept).value_or(QString());
}

// The text travels as base64, so quotes and line breaks in documentation or error output cannot
// end the script literal. It is taken by reference, so await the task in the expression that
// builds the text, as the callers here do.
QCoro::Task<> showHover(QPointer<CorvelACEWebViewCoordinator> coordinator, const QString& text)
{
    if (!coordinator) {
        co_return;
    }
    const auto ignored = co_await coordinator->runJavaScript(QString::fromUtf8("main.show_project_hover('") +
                                                              QelACE::toBase64(text) + QString::fromUtf8("')"));
    Q_UNUSED(ignored);
}

// An empty list is still sent, so the page gets a reply carrying its request ID even when there is
// nothing to offer.
QCoro::Task<> deliverCompletions(QPointer<CorvelACEWebViewCoordinator> coordinator,
                                 const QList<CorvelHelperRecords::LanguageCompletion>& completions, const QString& requestID)
{
    if (!coordinator) {
        co_return;
    }
    QelACEProjectLanguageCompletionsPayload payload;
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
    const auto ignored = co_await coordinator->runJavaScript(call);
    Q_UNUSED(ignored);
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
    const QUrl file = CorvelDocumentDirtyTracker::standardized(*selected);
    bool changed = false;
    for (const auto& entry : result.changedFiles) {
        changed = changed || CorvelDocumentDirtyTracker::standardized(QUrl::fromLocalFile(entry.filePath)) == file;
    }
    // The second condition is needed because the request's content is the text of the request's
    // file. Comparing it with another file's buffer would prove nothing about unsaved typing.
    if (!changed || file != CorvelDocumentDirtyTracker::standardized(request.fileURL)) {
        return;
    }
    QPointer<CorvelACEWebViewCoordinator> held(&coordinator);
    // The lambda captures nothing and takes everything as parameters on purpose. Parameters are
    // copied into the coroutine's frame, whereas captures would live in the lambda object, which
    // is gone at the end of this statement while the coroutine may still be suspended. The task is
    // not awaited, so reloadAfterEdits can return before the reload happens.
    [](QPointer<CorvelACEWebViewCoordinator> coordinator, Request request, QUrl file) -> QCoro::Task<> {
        const auto buffer = co_await coordinator->fetchContent();
        // The fetch may take a while, so the coordinator, the text and the loaded file are all
        // checked afterwards. If the request was made from "a = 1" and the buffer now reads "a =
        // 12", the document is left alone.
        if (!coordinator || !buffer || *buffer != request.content || !coordinator->loadedURL() ||
            CorvelDocumentDirtyTracker::standardized(*coordinator->loadedURL()) != file) {
            co_return;
        }
        // The loaded URL is cleared before the load is requested, so the coordinator no longer
        // records this file as the one already in the page.
        coordinator->setContentChangeGeneration(coordinator->contentChangeGeneration() + 1);
        coordinator->setLoadedURL(std::nullopt);
        coordinator->loadRequestedDocumentIfReady();
    }(held, request, file);
}

QCoro::Task<> present(QPointer<CorvelACEWebViewCoordinator> coordinator, Request request, Result result)
{
    if (!coordinator) {
        co_return;
    }
    // Completions are handled before the file and success checks, so the page gets its reply even
    // when the result failed or another file has been selected since.
    if (request.isCompletion && request.requestID) {
        co_await deliverCompletions(coordinator, result.completions, *request.requestID);
        co_return;
    }
    // An answer about a file no longer selected is dropped, as it would appear over the wrong
    // document. Rename is exempt, because its outcome and the reload concern the changed files
    // whatever is on display.
    if (request.feature != QLatin1String("rename")) {
        const std::optional<QUrl>& selected = coordinator->workspace().selectedFileURL();
        if (!selected || CorvelDocumentDirtyTracker::standardized(*selected) !=
                             CorvelDocumentDirtyTracker::standardized(request.fileURL)) {
            co_return;
        }
    }
    if (!result.ok) {
        co_await showHover(coordinator, result.stderrText.isEmpty() ? QString::fromUtf8("No language result was returned.")
                                                                    : result.stderrText);
        co_return;
    }
    if (request.feature == QLatin1String("hover")) {
        const QString hover = result.hover.value_or(QString()).trimmed();
        co_await showHover(coordinator, hover.isEmpty() ? QString::fromUtf8("No documentation found.") : hover);
    } else if (request.feature == QLatin1String("definition")) {
        if (result.definitions.isEmpty()) {
            co_await showHover(coordinator, QString::fromUtf8("No definition found."));
            co_return;
        }
        // Only the first definition is opened, and a line of 0 or less becomes 1.
        const Definition& first = result.definitions.first();
        coordinator->workspace().openFile(QUrl::fromLocalFile(first.filePath), std::max<qint64>(1, first.line));
    } else if (request.feature == QLatin1String("references")) {
        if (result.references.isEmpty()) {
            co_await showHover(coordinator, QString::fromUtf8("No references found."));
        } else {
            co_await coordinator->showReferences(result.references);
        }
    } else if (request.feature == QLatin1String("rename")) {
        co_await showHover(coordinator, result.changedFiles.isEmpty()
                                            ? QString::fromUtf8("No rename edits were returned. The symbol may not be renameable.")
                                            : renameText(result, request.newName));
    }
    // The coordinator is tested again because the awaits above may have outlived it. Failed
    // results have already returned, so their changed files do not trigger a reload.
    if (coordinator && !result.changedFiles.isEmpty()) {
        reloadAfterEdits(*coordinator, request, result);
    }
}

}  // namespace

// Created on first use and returned by mutable reference, so a caller can replace the three
// functions. Later calls to perform then use the replacements.
Services& services()
{
    static Services installed{[] { return CorvelBundledLanguageServerClient::isAvailable(); }, askToolchain, askHelper};
    return installed;
}

// Gives no request when no file is selected. Otherwise missing or mistyped fields do not stop it:
// the feature becomes empty, and a line or column that is not an integer becomes 0. The new name
// and request ID stay unset unless they are strings, which is how present and perform know whether
// a completion can be answered.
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
    request.line = QelACE::pageInteger(json.value(QString::fromUtf8("line")).toVariant()).value_or(0);
    request.column = QelACE::pageInteger(json.value(QString::fromUtf8("column")).toVariant()).value_or(0);
    request.content = decodedContent(json.value(QString::fromUtf8("content")));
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

// Tells perform whether a second service is worth asking. A failed result counts as empty even if
// it carries items, and a hover of only white space does too. A successful result for an
// unrecognised feature counts as not empty, so it is accepted as it is.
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
    return false;
}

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
    // The installation advice is added only for errors from the bundled toolchain client's domain;
    // a helper error shows just the title line and its own description.
    if (error.domain() == CorvelBundledLanguageServerError::kDomain) {
        lines.append(QString::fromUtf8("Install pyright or basedpyright in the project environment, or install Corvel Helper, "
                                    "to use project language features."));
    }
    return lines.join(u'\n');
}

// Edits are summed over the files: with the new name "total" and two files of 3 and 2 edits, the
// text is "Renamed to total", a line feed, then "5 edits across 2 files".
QString renameText(const Result& result, const std::optional<QString>& newName)
{
    qint64 edits = 0;
    for (const auto& file : result.changedFiles) {
        edits += file.editCount;
    }
    return QString::fromUtf8("Renamed to ") + newName.value_or(QString::fromUtf8("symbol")) + u'\n' + QString::number(edits) +
           QString::fromUtf8(" edits across ") + QString::number(result.changedFiles.size()) + QString::fromUtf8(" files");
}

// An available toolchain is asked alone. Otherwise the helper goes first if it is there, with the
// toolchain as its fallback; with neither reported available, the toolchain is still asked so that
// its error can be shown. Every path sets exactly one of chosen and failure, which is what allows
// failure to be dereferenced at the end.
QCoro::Task<> perform(QPointer<CorvelACEWebViewCoordinator> coordinator, Request request)
{
    Services& use = services();
    std::optional<Result> chosen;
    std::optional<CorvelError> failure;
    if (use.toolchainAvailable()) {
        auto answer = co_await use.toolchain(request);
        // The two assignments have different types, so both are cast to void to let them share one
        // conditional expression.
        answer ? void(chosen = *answer) : void(failure = answer.error());
    } else if (request.helperAvailable) {
        auto primary = co_await use.helper(request);
        // When the helper fails, the toolchain's answer takes its place entirely. If that fails
        // too, the toolchain's error is the one reported.
        if (!primary) {
            primary = co_await use.toolchain(request);
        }
        if (!primary) {
            failure = primary.error();
        } else if (isEmptyResult(*primary, request.feature, request.isCompletion)) {
            // The second answer wins only if it has content. If the helper found 0 references and
            // the toolchain finds 4, the 4 are shown; if the toolchain fails or finds none, the
            // helper's result stays, along with any error text it carries.
            auto second = co_await use.toolchain(request);
            chosen = second && !isEmptyResult(*second, request.feature, request.isCompletion) ? *second : *primary;
        } else {
            chosen = *primary;
        }
    } else {
        auto answer = co_await use.toolchain(request);
        answer ? void(chosen = *answer) : void(failure = answer.error());
    }
    if (!coordinator) {
        co_return;
    }
    if (chosen) {
        co_await present(coordinator, request, *chosen);
        co_return;
    }
    // A failed completion shows no message. It is answered with an empty list when it has a
    // request ID and dropped when it has none.
    if (!request.isCompletion) {
        co_await showHover(coordinator, failureMessage(request.feature, *failure));
    } else if (request.requestID) {
        co_await deliverCompletions(coordinator, {}, *request.requestID);
    }
}

}  // namespace CorvelACELanguageFeatures
