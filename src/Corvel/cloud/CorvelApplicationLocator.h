#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Finding and opening a desktop application by the identifier the workspace
// knows it by: the identifier names a desktop entry in the XDG application
// folders, run from its Exec line as an argument list (field codes dropped,
// never through a shell).
namespace CorvelApplicationLocator {

struct Application {
    QString program;
    QStringList arguments;
    bool operator==(const Application&) const = default;
};

// The desktop entry's file name of an identifier: "com.docker.docker" →
// "docker-desktop.desktop"; otherwise the identifier + ".desktop".
QString desktopEntryName(const QString& identifier);
// The Exec line as a program and arguments; none when it is empty or badly quoted.
std::optional<Application> parseExec(const QString& exec);
// The application of the first entry named for `identifier` in
// $XDG_DATA_HOME/applications, then each of $XDG_DATA_DIRS' applications.
std::optional<Application> find(const QString& identifier);
// Starts the application detached; false when it could not be started.
bool open(const Application& application);

// Tests replace the lookup and the start.
void setForTesting(std::function<std::optional<Application>(const QString&)> find,
                   std::function<bool(const Application&)> open);

}  // namespace CorvelApplicationLocator
