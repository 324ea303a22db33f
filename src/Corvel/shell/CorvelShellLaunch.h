#pragma once

#include <QJsonObject>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

// The application shell's part of main(): the single instance, the command
// line's intents, and what the running instance opens when asked.
namespace CorvelShellLaunch {

// Before any window or the interpreter, with no application object yet:
// `corvel --intent …` and `corvel --list-projects` are answered by the
// running instance (started when none runs) and end the process with their
// status; another start hands its arguments to the running instance and
// ends with 0 once acknowledged. None: this process is the instance.
std::optional<int> handOver(int argc, char** argv);

// Once launched (the application object exists): listens for later starts
// and installs the shell's ways of opening projects (URL links, intents,
// the project windows' toolbars), starts the projects index and the updater.
void didFinishLaunching();

// The running instance's answer to another process: an intent is answered
// when it is done; handed-over arguments are acknowledged at once, then opened.
void answerRequest(const QJsonObject& request, const std::function<void(const QJsonObject&)>& reply);

// The request of a later start: its arguments (paths made absolute against
// `workingDirectory`, "corvel:" links as they are) and its
// startup-notification token.
QStringList handedOverArguments(const QStringList& arguments, const QString& workingDirectory);

// What the running instance does with handed-over arguments: raises its
// windows, then opens each folder's project window (raising one already
// open) and follows each "corvel:" link. Nothing to open is the reopen
// request: the windows come forward.
void openURLs(const QStringList& items);

// The "corvel:" links among a first start's arguments.
void openLinks(const QStringList& arguments);

// Opens a folder's project window, or raises the one already open.
void openProject(const QUrl& folder);

// `corvel --intent "<title>" [--project <id or name>] [--file-name <name>]`
// and `corvel --list-projects` as a request; none for other command lines.
// `error` is set for a malformed one.
std::optional<QJsonObject> intentRequest(const QStringList& arguments, QString& error);

}  // namespace CorvelShellLaunch
