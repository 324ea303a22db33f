#include "CorvelPdbLaunch.h"

#include "CorvelShellText.h"

namespace CorvelPdbLaunch {

Launch launch(const QString& python, const QString& target, const QStringList& arguments,
              const QMap<QString, QString>& environment, const QList<Breakpoint>& breakpoints)
{
    using CorvelShellText::quoted;
    Launch result;
    const auto refuse = [&result](const QString& what, const QString& text) {
        result.refusal = QStringLiteral("Debug was not started: %1 \"%2\" holds a control character, which cannot be "
                                        "typed into the shell.\n")
                             .arg(what, CorvelShellText::printable(text));
        return result;
    };
    if (CorvelShellText::hasControlCharacter(python)) {
        return refuse(QStringLiteral("the interpreter path"), python);
    }
    if (CorvelShellText::hasControlCharacter(target)) {
        return refuse(QStringLiteral("the file name"), target);
    }
    for (const QString& argument : arguments) {
        if (CorvelShellText::hasControlCharacter(argument)) {
            return refuse(QStringLiteral("the argument"), argument);
        }
    }
    QStringList pieces{QStringLiteral("env")};
    for (auto it = environment.cbegin(); it != environment.cend(); ++it) {
        if (!CorvelShellText::isTypableVariable(it.key(), it.value())) {
            result.notes.append(QStringLiteral("Left out the environment variable \"%1\": its name or value cannot be "
                                               "typed into the shell.\n")
                                    .arg(CorvelShellText::printable(it.key())));
            continue;
        }
        pieces.append(it.key() + u'=' + quoted(it.value()));
    }
    pieces << quoted(python) << QStringLiteral("-m pdb");
    bool anyBreakpoint = false;
    for (const Breakpoint& breakpoint : breakpoints) {
        if (CorvelShellText::hasControlCharacter(breakpoint.path)) {
            result.notes.append(QStringLiteral("Left out the breakpoint at %1:%2: its path holds a control character, "
                                               "which cannot be typed into the shell.\n")
                                    .arg(CorvelShellText::printable(breakpoint.path))
                                    .arg(breakpoint.line));
            continue;
        }
        if (breakpoint.path.contains(u',')) {
            result.notes.append(QStringLiteral("Left out the breakpoint at %1:%2: pdb cannot set a breakpoint in a "
                                               "path containing \",\".\n")
                                    .arg(CorvelShellText::printable(breakpoint.path))
                                    .arg(breakpoint.line));
            continue;
        }
        pieces << QStringLiteral("-c")
               << quoted(QStringLiteral("break ") + breakpoint.path + u':' + QString::number(breakpoint.line));
        anyBreakpoint = true;
    }
    if (anyBreakpoint) {
        pieces << QStringLiteral("-c") << quoted(QStringLiteral("continue"));
    }
    pieces.append(quoted(target));
    for (const QString& argument : arguments) {
        pieces.append(quoted(argument));
    }
    result.line = pieces.join(u' ');
    return result;
}

}  // namespace CorvelPdbLaunch
