/*
 * Checks when a review request is made and where it goes, how errors get their codes and texts and
 * reach the alert model, and how the widget and main-thread helpers behave. The review tests plant
 * a first-launch date in the user defaults or an install date through a provider, then watch the
 * store's signal, the opened URLs or the view's own action. These hooks and the log observer
 * belong to the whole process and hold references to locals, so a test clears the ones it sets, or
 * init() does before the next. Results that arrive on a later event loop turn are awaited with the
 * QTRY macros.
 */
#include "CorvelStoreReview.h"
#include "CorvelTest.h"
#include "CorvelUserDefaults.h"
#include "CorvelWorkspace.h"
#include "KoError.h"
#include "KoErrorVM.h"
#include "KoLogger.h"
#include "KoReview.h"
#include "KoViewUtil.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QWidget>

namespace {

CorvelUserDefaults& defaults()
{
    return CorvelUserDefaults::standard();
}

// Counts the review requests that reach the store and the opened URLs.
struct ReviewProbe {
    // The handler keeps a pointer to this probe, so the probe has to stay where it was built until
    // the destructor takes the handler out.
    ReviewProbe()
    {
        CorvelWorkspace::setOpenURLHandlerForTesting([this](const QUrl& url) {
            opened.append(url);
            return true;
        });
    }
    ~ReviewProbe() { CorvelWorkspace::setOpenURLHandlerForTesting({}); }
    // Counting starts when the probe is built, so requests made through the shared store object by
    // earlier tests are not included. Build the probe before asking for a review.
    QSignalSpy storeRequests{&CorvelStoreReview::shared(), &CorvelStoreReview::reviewRequested};
    QList<QUrl> opened;
};

}  // namespace

