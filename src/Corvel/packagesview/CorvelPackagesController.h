#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>
#include <tl/expected.hpp>

#include <functional>
#include <optional>

#include "CorvelPackagesState.h"

class CorvelProjectStore;

// The packages of one project window, owned by its workspace model: the
// Packages surface's operations over pip through Corvel Helper, and the
// state they publish (`changed` fires only when it really changed). Each
// operation starts on the main thread (guards, first state change, first
// status text) and continues in a main-thread task that waits for the
// helper; an install or update ends by asking the window for a fresh
// environment picture. Guards refuse silently. Main thread only.
class CorvelPackagesController : public QObject {
    Q_OBJECT
public:
    // What the controller reads of its window, asked when needed.
    struct Window {
        std::function<QUrl()> projectURL;
        std::function<CorvelProjectStore&()> projectStore;
        std::function<bool()> helperAvailable;
        // Refreshes the environment picture (from a later turn of the loop).
        std::function<void()> refreshEnvironment;
    };

    static constexpr int packageSearchLimit = 30;
    // The pause before the one retry of an installed package's details.
    static constexpr int packageDetailsRetryMilliseconds = 250;
    static inline const QString gitURLRefusal = QStringLiteral("Use an HTTPS or SSH Git repository URL.");
    static inline const QString gitRevisionRefusal =
        QStringLiteral("The revision may contain letters, numbers, dots, slashes, underscores and dashes.");
    static inline const QString packageIndexURLRefusal =
        QStringLiteral("Enter an HTTP(S) package index URL without embedded credentials.");
    static inline const QString invalidPackageIndexURL = QStringLiteral("The package index URL is invalid.");
    static inline const QString defaultPackageIndexRefusal = QStringLiteral("PyPI is already the default package source.");
    static inline const QString duplicatePackageIndexRefusal = QStringLiteral("This package source is already configured.");

    CorvelPackagesController(Window window, QObject* parent = nullptr);

    const CorvelWorkspacePackagesState& state() const { return m_state; }

    // Takes the project's extra package indexes as stored.
    void readStoredPackageIndexes();
    // `packageEnvironmentReady`, and in mode custom a usable interpreter path.
    bool canManagePackages() const;
    // Where Packages installs, as a sentence for the surface's target line.
    QString packageTargetDescription() const;
    // "Custom Python" in mode custom, else "Project .venv".
    QString packageInstallTargetName() const;
    // The default package index: "https://" + the index host + "/simple".
    static QString defaultPackageIndexURL();
    // The search field's text (read by the search).
    void setPackageSearchText(const QString& text);
    // At most `packageSearchLimit` names from the package-name index; an
    // exact lookup through pip when the index knows none; selects the first.
    void searchPyPIPackages();
    // Selects a package and loads its details (from the project environment
    // for an installed one, else from pip's index lookup, else from the
    // package index when the helper is down). Late answers for a name no
    // longer selected publish nothing.
    void selectPackage(const QString& name, bool installed);
    // pip install --upgrade of a name; status in `packageSearchStatus`.
    void installSearchPackage(const QString& name);
    // `installSearchPackage` with the details' name, else the selected result's.
    void installSelectedPackage();
    // pip install --upgrade of a requirement (a local archive's path, a Git
    // requirement) shown as `displayName`; a `fileURL` is held open (its
    // security-scoped access) while pip runs.
    void installPackage(const QString& requirement, const QString& displayName,
                        const std::optional<QUrl>& fileURL = std::nullopt);
    // Checks the texts and installs "git+" + URL ["@" + revision]; the
    // refusal, or none when the install was handed on.
    std::optional<QString> installPackageFromGit(const QString& url, const QString& revision);
    // The pip requirement of a Git URL and revision, or the refusal.
    static tl::expected<QString, QString> gitRequirement(const QString& url, const QString& revision);
    // Upgrades an installed package that has a newer version; status in
    // `environmentStatus`.
    void updatePackage(const CorvelExternalHelperClient::PythonPackage& package);
    // Adds an extra package index (normalised, kept sorted, saved with the
    // project); the refusal, or none when it was added.
    std::optional<QString> addPackageIndexURL(const QString& text);
    // Removes every entry equal to `url` and saves the project.
    void removePackageIndexURL(const QString& url);
    // The pieces of `text` between "<", ">", "=", "!", "~", "[", ";" and
    // " "; at most `maximumSplits` cuts (negative: unlimited).
    static QStringList splitAtRequirementOperators(const QString& text, qsizetype maximumSplits, bool omittingEmpty);

    // ---- The environment picture ------------------------------------------
    // Written by the window's environment refresh and set-up.
    // No usable environment: not ready, no packages, `status` as the line.
    void publishNoEnvironment(const QString& status);
    // The environment found: its installed list ("name version"), whether
    // packages can be managed in it, and its line.
    void publishEnvironment(const QStringList& installed, bool ready, const QString& status);
    // The installed list and the line (after the editor tools went in).
    void publishInstalledPackages(const QStringList& installed, const QString& status);
    // The installed packages with their newer versions; when the list could
    // not be read there is none and the line says why, and a version check
    // that fell short is added to the line.
    void publishPackageVersions(const CorvelExternalHelperClient::Result<QList<CorvelExternalHelperClient::PythonPackage>>& listed,
                                const CorvelExternalHelperClient::LatestVersions& latest);
    void clearPackageVersions();
    void setEnvironmentStatus(const QString& text);
    // A set-up's progress, which may come in late: unlike a line set, it
    // leaves the refresh under way, the one its set-up awaits, to publish.
    void showEnvironmentProgress(const QString& text);
    // An environment set-up starts with its first line, or has ended.
    void beginPreparing(const QString& status);
    void endPreparing();
    // Refreshes of the picture run side by side, and a set-up's line can come
    // while one is under way: a refresh takes a ticket as it starts and
    // publishes only while nothing newer has (another refresh, or a line set
    // since it began), so an answer read earlier never replaces a later one.
    quint64 beginRefresh() { return ++m_refreshesBegun; }
    // Whether the refresh of `ticket` may publish; if so, older ones may not.
    bool acceptRefresh(quint64 ticket);

Q_SIGNALS:
    void changed();

private:
    // Tests set up a state through it.
    friend struct CorvelPackagesControllerTestAccess;
    void update(const std::function<void(CorvelWorkspacePackagesState&)>& change);

    QCoro::Task<> runPackageSearch(QString query);
    QCoro::Task<> loadPackageDetails(QString name, bool installed, int generation);
    QCoro::Task<> runPackageInstall(QString name, std::optional<QString> customInterpreterPath);
    QCoro::Task<> runRequirementInstall(QString requirement, QString displayName, std::optional<QUrl> fileURL,
                                        std::optional<QString> customInterpreterPath);
    QCoro::Task<> runPackageUpgrade(CorvelExternalHelperClient::PythonPackage package,
                                    std::optional<QString> customInterpreterPath);
    // Mirrors `packageRepositoryURLs` into the project and saves it.
    void storePackageRepositoryURLs();

    Window m_window;
    CorvelWorkspacePackagesState m_state;
    // The details fetch that owns `loadingPackageDetails`.
    int m_packageDetailsGeneration = 0;
    quint64 m_refreshesBegun = 0;
    // Refreshes with tickets up to this one publish nothing.
    quint64 m_staleRefreshes = 0;
};
