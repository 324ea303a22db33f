/*
 * Works out which Python a project's requests run with, and turns what that interpreter reports
 * about itself into a JSON reply. resolve() decides from the file system alone and starts no
 * process; probeArguments() and parseProbe() are the two ends of a run that is left to the caller.
 * environmentReply() joins both results and accepts a missing probe, so an interpreter that gave
 * no usable answer still has its paths reported. The functions keep no state, so each resolve()
 * sees the disk as it is at that moment.
 */
#include "CorvelHelperPythonEnvironment.h"

#include "CorvelHelperChildEnvironment.h"
#include "CorvelHelperRunRecords.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStandardPaths>

namespace CorvelHelperPythonEnvironment {
namespace {

// Isolated (-I) so that the probe sees the environment itself: no script
// folder on sys.path, no user site, no PYTHON* variables.
const char* const kProbeScript =
    "import json, sys, sysconfig\n"
    "try:\n"
    "    from importlib import metadata\n"
    "    names = sorted({d.metadata['Name'] or '' for d in metadata.distributions()} - {''}, key=str.lower)\n"
    "except Exception:\n"
    "    names = None\n"
    "print(json.dumps({'version': '%d.%d.%d' % tuple(sys.version_info[:3]),\n"
    "                  'sitePackages': sysconfig.get_paths()['purelib'], 'packages': names}))\n";

bool isExecutableFile(const QString& path)
{
    // Folders usually carry the execute bit too, hence isFile(). QFileInfo follows links, so a
    // link counts by its target and a dangling one is refused.
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

}  // namespace

QString projectVenvPath(const QString& projectPath)
{
    return QDir::cleanPath(projectPath + QStringLiteral("/.venv"));
}

bool isVirtualEnvironment(const QString& folder)
{
    // The marker file alone is not enough: when the base interpreter that bin/python links to is
    // gone, the folder does not count and resolve() falls back to defaultPython().
    return QFileInfo(folder + QStringLiteral("/pyvenv.cfg")).isFile()
        && isExecutableFile(folder + QStringLiteral("/bin/python"));
}

QString virtualEnvironmentOf(const QString& pythonExecutable)
{
    // Not resolved through links: a venv's python is a link to its base interpreter.
    const QFileInfo info(pythonExecutable);
    QDir bin = info.absoluteDir();
    // For /p/.venv/bin/python this climbs from /p/.venv/bin to /p/.venv. For /usr/bin/python3 it
    // reaches /usr, which normally has no pyvenv.cfg, so the result is empty.
    if (bin.dirName() != QLatin1String("bin") || !bin.cdUp()) {
        return {};
    }
    const QString folder = bin.absolutePath();
    return QFileInfo(folder + QStringLiteral("/pyvenv.cfg")).isFile() ? folder : QString();
}

QString defaultPython()
{
    const QString found = QStandardPaths::findExecutable(QStringLiteral("python3"));
    return found.isEmpty() ? QStringLiteral("/usr/bin/python3") : found;
}

tl::expected<CorvelHelperInterpreter, QString> resolve(const QString& projectPath,
                                                       const std::optional<QString>& customInterpreterPath)
{
    CorvelHelperInterpreter interpreter;
    interpreter.projectPath = projectPath;
    const QString venv = projectVenvPath(projectPath);
    // Describes the project's own .venv, whichever interpreter is chosen below: with a custom
    // interpreter outside it, venvExists can be true while virtualEnvironment is empty.
    interpreter.venvExists = isVirtualEnvironment(venv);
    if (customInterpreterPath) {
        // A custom interpreter that cannot be used ends in an error, not in a fallback to .venv,
        // so that requests don't quietly run in another environment than the one asked for.
        if (!isExecutableFile(*customInterpreterPath)) {
            return tl::unexpected(
                QStringLiteral("The custom interpreter %1 does not exist or is not executable.").arg(*customInterpreterPath));
        }
        interpreter.pythonExecutable = *customInterpreterPath;
        interpreter.virtualEnvironment = virtualEnvironmentOf(*customInterpreterPath);
    } else if (interpreter.venvExists) {
        interpreter.pythonExecutable = venv + QStringLiteral("/bin/python");
        interpreter.virtualEnvironment = venv;
    } else {
        interpreter.pythonExecutable = defaultPython();
    }
    return interpreter;
}

QStringList probeArguments()
{
    return {QStringLiteral("-I"), QStringLiteral("-c"), QString::fromLatin1(kProbeScript)};
}

std::optional<CorvelHelperInterpreterProbe> parseProbe(const QByteArray& output)
{
    const QJsonDocument document = QJsonDocument::fromJson(output.trimmed());
    const QJsonObject object = document.object();
    // Output that is no JSON object yields an empty object above, so this test may come after
    // reading it. The version is the one required field; the others may be missing.
    if (!document.isObject() || !object.value(QStringLiteral("version")).isString()) {
        return std::nullopt;
    }
    CorvelHelperInterpreterProbe probe;
    probe.pythonVersion = object.value(QStringLiteral("version")).toString();
    probe.sitePackagesPath = object.value(QStringLiteral("sitePackages")).toString();
    const QJsonValue packages = object.value(QStringLiteral("packages"));
    // The script prints null when it could not list the distributions. The list then stays unset,
    // which keeps "unknown" apart from an empty list, meaning nothing is installed.
    if (packages.isArray()) {
        QStringList names;
        for (const QJsonValue& name : packages.toArray()) {
            if (name.isString()) {
                names.append(name.toString());
            }
        }
        probe.installedPackages = names;
    }
    return probe;
}

void insertInterpreter(QJsonObject& reply, const CorvelHelperInterpreter& interpreter)
{
    reply.insert(QStringLiteral("pythonExecutable"), interpreter.pythonExecutable);
    if (!interpreter.virtualEnvironment.isEmpty()) {
        reply.insert(QStringLiteral("virtualEnvironment"), interpreter.virtualEnvironment);
    }
}

QJsonObject environmentReply(const CorvelHelperInterpreter& interpreter,
                             const std::optional<CorvelHelperInterpreterProbe>& probe)
{
    CorvelHelperRecords::ProjectEnvironment reply;
    reply.ok = true;
    reply.projectPath = interpreter.projectPath;
    reply.venvExists = interpreter.venvExists;
    reply.runEnvironmentVariables = CorvelHelperChildEnvironment::pythonRunVariables(interpreter.virtualEnvironment);
    setInterpreter(reply, interpreter);
    if (probe) {
        reply.pythonVersion = probe->pythonVersion;
        // parseProbe() leaves the path empty when the key is missing or is no string; the reply
        // field then stays unset instead of carrying an empty path.
        if (!probe->sitePackagesPath.isEmpty()) {
            reply.sitePackagesPath = probe->sitePackagesPath;
        }
        reply.installedPackages = probe->installedPackages;
    }
    return reply.toJson();
}

QJsonObject environmentFailure(const QString& projectPath, const QString& message)
{
    CorvelHelperRecords::ProjectEnvironment reply;
    reply.projectPath = projectPath;
    // The failure's sentence, as every failed reply carries it.
    QJsonObject object = reply.toJson();
    object.insert(QStringLiteral("stderr"), message);
    return object;
}

}  // namespace CorvelHelperPythonEnvironment
