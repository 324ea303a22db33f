#include <pybind11/embed.h>

#include "CorvelEmbeddedPythonEnvironment.h"

#include "CorvelBundle.h"
#include "CorvelFileManager.h"
#include "CorvelPythonLock.h"
#include "CorvelScripts.h"
#include "KoLogger.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>


namespace py = pybind11;

namespace CorvelEmbeddedPythonEnvironment {

namespace {

const QString kPipDomain = QStringLiteral("PipInstall");

QString script(const char* name)
{
    return CorvelScripts::text(QLatin1String(name));
}

QString dropSuffix(const QString& name, QLatin1String suffix)
{
    return name.left(name.size() - suffix.size());
}

// Moves the staged copy into the user site-packages folder, replacing what is
// there; the dist-info folder goes last, so "installed" only becomes true once
// everything else is in place.
tl::expected<void, CorvelError> copyPip(const QString& userSitePackages, const QString& bundle)
{
    const QString staging = userSitePackages + QStringLiteral("/.pip-staging");
    if (CorvelFileManager::fileExists(staging)) {
        if (auto removed = CorvelFileManager::removeItem(staging); !removed) {
            return removed;
        }
    }
    const QFileInfo bundleInfo(bundle);
    if (!bundleInfo.isDir() || !bundleInfo.isReadable()) {
        return tl::make_unexpected(CorvelError::fileError(CorvelError::FileReadUnknown, bundle));
    }
    if (!QDir().mkdir(staging)) {
        return tl::make_unexpected(CorvelError::fileError(CorvelError::FileWriteUnknown, staging));
    }
    QStringList entries = QDir(bundle).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                                 QDir::Name);
    std::stable_partition(entries.begin(), entries.end(),
                          [](const QString& name) { return !name.endsWith(QLatin1String(".dist-info")); });
    for (const QString& name : entries) {
        if (auto copied = CorvelFileManager::copyItem(bundle + u'/' + name, staging + u'/' + name); !copied) {
            CorvelFileManager::removeItem(staging);
            return copied;
        }
    }
    for (const QString& name : entries) {
        const QString destination = userSitePackages + u'/' + name;
        if (CorvelFileManager::fileExists(destination)) {
            if (auto removed = CorvelFileManager::removeItem(destination); !removed) {
                return removed;
            }
        }
        if (auto moved = CorvelFileManager::moveItem(staging + u'/' + name, destination); !moved) {
            return moved;
        }
    }
    CorvelFileManager::removeItem(staging);
    return {};
}

}  // namespace

