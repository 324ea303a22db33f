// The facade: configuration checks, launch events, sessions, identity
// adoption, data erasure and the feedback entry points, over the loopback
// service.
#include "TevraTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>

#include <QScopeGuard>

#include <atomic>
#include <future>

namespace {

// Lists the names of the pending events in queue order. A facade that has no queue gives an empty
// list too, so an empty result means "nothing waiting" rather than "a queue exists and is empty".
QStringList queuedNames(KoTevraLite& facade)
{
    QStringList names;
    if (auto queue = facade.eventQueue())
        for (const auto& e : queue->pendingEvents())
            names.append(e.payload.eventName());
    return names;
}

// The service holds every event (503), so the queue keeps them in order.
void holdEvents(TevraTestRig& rig)
{
    // This is the service's default reply. A path with its own script still gets the scripted
    // answers, which is how the erasure test can hold events and yet see a 200 for its own
    // request.
    rig.service->setDefault([](const TevraFakeService::Request&) { return TevraFakeService::Reply{503, "{}", {}}; });
}

}  // namespace

// Each test builds its own rig, so stored keys, the clock, recorded requests and log lines start
// fresh per test and per data row. Two facades on one rig share its store, which is how a second
// launch is played.
class TestTevraFacade : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void endpointValidation_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<bool>("valid");
        QTest::newRow("bare host") << "https://t.example" << true;
        // A lone trailing slash still counts as the service root, while "/v1" further down does
        // not.
        QTest::newRow("slash") << "https://t.example/" << true;
        // QUrl lowercases the scheme when it parses, so the capital form reaches the check as
        // "https".
        QTest::newRow("capital scheme") << "HTTPS://t.example" << true;
        QTest::newRow("http") << "http://t.example" << false;
        QTest::newRow("path") << "https://t.example/v1" << false;
        QTest::newRow("user") << "https://u@t.example" << false;
        QTest::newRow("password") << "https://u:p@t.example" << false;
        QTest::newRow("query") << "https://t.example/?a=1" << false;
        QTest::newRow("fragment") << "https://t.example/#f" << false;
        // An empty string gives a QUrl without a scheme, so it fails like any other address that
        // is not HTTPS.
        QTest::newRow("empty (no build setting)") << "" << false;
    }
    void endpointValidation()
    {
        QFETCH(QString, endpoint);
        QFETCH(bool, valid);
        TevraTestRig rig;
        KoTevraLite facade(rig.collaborators());
        TevraConfiguration configuration = rig.configuration();
        configuration.endpoint = QUrl(endpoint);
        const auto result = facade.configure(configuration);
        QCOMPARE(bool(result), valid);
        if (!valid) {
            // The returned error names the exact rule, and it is the same text for every invalid
            // row. The log line below is coarser: it says that the endpoint or the key was wrong
            // and does not repeat the value.
            QCOMPARE(result.error().errorDescription(),
                     QStringLiteral("endpoint must be an HTTPS service root without userinfo, path, query, or fragment"));
            TevraLog(rig.logger).drain();
            QTRY_VERIFY(rig.logger->has(QStringLiteral("error: Configuration rejected: invalid endpoint or key")));
        }
    }

    void otherChecks()
    {
        // One facade goes through all the refusals in turn and is configured at the end, so the
        // test also shows that a refused attempt leaves nothing behind that would block the next
        // one.
        TevraTestRig rig;
        KoTevraLite facade(rig.collaborators());
        TevraConfiguration c = rig.configuration();
        // Three spaces count as empty, so the key is judged after trimming and not by its length.
        c.apiKey = QStringLiteral("   ");
        QCOMPARE(facade.configure(c).error().errorDescription(), QStringLiteral("apiKey cannot be empty"));
        c = rig.configuration();
        c.uuidResolverTimeout = -1;
        QCOMPARE(facade.configure(c).error().errorDescription(), QStringLiteral("uuidResolverTimeout must be finite and nonnegative"));
        // Negative zero compares equal to zero, so it must pass the "nonnegative" check. The proof
        // is the next error: the complaint is now about the bundle identifier and no longer about
        // the timeout.
        c.uuidResolverTimeout = -0.0;
        c.bundleIdentifier = QStringLiteral("  ");
        QCOMPARE(facade.configure(c).error().errorDescription(), QStringLiteral("bundleIdentifier must not be empty"));
        // A failed configuration leaves the facade open to a later one.
        c.bundleIdentifier.reset();
        std::optional<TevraResult<void>> offMain;
        // The lambda writes to a local by reference. That holds because the thread is waited for
        // before the local is read.
        QThread* thread = QThread::create([&] { offMain = facade.configure(c); });
        thread->start();
        // The main thread is blocked here, so configure has to refuse at once. If it handed the
        // work to the main thread and waited for it, neither side could go on.
        thread->wait();
        delete thread;
        QCOMPARE(offMain->error().errorDescription(), QStringLiteral("configure must be called on the main thread"));
        QVERIFY(facade.configure(c));
        QCOMPARE(facade.configure(c).error(), TevraError::alreadyConfigured());
        // The second argument is a version 3 UUID, which would be refused for its version on a
        // fresh facade. The expected error is alreadyConfigured, so that check comes before the
        // one on the user ID.
        QCOMPARE(facade.configure(c, QUuid::createUuidV3(QUuid(), QStringLiteral("x"))).error(), TevraError::alreadyConfigured());
    }

    // Configuring while an outside resolver recovers the user: an answer in
    // time is the identity events carry from the first; a late one is
    // adopted when it comes, without holding configuration past the bound;
    // a failure keeps the local identity; a host user is never overridden.
    void configureAwaitingIdentityWithAResolver_data()
    {
        QTest::addColumn<bool>("late");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<bool>("hostUser");
        QTest::newRow("answers in time") << false << false << false;
        QTest::newRow("answers after the bound") << true << false << false;
        QTest::newRow("fails") << false << true << false;
        QTest::newRow("host user given") << false << false << true;
    }
    void configureAwaitingIdentityWithAResolver()
    {
        QFETCH(bool, late);
        QFETCH(bool, fails);
        QFETCH(bool, hostUser);
        TevraTestRig rig;
        // With the events held, the last one can still be read from the queue at the end and its
        // user ID checked.
        holdEvents(rig);
        KoTevraLite facade(rig.collaborators());
        const QUuid recovered = QUuid::createUuid();
        // The counters are shared pointers because the resolver copies them. In the late row it is
        // still running after configuration has returned, so it must not refer to this function's
        // locals.
        auto calls = std::make_shared<std::atomic_int>(0);
        auto answered = std::make_shared<std::atomic_bool>(false);
        TevraConfiguration c = rig.configuration();
        // The bound is in seconds while scaled() works in milliseconds: 200 / 1000.0 gives 0.2 s
        // for the late row and 10000 / 1000.0 gives 10 s for the others, before any scaling. The
        // late bound is short since the test sits through all of it.
        c.uuidResolverTimeout = CorvelTest::scaled(late ? 200 : 10000) / 1000.0;
        // A late answer comes only once the test has seen configuration go on without it.
        auto release = std::make_shared<std::promise<void>>();
        // A shared future can be copied, which a plain one cannot. The resolver captures by value,
        // so it needs the copyable kind.
        const std::shared_future<void> released = release->get_future().share();
        // A failed check returns from the test early, and without this guard the late resolver
        // would wait for ever on its promise. A promise can be set once; a second set_value
        // throws. The path that releases the resolver itself therefore dismisses the guard first.
        auto releaseAtEnd = qScopeGuard([&] {
            if (late)
                release->set_value();
        });
        // The three outcomes differ in type: a UUID is an answer, an unexpected string is a
        // failure, and an empty optional, unused here, is the third form the return type allows.
        c.uuidResolver = [=]() -> tl::expected<std::optional<QUuid>, QString> {
            ++*calls;
            if (late)
                released.wait();
            *answered = true;
            if (fails)
                return tl::unexpected(QStringLiteral("no record"));
            return std::optional<QUuid>(recovered);
        };
        const QUuid host = QUuid::createUuid();
        QVERIFY(facade.configureAwaitingIdentity(c, hostUser ? std::optional(host) : std::nullopt));
        QVERIFY(facade.isConfigured());
        // With a host user the resolver is not even called, so the count stays at zero, and the
        // given ID is current as soon as the call returns.
        if (hostUser) {
            QCOMPARE(*facade.currentUserID(), host);
            QCOMPARE(calls->load(), 0);
            return;
        }
        // This holds in the late row too: the resolver has been started, though not finished, by
        // the time configuration returns.
        QCOMPARE(calls->load(), 1);
        if (fails) {
            // A failed recovery does not fail the configuration. It leaves a usable local ID,
            // which can be told from the recovered one because the latter is random, and an error
            // in the log.
            QVERIFY(*facade.currentUserID() != recovered);
            TevraLog(rig.logger).drain();
            QTRY_VERIFY(rig.logger->has(QStringLiteral("error: External UUID recovery failed; existing identity retained")));
            return;
        }
        if (late) {
            // The resolver is still waiting on the promise here, so configuration did return
            // without its answer.
            QVERIFY(!*answered);
            QVERIFY(*facade.currentUserID() != recovered);
            releaseAtEnd.dismiss();
            release->set_value();
            // QTRY keeps the event loop turning between its looks, so work queued for the main
            // thread can run while the test waits for the adoption.
            QTRY_COMPARE_WITH_TIMEOUT(*facade.currentUserID(), recovered, 20000);
        } else {
            QCOMPARE(*facade.currentUserID(), recovered);
        }
        // The launch events may have been queued under the local ID in the late row, so a new
        // event is tracked and only that last one is compared.
        QVERIFY(facade.track(TevraEventName::appLaunch(), {}));
        QCOMPARE(facade.eventQueue()->pendingEvents().last().payload.userId(), tevraUUIDText(recovered));
    }

    void hostUserMustBeVersion4()
    {
        TevraTestRig rig;
        KoTevraLite facade(rig.collaborators());
        // A version 5 UUID is well formed, so only its version can be the cause of the refusal.
        // Nothing may be half set up afterwards, hence the check on isConfigured.
        const auto result = facade.configure(rig.configuration(), QUuid::createUuidV5(QUuid(), QStringLiteral("x")));
        QCOMPARE(result.error().errorDescription(), QStringLiteral("userID must be a UUID v4"));
        QVERIFY(!facade.isConfigured());
    }

    void launchEventsInOrderAndFirstLaunchOnce()
    {
        TevraTestRig rig;
        holdEvents(rig);
        {
            // The inner scope destroys the first facade before the second is built on the same
            // store, as when the application quits and starts again.
            KoTevraLite facade(rig.collaborators());
            QVERIFY(facade.configure(rig.configuration()));
            QCOMPARE(queuedNames(facade),
                     (QStringList{QStringLiteral("session_start"), QStringLiteral("first_launch"), QStringLiteral("app_launch")}));
            // This stored flag is what keeps a later launch from reporting first_launch again.
            QCOMPARE(rig.store->boolValue(KoTevraLite::firstLaunchKey), std::optional<bool>(true));
            TevraLog(rig.logger).drain();
            QTRY_VERIFY(rig.logger->has(QStringLiteral("info: SDK configured; analytics=enabled")));
        }
        KoTevraLite again(rig.collaborators());
        QVERIFY(again.configure(rig.configuration()));
        QCOMPARE(queuedNames(again).count(QStringLiteral("first_launch")), 1);  // the earlier launch's, restored
        // One app_launch comes from the restored queue and one from this launch, 1 + 1 = 2. The
        // count also shows that the first queue survived, without which the single first_launch
        // above would prove little.
        QCOMPARE(queuedNames(again).count(QStringLiteral("app_launch")), 2);
    }

    void legacySwitchOffQueuesNothing()
    {
        TevraTestRig rig;
        // Only the older key is set, and before the facade exists. The constructor has to carry
        // the value over, since the new key is checked below before configure is called.
        rig.store->setBool(false, KoTevraLite::legacyAnalyticsKey);
        KoTevraLite facade(rig.collaborators());
        QVERIFY(!facade.analyticsEnabled());
        QCOMPARE(rig.store->boolValue(KoTevraLite::analyticsKey), std::optional<bool>(false));
        QVERIFY(facade.configure(rig.configuration()));
        QVERIFY(queuedNames(facade).isEmpty());
        // The first-launch flag stays unset while analytics is off, so the first launch is not
        // marked as reported when nothing was queued for it.
        QVERIFY(!rig.store->boolValue(KoTevraLite::firstLaunchKey));
        // Tracking while switched off is a success that queues nothing, so callers need not test
        // the switch first.
        QVERIFY(facade.track(TevraEventName::appLaunch(), {}));
        QVERIFY(queuedNames(facade).isEmpty());
        // An empty property name is refused even with analytics off: properties are checked before
        // the switch makes the call do nothing.
        QCOMPARE(facade.track(TevraEventName::appLaunch(), {{QString(), TevraPropertyValue(true)}}).error().kind,
                 TevraError::Case::invalidProperty);
    }

    void trackingBeforeConfiguration()
    {
        TevraTestRig rig;
        KoTevraLite facade(rig.collaborators());
        QCOMPARE(facade.track(*TevraEvent::make(TevraEventName::appLaunch())).error(), TevraError::notConfigured());
        // This error is a variant that can also hold a feedback error. std::get throws if the
        // other kind is inside, so the line checks the kind as well as the value.
        QCOMPARE(std::get<TevraError>(facade.makeFeedbackSubmission(QStringLiteral("x"), {}, false, {}).error()),
                 TevraError::notConfigured());
        QVERIFY(!facade.hasDiagnosticLogProvider());
        QCOMPARE(std::get<TevraError>(facade.removeMyData().error()), TevraError::notConfigured());
    }

    void sessions()
    {
        TevraTestRig rig;
        holdEvents(rig);
        KoTevraLite facade(rig.collaborators());
        QVERIFY(facade.configure(rig.configuration()));
        const auto session = facade.currentSessionID();
        QVERIFY(session);
        facade.applicationDidUnhide();  // a session runs: nothing new
        QCOMPARE(queuedNames(facade).count(QStringLiteral("session_start")), 1);
        // The rig's clock moves only by hand here. Advancing it 1.5 seconds between start and hide
        // gives exactly 1500 ms, both in the event and in the log line.
        rig.clock->advance(1.5);
        facade.applicationDidHide();
        QVERIFY(!facade.currentSessionID());
        const auto events = facade.eventQueue()->pendingEvents();
        const QJsonObject end = events.last().payload.json;
        QCOMPARE(end.value(QLatin1String("event_name")).toString(), QStringLiteral("session_end"));
        QCOMPARE(end.value(QLatin1String("properties")).toObject().value(QLatin1String("duration_ms")).toDouble(), 1500.0);
        // The ending event must carry the ID of the session it closes, although the facade has
        // already dropped that session by now. The ID was therefore saved before hiding.
        QCOMPARE(end.value(QLatin1String("session_id")).toString(), tevraUUIDText(*session));
        // app_background is queued first and session_end last, so the background event sits at
        // size - 2.
        QCOMPARE(events.at(events.size() - 2).payload.eventName(), QStringLiteral("app_background"));
        TevraLog(rig.logger).drain();
        QTRY_VERIFY(rig.logger->has(QStringLiteral("debug: Session ended; duration_ms=1500")));
        // Hidden with no session: nothing.
        const qsizetype before = events.size();
        facade.applicationDidHide();
        QCOMPARE(facade.eventQueue()->pendingEvents().size(), before);
        facade.applicationDidUnhide();
        // Coming back starts a session with a new ID; the ended one is not resumed.
        QVERIFY(facade.currentSessionID() && *facade.currentSessionID() != *session);
    }

    void payloadFields()
    {
        TevraTestRig rig;
        holdEvents(rig);
        KoTevraLite facade(rig.collaborators());
        QVERIFY(facade.configure(rig.configuration()));
        // An analytics user ID is set and the event is made with a UUID of its own. Neither may
        // show up in the payload under the two key names checked below.
        QVERIFY(facade.setAnalyticsUserID(QUuid::createUuid()));
        QVERIFY(facade.track(*TevraEvent::make(TevraEventName::appLaunch(), {}, {}, {}, QUuid::createUuid(), {}, {},
                                               TevraEnvironment::sandbox)));
        const QJsonObject p = facade.eventQueue()->pendingEvents().last().payload.json;
        QVERIFY(!p.contains(QLatin1String("canonical_user_id")));
        QVERIFY(!p.contains(QLatin1String("app_account_token")));
        // With no properties the key is left out altogether; the service does not get an empty
        // object.
        QVERIFY(!p.contains(QLatin1String("properties")));
        QCOMPARE(p.value(QLatin1String("environment")).toString(), QStringLiteral("sandbox"));
        QCOMPARE(p.value(QLatin1String("platform")).toString(), QStringLiteral("macos"));
        QCOMPARE(p.value(QLatin1String("schema_version")).toInt(), 1);
        // The time must parse as ISO 8601 with milliseconds and end in Z, so it is written in UTC
        // and not with a local offset.
        QVERIFY(QDateTime::fromString(p.value(QLatin1String("event_at")).toString(), Qt::ISODateWithMs).isValid());
        QVERIFY(p.value(QLatin1String("event_at")).toString().endsWith(QLatin1Char('Z')));
    }

    void adoption()
    {
        TevraTestRig rig;
        holdEvents(rig);
        KoTevraLite facade(rig.collaborators());
        QVERIFY(facade.configure(rig.configuration()));
        const QUuid current = *facade.currentUserID();
        // Adopting the current ID succeeds with false, meaning "nothing changed". An invalid ID is
        // an error instead, so callers can tell the two apart.
        QCOMPARE(facade.adoptUserID(current), TevraResult<bool>(false));
        const QUuid next = QUuid::createUuid();
        const auto oldSession = facade.currentSessionID();
        QCOMPARE(facade.adoptUserID(next), TevraResult<bool>(true));
        QCOMPARE(*facade.currentUserID(), next);
        const auto events = facade.eventQueue()->pendingEvents();
        // Configuration had queued events for the old user. After the switch the queue holds one
        // event, a session_start under the new ID, so the old user's waiting events are not sent
        // on under either identity.
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.first().payload.eventName(), QStringLiteral("session_start"));
        QCOMPARE(events.first().payload.userId(), tevraUUIDText(next));
        QVERIFY(facade.currentSessionID() != oldSession);
        QCOMPARE(facade.adoptUserID(QUuid::createUuidV5(QUuid(), QStringLiteral("v5"))).error().errorDescription(),
                 QStringLiteral("userID must be a UUID v4"));
        // Stored as a host selection in every copy.
        QCOMPARE(rig.store->string(TevraUserIdentity::selectionKey), QStringLiteral("host:") + tevraUUIDText(next));
    }

    void adoptionBeforeConfigurationOnlyStores()
    {
        TevraTestRig rig;
        KoTevraLite facade(rig.collaborators());
        const QUuid next = QUuid::createUuid();
        // Without a configuration there is no queue or session to restart, but the ID still goes
        // to the store and the call still reports a change.
        QCOMPARE(facade.adoptUserID(next), TevraResult<bool>(true));
        QCOMPARE(rig.store->string(TevraUserIdentity::userKey), tevraUUIDText(next));
    }

    void cloudChangeAdoptedOnMainThread()
    {
        TevraTestRig rig;
        rig.cloud->setHasAccount(true);
        holdEvents(rig);
        KoTevraLite facade(rig.collaborators());
        QVERIFY(facade.configure(rig.configuration()));
        const QUuid published = QUuid::createUuid();
        rig.cloud->setString(tevraUUIDText(published), TevraUserIdentity::userKey);
        // The change is posted from another thread on purpose. Joining it first means the notice
        // has been given before the wait below, whose event loop lets the main thread take up the
        // new ID.
        std::thread poster([&] { rig.cloud->postExternalChange(2, {TevraUserIdentity::userKey}); });
        poster.join();
        QTRY_COMPARE_WITH_TIMEOUT(*facade.currentUserID(), published, 10000);
        // The "automatic:" prefix tells an ID taken from the cloud from one the host chose, which
        // the adoption test finds stored as "host:".
        QCOMPARE(rig.store->string(TevraUserIdentity::selectionKey), QStringLiteral("automatic:") + tevraUUIDText(published));
    }

    void erasure_data()
    {
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("error");
        QTest::newRow("deleted") << QList<int>{200} << QByteArray("{\"status\":\"deleted\"}") << 1 << "";
        // A 200 alone is not enough: the body must say "deleted". This answer is final and is not
        // retried.
        QTest::newRow("queued") << QList<int>{200} << QByteArray("{\"status\":\"queued\"}") << 1
                                << "The server did not confirm data erasure.";
        // One status serves all four requests, because the last scripted reply repeats.
        QTest::newRow("503 x4") << QList<int>{503} << QByteArray("{}") << 4
                                << "Data erasure could not be completed after bounded retries.";
        QTest::newRow("429 then deleted") << QList<int>{429, 200} << QByteArray("{\"status\":\"deleted\"}") << 2 << "";
        QTest::newRow("404") << QList<int>{404} << QByteArray("{}") << 1 << "The server rejected data erasure (HTTP 404).";
        QTest::newRow("302 unfollowed") << QList<int>{302} << QByteArray("{}") << 1
                                        << "The server rejected data erasure (HTTP 302).";
    }
    void erasure()
    {
        QFETCH(QList<int>, statuses);
        QFETCH(QByteArray, body);
        QFETCH(int, requests);
        QFETCH(QString, error);
        TevraTestRig rig;
        holdEvents(rig);
        QList<TevraFakeService::Reply> replies;
        for (int status : statuses)
            replies.append({status, body, {{"Retry-After", "30"}, {"Location", "https://localhost:1/"}}});
        rig.service->script("/v1/data-erasure", replies);
        KoTevraLite facade(rig.collaborators());
        QVERIFY(facade.configure(rig.configuration()));
        const QUuid user = *facade.currentUserID();
        const QUuid installation = *facade.installationID();
        const auto result = facade.removeMyData();
        QCOMPARE(result ? QString() : tevraDescription(result.error()), error);
        QCOMPARE(rig.service->requests("/v1/data-erasure").size(), requests);
        // Taking the event posts away from the total must leave the erasure requests alone, so
        // nothing went to some other path.
        QCOMPARE(rig.service->requests().size() - rig.service->requests("/v1/events").size(), qsizetype(requests));
        // There is one wait fewer than there are requests: four requests give 1, 2, 4, two give 1,
        // and a single request gives an empty list.
        QCOMPARE(rig.sleeps, (QList<double>{1.0, 2.0, 4.0}).mid(0, requests - 1));
        // Analytics is off and the queue is empty in every row, so a failed erasure also stops
        // collection.
        QVERIFY(!facade.analyticsEnabled());
        QVERIFY(facade.eventQueue()->pendingEvents().isEmpty());
        QCOMPARE(*facade.currentUserID(), user);
        // The installation ID is replaced only when the erasure was confirmed. After a failure it
        // stays, so a later attempt can still name the same data.
        QCOMPARE(*facade.installationID() != installation, error.isEmpty());
        const QJsonObject sent = QJsonDocument::fromJson(rig.service->requests("/v1/data-erasure").first().body).object();
        // The body is compared with the IDs read before the call, since the installation ID may
        // have been replaced by now.
        QCOMPARE(sent.value(QLatin1String("installation_id")).toString(), tevraUUIDText(installation));
        QCOMPARE(sent.value(QLatin1String("user_id")).toString(), tevraUUIDText(user));
    }

    void feedbackThroughTheFacade()
    {
        TevraTestRig rig;
        rig.service->setDefault([](const TevraFakeService::Request& r) {
            // The reply echoes the request's own ID, because the client accepts a receipt only if
            // it matches the submission. Event posts get this reply as well, which does no harm
            // here.
            const QString id = QJsonDocument::fromJson(r.body).object().value(QLatin1String("request_id")).toString();
            return TevraFakeService::Reply{200, "{\"status\":\"ok\",\"feedback\":{\"feedback_id\":\"" + id.toUtf8() + "\"}}", {}};
        });
        KoTevraLite facade(rig.collaborators());
        TevraConfiguration c = rig.configuration();
        c.diagnosticLogProvider = [] { return std::optional<QString>(QStringLiteral("log")); };
        QVERIFY(facade.configure(c));
        QVERIFY(facade.hasDiagnosticLogProvider());
        const auto submission = facade.makeFeedbackSubmission(QStringLiteral("hi"), {}, false, {});
        QVERIFY(submission);
        QCOMPARE(submission->sessionID, tevraUUIDText(*facade.currentSessionID()));
        QVERIFY(facade.sendFeedback(*submission));
        // After an identity change the old submission is stale.
        QVERIFY(facade.adoptUserID(QUuid::createUuid()));
        // The submission was accepted a moment ago, so the change of user is what makes it stale.
        // It holds the identity it was prepared under.
        QCOMPARE(std::get<TevraFeedbackError>(facade.sendFeedback(*submission).error()).kind,
                 TevraFeedbackError::Case::staleSubmission);
    }
};

CORVEL_TEST_CLASS(TestTevraFacade)

#include "tst_tevra_facade.moc"
