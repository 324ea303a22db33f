#pragma once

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
