// The application's tester windows and the library's presenter: titles,
// sizes, frames kept under their autosave names, hidden not destroyed, the
// welcome buttons, the Help items and the rail, and the view slot.
#include "CorvelLogCapture.h"
#include "CorvelMenuOperations.h"
#include "CorvelSceneRouter.h"
#include "CorvelSideViewRows.h"
#include "CorvelTevraServices.h"
#include "CorvelUserDefaults.h"
#include "TevraTesterRig.h"
#include "TevraTesterPresenter.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QLabel>
#include <QTest>

namespace {

// A stand-in for the tester views' widget: it keeps what it was given.
struct RecordedView {
    // Borrowed, not owned, and only compared by address. The presenter test's client belongs to
    // its rig and goes away with it, so it must not be called through this record.
    TevraTesterClient* client = nullptr;
    std::optional<TevraTesterContext> context;
    std::function<void()> onDismiss;
    // Never set back to zero. Later tests take a reading first and compare against it (made, then
    // made + 1) rather than expect a fixed count.
    int made = 0;
};

// One record for the whole process, shared by the installed factory and all the tests. A new view
// overwrites the previous one's client, context and dismiss action.
RecordedView& recorded()
{
    static RecordedView view;
    return view;
}

// Replaces the process-wide factory with one that records its arguments and returns a bare widget.
// The name carries the running count, so the third view made is "RecordedTesterView3" and a test
// can tell which view a window holds.
void installRecordingSlot()
{
    TevraTesterViewSlot::install([](TevraTesterClient* client, std::optional<TevraTesterContext> context,
                                    std::function<void()> onDismiss, QWidget* parent) -> QWidget* {
        RecordedView& r = recorded();
        r.client = client;
        r.context = context;
        r.onDismiss = onDismiss;
        ++r.made;
        auto* view = new QWidget(parent);
        view->setObjectName(QStringLiteral("RecordedTesterView%1").arg(r.made));
        return view;
    });
}

QPoint screenCentre()
{
    return QGuiApplication::primaryScreen()->availableGeometry().center();
}

}  // namespace

