/*
 * Prepares the folders and bundled files a session stands on, and keeps their URLs in optional
 * members. `setupAppFolders` creates the application folders, starts copying the web editor files
 * on a thread, then merges the examples and installs the starter projects. The copy's end is taken
 * over by `waitForWebEditorFiles`, which sets `aceURL` and runs the steps queued by
 * `whenWebEditorFilesAreReady`. A project's package folder is activated directly or restored from
 * a bookmark ID kept in the user defaults. `writeMCPState` does nothing while `mcpStateURL` is
 * none, and `resetValues` clears the URLs again.
 */
#include "QelUrlUtility.h"

#include "CorvelBundle.h"
#include "CorvelFileManager.h"
#include "CorvelFileURL.h"
#include "CorvelFileWriter.h"
#include "CorvelJSONFile.h"
#include "CorvelStandardPaths.h"
#include "CorvelUserDefaults.h"
#include "KoJsonable.h"
#include "CorvelLaunchTrace.h"
#include "KoLogger.h"
#include "QelBookmark.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>
#include <QThread>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>

#include <cerrno>
#include <functional>
#include <memory>
#include <utility>

namespace {

bool exists(const QUrl& url)
{
    return CorvelFileManager::fileExists(CorvelFileURL::path(url));
}

bool isFolder(const QUrl& url)
{
    return CorvelFileURL::isDirectory(CorvelFileURL::path(url));
}

tl::expected<void, CorvelError> copy(const QUrl& source, const QUrl& destination)
{
    return CorvelFileManager::copyItem(CorvelFileURL::path(source), CorvelFileURL::path(destination));
}

// The web editor files' copy under way: where it goes and its end.
struct WebEditorFilesCopy {
    // Becomes `aceURL` only if the copy succeeded.
    QUrl destination;
    QPointer<QThread> thread;  // none once the end is recorded
    // Also the sign that a copy is pending: null before the first copy and again once its end was
    // recorded. The thread writes through its own share of the pointer, and the value is read only
    // after the thread has ended.
    std::shared_ptr<tl::expected<void, CorvelError>> result;
    // Main thread: what runs once the copy has ended.
    QList<std::function<void()>> then;
};

WebEditorFilesCopy& webEditorFilesCopy()
{
    // One state for the whole process. The copying thread does not touch it, so it needs no lock
    // as long as its users stay on the main thread.
    static WebEditorFilesCopy copy;
    return copy;
}

// Records `url` in `value`, then creates the folder.
tl::expected<void, CorvelError> recordAndCreate(std::optional<QUrl>& value, const QUrl& url)
{
    // Set before the folder is made, so after a failure the value names a folder that may not
    // exist; the returned error is what tells.
    value = url;
    return QelUrlUtility::createDirectory(url);
}

void logFailure(const QString& what, const CorvelError& error)
{
    ALog.generic_log(what + error.description(), kolog_level::error);
}

// The package folder keeps itself out of Git, as a virtual environment
// does: a ".gitignore" of "*" inside it, made once; whatever stands there
// already (the user's own file, a link) is left as it is.
void ignoreInGit(const QUrl& folder)
{
    const QString path = CorvelFileURL::path(folder) + QStringLiteral("/.gitignore");
    // `exists` follows links and is false for a link whose target is gone, hence the separate
    // question about links.
    const QFileInfo present(path);
    if (present.exists() || present.isSymLink())
        return;
    // NewOnly: never over something that appeared meanwhile.
    QFile ignore(path);
    // The first step that fails ends the chain and is logged. The text is two bytes long, and the
    // flush brings out a write error here rather than at closing, where nobody would see it. A
    // failure costs only the ignore file, not the package folder.
    if (!ignore.open(QIODevice::WriteOnly | QIODevice::NewOnly) || ignore.write("*\n") != 2 || !ignore.flush())
        ALog.generic_log(QStringLiteral("[PROJECT-PACKAGES] Could not write ") + path + QStringLiteral(": ") +
                             ignore.errorString(),
                         kolog_level::warning);
}

}  // namespace

