#include <QApplication>

#include "KoLogger.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvel"));
    QApplication::setOrganizationDomain(QStringLiteral("corvel.app"));

    ALog.configure(koapp_env::prd);
    ALog.generic_log(QStringLiteral("App launched"), kolog_level::info);

    // The windows arrive with the application shell; until then the launch
    // steps above are all there is to run.
    return 0;
}
