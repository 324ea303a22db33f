// The identities and their vault on fakes (a platform with two keychains, a
// cloud store with an account), once on a real Secret Service, and the
// purchase rules fed from a JSON fixture.
#include "CorvelTestSecretService.h"
#include "TevraSecretServiceKeychain.h"

#include <QtConcurrent>
#include "TevraTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Wires both identities to one set of fakes, so a test can change a store directly and then see
// what the identities make of it. Members are initialised in the order they are declared: the
// cloud and keychain must stay above the vault, and the store, vault and file above the identities
// that receive them. The two lambdas that capture this tie a rig to its address; a copied or moved
// rig would go on asking the old one for UUIDs.
struct IdentityRig {
    std::shared_ptr<TevraMemoryStore> store = std::make_shared<TevraMemoryStore>();
    std::shared_ptr<TevraTwoStoreKeychain> keychain = std::make_shared<TevraTwoStoreKeychain>();
    // A test that needs an account switches it on with setHasAccount(true) before it resolves
    // anything.
    std::shared_ptr<TevraCloudKeyValueStore> cloud = std::make_shared<TevraCloudKeyValueStore>(false);
    std::shared_ptr<DefaultTevraIdentityVault> vault =
        std::make_shared<DefaultTevraIdentityVault>(cloud, keychain, QStringLiteral("svc"));
    // The identities reach this through lambdas that look it up at each call, so a test can
    // replace it after the rig is built and both of them follow.
    std::function<QUuid()> uuid = [] { return QUuid::createUuid(); };
    TevraUserIdentity user{store, vault, [this] { return uuid(); }};
    std::shared_ptr<TevraMemoryQueueStorage> fileBytes = std::make_shared<TevraMemoryQueueStorage>();

    // Stands in for the installation file. An empty optional means that there is no file, which is
    // different from a file with unusable contents, and neither load nor save ever reports an
    // error. Tests set or reset bytes directly to play a file that appeared or vanished between
    // two calls.
    struct MemoryIdentityStorage : TevraIdentityStorage {
        std::optional<QByteArray> bytes;
        tl::expected<std::optional<QByteArray>, QString> load() override { return bytes; }
        tl::expected<void, QString> save(const QByteArray& b) override
        {
            bytes = b;
            return {};
        }
    };
    std::shared_ptr<MemoryIdentityStorage> file = std::make_shared<MemoryIdentityStorage>();
    // Shares the store and the vault with user, so the two must keep their values apart by key;
    // the file belongs to this identity alone.
    TevraInstallationIdentity installation{store, file, vault, [this] { return uuid(); }};
};

// Builds a transaction from one entry of the JSON. A missing key is no error: QJsonObject gives an
// undefined value, which reads as false, 0 or an empty string, so an entry without "verified"
// counts as unverified. The optional fields are assigned only where their key exists and otherwise
// keep the defaults of the struct.
TevraStoreVerificationResult fixtureTransaction(const QJsonObject& o)
{
    TevraStoreVerificationResult r;
    r.verified = o.value(QLatin1String("verified")).toBool();
    TevraStoreTransaction& t = r.transaction;
    t.id = quint64(o.value(QLatin1String("id")).toInteger());
    t.originalID = quint64(o.value(QLatin1String("originalID")).toInteger());
    t.productID = o.value(QLatin1String("productID")).toString();
    // Exactly "purchased" counts; another word, or no ownership at all, gives false.
    t.ownershipPurchased = o.value(QLatin1String("ownership")).toString() == QStringLiteral("purchased");
    // Without this check an entry that was never revoked would get an invalid date parsed from an
    // empty text.
    if (o.contains(QLatin1String("revoked")))
        t.revocationDate = QDateTime::fromString(o.value(QLatin1String("revoked")).toString(), Qt::ISODate);
    // The same holds here: parsing an absent token would assign a null UUID instead of leaving the
    // field untouched.
    if (o.contains(QLatin1String("token")))
        t.appAccountToken = QUuid::fromString(o.value(QLatin1String("token")).toString());
    if (o.contains(QLatin1String("environment")))
        t.environment = o.value(QLatin1String("environment")).toString();
    t.autoRenewable = o.value(QLatin1String("autoRenewable")).toBool();
    if (o.contains(QLatin1String("offer"))) {
        const QJsonObject offer = o.value(QLatin1String("offer")).toObject();
        // Whatever is not "introductory" becomes promotional, so a misspelt type in the JSON shows
        // up as a promotional offer.
        t.offer = TevraStoreOffer{offer.value(QLatin1String("type")).toString() == QStringLiteral("introductory")
                                      ? TevraStoreOffer::Type::introductory
                                      : TevraStoreOffer::Type::promotional,
                                  offer.value(QLatin1String("id")).toString()};
    }
    return r;
}

