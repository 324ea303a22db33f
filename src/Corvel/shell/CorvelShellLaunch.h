#pragma once

#include <QJsonObject>
#include <QStringList>
#include <QUrl>

#include <functional>

// The application shell's part of main() once this process is the instance
// (CorvelInstanceLaunch::handOver decided that): what it opens when asked.
namespace CorvelShellLaunch {

// Once launched (the application object exists): listens for later starts
// and installs the shell's ways of opening projects (URL links, intents,
// the project windows' toolbars).
void didFinishLaunching();

// The running instance's answer to another process: an intent is answered
// when it is done; handed-over arguments are acknowledged at once, then opened.
void answerRequest(const QJsonObject& request, const std::function<void(const QJsonObject&)>& reply);

// What the running instance does with handed-over arguments: raises its
// windows, then opens each folder's project window (raising one already
// open), each file in its project and follows each "corvel:" link
// (CorvelProjectOpening::openURLs). Nothing to open is the reopen request:
// the windows come forward, or the launcher when none is visible.
void openURLs(const QStringList& items);

// A first start's arguments other than folders (those are main()'s): its
// files, its "corvel:" links, and the alert for a path where nothing exists.
void openLinks(const QStringList& arguments);


}  // namespace CorvelShellLaunch
