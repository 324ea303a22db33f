#include "CorvelWorkspace.h"

#include <QDesktopServices>

namespace CorvelWorkspace {
namespace {

std::function<bool(const QUrl&)>& handler()
{
    static std::function<bool(const QUrl&)> h;
    return h;
}

}  // namespace

bool openURL(const QUrl& url)
{
    if (handler()) {
        return handler()(url);
    }
    return QDesktopServices::openUrl(url);
}

void setOpenURLHandlerForTesting(std::function<bool(const QUrl&)> h)
{
    handler() = std::move(h);
}

}  // namespace CorvelWorkspace
