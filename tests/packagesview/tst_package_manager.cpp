// The package manager's actions and the environment picture over a
// real project folder and store, with Corvel Helper stood in for on the
// shared client's socket (or absent), and the rules the Packages views
// derive from the installed list.
#include "CorvelControllerTestAccess.h"
#include "CorvelProjectSetupController.h"
#include "CorvelTest.h"

#include "CorvelHelperSetupController.h"
#include "CorvelPackageRules.h"
#include "CorvelPackagesController.h"
#include "CorvelProjectStore.h"
#include "CorvelWorkspacePackageEnvironment.h"
#include "HelperStandIn.h"
#include "PackagesViewTestSupport.h"
#include "WorkspaceTestSupport.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QTimer>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

using PythonPackage = CorvelExternalHelperClient::PythonPackage;
using Mode = CorvelInterpreterMode;

using PackagesViewTest::package;

// A fixture whose models get the real environment picture and set-up.
struct PackagesFixture : WorkspaceFixture {
    PackagesFixture() { CorvelWorkspacePackageEnvironment::install(); }
};

void setMode(CorvelNativeWorkspaceModel& model, Mode mode, const QString& customPath = {})
{
    model.projectStore().project.interpreterMode = mode;
    model.projectStore().project.customInterpreterPath =
        customPath.isEmpty() ? std::nullopt : std::optional<QString>(customPath);
}

void setReady(CorvelNativeWorkspaceModel& model, bool ready)
{
    updatePackages(model, [ready](CorvelWorkspacePackagesState& packages) { packages.packageEnvironmentReady = ready; });
}

}  // namespace

Q_DECLARE_METATYPE(CorvelPackageRules::Entry)
Q_DECLARE_METATYPE(std::optional<CorvelPackageRules::Entry>)

class TestPackageRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void updateCount_data()
    {
        QTest::addColumn<QList<PythonPackage>>("packages");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << QList<PythonPackage>{} << u"0 updates"_s;
        // No reported latest version, or the same one: no update.
        QTest::newRow("current") << QList<PythonPackage>{package(u"demo"_s, u"1.0"_s),
                                                         package(u"pip"_s, u"23.0"_s, u"23.0"_s)}
                                 << u"0 updates"_s;
        QTest::newRow("one") << QList<PythonPackage>{package(u"demo"_s, u"1.0"_s, u"1.1"_s), package(u"pip"_s, u"23.0"_s)}
                             << u"1 update"_s;
        // Texts, not versions: "1.0" and "1.0.0" differ.
        QTest::newRow("three") << QList<PythonPackage>{package(u"a"_s, u"1.0"_s, u"1.0.0"_s),
                                                       package(u"b"_s, u"2"_s, u"3"_s), package(u"c"_s, u"1"_s, u"0.9"_s)}
                               << u"3 updates"_s;
    }
    void updateCount()
    {
        QFETCH(QList<PythonPackage>, packages);
        QTEST(CorvelPackageRules::updateCountText(CorvelPackageRules::availableUpdateCount(packages)), "text");
    }

    void installedRecordIgnoresCase()
    {
        const QList<PythonPackage> packages{package(u"Django"_s, u"5.0"_s), package(u"django"_s, u"4.0"_s)};
        QCOMPARE(CorvelPackageRules::installedPackage(u"DJANGO"_s, packages)->version, u"5.0"_s);
        QVERIFY(!CorvelPackageRules::installedPackage(u"flask"_s, packages));
        QCOMPARE(CorvelPackageRules::updateToolTip(u"requests"_s, u"2.32.3"_s), u"Update requests to 2.32.3"_s);
    }

    // The install and update entries of the rows' menus and the details
    // pane, by install state, interpreter mode and what runs.
    void entriesByState_data()
    {
        using Entry = CorvelPackageRules::Entry;
        using Kind = Entry::Kind;
        QTest::addColumn<std::optional<PythonPackage>>("record");
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<bool>("updating");
        QTest::addColumn<bool>("canManage");
        QTest::addColumn<Entry>("searchRow");
        QTest::addColumn<std::optional<Entry>>("installedRow");
        QTest::addColumn<Entry>("header");
        QTest::addColumn<std::optional<Entry>>("detailsMenu");
        const std::optional<PythonPackage> none;
        const std::optional<PythonPackage> current = package(u"demo"_s, u"1.1"_s);
        const std::optional<PythonPackage> outdated = package(u"requests"_s, u"2.31.0"_s, u"2.32.3"_s);
        const Entry venvInstall{Kind::install, u"Install in Project .venv"_s, u"square.and.arrow.down"_s, true};
        Entry customInstall = venvInstall;
        customInstall.title = u"Install in Custom Python"_s;
        Entry disabledInstall = venvInstall;
        disabledInstall.enabled = false;
        const Entry updateTo{Kind::update, u"Update to 2.32.3"_s, u"arrow.up.circle"_s, true};
        Entry updateToBusy = updateTo;
        updateToBusy.enabled = false;
        const Entry installedLabel{Kind::installedLabel, u"Installed"_s, u"checkmark.circle"_s, false};
        const Entry installedHeader{Kind::installedLabel, u"Installed"_s, u"checkmark.circle.fill"_s, false};
        const Entry update{Kind::update, u"Update"_s, QString(), true};
        Entry updateBusy = update;
        updateBusy.enabled = false;
        const std::optional<Entry> noEntry;

        QTest::newRow("not installed, .venv") << none << Mode::helperVirtualEnvironment << false << true << venvInstall
                                              << noEntry << venvInstall << std::optional<Entry>(venvInstall);
        QTest::newRow("not installed, embedded") << none << Mode::embedded << false << true << venvInstall << noEntry
                                                 << venvInstall << std::optional<Entry>(venvInstall);
        QTest::newRow("not installed, custom") << none << Mode::custom << false << true << customInstall << noEntry
                                               << customInstall << std::optional<Entry>(customInstall);
        QTest::newRow("not installed, busy") << none << Mode::embedded << true << true << disabledInstall << noEntry
                                             << disabledInstall << std::optional<Entry>(disabledInstall);
        QTest::newRow("not installed, unmanaged") << none << Mode::embedded << false << false << disabledInstall
                                                  << noEntry << disabledInstall
                                                  << std::optional<Entry>(disabledInstall);
        // Updates stay offered while the environment cannot be managed:
        // the model refuses them itself.
        QTest::newRow("outdated, unmanaged") << outdated << Mode::custom << false << false << updateTo
                                             << std::optional<Entry>(updateTo) << update << std::optional<Entry>(updateTo);
        QTest::newRow("outdated, busy") << outdated << Mode::embedded << true << true << updateToBusy
                                        << std::optional<Entry>(updateToBusy) << updateBusy
                                        << std::optional<Entry>(updateToBusy);
        QTest::newRow("current") << current << Mode::custom << false << true << installedLabel << noEntry
                                 << installedHeader << noEntry;
    }
    void entriesByState()
    {
        QFETCH(std::optional<PythonPackage>, record);
        QFETCH(Mode, mode);
        QFETCH(bool, updating);
        QFETCH(bool, canManage);
        const CorvelPackageRules::Context context{mode, updating, canManage};
        QTEST(CorvelPackageRules::searchRowEntry(record, context), "searchRow");
        QTEST(CorvelPackageRules::installedRowEntry(record, context), "installedRow");
        QTEST(CorvelPackageRules::detailsHeaderControl(record, context), "header");
        QTEST(CorvelPackageRules::detailsMenuEntry(record, context), "detailsMenu");
    }
};

