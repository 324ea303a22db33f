// The credential store on a real Secret Service (gnome-keyring on a private
// bus), and without any bus: a refusal, and no secret in any file.
#include "CorvelTestTime.h"
#include "CorvelTestSecretService.h"
#include "TevraSecretServiceKeychain.h"
#include "TevraTesterRig.h"

#include <QDirIterator>
#include <QProcess>
#include <QTest>
#include <QtConcurrent>

namespace {
const QString service = QStringLiteral("org.corvel.test.tevra-tester");
// An unusual text, so that finding it in a file can only mean the name was written there.
const QString secretName = QStringLiteral("Name-that-must-not-leak-5f1e");
}  // namespace

// Works against a real keyring in this process and leaves the case without a bus to a child
// process, because the bus address is part of a process's environment and the first test needs a
// working one.
class TestTevraTesterKeychain : public QObject {
    Q_OBJECT
    CorvelTestSecretService m_secrets;

private Q_SLOTS:
    void roundTripInTheKeyring()
    {
        if (!CorvelTestSecretService::available())
            QSKIP("no dbus-daemon or gnome-keyring-daemon");
        QVERIFY2(m_secrets.start(), qPrintable(m_secrets.error()));
        auto keychain = std::make_shared<TevraSecretServiceKeychain>();
        // The keychain is held separately as well, so the test can later put bytes under the
        // store's service name that the store itself would not write.
        KeychainTevraTesterCredentialStore store(service, keychain);
        // The keychain answers workers (the client's thread); the UI thread never waits for it.
        const auto offMain = [](auto work) {
            // Runs the work on a pool thread while this thread polls for the end. After a timeout
            // the caller gets a default-constructed value: false for the bool calls, which fails
            // the check.
            auto future = QtConcurrent::run(work);
            return CorvelTest::waitFor([&] { return future.isFinished(); }, 60000) ? future.result() : decltype(future.result()){};
        };
        // A missing entry is a successful read without a value, distinct from a read that failed.
        QCOMPARE(offMain([&] { return store.read(QStringLiteral("tester-name")); }),
                 TevraTesterResult<std::optional<QString>>(std::nullopt));
        // Removing what isn't there succeeds too, so a deletion can be repeated.
        QVERIFY(offMain([&] { return bool(store.remove(QStringLiteral("tester-name"))); }));
        QVERIFY(offMain([&] { return bool(store.write(QStringLiteral("first"), QStringLiteral("tester-name"))); }));
        // The second write must replace the first value instead of failing on the existing entry,
        // and the umlaut has to survive the way through UTF-8.
        QVERIFY(offMain([&] { return bool(store.write(QString::fromUtf8("zweite Ä"), QStringLiteral("tester-name"))); }));
        // A new store (a new process) reads it back.
        KeychainTevraTesterCredentialStore again(service, std::make_shared<TevraSecretServiceKeychain>());
        QCOMPARE(offMain([&] { return again.read(QStringLiteral("tester-name")); }),
                 TevraTesterResult<std::optional<QString>>(QString::fromUtf8("zweite Ä")));
        QVERIFY(offMain([&] { return bool(again.remove(QStringLiteral("tester-name"))); }));
        // The removal went through the other store object, so an answer kept in this one would be
        // caught here.
        QCOMPARE(offMain([&] { return store.read(QStringLiteral("tester-name")); }),
                 TevraTesterResult<std::optional<QString>>(std::nullopt));
        // Bytes that are no UTF-8 text are refused, not guessed at.
        QCOMPARE(offMain([&] { return keychain->add({service, QStringLiteral("broken"), false}, QByteArray("\xff\xfe\xfd")); }),
                 TevraKeychain::success);
        QCOMPARE(offMain([&] { return store.read(QStringLiteral("broken")); }).error(), TevraTesterError::persistenceFailed());

        // The client keeps its identity there: a second client finds it.
        TevraTesterRig rig;
        // Replaces the rig's own credential store with the real one. Each call creates a new
        // keychain object, so the two rigs can only meet in the keyring itself.
        rig.d->credentialStoreFactory = [](const QString& name) -> std::shared_ptr<TevraTesterCredentialStore> {
            return std::make_shared<KeychainTevraTesterCredentialStore>(name, std::make_shared<TevraSecretServiceKeychain>());
        };
        QVERIFY(rig.configure());
        const auto id = rig.run(rig.client->testerID());
        QVERIFY(id);
        TevraTesterRig second;
        second.d->credentialStoreFactory = rig.d->credentialStoreFactory;
        QVERIFY(second.configure());
        QCOMPARE(second.run(second.client->testerID()), id);
        QVERIFY(second.run(second.client->deleteHistory()));
        // After the deletion the client must hand out a fresh id, even though the old one had been
        // found in the keyring.
        QVERIFY(*second.run(second.client->testerID()) != *id);
    }

