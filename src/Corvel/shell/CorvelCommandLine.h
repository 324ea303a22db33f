#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// What a `corvel` command line asks for, read before any window or
// application object (Qt Core only), so that `--help`, `--version` and a
// mistyped option are answered without a display and without reaching a
// running Corvel.
namespace CorvelCommandLine {

struct Parsed {
    enum class Kind {
        // Open the files, folders and "corvel:" links named (none: show Corvel).
        open,
        // Print `text` on standard output and end with 0.
        help,
        version,
        // `--intent …` or `--list-projects`: `request` goes to the running Corvel.
        request,
        // Print `text` on standard error and end with `kUsageStatus`.
        error,
    };
    Kind kind = Kind::open;
    // The files, folders and links as typed, in order.
    QStringList items;
    QJsonObject request;
    QString text;
};

// The status of a command line that cannot be read, as other command-line
// programs end on a usage error.
inline constexpr int kUsageStatus = 2;

// `arguments` as the process got them, the program first. Qt's own
// options (`-platform`, `-session`, …) are accepted and left for Qt, and
// everything after `--webEngineArgs` for the web views.
Parsed parse(const QStringList& arguments);

// "Corvel <version>", from the build's information dictionary.
QString versionText();

}  // namespace CorvelCommandLine