// Makes the folder with its missing parents. A folder already there, also one reached through a
// link, counts as success, so it can be called at each launch.
tl::expected<void, CorvelError> QelUrlUtility::createDirectory(const QUrl& url)
{
    const QString path = CorvelFileURL::path(url);
    if (QFileInfo(path).isDir() || QDir().mkpath(path)) {
        return {};
    }
    // Taken at once, because the file check below may overwrite `errno`.
    const int err = errno;
    // Something stands at the path and it is not a folder, so the name is taken.
    if (CorvelFileManager::fileExists(path)) {
        return tl::unexpected(CorvelError::fileError(CorvelError::FileWriteFileExists, path));
    }
    return tl::unexpected(CorvelError::fileError(
        err == EACCES || err == EPERM || err == EROFS ? CorvelError::FileWriteNoPermission : CorvelError::FileWriteUnknown,
        path));
}

// Lists one level of a folder, sorted by name. A missing path and a path that is there but is no
// readable folder give different errors.
tl::expected<QList<QUrl>, CorvelError> QelUrlUtility::contentsOfDirectory(const QUrl& folder)
{
    const QString path = CorvelFileURL::path(folder);
    const QFileInfo info(path);
    if (!info.isDir() || !info.isReadable()) {
        return tl::unexpected(CorvelError::fileError(
            info.exists() ? CorvelError::FileReadUnknown : CorvelError::FileReadNoSuchFile, path));
    }
    QList<QUrl> out;
    // `Hidden` is not among the filters, so names beginning with a dot are left out, and the
    // merging functions below do not see them. `System` lets in broken links and special files.
    const QFileInfoList entries = QDir(path).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        out.append(CorvelFileURL::fileURL(entry.filePath(), entry.isDir()));
    }
    return out;
}

std::optional<QUrl> QelUrlUtility::applicationSupportURL(const QString& component)
{
    const QString base = CorvelStandardPaths::applicationSupportDirectory();
    if (base.isEmpty()) {
        return std::nullopt;
    }
    return CorvelFileURL::appending(CorvelFileURL::fileURL(base, true), component, true);
}

std::optional<QUrl> QelUrlUtility::documentsDirectory()
{
    const QString documents = CorvelStandardPaths::documentsDirectory();
    if (documents.isEmpty()) {
        return std::nullopt;
    }
    return CorvelFileURL::fileURL(documents, true);
}

// `name` may be a path below the resource folder, such as "Examples/StarterProjects". Gives none
// when nothing is there, so callers need no check of their own.
std::optional<QUrl> QelUrlUtility::bundleResourceURL(const QString& name)
{
    const QString path = CorvelBundle::resourceDirectory() + u'/' + name;
    if (!CorvelFileManager::fileExists(path)) {
        return std::nullopt;
    }
    return CorvelFileURL::fileURLCheckingDirectory(path);
}

std::optional<QUrl> QelUrlUtility::newDocumentTemplateURL()
{
    return bundleResourceURL(QStringLiteral("new_doc.py"));
}

std::optional<QUrl> QelUrlUtility::sampleFileURL()
{
    const auto documents = documentsDirectory();
    if (!documents) {
        return std::nullopt;
    }
    // Only names the file; whether it exists is not checked here.
    return CorvelFileURL::appending(*documents, QStringLiteral("sample.py"));
}

