#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include "CorvelEmbeddedPythonFolders.h"

// What the interpreter's start-up sets up, worked out before anything is
// touched. The bundle's "python-stdlib" is a Python prefix: lib/python3.11
// (the standard library, with lib-dynload inside it) and bin/python3.11.
struct CorvelEmbeddedStartupPlan {
    QString pythonHome;        // the prefix; PYTHONHOME
    QString standardLibrary;   // <prefix>/lib/python3.11
    QStringList searchPath;    // PYTHONPATH, in order
    // Put on sys.path once the interpreter runs, after the standard library
    // and without .pth processing; empty when there is none.
    QString projectPackageFolder;
    QString executablePath;    // <prefix>/bin/python3.11
    bool executableExists = false;

    // Looks the bundle's folders up under `resourceDirectory` and logs what
    // is missing. None when the standard library itself is missing.
    static std::optional<CorvelEmbeddedStartupPlan> make(const QString& resourceDirectory,
                                                         const CorvelEmbeddedPythonFolders& folders);

    bool operator==(const CorvelEmbeddedStartupPlan&) const = default;
};