// Reads the file again at each call, so no test can disturb another through a shared object. If
// the file can't be opened or parsed the result is an empty object, and the trouble appears later
// as failed comparisons or as an index outside an empty list.
QJsonObject fixture()
{
    QFile file(QStringLiteral(CORVEL_TEVRA_FIXTURES) + QStringLiteral("/store-history.json"));
    file.open(QIODevice::ReadOnly);
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Answers with copies of two public lists. A test keeps its own pointer to the object and edits
// the lists between two calls, and the next query sees the new contents.
class FixtureHistory : public TevraStoreHistory {
public:
    QList<TevraStoreVerificationResult> current, all;
    QList<TevraStoreVerificationResult> currentEntitlements() override { return current; }
    QList<TevraStoreVerificationResult> allTransactions() override { return all; }
};

// An id that the fixture lacks still gives a product, with that id, empty price and currency, and
// no period set.
TevraStoreProduct fixtureProduct(const QString& id)
{
    const QJsonObject o = fixture().value(QLatin1String("products")).toObject().value(id).toObject();
    TevraStoreProduct p;
    p.id = id;
    p.price = o.value(QLatin1String("price")).toString();
    p.currencyCode = o.value(QLatin1String("currency")).toString();
    if (o.contains(QLatin1String("period"))) {
        const QJsonObject period = o.value(QLatin1String("period")).toObject();
        const QString unit = period.value(QLatin1String("unit")).toString();
        // Year is the fallback for every unit other than day, week and month, so a typing error in
        // the fixture turns into a yearly period.
        p.subscriptionPeriod = TevraStoreProduct::Period{
            unit == QStringLiteral("day")    ? TevraStoreProduct::PeriodUnit::day
            : unit == QStringLiteral("week") ? TevraStoreProduct::PeriodUnit::week
            : unit == QStringLiteral("month") ? TevraStoreProduct::PeriodUnit::month
                                              : TevraStoreProduct::PeriodUnit::year,
            period.value(QLatin1String("value")).toInt()};
    }
    return p;
}

}  // namespace