    // Starts this same test program again with an address where no bus listens, then judges the
    // child by its exit code and its output.
    void withoutABusNothingIsKept()
    {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/corvel-no-bus"));
        // Lifts the skip at the start of the child's test. Without it the class does nothing in an
        // ordinary run.
        environment.insert(QStringLiteral("CORVEL_TEVRA_NO_BUS"), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("TestTevraTesterWithoutBus")});
        QVERIFY(child.waitForFinished(CorvelTest::scaled(120000)));
        const QByteArray output = child.readAllStandardOutput() + child.readAllStandardError();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 CorvelTest::childFailures(output).constData());
        // The exit code alone isn't enough, because a skipped test also ends with 0. Only the PASS
        // line shows that the checks really ran.
        QVERIFY2(output.contains("PASS   : TestTevraTesterWithoutBus::refusedAndNoFile"), output.constData());
    }
};

// Runs only as the child of the test above, in a process that has no bus.
class TestTevraTesterWithoutBus : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Without a keyring the client must refuse each action. It may neither fall back to a file nor
    // contact the service under an identity it can't keep.
    void refusedAndNoFile()
    {
        if (!qEnvironmentVariableIsSet("CORVEL_TEVRA_NO_BUS"))
            QSKIP("runs in a child process without a bus");
        TevraTesterRig rig;
        rig.d->credentialStoreFactory = [](const QString& name) -> std::shared_ptr<TevraTesterCredentialStore> {
            return std::make_shared<KeychainTevraTesterCredentialStore>(name, std::make_shared<TevraSecretServiceKeychain>(3000));
        };
        QVERIFY(rig.configure());
        // Every action says a keyring is needed, not that a ticket could not be stored.
        QCOMPARE(rig.run(rig.client->testerID()).error(), TevraTesterError::keyringUnavailable());
        // This call hands the client the name that the file search below looks for.
        QCOMPARE(rig.run(rig.client->setTesterName(secretName)).error(), TevraTesterError::keyringUnavailable());
        QCOMPARE(rig.run(rig.client->history()).error(), TevraTesterError::keyringUnavailable());
        QVERIFY(TevraTesterError::keyringUnavailable().errorDescription().contains(QLatin1String("keyring")));
        // The refusal comes before the network: even history() sends nothing when no tester id can
        // be stored.
        QVERIFY(rig.service.requests().isEmpty());
        // Searches the whole sandbox, with hidden files and subfolders, and not just the folders
        // the client is known to use.
        QDirIterator files(CorvelTest::sandboxRoot(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            // Each file is read into memory whole, hence the size limit. Larger files and those
            // that can't be opened are passed over.
            if (file.size() < 64 * 1024 * 1024 && file.open(QIODevice::ReadOnly))
                QVERIFY2(!file.readAll().contains(secretName.toUtf8()), qPrintable(file.fileName()));
        }
    }
};

// Both classes are registered, since the child process asks for the second one by its name.
CORVEL_TEST_CLASS(TestTevraTesterKeychain)
CORVEL_TEST_CLASS(TestTevraTesterWithoutBus)
#include "tst_tester_keychain.moc"
