#include "CorvelBundledLanguageServerClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

QString CorvelBundledLanguageServerError::message() const
{
    if (m_kind == Kind::unavailable) {
        return QStringLiteral("The bundled Pyright language server is unavailable.");
    }
    return m_text.isEmpty() ? QStringLiteral("Bundled Pyright returned an invalid response.") : m_text;
}

CorvelError CorvelBundledLanguageServerError::toCorvelError() const
{
    return CorvelError(kDomain, static_cast<qint64>(m_kind), message());
}

namespace CorvelBundledLanguageServerClient {

QByteArray Request::encoded() const
{
    QJsonObject object{{QStringLiteral("projectPath"), projectPath},
                       {QStringLiteral("filePath"), filePath},
                       {QStringLiteral("content"), content},
                       {QStringLiteral("line"), line},
                       {QStringLiteral("column"), column},
                       {QStringLiteral("feature"), feature},
                       {QStringLiteral("serverPath"), serverPath},
                       {QStringLiteral("extraPaths"), QJsonArray::fromStringList(extraPaths)}};
    if (newName) {
        object.insert(QStringLiteral("newName"), *newName);
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Placeholder until the request script lands: the server is unavailable.
QStringList extraPaths()
{
    return {};
}

bool isAvailable()
{
    return false;
}

QCoro::Task<tl::expected<Outcome, CorvelError>> perform(Request, QUrl, std::shared_ptr<CorvelProcessCancellation>)
{
    co_return tl::unexpected(CorvelBundledLanguageServerError::unavailable().toCorvelError());
}

QCoro::Task<tl::expected<QList<CorvelProjectDiagnostic>, CorvelError>> diagnostics(
    QUrl, QUrl, QString, std::shared_ptr<CorvelProcessCancellation>)
{
    co_return tl::unexpected(CorvelBundledLanguageServerError::unavailable().toCorvelError());
}

QCoro::Task<tl::expected<LanguageFeatureResult, CorvelError>> languageFeature(QString, QUrl, QUrl, QString, int, int,
                                                                             std::optional<QString>)
{
    co_return tl::unexpected(CorvelBundledLanguageServerError::unavailable().toCorvelError());
}

}  // namespace CorvelBundledLanguageServerClient
