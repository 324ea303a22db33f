#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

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
    // The line without its carriage return; empty when refused.
    QString line;
    // One line each (ending in "\n") for what was left out of it.
    QStringList notes;
    // The line (ending in "\n") shown instead of starting, when the
    // interpreter, the file or an argument cannot be typed.
    std::optional<QString> refusal;
};

// env NAME='value' … '<python>' -m pdb -c 'break <path>:<line>' … -c 'continue' '<target>' '<argument>' …
// Variables go in sorted by name; one whose name is not letters, digits and
// "_" (not first), or whose value holds a control character, is left out
// with a note. A breakpoint whose path holds "," (pdb would read the rest as
// a condition) is left out with a note. "continue" only follows breakpoints.
// Quoting does not protect what the shell's line editor reads before the
// shell does (Ctrl-U erases the line typed so far, a line break ends it, an
// ESC ends a bracketed paste): a control character in the interpreter, the
// file or an argument refuses the launch, one in a breakpoint's path leaves
// that breakpoint out with a note.
Launch launch(const QString& python, const QString& target, const QStringList& arguments,
              const QMap<QString, QString>& environment, const QList<Breakpoint>& breakpoints);

}  // namespace CorvelPdbLaunch
