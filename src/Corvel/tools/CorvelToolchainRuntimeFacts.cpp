/*
 * Answers toolchain queries from the bundled toolchain and passes the version and module queries
 * on to another facts object that it holds.
 */
#include "CorvelToolchainRuntimeFacts.h"

#include "CorvelBundledToolchain.h"

// A null base is replaced by default facts, so the forwarding methods can use m_base without a
// check.
CorvelToolchainRuntimeFacts::CorvelToolchainRuntimeFacts(std::shared_ptr<const CorvelProjectRuntimeFacts> base)
    : m_base(base ? std::move(base) : std::make_shared<CorvelProjectRuntimeFacts>())
{
}

bool CorvelToolchainRuntimeFacts::toolchainIsAvailable(const QString& capability) const
{
    // A name that gives no known capability counts as unavailable, and the base is not asked.
    const auto known = CorvelBundledToolchain::capabilityFromName(capability);
    return known && CorvelBundledToolchain::isAvailable(*known);
}

QString CorvelToolchainRuntimeFacts::embeddedPythonVersion() const
{
    return m_base->embeddedPythonVersion();
}

QStringList CorvelToolchainRuntimeFacts::installedModuleNames() const
{
    return m_base->installedModuleNames();
}

// The current shared facts are fetched first and become the base of the new object, so the
// forwarded queries still reach them.
void CorvelToolchainRuntimeFacts::install()
{
    CorvelProjectRuntimeFacts::setShared(std::make_shared<CorvelToolchainRuntimeFacts>(CorvelProjectRuntimeFacts::shared()));
}