class TestWorkspacePackageActions : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void targetDescription_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QString>("customPath");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("canManage");
        QTest::addColumn<QString>("target");
        QTest::newRow("embedded, before") << Mode::embedded << QString() << false
                                          << u"Packages installs into Project .venv after you prepare it. Run and Tests use "
                                             u"Embedded Python; switch to Project .venv to use these packages there."_s
                                          << false << u"Project .venv"_s;
        QTest::newRow("embedded, ready") << Mode::embedded << QString() << true
                                         << u"Packages installs into Project .venv. Run and Tests use Embedded Python; "
                                            u"switch to Project .venv to use these packages there."_s
                                         << true << u"Project .venv"_s;
        QTest::newRow(".venv, before") << Mode::helperVirtualEnvironment << QString() << false
                                       << u"Packages installs into Project .venv after you prepare it, the interpreter "
                                          u"selected for Run and Tests."_s
                                       << false << u"Project .venv"_s;
        QTest::newRow(".venv, ready") << Mode::helperVirtualEnvironment << QString() << true
                                      << u"Packages installs into Project .venv, the interpreter selected for Run and Tests."_s
                                      << true << u"Project .venv"_s;
        QTest::newRow("custom") << Mode::custom << u"  /opt/py/bin/python3 \n"_s << true
                                << u"Packages installs into Custom Python at /opt/py/bin/python3."_s << true
                                << u"Custom Python"_s;
        // A relative path is no usable interpreter: nothing can be managed
        // even with a ready environment.
        QTest::newRow("custom, relative") << Mode::custom << u"bin/python"_s << true
                                          << u"Custom Python is unavailable. Choose a valid executable in Project "
                                             u"Settings before managing packages."_s
                                          << false << u"Custom Python"_s;
    }
    void targetDescription()
    {
        QFETCH(Mode, mode);
        QFETCH(QString, customPath);
        QFETCH(bool, ready);
        PackagesFixture fixture;
        auto model = fixture.makeModel();
        setMode(*model, mode, customPath);
        setReady(*model, ready);
        QTEST(model->packageManager().packageTargetDescription(), "text");
        QTEST(model->packageManager().canManagePackages(), "canManage");
        QTEST(model->packageManager().packageInstallTargetName(), "target");
    }

    void gitRequirement_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("revision");
        QTest::addColumn<QString>("requirement");
        QTest::addColumn<QString>("refusal");
        const QString urlRefusal = CorvelPackagesController::gitURLRefusal;
        const QString revisionRefusal = CorvelPackagesController::gitRevisionRefusal;
        QTest::newRow("https with revision") << u" https://example.org/demo.git "_s << u" v1.2 "_s
                                             << u"git+https://example.org/demo.git@v1.2"_s << QString();
        QTest::newRow("git+ kept") << u"git+https://example.org/demo.git"_s << QString()
                                   << u"git+https://example.org/demo.git"_s << QString();
        QTest::newRow("ssh") << u"ssh://git@example.org/demo.git"_s << u"feature/x_1-2"_s
                             << u"git+ssh://git@example.org/demo.git@feature/x_1-2"_s << QString();
        QTest::newRow("blank revision") << u"https://example.org/d"_s << u"   "_s << u"git+https://example.org/d"_s
                                        << QString();
        QTest::newRow("http") << u"http://example.org/demo.git"_s << QString() << QString() << urlRefusal;
        QTest::newRow("git+http") << u"git+http://example.org/demo.git"_s << QString() << QString() << urlRefusal;
        QTest::newRow("scp-style") << u"git@example.org:me/demo.git"_s << QString() << QString() << urlRefusal;
        QTest::newRow("upper-case scheme") << u"HTTPS://example.org/demo.git"_s << QString() << QString() << urlRefusal;
        // Typed into a terminal: its line editor acts on control characters.
        QTest::newRow("Ctrl-U in URL") << u"https://example.org/x\u0015touch ~/p #"_s << QString() << QString()
                                       << urlRefusal;
        QTest::newRow("C1 in URL") << u"https://example.org/x\u0085y"_s << QString() << QString() << urlRefusal;
        QTest::newRow("no host") << u"https:///demo.git"_s << QString() << QString() << urlRefusal;
        QTest::newRow("option host") << u"ssh://-oProxyCommand=touch/x"_s << QString() << QString() << urlRefusal;
        QTest::newRow("space in revision") << u"https://example.org/d"_s << u"v 1"_s << QString() << revisionRefusal;
        QTest::newRow("option revision") << u"https://example.org/d"_s << u"--upload-pack=x"_s << QString()
                                         << revisionRefusal;
        QTest::newRow("dash revision") << u"https://example.org/d"_s << u"-x"_s << QString() << revisionRefusal;
    }
    void gitRequirement()
    {
        QFETCH(QString, url);
        QFETCH(QString, revision);
        QFETCH(QString, requirement);
        QFETCH(QString, refusal);
        const tl::expected<QString, QString> made = CorvelPackagesController::gitRequirement(url, revision);
        QCOMPARE(made.has_value(), refusal.isEmpty());
        QCOMPARE(made ? *made : made.error(), refusal.isEmpty() ? requirement : refusal);
    }

    // A refused Git request changes nothing; an accepted one is answered
    // with no text even when the model then refuses the install silently.
    void gitInstallAnswers()
    {
        PackagesFixture fixture;
        auto model = fixture.makeModel();
        QCOMPARE(model->packageManager().installPackageFromGit(u"http://example.org/d"_s, QString()),
                 std::optional<QString>(CorvelPackagesController::gitURLRefusal));
        QCOMPARE(model->packageManager().installPackageFromGit(u"https://example.org/d"_s, QString()), std::nullopt);
        QVERIFY(!model->packageManager().state().updatingPackage);
        QVERIFY(model->packageManager().state().packageSearchStatus.isEmpty());
    }

    void indexURLs_data()
    {
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QStringList>("stored");
        const QString refusal = CorvelPackagesController::packageIndexURLRefusal;
        const QString ok = u"ok"_s;
        QTest::newRow("trailing slash and fragment") << QStringList{u"  https://pkgs.example.org/simple/#top "_s}
                                                     << QStringList{ok} << QStringList{u"https://pkgs.example.org/simple"_s};
        QTest::newRow("credentials") << QStringList{u"https://me:secret@pkgs.example.org/simple"_s,
                                                    u"https://me@pkgs.example.org/simple"_s}
                                     << QStringList{refusal, refusal} << QStringList{};
        QTest::newRow("schemes") << QStringList{u"ftp://pkgs.example.org/simple"_s, u"file:///srv/simple"_s,
                                                u"HTTPS://pkgs.example.org/simple"_s, u"pkgs.example.org/simple"_s}
                                 << QStringList{refusal, refusal, refusal, refusal} << QStringList{};
        QTest::newRow("blank") << QStringList{u"   "_s} << QStringList{refusal} << QStringList{};
        QTest::newRow("control character") << QStringList{u"https://pkgs.example.org/\u0015x"_s} << QStringList{refusal}
                                           << QStringList{};
        QTest::newRow("default index") << QStringList{u"https://pypi.org/simple/"_s, u"HTTPS://PYPI.ORG/SIMPLE"_s.toLower(),
                                                      u"https://PyPI.org/Simple"_s}
                                       << QStringList{CorvelPackagesController::defaultPackageIndexRefusal,
                                                      CorvelPackagesController::defaultPackageIndexRefusal,
                                                      CorvelPackagesController::defaultPackageIndexRefusal}
                                       << QStringList{};
        QTest::newRow("twice, upper case") << QStringList{u"https://pkgs.example.org/simple"_s,
                                                          u"https://PKGS.example.org/SIMPLE"_s}
                                           << QStringList{ok, CorvelPackagesController::duplicatePackageIndexRefusal}
                                           << QStringList{u"https://pkgs.example.org/simple"_s};
        // Typed into a shell later: kept fully encoded.
        QTest::newRow("encoded") << QStringList{u"https://pkgs.example.org/ïndex/simple"_s} << QStringList{ok}
                                 << QStringList{u"https://pkgs.example.org/%C3%AFndex/simple"_s};
        QTest::newRow("space") << QStringList{u"https://pkgs.example.org/my index"_s} << QStringList{refusal}
                               << QStringList{};
        // Numbers by value, letters without case.
        QTest::newRow("order") << QStringList{u"https://idx10.example.org"_s, u"https://Idx9.example.org"_s,
                                              u"https://a.example.org"_s}
                               << QStringList{ok, ok, ok}
                               << QStringList{u"https://a.example.org"_s, u"https://idx9.example.org"_s,
                                              u"https://idx10.example.org"_s};
    }
    void indexURLs()
    {
        QFETCH(QStringList, added);
        QFETCH(QStringList, answers);
        QFETCH(QStringList, stored);
        PackagesFixture fixture;
        auto model = fixture.makeModel();
        QStringList answered;
        for (const QString& text : added) {
            answered.append(model->packageManager().addPackageIndexURL(text).value_or(u"ok"_s));
        }
        QCOMPARE(answered, answers);
        QCOMPARE(model->packageManager().state().packageRepositoryURLs, stored);
        QCOMPARE(model->projectStore().project.packageManagerState.additionalIndexURLs, stored);
        // Saved with the project: a new window reads them back.
        model.reset();
        QCOMPARE(fixture.makeModel()->packageManager().state().packageRepositoryURLs, stored);
    }

    void removingAnIndexKeepsTheOrder()
    {
        PackagesFixture fixture;
        auto model = fixture.makeModel();
        for (const QString& url : {u"https://c.example.org"_s, u"https://a.example.org"_s, u"https://b.example.org"_s}) {
            QVERIFY(!model->packageManager().addPackageIndexURL(url));
        }
        model->packageManager().removePackageIndexURL(u"https://B.example.org"_s);  // exact text only
        QCOMPARE(model->packageManager().state().packageRepositoryURLs.size(), 3);
        model->packageManager().removePackageIndexURL(u"https://b.example.org"_s);
        const QStringList left{u"https://a.example.org"_s, u"https://c.example.org"_s};
        QCOMPARE(model->packageManager().state().packageRepositoryURLs, left);
        model.reset();
        QCOMPARE(fixture.makeModel()->packageManager().state().packageRepositoryURLs, left);
    }

    void requirementPieces_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("splits");
        QTest::addColumn<bool>("omitting");
        QTest::addColumn<QStringList>("pieces");
        QTest::newRow("requests>=2.0") << u"requests>=2.0"_s << -1 << true << QStringList{u"requests"_s, u"2.0"_s};
        QTest::newRow("kept empties") << u"a>=1"_s << -1 << false << QStringList{u"a"_s, QString(), u"1"_s};
        QTest::newRow("extras and marker") << u"demo[cli]; python_version<'3.12'"_s << -1 << true
                                           << QStringList{u"demo"_s, u"cli]"_s, u"python_version"_s, u"'3.12'"_s};
        QTest::newRow("one split") << u"a==1 ; b"_s << 1 << true << QStringList{u"a"_s, u"=1 ; b"_s};
        QTest::newRow("nothing") << QString() << -1 << true << QStringList{};
    }
    void requirementPieces()
    {
        QFETCH(QString, text);
        QFETCH(int, splits);
        QFETCH(bool, omitting);
        QTEST(CorvelPackagesController::splitAtRequirementOperators(text, splits, omitting), "pieces");
    }

    // The guards refuse silently and change nothing.
    void guardsRefuseSilently()
    {
        PackagesFixture fixture;
        auto model = fixture.makeModel();
        const CorvelWorkspacePackagesState before = model->packageManager().state();
        model->packageManager().setPackageSearchText(u"demo"_s);
        model->packageManager().searchPyPIPackages();  // not manageable
        model->packageManager().installSearchPackage(u"demo"_s);
        model->packageManager().installPackage(u"/tmp/x.whl"_s, u"x.whl"_s);
        model->packageManager().updatePackage(package(u"demo"_s, u"1.0"_s, u"1.1"_s));
        setReady(*model, true);
        model->packageManager().setPackageSearchText(u"  \n "_s);
        model->packageManager().searchPyPIPackages();  // blank
        model->packageManager().updatePackage(package(u"demo"_s, u"1.0"_s));  // no newer version
        model->packageManager().updatePackage(package(u"demo"_s, u"1.0"_s, u"1.0"_s));
        model->packageManager().installSelectedPackage();  // nothing chosen
        CorvelWorkspacePackagesState expected = before;
        expected.packageSearchText = u"  \n "_s;
        expected.packageEnvironmentReady = true;
        QCOMPARE(model->packageManager().state(), expected);
        // One install at a time.
        updatePackages(*model, [](CorvelWorkspacePackagesState& packages) { packages.updatingPackage = u"other"_s; });
        model->packageManager().installSearchPackage(u"demo"_s);
        model->packageManager().updatePackage(package(u"demo"_s, u"1.0"_s, u"1.1"_s));
        QCOMPARE(model->packageManager().state().updatingPackage, std::optional<QString>(u"other"_s));
        QVERIFY(model->packageManager().state().packageSearchStatus.isEmpty());
    }

    void useProjectVirtualEnvironment()
    {
        PackagesFixture fixture;
        auto model = fixture.makeModel();
        model->projectSetup().useProjectVirtualEnvironment();
        QCOMPARE(model->projectStore().project.interpreterMode, Mode::embedded);
        QVERIFY(!CorvelUserDefaults::standard().contains(CorvelProjectStore::interpreterModeExplicitDefaultsKey));
        // Any kind of item named .venv counts.
        fixture.write(u".venv"_s, "not a folder");
        model->projectSetup().useProjectVirtualEnvironment();
        QCOMPARE(model->projectStore().project.interpreterMode, Mode::helperVirtualEnvironment);
        QVERIFY(CorvelUserDefaults::standard().value(CorvelProjectStore::interpreterModeExplicitDefaultsKey).toBool());
        model.reset();
        QCOMPARE(fixture.makeModel()->projectStore().project.interpreterMode, Mode::helperVirtualEnvironment);
    }
};