// Returns an error only when one of the basic folders cannot be made; the steps after that point
// stop at the first such failure. Trouble with the editor files, the examples or the starter
// projects is logged and the launch goes on.
tl::expected<void, CorvelError> QelUrlUtility::setupAppFolders()
{
    const auto app = applicationSupportURL(appFolderName);
    if (!app) {
        // Without an application support folder this is a success that sets nothing, so users of
        // the URLs must still check them for none.
        return {};
    }
    ALog.generic_log(QStringLiteral("group_app_support ") + CorvelFileURL::absoluteString(*app), kolog_level::debug);
    if (auto created = createDirectory(*app); !created) {
        return created;
    }
    appFolderURL = *app;

    // The folders every later launch step stands on come first, so that a
    // failing copy below cannot cost the session its bookmarks or its store.
    if (auto r = recordAndCreate(sessionsURL, CorvelFileURL::appending(*app, QStringLiteral("Sessions"), true)); !r) {
        return r;
    }
    if (auto r = recordAndCreate(editorPrefURL, CorvelFileURL::appending(*app, QStringLiteral("EditorPref"), true)); !r) {
        return r;
    }
    // Named but not created here, as is the state file further down.
    editorPrefFileURL = CorvelFileURL::appending(*editorPrefURL, QStringLiteral("Pref.json"));
    if (auto r = recordAndCreate(bookmarkURL, CorvelFileURL::appending(*app, QStringLiteral("Bookmark"), true)); !r) {
        return r;
    }
    if (auto r = recordAndCreate(projectsURL, CorvelFileURL::appending(*app, QStringLiteral("Projects"), true)); !r) {
        return r;
    }
    if (auto r = recordAndCreate(sidebarURL, CorvelFileURL::appending(*app, QStringLiteral("Sidebar"), true)); !r) {
        return r;
    }
    mcpStateURL = CorvelFileURL::appending(*app, QStringLiteral("mcp-state.json"));
    if (auto r = recordAndCreate(userSitePackagesURL, CorvelFileURL::appending(*app, QStringLiteral("site-packages"), true)); !r) {
        return r;
    }
    ALog.generic_log(QStringLiteral("User site-packages: ") + CorvelFileURL::path(*userSitePackagesURL), kolog_level::debug);

    // The web editor's files: always a fresh copy of the bundle's (a copy
    // that still matches it is kept as it is), made on a thread of its own
    // (hundreds of files the first window does not show); whoever reads them
    // first waits for it (waitForWebEditorFiles).
    waitForWebEditorFiles();
    // An earlier copy was waited for just above, since two threads must not work on the same
    // folder and the assignment below replaces the state of the earlier one.
    const QUrl ace = CorvelFileURL::appending(*app, QStringLiteral("ace"), true);
    const std::optional<QUrl> bundledAce = bundleResourceURL(QStringLiteral("ace"));
    // Starts as a success, so the thread's early return for a matching tree needs to write
    // nothing.
    auto result = std::make_shared<tl::expected<void, CorvelError>>();
    // The thread gets copies of the URLs and does not read the shared members. When the trees
    // differ, the old one is removed first, so no file that left the bundle stays behind; if the
    // removal fails, the copy is skipped and that error is the result.
    QThread* copying = QThread::create([ace, bundledAce, result] {
        // A copy that still matches the bundle's is that fresh copy already.
        if (bundledAce && CorvelFileManager::treesMatch(CorvelFileURL::path(*bundledAce), CorvelFileURL::path(ace)))
            return;
        *result = (exists(ace) ? CorvelFileManager::removeItem(CorvelFileURL::path(ace)) : tl::expected<void, CorvelError>{})
                      .and_then([&]() -> tl::expected<void, CorvelError> {
                          if (!bundledAce)
                              return {};
                          // Made again at every launch: nothing waits for the disk.
                          return CorvelFileManager::copyItem(CorvelFileURL::path(*bundledAce), CorvelFileURL::path(ace),
                                                             CorvelFileManager::CopySync::none);
                      });
    });
    copying->setObjectName(QStringLiteral("web editor files"));
    // Ended at quit, it is taken with the process; the next launch copies afresh.
    QObject::connect(copying, &QThread::finished, copying, &QObject::deleteLater);
    // Records the end even when nobody waits for it. The queued call runs in the application
    // object's thread, where `aceURL` is set and the queued steps run. Without an application
    // object, only a direct call of `waitForWebEditorFiles` does this.
    if (QCoreApplication* application = QCoreApplication::instance())
        QObject::connect(copying, &QThread::finished, application, &QelUrlUtility::waitForWebEditorFiles,
                         Qt::QueuedConnection);
    // Filled in before the start, so that even a copy that ends at once finds its state.
    webEditorFilesCopy() = {ace, copying, result, {}};
    copying->start();
    CorvelLaunchTrace::step("application folders; web editor files' copy started");

    const QUrl examples = CorvelFileURL::appending(*app, QStringLiteral("Examples"), true);
    if (const auto bundled = bundleResourceURL(QStringLiteral("Examples"))) {
        // Examples already there are merged, not replaced: the user's edits survive, and only what
        // is missing is added.
        if (exists(examples)) {
            if (auto merged = copyBundledExamples(*bundled, examples); !merged) {
                logFailure(QStringLiteral("Could not add bundled examples: "), merged.error());
            }
        } else if (auto copied = copy(*bundled, examples); copied) {
            ALog.generic_log(QStringLiteral("✓ Copied Examples from bundle to: ") + CorvelFileURL::path(examples),
                             kolog_level::debug);
        } else {
            logFailure(QStringLiteral("Could not copy bundled examples: "), copied.error());
        }
    }
    // Set whether or not the copying went well, so it does not prove that the folder is there.
    examplesURL = examples;
    CorvelLaunchTrace::step("examples");

    if (auto installed = installStarterProjects(); !installed) {
        logFailure(QStringLiteral("Could not install starter projects: "), installed.error());
    }
    return {};
}

