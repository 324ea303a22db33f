// Pictures of the set-up sheet, without a project and at each step of a
// project's set-up, checked at the elements each step is about. Written to
// CORVEL_HELPER_SETUP_PICTURES (helper-setup-<step>.png) when it names a folder,
// but for the helper missing and running, which the end-to-end suite takes of
// the real window.
#include "CorvelTest.h"

#include "SetupTestSupport.h"

#include "CorvelHelperOnboardingView.h"
#include "CorvelThemedScrollView.h"
#include "CorvelNotificationCenter.h"
#include "CorvelProjectStore.h"
#include "CorvelThemeManager.h"
#include "CorvelUserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScrollBar>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The body scrolled to its end, where the steps are.
void savePicture(CorvelHelperOnboardingView& sheet, const QString& name)
{
    // Pending layout work has to run first, since the scroll bar's maximum read on the next line
    // is only right once the sheet has its final size.
    QCoreApplication::processEvents();
    sheet.body()->verticalScrollBar()->setValue(sheet.body()->verticalScrollBar()->maximum());
    const QString folder = qEnvironmentVariable("CORVEL_HELPER_SETUP_PICTURES");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        // A failed save marks the test as failed but returns from this function only, so the
        // calling test carries on with its next step.
        QVERIFY(sheet.grab().save(folder + u"/helper-setup-"_s + name + u".png"_s));
    }
}

// Text of a step's tag, or an empty string while the tag is hidden. The step is found by object
// name and dereferenced at once, so it must exist in the sheet: ask for environmentStep only when
// there is a project.
QString stepTag(QWidget& sheet, const QString& step)
{
    // Searched in two stages because several steps hold a label named stepTag; a single search
    // from the sheet could return another step's label.
    auto* label = sheet.findChild<QWidget*>(step)->findChild<QLabel*>(u"stepTag"_s);
    return label->isVisible() ? label->text() : QString();
}

QPushButton* primary(QWidget& sheet)
{
    return sheet.findChild<QPushButton*>(u"primaryButton"_s);
}

}  // namespace