class TestReview : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this before each test function and each data row. Without it, a date or
    // provider left by one row would decide whether the next one is due.
    void init()
    {
        defaults().remove(KoReview::kFirstLaunchDateKey);
        KoReview::setInstallDateProviderForTesting({});
    }

    void firstRunRecordsTheDateAndWaits()
    {
        ReviewProbe probe;
        auto config = std::make_shared<KoReviewConfig>();
        const QDateTime before = QDateTime::currentDateTime();
        QVERIFY(KoReview::askForReviewIfNeeded(config));
        const auto first = defaults().date(KoReview::kFirstLaunchDateKey);
        // Allows the stored date to be up to one millisecond before the time taken ahead of the
        // call.
        QVERIFY(first && *first >= before.addMSecs(-1));
        // Lets a request that was merely queued arrive, so that the zero below means none was
        // made.
        QCoreApplication::processEvents();
        QCOMPARE(probe.storeRequests.count(), 0);
    }

    // The limit is days times 86400 seconds. For 7 days that is 604800: an age of 604799 is too
    // early and 604801 is due. Zero or negative days make a date stored just now due at once.
    void dueFromTheSeventhDay_data()
    {
        QTest::addColumn<int>("days");
        QTest::addColumn<qint64>("firstLaunchSecondsAgo");
        QTest::addColumn<bool>("asks");
        const qint64 day = 24 * 3600;
        QTest::newRow("one second early") << 7 << 7 * day - 1 << false;
        QTest::newRow("due") << 7 << 7 * day + 1 << true;
        QTest::newRow("zero days") << 0 << qint64(0) << true;
        QTest::newRow("negative days") << -3 << qint64(0) << true;
    }
    void dueFromTheSeventhDay()
    {
        QFETCH(int, days);
        QFETCH(qint64, firstLaunchSecondsAgo);
        QFETCH(bool, asks);
        ReviewProbe probe;
        defaults().setValue(KoReview::kFirstLaunchDateKey, QDateTime::currentDateTime().addSecs(-firstLaunchSecondsAgo));
        auto config = std::make_shared<KoReviewConfig>(days);
        // Success does not mean that a review was asked for: rows that are not due succeed too, so
        // the request count tells them apart. It is read without running the event loop, so the
        // request has to be made before the call returns.
        QVERIFY(KoReview::askForReviewIfNeeded(config));
        QCOMPARE(probe.storeRequests.count(), asks ? 1 : 0);
        if (asks) {
            QVERIFY(CorvelStoreReview::shared().lastRequestDate());
        }
    }

    // An install date eight days back is enough for the default config, and then no first-launch
    // date is written. When the provider returns an error, the caller still sees success and the
    // date is recorded as on a first run.
    void storeDateCountsLikeAFirstLaunch()
    {
        ReviewProbe probe;
        KoReview::setInstallDateProviderForTesting(
            [] { return std::optional<QDateTime>(QDateTime::currentDateTime().addDays(-8)); });
        QVERIFY(KoReview::askForReviewIfNeeded(std::make_shared<KoReviewConfig>()));
        QCOMPARE(probe.storeRequests.count(), 1);
        QVERIFY(!defaults().contains(KoReview::kFirstLaunchDateKey));  // the store's date was used
        // A failing store record falls back to the first-launch rule.
        KoReview::setInstallDateProviderForTesting(
            [] { return tl::expected<std::optional<QDateTime>, CorvelError>(tl::unexpected(CorvelError(QStringLiteral("Store"), 1))); });
        QVERIFY(KoReview::askForReviewIfNeeded(std::make_shared<KoReviewConfig>()));
        QVERIFY(defaults().contains(KoReview::kFirstLaunchDateKey));
    }

    // The wait is zero days, so a usable date would be due immediately. What holds the request
    // back is the text under the date key, which is neither reported as an error nor replaced by a
    // date.
    void firstLaunchValueOfAnotherTypeBlocksSilently()
    {
        ReviewProbe probe;
        defaults().setValue(KoReview::kFirstLaunchDateKey, QStringLiteral("long ago"));
        QVERIFY(KoReview::askForReviewClassic(QDateTime::currentDateTime(), std::make_shared<KoReviewConfig>(0)));
        QCOMPARE(probe.storeRequests.count(), 0);
        QCOMPARE(defaults().string(KoReview::kFirstLaunchDateKey), QStringLiteral("long ago"));
    }

    // The identifier matters only once the review is due: the same config succeeds on the first
    // run and fails when the date is ten days old. The config is shared, so the identifier set on
    // it afterwards is seen by the next call, which opens the page in place of a store request.
    void writeReviewPageNeedsTheStoreIdentifier()
    {
        ReviewProbe probe;
        auto config = std::make_shared<KoReviewConfig>(7, true, true, std::nullopt);
        // Not due yet: nothing thrown.
        QVERIFY(KoReview::askForReviewIfNeeded(config));
        defaults().setValue(KoReview::kFirstLaunchDateKey, QDateTime::currentDateTime().addDays(-10));
        const auto result = KoReview::askForReviewIfNeeded(config);
        QVERIFY(!result);
        QVERIFY(result.error().description().contains(QStringLiteral("missing app_store_id in config")));
        config->app_store_id = QStringLiteral("123456");
        QVERIFY(KoReview::askForReviewIfNeeded(config));
        QCOMPARE(probe.opened.size(), 1);
        QVERIFY(probe.opened.first().toString().contains(QStringLiteral("id123456")));
        QVERIFY(probe.opened.first().toString().endsWith(QStringLiteral("action=write-review")));
        QCOMPARE(probe.storeRequests.count(), 0);
    }

    void modifierAsksThroughTheViewOnEachAppearance()
    {
        ReviewProbe probe;
        defaults().setValue(KoReview::kFirstLaunchDateKey, QDateTime::currentDateTime().addDays(-10));
        QWidget view;
        int viewRequests = 0;
        KoReviewRequestModifier* modifier = ko_requestReviewIfNeeded(&view, std::make_shared<KoReviewConfig>());
        modifier->setRequestReviewAction([&] { ++viewRequests; });
        view.show();
        // Waiting here, before hiding, keeps the two appearances apart, so the second count comes
        // from the second show.
        QTRY_COMPARE(viewRequests, 1);
        view.hide();
        view.show();
        QTRY_COMPARE(viewRequests, 2);
        QCOMPARE(probe.storeRequests.count(), 0);
    }

    void modifierLogsAThrownError()
    {
        defaults().setValue(KoReview::kFirstLaunchDateKey, QDateTime::currentDateTime().addDays(-10));
        QStringList errors;
        // Entries of other levels are skipped, so unrelated logging cannot disturb the count of
        // one.
        ALog.setObserver([&](const KoLogEntry& e) {
            if (e.level == kolog_level::error) {
                errors.append(e.message);
            }
        });
        QWidget view;
        ko_requestReviewIfNeeded(&view, std::make_shared<KoReviewConfig>(7, true, true, std::nullopt));
        view.show();
        QTRY_COMPARE(errors.size(), 1);
        ALog.setObserver({});
        QVERIFY(errors.first().startsWith(QStringLiteral("Error in asking for review: ")));
        QVERIFY(errors.first().contains(QStringLiteral("missing app_store_id in config")));
    }
};

