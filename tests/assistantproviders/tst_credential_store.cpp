#include <QtTest>

#include <QDirIterator>
#include <QProcess>

#include "CorvelAssistantCredentialStore.h"
#include "CorvelLogCapture.h"
#include "CorvelTestSecretService.h"
#include "CorvelTest.h"

using ID = CorvelAssistantProviderID;
using Store = CorvelAssistantCredentialStore;

namespace {

std::optional<QString> readKey(const Store& store, ID id)
{
    const auto result = QCoro::waitFor(store.readAPIKey(id));
    if (!result) {
        qWarning() << result.error().errorDescription();
        return QStringLiteral("<error>");
    }
    return *result;
}

}  // namespace

// The store's rules over an in-memory vault; the Secret Service itself is
// exercised by TestCredentialStoreSecretService.
class TestCredentialStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { Store::clearMemoryFallback(); }

    void saveReplaceReadDelete()
    {
        const auto vault = CorvelAssistantSecretVault::inMemory();
        const Store store(Store::kService, vault);
        QCOMPARE(store.baseQuery(ID::anthropic), (Store::BaseQuery{"com.corvel.macOS.ai-provider", "anthropic"}));
        QCOMPARE(readKey(store, ID::anthropic), std::nullopt);
        QVERIFY(QCoro::waitFor(store.saveAPIKey(" sk-one ", ID::anthropic)));
        QCOMPARE(readKey(store, ID::anthropic), std::optional<QString>(" sk-one "));
        QVERIFY(QCoro::waitFor(store.saveAPIKey("sk-two", ID::anthropic)));
        QCOMPARE(readKey(store, ID::anthropic), std::optional<QString>("sk-two"));
        QCOMPARE(readKey(store, ID::gemini), std::nullopt);
        // A second store of the same service sees the same items.
        const Store other(Store::kService, vault);
        QCOMPARE(readKey(other, ID::anthropic), std::optional<QString>("sk-two"));
        QVERIFY(QCoro::waitFor(store.deleteAPIKey(ID::anthropic)));
        QVERIFY(QCoro::waitFor(store.deleteAPIKey(ID::anthropic)));
        QCOMPARE(readKey(other, ID::anthropic), std::nullopt);
        // An empty key is stored and read back as empty.
        QVERIFY(QCoro::waitFor(store.saveAPIKey(QString(), ID::gemini)));
        QCOMPARE(readKey(store, ID::gemini), std::optional<QString>(QString()));
    }

    void localProvidersHaveNoKey()
    {
        const auto vault = CorvelAssistantSecretVault::inMemory();
        QCoro::waitFor(vault->write(Store::kService, "ollama", "should not be read"));
        const Store store(Store::kService, vault);
        QCOMPARE(readKey(store, ID::ollama), std::nullopt);
        QCOMPARE(readKey(store, ID::appleIntelligence), std::nullopt);
        QVERIFY(QCoro::waitFor(store.deleteAPIKey(ID::ollama)));
        QCOMPARE(QCoro::waitFor(vault->read(Store::kService, "ollama")).code,
                 CorvelAssistantSecretVault::Outcome::Code::ok);
    }

    void bytesThatAreNotText()
    {
        const auto vault = CorvelAssistantSecretVault::inMemory();
        QCoro::waitFor(vault->write(Store::kService, "gemini", QByteArray("\xff\xfe\x80", 3)));
        const Store store(Store::kService, vault);
        const auto result = QCoro::waitFor(store.readAPIKey(ID::gemini));
        QVERIFY(!result);
        QCOMPARE(result.error().errorDescription(), "The API key could not be read from your keyring (Secret Service).");
        QVERIFY(QCoro::waitFor(store.saveAPIKey("fixed", ID::gemini)));
        QCOMPARE(readKey(store, ID::gemini), std::optional<QString>("fixed"));
    }

    void errorTexts()
    {
        using Error = CorvelAssistantCredentialError;
        QCOMPARE(Error::keychain(-25293, "The user name or passphrase you entered is not correct").errorDescription(),
                 "Keyring (Secret Service) error: The user name or passphrase you entered is not correct.");
        QCOMPARE(Error::keychain(-1, QString()).errorDescription(), "Keyring (Secret Service) error: Unknown keyring error.");
        // A message that ends its own sentence gets no second stop.
        QCOMPARE(Error::keychain(-1, "No D-Bus session bus is available.").errorDescription(),
                 "Keyring (Secret Service) error: No D-Bus session bus is available.");
    }
};

CORVEL_TEST_CLASS(TestCredentialStore)

