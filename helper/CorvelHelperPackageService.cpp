#include "CorvelHelperPackageService.h"

#include "CorvelHelperChildEnvironment.h"
#include "CorvelPackageIndexAddress.h"
#include "CorvelHelperRequestBody.h"
#include "CorvelHelperRunRecords.h"
#include "KoLogger.h"

#include <QDir>
#include <QFileInfo>

namespace {

QStringList pipInstall()
{
    return {QStringLiteral("-m"), QStringLiteral("pip"), QStringLiteral("install"), QStringLiteral("--disable-pip-version-check")};
}

}  // namespace

CorvelHelperPackageService::CorvelHelperPackageService(QObject* parent)
    : QObject(parent)
{
}

std::optional<QStringList> CorvelHelperPackageService::dependencyInstallArguments(const QString& projectPath)
{
    const QDir project(projectPath);
    if (QFileInfo(project.filePath(QStringLiteral("requirements.txt"))).isFile()) {
        return pipInstall() + QStringList{QStringLiteral("-r"), project.filePath(QStringLiteral("requirements.txt"))};
    }
    for (const char* manifest : {"pyproject.toml", "setup.py", "setup.cfg"}) {
        if (QFileInfo(project.filePath(QString::fromLatin1(manifest))).isFile()) {
            return pipInstall() + QStringList{QStringLiteral("-e"), project.absolutePath()};
        }
    }
    const QList<std::pair<QString, QStringList>> places{
        {project.absolutePath(), {QStringLiteral("requirements*.txt"), QStringLiteral("requirements*.in")}},
        {project.filePath(QStringLiteral("requirements")), {QStringLiteral("*.txt"), QStringLiteral("*.in")}}};
    for (const auto& [folder, patterns] : places) {
        const QStringList files = QDir(folder).entryList(patterns, QDir::Files, QDir::Name);
        if (!files.isEmpty()) {
            return pipInstall() + QStringList{QStringLiteral("-r"), QDir(folder).filePath(files.first())};
        }
    }
    return std::nullopt;
}

QStringList CorvelHelperPackageService::withExtraIndexes(QStringList pipArguments, const QStringList& extraIndexURLs)
{
    // Options before the requirements: after "--" pip reads no option.
    qsizetype at = pipInstall().size();
    for (const QString& url : extraIndexURLs) {
        pipArguments.insert(at++, QStringLiteral("--extra-index-url"));
        pipArguments.insert(at++, url);
    }
    return pipArguments;
}

std::optional<CorvelHelperPackageService::Target> CorvelHelperPackageService::readTarget(
    const QJsonObject& object, const CorvelHelperResponder& responder, const std::function<void(const QString&)>& fail,
    bool changesProject)
{
    using Body = CorvelHelperRequestBody;
    static const Body::Fields<Target> fields{
        Body::required("projectPath", &Target::projectPath),
        Body::optionalText("customInterpreterPath", &Target::customInterpreterPath),
        Body::defaulted("extraIndexURLs", &Target::extraIndexURLs)};
    auto read = Body::read(fields, object, responder);
    if (!read) {
        return std::nullopt;
    }
    Target target = std::move(*read);
    const QStringList sources = std::exchange(target.extraIndexURLs, {});
    for (const QString& source : sources) {
        if (const std::optional<QString> url = CorvelPackageIndexAddress::accepted(source)) {
            target.extraIndexURLs.append(*url);
        }
    }
    if (auto problem = changesProject
                           ? CorvelHelperRequestBody::projectFolderProblem(target.projectPath)
                           : CorvelHelperRequestBody::folderProblem(target.projectPath, QStringLiteral("project folder"))) {
        fail(*problem);
        return std::nullopt;
    }
    target.projectPath = QDir::cleanPath(target.projectPath);
    if (target.customInterpreterPath) {
        const auto absolute = CorvelHelperRequestBody::absolutePath(*target.customInterpreterPath);
        if (!absolute) {
            fail(QStringLiteral("The custom interpreter path \"%1\" is not an absolute path.").arg(*target.customInterpreterPath));
            return std::nullopt;
        }
        target.customInterpreterPath = absolute;
    }
    return target;
}

