#pragma once

// Processes as /proc shows them, for tests that wait until a program runs
// (below a helper, in a terminal) before they act on it.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

namespace CorvelProcessTree {

// Whether a process with exactly these arguments (NUL-separated, as in
// /proc/<pid>/cmdline) runs below `ancestor`.
inline bool runsBelow(qint64 ancestor, const QByteArray& arguments)
{
    const auto parentOf = [](qint64 pid) -> qint64 {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return 0;
        // "pid (name) state ppid ...": the name may hold spaces and parentheses.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
        return rest.size() > 1 ? rest.at(1).toLongLong() : 0;
    };
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (!number || !commandLine.open(QIODevice::ReadOnly) || commandLine.readAll() != arguments)
            continue;
        for (qint64 up = parentOf(pid); up > 1; up = parentOf(up)) {
            if (up == ancestor)
                return true;
        }
    }
    return false;
}

}  // namespace CorvelProcessTree
