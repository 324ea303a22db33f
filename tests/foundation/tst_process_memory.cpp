// The allocator's rules for large blocks, and heap faulted in ahead of use.
#include "CorvelTest.h"

#include "CorvelProcessMemory.h"

#include <QTest>

#include <cstdlib>
#include <cstring>
#include <functional>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/prctl.h>
#include <sys/resource.h>

namespace {

constexpr std::size_t kMiB = 1024 * 1024;

// The page faults of this thread while `work` runs.
long faultsDuring(const std::function<void()>& work)
{
    rusage before{};
    getrusage(RUSAGE_THREAD, &before);
    work();
    rusage after{};
    getrusage(RUSAGE_THREAD, &after);
    return after.ru_minflt - before.ru_minflt;
}

}  // namespace

class TestProcessMemory : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__)
        QSKIP("these are glibc's allocator's rules");
#endif
        // Huge pages would fault a block in a few times whatever was done.
        QCOMPARE(prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0), 0);
        CorvelProcessMemory::keepFreedBlocksForReuse();
    }

    // A block taken after the heap was touched ahead is written without a
    // fault per page; untouched, or when the wait was over at once, each
    // page faults on its first write.
    void touchedHeapIsTakenWithoutFaults_data()
    {
        QTest::addColumn<int>("touch");  // 0 not at all, 1 until done, 2 with enough at once
        QTest::addColumn<bool>("faultsEachPage");
        QTest::newRow("nothing touched") << 0 << true;
        QTest::newRow("touched ahead") << 1 << false;
        QTest::newRow("enough at once") << 2 << true;
    }
    void touchedHeapIsTakenWithoutFaults()
    {
        QFETCH(int, touch);
        QFETCH(bool, faultsEachPage);
#if defined(__GLIBC__)
        malloc_trim(0);  // the heap's free pages go back to the system
#endif
        int asked = 0;
        if (touch > 0) {
            CorvelProcessMemory::touchHeapAhead(4 * kMiB, [&] {
                ++asked;
                return touch == 2;
            });
        }
        const std::size_t size = 3 * kMiB;
        const long faults = faultsDuring([size] {
            auto* block = static_cast<char*>(std::malloc(size));
            std::memset(block, 1, size);
            std::free(block);
        });
        const long pages = long(size / 4096);
        if (faultsEachPage)
            QVERIFY2(faults > pages * 9 / 10, qPrintable(QString::number(faults)));
        else
            QVERIFY2(faults < pages / 10, qPrintable(QString::number(faults)));
        // Asked once every 16 pages: 4 MiB are 64 times 16 pages.
        QCOMPARE(asked, touch == 1 ? 64 : touch == 2 ? 1 : 0);
    }
};

CORVEL_TEST_CLASS(TestProcessMemory)
#include "tst_process_memory.moc"
