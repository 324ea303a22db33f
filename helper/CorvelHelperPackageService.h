#pragma once

#include "CorvelHelperProcess.h"
#include "CorvelHelperPythonEnvironment.h"
#include "CorvelHelperResponder.h"

#include <QJsonObject>
#include <QObject>

#include <functional>
#include <optional>


// A project's Python environment: what it is, creating its .venv, and pip
// installs into it (one package, or what the project declares).
class CorvelHelperPackageService : public QObject {
    Q_OBJECT
public:
    // The environment read answers within the client's 3 s.
    static constexpr int kProbeTimeLimitMilliseconds = 2500;
    // Inside the client's 600 s and 1800 s.
    static constexpr int kVenvTimeLimitMilliseconds = 590 * 1000;
    static constexpr int kInstallTimeLimitMilliseconds = 1790 * 1000;

    explicit CorvelHelperPackageService(QObject* parent = nullptr);

    void environment(const QJsonObject& body, const CorvelHelperResponder& responder);
    void ensureVirtualEnvironment(const QJsonObject& body, const CorvelHelperResponder& responder);
    void installPackage(const QJsonObject& body, const CorvelHelperResponder& responder);
    void installDependencies(const QJsonObject& body, const CorvelHelperResponder& responder);

    int activeProcessCount() const { return m_running; }

    // The pip arguments that install what a project declares: its
    // requirements.txt, else the project itself (editable) when it has
    // pyproject.toml, setup.py or setup.cfg, else its first other
    // requirements file (requirements*.txt at the top, any in a requirements
    // folder). None when it declares nothing.
    static std::optional<QStringList> dependencyInstallArguments(const QString& projectPath);
    // `pipArguments` with "--extra-index-url <url>" for each source after pip's command.
    static QStringList withExtraIndexes(QStringList pipArguments, const QStringList& extraIndexURLs);

private:
    struct Target {
        QString projectPath;
        std::optional<QString> customInterpreterPath;
        // The project's package sources that pip is given besides its own index.
        QStringList extraIndexURLs;
    };
    // Reads projectPath, customInterpreterPath and extraIndexURLs (a source
    // that is no http(s) URL with a host and without credentials is left
    // out); answers the request itself (with `fail` for a problem the user
    // reads) when they are not usable. `changesProject`: the request creates
    // or changes files in the project (a .venv, installs), so the folder must
    // be a project folder proper.
    std::optional<Target> readTarget(const QJsonObject& object, const CorvelHelperResponder& responder,
                                     const std::function<void(const QString&)>& fail, bool changesProject);
    void runChild(const CorvelHelperProcess::Launch& launch, std::function<void(const CorvelHelperProcess&)> done);
    void replyWithEnvironment(const CorvelHelperInterpreter& interpreter, const CorvelHelperResponder& responder);
    void install(const Target& target, const QStringList& pipArguments, const CorvelHelperResponder& responder);

    int m_running = 0;
};
