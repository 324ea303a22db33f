// The application's side: the launch configuration, the logger adapter, the
// tester key and the feedback window where the application offers feedback.
#include "CorvelLogCapture.h"
#include "CorvelMenuOperations.h"
#include "CorvelSideViewRows.h"
#include "CorvelTevraServices.h"
#include "TevraFeedbackComposer.h"
#include "TevraTestSupport.h"

#include <QLabel>
#include <QPushButton>

class TestTevraLaunch : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void testerKey_data()
    {
        QTest::addColumn<std::optional<QString>>("environment");
        QTest::addColumn<QString>("key");
        QTest::newRow("spaces around") << std::optional<QString>(QStringLiteral("  k-1 \n")) << "k-1";
        QTest::newRow("only spaces") << std::optional<QString>(QStringLiteral("   ")) << "default";
        QTest::newRow("only a line break") << std::optional<QString>(QStringLiteral("\n")) << "default";
        QTest::newRow("empty") << std::optional<QString>(QString()) << "default";
        QTest::newRow("missing") << std::optional<QString>() << "default";
    }
    void testerKey()
    {
        QFETCH(std::optional<QString>, environment);
        QFETCH(QString, key);
        QCOMPARE(CorvelTevraServices::testerApiKey(environment, QStringLiteral("default")), key);
    }

    void loggerAdapter()
    {
        CorvelLogCapture capture;
        auto logger = CorvelTevraServices::makeLogger();
        TevraLog log(logger);
        log.debug([] { return QStringLiteral("Queue restored; count=3"); });
        log.error([] { return QStringLiteral("Event persistence failed"); });
        log.drain();
        QCOMPARE(capture.messages(kolog_level::debug), QStringList{QStringLiteral("[TevraLite] Queue restored; count=3")});
        QCOMPARE(capture.messages(kolog_level::error), QStringList{QStringLiteral("[TevraLite] Event persistence failed")});
    }

    // A build without a service root configures nothing and says why.
    void launchWithoutSettingsFailsAndLogs()
    {
        QVERIFY(CorvelTevraServices::serviceRootSetting().isEmpty());
        CorvelLogCapture capture;
        configureTevraServices();
        QVERIFY(capture.messages(kolog_level::error)
                    .contains(QStringLiteral("[TevraLite] configuration failed: endpoint must be an HTTPS service root "
                                             "without userinfo, path, query, or fragment")));
        // The library's own line arrives from its log thread.
        QTRY_VERIFY(capture.messages(kolog_level::error)
                        .contains(QStringLiteral("[TevraLite] Configuration rejected: invalid endpoint or key")));
        QVERIFY(!KoTevraLite::shared().isConfigured());
    }

    void feedbackWindow()
    {
        showProductFeedbackWindow();
        CorvelUserFeedbackWindowController& window = CorvelUserFeedbackWindowController::shared();
        QTRY_VERIFY(window.isVisible());
        QCOMPARE(window.windowTitle(), QStringLiteral("Product Feedback"));
        TevraFeedbackView* view = window.feedbackView();
        view->editor()->setPlainText(QStringLiteral("Hello"));
        QTest::mouseClick(view->primaryButton(), Qt::LeftButton);
        QTRY_COMPARE(view->failureLine()->text(), QStringLiteral("KoTevraLite is not configured"));
        window.close();
        QVERIFY(!window.isVisible());
        showProductFeedbackWindow();
        QCOMPARE(&CorvelUserFeedbackWindowController::shared(), &window);
        QVERIFY(window.isVisible());
        window.close();
    }
};

CORVEL_TEST_CLASS(TestTevraLaunch)

#include "tst_tevra_launch.moc"
