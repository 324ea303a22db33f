#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include "CorvelProjectStructure.h"

// Which development tools the project folder asks for, and which are
// installed in the interpreter the project runs with.
struct CorvelProjectToolStatus {
    bool pytestAvailable = false;
    bool ruffAvailable = false;
    bool mypyAvailable = false;
    bool blackAvailable = false;
    bool isortAvailable = false;
    bool pyrightAvailable = false;
    bool coverageAvailable = false;
    bool preCommitAvailable = false;
    bool pipToolsAvailable = false;
    bool toxAvailable = false;
    bool noxAvailable = false;
    bool uvAvailable = false;
    bool poetryAvailable = false;
    bool pixiAvailable = false;
    bool doitAvailable = false;
    bool invokeAvailable = false;
    bool poeAvailable = false;
    bool pdmAvailable = false;
    bool hatchAvailable = false;
    bool ryeAvailable = false;
    bool pipenvAvailable = false;
    QStringList expectedToolNames;
    bool toolsInspected = false;  // false: the flags are unknown, not absent

    // On the embedded interpreter, ruff also counts as available when the
    // application's toolchain offers the capability "lint".
    static CorvelProjectToolStatus make(const QStringList& installedPackageNames, bool toolsInspected,
                                        const std::optional<CorvelProjectStructure>& structure, bool usesEmbeddedRuntime);
    static QStringList expectedToolNamesFor(const std::optional<CorvelProjectStructure>& structure);

    bool operator==(const CorvelProjectToolStatus&) const = default;
};
