/*
 * Keeps the process-wide scanner behind one mutex, so a replacement on one thread cannot race with
 * a read on another; the full scan is the default.
 */
#include "CorvelProjectStructureScanner.h"

#include <QMutex>

namespace {

QMutex& scannerMutex()
{
    static QMutex mutex;
    return mutex;
}

std::shared_ptr<const CorvelProjectStructureScanner>& sharedScanner()
{
    static std::shared_ptr<const CorvelProjectStructureScanner> scanner = std::make_shared<CorvelFullStructureScanner>();
    return scanner;
}

}  // namespace

std::shared_ptr<const CorvelProjectStructureScanner> CorvelProjectStructureScanner::shared()
{
    // The returned shared_ptr keeps its scanner alive after unlocking, even if setShared replaces
    // it.
    QMutexLocker lock(&scannerMutex());
    return sharedScanner();
}

void CorvelProjectStructureScanner::setShared(std::shared_ptr<const CorvelProjectStructureScanner> scanner)
{
    QMutexLocker lock(&scannerMutex());
    sharedScanner() = scanner ? std::move(scanner) : std::make_shared<CorvelFullStructureScanner>();
}
