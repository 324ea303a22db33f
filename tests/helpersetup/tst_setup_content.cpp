// What the set-up sheet shows for a state: the helper step's situation and
// detail, its trailing element, the project steps and banners, the header,
// the footer's primary action with its label and help; and the helper
// status wording of the project views.
#include "CorvelTest.h"

#include "SetupTestSupport.h"

#include "CorvelHelperSetupState.h"
#include "CorvelHelperStatusPresentation.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

using Content = CorvelHelperSetupSheetContent;
using Situation = Content::HelperSituation;
using Action = Content::PrimaryAction;
using Trailing = Content::HelperTrailing;

// A state written as a chain of its parts.
struct Given {
    // Setters change this state in place and return the same object. Parts can be chained in any
    // order unless they write the same field, where the last one wins.
    CorvelHelperSetupState state;

    // The last part of the path is the name the header shows: "/home/u/demo" appears as "demo".
    Given& project(const QString& path = u"/home/u/demo"_s)
    {
        state.projectURL = QUrl::fromLocalFile(path);
        return *this;
    }
    Given& required(const QString& version)
    {
        state.requiredVersion = version;
        return *this;
    }
    Given& capability(const QString& name)
    {
        state.requiredCapability = name;
        return *this;
    }
    // Marks the helper as verified too, so unverified has to come after it in a chain. A nullopt
    // version stands for a helper that runs without telling its version.
    Given& running(const std::optional<QString>& version)
    {
        state.helperAvailable = true;
        state.helperVersion = version;
        state.helperVerified = true;
        return *this;
    }
    Given& unverified()
    {
        // An explicit false means that verification failed. Leaving the field alone means
        // undetermined, which the helper step shows as missing instead.
        state.helperVerified = false;
        return *this;
    }
    Given& release(const QString& version)
    {
        state.latestRelease = helperRelease(version);
        return *this;
    }
    // The two stages of a finished download: ready to open, or already opened and waiting for the
    // user.
    Given& verifiedDownload(bool opened)
    {
        state.verifiedInstallerReady = true;
        state.installer.hasOpenedInstaller = opened;
        return *this;
    }
    Given& environment(bool exists)
    {
        state.projectEnvironmentExists = exists;
        return *this;
    }
    Given& tools(bool ready)
    {
        state.editorToolsReady = ready;
        return *this;
    }
    // The installed count is what remains after the missing names: declared(2) gives 2 of 2, and 8
    // with seven missing gives 1 of 8.
    Given& declared(int count, const QStringList& missing = {})
    {
        state.declaredDependencyCount = count;
        // The cast is needed because size() is wider than int and braces do not allow narrowing.
        state.dependencyStatus = CorvelDependencyStatus{count, int(count - missing.size()), missing};
        return *this;
    }
    // The packages are known from the project, but nobody has compared them with the environment
    // yet.
    Given& declaredWithoutStatus(int count)
    {
        state.declaredDependencyCount = count;
        return *this;
    }
    // Covers the project's side alone; a complete set-up also takes project() and running().
    Given& ready()
    {
        return environment(true).tools(true).declared(2);
    }
    Given& failed()
    {
        state.setupFailed = true;
        return *this;
    }
    Given& checking()
    {
        state.isChecking = true;
        return *this;
    }
    // The progress is a fraction from 0 to 1. The busy flag is set with the phase, since the two
    // are separate fields.
    Given& downloading(double progress)
    {
        state.installer.isBusy = true;
        state.installer.isDownloading = true;
        state.installer.progress = progress;
        return *this;
    }
    Given& verifying()
    {
        state.installer.isBusy = true;
        state.installer.isVerifying = true;
        return *this;
    }
    // Lets Content::make take a chain directly. Data rows still convert by name, because the
    // stream operator of a test row deduces its type and would otherwise record a Given in a
    // column declared for the state.
    operator CorvelHelperSetupState() const { return state; }
};

const QString kMissingDetail =
    u"Choose where to save the Helper package. Corvel verifies it and starts the Helper installer; "
    u"complete it, then return here and click Check Again."_s;

}  // namespace

// These stand outside the unnamed namespace because the macro specialises a template of the global
// namespace. The optional types among the columns are declared in SetupTestSupport.h.
Q_DECLARE_METATYPE(CorvelHelperSetupState)
Q_DECLARE_METATYPE(Content::HelperSituation)
Q_DECLARE_METATYPE(Content::PrimaryAction)
Q_DECLARE_METATYPE(Content::HelperTrailing)

