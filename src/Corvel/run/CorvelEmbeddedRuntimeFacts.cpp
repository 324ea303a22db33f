#include "CorvelEmbeddedRuntimeFacts.h"

#include "CorvelBundle.h"
#include "CorvelEmbeddedPythonEnvironment.h"
#include "CorvelEmbeddedStartupPlan.h"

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
                                                       QString version, CorvelEmbeddedPythonFolders folders,
                                                       std::optional<EmbeddedInterpreter> interpreter)
    : m_base(base ? std::move(base) : std::make_shared<CorvelProjectRuntimeFacts>()),
      m_version(std::move(version)),
      m_folders(std::move(folders)),
      m_interpreter(std::move(interpreter)),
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
    QMutexLocker lock(&state->mutex);
    const quint64 scan = ++state->lastScan;
    // One task that scans and publishes, with no continuation: a worker of
    // the same pool that waits for it (the pip copy does) runs it itself
    // when no other worker is free, where a continuation's future would wait
    // for a worker forever. The task holds the state weakly: the state keeps
    // the first scan's future.
    QFuture<QStringList> scanning = QtConcurrent::run([folders, weakState = std::weak_ptr<State>(state), scan] {
        QStringList names = CorvelEmbeddedPythonEnvironment::installedModuleNames(folders);
        if (const std::shared_ptr<State> state = weakState.lock()) {
            QMutexLocker published(&state->mutex);
            // A scan that ends after a later one has nothing newer to say.
            if (scan > state->namesScan) {
                state->names = names;
                state->namesScan = scan;
            }
        }
        return names;
    });
    if (scan == 1) {
        state->firstScan = scanning;
    }
    return QFuture<void>(scanning);
}

std::shared_ptr<CorvelEmbeddedRuntimeFacts> CorvelEmbeddedRuntimeFacts::install(const CorvelEmbeddedPythonFolders& folders)
{
    // The interpreter's own start-up plan: its executable (a link to the
    // system's Python 3.11) and its search path beyond the standard library.
    std::optional<EmbeddedInterpreter> interpreter;
    if (const auto plan = CorvelEmbeddedStartupPlan::make(CorvelBundle::resourceDirectory(), folders);
        plan && plan->executableExists) {
        EmbeddedInterpreter found{plan->executablePath, {}, {}};
        const QString dynamicModules = plan->standardLibrary + QStringLiteral("/lib-dynload");
        for (const QString& folder : plan->searchPath) {
            if (folder == plan->standardLibrary || folder == dynamicModules) {
                continue;
            }
            if (folder == folders.userSitePackages) {
                found.userSitePackages = folder;
            } else {
                found.packageFolders.append(folder);
            }
        }
        interpreter = found;
    }
    auto facts = std::make_shared<CorvelEmbeddedRuntimeFacts>(CorvelProjectRuntimeFacts::shared(),
                                                              CorvelEmbeddedPythonEnvironment::embeddedPythonVersion(),
                                                              folders, interpreter);
    facts->rescan();
    installedFacts() = facts;
    CorvelProjectRuntimeFacts::setShared(facts);
    return facts;
}

std::shared_ptr<CorvelEmbeddedRuntimeFacts> CorvelEmbeddedRuntimeFacts::installed()
{
    return installedFacts();
}