// Adds what `destination` lacks, going down into folders present on both sides. The first failure
// ends the merge, but what was copied before it stays, and a later run carries on from there. An
// example the user deleted comes back at the next run.
tl::expected<void, CorvelError> QelUrlUtility::copyBundledExamples(const QUrl& source, const QUrl& destination)
{
    auto items = contentsOfDirectory(source);
    if (!items) {
        return tl::unexpected(items.error());
    }
    for (const QUrl& item : *items) {
        const QString name = CorvelFileURL::lastPathComponent(item);
        const bool itemIsFolder = isFolder(item);
        const QUrl target = CorvelFileURL::appending(destination, name, itemIsFolder);
        if (exists(target)) {
            if (itemIsFolder) {
                if (auto merged = copyBundledExamples(item, target); !merged) {
                    return merged;
                }
            }
            // An existing file is kept even when the bundle's version differs.
            continue;
        }
        if (auto copied = copy(item, target); !copied) {
            return copied;
        }
        ALog.generic_log(QStringLiteral("Added bundled example: ") + name, kolog_level::debug);
    }
    return {};
}

// Copies each bundled project that is missing below the documents folder and brings the existing
// ones up to date with care for the user's changes. Without a documents folder it succeeds and
// does nothing.
tl::expected<void, CorvelError> QelUrlUtility::installStarterProjects()
{
    const auto documents = documentsDirectory();
    if (!documents) {
        return {};
    }
    const QUrl root = CorvelFileURL::appending(*documents, QStringLiteral("Corvel Projects"), true);
    if (auto created = createDirectory(root); !created) {
        return created;
    }
    starterProjectsURL = root;
    // Filled anew below, so a second run does not list a project twice.
    installedStarterProjectURLs.clear();

    const auto bundled = bundleResourceURL(QStringLiteral("Examples/StarterProjects"));
    if (!bundled || !isFolder(*bundled)) {
        ALog.generic_log(QStringLiteral("Starter projects were not found in the app bundle"), kolog_level::warning);
        return {};
    }
    auto folders = starterProjectFolders(*bundled);
    if (!folders) {
        return tl::unexpected(folders.error());
    }
    for (const QUrl& folder : *folders) {
        const QString name = CorvelFileURL::lastPathComponent(folder);
        const QUrl dest = CorvelFileURL::appending(root, name, true);
        tl::expected<void, CorvelError> done;
        if (exists(dest)) {
            // The tests are added only if the manifest step succeeded; leaving a changed manifest
            // alone counts as success there.
            done = updateUnmodifiedStarterManifest(folder, dest).and_then([&] { return installStarterTests(folder, dest); });
        } else {
            done = copy(folder, dest);
            if (done) {
                ALog.generic_log(QStringLiteral("Copied starter project to: ") + CorvelFileURL::path(dest), kolog_level::debug);
            }
        }
        // One starter project that cannot be brought up to date does not keep the others out.
        if (!done) {
            logFailure(QStringLiteral("Could not install starter project %1: ").arg(name), done.error());
        }
        // Asks the disk and not `done`: a project that is present but could not be updated is
        // still listed.
        if (isFolder(dest)) {
            installedStarterProjectURLs.append(dest);
        }
    }
    return {};
}

tl::expected<QList<QUrl>, CorvelError> QelUrlUtility::starterProjectFolders(const QUrl& folder)
{
    auto items = contentsOfDirectory(folder);
    if (!items) {
        return items;
    }
    QList<QUrl> folders;
    for (const QUrl& item : *items) {
        if (isFolder(item)) {
            folders.append(item);
        }
    }
    // Compares names as text, so "02_B" comes before "10_A", while an unpadded "2_B" would come
    // after it.
    std::stable_sort(folders.begin(), folders.end(), [](const QUrl& a, const QUrl& b) {
        return CorvelFileURL::lastPathComponent(a) < CorvelFileURL::lastPathComponent(b);
    });
    return folders;
}