class TestSetupPictures : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before each test, so that a setup failure or other setting stored by one test cannot
    // change what the next sheet shows.
    void init()
    {
        CorvelUserDefaults& defaults = CorvelUserDefaults::standard();
        for (const QString& key : defaults.keys()) {
            defaults.remove(key);
        }
    }

    void withoutProject()
    {
        SetupHelper helper;
        CorvelExternalHelperClient client(helper.fake.socketPath());
        FakeSetupServices services;
        services.releaseValue = helperRelease(u"0.6.0"_s);
        // The inputs stay at their defaults: with no project URL the sheet has only the helper
        // itself to offer.
        CorvelHelperSetupFlow::Inputs inputs;
        // Declared after the helper, client and services, so it is destroyed before them while its
        // flow still has them to work with.
        CorvelHelperOnboardingView sheet(new CorvelHelperSetupFlow(std::move(inputs), services, client),
                                         CorvelInk{CorvelThemeManager::shared().palette()}, nullptr);
        // The sheet lives on the stack, so closing it must not delete it.
        sheet.setAttribute(Qt::WA_DeleteOnClose, false);
        sheet.show();
        QTRY_COMPARE(services.checks, 1);
        QCOMPARE(sheet.body()->height(), CorvelHelperOnboardingView::bodyHeightWithoutProject);
        // The step is not created at all here, unlike the privacy text below, which exists but
        // stays hidden until its toggle is clicked.
        QVERIFY(!sheet.findChild<QWidget*>(u"environmentStep"_s));
        QCOMPARE(primary(sheet)->text(), u"Download Helper"_s);
        QVERIFY(primary(sheet)->isEnabled());
        QCOMPARE(stepTag(sheet, u"helperStep"_s), u"Use the button below to download"_s);
        QVERIFY(!sheet.findChild<QWidget*>(u"privacyText"_s)->isVisible());
        sheet.findChild<QWidget*>(u"privacyToggle"_s)->setFocus();
        QTest::mouseClick(sheet.findChild<QWidget*>(u"privacyToggle"_s), Qt::LeftButton);
        QVERIFY(sheet.findChild<QWidget*>(u"privacyText"_s)->isVisible());
        savePicture(sheet, u"no-project"_s);
    }

    void projectSteps()
    {
        QTemporaryDir folder;
        const QString project = folder.filePath(u"demo"_s);
        QDir().mkpath(project);
        QFile requirements(project + u"/requirements.txt"_s);
        QVERIFY(requirements.open(QIODevice::WriteOnly));
        // Two declared packages, which the dependencies step later counts as 0/2.
        requirements.write("requests\nrich\n");
        requirements.close();

        SetupHelper helper;
        CorvelExternalHelperClient client(helper.fake.socketPath());
        CorvelProjectStore store;
        FakeSetupServices services;
        services.releaseValue = helperRelease(u"0.6.0"_s);
        CorvelHelperSetupFlow::Inputs inputs;
        inputs.projectURL = QUrl::fromLocalFile(project);
        inputs.projectStore = &store;
        inputs.requiredVersion = u"0.3.7"_s;
        CorvelHelperOnboardingView sheet(new CorvelHelperSetupFlow(std::move(inputs), services, client),
                                         CorvelInk{CorvelThemeManager::shared().palette()}, nullptr);
        sheet.setAttribute(Qt::WA_DeleteOnClose, false);
        sheet.show();
        QTRY_COMPARE(services.checks, 1);
        // The counter can reach 1 before the answer has been taken in, so the state needs its own
        // wait before tags and button are compared.
        QTRY_VERIFY(!sheet.flow().state().isChecking);
        QCOMPARE(stepTag(sheet, u"environmentStep"_s), u"Waiting for Helper"_s);
        QCOMPARE(primary(sheet)->text(), u"Update Helper"_s);
        // Its picture in docs/ is the end-to-end suite's, of the real window.

        services.installer = {true, false, true, false, 0.42, u"Downloading Helper 0.6.0…"_s, std::nullopt};
        // The checks after publish() do not wait, so the new installer state has to reach the
        // widgets before the call returns. The fraction 0.42 set above must read 42% in the label.
        services.publish();
        QVERIFY(sheet.findChild<QWidget*>(u"downloadProgress"_s)->isVisible());
        QCOMPARE(sheet.findChild<QLabel*>(u"downloadPercent"_s)->text(), u"42%"_s);
        QVERIFY(!primary(sheet)->isEnabled());
        savePicture(sheet, u"downloading"_s);

        services.installer = {true, false, false, true, 1.0, u"Verifying Helper 0.6.0..."_s, std::nullopt};
        services.publish();
        QVERIFY(sheet.findChild<QWidget*>(u"verifying"_s)->isVisible());
        QVERIFY(!sheet.findChild<QWidget*>(u"downloadProgress"_s)->isVisible());
        savePicture(sheet, u"verifying"_s);

        // The installer is open but the helper has not answered yet: the tag changes, while the
        // button keeps offering the update.
        services.installer = {false, true, false, false, 1.0, std::nullopt, std::nullopt};
        services.verifiedVersion = u"0.6.0"_s;
        services.publish();
        QCOMPARE(stepTag(sheet, u"helperStep"_s), u"Download verified — installer opened"_s);
        QCOMPARE(primary(sheet)->text(), u"Update Helper"_s);
        savePicture(sheet, u"installer-opened"_s);

        // The installed helper answers once the user comes back.
        services.nextStatus = helperStatus(u"0.6.0"_s);
        // Set before the notification is posted, so it is in place when the status is read again.
        // It drops the verified download and installer state, letting the tag move on from
        // "installer opened" to the running version. The captured reference stays valid because
        // the hook is a member of the same object.
        services.onRead = [&services] {
            services.verifiedVersion.reset();
            services.installer = {};
        };
        // Stands in for the user returning to the application, which makes the sheet look at the
        // helper again. The result comes later, hence the waits that follow.
        CorvelNotificationCenter::defaultCenter().post(u"NSApplicationDidBecomeActiveNotification"_s);
        QTRY_COMPARE(stepTag(sheet, u"helperStep"_s), u"Running 0.6.0"_s);
        QTRY_COMPARE(primary(sheet)->text(), u"Create .venv && Install"_s);
        QCOMPARE(stepTag(sheet, u"environmentStep"_s), u"Created during setup"_s);
        QCOMPARE(stepTag(sheet, u"dependenciesStep"_s), u"0/2"_s);

        // Holding the install request keeps the sheet in its busy state long enough to check and
        // picture it. It must be set before the click, or the answer could arrive first.
        helper.held.insert(u"v1/project/install-dependencies"_s);
        primary(sheet)->click();
        QTRY_COMPARE(helper.fake.heldCount(), 1);
        QVERIFY(sheet.findChild<QWidget*>(u"busyIndicator"_s)->isVisible());
        savePicture(sheet, u"preparing"_s);

        // The environment is changed before the held request is answered, so whatever the sheet
        // reads after the install already finds the editor tools and both declared packages.
        helper.setEnvironment(true, {u"pytest"_s, u"coverage"_s, u"pyright"_s, u"requests"_s, u"rich"_s});
        helper.held.clear();
        // Clearing the set does not answer the request already waiting. It is the only one, as the
        // count of 1 showed, so its index is 0.
        helper.fake.answerHeld(0, 200, jsonText(SetupHelper::installed()));
        QTRY_VERIFY(!sheet.flow().state().isPreparingProject);
        QVERIFY(sheet.findChild<QWidget*>(u"readyBanner"_s)->isVisible());
        QCOMPARE(stepTag(sheet, u"dependenciesStep"_s), u"Installed"_s);
        QCOMPARE(primary(sheet)->text(), u"Done"_s);
        savePicture(sheet, u"complete"_s);
    }

    void previousSetupFailed()
    {
        QTemporaryDir folder;
        SetupHelper helper;
        // Only pytest is present, so the environment exists but the editor tools are incomplete.
        helper.setEnvironment(true, {u"pytest"_s});
        CorvelExternalHelperClient client(helper.fake.socketPath());
        FakeSetupServices services;
        services.releaseValue = helperRelease(u"0.6.0"_s);
        services.statusValue = helperStatus(u"0.6.0"_s);
        // The next read gives the same status, so the helper stays at 0.6.0 throughout.
        services.nextStatus = services.statusValue;
        CorvelHelperSetupFlow::Inputs inputs;
        QDir().mkpath(folder.filePath(u"demo"_s));
        inputs.projectURL = QUrl::fromLocalFile(folder.filePath(u"demo"_s));
        inputs.helperAvailable = true;
        inputs.helperVersion = u"0.6.0"_s;
        // The failure is passed in directly, as init() has emptied the stored settings.
        inputs.setupFailed = true;
        inputs.operationError = u"ERROR: No matching distribution found for torch"_s;
        CorvelHelperOnboardingView sheet(new CorvelHelperSetupFlow(std::move(inputs), services, client),
                                         CorvelInk{CorvelThemeManager::shared().palette()}, nullptr);
        sheet.setAttribute(Qt::WA_DeleteOnClose, false);
        sheet.show();
        // The end of checking is not enough: the editor tools have their own result, which is
        // empty until known. has_value() waits for any answer, and here the answer expected is
        // that they are not ready.
        QTRY_VERIFY(!sheet.flow().state().isChecking && sheet.flow().state().editorToolsReady.has_value());
        QVERIFY(sheet.findChild<QWidget*>(u"failedBannerRow"_s)->isVisible());
        QCOMPARE(primary(sheet)->text(), u"Install Dependencies"_s);
        // Looked up inside the step, as for its tag. The text follows from pytest being installed
        // without coverage and pyright.
        QCOMPARE(sheet.findChild<QWidget*>(u"dependenciesStep"_s)->findChild<QLabel*>(u"stepDetail"_s)->text(),
                 u"Editor tools are not installed in this environment. Run setup again."_s);
        savePicture(sheet, u"failed"_s);
    }
};

CORVEL_TEST_CLASS(TestSetupPictures)
#include "tst_setup_pictures.moc"