// Without a session bus: a saved key is kept in memory (the save says so),
// reads return it, and no file under the test's home holds it. Runs the
// flow in a child of this test program started without a bus.
class TestCredentialStoreWithoutBus : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keysStayInMemory()
    {
        if (qEnvironmentVariableIsEmpty("CORVEL_TEST_CREDENTIALS_CHILD")) {
            QProcess child;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
            environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
            environment.insert(QStringLiteral("CORVEL_TEST_CREDENTIALS_CHILD"), QStringLiteral("1"));
            child.setProcessEnvironment(environment);
            child.setProcessChannelMode(QProcess::MergedChannels);
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("TestCredentialStoreWithoutBus")});
            QVERIFY(child.waitForFinished(CorvelTest::scaled(120'000)));
            const QByteArray output = child.readAll();
            QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 CorvelTest::childFailures(output).constData());
            QVERIFY2(output.contains("PASS   : TestCredentialStoreWithoutBus::keysStayInMemory()"), output.constData());
            return;
        }
        const QString key = QStringLiteral("sk-no-bus-7f3a9c21");
        CorvelLogCapture log;
        const Store store;
        const auto saved = QCoro::waitFor(store.saveAPIKey(key, ID::anthropic));
        QVERIFY(!saved);
        QCOMPARE(saved.error().errorDescription(),
                 "Keyring (Secret Service) error: no Secret Service is available, so the key is kept only until Corvel quits.");
        QCOMPARE(readKey(store, ID::anthropic), std::optional<QString>(key));
        QCOMPARE(readKey(Store(), ID::anthropic), std::optional<QString>(key));
        QVERIFY(QCoro::waitFor(store.deleteAPIKey(ID::anthropic)));
        QVERIFY(!QCoro::waitFor(store.readAPIKey(ID::anthropic)));
        for (const KoLogEntry& entry : log.entries()) {
            QVERIFY2(!entry.message.contains(key), qPrintable(entry.message));
        }
        QDirIterator files(CorvelTest::sandboxRoot(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly)) {
                QVERIFY2(!file.readAll().contains(key.toUtf8()), qPrintable(file.fileName()));
            }
        }
    }
};

CORVEL_TEST_CLASS(TestCredentialStoreWithoutBus)

// The store against a real Secret Service: gnome-keyring, unlocked, on a
// private session bus. Every flow runs with the log at debug level; neither
// the log nor any file of the home or the keyring holds the key in clear.
class TestCredentialStoreSecretService : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        if (!qEnvironmentVariableIsEmpty("CORVEL_TEST_CREDENTIALS_CHILD")) {
            QSKIP("the child run has no bus");
        }
        QVERIFY2(m_secrets.start(), qPrintable(m_secrets.error()));
        Store::clearMemoryFallback();
    }
    void cleanupTestCase() { m_secrets.stop(); }

    void everyFlow()
    {
        const QString key = QStringLiteral("sk-ant-5e3b1f9d0c27");
        const QString replacement = QStringLiteral("sk-ant-replaced-88d1");
        CorvelLogCapture log;
        const Store store;
        const Store other;
        QCOMPARE(readKey(store, ID::anthropic), std::nullopt);
        QVERIFY(QCoro::waitFor(store.saveAPIKey(key, ID::anthropic)));
        QCOMPARE(readKey(store, ID::anthropic), std::optional<QString>(key));
        QCOMPARE(readKey(other, ID::anthropic), std::optional<QString>(key));
        QVERIFY(QCoro::waitFor(store.saveAPIKey(replacement, ID::anthropic)));
        QCOMPARE(readKey(other, ID::anthropic), std::optional<QString>(replacement));
        QCOMPARE(readKey(store, ID::gemini), std::nullopt);
        QCOMPARE(readKey(store, ID::ollama), std::nullopt);
        QVERIFY(QCoro::waitFor(store.saveAPIKey(QString(), ID::gemini)));
        QCOMPARE(readKey(store, ID::gemini), std::optional<QString>(QString()));
        // A store of another service sees none of these.
        QCOMPARE(readKey(Store(QStringLiteral("com.corvel.tests.other")), ID::anthropic), std::nullopt);
        QVERIFY(QCoro::waitFor(store.deleteAPIKey(ID::anthropic)));
        QVERIFY(QCoro::waitFor(store.deleteAPIKey(ID::anthropic)));
        QCOMPARE(readKey(other, ID::anthropic), std::nullopt);
        QVERIFY(QCoro::waitFor(store.deleteAPIKey(ID::gemini)));

        QVERIFY(!log.entries().isEmpty());
        QCOMPARE(log.messagesHolding({key, replacement}), QStringList());
        QCOMPARE(CorvelTestSecretService::filesHolding({CorvelTest::sandboxRoot(), m_secrets.keyringFolder()},
                                                       {key, replacement}),
                 QStringList());
    }

private:
    CorvelTestSecretService m_secrets;
};

CORVEL_TEST_CLASS(TestCredentialStoreSecretService)
#include "tst_credential_store.moc"
