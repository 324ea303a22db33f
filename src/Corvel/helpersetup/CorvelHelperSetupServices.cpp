/*
 * Holds the process's installed services behind one getter and setter.
 */
#include "CorvelHelperSetupServices.h"

#include <QPointer>

namespace {

QPointer<CorvelHelperSetupServices>& installedServices()
{
    // A `QPointer` does not own the services and turns null when they are destroyed, so `shared()`
    // can return null.
    static QPointer<CorvelHelperSetupServices> services;
    return services;
}

}  // namespace

CorvelHelperSetupServices* CorvelHelperSetupServices::shared()
{
    return installedServices();
}

void CorvelHelperSetupServices::setShared(CorvelHelperSetupServices* services)
{
    installedServices() = services;
}

#include "moc_CorvelHelperSetupServices.cpp"