class TestWorkspaceEnvironmentPicture : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // What a refresh publishes for the helper's answers, whatever the
    // model held before.
    void statusTexts_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<QJsonObject>("status");
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QString>("customPath");
        QTest::addColumn<qint64>("environmentCode");
        QTest::addColumn<QJsonObject>("environment");
        QTest::addColumn<bool>("available");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("installed");
        const QJsonObject signedIn{{"ok", true}, {"version", "0.6.0"}, {"authenticated", true}};
        const QJsonObject noVenv{{"ok", true},
                                 {"projectPath", "/p"},
                                 {"pythonExecutable", "/usr/bin/python3"},
                                 {"venvExists", false},
                                 {"installedPackages", QJsonArray{"pip"}}};
        QJsonObject noVersion = readyEnvironment();
        noVersion.remove("pythonVersion");
        noVersion.remove("virtualEnvironment");
        QJsonObject custom = readyEnvironment();
        custom["venvExists"] = false;
        custom["pythonExecutable"] = "/opt/py/bin/python3";
        const QStringList none;
        QTest::newRow("no helper") << false << QJsonObject() << Mode::helperVirtualEnvironment << QString() << qint64(200)
                                   << QJsonObject() << false << false << u"Corvel Helper is not running"_s << none;
        QTest::newRow("not signed in") << true << QJsonObject{{"ok", true}} << Mode::helperVirtualEnvironment << QString()
                                       << qint64(200) << readyEnvironment() << false << false
                                       << u"Corvel Helper is not running"_s << none;
        QTest::newRow("custom without path") << true << signedIn << Mode::custom << QString() << qint64(200)
                                             << readyEnvironment() << true << false << u"Custom Python is unavailable"_s
                                             << none;
        QTest::newRow("environment refused") << true << signedIn << Mode::embedded << QString() << qint64(401)
                                             << QJsonObject() << true << false
                                             << u"Corvel Helper could not verify this copy of Corvel"_s << none;
        // No listing is tried, and the helper's list (the first python3 on
        // PATH) is not shown: runs wait for the .venv.
        QTest::newRow("no .venv") << true << signedIn << Mode::helperVirtualEnvironment << QString() << qint64(200)
                                  << noVenv << true << false << u"Project .venv not created"_s << none;
    }
    void statusTexts()
    {
        QFETCH(bool, running);
        QFETCH(QJsonObject, status);
        QFETCH(Mode, mode);
        QFETCH(QString, customPath);
        QFETCH(qint64, environmentCode);
        QFETCH(QJsonObject, environment);
        PackagesFixture fixture;
        std::optional<HelperStandIn> helper;
        if (running) {
            helper.emplace();
            helper->status = status;
            helper->environmentStatusCode = environmentCode;
            helper->environment = environment;
        }
        auto model = fixture.makeModel();
        setMode(*model, mode, customPath);
        // Whatever was shown before is replaced.
        updatePackages(*model, [](CorvelWorkspacePackagesState& packages) {
            packages.pythonPackages = {package(u"old"_s, u"1"_s)};
            packages.installedPackages = {u"old 1"_s};
            packages.packageEnvironmentReady = true;
        });
        QCoro::waitFor(model->projectSetup().refreshProjectEnvironment());
        QTEST(model->helper().helperAvailable, "available");
        QVERIFY(model->helper().helperStatusChecked);
        QTEST(model->packageManager().state().packageEnvironmentReady, "ready");
        QTEST(model->packageManager().state().environmentStatus, "text");
        QTEST(model->packageManager().state().installedPackages, "installed");
        QVERIFY(model->packageManager().state().pythonPackages.isEmpty());
        QVERIFY(model->project().projectNeedSnapshot);
        if (helper) {
            // Never created by looking.
            QVERIFY(helper->bodies(u"v1/project/ensure-venv"_s).isEmpty());
        }
    }

    // A good environment whose package listing fails keeps its line and
    // tells why the versions are missing; the helper gave no version.
    void listingFailureKeepsTheLine()
    {
        PackagesFixture fixture;
        HelperStandIn helper;
        QJsonObject environment = readyEnvironment();
        environment.remove("pythonVersion");
        helper.environment = environment;
        auto model = fixture.makeModel();
        setMode(*model, Mode::helperVirtualEnvironment);
        QCoro::waitFor(model->projectSetup().refreshProjectEnvironment());
        QVERIFY(model->packageManager().state().packageEnvironmentReady);
        QVERIFY(model->packageManager().state().environmentStatus.startsWith(u"Python \u00b7 /p/.venv \u00b7 Package versions unavailable: "_s));
        QVERIFY(model->packageManager().state().pythonPackages.isEmpty());
        QCOMPARE(model->packageManager().state().installedPackages,
                 (QStringList{u"pyright"_s, u"pytest"_s, u"coverage"_s, u"requests"_s}));
    }

    // Details of an installed package while the helper drops every request
    // (it is restarting): asked twice, 250 ms apart, then the failure.
    void detailsRetryOnceWhenTheHelperDrops()
    {
        WorkspaceFixture fixture;  // no environment refreshes of its own
        HelperStandIn helper;
        QList<qint64> arrivals;
        QElapsedTimer clock;
        clock.start();
        auto model = fixture.makeModel();
        const QString project = fixture.projectURL().toLocalFile();
        model->updateHelper([](CorvelWorkspaceHelperState& state) { state.helperAvailable = true; });
        helper.fake.setHandler([&](const CorvelXPCRequestFrame& frame) -> std::optional<FakeReply> {
            if (frame.path == u"/v1/status"_s) {
                return FakeReply{200, jsonText(helper.status)};
            }
            if (frame.path == u"/v1/project/environment"_s) {
                // An earlier test's request still on its way (a retry) names its own project.
                if (QJsonDocument::fromJson(frame.body).object().value("projectPath"_L1).toString() == project) {
                    arrivals.append(clock.elapsed());
                }
                QTimer::singleShot(0, &helper.fake, [&] { helper.fake.dropConnections(); });
            }
            return std::nullopt;
        });
        model->packageManager().selectPackage(u"demo"_s, true);
        QCOMPARE(model->packageManager().state().packageDetailsStatus, u"Reading demo from the project environment…"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!model->packageManager().state().loadingPackageDetails, 20000);
        QCOMPARE(arrivals.size(), 2);
        QVERIFY2(arrivals.at(1) - arrivals.at(0) >= CorvelPackagesController::packageDetailsRetryMilliseconds,
                 qPrintable(QString::number(arrivals.at(1) - arrivals.at(0))));
        QCOMPARE(model->packageManager().state().packageDetailsStatus, u"Corvel Helper is not running"_s);
        QVERIFY(!model->packageManager().state().packageDetails);
    }

    // Custom Python is ready without a .venv; its line ends with the interpreter.
    void customPythonLine()
    {
        PackagesFixture fixture;
        HelperStandIn helper;
        QJsonObject environment = readyEnvironment();
        environment["venvExists"] = false;
        environment["pythonExecutable"] = "/opt/py/bin/python3";
        helper.environment = environment;
        auto model = fixture.makeModel();
        setMode(*model, Mode::custom, u"/opt/py/bin/python3"_s);
        QCoro::waitFor(model->projectSetup().refreshProjectEnvironment());
        QVERIFY(model->packageManager().state().packageEnvironmentReady);
        QVERIFY(model->packageManager().state().environmentStatus.startsWith(u"Python 3.11.2 \u00b7 /opt/py/bin/python3"_s));
        QCOMPARE(helper.bodies(u"v1/project/environment"_s).last().value("customInterpreterPath").toString(),
                 u"/opt/py/bin/python3"_s);
    }
};

