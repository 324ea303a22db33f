// The Packages surface over a workspace model: its lists, states, counts,
// colours, menus and the controls that call the model.
#include "CorvelControllerTestAccess.h"
#include "CorvelTest.h"

#include "PackagesViewTestSupport.h"
#include "WorkspaceTestSupport.h"

#include "CorvelActionEmptyState.h"
#include "CorvelLocalBar.h"
#include "CorvelPackageDetailsPane.h"
#include "CorvelPackageSheets.h"
#include "CorvelPackageViewParts.h"
#include "CorvelPackagesSurface.h"
#include "CorvelProjectStore.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using namespace PackagesViewTest;

namespace {

using Surface = CorvelPackagesSurface;
using PackagesChange = std::function<void(CorvelWorkspacePackagesState&)>;

// Members are initialised in the order they are declared: the fixture makes the model, the surface
// is built on the model, and the frame takes the surface. Destruction runs the other way, so the
// frame goes before the model the surface was built on. Keep this order when adding members. The
// checks with isVisible() depend on the frame, because a child widget counts as visible only when
// all its parents are shown.
struct ShownSurface {
    WorkspaceFixture fixture;
    std::unique_ptr<CorvelNativeWorkspaceModel> model = fixture.makeModel();
    Surface* surface = new Surface(*model, ink());
    Framed framed{surface, QSize(1000, 460)};
};

}  // namespace

// The data tables keep their columns as meta-type values, so a function that edits the package
// state needs this declaration before addColumn and QFETCH can use it. It stands outside the
// unnamed namespace because the macro specialises a Qt template.
Q_DECLARE_METATYPE(PackagesChange)
Q_DECLARE_METATYPE(Surface::Content)

