// The project window's helper set-up sheet: shown whenever the model's
// helper set-up is presented, made from the model's helper knowledge,
// required version and the project's remembered failure; its close ends
// the presentation, resets the required version and reads the helper again.
#include "CorvelTest.h"

#include "CorvelHelperSetupController.h"
#include "FakeHelper.h"
#include "SetupTestSupport.h"
#include "WindowTestSupport.h"

#include "CorvelHelperOnboardingView.h"
#include "CorvelHelperInstallerDownload.h"
#include "CorvelHelperSetupSheet.h"
#include "CorvelHelperSetupSheetHost.h"
#include "CorvelNativeWorkspaceView.h"
#include "CorvelWorkspaceViewFactories.h"

#include <QLabel>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

CorvelHelperOnboardingView* shownSheet(CorvelNativeWorkspaceView& view)
{
    auto* sheet = qobject_cast<CorvelHelperOnboardingView*>(view.helperSetupSheet()->current());
    return sheet && sheet->isVisible() ? sheet : nullptr;
}

QString labelText(QWidget* sheet, const QString& name)
{
    auto* label = sheet->findChild<QLabel*>(name);
    return label ? label->text() : QString();
}

}  // namespace

class TestSetupWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup()
    {
        CorvelWorkspaceViewFactories::installed().helperSetup = {};
        CorvelHelperSetupServices::setShared(nullptr);
    }

    void presentedByTheModel()
    {
        WorkspaceFixture fixture;
        FakeSetupServices services;
        services.releaseValue = helperRelease(u"0.6.0"_s);
        CorvelHelperSetupServices::setShared(&services);
        CorvelHelperSetupSheet::install();
        // The project's remembered failure.
        CorvelUserDefaults::standard().setValue(CorvelHelperSetupFlow::failedKeyPrefix + fixture.projectPath(), true);
        CorvelUserDefaults::standard().setValue(CorvelHelperSetupFlow::failureMessageKeyPrefix + fixture.projectPath(),
                                                u"pip could not reach the index."_s);

        const auto model = fixture.makeModel();
        CorvelNativeWorkspaceView view(*model);
        view.resize(1000, 700);
        view.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&view));
        QVERIFY(!shownSheet(view));

        // Asked for a newer helper (as the Git operations do).
        model->helperSetup().presentRequiring(u"0.5.0"_s);
        QTRY_VERIFY(shownSheet(view));
        CorvelHelperOnboardingView* sheet = shownSheet(view);
        QVERIFY(sheet->windowModality() == Qt::WindowModal);
        QCOMPARE(sheet->parentWidget(), &view);
        const CorvelHelperSetupState state = sheet->flow().state();
        QCOMPARE(state.projectURL, std::optional<QUrl>(model->projectURL()));
        QCOMPARE(state.requiredVersion, std::optional<QString>(u"0.5.0"_s));
        QVERIFY(!state.requiredCapability);
        QVERIFY(state.setupFailed);
        QCOMPARE(labelText(sheet, u"subtitle"_s), u"Optional setup for Project; built-in Python remains available"_s);
        QVERIFY(sheet->findChild<QWidget*>(u"failedBannerRow"_s)->isVisible());
        QCOMPARE(sheet->findChild<QWidget*>(u"operationError"_s)->findChild<QLabel*>(u"messageText"_s)->text(),
                 u"pip could not reach the index."_s);
        // No helper answers: a missing helper under a required version is offered the update.
        QTRY_COMPARE(services.checks, 1);
        auto* primary = sheet->findChild<QPushButton*>(u"primaryButton"_s);
        QTRY_VERIFY(primary->isEnabled());
        QCOMPARE(primary->text(), u"Update Helper"_s);
        primary->click();
        QCOMPARE(services.downloads, QStringList{u"0.6.0"_s});

        // Close: no longer presented, the default required version, the
        // status counted as unchecked until it is read again.
        QPointer<CorvelHelperOnboardingView> closing(sheet);
        sheet->findChild<QPushButton*>(u"closeButton"_s)->click();
        QVERIFY(!model->helperSetup().state().presented);
        QCOMPARE(model->helperSetup().state().requiredVersion, u"0.3.7"_s);
        QVERIFY(!model->helper().helperStatusChecked);
        QTRY_VERIFY(!closing);
        QTRY_VERIFY(model->helper().helperStatusChecked);

        // Presented again: a new sheet; ended by the model, it closes.
        model->helperSetup().present();
        QTRY_VERIFY(shownSheet(view));
        closing = shownSheet(view);
        QCOMPARE(closing->flow().state().requiredVersion, std::optional<QString>(u"0.3.7"_s));
        model->helperSetup().dismiss();
        QTRY_VERIFY(!closing);
    }

    // Installed at launch, the sheet works with the application's update
    // coordinator and installer download: no helper and no release channel
    // here, so the required version has no update yet; what the download
    // publishes shows in the sheet.
    void withTheApplicationServices()
    {
        WorkspaceFixture fixture;
        CorvelHelperSetupSheet::install();
        const auto model = fixture.makeModel();
        CorvelNativeWorkspaceView view(*model);
        view.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&view));
        model->helperSetup().present();
        QTRY_VERIFY(shownSheet(view));
        CorvelHelperOnboardingView* sheet = shownSheet(view);
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->flow().state().isChecking, 15000);
        QCOMPARE(sheet->flow().content().situation, CorvelHelperSetupSheetContent::HelperSituation::missing);
        // The window asks for 0.3.7, which no known release provides.
        QVERIFY(!sheet->findChild<QPushButton*>(u"primaryButton"_s)->isVisible());
        auto* pending = sheet->findChild<QLabel*>(u"primaryTag"_s);
        QVERIFY(pending->isVisible());
        QCOMPARE(pending->text(), u"Stable update pending"_s);

        // A release whose version cannot name a package: the download's error.
        auto* error = sheet->findChild<QWidget*>(u"installerError"_s);
        QVERIFY(!error->isVisible());
        CorvelHelperInstallerDownload::shared().chooseDestinationAndDownload(helperRelease(u"???"_s));
        QTRY_VERIFY(error->isVisible());
        QCOMPARE(error->findChild<QLabel*>(u"messageText"_s)->text(), CorvelHelperInstallerDownload::invalidVersionText());
        CorvelHelperInstallerDownload::shared().reset();
        QTRY_VERIFY(!error->isVisible());
    }
};

CORVEL_TEST_CLASS(TestSetupWindow)
#include "tst_setup_window.moc"