// Nearly every test here starts from its own IdentityRig, so nothing stored by one reaches the
// next. The tests take user.lock() themselves around resolvedUserID and currentSelection, while
// select and the calls on the installation identity are made without it.
class TestTevraIdentity : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void version4Rule_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("lower v4") << "0f8fad5b-d9cb-469f-a165-70867728950e" << true;
        QTest::newRow("upper v4") << "0F8FAD5B-D9CB-469F-A165-70867728950E" << true;
        // The first digit of the third group is the version: 469f says 4, 169f says 1.
        QTest::newRow("v1") << "0f8fad5b-d9cb-169f-a165-70867728950e" << false;
        // The first digit of the fourth group carries the variant and has to be 8, 9, a or b; the
        // a of a165 passes, the c of c165 does not.
        QTest::newRow("bad variant") << "0f8fad5b-d9cb-469f-c165-70867728950e" << false;
        // QUuid itself reads the braced form, so a check made by parsing alone would let this
        // through.
        QTest::newRow("braces") << "{0f8fad5b-d9cb-469f-a165-70867728950e}" << false;
        // The last group has 11 digits instead of 12.
        QTest::newRow("short") << "0f8fad5b-d9cb-469f-a165-70867728950" << false;
    }
    void version4Rule()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(isUUIDv4Text(text), valid);
    }

    // With nothing stored anywhere an id is made up and written to the defaults and the keychain,
    // and the cloud stays untouched as there is no account.
    void firstLaunchWithoutCloud()
    {
        IdentityRig r;
        QString id;
        {
            // The block ends the lock before the stores are inspected below.
            std::lock_guard lock(r.user.lock());
            id = r.user.resolvedUserID(false, false);
        }
        QVERIFY(isUUIDv4Text(id));
        QCOMPARE(r.store->string(TevraUserIdentity::userKey), id);
        QCOMPARE(r.vault->keychainString(TevraUserIdentity::userKey), id);
        // A selection is one string, the source and the id joined by a colon, so that both are
        // stored or lost together. The other source used in these tests is "host".
        QCOMPARE(r.store->string(TevraUserIdentity::selectionKey), QStringLiteral("automatic:") + id);
        QVERIFY(!r.cloud->string(TevraUserIdentity::userKey));
    }

    // An id found in the cloud is adopted, but in lower case. Ids are compared as text here, so
    // the same UUID in two spellings would otherwise count as two users.
    void upperCaseCloudIdUsedLower()
    {
        IdentityRig r;
        r.cloud->setHasAccount(true);
        const QString upper = QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E");
        r.cloud->setString(upper, TevraUserIdentity::userKey);
        // Declared after the rig, so it is released before the rig and the mutex inside it are
        // destroyed.
        std::lock_guard lock(r.user.lock());
        QCOMPARE(r.user.resolvedUserID(false, false), upper.toLower());
    }

    // An id chosen by the host outranks a different one that arrives through the cloud later, and
    // the cloud is corrected to match it.
    void hostSelectionWinsAndIsRepublished()
    {
        IdentityRig r;
        r.cloud->setHasAccount(true);
        const QUuid host = QUuid::createUuid();
        QVERIFY(r.user.select(host));
        // Plays another device that overwrote the shared value with a random id of its own.
        r.cloud->setString(tevraUUIDText(QUuid::createUuid()), TevraUserIdentity::userKey);
        // Selecting nothing keeps the earlier choice: the call returns the host's id and writes it
        // back to the cloud, which the next line reads.
        QCOMPARE(*r.user.select(std::nullopt), tevraUUIDText(host));
        QCOMPARE(r.cloud->string(TevraUserIdentity::userKey), tevraUUIDText(host));
        // A name-based UUID has version 5, so it is refused with an error and not silently
        // replaced.
        QCOMPARE(r.user.select(QUuid::createUuidV5(QUuid(), QStringLiteral("x"))).error().errorDescription(),
                 QStringLiteral("userID must be a UUID v4"));
    }

    // The keychain's selection is looked at first, but "robot" is no known source, so it is passed
    // over and the defaults decide. Both entries hold the same id; it is the source, host, that
    // shows which of them was used.
    void malformedKeychainSelectionFallsBack()
    {
        IdentityRig r;
        const QString id = tevraUUIDText(QUuid::createUuid());
        r.vault->setKeychainString(QStringLiteral("robot:") + id, TevraUserIdentity::selectionKey);
        r.store->setString(QStringLiteral("host:") + id, TevraUserIdentity::selectionKey);
        std::lock_guard lock(r.user.lock());
        const auto selection = r.user.currentSelection();
        QVERIFY(selection);
        QCOMPARE(selection->source, TevraUserIdentity::SelectionSource::host);
        QCOMPARE(selection->value, id);
    }

    // The two identities treat a UUID source that yields no version 4 differently: the user id
    // falls back to a random one, the installation id gives up with an error.
    void nonVersion4SourceFallsBackToRandom()
    {
        IdentityRig r;
        // Version 5 is computed from its input, so this source returns the same unusable UUID
        // however often it is asked; retrying can't help.
        r.uuid = [] { return QUuid::createUuidV5(QUuid(), QStringLiteral("fixed")); };
        {
            std::lock_guard lock(r.user.lock());
            QVERIFY(isUUIDv4Text(r.user.resolvedUserID(false, false)));
        }
        QCOMPARE(r.installation.resolveInstallationID().error(), TevraError::persistenceFailed());
    }

    // Covers the three ways a wait can end: the first synchronisation arrives, the time runs out,
    // or there is no account to wait for.
    void cloudWaitEndsOnInitialSyncOrTimeout()
    {
        IdentityRig r;
        r.cloud->setHasAccount(true);
        // Posts from a second thread because the wait blocks this one; the pause gives the wait
        // time to begin first.
        std::thread poster([&] {
            QThread::msleep(100);
            r.cloud->postExternalChange(2, {QStringLiteral("other")});
            // Carries no keys at all and must still end the wait, although the wait was for
            // userKey.
            r.cloud->postExternalChange(TevraCloudKeyValueStore::initialSyncChange, {});
        });
        QElapsedTimer timer;
        timer.start();
        QVERIFY(r.vault->waitForCloudSynchronization(TevraUserIdentity::userKey, 3.0));
        // Well under the limit of 3 seconds, so it was the notification that ended the wait and
        // not the timeout.
        QVERIFY(timer.elapsed() < 2500);
        poster.join();
        timer.restart();
        // The synchronisation posted earlier doesn't count for a new wait, which runs its full 0.3
        // seconds and returns false.
        QVERIFY(!r.vault->waitForCloudSynchronization(TevraUserIdentity::userKey, 0.3));
        // The bound lies 50 ms below the requested time to leave room for timer rounding.
        QVERIFY(timer.elapsed() >= 250);
        // Without an account the wait ends at once.
        r.cloud->setHasAccount(false);
        timer.restart();
        QVERIFY(!r.vault->waitForCloudSynchronization(TevraUserIdentity::userKey, 3.0));
        QVERIFY(timer.elapsed() < 100);
    }

    // Reading a value that exists only in the legacy keychain returns it and moves it: afterwards
    // the modern one holds it and the legacy one is empty. The fake files its items under
    // service/key, hence the "svc/" that matches the vault's service name.
    void legacyItemMigrates()
    {
        IdentityRig r;
        r.keychain->legacy.insert(QStringLiteral("svc/") + TevraInstallationIdentity::installationKey, "old-value");
        QCOMPARE(r.vault->keychainString(TevraInstallationIdentity::installationKey), QStringLiteral("old-value"));
        QVERIFY(r.keychain->legacy.isEmpty());
        QCOMPARE(r.keychain->modern.value(QStringLiteral("svc/") + TevraInstallationIdentity::installationKey),
                 QByteArray("old-value"));
    }

    // The legacy item may be deleted only after the copy has succeeded. Deleting it first would
    // lose the sole copy when the write fails; here the read still returns the value and leaves it
    // where it was.
    void failedCopyKeepsLegacy()
    {
        IdentityRig r;
        r.keychain->legacy.insert(QStringLiteral("svc/a"), "v");
        r.keychain->failWrites = true;
        QCOMPARE(r.vault->keychainString(QStringLiteral("a")), QStringLiteral("v"));
        QVERIFY(r.keychain->legacy.contains(QStringLiteral("svc/a")));
    }

    // Without the entitlement both kinds of query reach one and the same store. A migration would
    // then copy an item onto itself and delete it, so the value has to survive a write, an
    // overwrite and a read. Note the argument order of setKeychainString: value first, then key.
    void oneStoreNoMigration()
    {
        IdentityRig r;
        r.keychain->entitled = false;
        QVERIFY(r.vault->setKeychainString(QStringLiteral("x"), QStringLiteral("a")));
        QVERIFY(r.vault->setKeychainString(QStringLiteral("y"), QStringLiteral("a")));
        QVERIFY(r.keychain->modern.isEmpty());
        QCOMPARE(r.keychain->legacy.value(QStringLiteral("svc/a")), QByteArray("y"));
        QCOMPARE(r.vault->keychainString(QStringLiteral("a")), QStringLiteral("y"));
    }

    // An id kept under the older defaults key is taken over instead of a new one being made, and
    // is written to the file. The old entry stays where it is.
    void installationPrecedence()
    {
        IdentityRig r;
        const QString legacy = tevraUUIDText(QUuid::createUuid());
        r.store->setString(legacy, TevraInstallationIdentity::legacyKey);
        QCOMPARE(*r.installation.resolveInstallationID(), legacy);
        QVERIFY(r.file->bytes->contains(legacy.toUtf8()));
        QCOMPARE(r.store->string(TevraInstallationIdentity::legacyKey), legacy);
        // Compares the exact bytes, so the compact form, the order of the keys and the version
        // number are all part of the file format.
        QCOMPARE(*r.file->bytes, "{\"installation_id\":\"" + legacy.toUtf8() + "\",\"version\":1}");
        // The file gone, the keychain copy still decides.
        r.file->bytes.reset();
        QCOMPARE(*r.installation.resolveInstallationID(), legacy);
        // Resolving did not write the file again, unlike the first call, which created it.
        QVERIFY(!r.file->bytes);
    }

    // A file that exists but can't be understood is an error. Taking it for a missing file would
    // give the installation a new id and overwrite what a different version had written.
    void unreadableFile()
    {
        IdentityRig r;
        // The id is a valid version 4, so the version number 2 alone causes the refusal.
        r.file->bytes = QByteArray("{\"installation_id\":\"0f8fad5b-d9cb-469f-a165-70867728950e\",\"version\":2}");
        QCOMPARE(r.installation.resolveInstallationID().error(), TevraError::persistenceFailed());
    }

    // After an erasure the erased id must not come back from the keychain.
    void resetWithFailingKeychainWrite()
    {
        IdentityRig r;
        // With a single store, as in oneStoreNoMigration, there is no second keychain that could
        // hold the value.
        r.keychain->entitled = false;
        const QString erased = *r.installation.resolveInstallationID();
        r.keychain->failWrites = true;
        const auto fresh = r.installation.resetInstallationID();
        // The reset must succeed although the keychain takes no writes.
        QVERIFY(fresh);
        QVERIFY(*fresh != erased);
        // Writing works again, so the last call meets a healthy keychain; a leftover of the erased
        // id would now be picked up and the comparison would fail.
        r.keychain->failWrites = false;
        QCOMPARE(*r.installation.resolveInstallationID(), *fresh);
    }
};

