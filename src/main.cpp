#include <QApplication>

#include "CorvelProjectLaunch.h"
#include "CorvelToolchainRuntimeFacts.h"
#include "KoLogger.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvel"));
    QApplication::setOrganizationDomain(QStringLiteral("corvel.app"));

    ALog.configure(koapp_env::prd);
    ALog.generic_log(QStringLiteral("App launched"), kolog_level::info);
    // The project model asks the toolchain folder which tools it offers.
    CorvelToolchainRuntimeFacts::install();
    CorvelProjectLaunch::prepare();

    // The windows arrive with the application shell; until then the launch
    // steps above and the after-launch registrations are all there is to run.
    CorvelProjectLaunch::didFinishLaunching();
    CorvelProjectLaunch::willTerminate();
    return 0;
}
