// corvel-handover, the program `corvel` executes when it does not start the
// application itself: a Corvel answers on the socket, another start holds
// the start lock, the command line has options, or the runtime folder is not
// ready. It loads only Qt Core, so a later start hands its folders (or a
// command line's intent) to the running Corvel and ends in a few
// milliseconds; when it finds no instance after all, it executes the
// application (corvel-app beside it), which takes over the start lock.
#include "CorvelInstanceLaunch.h"
#include "CorvelLaunchTrace.h"
#include "CorvelSingleInstance.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

int main(int argc, char* argv[])
{
    CorvelLaunchTrace::markOrigin();
    if (const std::optional<int> status = CorvelInstanceLaunch::handOver(argc, argv))
        return *status;
    if (CorvelSingleInstance::Claim* claim = CorvelInstanceLaunch::startClaim())
        claim->passLockOnExec();
    const QString self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    const QByteArray application = QFile::encodeName(QFileInfo(self).absolutePath() + QStringLiteral("/corvel-app"));
    CorvelLaunchTrace::step("corvel-handover: no running instance, executing corvel-app");
    ::execv(application.constData(), argv);
    std::fprintf(stderr, "corvel: cannot start %s: %s\n", application.constData(), std::strerror(errno));
    return 127;
}
