#include <QtTest>

#include "CorvelAssistantCredentialStore.h"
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
        QCOMPARE(result.error().errorDescription(), "The API key could not be read from macOS Keychain.");
        QVERIFY(QCoro::waitFor(store.saveAPIKey("fixed", ID::gemini)));
        QCOMPARE(readKey(store, ID::gemini), std::optional<QString>("fixed"));
    }

    void errorTexts()
    {
        using Error = CorvelAssistantCredentialError;
        QCOMPARE(Error::keychain(-25293, "The user name or passphrase you entered is not correct").errorDescription(),
                 "macOS Keychain error: The user name or passphrase you entered is not correct.");
        QCOMPARE(Error::keychain(-1, QString()).errorDescription(), "macOS Keychain error: Unknown Keychain error.");
    }
};

CORVEL_TEST_CLASS(TestCredentialStore)
#include "tst_credential_store.moc"
