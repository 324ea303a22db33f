#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// What the project store asks of the running-code subsystem: whether the
// application's toolchain offers a capability, and two facts about the
// embedded interpreter. That subsystem installs its own answers with
// `setShared`; until then the defaults below hold.
class CorvelProjectRuntimeFacts {
public:
    virtual ~CorvelProjectRuntimeFacts() = default;

    // The toolchain's answer for one capability ("lint"); never fails.
    virtual bool toolchainIsAvailable(const QString& capability) const;
    // "Python " and the embedded interpreter's major.minor.micro.
    virtual QString embeddedPythonVersion() const;
    // Top-level module and distribution names importable by the embedded interpreter.
    virtual QStringList installedModuleNames() const;

    // The interpreter the embedded runtime is built from, and the package
    // folders the embedded interpreter adds to it, for what embedded mode
    // runs as a process of its own (Debug, the Python Console): with them it
    // sees the packages Run sees. None until the embedded interpreter runs.
    struct EmbeddedInterpreter {
        QString executable;
        // Before a project's package folder, in the embedded interpreter's order.
        QStringList packageFolders;
        // After it: the user's packages (pip among them); may be empty.
        QString userSitePackages;
        bool operator==(const EmbeddedInterpreter&) const = default;
    };
    virtual std::optional<EmbeddedInterpreter> embeddedInterpreter() const;

    static std::shared_ptr<const CorvelProjectRuntimeFacts> shared();
    static void setShared(std::shared_ptr<const CorvelProjectRuntimeFacts> facts);
};
