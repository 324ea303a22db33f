#pragma once

#include <QUrl>

#include <functional>

// Hands URLs to the desktop (browser, file manager, store page).
namespace CorvelWorkspace {

bool openURL(const QUrl& url);

// Tests route opened URLs here instead of the desktop; an empty handler restores it.
void setOpenURLHandlerForTesting(std::function<bool(const QUrl&)> handler);

}  // namespace CorvelWorkspace