QString QelUrlUtility::earlierNeuralNetworkManifest()
{
    // Compared as a whole with the installed manifest, so one altered character here would make an
    // untouched copy look edited and leave it as it is.
    return QStringList{
        QStringLiteral("[project]"),
        QStringLiteral("name = \"ai-neural-network\""),
        QStringLiteral("version = \"1.0.0\""),
        QStringLiteral("description = \"A beginner PyTorch neural network that learns the XOR pattern\""),
        QStringLiteral("requires-python = \">=3.11\""),
        QStringLiteral("dependencies = ["),
        QStringLiteral("    \"torch>=2.2\","),
        QStringLiteral("]"),
        QString(),
        QStringLiteral("[tool.corvel]"),
        QStringLiteral("requires-helper = true"),
    }.join(u'\n');
}

// Replaces an installed manifest with the bundled one only when its text is the known untouched
// one; any other text is taken as the user's and kept. Doing nothing is a success.
tl::expected<void, CorvelError> QelUrlUtility::updateUnmodifiedStarterManifest(const QUrl& bundleProject,
                                                                             const QUrl& installedProject)
{
    const QUrl bundleManifest = CorvelFileURL::appending(bundleProject, QStringLiteral("pyproject.toml"));
    const QUrl installedManifest = CorvelFileURL::appending(installedProject, QStringLiteral("pyproject.toml"));
    const auto bundleText = CorvelJSONFile::readUTF8(CorvelFileURL::path(bundleManifest));
    const auto installedText = CorvelJSONFile::readUTF8(CorvelFileURL::path(installedManifest));
    // A manifest that cannot be read, on either side, ends the update, so one the user deleted is
    // not put back.
    if (!bundleText || !installedText) {
        return {};
    }
    // Trimming forgives white space at both ends only; a change inside the text still counts as an
    // edit.
    const QString installed = installedText->trimmed();
    const QString name = CorvelFileURL::lastPathComponent(bundleProject);
    QString reference;
    if (name == QStringLiteral("06_AI_Neural_Network")) {
        reference = earlierNeuralNetworkManifest().trimmed();
    } else {
        // The untouched text is the bundled one up to its setuptools table. With a bundled
        // "A\n[tool.setuptools]\nB" the header is found at 1 and the reference is "A": an
        // installed "A\n" is replaced by the full text, an installed "A\nC" is kept. Once
        // replaced, the text contains the table and no longer equals the reference, so the next
        // launch writes nothing.
        const qsizetype header = bundleText->indexOf(QStringLiteral("\n[tool.setuptools]\n"));
        if (header < 0) {
            return {};
        }
        reference = bundleText->left(header).trimmed();
    }
    if (installed != reference) {
        return {};
    }
    if (auto written = CorvelJSONFile::writeAtomically(CorvelFileURL::path(installedManifest), bundleText->toUtf8()); !written) {
        return written;
    }
    ALog.generic_log(QStringLiteral("Updated unmodified starter manifest: ") + name, kolog_level::debug);
    return {};
}

// Adds missing tests to an installed project. A project without bundled tests needs nothing, and a
// file named "tests" on the installed side is left alone with a warning instead of an error.
tl::expected<void, CorvelError> QelUrlUtility::installStarterTests(const QUrl& bundleProject, const QUrl& installedProject)
{
    const QUrl source = CorvelFileURL::appending(bundleProject, QStringLiteral("tests"), true);
    if (!isFolder(source)) {
        return {};
    }
    const QUrl destination = CorvelFileURL::appending(installedProject, QStringLiteral("tests"), true);
    if (!exists(destination)) {
        if (auto created = createDirectory(destination); !created) {
            return created;
        }
    } else if (!isFolder(destination)) {
        ALog.generic_log(QStringLiteral("Skipped starter tests because tests is not a directory: ") +
                             CorvelFileURL::path(installedProject),
                         kolog_level::warning);
        return {};
    }
    return copyMissingStarterItems(source, destination);
}

// Like `copyBundledExamples`, except that a folder is entered only if the target is a folder too;
// a file standing in its place is passed over without an error.
tl::expected<void, CorvelError> QelUrlUtility::copyMissingStarterItems(const QUrl& source, const QUrl& destination)
{
    auto items = contentsOfDirectory(source);
    if (!items) {
        return tl::unexpected(items.error());
    }
    for (const QUrl& item : *items) {
        const bool itemIsFolder = isFolder(item);
        const QUrl target = CorvelFileURL::appending(destination, CorvelFileURL::lastPathComponent(item), itemIsFolder);
        if (!exists(target)) {
            if (auto copied = copy(item, target); !copied) {
                return copied;
            }
            ALog.generic_log(QStringLiteral("Installed missing starter test: ") + CorvelFileURL::path(target), kolog_level::debug);
        } else if (itemIsFolder && isFolder(target)) {
            if (auto merged = copyMissingStarterItems(item, target); !merged) {
                return merged;
            }
        }
    }
    return {};
}