class TestTevraTesterWindows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Has to come before the first shared() call: the tickets window makes its view through the
    // slot as it is built, and would otherwise miss the recorder.
    void initTestCase() { installRecordingSlot(); }

    // Qt Test runs the slots in the order they are declared. This one reads the default 900 x 720
    // of the tickets window, which holds only until ticketsKeepTheirFrame resizes the same shared
    // window and saves its frame.
    void windowTable()
    {
        CorvelTesterWelcomeWindowController& welcome = CorvelTesterWelcomeWindowController::shared();
        QCOMPARE(welcome.windowTitle(), QStringLiteral("Welcome, Corvel Tester"));
        QCOMPARE(welcome.size(), QSize(680, 520));
        QCOMPARE(welcome.minimumSize(), welcome.maximumSize());  // not resizable
        CorvelTesterWindowController& tickets = CorvelTesterWindowController::shared();
        QCOMPARE(tickets.windowTitle(), QStringLiteral("Tester Tickets"));
        QCOMPARE(tickets.size(), QSize(900, 720));
        QCOMPARE(tickets.minimumSize(), QSize(760, 620));
        // The tickets window's view: the shared client, the developer-ID context, no dismiss action.
        QCOMPARE(recorded().client, static_cast<TevraTesterClient*>(&KoTevraTester::shared()));
        // The record knows only the last view made, so these checks sit right after the tickets
        // window is first asked for, before anything else can make another view.
        QCOMPARE(recorded().context->distributionChannel, TevraDistributionChannel::developerID);
        QVERIFY(!recorded().context->deviceModel);
        QVERIFY(recorded().context->customFields.isEmpty());
        QVERIFY(!recorded().onDismiss);
        QCOMPARE(tickets.contentView()->objectName(), QStringLiteral("RecordedTesterView%1").arg(recorded().made));
        CorvelUserFeedbackWindowController& feedback = CorvelUserFeedbackWindowController::shared();
        QCOMPARE(feedback.windowTitle(), QStringLiteral("Product Feedback"));
        QCOMPARE(feedback.size(), QSize(780, 620));
        QCOMPARE(feedback.minimumSize(), QSize(680, 500));
    }

    void welcomeIsCentredAndHiddenOnClose()
    {
        CorvelTesterWelcomeWindowController& welcome = CorvelTesterWelcomeWindowController::shared();
        // Puts the window off centre first, so that a centred result can only come from
        // showShared().
        welcome.move(10, 10);
        CorvelTesterWelcomeWindowController::showShared();
        QVERIFY(QTest::qWaitForWindowExposed(&welcome));
        // The frame with its decorations is measured, not the client area. The tolerance is the
        // sum of both distances: an offset of (3, -5) counts as 8 and passes, (5, 5) counts as 10
        // and fails.
        const QPoint offset = welcome.frameGeometry().center() - screenCentre();
        QVERIFY2(offset.manhattanLength() <= 8, qPrintable(QStringLiteral("%1,%2 screen %3,%4").arg(welcome.frameGeometry().center().x()).arg(welcome.frameGeometry().center().y()).arg(screenCentre().x()).arg(screenCentre().y())));
        // A QPointer turns null when its widget is destroyed, so it tells a hidden window from a
        // deleted one without touching freed memory.
        QPointer<QWidget> guard(&welcome);
        welcome.close();
        QVERIFY(guard);
        QVERIFY(!welcome.isVisible());
        CorvelTesterWelcomeWindowController::showShared();
        QCOMPARE(&CorvelTesterWelcomeWindowController::shared(), &welcome);
        QVERIFY(welcome.isVisible());
        welcome.close();
    }

    void ticketsKeepTheirFrame()
    {
        CorvelTesterWindowController& tickets = CorvelTesterWindowController::shared();
        CorvelTesterWindowController::showShared();
        QVERIFY(QTest::qWaitForWindowExposed(&tickets));
        // Differs from the default 900 x 720 and lies above the minimum 760 x 620, so the size is
        // not clamped and can be recognised when it comes back.
        tickets.setGeometry(QRect(40, 50, 800, 660));
        // Polls while events run, since the frame may be written some time after the geometry
        // changes. Closing waits until the key is there.
        QTRY_VERIFY(!CorvelUserDefaults::standard().value(QStringLiteral("NSWindow Frame CorvelTesterTickets")).isNull());
        tickets.close();
        QVERIFY(!tickets.isVisible());
        CorvelTesterWindowController::showShared();
        // Shown again where it was: no centring.
        QCOMPARE(tickets.geometry().size(), QSize(800, 660));
        QCOMPARE(tickets.geometry().topLeft(), QPoint(40, 50));
        // A window made anew (the next launch) takes the saved frame.
        CorvelTesterWindowController another;
        // This second instance was never resized here, so 800 x 660 instead of 900 x 720 must come
        // from the stored frame. Only the size is compared, not the position.
        QCOMPARE(another.geometry().size(), QSize(800, 660));
        tickets.close();
    }

    // This test build has no tester service: the welcome does not send
    // testers to Tester Tickets and says why; a build with one does.
    void welcomeButtons()
    {
        CorvelTesterWelcomeWindowController& welcome = CorvelTesterWelcomeWindowController::shared();
        QVERIFY(!CorvelTesterWelcomeWindowController::hasTesterService());
        CorvelTesterWelcomeWindowController::showShared();
        // isVisible() is false for every child of a hidden window. The window must be on screen
        // first, or the button check below would pass for the wrong reason.
        QVERIFY(QTest::qWaitForWindowExposed(&welcome));
        QVERIFY(!welcome.openTicketsButton()->isVisible());
        QStringList texts;
        // findChildren() goes through all levels and returns hidden labels too, so the text ruled
        // out below is not merely hidden but absent.
        for (const QLabel* label : welcome.findChildren<QLabel*>())
            texts.append(label->text());
        QVERIFY2(texts.contains(QStringLiteral("This build of Corvel has no tester service, so Tester Tickets cannot "
                                               "send reports from it.")),
                 qPrintable(texts.join(u'|')));
        QVERIFY(!texts.contains(QStringLiteral("Report issues from Tester Tickets")));
        welcome.close();

        // The constructor argument stands in for a configured service. This window lives on the
        // stack beside the shared one, so both states can be checked in one process.
        CorvelTesterWelcomeWindowController configured(true);
        configured.show();
        QVERIFY(QTest::qWaitForWindowExposed(&configured));
        QVERIFY(configured.openTicketsButton()->isVisible());
        QCOMPARE(configured.openTicketsButton()->text(), QStringLiteral("Open Tester Tickets"));
        // The click leads to the shared tickets window, which earlier tests left closed; its being
        // visible is therefore the work of this button.
        QTest::mouseClick(configured.openTicketsButton(), Qt::LeftButton);
        QVERIFY(CorvelTesterWindowController::shared().isVisible());
        CorvelTesterWindowController::shared().close();
        configured.close();

        // Exactly one call is expected. The action captures this local by reference while the
        // router outlives the function, which is why the action is emptied at the end.
        int launcherShown = 0;
        CorvelSceneRouter::shared().openLauncherAction = [&] { ++launcherShown; };
        CorvelTesterWelcomeWindowController::showShared();
        QCOMPARE(welcome.startTestingButton()->text(), QStringLiteral("Start Testing"));
        QTest::mouseClick(welcome.startTestingButton(), Qt::LeftButton);
        QVERIFY(!welcome.isVisible());
        QCOMPARE(launcherShown, 1);
        CorvelSceneRouter::shared().openLauncherAction = {};
    }

    void helpItemsAndRail()
    {
        // Puts the menu operations and the side view hooks in place that the calls below go
        // through.
        CorvelTevraServices::install();
        CorvelMenuOperations::installed().showTesterGuide();
        QVERIFY(CorvelTesterWelcomeWindowController::shared().isVisible());
        // Each window is closed before the next entry is tried. The Help item and the rail share
        // one tickets window, and if it stayed open the second check would prove nothing.
        CorvelTesterWelcomeWindowController::shared().close();
        CorvelMenuOperations::installed().showTesterTickets();
        QVERIFY(CorvelTesterWindowController::shared().isVisible());
        CorvelTesterWindowController::shared().close();
        CorvelSideViewHooks::installed().showTesterTickets();
        QVERIFY(CorvelTesterWindowController::shared().isVisible());
        CorvelTesterWindowController::shared().close();
        QVERIFY(!CorvelUserFeedbackWindowController::shared().isVisible());
    }

    // The launch hands the service root and key to the shared client; this
    // build has no root, so it reports why it stays unconfigured.
    void launchConfiguresTheClient()
    {
        CorvelTevraServices::install();
        // Must exist before the client is configured, or a message logged during that call would
        // be missed.
        CorvelLogCapture capture;
        configureTevraTester();
        QTRY_VERIFY(capture.messages(kolog_level::error)
                        .contains(QStringLiteral("[TevraTester] configuration failed: The tester endpoint must be a clean HTTPS root URL")));
    }

    void welcomePicture()
    {
        // Empty when the variable is unset: the size and colour are still checked, but no file is
        // written. When set, the folder must already exist, as saving does not create it.
        const QByteArray folder = qgetenv("CORVEL_TEVRA_PICTURES");
        CorvelTesterWelcomeWindowController& welcome = CorvelTesterWelcomeWindowController::shared();
        CorvelTesterWelcomeWindowController::showShared();
        QVERIFY(QTest::qWaitForWindowExposed(&welcome));
        const QImage picture = welcome.grab().toImage();
        // The picture is in device pixels. At a ratio of 2 it is 1360 x 1040, which divides back
        // to 680 x 520. The sample point below is scaled the other way, from (4, 4) to (8, 8).
        QCOMPARE(picture.size() / picture.devicePixelRatio(), QSize(680, 520));
        // The header band is the tester orange.
        QCOMPARE(picture.pixelColor(QPoint(4, 4) * picture.devicePixelRatio()).name(), QColor::fromRgbF(1.0f, 0.38f, 0.04f).name());
        if (!folder.isEmpty())
            QVERIFY(picture.save(QString::fromLocal8Bit(folder) + QStringLiteral("/tester-welcome.png")));
        welcome.close();
    }

    void presenter()
    {
        // Declared before the presenter, so it is destroyed after it and the client outlives any
        // window still using it.
        TevraTesterRig rig;
        TevraTesterPresenter presenter;
        presenter.close();  // nothing to close
        // The two contexts differ only in the device model, which serves as the mark of which one
        // reached the view.
        const auto first = TevraTesterContext::make(QStringLiteral("first"), std::nullopt, {});
        const auto second = TevraTesterContext::make(QStringLiteral("second"), std::nullopt, {});
        presenter.show(rig.client.get(), *first);
        QPointer<QWidget> window = presenter.window();
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->size(), QSize(860, 600));
        QCOMPARE(window->minimumSize(), QSize(760, 520));
        QCOMPARE(window->windowTitle(), QString());
        const int made = recorded().made;
        // Asked again: the same window; the second context is not used.
        presenter.show(rig.client.get(), *second);
        QCOMPARE(presenter.window(), window.data());
        QCOMPARE(recorded().made, made);
        QCOMPARE(*recorded().context->deviceModel, QStringLiteral("first"));
        // The user closes it: the next show builds a new one with the new context.
        window->close();
        // Checked with no waiting: the presenter has to let go of the window during close()
        // itself.
        QVERIFY(!presenter.window());
        presenter.show(rig.client.get(), *second);
        QVERIFY(presenter.window());
        QCOMPARE(recorded().made, made + 1);
        QCOMPARE(*recorded().context->deviceModel, QStringLiteral("second"));
        // The view asks to be closed.
        QVERIFY(recorded().onDismiss);
        // Runs the presenter's own callback from the recorded copy, which outlives the view it was
        // given to.
        recorded().onDismiss();
        QVERIFY(!presenter.window());
        // A window gone behind the presenter's back is replaced.
        presenter.show(rig.client.get(), *first);
        // Deleting sends no close event, so the presenter cannot rely on one to learn that its
        // window is gone. Holding on to the old pointer would make the next show() use freed
        // memory.
        delete presenter.window();
        presenter.show(rig.client.get(), *first);
        QVERIFY(presenter.window() && presenter.window()->isVisible());
        presenter.close();
    }

    void emptySlotWithoutViews()
    {
        // An empty function takes the recorder out, and makeView() then falls back to a plain
        // widget named after the slot.
        TevraTesterViewSlot::install({});
        QWidget* view = TevraTesterViewSlot::makeView(nullptr, std::nullopt, {}, nullptr);
        QCOMPARE(view->objectName(), QStringLiteral("TevraTesterViewSlot"));
        // Made without a parent, so the test has to delete it.
        delete view;
        // The slot is process-wide: without this, any window built later would get the fallback
        // instead of a recorded view.
        installRecordingSlot();
    }
};

CORVEL_TEST_CLASS(TestTevraTesterWindows)
#include "tst_tester_windows.moc"