class TestErrors : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The code follows the kind of error, not what it carries: a message with code 99 still gives
    // 1, and a wrapped error with code 5 gives 2. The message shows up in description() but not in
    // the localized sentence. A CorvelError keeps its own code and domain.
    void genericErrorHasCodeDomainAndNoSentenceOfItsOwn()
    {
        const auto withMessage = KoGenericError::errorWithMessage(QStringLiteral("missing url"));
        QCOMPARE(koErrorCode(withMessage), 0);
        QCOMPARE(koErrorCode(KoGenericError::errorWithMessageAndCode(QStringLiteral("m"), 99)), 1);
        QCOMPARE(koErrorCode(KoGenericError::errorWithNSError(CorvelError(QStringLiteral("D"), 5))), 2);
        QCOMPARE(koErrorDomain(withMessage), QStringLiteral("KoUtilities.KoGenericError"));
        QCOMPARE(toCorvelError(withMessage).localizedDescription(),
                 QStringLiteral("The operation couldn’t be completed. (KoUtilities.KoGenericError error 0.)"));
        QCOMPARE(withMessage.description(), QStringLiteral("errorWithMessage(\"missing url\")"));
        const CorvelError platform(QStringLiteral("NSCocoaErrorDomain"), 4, QStringLiteral("No such file."));
        QCOMPARE(koErrorCode(platform), 4);
        QCOMPARE(koErrorDomain(platform), QStringLiteral("NSCocoaErrorDomain"));
    }

    void viewModelShowsAndClears()
    {
        KoErrorVM model;
        QCOMPARE(model.errorMessage(), QStringLiteral("An unknown error occurred \n "));
        QSignalSpy shown(&model, &KoErrorVM::showErrorAlertChanged);
        model.setCurrentError(CorvelError(QStringLiteral("D"), 1, QStringLiteral("Disk full.")));
        QVERIFY(model.showErrorAlert());
        QCOMPARE(model.errorMessage(), QStringLiteral("An unknown error occurred \n Disk full."));
        // The view dismissing the alert keeps the error until it is cleared.
        model.setShowErrorAlert(false);
        QVERIFY(model.currentError());
        model.clearError();
        QVERIFY(!model.currentError());
        QVERIFY(!model.showErrorAlert());
        // Setting the error raises the alert (first change) and dismissing it lowers it (second).
        // clearError() finds it already lowered, so there is no third signal.
        QCOMPARE(shown.count(), 2);
    }

    // Three calls, one of them without an error, are expected to leave two log entries, and the
    // later error ends up as the current one.
    void handleErrorIsQueuedLoggedAndOrdered()
    {
        KoErrorVM model;
        QStringList logged;
        ALog.setObserver([&](const KoLogEntry& e) { logged.append(e.message); });
        model.handleError(std::nullopt);
        model.handleError(CorvelError(QStringLiteral("D"), 1, QStringLiteral("first")));
        QVERIFY(!model.currentError());  // not before the main queue runs
        std::unique_ptr<QThread> worker(QThread::create([&] { model.handleError(CorvelError(QStringLiteral("D"), 2, QStringLiteral("second"))); }));
        worker->start();
        // Blocks the main thread without running its event loop, so the worker's error lines up
        // behind "first", which is still pending.
        worker->wait();
        QTRY_COMPARE(logged.size(), 2);
        ALog.setObserver({});
        QVERIFY(logged.at(0).startsWith(QStringLiteral("handleError ")));
        QCOMPARE(model.currentError()->localizedDescription(), QStringLiteral("second"));
        QVERIFY(model.showErrorAlert());
    }

    void handleErrorAfterTheModelIsGoneOnlyLogs()
    {
        QStringList logged;
        ALog.setObserver([&](const KoLogEntry& e) { logged.append(e.message); });
        {
            // The model dies before the event loop runs again, so work queued by handleError must
            // not touch it, yet the entry still has to be logged.
            KoErrorVM model;
            model.handleError(CorvelError(QStringLiteral("D"), 1, QStringLiteral("late")));
        }
        QTRY_COMPARE(logged.size(), 1);
        ALog.setObserver({});
    }
};