void CorvelHelperPackageService::runChild(const CorvelHelperProcess::Launch& launch,
                                          std::function<void(const CorvelHelperProcess&)> done)
{
    auto* process = new CorvelHelperProcess(this);
    ++m_running;
    connect(process, &CorvelHelperProcess::finished, this, [this, process, done = std::move(done)] {
        --m_running;
        done(*process);
        process->deleteLater();
    });
    process->start(launch);
}

void CorvelHelperPackageService::replyWithEnvironment(const CorvelHelperInterpreter& interpreter,
                                                      const CorvelHelperResponder& responder)
{
    CorvelHelperProcess::Launch probe;
    probe.program = interpreter.pythonExecutable;
    probe.arguments = CorvelHelperPythonEnvironment::probeArguments();
    probe.workingDirectory = interpreter.projectPath;
    probe.environment = CorvelHelperChildEnvironment::forPython(interpreter.virtualEnvironment);
    probe.timeLimitMilliseconds = kProbeTimeLimitMilliseconds;
    runChild(probe, [interpreter, responder](const CorvelHelperProcess& process) {
        // An interpreter that cannot describe itself still is the project's
        // interpreter; the optional fields are left out.
        std::optional<CorvelHelperInterpreterProbe> facts;
        if (process.exitCode() == 0) {
            facts = CorvelHelperPythonEnvironment::parseProbe(process.standardOutput().kept());
        }
        responder.send(200, CorvelHelperPythonEnvironment::environmentReply(interpreter, facts));
    });
}

void CorvelHelperPackageService::environment(const QJsonObject& object, const CorvelHelperResponder& responder)
{
    const QString projectPath = object.value(QStringLiteral("projectPath")).toString();
    auto fail = [&](const QString& message) {
        responder.send(200, CorvelHelperPythonEnvironment::environmentFailure(projectPath, message));
    };
    const auto target = readTarget(object, responder, fail, false);
    if (!target) {
        return;
    }
    auto interpreter = CorvelHelperPythonEnvironment::resolve(target->projectPath, target->customInterpreterPath);
    if (!interpreter) {
        fail(interpreter.error());
        return;
    }
    replyWithEnvironment(*interpreter, responder);
}

void CorvelHelperPackageService::ensureVirtualEnvironment(const QJsonObject& object, const CorvelHelperResponder& responder)
{
    const QString projectPath = object.value(QStringLiteral("projectPath")).toString();
    auto fail = [responder, projectPath](const QString& message) {
        responder.send(200, CorvelHelperPythonEnvironment::environmentFailure(projectPath, message));
    };
    const auto target = readTarget(object, responder, fail, true);
    if (!target) {
        return;
    }
    const QString venv = CorvelHelperPythonEnvironment::projectVenvPath(target->projectPath);
    const QString projectFolder = target->projectPath;
    auto replyWithVenv = [this, projectFolder, responder, fail] {
        auto interpreter = CorvelHelperPythonEnvironment::resolve(projectFolder, std::nullopt);
        if (!interpreter) {
            fail(interpreter.error());
            return;
        }
        replyWithEnvironment(*interpreter, responder);
    };
    if (CorvelHelperPythonEnvironment::isVirtualEnvironment(venv)) {
        replyWithVenv();
        return;
    }
    // The project's custom interpreter, when it has one, is the base of its .venv.
    QString base = CorvelHelperPythonEnvironment::defaultPython();
    if (target->customInterpreterPath) {
        auto custom = CorvelHelperPythonEnvironment::resolve(projectFolder, target->customInterpreterPath);
        if (!custom) {
            fail(custom.error());
            return;
        }
        base = custom->pythonExecutable;
    }
    ALog.generic_log(QStringLiteral("[Helper] Creating %1 with %2").arg(venv, base), kolog_level::base);
    CorvelHelperProcess::Launch launch;
    launch.program = base;
    launch.arguments = {QStringLiteral("-m"), QStringLiteral("venv"), venv};
    launch.workingDirectory = projectFolder;
    launch.environment = CorvelHelperChildEnvironment::base();
    launch.timeLimitMilliseconds = kVenvTimeLimitMilliseconds;
    runChild(launch, [fail, replyWithVenv, venv](const CorvelHelperProcess& process) {
        if (process.exitCode() != 0) {
            const QString output = QString::fromUtf8(process.standardError().kept() + process.standardOutput().kept()).trimmed();
            fail(QStringLiteral("Could not create %1: %2").arg(venv, output.right(4000)));
            return;
        }
        replyWithVenv();
    });
}

