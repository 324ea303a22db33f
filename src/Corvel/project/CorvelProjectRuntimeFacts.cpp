/*
 * Keeps one process-wide facts object behind a mutex and supplies the plain answers that hold
 * until a subclass is installed. Readers get their own shared_ptr, so an object replaced through
 * setShared stays alive until the last reader lets go of it.
 */
#include "CorvelProjectRuntimeFacts.h"

#include <QMutex>

#ifndef CORVEL_EMBEDDED_PYTHON_VERSION
#define CORVEL_EMBEDDED_PYTHON_VERSION "Python 3.11"
#endif

namespace {

QMutex& factsMutex()
{
    static QMutex mutex;
    return mutex;
}

std::shared_ptr<const CorvelProjectRuntimeFacts>& sharedFacts()
{
    static std::shared_ptr<const CorvelProjectRuntimeFacts> facts = std::make_shared<CorvelProjectRuntimeFacts>();
    return facts;
}

}  // namespace

bool CorvelProjectRuntimeFacts::toolchainIsAvailable(const QString&) const
{
    return false;
}

QString CorvelProjectRuntimeFacts::embeddedPythonVersion() const
{
    // The Python 3.11 the application was built against.
    return QStringLiteral(CORVEL_EMBEDDED_PYTHON_VERSION);
}

QStringList CorvelProjectRuntimeFacts::installedModuleNames() const
{
    return {};
}

std::optional<CorvelProjectRuntimeFacts::EmbeddedInterpreter> CorvelProjectRuntimeFacts::embeddedInterpreter() const
{
    return std::nullopt;
}

std::shared_ptr<const CorvelProjectRuntimeFacts> CorvelProjectRuntimeFacts::shared()
{
    QMutexLocker lock(&factsMutex());
    return sharedFacts();
}

void CorvelProjectRuntimeFacts::setShared(std::shared_ptr<const CorvelProjectRuntimeFacts> facts)
{
    QMutexLocker lock(&factsMutex());
    // Null puts the default answers back, so shared() has an object to return whatever was passed
    // here.
    sharedFacts() = facts ? std::move(facts) : std::make_shared<CorvelProjectRuntimeFacts>();
}
