#include "CorvelEmbeddedRuntimeFacts.h"

#include "CorvelEmbeddedPythonEnvironment.h"

#include <QMutex>
#include <QtConcurrent/QtConcurrentRun>

#include <optional>

struct CorvelEmbeddedRuntimeFacts::State {
    QMutex mutex;
    std::optional<QStringList> names;
    quint64 namesScan = 0;  // the scan the names come from
    quint64 lastScan = 0;
    QFuture<QStringList> firstScan;
};

namespace {

std::shared_ptr<CorvelEmbeddedRuntimeFacts>& installedFacts()
{
    static std::shared_ptr<CorvelEmbeddedRuntimeFacts> facts;
    return facts;
}

}  // namespace

CorvelEmbeddedRuntimeFacts::CorvelEmbeddedRuntimeFacts(std::shared_ptr<const CorvelProjectRuntimeFacts> base,
                                                       QString version, CorvelEmbeddedPythonFolders folders)
    : m_base(base ? std::move(base) : std::make_shared<CorvelProjectRuntimeFacts>()),
      m_version(std::move(version)),
      m_folders(std::move(folders)),
      m_state(std::make_shared<State>())
{
}

CorvelEmbeddedRuntimeFacts::~CorvelEmbeddedRuntimeFacts() = default;

bool CorvelEmbeddedRuntimeFacts::toolchainIsAvailable(const QString& capability) const
{
    return m_base->toolchainIsAvailable(capability);
}

QString CorvelEmbeddedRuntimeFacts::embeddedPythonVersion() const
{
    return m_version;
}

QStringList CorvelEmbeddedRuntimeFacts::installedModuleNames() const
{
    QFuture<QStringList> first;
    {
        QMutexLocker lock(&m_state->mutex);
        if (m_state->names) {
            return *m_state->names;
        }
        first = m_state->firstScan;
    }
    // Only right after launch: the first scan is still under way.
    return first.isValid() ? first.result() : QStringList{};
}

QFuture<void> CorvelEmbeddedRuntimeFacts::rescan()
{
    const CorvelEmbeddedPythonFolders folders = m_folders;
    const std::shared_ptr<State> state = m_state;
    quint64 scan = 0;
    QFuture<QStringList> scanning;
    {
        QMutexLocker lock(&state->mutex);
        scan = ++state->lastScan;
        scanning =
            QtConcurrent::run([folders] { return CorvelEmbeddedPythonEnvironment::installedModuleNames(folders); });
        if (scan == 1) {
            state->firstScan = scanning;
        }
    }
    // Attached outside the lock: a scan that has already ended runs its
    // continuation right here, and that takes the lock. The state keeps the
    // first scan's future, which keeps this continuation: holding the state
    // weakly here leaves no cycle.
    return scanning.then([weakState = std::weak_ptr<State>(state), scan](const QStringList& names) {
        const std::shared_ptr<State> state = weakState.lock();
        if (!state) {
            return;
        }
        QMutexLocker published(&state->mutex);
        // A scan that ends after a later one has nothing newer to say.
        if (scan > state->namesScan) {
            state->names = names;
            state->namesScan = scan;
        }
    });
}

std::shared_ptr<CorvelEmbeddedRuntimeFacts> CorvelEmbeddedRuntimeFacts::install(const CorvelEmbeddedPythonFolders& folders)
{
    auto facts = std::make_shared<CorvelEmbeddedRuntimeFacts>(
        CorvelProjectRuntimeFacts::shared(), CorvelEmbeddedPythonEnvironment::embeddedPythonVersion(), folders);
    facts->rescan();
    installedFacts() = facts;
    CorvelProjectRuntimeFacts::setShared(facts);
    return facts;
}

std::shared_ptr<CorvelEmbeddedRuntimeFacts> CorvelEmbeddedRuntimeFacts::installed()
{
    return installedFacts();
}
