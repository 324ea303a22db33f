#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// Argument lists and environments as the status and settings views print them.

// The arguments joined by single spaces. An argument holding white space, a
// line break, a quote of either kind or a backslash, and an empty argument,
// is wrapped in double quotes with each backslash and double quote escaped
// by a backslash, so that reading the line back gives the same list.
QString quoteShellArguments(const QStringList& arguments);

// One "KEY=value" line per variable, sorted by key, joined by line feeds.
QString formatEnvironmentText(const QMap<QString, QString>& environment);
