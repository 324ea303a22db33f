#pragma once

// Processes as /proc shows them, for tests that wait until a program runs
// (below a helper, in a terminal) before they act on it.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace CorvelProcessTree {

// The parent of a process; 0 when it is gone.
inline qint64 parentOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    // "pid (name) state ppid ...": the name may hold spaces and parentheses.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return rest.size() > 1 ? rest.at(1).toLongLong() : 0;
}

// The process's arguments, NUL-separated as in /proc/<pid>/cmdline (empty
// for a zombie); nothing once it is gone.
inline std::optional<QByteArray> commandLine(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// The processes below `ancestor` whose arguments (as `commandLine` gives
// them) match.
inline QList<qint64> processesBelow(qint64 ancestor, const std::function<bool(const QByteArray&)>& matches)
{
    QList<qint64> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        const std::optional<QByteArray> arguments = commandLine(pid);
        if (!arguments || !matches(*arguments))
            continue;
        for (qint64 up = parentOf(pid); up > 1; up = parentOf(up)) {
            if (up == ancestor) {
                found.append(pid);
                break;
            }
        }
    }
    return found;
}

// Whether a process with exactly these arguments runs below `ancestor`.
inline bool runsBelow(qint64 ancestor, const QByteArray& arguments)
{
    return !processesBelow(ancestor, [&](const QByteArray& line) { return line == arguments; }).isEmpty();
}

// Whether the process still runs (a zombie has ended).
inline bool runs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2, 1) != "Z";
}

}  // namespace CorvelProcessTree
