/*
 * Runs package searches, detail lookups, installs and updates, and keeps their outcome in one
 * state whose changes pass through update(). An action checks its guards, marks the state as busy
 * and starts a coroutine, which asks the helper client and writes the answer back. The coroutines
 * hold a QPointer to the controller and test it after each wait, because the controller may be
 * destroyed meanwhile. A generation number drops late details, and a ticket mark drops refreshes
 * that a newer event has overtaken. Extra indexes and the last installed requirement are also
 * written to the project store.
 */
#include "CorvelPackagesController.h"

#include "CorvelProjectStore.h"
#include "CorvelStateChange.h"
#include "CorvelURLBookmarks.h"
#include "KoSleep.h"

#include <QCollator>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>

// The package actions of the Packages surface: search, details, installs,
// updates, the Git requirement and the extra package indexes.

namespace {

using PythonPackage = CorvelExternalHelperClient::PythonPackage;
using SearchResult = CorvelExternalHelperClient::PythonPackageSearchResult;

// Case is the only difference ignored: "Requests" equals "requests", but "my-pkg" and "my_pkg"
// stay two names. Index addresses are compared with it as well.
bool sameName(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

// The pointer leads into the caller's list and holds only until that list changes, so copy the
// record before any co_await. Null means no match; among duplicates the first wins.
template <typename Record>
const Record* firstNamed(const QList<Record>& records, const QString& name)
{
    const auto found =
        std::find_if(records.cbegin(), records.cend(), [&](const Record& record) { return sameName(record.name, name); });
    return found == records.cend() ? nullptr : &*found;
}

QString trimmedText(const QString& text)
{
    return text.trimmed();
}

}  // namespace

CorvelPackagesController::CorvelPackagesController(Window window, QObject* parent)
    : QObject(parent), m_window(std::move(window))
{
}

// The changed() signal goes out only when corvelChangeState reports a difference. Put fields that
// belong together into one call, so that listeners don't see a half-made state between two
// signals.
void CorvelPackagesController::update(const std::function<void(CorvelWorkspacePackagesState&)>& change)
{
    if (corvelChangeState(m_state, change)) {
        Q_EMIT changed();
    }
}

// Copies the project's stored indexes into the state. It has to run before the first add or
// remove, because storePackageRepositoryURLs writes the state's whole list back and would replace
// stored entries that were not read.
void CorvelPackagesController::readStoredPackageIndexes()
{
    update([&](CorvelWorkspacePackagesState& packages) {
        packages.packageRepositoryURLs = m_window.projectStore().project.packageManagerState.additionalIndexURLs;
    });
}

// ---- Target and guards ----------------------------------------------------

bool CorvelPackagesController::canManagePackages() const
{
    // Searches, installs and updates all ask this first. A prepared environment is required in
    // each mode; custom mode also needs a selected interpreter path, so a ready environment with
    // no such path still gives false.
    if (!m_state.packageEnvironmentReady) {
        return false;
    }
    return m_window.projectStore().project.interpreterMode != CorvelInterpreterMode::custom ||
           m_window.projectStore().selectedCustomInterpreterPath().has_value();
}

QString CorvelPackagesController::packageTargetDescription() const
{
    // Fills the gap in the two .venv sentences only; the Custom Python sentences do not mention
    // preparation.
    const QString notYet = m_state.packageEnvironmentReady ? QString() : QStringLiteral(" after you prepare it");
    switch (m_window.projectStore().project.interpreterMode) {
    case CorvelInterpreterMode::custom:
        // The path can be absent although the mode is custom, and then the text asks for a valid
        // executable instead of naming a target.
        if (const auto path = m_window.projectStore().selectedCustomInterpreterPath()) {
            return QStringLiteral("Packages installs into Custom Python at ") + *path + u'.';
        }
        return QStringLiteral(
            "Custom Python is unavailable. Choose a valid executable in Project Settings before managing packages.");
    case CorvelInterpreterMode::helperVirtualEnvironment:
        return QStringLiteral("Packages installs into Project .venv") + notYet +
               QStringLiteral(", the interpreter selected for Run and Tests.");
    // Embedded mode leaves the switch for the last sentence: packages still go into the project's
    // .venv, which Run and Tests do not use in this mode.
    case CorvelInterpreterMode::embedded:
        break;
    }
    return QStringLiteral("Packages installs into Project .venv") + notYet +
           QStringLiteral(". Run and Tests use Embedded Python; switch to Project .venv to use these packages there.");
}

QString CorvelPackagesController::packageInstallTargetName() const
{
    return m_window.projectStore().project.interpreterMode == CorvelInterpreterMode::custom ? QStringLiteral("Custom Python")
                                                                                     : QStringLiteral("Project .venv");
}

// Has no slash at the end, the same form addPackageIndexURL gives its input, so the two can be
// compared directly.
QString CorvelPackagesController::defaultPackageIndexURL()
{
    return QStringLiteral("https://") + CorvelExternalHelperClient::packageIndexHost() + QStringLiteral("/simple");
}

// ---- Search -------------------------------------------------------------------

void CorvelPackagesController::setPackageSearchText(const QString& text)
{
    // Records the text and starts nothing. A search already running keeps the query it was started
    // with.
    update([&](CorvelWorkspacePackagesState& packages) { packages.packageSearchText = text; });
}

void CorvelPackagesController::searchPyPIPackages()
{
    const QString query = trimmedText(m_state.packageSearchText);
    // The searchingPackages flag admits one search at a time; it is raised here before the
    // coroutine starts and lowered on each path by which a living controller leaves it.
    if (query.isEmpty() || m_state.searchingPackages || !canManagePackages()) {
        return;
    }
    update([](CorvelWorkspacePackagesState& packages) {
        packages.searchingPackages = true;
        packages.packageSearchResults.clear();
        packages.packageSearchResult.reset();
        // Clearing the details also keeps selectPackage from taking its shortcut when the new
        // search puts the same package first again.
        packages.packageDetails.reset();
        packages.selectedPackageName.reset();
        packages.packageSearchStatus = QStringLiteral("Searching PyPI…");
    });
    runPackageSearch(query);
}

// The query is taken by value because the coroutine outlives the caller's string. An empty index
// answer leads to one lookup by exact name, if the helper is available; that yields at most one
// result. A failed index search ends at once with its message in both status fields, without that
// second lookup.
QCoro::Task<> CorvelPackagesController::runPackageSearch(QString query)
{
    const QPointer<CorvelPackagesController> self(this);
    auto searching = CorvelExternalHelperClient::shared().searchPackageIndex(query, packageSearchLimit);
    auto found = co_await searching;
    if (!self) {
        co_return;
    }
    if (!found) {
        const QString message = found.error().message();
        update([&](CorvelWorkspacePackagesState& packages) {
            packages.packageSearchStatus = message;
            packages.packageDetailsStatus = message;
            packages.searchingPackages = false;
        });
        co_return;
    }
    QList<SearchResult> results = *found;
    if (results.isEmpty() && m_window.helperAvailable()) {
        // A name the cached index does not list yet may still be on the
        // index; a failure here only leaves the list empty.
        auto looking = CorvelExternalHelperClient::shared().exactPackageDetails(query, m_window.projectURL(), m_window.projectStore().selectedCustomInterpreterPath(),
                                                     m_state.packageRepositoryURLs);
        auto exact = co_await looking;
        if (!self) {
            co_return;
        }
        if (exact) {
            results.append(*exact);
        }
    }
    if (results.isEmpty()) {
        update([&](CorvelWorkspacePackagesState& packages) {
            packages.packageSearchResults.clear();
            packages.packageSearchResult.reset();
            packages.packageSearchStatus = QStringLiteral("No PyPI packages found for ") + query + u'.';
            packages.packageDetailsStatus = QStringLiteral("Try a different package name or prefix.");
            packages.searchingPackages = false;
        });
        co_return;
    }
    const qsizetype count = results.size();
    // The results must be in the state before selectPackage is called, since it looks the chosen
    // name up in this list to fill packageSearchResult.
    update([&](CorvelWorkspacePackagesState& packages) {
        packages.packageSearchResults = results;
        packages.packageSearchResult = results.first();
        packages.packageSearchStatus = QStringLiteral("Found ") + QString::number(count) +
                                       (count == 1 ? QStringLiteral(" PyPI package.") : QStringLiteral(" PyPI packages."));
    });
    selectPackage(results.first().name, false);
    // Lowered only after the first result is selected, so a second search cannot start between
    // showing the results and choosing one.
    update([](CorvelWorkspacePackagesState& packages) { packages.searchingPackages = false; });
}

// ---- Details ------------------------------------------------------------------

void CorvelPackagesController::selectPackage(const QString& name, bool installed)
{
    // A search result that is already selected and has its details is not loaded again. An
    // installed package is always read anew, as its environment may have changed. While details
    // are still loading, packageDetails is empty, so selecting the same name again starts another
    // load.
    if (!installed && m_state.selectedPackageName && sameName(*m_state.selectedPackageName, name) &&
        m_state.packageDetails) {
        return;
    }
    const bool fromEnvironment = installed && m_window.helperAvailable();
    // Each selection takes the next number and hands it to its load. Select A as 1 and then B as
    // 2: when A's answer arrives late, 1 no longer equals 2 and it is dropped.
    const int generation = ++m_packageDetailsGeneration;
    update([&](CorvelWorkspacePackagesState& packages) {
        packages.selectedPackageName = name;
        const SearchResult* result = firstNamed(packages.packageSearchResults, name);
        // An installed package need not be among the search results; the previous result is then
        // cleared, so it does not stay beside the new name.
        packages.packageSearchResult = result ? std::optional<SearchResult>(*result) : std::nullopt;
        packages.packageDetails.reset();
        packages.loadingPackageDetails = true;
        packages.packageDetailsStatus = fromEnvironment
                                            ? QStringLiteral("Reading ") + name + QStringLiteral(" from the project environment…")
                                            : QStringLiteral("Loading ") + name + QStringLiteral(" package information…");
    });
    loadPackageDetails(name, installed, generation);
}

// Chooses one of three sources. A package that is installed or listed as such is read from the
// environment through the helper; another one is looked up by exact name with the extra indexes;
// without a helper only the package index is asked, by name alone. Name and flags are values,
// because they are used after the caller has returned.
QCoro::Task<> CorvelPackagesController::loadPackageDetails(QString name, bool installed, int generation)
{
    const QPointer<CorvelPackagesController> self(this);
    const PythonPackage* listed = firstNamed(m_state.pythonPackages, name);
    // Copied out of the list, since the state may replace pythonPackages while the coroutine is
    // suspended. The path, indexes and project below are also captured before the first wait, so a
    // retry asks about the same environment.
    const std::optional<PythonPackage> installedPackage =
        listed ? std::optional<PythonPackage>(*listed) : std::nullopt;
    const std::optional<QString> custom = m_window.projectStore().selectedCustomInterpreterPath();
    const QStringList indexes = m_state.packageRepositoryURLs;
    const QUrl project = m_window.projectURL();

    // Only a starting value: each of the three branches below replaces it with its own answer.
    CorvelExternalHelperClient::Result<SearchResult> details = tl::unexpected(CorvelExternalHelperError::unavailable());
    if (m_window.helperAvailable() && (installed || installedPackage)) {
        auto reading = CorvelExternalHelperClient::shared().installedPackageDetails(name, project, custom);
        details = co_await reading;
        if (!self) {
            co_return;
        }
        // Only these two kinds of error are tried again, and only once. Any other error goes
        // straight to the status line, as does a second failure.
        if (!details && CorvelExternalHelperClient::isUnavailableOrTimedOut(details.error())) {
            // A helper that is restarting gets one more chance.
            co_await sleepFor(std::chrono::milliseconds(packageDetailsRetryMilliseconds), Qt::PreciseTimer);
            if (!self) {
                co_return;
            }
            auto again = CorvelExternalHelperClient::shared().installedPackageDetails(name, project, custom);
            details = co_await again;
            if (!self) {
                co_return;
            }
        }
        // The environment listing has already learned the newest version, so its value replaces
        // the one in the details and both views show the same number.
        if (details && installedPackage && installedPackage->latestVersion) {
            details->latestVersion = *installedPackage->latestVersion;
        }
    } else if (m_window.helperAvailable()) {
        auto looking = CorvelExternalHelperClient::shared().exactPackageDetails(name, project, custom, indexes);
        details = co_await looking;
    } else {
        auto looking = CorvelExternalHelperClient::shared().packageIndexDetails(name);
        details = co_await looking;
    }
    if (!self || generation != m_packageDetailsGeneration) {
        // A later selection owns the pane and its loading state.
        co_return;
    }
    // A new search clears the selection without raising the generation, so the number can still
    // match when nothing is selected. In that case only the loading flag is lowered and the answer
    // is discarded.
    const bool stillSelected = m_state.selectedPackageName && sameName(*m_state.selectedPackageName, name);
    update([&](CorvelWorkspacePackagesState& packages) {
        packages.loadingPackageDetails = false;
        if (!stillSelected) {
            return;
        }
        if (!details) {
            packages.packageDetailsStatus = details.error().message();
            return;
        }
        packages.packageDetails = *details;
        // The fuller record also replaces the entry in the result list, so selecting this package
        // later starts from it. A package that was not found by the search has no entry, and the
        // list stays as it is.
        const auto entry = std::find_if(packages.packageSearchResults.begin(), packages.packageSearchResults.end(),
                                        [&](const SearchResult& result) { return sameName(result.name, name); });
        if (entry != packages.packageSearchResults.end()) {
            *entry = *details;
        }
        packages.packageSearchResult = *details;
        packages.packageDetailsStatus.clear();
    });
}

// ---- Installs and updates -------------------------------------------------------

void CorvelPackagesController::installSearchPackage(const QString& name)
{
    // The updatingPackage field is the lock shared by installs, requirement installs and updates:
    // while it holds a name, each of them returns without doing anything. It is set before the
    // coroutine starts, so two quick clicks cannot start two installs.
    if (m_state.updatingPackage || !canManagePackages()) {
        return;
    }
    const std::optional<QString> custom = m_window.projectStore().selectedCustomInterpreterPath();
    update([&](CorvelWorkspacePackagesState& packages) {
        packages.updatingPackage = name;
        packages.packageSearchStatus = QStringLiteral("Installing ") + name + u'…';
    });
    runPackageInstall(name, custom);
}

void CorvelPackagesController::installSelectedPackage()
{
    // Loaded details take precedence over the bare search result. With neither present nothing
    // happens.
    const std::optional<SearchResult>& chosen =
        m_state.packageDetails ? m_state.packageDetails : m_state.packageSearchResult;
    if (chosen) {
        installSearchPackage(chosen->name);
    }
}

// Installs through the same helper call that updates use, with the bare name and no version. The
// interpreter path was read when the user asked, so changing the setting during the wait does not
// redirect this install.
QCoro::Task<> CorvelPackagesController::runPackageInstall(QString name, std::optional<QString> customInterpreterPath)
{
    const QPointer<CorvelPackagesController> self(this);
    auto installing =
        CorvelExternalHelperClient::shared().upgradePackage(name, m_window.projectURL(), customInterpreterPath, m_state.packageRepositoryURLs);
    const auto installed = co_await installing;
    if (!self) {
        co_return;
    }
    if (installed) {
        update([&](CorvelWorkspacePackagesState& packages) {
            packages.packageSearchStatus = name + QStringLiteral(" installed.");
        });
        m_window.refreshEnvironment();
    } else {
        update([&](CorvelWorkspacePackagesState& packages) {
            packages.packageSearchStatus = installed.error().message();
        });
    }
    // The lock is released last, on success and on failure alike. On success the refresh has been
    // requested before another install can begin.
    update([](CorvelWorkspacePackagesState& packages) { packages.updatingPackage.reset(); });
}

// Takes a full requirement, whereas installSearchPackage takes a package name. The display name is
// used for the lock and the status texts; the requirement itself goes to the helper.
void CorvelPackagesController::installPackage(const QString& requirement, const QString& displayName,
                                                const std::optional<QUrl>& fileURL)
{
    if (m_state.updatingPackage || !canManagePackages()) {
        return;
    }
    const std::optional<QString> custom = m_window.projectStore().selectedCustomInterpreterPath();
    update([&](CorvelWorkspacePackagesState& packages) {
        packages.updatingPackage = displayName;
        packages.packageSearchStatus = QStringLiteral("Installing ") + displayName + u'…';
    });
    runRequirementInstall(requirement, displayName, fileURL, custom);
}

QCoro::Task<> CorvelPackagesController::runRequirementInstall(QString requirement, QString displayName,
                                                                std::optional<QUrl> fileURL,
                                                                std::optional<QString> customInterpreterPath)
{
    const QPointer<CorvelPackagesController> self(this);
    // Held by the coroutine itself, so the guard below can still use it after the controller is
    // gone.
    const std::shared_ptr<CorvelURLBookmarks> bookmarks = CorvelURLBookmarks::system();
    // True only when a file was given and access to it was granted. The guard ends access on that
    // condition, which keeps starts and stops in pairs.
    const bool accessing = fileURL && bookmarks->startAccessingSecurityScopedResource(*fileURL);
    // The access ends however the install ends, also when the window has gone.
    const auto endAccess = qScopeGuard([&] {
        if (accessing) {
            bookmarks->stopAccessingSecurityScopedResource(*fileURL);
        }
    });
    auto installing = CorvelExternalHelperClient::shared().installPackageSource(requirement, m_window.projectURL(), customInterpreterPath,
                                                     m_state.packageRepositoryURLs);
    const auto installed = co_await installing;
    if (!self) {
        co_return;
    }
    if (installed) {
        update([&](CorvelWorkspacePackagesState& packages) {
            packages.packageSearchStatus = displayName + QStringLiteral(" installed.");
        });
        const QString name = displayName.trimmed();
        // A reference into the stored project: edit it and save without a co_await in between, as
        // the project could be replaced during a wait. A failed install leaves this record
        // untouched.
        CorvelPackageManagerState& manager = m_window.projectStore().project.packageManagerState;
        // The display name is what gets remembered, so for a Git install this is the trimmed
        // address as typed. A blank name is stored as no name.
        manager.lastInstalledPackageName = name.isEmpty() ? std::nullopt : std::optional<QString>(name);
        manager.lastUsedHelper = true;
        m_window.projectStore().save();
        m_window.refreshEnvironment();
    } else {
        update([&](CorvelWorkspacePackagesState& packages) {
            packages.packageSearchStatus = installed.error().message();
        });
    }
    update([](CorvelWorkspacePackagesState& packages) { packages.updatingPackage.reset(); });
}

// Builds the requirement text or returns a refusal. An address without "git+" receives it, one
// that has it keeps it, and a revision such as v1.2 adds "@v1.2" at the end. Both inputs are
// trimmed first, and an empty revision adds nothing.
tl::expected<QString, QString> CorvelPackagesController::gitRequirement(const QString& url, const QString& revision)
{
    const QString trimmedURL = trimmedText(url);
    static const QStringList prefixes{QStringLiteral("https://"), QStringLiteral("ssh://"), QStringLiteral("git+https://"),
                                      QStringLiteral("git+ssh://")};
    const bool known = std::any_of(prefixes.cbegin(), prefixes.cend(),
                                   [&](const QString& prefix) { return trimmedURL.startsWith(prefix); });
    if (!known || CorvelExternalHelperClient::holdsTerminalControl(trimmedURL)) {
        return tl::unexpected(gitURLRefusal);
    }
    // The URL reaches git through a shell line: it must name a host, and
    // one that git could not take for an option.
    const QString plain = trimmedURL.startsWith(QStringLiteral("git+")) ? trimmedURL.mid(4) : trimmedURL;
    const QUrl parsed(plain, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty() || parsed.host().startsWith(u'-')) {
        return tl::unexpected(gitURLRefusal);
    }
    const QString trimmedRevision = trimmedText(revision);
    // Anchored at both ends, so each character must be allowed: "release/1.2" passes, while
    // "main~1" and "v1 beta" are refused.
    static const QRegularExpression revisionPattern(QStringLiteral("^[A-Za-z0-9._/-]+$"));
    // No branch, tag or hash begins with "-"; git would read it as an option.
    if (!trimmedRevision.isEmpty() &&
        (!revisionPattern.match(trimmedRevision).hasMatch() || trimmedRevision.startsWith(u'-'))) {
        return tl::unexpected(gitRevisionRefusal);
    }
    QString requirement = trimmedURL.startsWith(QStringLiteral("git+")) ? trimmedURL : QStringLiteral("git+") + trimmedURL;
    if (!trimmedRevision.isEmpty()) {
        requirement += u'@' + trimmedRevision;
    }
    return requirement;
}

// An empty answer means the requirement was well formed and has been handed on. How the install
// goes is reported later through packageSearchStatus.
std::optional<QString> CorvelPackagesController::installPackageFromGit(const QString& url, const QString& revision)
{
    const tl::expected<QString, QString> requirement = gitRequirement(url, revision);
    if (!requirement) {
        return requirement.error();
    }
    installPackage(*requirement, trimmedText(url), std::nullopt);
    return std::nullopt;
}

void CorvelPackagesController::updatePackage(const PythonPackage& package)
{
    // Versions are compared as text for equality only, so any different latest version counts as
    // an update. A package whose latest version is unknown is left alone.
    if (!package.latestVersion || *package.latestVersion == package.version || m_state.updatingPackage ||
        !canManagePackages()) {
        return;
    }
    const std::optional<QString> custom = m_window.projectStore().selectedCustomInterpreterPath();
    update([&](CorvelWorkspacePackagesState& packages) {
        packages.updatingPackage = package.name;
        packages.environmentStatus = QStringLiteral("Updating ") + package.name + u'…';
    });
    runPackageUpgrade(package, custom);
}

// Progress and result go to environmentStatus, not to packageSearchStatus, because updates concern
// the installed list. The package is a copy, since a refresh may replace the list it came from
// while the helper works.
QCoro::Task<> CorvelPackagesController::runPackageUpgrade(PythonPackage package,
                                                            std::optional<QString> customInterpreterPath)
{
    const QPointer<CorvelPackagesController> self(this);
    auto upgrading =
        CorvelExternalHelperClient::shared().upgradePackage(package.name, m_window.projectURL(), customInterpreterPath, m_state.packageRepositoryURLs);
    const auto upgraded = co_await upgrading;
    if (!self) {
        co_return;
    }
    if (upgraded) {
        update([&](CorvelWorkspacePackagesState& packages) {
            packages.environmentStatus = package.name + QStringLiteral(" updated. Refreshing packages…");
        });
        m_window.refreshEnvironment();
    } else {
        update([&](CorvelWorkspacePackagesState& packages) {
            packages.environmentStatus = upgraded.error().message();
        });
    }
    update([](CorvelWorkspacePackagesState& packages) { packages.updatingPackage.reset(); });
}

// ---- Package indexes --------------------------------------------------------------

std::optional<QString> CorvelPackagesController::addPackageIndexURL(const QString& text)
{
    // Checks the address, brings it to one form, then compares, sorts and stores it. The returned
    // text is a refusal and leaves the list unchanged; no value means the index was added and
    // saved.
    const QString trimmed = trimmedText(text);
    if (CorvelExternalHelperClient::holdsTerminalControl(trimmed)) {
        return packageIndexURLRefusal;
    }
    // The scheme as typed: "HTTPS://" is not taken for "https://".
    const QString scheme = trimmed.section(u':', 0, 0);
    const QUrl parsed(trimmed, QUrl::StrictMode);
    // User names and passwords are refused because accepted addresses are saved with the project
    // as plain text.
    if (!parsed.isValid() || (scheme != QStringLiteral("https") && scheme != QStringLiteral("http")) ||
        parsed.host().isEmpty() || !parsed.userName().isEmpty() || !parsed.password().isEmpty()) {
        return packageIndexURLRefusal;
    }
    const QUrl withoutFragment = parsed.adjusted(QUrl::RemoveFragment);
    if (!withoutFragment.isValid()) {
        return invalidPackageIndexURL;
    }
    // Fully encoded: the text is later typed into a shell line.
    QString normalized = withoutFragment.toString(QUrl::FullyEncoded);
    while (normalized.startsWith(u'/')) {
        normalized.remove(0, 1);
    }
    // Removing end slashes must come before the comparisons below: an address ending in "/simple/"
    // and one ending in "/simple" then count as the same index.
    while (normalized.endsWith(u'/')) {
        normalized.chop(1);
    }
    if (sameName(normalized, defaultPackageIndexURL())) {
        return defaultPackageIndexRefusal;
    }
    const QStringList& existing = m_state.packageRepositoryURLs;
    if (std::any_of(existing.cbegin(), existing.cend(), [&](const QString& url) { return sameName(url, normalized); })) {
        return duplicatePackageIndexRefusal;
    }
    update([&](CorvelWorkspacePackagesState& packages) {
        packages.packageRepositoryURLs.append(normalized);
        // The C locale's collator compares code units and ignores the
        // numeric mode: a user without a locale gets English order.
        QLocale locale;
        if (locale.language() == QLocale::C) {
            locale = QLocale(QLocale::English, QLocale::UnitedStates);
        }
        QCollator collator(locale);
        // Digits compare as numbers, so "mirror2" comes before "mirror10". The sort sees the whole
        // list, so a new address takes its place among the old ones instead of staying at the end.
        collator.setNumericMode(true);
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::stable_sort(packages.packageRepositoryURLs.begin(), packages.packageRepositoryURLs.end(),
                         [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    });
    storePackageRepositoryURLs();
    return std::nullopt;
}

void CorvelPackagesController::removePackageIndexURL(const QString& url)
{
    // Matches the exact stored text, including case, so pass an address as the state lists it and
    // not as the user once typed it.
    update([&](CorvelWorkspacePackagesState& packages) { packages.packageRepositoryURLs.removeAll(url); });
    storePackageRepositoryURLs();
}

void CorvelPackagesController::storePackageRepositoryURLs()
{
    // Replaces the stored list as a whole, so the state must already hold the final list when this
    // is called.
    m_window.projectStore().project.packageManagerState.additionalIndexURLs = m_state.packageRepositoryURLs;
    m_window.projectStore().save();
}

// ---- Requirement text ---------------------------------------------------------------------

QStringList CorvelPackagesController::splitAtRequirementOperators(const QString& text, qsizetype maximumSplits,
                                                                    bool omittingEmpty)
{
    // Each character here is a separator by itself, so ">=" is two splits with an empty piece
    // between. "numpy>=1.2" gives "numpy", "" and "1.2", or "numpy" and "1.2" when empty pieces
    // are omitted.
    static const QString separators = QStringLiteral("<>=!~[; ");
    QStringList pieces;
    qsizetype start = 0;
    qsizetype splits = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A negative maximum means no limit. With a maximum of 1, "numpy>=1.2" gives "numpy" and
        // "=1.2": the rest stays whole, with its remaining operators.
        if (maximumSplits >= 0 && splits >= maximumSplits) {
            break;
        }
        if (!separators.contains(text.at(i))) {
            continue;
        }
        const QString piece = text.mid(start, i - start);
        start = i + 1;
        // An omitted piece does not use up a split, so the limit counts only pieces that were
        // kept.
        if (piece.isEmpty() && omittingEmpty) {
            continue;
        }
        pieces.append(piece);
        ++splits;
    }
    const QString rest = text.mid(start);
    if (!(rest.isEmpty() && omittingEmpty)) {
        pieces.append(rest);
    }
    return pieces;
}

// ---- The environment picture ----------------------------------------------------

void CorvelPackagesController::publishNoEnvironment(const QString& status)
{
    // Readiness and both package lists go in one change, so no listener sees packages of an
    // environment that is no longer there. With readiness false, canManagePackages refuses until a
    // new environment is published.
    update([&](CorvelWorkspacePackagesState& packages) {
        packages.packageEnvironmentReady = false;
        packages.installedPackages.clear();
        packages.pythonPackages.clear();
        packages.environmentStatus = status;
    });
}

// Leaves pythonPackages as it was; the versions arrive separately through publishPackageVersions.
void CorvelPackagesController::publishEnvironment(const QStringList& installed, bool ready, const QString& status)
{
    update([&](CorvelWorkspacePackagesState& packages) {
        packages.installedPackages = installed;
        packages.packageEnvironmentReady = ready;
        packages.environmentStatus = status;
    });
}

void CorvelPackagesController::publishInstalledPackages(const QStringList& installed, const QString& status)
{
    // Marks each refresh begun so far as stale, so that one still on its way cannot overwrite this
    // newer list. If five have begun, tickets 1 to 5 are refused from now on.
    m_staleRefreshes = m_refreshesBegun;
    update([&](CorvelWorkspacePackagesState& packages) {
        packages.installedPackages = installed;
        packages.environmentStatus = status;
    });
}

// Call it after the environment status has been set, because it appends to that text instead of
// replacing it. If the listing failed, the versions are cleared but the plain installed list
// remains. On success that list is rebuilt from the same records as "name version", for example
// "numpy 1.2".
void CorvelPackagesController::publishPackageVersions(const CorvelExternalHelperClient::Result<QList<PythonPackage>>& listed,
                                                      const CorvelExternalHelperClient::LatestVersions& latest)
{
    update([&](CorvelWorkspacePackagesState& packages) {
        if (!listed) {
            packages.pythonPackages.clear();
            packages.environmentStatus +=
                QStringLiteral(" \u00b7 Package versions unavailable: ") + listed.error().message();
            return;
        }
        packages.pythonPackages = CorvelExternalHelperClient::withLatestVersions(*listed, latest);
        packages.installedPackages.clear();
        for (const PythonPackage& package : *listed) {
            packages.installedPackages.append(package.name + u' ' + package.version);
        }
        // A problem with the latest versions does not discard the installed ones; it is only added
        // to the status.
        if (latest.problem) {
            packages.environmentStatus += QStringLiteral(" \u00b7 ") + *latest.problem;
        }
    });
}

void CorvelPackagesController::clearPackageVersions()
{
    update([](CorvelWorkspacePackagesState& packages) { packages.pythonPackages.clear(); });
}

// For a message that must last: refreshes already under way lose their right to publish. Use
// showEnvironmentProgress for a passing text that leaves them valid.
void CorvelPackagesController::setEnvironmentStatus(const QString& text)
{
    m_staleRefreshes = m_refreshesBegun;
    showEnvironmentProgress(text);
}

void CorvelPackagesController::showEnvironmentProgress(const QString& text)
{
    update([&](CorvelWorkspacePackagesState& packages) { packages.environmentStatus = text; });
}

// Refreshes begun before the preparation describe the old environment, so they are made stale
// first. Pair this with endPreparing on each way out, or the preparing flag stays set.
void CorvelPackagesController::beginPreparing(const QString& status)
{
    m_staleRefreshes = m_refreshesBegun;
    update([&](CorvelWorkspacePackagesState& packages) {
        packages.environmentPreparing = true;
        packages.environmentStatus = status;
    });
}

// Call it before publishing a refresh's results, and drop them when it returns false.
bool CorvelPackagesController::acceptRefresh(quint64 ticket)
{
    if (ticket <= m_staleRefreshes) {
        return false;
    }
    // One below the ticket, so the same refresh may publish again in a later step while older ones
    // are refused. After ticket 5 is accepted the mark is 4: ticket 4 fails, 5 and 6 pass.
    m_staleRefreshes = ticket - 1;
    return true;
}

// Lowers the flag only; the status text stays, so the outcome has to be set separately.
void CorvelPackagesController::endPreparing()
{
    update([](CorvelWorkspacePackagesState& packages) { packages.environmentPreparing = false; });
}

#include "moc_CorvelPackagesController.cpp"
