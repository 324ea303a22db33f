#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>
#include <tl/expected.hpp>

#include <optional>

#include "CorvelError.h"
#include "CorvelExternalHelperClient.h"

class CorvelNativeTextEditorCoordinator;

// What the native editor hands the language service for one request: the
// feature, the caret (0-based line and column in UTF-16 units) and the whole
// text of the file it shows.
struct CorvelEditorLanguageRequest {
    QString feature;  // "completion", "definition", "hover", "references" or "rename"
    std::optional<QString> newName;
    QUrl projectURL;
    QUrl fileURL;
    int line = 0;
    int column = 0;
    QString text;
    bool helperAvailable = false;
    std::optional<QString> customInterpreterPath;
    // The editor's document revision when the request started: a rename
    // answer reloads the open file only while the text is still this one.
    int documentRevision = 0;
    bool operator==(const CorvelEditorLanguageRequest&) const = default;
};

// The narrow door from the native editor to the project's language server.
// The language-intelligence subsystem implements it. The editor drops every
// answer that arrives after an edit, a newer request or a file switch before
// it hands it on, except a failure (its alert is still due) and a rename
// answer (the service has already written the files).
class CorvelEditorLanguageService {
public:
    using LanguageFeatureResult = CorvelExternalHelperClient::LanguageFeatureResult;

    virtual ~CorvelEditorLanguageService() = default;

    // The completion words at the caret, in the server's order.
    virtual QCoro::Task<tl::expected<QStringList, CorvelError>> requestCompletions(
        CorvelEditorLanguageRequest request) = 0;
    virtual QCoro::Task<tl::expected<LanguageFeatureResult, CorvelError>> requestLanguageFeature(
        CorvelEditorLanguageRequest request) = 0;
    // Shows a current answer (or its failure): a jump, a popover, a
    // references list, an applied rename.
    virtual void presentLanguageFeature(const CorvelEditorLanguageRequest& request,
                                        const tl::expected<LanguageFeatureResult, CorvelError>& answer,
                                        CorvelNativeTextEditorCoordinator& coordinator) = 0;

    // The service every new editor uses; none leaves language features on
    // the text view's own completion and a message.
    static CorvelEditorLanguageService* installed();
    static void install(CorvelEditorLanguageService* service);
};

namespace CorvelLanguageFeatureResults {
// Whether an answer has nothing to show for `feature`, so the service shows
// its empty-answer message instead.
bool isEmpty(const CorvelExternalHelperClient::LanguageFeatureResult& result, const QString& feature);
}  // namespace CorvelLanguageFeatureResults