tl::expected<QUrl, CorvelError> QelUrlUtility::activateProjectPackageFolder(const QUrl& projectURL)
{
    // The bookmark ID is stored before the folder is made, so the choice of project is remembered
    // for `restoreProjectPackageFolder` even when activation fails now. `rememberFolder` gives an
    // ID in any case, by the identifier rule if no record exists.
    const QString bookmarkID = QelBookmark::shared().rememberFolder(projectURL);
    CorvelUserDefaults::standard().setValue(kProjectPackageFolderBookmarkIDKey, bookmarkID);
    return activatePackageFolder(projectURL);
}

tl::expected<QUrl, CorvelError> QelUrlUtility::activatePackageFolder(const QUrl& projectURL)
{
    const QUrl project = QelBookmark::folderURL(projectURL);
    const QUrl packages = CorvelFileURL::appending(project, QStringLiteral(".corvel-packages"), true);
    const QUrl package = CorvelFileURL::appending(packages, QStringLiteral("site-packages"), true);
    // The members below change only after this succeeded, so a failure leaves the previously
    // active project in place. For a project at "/p" the folder is
    // "/p/.corvel-packages/site-packages".
    if (auto created = createDirectory(package); !created) {
        return tl::unexpected(created.error());
    }
    // Goes into the outer folder, so that everything below it is ignored as well.
    ignoreInGit(packages);
    currentProjectURL = project;
    projectPackageFolderURL = package;
    ALog.generic_log(QStringLiteral("[PROJECT-PACKAGES] Active package folder: ") + CorvelFileURL::path(package),
                     kolog_level::debug);
    return package;
}

// Brings back the project activated last. It looks the folder up in the bookmark store, so the
// archive must have been loaded and its record resolved before this call.
void QelUrlUtility::restoreProjectPackageFolder()
{
    const auto bookmarkID = CorvelUserDefaults::standard().string(kProjectPackageFolderBookmarkIDKey);
    if (!bookmarkID) {
        // With no ID stored, the current values stay as they are; an ID without a resolved folder
        // clears them below.
        return;
    }
    const auto record = QelBookmark::shared().bookmark(*bookmarkID);
    if (!record || !record->resolvedUrl) {
        ALog.generic_log(QStringLiteral("[PROJECT-PACKAGES] Saved project bookmark not found"), kolog_level::warning);
        currentProjectURL = std::nullopt;
        projectPackageFolderURL = std::nullopt;
        return;
    }
    if (auto activated = activatePackageFolder(*record->resolvedUrl); !activated) {
        ALog.generic_log(QStringLiteral("[PROJECT-PACKAGES] Failed to configure project package folder: ") +
                             activated.error().description(),
                         kolog_level::error);
    }
}

// Looks into the project's own ".venv" and reads the disk at each call, so an environment made or
// removed meanwhile is noticed. Gives none without a current project or without a "lib" folder.
std::optional<QUrl> QelUrlUtility::projectVirtualEnvironmentSitePackagesURL()
{
    if (!currentProjectURL) {
        return std::nullopt;
    }
    const QUrl lib = CorvelFileURL::appending(CorvelFileURL::appending(*currentProjectURL, QStringLiteral(".venv"), true),
                                              QStringLiteral("lib"), true);
    auto entries = contentsOfDirectory(lib);
    if (!entries) {
        return std::nullopt;
    }
    // The order is that of text, not of version numbers: "python3.11" sorts before "python3.9"
    // because "1" is less than "9". If both hold a "site-packages" folder, the one of "python3.11"
    // is returned.
    std::stable_sort(entries->begin(), entries->end(), [](const QUrl& a, const QUrl& b) {
        return CorvelFileURL::lastPathComponent(a) < CorvelFileURL::lastPathComponent(b);
    });
    for (const QUrl& entry : *entries) {
        if (!CorvelFileURL::lastPathComponent(entry).startsWith(QStringLiteral("python"))) {
            continue;
        }
        const QUrl sitePackages = CorvelFileURL::appending(entry, QStringLiteral("site-packages"), true);
        if (isFolder(sitePackages)) {
            return sitePackages;
        }
    }
    return std::nullopt;
}