void CorvelHelperPackageService::installPackage(const QJsonObject& object, const CorvelHelperResponder& responder)
{
    // The package is read first, then the target.
    const auto package = CorvelHelperRequestBody::read(CorvelHelperRequestBody::textKey("package"), object, responder);
    if (!package) {
        return;
    }
    auto fail = [responder](const QString& message) { responder.send(200, CorvelHelperResponder::notStartedBody(message)); };
    const auto target = readTarget(object, responder, fail, true);
    if (!target) {
        return;
    }
    // Given to pip as one argument after "--", and never an option: a name
    // such as "-r x" would make pip read a file the request chose.
    const auto requirement = CorvelHelperRequestBody::packageRequirement(package->text);
    if (!requirement) {
        fail(QStringLiteral("Invalid package name."));
        return;
    }
    install(*target, pipInstall() + QStringList{QStringLiteral("--"), *requirement}, responder);
}

void CorvelHelperPackageService::installDependencies(const QJsonObject& object, const CorvelHelperResponder& responder)
{
    auto fail = [responder](const QString& message) { responder.send(200, CorvelHelperResponder::notStartedBody(message)); };
    const auto target = readTarget(object, responder, fail, true);
    if (!target) {
        return;
    }
    const auto arguments = dependencyInstallArguments(target->projectPath);
    if (!arguments) {
        fail(QStringLiteral("The project declares no dependencies to install "
                            "(requirements.txt, pyproject.toml, setup.py or setup.cfg)."));
        return;
    }
    install(*target, *arguments, responder);
}

void CorvelHelperPackageService::install(const Target& target, const QStringList& pipArguments,
                                         const CorvelHelperResponder& responder)
{
    auto interpreter = CorvelHelperPythonEnvironment::resolve(target.projectPath, target.customInterpreterPath);
    if (!interpreter) {
        responder.send(200, CorvelHelperResponder::notStartedBody(interpreter.error()));
        return;
    }
    if (!target.customInterpreterPath && !interpreter->venvExists) {
        // Without a .venv the interpreter would be the system's own, which
        // is not the project's to change.
        responder.send(200, CorvelHelperResponder::notStartedBody(QStringLiteral("The project has no .venv. Create the project environment "
                                                          "before installing packages.")));
        return;
    }
    ALog.generic_log(QStringLiteral("[Helper] pip install into %1").arg(interpreter->pythonExecutable), kolog_level::base);
    CorvelHelperProcess::Launch launch;
    launch.program = interpreter->pythonExecutable;
    launch.arguments = withExtraIndexes(pipArguments, target.extraIndexURLs);
    launch.workingDirectory = target.projectPath;
    launch.environment = CorvelHelperChildEnvironment::forPython(interpreter->virtualEnvironment);
    launch.timeLimitMilliseconds = kInstallTimeLimitMilliseconds;
    const CorvelHelperInterpreter used = *interpreter;
    runChild(launch, [responder, used](const CorvelHelperProcess& process) {
        CorvelHelperRecords::InstallResponse reply;
        reply.exitCode = process.exitCode().value_or(-1);
        reply.ok = reply.exitCode == 0;
        reply.stdoutText = QString::fromUtf8(process.standardOutput().kept());
        reply.stderrText = QString::fromUtf8(process.standardError().kept());
        CorvelHelperPythonEnvironment::setInterpreter(reply, used);
        responder.send(200, reply.toJson());
    });
}

#include "moc_CorvelHelperPackageService.cpp"