QString pythonStringLiteral(const QString& text)
{
    // A one-element JSON array without its brackets is the string fragment.
    const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

QString runtimeBootstrapScript(const QString& executablePath, const QString& login)
{
    const QStringList lines = {
        QStringLiteral("import os as _corvel_runtime_os"),
        QStringLiteral("import sys as _corvel_runtime_sys"),
        QString(),
        QStringLiteral("_corvel_runtime_executable = ") + pythonStringLiteral(executablePath),
        QStringLiteral("_corvel_runtime_login = ") + pythonStringLiteral(login),
        QString(),
        QStringLiteral("_corvel_runtime_sys.executable = _corvel_runtime_executable"),
        QStringLiteral("_corvel_runtime_sys._base_executable = _corvel_runtime_executable"),
        QString(),
        QStringLiteral("def _corvel_getlogin():"),
        QStringLiteral("    return _corvel_runtime_login"),
        QString(),
        QStringLiteral("_corvel_runtime_os.getlogin = _corvel_getlogin"),
    };
    return lines.join(u'\n') + u'\n';
}

QString tracebackPrinterScript()
{
    return script("corvel_traceback_printer.py");
}

QString outputWriterScript()
{
    return script("corvel_output_writer.py");
}

QString inputOverrideScript()
{
    return script("corvel_input_override.py");
}

QString threadFunctionScript()
{
    return script("corvel_thread_exec.py");
}

QString embeddedPythonVersion()
{
    if (Py_IsInitialized()) {
        CorvelPythonLock lock;
        try {
            const py::object info = py::module_::import("sys").attr("version_info");
            return QStringLiteral("Python %1.%2.%3")
                .arg(info.attr("major").cast<int>())
                .arg(info.attr("minor").cast<int>())
                .arg(info.attr("micro").cast<int>());
        } catch (const py::error_already_set&) {
        }
    }
    // Without a running interpreter: the version of the library itself,
    // "3.11.2 (main, …)".
    return QStringLiteral("Python ") + QString::fromUtf8(Py_GetVersion()).section(u' ', 0, 0);
}

bool isPipInstalled(const QString& userSitePackages)
{
    return !QDir(userSitePackages).entryList({QStringLiteral("pip-*.dist-info")}, QDir::Dirs).isEmpty();
}

tl::expected<void, CorvelError> installBundledPip(const QString& userSitePackages)
{
    if (userSitePackages.isEmpty() || !QFileInfo(userSitePackages).isDir()) {
        return tl::make_unexpected(CorvelError(kPipDomain, 1, QStringLiteral("User site-packages not found")));
    }
    ALog.generic_log(QStringLiteral("[PIP] Checking pip installation..."), kolog_level::debug);
    if (isPipInstalled(userSitePackages)) {
        ALog.generic_log(QStringLiteral("✓ pip already installed in user site-packages"), kolog_level::debug);
        return tl::expected<void, CorvelError>{};
    }
    const QString bundle = CorvelBundle::resourceDirectory() + QStringLiteral("/pip-bundle");
    if (!QFileInfo(bundle).isDir()) {
        ALog.generic_log(QStringLiteral("⚠️ pip-bundle not found in app bundle"), kolog_level::error);
        return tl::make_unexpected(CorvelError(kPipDomain, 2, QStringLiteral("pip bundle not found")));
    }
    const tl::expected<void, CorvelError> copied = copyPip(userSitePackages, bundle);
    if (copied) {
        ALog.generic_log(QStringLiteral("✓ pip installed to user site-packages: ") + userSitePackages,
                         kolog_level::debug);
    }
    return copied;
}

namespace {

// Where the embedded interpreter finds packages, first to last.
QStringList packageFolders(const CorvelEmbeddedPythonFolders& folders)
{
    return {
        folders.projectPackageFolder,
        folders.userSitePackages,
        CorvelBundle::resourceDirectory() + QStringLiteral("/site-packages"),
        folders.toolchainPythonPackages,
    };
}

}  // namespace

QStringList installedDistributions(const CorvelEmbeddedPythonFolders& folders)
{
    const QLatin1String distInfo(".dist-info");
    const QLatin1String eggInfo(".egg-info");
    QSet<QString> seen;
    QStringList lines;
    for (const QString& folder : packageFolders(folders)) {
        if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
            continue;
        }
        const QStringList entries = QDir(folder).entryList({QStringLiteral("*") + distInfo, QStringLiteral("*") + eggInfo},
                                                           QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString& entry : entries) {
            // "<name>-<version>.dist-info" with METADATA, "<name>-<version>[-py3.11].egg-info"
            // a folder with PKG-INFO or that file itself; the header says both in full.
            const bool wheel = entry.endsWith(distInfo);
            const QString stem = dropSuffix(entry, wheel ? distInfo : eggInfo);
            const QString path = folder + u'/' + entry;
            const QString metadata = wheel                        ? path + QStringLiteral("/METADATA")
                                     : QFileInfo(path).isDir() ? path + QStringLiteral("/PKG-INFO")
                                                               : path;
            const QString name = distributionName(metadata).value_or(stem.section(u'-', 0, 0));
            const QString version = metadataField(metadata, QStringLiteral("Version")).value_or(stem.section(u'-', 1));
            const QString key = name.toLower().replace(u'_', u'-').replace(u'.', u'-');
            // A folder earlier on the path hides the same distribution later.
            if (name.isEmpty() || seen.contains(key)) {
                continue;
            }
            seen.insert(key);
            lines.append(version.isEmpty() ? name : name + u' ' + version);
        }
    }
    std::sort(lines.begin(), lines.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return lines;
}

QStringList installedModuleNames(const CorvelEmbeddedPythonFolders& folders)
{
    QSet<QString> names;
    for (const QString& folder : packageFolders(folders)) {
        if (folder.isEmpty()) {
            continue;
        }
        for (const QString& name : moduleNames(folder).value_or(QStringList{})) {
            names.insert(name);
        }
    }
    QStringList sorted(names.begin(), names.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

tl::expected<QStringList, CorvelError> moduleNames(const QString& folder)
{
    const QFileInfo info(folder);
    if (!info.isDir() || !info.isReadable()) {
        return tl::make_unexpected(CorvelError::fileError(CorvelError::FileReadNoSuchFile, folder));
    }
    const QLatin1String distInfo(".dist-info");
    const QLatin1String eggInfo(".egg-info");
    QSet<QString> names;
    for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
        if (name.startsWith(u'.') || name == QLatin1String("__pycache__") || name.endsWith(QLatin1String(".pth"))
            || name.endsWith(QLatin1String(".pyc"))) {
            continue;
        }
        if (name.endsWith(distInfo)) {
            names.insert(distributionName(folder + u'/' + name + QStringLiteral("/METADATA"))
                             .value_or(dropSuffix(name, distInfo)));
        } else if (name.endsWith(eggInfo)) {
            names.insert(dropSuffix(name, eggInfo));
        } else if (name.endsWith(QLatin1String(".py"))) {
            names.insert(dropSuffix(name, QLatin1String(".py")));
        } else {
            names.insert(name);
        }
    }
    QStringList sorted(names.begin(), names.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

std::optional<QString> distributionName(const QString& metadataPath)
{
    return metadataField(metadataPath, QStringLiteral("Name"));
}

std::optional<QString> metadataField(const QString& metadataPath, const QString& field)
{
    QFile file(metadataPath);
    // The header comes first; a regular file only (a FIFO would block).
    if (!QFileInfo(metadataPath).isFile() || !file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray bytes = file.read(256 * 1024);
    const QString text = QString::fromUtf8(bytes);
    if (text.toUtf8() != bytes) {
        return std::nullopt;  // not UTF-8
    }
    static const QRegularExpression newline(QStringLiteral("\\r\\n|[\\n\\r\\x{0B}\\x{0C}\\x{85}\\x{2028}\\x{2029}]"));
    const QString prefix = field + QStringLiteral(": ");
    for (const QString& line : text.split(newline)) {
        if (line.isEmpty()) {
            break;  // the end of the header
        }
        if (line.startsWith(prefix)) {
            const QString value = line.mid(prefix.size()).trimmed();
            return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
        }
    }
    return std::nullopt;
}

}  // namespace CorvelEmbeddedPythonEnvironment

#include "CorvelProject.h"
#include "CorvelProjectStore.h"
#include "CorvelProjectStructureScanner.h"

bool CorvelEmbeddedPythonEnvironment::shouldRunInEmbeddedConsole(const QString& code, const QUrl& projectURL,
                                                                 const CorvelProject& project)
{
    return mayRunInEmbeddedConsole(code, project) && projectAllowsEmbeddedConsole(projectURL);
}

bool CorvelEmbeddedPythonEnvironment::mayRunInEmbeddedConsole(const QString& code, const CorvelProject& project)
{
    static const QRegularExpression readsInput(QStringLiteral("\\binput\\s*\\("));
    return project.interpreterMode == CorvelInterpreterMode::embedded && readsInput.match(code).hasMatch();
}

bool CorvelEmbeddedPythonEnvironment::projectAllowsEmbeddedConsole(const QUrl& projectURL)
{
    if (CorvelProjectStore::projectRequiresHelper(projectURL)) {
        return false;
    }
    return CorvelProjectStructureScanner::shared()->inspect(projectURL).declaredDependencies.isEmpty();
}