void QelUrlUtility::writeMCPState(const std::optional<QUrl>& projectURL, const std::optional<QUrl>& selectedFileURL)
{
    if (!mcpStateURL) {
        return;
    }
    const QString path = CorvelFileURL::path(*mcpStateURL);
    const auto pathOf = [](const std::optional<QUrl>& url) {
        return url ? std::optional<QString>(CorvelFileURL::path(CorvelFileURL::standardized(*url))) : std::nullopt;
    };
    using Written = std::tuple<QString, std::optional<QString>, std::optional<QString>>;
    // The file's path is part of the comparison, so a moved state file is written even for the
    // same project and selection. The URLs are standardized first, so two spellings of one place
    // count as the same.
    const Written place{path, pathOf(projectURL), pathOf(selectedFileURL)};
    // Every file switch and definition jump asks again; the same place is
    // not written again, and the write itself waits on no disk here.
    static Written lastWritten;
    if (place == lastWritten) {
        return;
    }
    lastWritten = place;
    // The time is not compared, so it tells when the place last changed and not when this was last
    // called. A missing project or selection leaves its key out.
    QJsonObject state{{QStringLiteral("updatedAt"), CorvelJSONFile::iso8601(QDateTime::currentDateTimeUtc())}};
    if (const auto& project = std::get<1>(place)) {
        state.insert(QStringLiteral("projectPath"), *project);
    }
    if (const auto& selected = std::get<2>(place)) {
        state.insert(QStringLiteral("selectedFilePath"), *selected);
    }
    CorvelFileWriter::replaceFile(path, CorvelJSONFile::escapingSlashes(CorvelJSONFile::prettyText(state)));
}

// Ends a pending copy: blocks until the thread is done, records the outcome and runs the waiting
// steps. Whoever comes first does the work, be it a reader or the queued call from the thread's
// end; later calls return at once.
void QelUrlUtility::waitForWebEditorFiles()
{
    WebEditorFilesCopy& copy = webEditorFilesCopy();
    if (!copy.result) {
        return;
    }
    // A null thread was already deleted after it finished, so there is nothing to wait for and the
    // result can be read.
    if (copy.thread) {
        copy.thread->wait();
    }
    // Cleared before anything else runs, so a step that calls back into these functions finds no
    // pending copy instead of recording the end twice.
    const tl::expected<void, CorvelError> copied = *std::exchange(copy.result, nullptr);
    if (copied) {
        aceURL = copy.destination;
    } else {
        logFailure(QStringLiteral("Could not install the web editor files: "), copied.error());
    }
    // The list is taken out first, so it cannot change under the loop. The steps run after a
    // failed copy too, so they must check `aceURL` themselves.
    const QList<std::function<void()>> then = std::exchange(copy.then, {});
    for (const std::function<void()>& step : then) {
        step();
    }
}

// Tells whether `waitForWebEditorFiles` would return without blocking. True does not mean that
// `aceURL` is set: the end may not be recorded yet, the copy may have failed, or none was started.
bool QelUrlUtility::webEditorFilesAreReady()
{
    const WebEditorFilesCopy& copy = webEditorFilesCopy();
    return !copy.result || !copy.thread || copy.thread->isFinished();
}

// Runs `step` at once, inside this call, when no copy is pending; otherwise it is kept and runs
// after the end was recorded, in the order of the requests.
void QelUrlUtility::whenWebEditorFilesAreReady(std::function<void()> step)
{
    WebEditorFilesCopy& copy = webEditorFilesCopy();
    if (!copy.result) {
        step();
        return;
    }
    copy.then.append(std::move(step));
}

void QelUrlUtility::resetValues()
{
    // Comes first, because a copy ending later would set `aceURL` again after the reset.
    waitForWebEditorFiles();
    for (std::optional<QUrl>* value : {&appFolderURL, &sessionsURL, &editorPrefURL, &editorPrefFileURL, &aceURL,
                                       &bookmarkURL, &projectsURL, &sidebarURL, &mcpStateURL, &userSitePackagesURL,
                                       &examplesURL, &starterProjectsURL, &currentProjectURL, &projectPackageFolderURL}) {
        *value = std::nullopt;
    }
    installedStarterProjectURLs.clear();
}
