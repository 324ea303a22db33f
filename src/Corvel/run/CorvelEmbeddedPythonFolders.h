#pragma once

#include <QString>

// The package folders of the embedded interpreter that come from outside
// the application bundle. Each may be empty (unknown).
struct CorvelEmbeddedPythonFolders {
    // The last activated project's package folder (<project>/.corvel-packages/site-packages).
    QString projectPackageFolder;
    // The user site-packages folder in Application Support, where pip and the
    // packages the user installs live.
    QString userSitePackages;
    // The toolchain's Python packages folder, when its manifest was accepted.
    QString toolchainPythonPackages;

    bool operator==(const CorvelEmbeddedPythonFolders&) const = default;
};
