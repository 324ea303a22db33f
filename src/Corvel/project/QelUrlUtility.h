#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <tl/expected.hpp>

#include <functional>
#include <optional>

#include "CorvelError.h"

// The application's folders and the process-wide folder values. Launch sets
// the values once (setupAppFolders) and on every project activation (the
// package folder); they are read on the main thread without locking.
class QelUrlUtility {
public:
    QelUrlUtility() = delete;

    static inline const QString appFolderName = QStringLiteral("RuvuziRedo");
    static inline const QString kProjectPackageFolderBookmarkIDKey = QStringLiteral("Corvel.ProjectPackageFolderBookmarkID");

    static inline std::optional<QUrl> appFolderURL;
    static inline std::optional<QUrl> sessionsURL;
    static inline std::optional<QUrl> editorPrefURL;
    static inline std::optional<QUrl> editorPrefFileURL;
    static inline std::optional<QUrl> aceURL;
    static inline std::optional<QUrl> bookmarkURL;
    static inline std::optional<QUrl> projectsURL;
    static inline std::optional<QUrl> sidebarURL;
    static inline std::optional<QUrl> mcpStateURL;
    static inline std::optional<QUrl> userSitePackagesURL;
    static inline std::optional<QUrl> examplesURL;
    static inline std::optional<QUrl> starterProjectsURL;
    static inline QList<QUrl> installedStarterProjectURLs;
    // The project whose package folder is active, and that folder.
    static inline std::optional<QUrl> currentProjectURL;
    static inline std::optional<QUrl> projectPackageFolderURL;

    // Creates the application folders, then installs the web editor files,
    // the examples and the starter projects. Fails only when an application
    // folder cannot be made; a failing copy is logged and the rest goes on.
    // The web editor files are copied on a thread of their own: `aceURL` is
    // recorded (or the failure logged) by waitForWebEditorFiles().
    static tl::expected<void, CorvelError> setupAppFolders();
    // Waits for the web editor files' copy that set-up started, when one is
    // under way, then records `aceURL` or logs why the copy failed. Main
    // thread; every reader of `aceURL` calls it first.
    static void waitForWebEditorFiles();
    // No copy is under way, or it has ended (waiting would not block).
    static bool webEditorFilesAreReady();
    // Runs `step` on the main thread once the copy has ended and `aceURL`
    // is recorded: now, when no copy is under way.
    static void whenWebEditorFilesAreReady(std::function<void()> step);

    static std::optional<QUrl> applicationSupportURL(const QString& component);
    static std::optional<QUrl> documentsDirectory();
    static std::optional<QUrl> newDocumentTemplateURL();
    static std::optional<QUrl> sampleFileURL();
    // A bundle resource by name, when it exists.
    static std::optional<QUrl> bundleResourceURL(const QString& name);

    static tl::expected<void, CorvelError> copyBundledExamples(const QUrl& source, const QUrl& destination);
    static tl::expected<void, CorvelError> installStarterProjects();
    static tl::expected<QList<QUrl>, CorvelError> starterProjectFolders(const QUrl& folder);
    static tl::expected<void, CorvelError> updateUnmodifiedStarterManifest(const QUrl& bundleProject, const QUrl& installedProject);
    static tl::expected<void, CorvelError> installStarterTests(const QUrl& bundleProject, const QUrl& installedProject);
    static tl::expected<void, CorvelError> copyMissingStarterItems(const QUrl& source, const QUrl& destination);

    // The project package folder <project>/.corvel-packages/site-packages.
    static tl::expected<QUrl, CorvelError> activateProjectPackageFolder(const QUrl& projectURL);
    static tl::expected<QUrl, CorvelError> activatePackageFolder(const QUrl& projectURL);
    static void restoreProjectPackageFolder();
    static std::optional<QUrl> projectVirtualEnvironmentSitePackagesURL();
    static void writeMCPState(const std::optional<QUrl>& projectURL, const std::optional<QUrl>& selectedFileURL);

    // Creates a folder with its missing parents; an existing folder is fine.
    static tl::expected<void, CorvelError> createDirectory(const QUrl& url);
    // The direct children of a folder, hidden items skipped, by name.
    static tl::expected<QList<QUrl>, CorvelError> contentsOfDirectory(const QUrl& folder);

    // The earlier manifest of "06_AI_Neural_Network", as installed by an older release.
    static QString earlierNeuralNetworkManifest();

    // Clears every value (tests).
    static void resetValues();
};
