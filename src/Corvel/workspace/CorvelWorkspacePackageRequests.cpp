#include "CorvelWorkspacePackageRequests.h"

// Until the helper client offers the pip commands these report the helper
// as unavailable, which every caller already handles as a failure.

namespace CorvelWorkspacePackageRequests {

namespace {

template <typename T>
Result<T> notOffered()
{
    return tl::unexpected(CorvelExternalHelperError::unavailable());
}

}  // namespace

QCoro::Task<Result<QList<Client::PythonPackage>>> listInstalledPackages(QUrl, std::optional<QString>)
{
    co_return notOffered<QList<Client::PythonPackage>>();
}

QCoro::Task<Result<QString>> upgradePackage(QString, QUrl, std::optional<QString>, QStringList)
{
    co_return notOffered<QString>();
}

QCoro::Task<Result<QString>> installPackageSource(QString, QUrl, std::optional<QString>, QStringList)
{
    co_return notOffered<QString>();
}

QCoro::Task<Result<SearchResult>> installedPackageDetails(QString, QUrl, std::optional<QString>)
{
    co_return notOffered<SearchResult>();
}

QCoro::Task<Result<SearchResult>> exactPackageDetails(QString, QUrl, std::optional<QString>, QStringList)
{
    co_return notOffered<SearchResult>();
}

QCoro::Task<Result<SearchResult>> packageIndexDetails(QString)
{
    co_return notOffered<SearchResult>();
}

}  // namespace CorvelWorkspacePackageRequests
