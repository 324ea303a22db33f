#pragma once

#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>
#include <tl/expected.hpp>

#include <functional>
#include <optional>

#include "CorvelError.h"
#include "CorvelHelperLanguageRecords.h"

class CorvelACEWebViewCoordinator;
class CorvelNativeWorkspaceModel;

// The page's language requests (completion, hover, definition, references,
// rename), answered by the toolchain's language server or Corvel Helper and
// presented in the page, the workspace or a references popover.
namespace CorvelACELanguageFeatures {

using Result = CorvelHelperRecords::LanguageFeatureResult;
using Definition = CorvelHelperRecords::LanguageDefinition;

// What one request captured when it arrived.
struct Request {
    QString feature;
    bool isCompletion = false;
    QUrl projectURL;
    QUrl fileURL;
    qint64 line = 0;
    qint64 column = 0;
    QString content;
    std::optional<QString> newName;
    std::optional<QString> requestID;
    bool helperAvailable = false;
    std::optional<QString> customInterpreterPath;
};

// None while no file is selected: such a request gets no answer at all.
std::optional<Request> capture(const QJsonObject& request, CorvelNativeWorkspaceModel& workspace);

// The two services (tests replace them).
struct Services {
    std::function<bool()> toolchainAvailable;
    std::function<QCoro::Task<tl::expected<Result, CorvelError>>(Request)> toolchain;
    std::function<QCoro::Task<tl::expected<Result, CorvelError>>(Request)> helper;
};
Services& services();

bool isEmptyResult(const Result& result, const QString& feature, bool isCompletion);
QString failureMessage(const QString& feature, const CorvelError& error);
// "Renamed to <name>\n<edits> edits across <files> files".
QString renameText(const Result& result, const std::optional<QString>& newName);

// Answers one request for `coordinator`'s page.
QCoro::Task<> perform(QPointer<CorvelACEWebViewCoordinator> coordinator, Request request);

}  // namespace CorvelACELanguageFeatures
