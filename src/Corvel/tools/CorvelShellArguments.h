#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// Argument lists, environments and durations as the status and settings
// views print them.

// The arguments joined by single spaces. An argument holding white space, a
// line break, a quote of either kind or a backslash, and an empty argument,
// is wrapped in double quotes with each backslash and double quote escaped
// by a backslash, so that reading the line back gives the same list.
QString quoteShellArguments(const QStringList& arguments);

// One "KEY=value" line per variable, sorted by key, joined by line feeds.
QString formatEnvironmentText(const QMap<QString, QString>& environment);

// Seconds as the views print them: "250 ms" under a second, "2.4 s" under a
// minute, "2m 5s" from there on.
QString formatDuration(double seconds);

// "KEY=value" lines read back: the variables, and the 1-based numbers of
// the lines that are not of that form (no "=", an empty key, or a key with
// white space). Blank lines are skipped; a later key replaces an earlier one.
struct CorvelEnvironmentText {
    QMap<QString, QString> variables;
    QList<int> invalidLines;
};
CorvelEnvironmentText parseEnvironmentText(const QString& text);

// What a typed custom interpreter path names.
enum class CorvelCustomInterpreterPathStatus { empty, notAbsolute, missing, directory, usable };
struct CorvelCustomInterpreterPathCheck {
    QString path;  // trimmed
    CorvelCustomInterpreterPathStatus status = CorvelCustomInterpreterPathStatus::empty;
};
// Looks at the path once (links followed); a path that cannot be looked at
// for any reason but its absence counts as usable.
CorvelCustomInterpreterPathCheck validateCustomInterpreterPath(const QString& text);

// What a typed working directory names. A relative text is looked up from
// the file-system root, never from this process's working directory.
enum class CorvelWorkingDirectoryPathStatus { usesProjectFolder, directory, noProjectFolder, missing, notDirectory };
struct CorvelWorkingDirectoryPathCheck {
    QString path;  // trimmed
    CorvelWorkingDirectoryPathStatus status = CorvelWorkingDirectoryPathStatus::usesProjectFolder;
};
CorvelWorkingDirectoryPathCheck validateWorkingDirectoryPath(const QString& text, const QString& projectPath);
