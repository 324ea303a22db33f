#pragma once

#include <QString>
#include <QStringList>

#include <memory>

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

    static std::shared_ptr<const CorvelProjectRuntimeFacts> shared();
    static void setShared(std::shared_ptr<const CorvelProjectRuntimeFacts> facts);
};
