// Pictures of the preference window, one per section, plus AI Providers
// with a stored key and the Helper section after a failed restart; written
// to $CORVEL_PREFERENCES_PICTURES when it names a folder (but for the stored
// key's, which is the real window's).
#include "CorvelTest.h"

#include "CorvelDarkAppearance.h"
#include "CorvelHelperPreferenceModel.h"
#include "CorvelPixelTestSupport.h"
#include "CorvelTestPixels.h"
#include "CorvelThemeManager.h"
#include "CorvelExternalHelperClient.h"
#include "FakeHelper.h"
#include "ZVKPreferenceAIProvidersView.h"
#include "ZVKPreferenceAppearanceView.h"
#include "ZVKPreferenceGUI.h"
#include "ZVKPreferenceHelperView.h"
#include "ZVKPreferenceView.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QScrollArea>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

// Replaces the pauses between the restart's attempts in helperAfterAFailedRestart. It completes
// with true at once, whatever the duration.
QCoro::Task<bool> noWait(std::chrono::milliseconds)
{
    co_return true;
}

// The root view of the one shared window. The section under it depends on the last
// show_pref_window, so the cases ask for sectionView only after showing theirs.
ZVKPreferenceView* root()
{
    return ZVKPreferenceGUI::shared().pref_wc()->rootView();
}

// The window's picture; the canvas colour in its corner proves it was drawn.
// The window's picture once it has stopped changing; null when it never does.
QImage picture(const QString& name)
{
    QWidget* window = ZVKPreferenceGUI::shared().pref_wc();
    const QImage shot = steadyGrab(window);
    const QString folder = qEnvironmentVariable("CORVEL_PREFERENCES_PICTURES");
    // Without the variable nothing is written, but the picture is still taken and returned, so the
    // cases check the drawing either way.
    if (!folder.isEmpty() && !shot.isNull()) {
        QDir().mkpath(folder);
        shot.save(folder + QStringLiteral("/preferences-") + name + QStringLiteral(".png"));
    }
    return shot;
}

}  // namespace

