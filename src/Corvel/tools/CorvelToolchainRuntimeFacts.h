#pragma once

#include <memory>

#include "CorvelProjectRuntimeFacts.h"

// The project model's question "does the toolchain offer this capability?",
// answered by the application's toolchain folder. The other answers stay
// with the facts that were installed before (the embedded interpreter's).
class CorvelToolchainRuntimeFacts final : public CorvelProjectRuntimeFacts {
public:
    explicit CorvelToolchainRuntimeFacts(std::shared_ptr<const CorvelProjectRuntimeFacts> base);

    bool toolchainIsAvailable(const QString& capability) const override;
    QString embeddedPythonVersion() const override;
    QStringList installedModuleNames() const override;

    // At launch: lays these facts over the ones installed so far.
    static void install();

private:
    std::shared_ptr<const CorvelProjectRuntimeFacts> m_base;
};