class TestPackagesSurface : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QtTest runs this once before the first test function, so every surface below is built under
    // the dark appearance.
    void initTestCase() { CorvelThemeManager::applyDarkAppearance(); }

    // Only the installed list has entries here, yet the surface still opens on the PyPI tab with
    // its empty state. The two badges count separate lists, 0 results and 2 installed lines.
    void aNewSurfaceShowsTheEmptyResults()
    {
        ShownSurface shown;
        setPackages(*shown.model, [](auto& p) { p.installedPackages = {"pip 24.0", "demo 1.0"}; });
        QCOMPARE(shown.surface->selectedTab(), CorvelPackagesTab::pypi);
        QCOMPARE(shown.surface->content(), Surface::Content::resultsEmpty);
        QVERIFY(shown.surface->tabButton(CorvelPackagesTab::pypi)->isSelected());
        QCOMPARE(shown.surface->tabButton(CorvelPackagesTab::pypi)->title(), QStringLiteral("PyPI Results"));
        // The badge is optional, and an empty result list must give the text "0" rather than no
        // badge.
        QCOMPARE(shown.surface->tabButton(CorvelPackagesTab::pypi)->badge(), std::optional<QString>("0"));
        QCOMPARE(shown.surface->tabButton(CorvelPackagesTab::installed)->badge(), std::optional<QString>("2"));
        QCOMPARE(shown.surface->resultsEmptyState()->message(), QStringLiteral("Search PyPI by package name or prefix."));
        QCOMPARE(shown.surface->resultsEmptyState()->footnote(),
                 std::optional<QString>(QStringLiteral("The package-name index is cached locally and reused between searches.")));
        QCOMPARE(shown.surface->searchField()->placeholderText(), QStringLiteral("Search PyPI packages"));
        QCOMPARE(shown.surface->moreSourcesButton()->toolTip(),
                 QStringLiteral("Install from another source or manage package indexes"));
    }

    void installedEntries_data()
    {
        QTest::addColumn<PackagesChange>("change");
        QTest::addColumn<QStringList>("rows");  // name/installed/latest
        QTest::newRow("records, latest defaulting to installed")
            << PackagesChange([](auto& p) {
                   // The first record has no latest version and so repeats its installed one,
                   // giving Zeta/1.0/1.0. Zeta stays ahead of alpha, which a sort that ignores
                   // case would turn round. The text line "ignored 9" must not appear while there
                   // are records.
                   p.pythonPackages = {package("Zeta", "1.0"), package("alpha", "2.0", QStringLiteral("2.1"))};
                   p.installedPackages = {"ignored 9"};
               })
            << QStringList{"Zeta/1.0/1.0", "alpha/2.0/2.1"};
        // Without records each text line is split into a name and a version. A line with only a
        // name, such as "pip", yields no version, and the latest version stays unset for both
        // lines.
        QTest::newRow("text lines when no records")
            << PackagesChange([](auto& p) { p.installedPackages = {"requests 2.31.0", "pip"}; })
            << QStringList{"requests/2.31.0/-", "pip/-/-"};
        QTest::newRow("nothing") << PackagesChange([](auto&) {}) << QStringList{};
    }
    // The entries come from a static function of the state, so no surface or model is needed. Each
    // one is flattened to a single string in which "-" marks an unset version, so one comparison
    // covers order, names and both versions.
    void installedEntries()
    {
        QFETCH(PackagesChange, change);
        QFETCH(QStringList, rows);
        CorvelWorkspacePackagesState packages;
        change(packages);
        QStringList shown;
        for (const auto& entry : Surface::installedEntries(packages)) {
            shown.append(entry.name + u'/' + entry.installedVersion.value_or("-") + u'/' +
                         entry.latestVersion.value_or("-"));
        }
        QCOMPARE(shown, rows);
    }

    void footerCounts_data()
    {
        QTest::addColumn<QList<Package>>("records");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("gold");
        // Neither record counts as an update: "a" has no latest version, and the latest version of
        // "b" equals its installed one.
        QTest::newRow("none") << QList<Package>{package("a", "1.0"), package("b", "1.0", QStringLiteral("1.0"))}
                              << "0 updates" << false;
        QTest::newRow("one") << QList<Package>{package("a", "1.0", QStringLiteral("1.1"))} << "1 update" << true;
        // Versions are compared as text, so 2.0 against 2.0.0 counts as an update although the
        // numbers mean the same release. With 1.0 to 1.1 and 3 to 4 that makes three.
        QTest::newRow("three, texts compared")
            << QList<Package>{package("a", "1.0", QStringLiteral("1.1")), package("b", "2.0", QStringLiteral("2.0.0")),
                              package("c", "3", QStringLiteral("4"))}
            << "3 updates" << true;
    }
    void footerCounts()
    {
        QFETCH(QList<Package>, records);
        QFETCH(QString, text);
        QFETCH(bool, gold);
        ShownSurface shown;
        setPackages(*shown.model, [&](auto& p) {
            p.pythonPackages = records;
            p.installedPackages = {"a 1.0", "b 1.0"};
            p.environmentStatus = QStringLiteral("Project .venv · Python 3.11");
        });
        QCOMPARE(shown.surface->updateCountLabel()->text(), text);
        // Gold is kept for a count above zero; "0 updates" falls back to the tertiary white.
        QCOMPARE(CorvelPackageViewParts::colour(shown.surface->updateCountLabel()),
                 gold ? ink().palette.gold : CorvelWhite::at(CorvelWhite::tertiary));
        // The package count comes from the two text lines, not from the records: the rows supply
        // 2, 1 and 3 records, and the footer reads "2 packages" for each of them.
        QCOMPARE(shown.surface->footerLabel()->text(), QStringLiteral("2 packages · Project .venv · Python 3.11"));
    }

    void listContent_data()
    {
        QTest::addColumn<bool>("installedTab");
        QTest::addColumn<PackagesChange>("change");
        QTest::addColumn<Surface::Content>("content");
        // A result is already present, so this row fixes the precedence: a running search wins
        // over results on the PyPI tab.
        QTest::newRow("searching hides results")
            << false << PackagesChange([](auto& p) {
                   p.searchingPackages = true;
                   p.packageSearchResults = {result("demo")};
               })
            << Surface::Content::searching;
        QTest::newRow("results") << false << PackagesChange([](auto& p) { p.packageSearchResults = {result("demo")}; })
                                 << Surface::Content::results;
        QTest::newRow("no results") << false << PackagesChange([](auto&) {}) << Surface::Content::resultsEmpty;
        QTest::newRow("installed") << true << PackagesChange([](auto& p) { p.installedPackages = {"pip"}; })
                                   << Surface::Content::installed;
        // The searching flag concerns the PyPI tab only, so the installed list stays in place
        // while a search runs.
        QTest::newRow("installed while searching")
            << true << PackagesChange([](auto& p) {
                   p.installedPackages = {"pip"};
                   p.searchingPackages = true;
               })
            << Surface::Content::installed;
        QTest::newRow("nothing installed") << true << PackagesChange([](auto& p) {
            p.environmentStatus = QStringLiteral("Project .venv is missing.");
        }) << Surface::Content::installedEmpty;
    }
    void listContent()
    {
        QFETCH(bool, installedTab);
        QFETCH(PackagesChange, change);
        QFETCH(Surface::Content, content);
        ShownSurface shown;
        // The tab is chosen before the state changes, so the surface has to pick its content from
        // the selected tab when the model publishes, not only when a tab is clicked.
        if (installedTab) {
            shown.surface->tabButton(CorvelPackagesTab::installed)->click();
        }
        setPackages(*shown.model, change);
        QCOMPARE(shown.surface->content(), content);
        if (content == Surface::Content::searching) {
            QVERIFY(shown.surface->searchingLabel()->isVisible());
            QCOMPARE(shown.surface->searchingLabel()->text(), QStringLiteral("Searching the cached PyPI index…"));
            QVERIFY(!shown.surface->searchButton()->isEnabled());
            QVERIFY(shown.surface->searchSpinner()->isVisible());
        }
        // The message is the model's environment status taken over unchanged, while the footnote
        // is fixed text. The order of the actions matters too, because trigger() takes an index: 1
        // is Refresh Packages.
        if (content == Surface::Content::installedEmpty) {
            auto* empty = shown.surface->installedEmptyState();
            QCOMPARE(empty->message(), QStringLiteral("Project .venv is missing."));
            QCOMPARE(empty->actions().size(), 2);
            QCOMPARE(empty->actions().at(0).title, QStringLiteral("Prepare Environment"));
            QCOMPARE(empty->actions().at(1).title, QStringLiteral("Refresh Packages"));
            QCOMPARE(empty->footnote(),
                     std::optional<QString>(QStringLiteral("The project interpreter did not report any installed packages.")));
            // Refresh asks the model each time (not coalesced).
            empty->trigger(1);
            empty->trigger(1);
            // The fixture's services count the requests, so two triggers must give exactly 2;
            // merging them into one refresh would leave 1.
            QCOMPARE(shown.fixture.services->environmentRefreshes, 2);
        }
    }

    // New results never switch the tab.
    void resultsLeaveTheTabAlone()
    {
        ShownSurface shown;
        shown.surface->tabButton(CorvelPackagesTab::installed)->click();
        // The result arrives while Installed is selected. Only the PyPI badge may react, going to
        // "1".
        setPackages(*shown.model, [](auto& p) { p.packageSearchResults = {result("demo")}; });
        QCOMPARE(shown.surface->selectedTab(), CorvelPackagesTab::installed);
        QCOMPARE(shown.surface->tabButton(CorvelPackagesTab::pypi)->badge(), std::optional<QString>("1"));
    }

    // Return moves to the PyPI tab even with nothing to search for, but it must not set the
    // searching flag, and the search button stays off because the text is empty.
    void returnInAnEmptyFieldOnlySwitchesTheTab()
    {
        ShownSurface shown;
        shown.surface->tabButton(CorvelPackagesTab::installed)->click();
        QTest::keyClick(shown.surface->searchField(), Qt::Key_Return);
        QCOMPARE(shown.surface->selectedTab(), CorvelPackagesTab::pypi);
        QVERIFY(!shown.model->packageManager().state().searchingPackages);
        QVERIFY(!shown.surface->searchButton()->isEnabled());
    }

    // The text travels both ways. Keys typed in the field end up in the model as "dem", and a
    // value set in the model, "demo", replaces what the field shows.
    void typingWritesTheModelsSearchText()
    {
        ShownSurface shown;
        QTest::keyClicks(shown.surface->searchField(), QStringLiteral("dem"));
        QCOMPARE(shown.model->packageManager().state().packageSearchText, QStringLiteral("dem"));
        setPackages(*shown.model, [](auto& p) { p.packageSearchText = QStringLiteral("demo"); });
        QCOMPARE(shown.surface->searchField()->text(), QStringLiteral("demo"));
    }

    // The button needs three things at once: text that is not blank, no running search and a ready
    // environment. Each of the later rows breaks exactly one of them.
    void searchButtonEnablement_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("searching");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("ready") << "demo" << false << true << true;
        // A space and a line break are not an empty string, so a plain test for emptiness would
        // wrongly enable the button here.
        QTest::newRow("blank text") << " \n" << false << true << false;
        QTest::newRow("searching") << "demo" << true << true << false;
        QTest::newRow("unmanaged") << "demo" << false << false << false;
    }
    void searchButtonEnablement()
    {
        QFETCH(QString, text);
        QFETCH(bool, searching);
        QFETCH(bool, ready);
        QFETCH(bool, enabled);
        ShownSurface shown;
        setPackages(*shown.model, [&](auto& p) {
            p.packageSearchText = text;
            p.searchingPackages = searching;
            p.packageEnvironmentReady = ready;
        });
        QCOMPARE(shown.surface->searchButton()->isEnabled(), enabled);
        // The target line warns while packages cannot be managed; the
        // install entries follow, Package Sources stays.
        QCOMPARE(CorvelPackageViewParts::colour(shown.surface->targetLabel()) == CorvelPackageViewParts::warning(),
                 !ready);
        // In the expected titles " (off)" marks a disabled entry and "-" a separator. Only the two
        // install entries depend on readiness, so an unready environment gives "From Disk… (off)"
        // but leaves "Package Sources…" as it is.
        const QString off = ready ? QString() : QStringLiteral(" (off)");
        QCOMPARE(titles(shown.surface->moreSourcesRows()),
                 (QStringList{"Install package:", "From Disk…" + off, "From Git / VCS…" + off, "-",
                              "Package Sources…"}));
    }

    // The status line's colour follows the state, not the text.
    void statusColour_data()
    {
        QTest::addColumn<bool>("searching");
        QTest::addColumn<bool>("results");
        QTest::addColumn<bool>("warning");
        // With no search running and no results, any status is coloured as a warning. Either a
        // result or a running search brings back the secondary white.
        QTest::newRow("idle without results") << false << false << true;
        QTest::newRow("idle with results") << false << true << false;
        QTest::newRow("searching") << true << false << false;
    }
    void statusColour()
    {
        QFETCH(bool, searching);
        QFETCH(bool, results);
        QFETCH(bool, warning);
        ShownSurface shown;
        // The label is hidden until there is a status text; the check after the change expects it
        // to be visible.
        QVERIFY(!shown.surface->statusLabel()->isVisible());
        setPackages(*shown.model, [&](auto& p) {
            // The text is the same in every row and reads like a success, so a colour chosen from
            // its wording could not satisfy both the warning row and the others.
            p.packageSearchStatus = QStringLiteral("demo.whl installed.");
            p.searchingPackages = searching;
            p.packageSearchResults = results ? QList<Result>{result("demo")} : QList<Result>{};
        });
        QVERIFY(shown.surface->statusLabel()->isVisible());
        QCOMPARE(CorvelPackageViewParts::colour(shown.surface->statusLabel()),
                 warning ? CorvelPackageViewParts::warning() : CorvelWhite::at(CorvelWhite::secondary));
    }

    // The second entry is the one that varies. It offers an install, an update to the newer
    // version or a disabled "Installed", depending on the record found for the result "demo".
    void searchRowMenu_data()
    {
        QTest::addColumn<QList<Package>>("records");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("updating");
        QTest::addColumn<QString>("second");
        const auto embedded = int(CorvelInterpreterMode::embedded);
        QTest::newRow("not installed") << QList<Package>{} << embedded << false << "Install in Project .venv";
        // A custom interpreter changes the title as well as the enabled state, because the entry
        // names the install target.
        QTest::newRow("not installed, custom")
            << QList<Package>{} << int(CorvelInterpreterMode::custom) << false << "Install in Custom Python (off)";
        QTest::newRow("not installed, busy") << QList<Package>{} << embedded << true << "Install in Project .venv (off)";
        // The record is spelled "DEMO" and the result "demo", so this row also requires that
        // matching them ignores case.
        QTest::newRow("outdated") << QList<Package>{package("DEMO", "1.0", QStringLiteral("1.1"))} << embedded << false
                                  << "Update to 1.1";
        QTest::newRow("outdated, busy") << QList<Package>{package("demo", "1.0", QStringLiteral("1.1"))} << embedded
                                        << true << "Update to 1.1 (off)";
        QTest::newRow("current") << QList<Package>{package("demo", "1.0")} << embedded << false << "Installed (off)";
    }
    void searchRowMenu()
    {
        QFETCH(QList<Package>, records);
        QFETCH(int, mode);
        QFETCH(bool, updating);
        QFETCH(QString, second);
        WorkspaceFixture fixture;
        auto model = fixture.makeModel();
        // The interpreter mode is set before the surface is built, so the surface starts with the
        // mode under test. It is never shown here, as the menu rows can be asked for without a
        // visible window.
        model->projectStore().project.interpreterMode = CorvelInterpreterMode(mode);
        Surface surface(*model, ink());
        setPackages(*model, [&](auto& p) {
            p.pythonPackages = records;
            p.packageSearchResults = {result("demo")};
            p.packageEnvironmentReady = mode != int(CorvelInterpreterMode::custom);
            // The package being updated is "x", not "demo": an update of any other package is
            // enough to disable the install and update entries.
            p.updatingPackage = updating ? std::optional<QString>(QStringLiteral("x")) : std::nullopt;
        });
        QCOMPARE(titles(surface.searchRowMenu(0)),
                 (QStringList{"Show Package Details", second, "-", "Open on PyPI", "Copy Package Name"}));
    }

    // Unlike the search row's menu, this one leaves the update entry out when there is nothing to
    // update instead of showing a disabled one. The tail is the same in all rows.
    void installedRowMenu_data()
    {
        QTest::addColumn<PackagesChange>("change");
        QTest::addColumn<QStringList>("menu");
        const QStringList tail{"Refresh Packages", "-", "Open on PyPI", "Copy Package Name"};
        QTest::newRow("outdated") << PackagesChange([](auto& p) {
            p.pythonPackages = {package("demo", "1.0", QStringLiteral("1.1"))};
        }) << (QStringList{"Show Package Details", "Update to 1.1"} + tail);
        QTest::newRow("current") << PackagesChange([](auto& p) { p.pythonPackages = {package("demo", "1.0")}; })
                                 << (QStringList{"Show Package Details"} + tail);
        // An entry made from a text line has no latest version, so it can never offer an update.
        QTest::newRow("from a text line") << PackagesChange([](auto& p) { p.installedPackages = {"demo 1.0"}; })
                                          << (QStringList{"Show Package Details"} + tail);
    }
    void installedRowMenu()
    {
        QFETCH(PackagesChange, change);
        QFETCH(QStringList, menu);
        ShownSurface shown;
        setPackages(*shown.model, change);
        QCOMPARE(titles(shown.surface->installedRowMenu(0)), menu);
    }

    // A blank name has no project page, so projectPageURL() returns nothing and the menu drops
    // "Open on PyPI" altogether. The other entries remain.
    void openOnPyPIOnlyForANameWithAPage()
    {
        ShownSurface shown;
        setPackages(*shown.model, [](auto& p) { p.packageSearchResults = {result(QStringLiteral(" "))}; });
        QCOMPARE(titles(shown.surface->searchRowMenu(0)),
                 (QStringList{"Show Package Details", "Install in Project .venv (off)", "-", "Copy Package Name"}));
        QVERIFY(!Surface::projectPageURL(QStringLiteral(" ")));
    }

    void rowsMarkTheSelectedAndUpdatingPackage()
    {
        ShownSurface shown;
        setPackages(*shown.model, [](auto& p) {
            p.packageSearchResults = {result(QStringLiteral("Requests"))};
            p.pythonPackages = {package("requests", "2.31.0", QStringLiteral("2.32.3"))};
            p.selectedPackageName = QStringLiteral("requests");
            p.updatingPackage = QStringLiteral("Requests");
        });
        // Selection ignores case: the selected name "requests" marks the result "Requests" as well
        // as the installed "requests".
        QVERIFY(shown.surface->resultsList()->packageModel()->isSelected(0));
        QVERIFY(shown.surface->installedList()->packageModel()->isSelected(0));
        // Updating marks only an exact name.
        QVERIFY(!shown.surface->installedList()->packageModel()->isUpdating(0));
        // Only the updating name changes, from "Requests" to "requests". The installed row now
        // matches letter for letter and is marked.
        setPackages(*shown.model, [](auto& p) { p.updatingPackage = QStringLiteral("requests"); });
        QVERIFY(shown.surface->installedList()->packageModel()->isUpdating(0));
    }

    // The chooser and the sheets are window-modal; closing them resets their
    // flags, and each sheet is made fresh.
    void presentationsResetWhenClosed()
    {
        ShownSurface shown;
        QVERIFY(CorvelTest::waitForWindowExposed(shown.framed.frame.get()));
        shown.surface->presentDiskImporter();
        QVERIFY(shown.surface->diskImporterPresented());
        QCOMPARE(shown.surface->fileDialog()->windowModality(), Qt::WindowModal);
        QCOMPARE(shown.surface->fileDialog()->fileMode(), QFileDialog::ExistingFile);
        // Rejecting closes the chooser without a file, and the presented flag must still be
        // cleared, not only after a choice.
        shown.surface->fileDialog()->reject();
        QVERIFY(!shown.surface->diskImporterPresented());

        shown.surface->presentVCSInstaller();
        QVERIFY(shown.surface->vcsInstallerPresented());
        // The typed text is a marker. If the next presentation reused this sheet, the field would
        // still hold "typed" instead of being empty.
        shown.surface->vcsSheet()->repositoryField()->setText(QStringLiteral("typed"));
        shown.surface->vcsSheet()->cancelButton()->click();
        QVERIFY(!shown.surface->vcsInstallerPresented());
        shown.surface->presentVCSInstaller();
        QVERIFY(shown.surface->vcsSheet()->repositoryField()->text().isEmpty());
        // The second sheet is closed through reject() rather than its button, so that no modal
        // sheet is left open when the repositories sheet is presented.
        shown.surface->vcsSheet()->reject();

        shown.surface->presentRepositories();
        QVERIFY(shown.surface->repositoriesPresented());
        shown.surface->repositoriesSheet()->doneButton()->click();
        QVERIFY(!shown.surface->repositoriesPresented());
    }

    // A chosen file and the upgrade button reach the model, which refuses
    // both while packages cannot be managed.
    void chosenFileAndUpgradeReachTheModel_data()
    {
        QTest::addColumn<bool>("ready");
        QTest::newRow("managed") << true;
        QTest::newRow("unmanaged") << false;
    }
    void chosenFileAndUpgradeReachTheModel()
    {
        QFETCH(bool, ready);
        ShownSurface shown;
        QVERIFY(CorvelTest::waitForWindowExposed(shown.framed.frame.get()));
        setPackages(*shown.model, [&](auto& p) {
            p.packageEnvironmentReady = ready;
            p.environmentStatus = QStringLiteral("Ready");
            p.pythonPackages = {package("demo", "1.0", QStringLiteral("1.1"))};
        });
        // Every status the model publishes, also those the missing helper
        // replaces at once.
        QStringList searchStatuses;
        QStringList environmentStatuses;
        // The connection is made after the state is prepared, so the lists start with what the
        // install and the upgrade publish. Both grow on each signal, whichever text changed, and
        // may hold repeats.
        connect(&shown.model->packageManager(), &CorvelPackagesController::changed, this, [&] {
            searchStatuses.append(shown.model->packageManager().state().packageSearchStatus);
            environmentStatuses.append(shown.model->packageManager().state().environmentStatus);
        });
        // The path lies in a dist folder, but the expected status names only the file,
        // demo-1.0-py3-none-any.whl.
        shown.surface->installChosenFile(shown.fixture.path(QStringLiteral("dist/demo-1.0-py3-none-any.whl")));
        QCOMPARE(searchStatuses.contains(QStringLiteral("Installing demo-1.0-py3-none-any.whl…")), ready);
        // This is stricter than the missing "Installing" text: the handler appends on every
        // change, so an empty list means a refused install publishes nothing at all.
        if (!ready) {
            QVERIFY(searchStatuses.isEmpty());
        }
        // The upgrade has to wait for the install to end, because a package still marked as
        // updating disables further updates, as the busy rows of searchRowMenu() show.
        QTRY_VERIFY(!shown.model->packageManager().state().updatingPackage);
        shown.surface->tabButton(CorvelPackagesTab::installed)->click();
        QTRY_VERIFY(shown.surface->installedList()->isVisible());
        auto* list = shown.surface->installedList();
        // visualRect() answers in viewport coordinates, which is why the click goes to the
        // viewport and not to the list. The row is narrowed by 4 pixels on each side before
        // slotRect() finds the button's area, and the click hits its centre.
        const QRect row = list->visualRect(list->packageModel()->index(0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          CorvelPackageRow::slotRect(row.adjusted(4, 0, -4, 0)).center());
        QCOMPARE(environmentStatuses.contains(QStringLiteral("Updating demo…")), ready);
        // The upgrade button selects nothing.
        QVERIFY(!shown.model->packageManager().state().selectedPackageName);
    }

    // Pictures of the surface: results with details, and Installed with an update (its picture in
    // docs/ is the real window's, with a local index answering pip).
    void pictures()
    {
        ShownSurface shown;
        QVERIFY(CorvelTest::waitForWindowExposed(shown.framed.frame.get()));
        setPackages(*shown.model, fillDemo);
        QCOMPARE(shown.surface->content(), Surface::Content::results);
        // The summary label can be null until the details are shown, so the pointer is tested
        // before its visibility on every retry.
        QTRY_VERIFY(shown.surface->detailsPane()->summaryLabel() &&
                    shown.surface->detailsPane()->summaryLabel()->isVisible());
        const QImage results = save(shown.framed.frame.get(), QStringLiteral("results-with-details"));
        // The target line warns in red nowhere: the environment is ready.
        const QRect target(shown.surface->targetLabel()->mapTo(shown.framed.frame.get(), QPoint()),
                           shown.surface->targetLabel()->size());
        // The picture covers the whole frame, so the label's rectangle was first mapped into the
        // frame's coordinates. Searching only there keeps warning colours elsewhere from failing
        // the check.
        QVERIFY(!shows(results, target, CorvelPackageViewParts::warning()));
        shown.surface->tabButton(CorvelPackagesTab::installed)->click();
        QTRY_VERIFY(shown.surface->installedList()->isVisible());
        const QImage installed = shown.framed.frame->grab().toImage();
        const QRect footer(shown.surface->updateCountLabel()->mapTo(shown.framed.frame.get(), QPoint()),
                           shown.surface->updateCountLabel()->size());
        // Gold in the footer requires fillDemo to supply at least one outdated package; with none
        // the count would be drawn in white.
        QVERIFY(shows(installed, footer, ink().palette.gold));
    }
};

CORVEL_TEST_CLASS(TestPackagesSurface)
#include "tst_packages_surface.moc"
