#include "CorvelProjectStructureScanner.h"

#include "CorvelFileManager.h"
#include "CorvelFileURL.h"
#include "KoJsonable.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMutex>

namespace {

QMutex& scannerMutex()
{
    static QMutex mutex;
    return mutex;
}

std::shared_ptr<const CorvelProjectStructureScanner>& sharedScanner()
{
    static std::shared_ptr<const CorvelProjectStructureScanner> scanner = std::make_shared<CorvelBasicStructureScanner>();
    return scanner;
}

std::optional<QString> rootFile(const QString& root, const QString& name)
{
    const QFileInfo info(root + u'/' + name);
    if (info.exists() && !info.isDir()) {
        return info.filePath();
    }
    return std::nullopt;
}

std::optional<QString> rootFolder(const QString& root, const QString& name)
{
    const QFileInfo info(root + u'/' + name);
    if (info.isDir()) {
        return info.filePath();
    }
    return std::nullopt;
}

bool isTestFileName(const QString& name)
{
    return (name.startsWith(QStringLiteral("test_")) || name.endsWith(QStringLiteral("_test.py"))) &&
           name.endsWith(QStringLiteral(".py"));
}

}  // namespace

std::shared_ptr<const CorvelProjectStructureScanner> CorvelProjectStructureScanner::shared()
{
    QMutexLocker lock(&scannerMutex());
    return sharedScanner();
}

void CorvelProjectStructureScanner::setShared(std::shared_ptr<const CorvelProjectStructureScanner> scanner)
{
    QMutexLocker lock(&scannerMutex());
    sharedScanner() = scanner ? std::move(scanner) : std::make_shared<CorvelBasicStructureScanner>();
}

CorvelProjectStructure CorvelBasicStructureScanner::inspect(const QUrl& projectURL) const
{
    CorvelProjectStructure s;
    const QString root = CorvelFileURL::path(CorvelFileURL::standardized(projectURL));
    if (!CorvelFileURL::isDirectory(root)) {
        return s;
    }
    s.pyprojectPath = rootFile(root, QStringLiteral("pyproject.toml"));
    s.requirementsPath = rootFile(root, QStringLiteral("requirements.txt"));
    if (s.requirementsPath) {
        s.requirementFilePaths.append(*s.requirementsPath);
    }
    s.setupPath = rootFile(root, QStringLiteral("setup.py"));
    if (!s.setupPath) {
        s.setupPath = rootFile(root, QStringLiteral("setup.cfg"));
    }
    s.pixiPath = rootFile(root, QStringLiteral("pixi.toml"));
    for (const char* name : {"uv.lock", "pixi.lock", "pylock.toml", "pdm.lock", "poetry.lock", "Pipfile.lock", "Pipfile",
                             "requirements.lock", "requirements-dev.lock"}) {
        if ((s.lockfilePath = rootFile(root, QLatin1String(name)))) {
            break;
        }
    }
    if (s.requirementsPath) {
        s.dependencyToolName = QStringLiteral("pip");
        s.dependencyToolSource = QStringLiteral("requirements.txt");
        const auto bytes = CorvelFileManager::contentsOfFile(*s.requirementsPath);
        for (const QString& line : KoJson::utf8OrEmpty(bytes.value_or(QByteArray())).split(u'\n')) {
            if (CorvelProjectStructure::requirementName(line)) {
                s.declaredDependencies.append(line.trimmed());
            }
        }
    } else if (s.pyprojectPath) {
        s.dependencyToolName = QStringLiteral("pyproject");
        s.dependencyToolSource = QStringLiteral("pyproject.toml");
    }
    s.sourcePath = rootFolder(root, QStringLiteral("src"));
    s.testsPath = rootFolder(root, QStringLiteral("tests"));
    if (!s.testsPath) {
        s.testsPath = rootFolder(root, QStringLiteral("test"));
    }
    s.gitPath = rootFolder(root, QStringLiteral(".git"));
    for (const char* name : {".venv", "venv", "env"}) {
        if (rootFile(root, QLatin1String(name) + QStringLiteral("/pyvenv.cfg"))) {
            s.localVirtualEnvironmentPaths.append(root + u'/' + QLatin1String(name));
        }
    }
    for (const char* name : {"main.py", "app.py", "manage.py", "__main__.py"}) {
        if ((s.entryPointPath = rootFile(root, QLatin1String(name)))) {
            break;
        }
    }

    const QFileInfoList top = QDir(root).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : top) {
        if (entry.isFile() && entry.suffix() == QStringLiteral("py")) {
            ++s.topLevelPythonFileCount;
        } else if (entry.isDir() && QFileInfo::exists(entry.filePath() + QStringLiteral("/__init__.py"))) {
            s.packageNames.append(entry.fileName());
        }
    }

    // Bounded walk; hidden entries (.git, .venv) are neither listed nor entered.
    QDirIterator walk(root, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    int scanned = 0;
    while (walk.hasNext()) {
        walk.next();
        if (++scanned > kFileScanLimit) {
            s.fileScanLimitReached = true;
            break;
        }
        const QFileInfo info = walk.fileInfo();
        if (!info.isFile()) {
            continue;
        }
        if (info.suffix() == QStringLiteral("py")) {
            ++s.pythonFileCount;
            if (isTestFileName(info.fileName())) {
                ++s.testFileCount;
            }
        } else if (info.suffix() == QStringLiteral("ipynb")) {
            ++s.notebookFileCount;
        }
    }
    return s;
}