class TestViewHelpers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fillAndVisibility()
    {
        QWidget parent;
        parent.resize(300, 200);
        auto* child = new QWidget(&parent);
        QVERIFY(util_fill_superview(child));
        // Without a parent there is nothing to fill, and the helper reports false.
        QVERIFY(!util_fill_superview(new QWidget));
        parent.show();
        QTRY_COMPARE(child->geometry(), parent.rect());

        hide_view(child, true);
        // isHidden() reflects the widget's own hidden state, whereas isVisible() would also depend
        // on the parent being shown.
        QVERIFY(child->isHidden());
        show_view(child, true);
        QVERIFY(!child->isHidden());
        hide_view(child);
        show_view(child);
        QVERIFY(!child->isHidden());
    }

    // A parent comes before its children, and a whole branch before the next sibling: A, A1, B,
    // where a level-by-level walk would give A, B, A1. The root itself is not in the result.
    void descendantsInPreOrder()
    {
        QWidget root;
        auto* a = new QWidget(&root);
        a->setObjectName(QStringLiteral("A"));
        auto* a1 = new QWidget(a);
        a1->setObjectName(QStringLiteral("A1"));
        auto* b = new QWidget(&root);
        b->setObjectName(QStringLiteral("B"));
        QStringList names;
        for (QWidget* w : all_sub_views(&root)) {
            names.append(w->objectName());
        }
        QCOMPARE(names, (QStringList{QStringLiteral("A"), QStringLiteral("A1"), QStringLiteral("B")}));
    }

    void childEmbedding()
    {
        QWidget container;
        auto* child = new QWidget;
        child->setGeometry(5, 6, 70, 80);
        add_child(&container, child);
        QCOMPARE(child->parentWidget(), &container);
        // QWidget::setParent() moves a widget to (0, 0) of its new parent, so add_child has to
        // preserve the position (5, 6) when no frame is given.
        QCOMPARE(child->geometry(), QRect(5, 6, 70, 80));
        auto* framed = new QWidget;
        add_child(&container, framed, QRect(1, 2, 3, 4));
        QCOMPARE(framed->geometry(), QRect(1, 2, 3, 4));
        remove_child(framed);
        QVERIFY(!framed->parentWidget());
        // Once removed, the widget has no parent to delete it, while `child` is still deleted with
        // the container.
        delete framed;
    }

    void mainThreadDispatch()
    {
        bool ran = false;
        KoQueueUtil::ko_mt([&] { ran = true; });
        QVERIFY(ran);  // on the main thread: before returning

        std::atomic<bool> ranOnWorker{false};
        std::atomic<bool> returnedFirst{false};
        QThread* ranOn = nullptr;
        std::unique_ptr<QThread> worker(QThread::create([&] {
            KoQueueUtil::ko_mt([&] {
                ranOn = QThread::currentThread();
                ranOnWorker = true;
            });
            // The main thread sits in wait() at this point and cannot run the posted function, so
            // the flag is reliably still false. A ko_mt that waited for the function to finish
            // would deadlock here.
            returnedFirst = !ranOnWorker;
        }));
        worker->start();
        worker->wait();
        QVERIFY(returnedFirst);
        // The posted function writes to locals of this test, so it has to have run before the test
        // returns.
        QTRY_VERIFY(ranOnWorker);
        QCOMPARE(ranOn, QThread::currentThread());
    }
};

CORVEL_TEST_CLASS(TestReview)
CORVEL_TEST_CLASS(TestErrors)
CORVEL_TEST_CLASS(TestViewHelpers)

#include "tst_review_errors.moc"