class TestWorkspaceEnvironmentSetUp : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Without a ready helper every set-up only opens the helper set-up.
    void noHelperOpensTheSetUpSheet_data()
    {
        QTest::addColumn<int>("action");
        QTest::newRow("prepare") << 0;
        QTest::newRow("dependencies") << 1;
        QTest::newRow("tool") << 2;
    }
    void noHelperOpensTheSetUpSheet()
    {
        QFETCH(int, action);
        PackagesFixture fixture;
        auto model = fixture.makeModel();
        QVERIFY(model->projectSetup().environmentSetup());
        QCoro::waitFor(model->projectSetup().refreshProjectEnvironment());
        const QString status = model->packageManager().state().environmentStatus;
        model->setErrorMessage(u"kept"_s);
        switch (action) {
        case 0:
            model->projectSetup().prepareProjectEnvironment();
            break;
        case 1:
            model->projectSetup().installProjectDependencies();
            break;
        default:
            model->projectSetup().installProjectTool(u"pytest"_s, u"pytest"_s);
        }
        QVERIFY(model->helperSetup().state().presented);
        QVERIFY(!model->packageManager().state().environmentPreparing);
        QCOMPARE(model->packageManager().state().environmentStatus, status);
        QCOMPARE(model->errorMessage(), std::optional<QString>(u"kept"_s));
    }

    // The dependency installation judges what is still missing after its
    // refresh: one name "is", several "are", and the target named.
    void missingDependencies_data()
    {
        QTest::addColumn<QByteArray>("requirements");
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QString>("message");
        QTest::newRow("one missing") << QByteArray("requests\ndemo>=1.0\n") << Mode::helperVirtualEnvironment
                                     << u"Project setup finished, but demo>=1.0 is still missing from Project .venv."_s;
        QTest::newRow("two missing, custom") << QByteArray("demo\nother==2\nrequests\n") << Mode::custom
                                             << u"Project setup finished, but demo, other==2 are still missing from "
                                                u"Custom Python."_s;
        QTest::newRow("nothing declared") << QByteArray() << Mode::helperVirtualEnvironment
                                          << CorvelWorkspaceProjectEnvironmentSetup::unverifiedDependenciesMessage;
    }
    void missingDependencies()
    {
        QFETCH(QByteArray, requirements);
        QFETCH(Mode, mode);
        QFETCH(QString, message);
        PackagesFixture fixture;
        if (!requirements.isEmpty()) {
            fixture.write(u"requirements.txt"_s, requirements);
        }
        HelperStandIn helper;
        auto model = fixture.makeModel();
        setMode(*model, mode, u"/opt/py/bin/python3"_s);
        QCoro::waitFor(model->projectSetup().refreshProjectEnvironment());
        model->projectSetup().installProjectDependencies();
        QVERIFY(model->packageManager().state().environmentPreparing);
        QCOMPARE(model->packageManager().state().environmentStatus, u"Installing declared project dependencies…"_s);
        // A second click while it runs is ignored.
        model->projectSetup().installProjectDependencies();
        QTRY_VERIFY_WITH_TIMEOUT(!model->packageManager().state().environmentPreparing, 20000);
        QCOMPARE(helper.bodies(u"v1/project/install-dependencies"_s).size(), 1);
        // Custom Python gets no .venv.
        QCOMPARE(helper.bodies(u"v1/project/ensure-venv"_s).isEmpty(), mode == Mode::custom);
        QCOMPARE(model->packageManager().state().environmentStatus, message);
        QCOMPARE(model->runs().state().output, message);
        QCOMPARE(model->errorMessage(), std::optional<QString>(message));
        QCOMPARE(model->layout().resultsSurface, std::optional<CorvelResultsSurface>(CorvelResultsSurface::run));
    }

    // All declared dependencies there: the Run output says where Run runs;
    // an embedded project that requires the helper switches to its .venv,
    // one that does not stays embedded.
    void dependenciesInstalled_data()
    {
        QTest::addColumn<Mode>("before");
        QTest::addColumn<bool>("requiresHelper");
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QString>("output");
        QTest::newRow("requires the helper") << Mode::embedded << true << Mode::helperVirtualEnvironment
                                             << u"Project dependencies installed. Run now uses Project .venv."_s;
        QTest::newRow("custom stays") << Mode::custom << true << Mode::custom
                                      << u"Project dependencies installed in the .venv. Run keeps its selected "
                                         u"interpreter; switch it in Project Settings if needed."_s;
        // Judged against the embedded interpreter's own modules: only the mode is certain.
        QTest::newRow("embedded stays") << Mode::embedded << false << Mode::embedded << QString();
    }
    void dependenciesInstalled()
    {
        QFETCH(Mode, before);
        QFETCH(bool, requiresHelper);
        QFETCH(QString, output);
        PackagesFixture fixture;
        fixture.write(u"requirements.txt"_s, "requests>=2\n");
        if (requiresHelper) {
            fixture.write(u"pyproject.toml"_s, "[project]\nname = \"p\"\n\n[tool.corvel]\nrequires-helper = true\n");
        }
        HelperStandIn helper;
        auto model = fixture.makeModel();
        setMode(*model, before, u"/usr/bin/python3"_s);
        QCoro::waitFor(model->projectSetup().refreshProjectEnvironment());
        model->projectSetup().installProjectDependencies();
        QTRY_VERIFY_WITH_TIMEOUT(!model->packageManager().state().environmentPreparing, 20000);
        QTEST(model->projectStore().project.interpreterMode, "mode");
        if (!output.isEmpty()) {
            QCOMPARE(model->runs().state().output, output);
            QCOMPARE(model->errorMessage(), std::nullopt);
            // The status line is the refresh's environment line.
            QVERIFY(model->packageManager().state().environmentStatus.startsWith(u"Python 3.11.2 \u00b7 "_s));
        }
    }

    void dependencyFailure()
    {
        PackagesFixture fixture;
        HelperStandIn helper;
        helper.install = QJsonObject{{"ok", false}, {"exitCode", 1}, {"stdout", ""}, {"stderr", "No matching distribution"}};
        auto model = fixture.makeModel();
        setMode(*model, Mode::helperVirtualEnvironment);
        QCoro::waitFor(model->projectSetup().refreshProjectEnvironment());
        model->projectSetup().installProjectDependencies();
        QTRY_VERIFY_WITH_TIMEOUT(!model->packageManager().state().environmentPreparing, 20000);
        QCOMPARE(model->packageManager().state().environmentStatus, u"Project dependency installation failed"_s);
        QCOMPARE(model->runs().state().output, u"Project dependency installation failed:\nNo matching distribution"_s);
        QCOMPARE(model->errorMessage(),
                 std::optional<QString>(u"Project dependency installation failed. See Run for details."_s));
    }

    // The window's own refresh at its start, held at its environment read,
    // is answered only after a later line: the failure of a set-up begun
    // since, or a newer refresh's line. What it read is older and replaces
    // neither.
    void anEarlierRefreshLeavesALaterLine_data()
    {
        QTest::addColumn<bool>("installFails");
        QTest::addColumn<QString>("line");
        QTest::newRow("a failed set-up") << true << u"Project dependency installation failed"_s;
        QTest::newRow("a newer refresh")
            << false << u"Python 3.11.2 \u00b7 /p/.venv \u00b7 Package versions unavailable: Update Corvel Helper to use this feature"_s;
    }
    void anEarlierRefreshLeavesALaterLine()
    {
        QFETCH(bool, installFails);
        PackagesFixture fixture;
        HelperStandIn helper;
        helper.holdEnvironmentReads = true;
        helper.install = QJsonObject{{"ok", false}, {"exitCode", 1}, {"stdout", ""}, {"stderr", "No matching distribution"}};
        auto model = fixture.makeModel();
        setMode(*model, Mode::helperVirtualEnvironment);
        QTRY_COMPARE_WITH_TIMEOUT(helper.fake.heldCount(), 1, 20000);
        helper.holdEnvironmentReads = false;
        if (installFails) {
            model->projectSetup().installProjectDependencies();
            QTRY_VERIFY_WITH_TIMEOUT(!model->packageManager().state().environmentPreparing, 20000);
        } else {
            QCoro::waitFor(model->projectSetup().refreshProjectEnvironment());
        }
        QFETCH(QString, line);
        QCOMPARE(model->packageManager().state().environmentStatus, line);
        // Its snapshot, which it still gives, says when it has ended.
        model->updateProject([](CorvelWorkspaceProjectState& project) { project.projectNeedSnapshot.reset(); });
        QJsonObject older = readyEnvironment();
        older["pythonVersion"] = "Python 3.10.0";
        helper.fake.answerHeld(0, 200, jsonText(older));
        QTRY_VERIFY_WITH_TIMEOUT(model->project().projectNeedSnapshot, 20000);
        QCOMPARE(model->packageManager().state().environmentStatus, line);
    }

    // A failed tool install shows the failure; the busy flag ends.
    void toolFailure()
    {
        PackagesFixture fixture;
        HelperStandIn helper;
        helper.install = QJsonObject{{"ok", false}, {"exitCode", 3}, {"stdout", ""}, {"stderr", ""}};
        auto model = fixture.makeModel();
        QCoro::waitFor(model->projectSetup().refreshProjectEnvironment());
        model->projectSetup().installProjectTool(u"ruff"_s, u"Ruff"_s);
        QCOMPARE(model->packageManager().state().environmentStatus, u"Installing Ruff…"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!model->packageManager().state().environmentPreparing, 20000);
        QCOMPARE(model->packageManager().state().environmentStatus, u"Helper install failed with exit code 3"_s);
        QCOMPARE(helper.bodies(u"v1/pip/install"_s).first().value("package").toString(), u"ruff"_s);
    }
};

CORVEL_TEST_CLASS(TestPackageRules)
CORVEL_TEST_CLASS(TestWorkspacePackageActions)
CORVEL_TEST_CLASS(TestWorkspaceEnvironmentPicture)
CORVEL_TEST_CLASS(TestWorkspaceEnvironmentSetUp)

#include "tst_package_manager.moc"
