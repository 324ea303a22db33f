#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// The one line typed into the debug surface's shell to run a file under
// pdb. Breakpoints and the first "continue" go in as pdb's own -c commands,
// so that nothing typed after the launch reaches the shell when the launch
// fails, and every piece is quoted for the shell.
namespace CorvelPdbLaunch {

struct Breakpoint {
    QString path;  // canonical, absolute
    qint64 line = 1;
};

struct Launch {
    // The line without its carriage return.
    QString line;
    // One line each (ending in "\n") for what was left out of it.
    QStringList notes;
};

// env NAME='value' … '<python>' -m pdb -c 'break <path>:<line>' … -c 'continue' '<target>' '<argument>' …
// Variables go in sorted by name; one whose name is not letters, digits and
// "_" (not first), or whose value holds a control character, is left out
// with a note. A breakpoint whose path holds "," (pdb would read the rest as
// a condition) is left out with a note. "continue" only follows breakpoints.
Launch launch(const QString& python, const QString& target, const QStringList& arguments,
              const QMap<QString, QString>& environment, const QList<Breakpoint>& breakpoints);

}  // namespace CorvelPdbLaunch