// Runs the same vault against a keyring daemon started for the test, and is skipped where the
// daemons are not installed.
class TestTevraSecretService : public QObject {
    Q_OBJECT
    CorvelTestSecretService m_secrets;
private Q_SLOTS:
    void identitiesInTheRealKeyring()
    {
        if (!CorvelTestSecretService::available())
            QSKIP("no dbus-daemon or gnome-keyring-daemon");
        QVERIFY2(m_secrets.start(), qPrintable(m_secrets.error()));
        auto keychain = std::make_shared<TevraSecretServiceKeychain>();
        auto cloud = std::make_shared<TevraCloudKeyValueStore>(false);
        // The second vault below has to use the same service name, or it would look for the id in
        // the wrong place.
        auto vault = std::make_shared<DefaultTevraIdentityVault>(cloud, keychain, QStringLiteral("com.tevra.analytics.tester"));
        auto store = std::make_shared<TevraMemoryStore>();
        // The keychain answers workers; the UI thread is refused at once.
        QVERIFY(!vault->keychainString(TevraUserIdentity::userKey));
        // Runs work on a pool thread while qWaitFor keeps this thread's events going. After 60
        // seconds without an answer it returns a default value, such as an empty string or false,
        // so the check around it fails where result() would block.
        const auto offMain = [](auto work) {
            auto future = QtConcurrent::run(work);
            return QTest::qWaitFor([&] { return future.isFinished(); }, 60000) ? future.result() : decltype(future.result()){};
        };
        // The identity is built, locked and used inside the worker, so the lock is taken and
        // released on one thread.
        const QString id = offMain([&] {
            TevraUserIdentity user(store, vault, [] { return QUuid::createUuid(); });
            std::lock_guard lock(user.lock());
            return user.resolvedUserID(false, false);
        });
        QVERIFY(isUUIDv4Text(id));
        QCOMPARE(offMain([&] { return vault->keychainString(TevraUserIdentity::userKey).value_or(QString()); }), id);
        // A new process (new objects, empty defaults) finds it in the keyring.
        auto emptyStore = std::make_shared<TevraMemoryStore>();
        auto again = std::make_shared<DefaultTevraIdentityVault>(cloud, std::make_shared<TevraSecretServiceKeychain>(),
                                                                 QStringLiteral("com.tevra.analytics.tester"));
        // The defaults are empty, so an equal id can only have come from the keyring; a newly made
        // one would be random.
        QCOMPARE(offMain([&] {
                     TevraUserIdentity user(emptyStore, again, [] { return QUuid::createUuid(); });
                     std::lock_guard lock(user.lock());
                     return user.resolvedUserID(false, false);
                 }),
                 id);
        QVERIFY(offMain([&] { return again->removeKeychainString(TevraUserIdentity::userKey); }));
        QVERIFY(offMain([&] { return !again->keychainString(TevraUserIdentity::userKey).has_value(); }));
        m_secrets.stop();
    }
};