class TestSetupContent : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The four answers are independent: whether the running helper is new enough, whether the
    // release would be, whether an update is on offer, and whether nothing is left to do.
    void derivedValues_data()
    {
        QTest::addColumn<CorvelHelperSetupState>("state");
        QTest::addColumn<bool>("meets");
        QTest::addColumn<bool>("stableSatisfies");
        QTest::addColumn<bool>("updateAvailable");
        QTest::addColumn<bool>("complete");

        // With nothing required, the stable channel satisfies the requirement even though no
        // release is known; with no release there is also no update.
        QTest::newRow("no required version: any running helper meets it")
            << CorvelHelperSetupState(Given().running(u"0.1.0"_s)) << true << true << false << false;
        // Compared as text, "0.10.0" would sort before "0.9.5", since 1 comes before 9; compared
        // as numbers, 10 is above 9. The release equals the running version, so no update is
        // offered.
        QTest::newRow("0.10.0 meets 0.9.5 (numbers, not text)")
            << CorvelHelperSetupState(Given().running(u"0.10.0"_s).required(u"0.9.5"_s).release(u"0.10.0"_s)) << true
            << true << false << false;
        // 0.9.4 is below the required 0.9.5, while 0.9.6 is above both the requirement and the
        // running version, so the first answer is false and the next two are true.
        QTest::newRow("0.9.4 is below 0.9.5; the release 0.9.6 satisfies it")
            << CorvelHelperSetupState(Given().running(u"0.9.4"_s).required(u"0.9.5"_s).release(u"0.9.6"_s)) << false
            << true << true << false;
        // Neither a helper nor a release is there to meet 0.3.7, so both comparisons fail instead
        // of passing for want of a version.
        QTest::newRow("no version under a required one")
            << CorvelHelperSetupState(Given().required(u"0.3.7"_s)) << false << false << false << false;
        // No version is required, so the helper still meets the requirement; the blank version
        // matters just for the update.
        QTest::newRow("a blank version counts as older than any release")
            << CorvelHelperSetupState(Given().running(u" "_s).release(u"0.1"_s)) << true << true << true << false;
        QTest::newRow("set up") << CorvelHelperSetupState(Given().project().running(u"0.6.0"_s).ready()) << true
                                << true << false << true;
        // Same parts as the row above plus the failure, so the last column alone changes.
        QTest::newRow("set up but the last preparation failed")
            << CorvelHelperSetupState(Given().project().running(u"0.6.0"_s).ready().failed()) << true << true << false
            << false;
        // A running check may still alter the picture, so completion is held back until it ends.
        QTest::newRow("set up while a check runs")
            << CorvelHelperSetupState(Given().project().running(u"0.6.0"_s).ready().checking()) << true << true
            << false << false;
        QTest::newRow("no declared dependencies and no status: ready with the tools")
            << CorvelHelperSetupState(Given().project().running(u"0.6.0"_s).environment(true).tools(true)) << true
            << true << false << true;
        // The counterpart of the row above: with one package declared, a missing status means
        // unknown and must not pass as installed.
        QTest::newRow("declared dependencies but no status yet")
            << CorvelHelperSetupState(
                   Given().project().running(u"0.6.0"_s).environment(true).tools(true).declaredWithoutStatus(1))
            << true << true << false << false;
        // ready() fills in the environment, tools and packages, but without project() they do not
        // count.
        QTest::newRow("without a project nothing is complete")
            << CorvelHelperSetupState(Given().running(u"0.6.0"_s).ready()) << true << true << false << false;
    }
    void derivedValues()
    {
        QFETCH(CorvelHelperSetupState, state);
        // QTEST reads the expected value from the named column itself, so the state is the one
        // column that needs a variable.
        QTEST(state.helperMeetsRequiredVersion(), "meets");
        QTEST(state.stableReleaseSatisfiesRequirement(), "stableSatisfies");
        QTEST(state.isHelperUpdateAvailable(), "updateAvailable");
        QTEST(state.isSetupComplete(), "complete");
    }

    // The tools are ready when pytest, coverage and one of the two type checkers, pyright or
    // basedpyright, are listed. The capital in "Pytest" shows that case does not matter.
    void editorTools_data()
    {
        QTest::addColumn<QStringList>("packages");
        QTest::addColumn<bool>("ready");
        QTest::newRow("Pytest, coverage and basedpyright") << QStringList{u"Pytest"_s, u"coverage"_s, u"basedpyright"_s}
                                                           << true;
        QTest::newRow("pyright") << QStringList{u"pytest"_s, u"coverage"_s, u"pyright"_s} << true;
        // Names must match as a whole: the plugin pytest_cov does not stand in for coverage.
        QTest::newRow("pytest_cov is not coverage") << QStringList{u"pytest"_s, u"pytest_cov"_s, u"pyright"_s} << false;
        QTest::newRow("no type checker") << QStringList{u"pytest"_s, u"coverage"_s} << false;
        QTest::newRow("nothing") << QStringList{} << false;
    }
    void editorTools()
    {
        QFETCH(QStringList, packages);
        QTEST(CorvelHelperSetupState::hasEditorTools(packages), "ready");
    }

    void helperStep_data()
    {
        QTest::addColumn<CorvelHelperSetupState>("state");
        QTest::addColumn<Situation>("situation");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<bool>("done");

        // The update title goes with the two situations where a helper runs below the required
        // version. A helper that is ready keeps the install title, even when a newer release
        // exists.
        const QString install = u"Install the optional Helper"_s;
        const QString update = u"Update the optional Helper"_s;
        // Differs from the next row in the opened flag alone, which moves the situation from ready
        // to waiting.
        QTest::newRow("verified download ready")
            << CorvelHelperSetupState(Given().release(u"0.6.0"_s).verifiedDownload(false))
            << Situation::verifiedDownloadReady << install
            << u"The verified download is ready. Open the verified Helper installer to continue."_s << false;
        QTest::newRow("installer opened: waiting for the helper")
            << CorvelHelperSetupState(Given().release(u"0.6.0"_s).verifiedDownload(true))
            << Situation::waitingForHelper << install
            << u"Complete the installation in the Helper installer, then return here and choose Check Again."_s
            << false;
        // 0.4.0 is below 0.5.0 and the release 0.5.1 reaches it, so the text can point to a
        // download. The capability's name takes the place that "this feature" has in the next row.
        QTest::newRow("too old, stable update available")
            << CorvelHelperSetupState(
                   Given().running(u"0.4.0"_s).required(u"0.5.0"_s).capability(u"Project environments"_s).release(u"0.5.1"_s))
            << Situation::tooOldUpdateAvailable << update
            << u"Helper 0.4.0 is running, but Project environments requires version 0.5.0 or later. Download the "
               u"stable update, run the installer, then click Check Again."_s
            << false;
        // The release 0.4.9 is still below 0.5.0, so no download is promised. The missing version
        // is worded as "an older version".
        QTest::newRow("too old without a version, no stable update yet")
            << CorvelHelperSetupState(Given().running(std::nullopt).required(u"0.5.0"_s).release(u"0.4.9"_s))
            << Situation::tooOldNoStableUpdate << update
            << u"Helper an older version is running, but this feature requires version 0.5.0 or later. That version "
               u"has not reached the stable channel yet."_s
            << false;
        // Lacking release information changes the text but not the result: the step stays done.
        QTest::newRow("ready, no release information")
            << CorvelHelperSetupState(Given().running(u"0.6.0"_s)) << Situation::installedAndReady << install
            << u"The Helper is installed and ready. Release information is temporarily unavailable."_s << true;
        // Nothing is required and the release equals the running version, yet both are below 0.3,
        // so the note about the terminal replaces the words about being up to date.
        QTest::newRow("ready 0.2.9, release 0.2.9: the terminal needs 0.3")
            << CorvelHelperSetupState(Given().running(u"0.2.9"_s).release(u"0.2.9"_s)) << Situation::installedAndReady
            << install
            << u"The Helper is installed and ready. Terminal requires Helper 0.3 or later. The stable channel "
               u"currently provides version 0.2.9."_s
            << true;
        // An available update is mentioned without undoing the step.
        QTest::newRow("ready, newer release")
            << CorvelHelperSetupState(Given().running(u"0.6.0"_s).release(u"0.7.0"_s)) << Situation::installedAndReady
            << install << u"The Helper is installed and ready. Version 0.7.0 is available."_s << true;
        QTest::newRow("ready, up to date")
            << CorvelHelperSetupState(Given().running(u"0.6.0"_s).release(u"0.6.0"_s)) << Situation::installedAndReady
            << install << u"The Helper is installed and ready. Version 0.6.0 is up to date."_s << true;
        // The release is the same as in the row after it; the explicit failed verification alone
        // turns "missing" into "could not be verified".
        QTest::newRow("answered but not verified")
            << CorvelHelperSetupState(Given().unverified().release(u"0.6.0"_s)) << Situation::notVerified << install
            << u"The Helper could not be verified. Download and install it again, then return here and "
               u"click Check Again."_s
            << false;
        // ok true with `authenticated` absent: unavailable and undetermined, so missing.
        QTest::newRow("authenticated absent reads as missing")
            << CorvelHelperSetupState(Given().release(u"0.6.0"_s)) << Situation::missing << install << kMissingDetail
            << false;
    }
    // Exercises make as a whole, so a row checks both which situation was chosen and the wording
    // that goes with it.
    void helperStep()
    {
        QFETCH(CorvelHelperSetupState, state);
        const Content content = Content::make(state);
        QTEST(content.situation, "situation");
        QTEST(content.helperStep.title, "title");
        QTEST(content.helperStep.detail, "detail");
        QTEST(content.helperStep.done, "done");
    }

    // What the text column is compared with depends on the trailing element: a button label, a
    // percentage or the tag of the step.
    void helperTrailing_data()
    {
        QTest::addColumn<CorvelHelperSetupState>("state");
        QTest::addColumn<Trailing>("trailing");
        QTest::addColumn<QString>("text");

        QTest::newRow("running with a version") << CorvelHelperSetupState(Given().running(u"0.6.0"_s))
                                                << Trailing::runningTag << u"Running 0.6.0"_s;
        QTest::newRow("running without a version") << CorvelHelperSetupState(Given().running(std::nullopt))
                                                   << Trailing::runningTag << u"Running"_s;
        // With no release known there is nothing to download, so the element offers another check.
        QTest::newRow("too old, nothing on the stable channel")
            << CorvelHelperSetupState(Given().running(u"0.4.0"_s).required(u"0.5.0"_s)) << Trailing::checkForUpdateButton
            << u"Check for Update"_s;
        // The same state during a check keeps its button but changes the label; the test below
        // also expects it to be disabled.
        QTest::newRow("too old, checking")
            << CorvelHelperSetupState(Given().running(u"0.4.0"_s).required(u"0.5.0"_s).checking())
            << Trailing::checkForUpdateButton << u"Checking…"_s;
        // 0.995 is 99.5 percent, and the fraction is cut off. Rounding would show 100% before the
        // download has finished.
        QTest::newRow("downloading 0.995 shows 99") << CorvelHelperSetupState(Given().release(u"0.6.0"_s).downloading(0.995))
                                                    << Trailing::downloadProgress << u"99%"_s;
        // 0.29 times 100 is 28.999999999999996 in a double, so cutting off gives 28 and not 29.
        QTest::newRow("downloading 0.29") << CorvelHelperSetupState(Given().release(u"0.6.0"_s).downloading(0.29))
                                          << Trailing::downloadProgress << u"28%"_s;
        // The text is empty because this phase has no tag, which the test checks separately.
        QTest::newRow("verifying") << CorvelHelperSetupState(Given().release(u"0.6.0"_s).verifying())
                                   << Trailing::verifying << QString();
        QTest::newRow("verified") << CorvelHelperSetupState(Given().release(u"0.6.0"_s).verifiedDownload(true))
                                  << Trailing::verifiedLabel << u"Download verified — installer opened"_s;
        QTest::newRow("missing") << CorvelHelperSetupState(Given().release(u"0.6.0"_s)) << Trailing::downloadHint
                                 << u"Use the button below to download"_s;
    }
    void helperTrailing()
    {
        QFETCH(CorvelHelperSetupState, state);
        QFETCH(Trailing, trailing);
        QFETCH(QString, text);
        const Content content = Content::make(state);
        QCOMPARE(content.helperTrailing, trailing);
        // Picks the field that carries the text for this element, as the content keeps labels,
        // percentage and tag apart.
        switch (trailing) {
        case Trailing::checkForUpdateButton:
            QCOMPARE(content.checkForUpdateLabel, text);
            // The expectation comes from the state's own busy rule, so idle and checking rows
            // share one comparison.
            QCOMPARE(content.checkForUpdateEnabled, !state.isBusy());
            break;
        case Trailing::downloadProgress:
            QCOMPARE(u"%1%"_s.arg(content.downloadPercent), text);
            break;
        case Trailing::verifying:
            QVERIFY(!content.helperStep.tag);
            break;
        // The running tag, the verified label and the download hint all put their text in the
        // step's tag. The tag is optional, so its presence is checked before it is read.
        default:
            QVERIFY(content.helperStep.tag);
            QCOMPARE(content.helperStep.tag->text, text);
        }
    }

    // "Check Again" reads "Checking" without an ellipsis; the update
    // button "Checking…" with one.
    void checkingLabels()
    {
        const Content idle = Content::make(Given().running(u"0.6.0"_s));
        QCOMPARE(idle.checkAgainLabel, u"Check Again"_s);
        QVERIFY(idle.checkAgainEnabled);
        // A helper below the required version is used so that the update button's label applies
        // next to the one of Check Again.
        const Content checking = Content::make(Given().running(u"0.4.0"_s).required(u"0.5.0"_s).checking());
        QCOMPARE(checking.checkAgainLabel, u"Checking"_s);
        QCOMPARE(checking.checkForUpdateLabel, u"Checking…"_s);
        QVERIFY(!checking.checkAgainEnabled);
        QVERIFY(!checking.uninstallEnabled);
        // A check alone makes the content busy; no installer work is set in this state.
        QVERIFY(checking.busy);
    }

    // The symbol follows the project: the two rows with one expect the wand, the two without it
    // the box. The capability decides the title.
    void header_data()
    {
        QTest::addColumn<CorvelHelperSetupState>("state");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");

        // A required version without a capability is not mentioned; the subtitle names the project
        // instead.
        QTest::newRow("project demo, no capability")
            << CorvelHelperSetupState(Given().project(u"/home/u/demo"_s).required(u"0.3.7"_s)) << u"wand.and.stars"_s
            << u"Add Full Project Support"_s << u"Optional setup for demo; built-in Python remains available"_s;
        QTest::newRow("capability, no required version")
            << CorvelHelperSetupState(Given().project().capability(u"Project environments"_s)) << u"wand.and.stars"_s
            << u"Enable Project environments"_s
            << u"Project environments needs the optional Helper; built-in Python remains available"_s;
        // With both given, the version enters the subtitle and the remark about the built-in
        // Python is dropped.
        QTest::newRow("capability and required version")
            << CorvelHelperSetupState(Given().capability(u"Project run configurations"_s).required(u"0.5.0"_s))
            << u"shippingbox.and.arrow.backward"_s << u"Enable Project run configurations"_s
            << u"Project run configurations needs the optional Helper 0.5.0 or later"_s;
        QTest::newRow("no project") << CorvelHelperSetupState(Given()) << u"shippingbox.and.arrow.backward"_s
                                    << u"Add Full Project Support"_s
                                    << u"Optional features for larger projects; built-in Python remains available"_s;
    }
    void header()
    {
        QFETCH(CorvelHelperSetupState, state);
        const Content content = Content::make(state);
        QTEST(content.headerSymbol, "symbol");
        QTEST(content.title, "title");
        QTEST(content.subtitle, "subtitle");
        // Tied to the same completion rule that derivedValues checks, so the colour and the rule
        // cannot drift apart.
        QCOMPARE(content.headerColour, state.isSetupComplete() ? Content::Colour::green : Content::Colour::blue);
    }

    // An empty dependenciesTag means that no tag is expected. The banner travels as an int, so its
    // enum needs no metatype declaration.
    void projectSteps_data()
    {
        QTest::addColumn<CorvelHelperSetupState>("state");
        QTest::addColumn<QString>("environmentTag");
        QTest::addColumn<QString>("dependenciesDetail");
        QTest::addColumn<QString>("dependenciesTag");
        QTest::addColumn<int>("banner");

        // Builds a new chain per call, because the setters change their object. The lambda returns
        // by value, so the rows get a copy and not a reference to the temporary.
        const auto base = [] { return Given().project().running(u"0.6.0"_s); };
        // The environment is known to be absent, yet its tag speaks of the helper, which has to
        // come first. The tools known to be missing determine the dependencies text.
        QTest::newRow("helper missing: waiting") << CorvelHelperSetupState(Given().project().environment(false).tools(false))
                                                 << u"Waiting for Helper"_s
                                                 << u"Editor tools are not installed in this environment. Run setup again."_s
                                                 << QString() << int(Content::Banner::none);
        // Tools not read yet must not be reported as missing, so the text differs from the row
        // above.
        QTest::newRow("nothing read yet") << CorvelHelperSetupState(base()) << u"Created during setup"_s
                                          << u"This project does not declare additional dependencies."_s << QString()
                                          << int(Content::Banner::none);
        QTest::newRow("declared, not read yet")
            << CorvelHelperSetupState(base().declaredWithoutStatus(3)) << u"Created during setup"_s
            << u"Corvel will inspect and install the packages declared by this project."_s << QString()
            << int(Content::Banner::none);
        QTest::newRow("all installed") << CorvelHelperSetupState(base().ready()) << u"Created"_s
                                       << u"All 2 declared dependencies are installed."_s << u"Installed"_s
                                       << int(Content::Banner::environmentReady);
        // Five names are listed and the other two are counted, hence "+2 more". Seven of eight are
        // missing, which leaves one installed and the tag "1/8".
        QTest::newRow("missing seven")
            << CorvelHelperSetupState(base().environment(true).tools(true).declared(
                   8, {u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s, u"f"_s, u"g"_s}))
            << u"Created"_s
            << u"Missing: a, b, c, d, e, +2 more. Installation can take several minutes for large packages such as "
               u"PyTorch."_s
            << u"1/8"_s << int(Content::Banner::none);
        // Equal to the finished project except for the failure: the steps keep their results and
        // the banner alone reports it.
        QTest::newRow("previous setup failed") << CorvelHelperSetupState(base().ready().failed()) << u"Created"_s
                                               << u"All 2 declared dependencies are installed."_s << u"Installed"_s
                                               << int(Content::Banner::previousSetupFailed);
    }
    void projectSteps()
    {
        QFETCH(CorvelHelperSetupState, state);
        QFETCH(QString, dependenciesTag);
        const Content content = Content::make(state);
        QVERIFY(content.hasProjectSteps);
        QVERIFY(content.environmentStep.tag);
        QTEST(content.environmentStep.tag->text, "environmentTag");
        // Comparing with true makes an environment that was not read yet count like one that does
        // not exist.
        QCOMPARE(content.environmentStep.tag->semibold, state.projectEnvironmentExists == true);
        QTEST(content.dependenciesStep.detail, "dependenciesDetail");
        // A missing tag is turned into an empty text, which matches the empty column of the rows
        // without one.
        QCOMPARE(content.dependenciesStep.tag ? content.dependenciesStep.tag->text : QString(), dependenciesTag);
        QTEST(int(content.banner), "banner");
    }

    // Without a project: no steps 2 and 3, no banner, no project button.
    void withoutProject()
    {
        // Everything but the project is filled in. The failure would bring a banner with a
        // project, as projectSteps shows, so its absence here is due to the missing project.
        const Content content = Content::make(Given().running(u"0.6.0"_s).ready().failed());
        QVERIFY(!content.hasProjectSteps);
        QCOMPARE(content.banner, Content::Banner::none);
        QCOMPARE(content.primaryAction, Action::none);
    }

    // One button covers the installer, the project and closing the sheet. The helper is dealt with
    // before the project, and the rows without a project show which installer actions remain then.
    void primaryAction_data()
    {
        QTest::addColumn<CorvelHelperSetupState>("state");
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("help");
        QTest::addColumn<bool>("enabled");

        const QString download = u"arrow.down.circle"_s;
        const QString chooseHelp = u"Choose where to save, verify, and open the optional Helper installer."_s;
        const QString unavailableHelp = u"Verified Helper release information is temporarily unavailable."_s;
        // An action of none comes with empty label, symbol and help, and is disabled.
        QTest::newRow("no project, current helper: none")
            << CorvelHelperSetupState(Given().running(u"0.6.0"_s).release(u"0.6.0"_s)) << Action::none << QString()
            << QString() << QString() << false;
        QTest::newRow("no project, update available")
            << CorvelHelperSetupState(Given().running(u"0.6.0"_s).release(u"0.7.0"_s)) << Action::installerButton
            << u"Update Helper"_s << download << chooseHelp << true;
        // Without a release there is nothing to fetch, but the button stays visible, and its help
        // explains why it is disabled.
        QTest::newRow("no project, missing, no release: disabled Download Helper")
            << CorvelHelperSetupState(Given()) << Action::installerButton << u"Download Helper"_s << download
            << unavailableHelp << false;
        // Downloading 0.6.0 would not reach the required 0.9.0, so no download is offered.
        QTest::newRow("no project, required version beyond the channel: none")
            << CorvelHelperSetupState(Given().required(u"0.9.0"_s).release(u"0.6.0"_s)) << Action::none << QString()
            << QString() << QString() << false;
        QTest::newRow("no project, verified download ready")
            << CorvelHelperSetupState(Given().release(u"0.6.0"_s).verifiedDownload(false)) << Action::installerButton
            << u"Open Downloaded Installer"_s << u"shippingbox"_s
            << u"Open the verified Helper installer; it installs Corvel Helper for your user."_s << true;
        // Opening the installer does not use up the download; the button stays enabled for another
        // try.
        QTest::newRow("no project, installer opened")
            << CorvelHelperSetupState(Given().release(u"0.6.0"_s).verifiedDownload(true)) << Action::installerButton
            << u"Open Installer Again"_s << u"shippingbox"_s << u"Open the verified Helper installer again."_s << true;
        QTest::newRow("project set up: Done")
            << CorvelHelperSetupState(Given().project().running(u"0.6.0"_s).ready()) << Action::done << u"Done"_s
            << QString() << QString() << true;
        // The label tells how much is left: with an environment already present, as in the next
        // row, only the dependencies are named.
        QTest::newRow("project, no .venv") << CorvelHelperSetupState(Given().project().running(u"0.6.0"_s).environment(false))
                                           << Action::projectButton << u"Create .venv & Install"_s << u"hammer"_s
                                           << QString() << true;
        QTest::newRow("project, .venv without tools")
            << CorvelHelperSetupState(Given().project().running(u"0.6.0"_s).environment(true).tools(false))
            << Action::projectButton << u"Install Dependencies"_s << u"hammer"_s << QString() << true;
        // The action stays the project's while the installer is busy, but it is disabled until the
        // download ends.
        QTest::newRow("project button while a download runs")
            << CorvelHelperSetupState(Given().project().running(u"0.6.0"_s).downloading(0.4)) << Action::projectButton
            << u"Create .venv & Install"_s << u"hammer"_s << QString() << false;
        QTest::newRow("project, helper missing") << CorvelHelperSetupState(Given().project().release(u"0.6.0"_s))
                                                 << Action::installerButton << u"Download Helper"_s << download
                                                 << chooseHelp << true;
        // No helper runs here, yet the label says Update, because an unmet required version
        // decides the wording; the row above has none and says Download.
        QTest::newRow("project, helper missing under a required version: Update Helper")
            << CorvelHelperSetupState(Given().project().required(u"0.3.7"_s).release(u"0.6.0"_s))
            << Action::installerButton << u"Update Helper"_s << download << chooseHelp << true;
        // Two sources meet in one button: the unmet requirement gives the label, while the ready
        // download gives the symbol and help.
        QTest::newRow("project, too old, verified download ready: still Update Helper")
            << CorvelHelperSetupState(
                   Given().project().running(u"0.3.0"_s).required(u"0.5.0"_s).release(u"0.6.0"_s).verifiedDownload(false))
            << Action::installerButton << u"Update Helper"_s << u"shippingbox"_s
            << u"Open the verified Helper installer; it installs Corvel Helper for your user."_s << true;
        // Unlike the row without a project, where the button disappears, a project gets a disabled
        // notice, since its set-up is waiting for a release of at least 0.5.0.
        QTest::newRow("project, too old, nothing on the channel")
            << CorvelHelperSetupState(Given().project().running(u"0.3.0"_s).required(u"0.5.0"_s).release(u"0.4.0"_s))
            << Action::stableUpdatePending << u"Stable update pending"_s << QString() << QString() << false;
    }
    void primaryAction()
    {
        QFETCH(CorvelHelperSetupState, state);
        QFETCH(QString, help);
        const Content content = Content::make(state);
        QTEST(content.primaryAction, "action");
        QTEST(content.primaryLabel, "label");
        QTEST(content.primarySymbol, "symbol");
        // The help is optional, and a button without one matches the empty column.
        QCOMPARE(content.primaryHelp.value_or(QString()), help);
        QTEST(content.primaryEnabled, "enabled");
    }

    void footer()
    {
        // With no helper running there is nothing to uninstall, so the button is hidden rather
        // than disabled.
        const Content missing = Content::make(Given().project());
        QVERIFY(!missing.showsUninstall);
        const Content running = Content::make(Given().project().running(u"0.6.0"_s));
        QVERIFY(running.showsUninstall);
        QVERIFY(running.uninstallEnabled);
        QCOMPARE(Content::uninstallHelp,
                 u"Stop and remove the optional Helper, MCP executable, and local logs."_s);
        // Given has no part for uninstalling, so the chain is converted to a state first and the
        // flag is set on that, inside a lambda that is called at once.
        const Content uninstalling = Content::make([] {
            CorvelHelperSetupState state = Given().project().running(u"0.6.0"_s);
            state.isUninstalling = true;
            return state;
        }());
        QVERIFY(!uninstalling.uninstallEnabled);
        // Uninstalling also blocks a new check, just as checking blocks uninstalling in
        // checkingLabels.
        QVERIFY(!uninstalling.checkAgainEnabled);
    }

    // The help column lists the lines of the help text one by one, and mode carries the
    // interpreter mode as an int so that its enum needs no metatype declaration.
    void statusPresentation_data()
    {
        QTest::addColumn<bool>("available");
        QTest::addColumn<std::optional<QString>>("version");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("overview");
        QTest::addColumn<QStringList>("help");
        QTest::addColumn<std::optional<QString>>("versionText");

        const QString closing = u"The Helper is optional, user-installed, and a program of its own beside Corvel."_s;
        const QString embedded =
            u"Embedded Python runs inside Corvel; full project pip support requires Helper-backed modes."_s;
        QTest::newRow("not available, embedded")
            << false << std::optional<QString>() << int(CorvelInterpreterMode::embedded) << u"Not connected"_s
            << QStringList{u"Corvel Helper is not connected."_s, u"The embedded runtime still works without Helper."_s,
                           embedded, closing}
            << std::optional<QString>();
        // The version is trimmed before use: the space and line break around 0.6.1 would otherwise
        // show up in the overview and split the help into an extra line.
        QTest::newRow("available, version with a leading space and a line break")
            << true << std::optional<QString>(u" 0.6.1\n"_s) << int(CorvelInterpreterMode::helperVirtualEnvironment)
            << u"On 0.6.1"_s
            << QStringList{u"Corvel Helper is connected."_s, u"Version: 0.6.1"_s,
                           u"Project .venv creation, dependency installs, project tasks, and project package tools use "
                           u"the optional Helper."_s,
                           closing}
            << std::optional<QString>(u"0.6.1"_s);
        // Trimming leaves nothing, so it counts as no version: no version line, no version text,
        // and an overview of "Not connected" although the help says connected.
        QTest::newRow("available, version of spaces only")
            << true << std::optional<QString>(u"   "_s) << int(CorvelInterpreterMode::custom) << u"Not connected"_s
            << QStringList{u"Corvel Helper is connected."_s, u"Custom Python interpreters run through the optional Helper."_s,
                           closing}
            << std::optional<QString>();
        // A version left over from an earlier connection must not be shown; the expected texts are
        // the same as with no version at all.
        QTest::newRow("not available with a stale version")
            << false << std::optional<QString>(u"0.5.0"_s) << int(CorvelInterpreterMode::embedded)
            << u"Not connected"_s
            << QStringList{u"Corvel Helper is not connected."_s, u"The embedded runtime still works without Helper."_s,
                           embedded, closing}
            << std::optional<QString>();
    }
    void statusPresentation()
    {
        QFETCH(bool, available);
        QFETCH(std::optional<QString>, version);
        QFETCH(int, mode);
        QFETCH(QString, overview);
        QFETCH(QStringList, help);
        CorvelProjectSnapshot snapshot;
        snapshot.helperAvailable = available;
        // The same wording goes into every row, so an overview of "On 0.6.1" can only come from
        // the version.
        snapshot.helperStatus = u"Not connected"_s;
        snapshot.helperVersion = version;
        snapshot.interpreterMode = CorvelInterpreterMode(mode);
        const CorvelHelperStatusPresentation presentation(snapshot);
        QCOMPARE(presentation.overviewText, overview);
        QCOMPARE(presentation.statusStripText, u"Helper: "_s + overview);
        // The badge keeps the snapshot's wording, even beside "On <version>".
        QCOMPARE(presentation.sidebarBadgeText, u"Helper Not connected"_s);
        // Compared line by line, so an extra, missing or misplaced sentence shows up by its
        // position in the list.
        QCOMPARE(presentation.help.split(u'\n'), help);
        QVERIFY(!presentation.help.endsWith(u'\n'));
        QTEST(presentation.versionText, "versionText");
        QCOMPARE(presentation.isAvailable, available);
        QVERIFY(!presentation.isLoading);
    }
};

CORVEL_TEST_CLASS(TestSetupContent)
#include "tst_setup_content.moc"