// All cases use the one shared preference window. Each shows a section, waits until its
// asynchronous content has settled and only then grabs it, since a picture taken earlier would
// differ from run to run. The appearance and theme set at the start hold for all of them, and what
// a case installs in the shared services stays until cleanupTestCase.
class TestPreferencePictures : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Set before any case shows the window, so that the first picture already has the dark
        // appearance and the midnight palette that sections compares with.
        m_appearance = std::make_unique<DarkAppearance>();
        CorvelThemeManager::shared().selectTheme(CorvelAppTheme::midnight);
    }
    void cleanupTestCase()
    {
        ZVKPreferenceGUI::shared().pref_wc()->hide();
        // Takes out the key reader installed by aiProvidersWithAStoredKey, as the services object
        // outlives this class.
        CorvelAIProviderServices::installed() = {};
        m_appearance.reset();
    }

    void sections_data()
    {
        QTest::addColumn<zvk_pref_item>("section");
        // The rows come from the view's own list, so a section added there gets its picture
        // without a change here.
        for (zvk_pref_item item : ZVKPreferenceView::items())
            QTest::newRow(qPrintable(ZVKPrefItems::rawValue(item))) << item;
    }
    void sections()
    {
        QFETCH(zvk_pref_item, section);
        ZVKPreferenceGUI::shared().show_pref_window(nullptr, section);
        QWidget* window = ZVKPreferenceGUI::shared().pref_wc();
        QVERIFY(CorvelTest::waitForWindowExposed(window));
        // The cast gives null for other sections, which skips the wait. Here the samples are built
        // after the section appears, and exactly one build is expected.
        if (auto* appearance = qobject_cast<ZVKPreferenceAppearanceView*>(root()->sectionView()))
            QTRY_COMPARE(appearance->sampleBuilds(), 1);
        // The titles and rows of this section change when the refresh ends, so the picture has to
        // wait for it, with or without a helper.
        if (auto* helper = qobject_cast<ZVKPreferenceHelperView*>(root()->sectionView()))
            QTRY_VERIFY_WITH_TIMEOUT(!helper->model().isRefreshing(), 20000);
        const QImage shot = picture(ZVKPrefItems::rawValue(section));
        QVERIFY(!shot.isNull());
        const CorvelPalette palette = CorvelThemeManager::shared().palette();
        // A point two pixels in from the left and two up from the bottom of the root view, mapped
        // to the window because the picture covers the whole window. Distance 0 asks for the exact
        // canvas colour.
        QCOMPARE(channelDistance(shot.pixelColor(root()->mapTo(window, QPoint(2, root()->height() - 2))), palette.canvas), 0);
    }

    void aiProvidersWithAStoredKey()
    {
        // A reference to the process-wide services, not a copy. The reader has to be in place
        // before the section is shown, so that its view reads through it and not from a keyring.
        CorvelAIProviderServices& services = CorvelAIProviderServices::installed();
        // The provider is taken by value, so the coroutine owns it even if it is resumed after the
        // caller's string has gone. Only gemini is given a key.
        services.readKey = [](QString provider) -> QCoro::Task<CorvelAIProviderServices::Result<std::optional<QString>>> {
            co_return std::optional<QString>(provider == QStringLiteral("gemini") ? QStringLiteral("stored") : QString());
        };
        ZVKPreferenceGUI::shared().show_pref_window(nullptr, zvk_pref_item::aiProvidersx);
        auto* view = qobject_cast<ZVKPreferenceAIProvidersView*>(root()->sectionView());
        QVERIFY(view);
        view->providerButton(QStringLiteral("gemini"))->click();
        // The key arrives through a coroutine after the click, so its presence is waited for, not
        // checked at once.
        QTRY_VERIFY(view->model().hasStoredKey());
        // Its picture in docs/ is the real window's, with the key in the desktop's keyring.
        QVERIFY(!steadyGrab(ZVKPreferenceGUI::shared().pref_wc()).isNull());
        QCOMPARE(view->saveKeyButton()->text(), QStringLiteral("Replace Key"));
    }

    void helperAfterAFailedRestart()
    {
        FakeHelper helper;
        // The socket's folder may be gone with a private keyring's runtime folder.
        const QString socketFolder = QFileInfo(CorvelXPCWire::defaultSocketPath()).absolutePath();
        QDir().mkpath(socketFolder);
        // Private, as the helper wants its socket's folder.
        QFile::setPermissions(socketFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // A socket file left by a server that did not close properly would make listen fail, as
        // the address would still look taken.
        QLocalServer::removeServer(CorvelXPCWire::defaultSocketPath());
        QVERIFY(helper.listen(CorvelXPCWire::defaultSocketPath()));
        // One request whose result is not used: it gives the shared client the chance to drop a
        // connection left from an earlier case before the section sends its own.
        QCoro::waitFor(CorvelExternalHelperClient::shared().fetchStatus());
        // The process number is fixed, so the answers after the restart name the same process as
        // before it. That is what makes the restart fail.
        const QByteArray technical = jsonText(QJsonObject{{"ok", true},
                                                          {"version", "0.5.1"},
                                                          {"serviceIdentifier", "com.corvel.macOS.helper"},
                                                          {"transport", "unix-socket"},
                                                          {"processIdentifier", 4242},
                                                          {"uptimeSeconds", 7530},
                                                          {"activeProcessCount", 1},
                                                          {"queuedCancellationCount", 0},
                                                          {"terminalSessionCount", 2},
                                                          {"terminalSessionLimit", 8},
                                                          {"gitCommandChannel", "none"},
                                                          {"outputLimitBytes", 16777216}});
        helper.replyByPath({{QStringLiteral("v1/status"), {200, R"({"ok":true,"version":"0.5.1","authenticated":true})"}},
                            {QStringLiteral("v1/helper/technical-status"), {200, technical}},
                            {QStringLiteral("v1/helper/restart"), {202, R"({"ok":true,"message":"restarting"})"}}});
        // Goes through another section first, so that the Helper section is entered anew even if
        // an earlier case left it open.
        ZVKPreferenceGUI::shared().show_pref_window(nullptr, zvk_pref_item::generalx);
        ZVKPreferenceGUI::shared().show_pref_window(nullptr, zvk_pref_item::helperx);
        auto* view = qobject_cast<ZVKPreferenceHelperView*>(root()->sectionView());
        QVERIFY(view);
        // The section brings its own model, so the pauses can only be replaced once the view
        // exists. It must happen before the restart, which would otherwise wait in real time.
        view->model().setSleepForTesting(noWait);
        // The restart compares process numbers, so the first diagnostics must have arrived before
        // it begins.
        QTRY_VERIFY_WITH_TIMEOUT(view->model().technicalStatus() && !view->model().isRefreshing(), 20000);
        view->model().restart();
        QTRY_VERIFY_WITH_TIMEOUT(!view->model().isRestarting(), 60000);
        QVERIFY(view->model().restartError());
        // The restart row sits below the first screen: scroll it into view.
        if (auto* form = view->findChild<QScrollArea*>())
            form->ensureWidgetVisible(view->technicalStatus()->restartOutcome());
        QVERIFY(!picture(QStringLiteral("helper-restart-failed")).isNull());
    }

private:
    std::unique_ptr<DarkAppearance> m_appearance;
};

CORVEL_TEST_CLASS(TestPreferencePictures)

#include "tst_preference_pictures.moc"
