#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

#include "CorvelProjectStructure.h"

// A package name in the form names are compared in: lower case, "_" and "."
// turned into "-" one by one (runs are not collapsed).
QString corvelNormalizedPackageName(const QString& name);
QSet<QString> corvelNormalizedPackageNames(const QStringList& names);

// Whether the dependencies a project declares are installed.
struct CorvelDependencyStatus {
    int declaredCount = 0;
    int installedCount = 0;
    QStringList missingDependencies;  // entries as written, in manifest order

    // None without a structure or when it declares no dependencies.
    static std::optional<CorvelDependencyStatus> make(const std::optional<CorvelProjectStructure>& structure,
                                                      const QStringList& installedPackageNames);

    // "None declared", or installed "/" declared " installed".
    QString installedSummary() const;
    // The first five missing entries, ", +N more"; "None" when nothing is missing.
    QString missingDependencySummary() const;

    bool operator==(const CorvelDependencyStatus&) const = default;
};
