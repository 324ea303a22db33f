#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>

#include <memory>

#include "CorvelEmbeddedPythonFolders.h"
#include "CorvelProjectRuntimeFacts.h"

// The project model's facts about the embedded interpreter, in the
// interpreter's own words: the Python it is built from with its package
// folders (for the processes of embedded mode), its version, asked once it runs, and the module
// and distribution names of its package folders, scanned on a worker (at
// launch, and again when packages may have come, as after the pip copy).
// The snapshot reads them on the UI thread without touching a folder; only
// a read before the first scan has ended waits for it. The toolchain's
// answer stays with the facts installed before.
class CorvelEmbeddedRuntimeFacts final : public CorvelProjectRuntimeFacts {
public:
    CorvelEmbeddedRuntimeFacts(std::shared_ptr<const CorvelProjectRuntimeFacts> base, QString version,
                               CorvelEmbeddedPythonFolders folders,
                               std::optional<EmbeddedInterpreter> interpreter = std::nullopt);
    ~CorvelEmbeddedRuntimeFacts() override;

    bool toolchainIsAvailable(const QString& capability) const override;
    QString embeddedPythonVersion() const override;
    QStringList installedModuleNames() const override;
    std::optional<EmbeddedInterpreter> embeddedInterpreter() const override { return m_interpreter; }

    // The package folders it scans.
    const CorvelEmbeddedPythonFolders& folders() const { return m_folders; }

    // Scans the package folders again on a worker; the names change when it
    // has ended (the future's end).
    QFuture<void> rescan();

    // Once the interpreter runs (main thread): lays these facts over the
    // ones installed so far and starts the first scan.
    static std::shared_ptr<CorvelEmbeddedRuntimeFacts> install(const CorvelEmbeddedPythonFolders& folders);
    // The facts `install` laid, if any.
    static std::shared_ptr<CorvelEmbeddedRuntimeFacts> installed();

private:
    struct State;
    std::shared_ptr<const CorvelProjectRuntimeFacts> m_base;
    QString m_version;
    CorvelEmbeddedPythonFolders m_folders;
    std::optional<EmbeddedInterpreter> m_interpreter;
    std::shared_ptr<State> m_state;
};