// Feeds the purchase rules through the facade, through the static decision function, and through
// the price and currency checks that come before any tracking.
class TestTevraPurchases : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void recoveryFromTheFixture()
    {
        TevraTestRig rig;
        // Every request is answered with 503, so the outcome can't depend on anything the service
        // sends back.
        rig.service->setDefault([](const TevraFakeService::Request&) { return TevraFakeService::Reply{503, "{}", {}}; });
        auto history = std::make_shared<FixtureHistory>();
        for (const QJsonValue& v : fixture().value(QLatin1String("currentEntitlements")).toArray())
            history->current.append(fixtureTransaction(v.toObject()));
        for (const QJsonValue& v : fixture().value(QLatin1String("allTransactions")).toArray())
            history->all.append(fixtureTransaction(v.toObject()));
        // The history has to be in place before the facade is built from the collaborators.
        auto collaborators = rig.collaborators();
        collaborators.storeHistory = history;
        KoTevraLite facade(collaborators);
        QVERIFY(facade.configure(rig.configuration()));
        const QSet<QString> products{QStringLiteral("pro.monthly"), QStringLiteral("lifetime")};
        // Two tokens qualify; the current entitlement's wins.
        const auto outcome = facade.recoverPurchaseIdentity(products);
        QCOMPARE(outcome.kind, TevraPurchaseIdentityOutcome::Kind::adopted);
        QCOMPARE(tevraUUIDText(*outcome.token), QStringLiteral("6f9619ff-8b86-4011-b42d-00c04fc964ff"));
        // The token was adopted by the first call, so the same answer now changes nothing.
        QCOMPARE(facade.recoverPurchaseIdentity(products).kind, TevraPurchaseIdentityOutcome::Kind::unchanged);
        // An empty product set is its own case, with a reason that tells it from a search without
        // a match.
        QCOMPARE(facade.recoverPurchaseIdentity({}).reason, TevraPurchaseIdentityReason::noProductIDs);
        // Without the current fact the two history tokens are ambiguous, sorted.
        history->current.clear();
        // Takes out the entry that purchaseEventsFromTheFixture uses as the renewal.
        history->all.removeAt(1);
        // The added purchase has to be verified and owned to count, and its token needs the
        // version digit 4 and the variant digit 8 that it has here; otherwise it would be ignored
        // and no conflict would arise.
        history->all.append(fixtureTransaction(QJsonObject{{QStringLiteral("id"), 600}, {QStringLiteral("originalID"), 600},
                                                           {QStringLiteral("productID"), QStringLiteral("lifetime")},
                                                           {QStringLiteral("verified"), true},
                                                           {QStringLiteral("ownership"), QStringLiteral("purchased")},
                                                           {QStringLiteral("token"), QStringLiteral("0a1b2c3d-0000-4000-8000-000000000000")}}));
        const auto ambiguous = facade.recoverPurchaseIdentity(products);
        QCOMPARE(ambiguous.kind, TevraPurchaseIdentityOutcome::Kind::ambiguous);
        QCOMPARE(ambiguous.tokens.size(), 2);
        QVERIFY(tevraUUIDText(ambiguous.tokens.at(0)) < tevraUUIDText(ambiguous.tokens.at(1)));
        // The line is written on the log's own thread, so it is drained first and then polled for.
        // It gives the number of tokens but not the tokens themselves.
        TevraLog(rig.logger).drain();
        QTRY_VERIFY(rig.logger->has(QStringLiteral("error: Purchase identity conflict: 2 distinct account tokens; identity retained")));
    }

    // The indexes below rely on the order of allTransactions in the JSON; a new entry belongs at
    // its end.
    void decisionsOnIgnoredFacts()
    {
        const QList<TevraStoreVerificationResult> all = [] {
            QList<TevraStoreVerificationResult> list;
            for (const QJsonValue& v : fixture().value(QLatin1String("allTransactions")).toArray())
                list.append(fixtureTransaction(v.toObject()));
            return list;
        }();
        // Family-shared, unverified, revoked: none qualifies.
        for (int i : {2, 3, 4})
            QCOMPARE(TevraPurchaseIdentity::decide({TevraPurchaseIdentityFact::from(all.at(i), true)}, {QStringLiteral("lifetime")}).reason,
                     TevraPurchaseIdentityReason::noQualifyingTransaction);
        // A version-1 token is no token.
        QCOMPARE(TevraPurchaseIdentity::decide({TevraPurchaseIdentityFact::from(all.at(5), true)}, {QStringLiteral("lifetime")}).reason,
                 TevraPurchaseIdentityReason::noAccountToken);
    }

    // One purchase gives one event. The renewal and the repeated purchase both return false, which
    // is a successful result meaning that nothing was tracked, not an error.
    void purchaseEventsFromTheFixture()
    {
        TevraTestRig rig;
        rig.service->setDefault([](const TevraFakeService::Request&) { return TevraFakeService::Reply{503, "{}", {}}; });
        KoTevraLite facade(rig.collaborators());
        QVERIFY(facade.configure(rig.configuration()));
        const auto all = fixture().value(QLatin1String("allTransactions")).toArray();
        const TevraStoreTransaction first = fixtureTransaction(all.at(0).toObject()).transaction;
        const TevraStoreTransaction renewal = fixtureTransaction(all.at(1).toObject()).transaction;
        QCOMPARE(facade.trackTransactionUpdate(renewal, fixtureProduct(QStringLiteral("pro.monthly")), {}), TevraResult<bool>(false));
        QCOMPARE(facade.trackPurchaseSuccess(first, fixtureProduct(QStringLiteral("pro.monthly")), QStringLiteral("wall")),
                 TevraResult<bool>(true));
        QCOMPARE(facade.trackPurchaseSuccess(first, fixtureProduct(QStringLiteral("pro.monthly")), {}), TevraResult<bool>(false));
        // The repeated purchase added nothing, so the last pending event is still the one from the
        // call with "wall". The 503 replies keep it from being delivered and leaving the queue.
        const QJsonObject p = facade.eventQueue()->pendingEvents().last().payload.json;
        QCOMPARE(p.value(QLatin1String("event_name")).toString(), QStringLiteral("purchase_success"));
        QCOMPARE(p.value(QLatin1String("currency")).toString(), QStringLiteral("USD"));
        QCOMPARE(p.value(QLatin1String("environment")).toString(), QStringLiteral("sandbox"));
        const QJsonObject props = p.value(QLatin1String("properties")).toObject();
        QCOMPARE(props.value(QLatin1String("is_trial")).toBool(), true);
        QCOMPARE(props.value(QLatin1String("offer_id")).toString(), QStringLiteral("trial7"));
        QCOMPARE(props.value(QLatin1String("subscription_type")).toString(), QStringLiteral("monthly"));
        QCOMPARE(props.value(QLatin1String("paywall_id")).toString(), QStringLiteral("wall"));
        // The type is optional: this product gets none, while pro.week below is "weekly". A reader
        // of the value has to allow for its absence.
        QCOMPARE(tevraPurchaseValues(first, fixtureProduct(QStringLiteral("pro.weekly3"))).subscriptionType, std::nullopt);
        QCOMPARE(tevraPurchaseValues(first, fixtureProduct(QStringLiteral("pro.week"))).subscriptionType, QStringLiteral("weekly"));
        QCOMPARE(tevraPurchaseValues(first, fixtureProduct(QStringLiteral("lifetime"))).subscriptionType, QStringLiteral("lifetime"));
        TevraLog(rig.logger).drain();
        QTRY_VERIFY(rig.logger->has(QStringLiteral("debug: Purchase duplicate skipped")));
    }

    void priceAndCurrency_data()
    {
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("error");
        const QString priceRule = QStringLiteral("price must have at most 29 integer and 9 fractional decimal digits");
        const QString currencyRule = QStringLiteral("currency must contain exactly 3 uppercase letters");
        // The lower-case "usd" is accepted although the rule speaks of uppercase letters, so the
        // currency is converted before it is checked. The last price has exactly 9 fractional
        // digits, the most allowed.
        for (const char* ok : {"0", "0.99", "10", "12345.123456789"})
            QTest::newRow(ok) << QString::fromLatin1(ok) << "usd" << "";
        // "0.1234567890" has 10 fractional digits, and the final zero counts. "9.99\n" is there
        // because a pattern that ends in $ can match before a closing line break; the whole text
        // has to match.
        for (const char* bad : {"00.5", ".5", "1.", "-1", "1e3", "1,99", "0.1234567890", "9.99\n"})
            QTest::newRow(bad) << QString::fromLatin1(bad) << "USD" << priceRule;
        // One digit above the limit of 29 for the integer part.
        QTest::newRow("30 digits") << QString(30, QLatin1Char('9')) << "USD" << priceRule;
        // "U1D" has the right length but contains a digit, so counting characters is not enough.
        for (const char* bad : {"US", "USDX", "U1D", "USD\n"})
            QTest::newRow(bad) << "1" << QString::fromLatin1(bad) << currencyRule;
    }
    void priceAndCurrency()
    {
        QFETCH(QString, price);
        QFETCH(QString, currency);
        QFETCH(QString, error);
        TevraTestRig rig;
        KoTevraLite facade(rig.collaborators());
        // The facade is deliberately left without configure. Price and currency are therefore
        // checked before the configuration, or the bad rows would report notConfigured and not
        // their own rule.
        const auto result = facade.trackPurchaseSuccess(QStringLiteral("p"), QStringLiteral("t"), {}, {}, price, currency,
                                                        {}, false, {}, {}, {});
        // Valid input reaches the tracking step, which needs a configuration.
        QCOMPARE(result ? QString() : result.error().kind == TevraError::Case::notConfigured ? QString() : result.error().errorDescription(),
                 error);
    }
};

CORVEL_TEST_CLASS(TestTevraIdentity)
CORVEL_TEST_CLASS(TestTevraSecretService)
CORVEL_TEST_CLASS(TestTevraPurchases)

#include "tst_tevra_identity.moc"
