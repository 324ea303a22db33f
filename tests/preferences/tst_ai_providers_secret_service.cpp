// AI Providers over the assistant's real credential store on a private
// Secret Service, and its connection test against a loopback Ollama.
#include "CorvelTest.h"

#include "CorvelAssistantCredentialStore.h"
#include "CorvelAssistantEndpoints.h"
#include "CorvelTestSecretService.h"
#include "LoopbackHttpServer.h"
#include "ZVKPreferenceAIProvidersView.h"

#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

std::optional<QString> storedKey(CorvelAssistantProviderID provider)
{
    const CorvelAssistantCredentialStore store;
    const auto key = QCoro::waitFor(store.readAPIKey(provider));
    return key ? *key : std::nullopt;
}

void enterKey(ZVKPreferenceAIProvidersView& view, const QString& key)
{
    view.keyField()->setText(key);
    Q_EMIT view.keyField()->textEdited(key);
}

const QByteArray kThreeModels = R"({"models":[
  {"name":"alpha","size":1,"digest":"sha256:a","modified_at":"2024-05-01T10:00:00Z"},
  {"name":"beta","size":2,"digest":"sha256:b","modified_at":"2024-05-01T10:00:00Z"},
  {"name":"gamma","size":3,"digest":"sha256:c","modified_at":"2024-05-01T10:00:00Z"}]})";

}  // namespace

class TestAIProvidersSecretService : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        if (!CorvelTestSecretService::available())
            QSKIP("dbus-daemon or gnome-keyring-daemon is not installed (scripts/setup installs them)");
        m_secrets = std::make_unique<CorvelTestSecretService>();
        QVERIFY2(m_secrets->start(), qPrintable(m_secrets->error()));
        CorvelAssistantCredentialStore::setDefaultVault(CorvelAssistantSecretVault::secretService());
        m_endpoints = CorvelAssistantEndpoints::current();
        m_ollama = std::make_unique<LoopbackHttpServer>();
        QVERIFY(m_ollama->listen());
        CorvelAssistantEndpoints::current().ollamaBaseURL = m_ollama->url();
        installAssistantAIProviderServices();
    }
    void cleanupTestCase()
    {
        CorvelAIProviderServices::installed() = {};
        CorvelAssistantEndpoints::current() = m_endpoints;
        m_ollama.reset();
        m_secrets.reset();
    }

    // Save (trimmed), replace and remove an Anthropic key in the keyring;
    // a key removed elsewhere still reads as removed.
    void keysInTheKeyring()
    {
        ZVKPreferenceAIProvidersView view;
        view.show();
        view.providerButton(QStringLiteral("anthropic"))->click();
        QTRY_COMPARE(view.providerSubtitle()->text(), QStringLiteral("API key required"));
        enterKey(view, QStringLiteral("  \n "));
        QVERIFY(!view.saveKeyButton()->isEnabled());
        enterKey(view, QStringLiteral("  sk-ant-first \n"));
        view.saveKeyButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(view.model().hasStoredKey(), 20000);
        QCOMPARE(view.model().statusIsError(), false);
        QCOMPARE(storedKey(CorvelAssistantProviderID::anthropic), std::optional<QString>(QStringLiteral("sk-ant-first")));
        QCOMPARE(view.keyField()->text(), QString());

        enterKey(view, QStringLiteral("sk-ant-second"));
        view.saveKeyButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(storedKey(CorvelAssistantProviderID::anthropic),
                                  std::optional<QString>(QStringLiteral("sk-ant-second")), 20000);

        // The page made anew finds the key.
        view.providerButton(QStringLiteral("gemini"))->click();
        view.providerButton(QStringLiteral("anthropic"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(view.model().hasStoredKey(), 20000);

        view.removeKeyButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(view.model().status(), QStringLiteral("Stored API key removed."), 20000);
        QCOMPARE(storedKey(CorvelAssistantProviderID::anthropic), std::nullopt);
        view.model().removeKey();
        QTRY_VERIFY_WITH_TIMEOUT(!view.model().statusIsError(), 20000);
        QCOMPARE(view.model().status(), QStringLiteral("Stored API key removed."));
    }

    void ollamaConnection_data()
    {
        QTest::addColumn<QByteArray>("tags");
        QTest::addColumn<QString>("status");
        QTest::newRow("three models") << kThreeModels << "Connected · 3 models available.";
        QTest::newRow("none") << QByteArray(R"({"models":[]})") << "Connected, but no supported models are available.";
    }
    void ollamaConnection()
    {
        QFETCH(QByteArray, tags);
        QFETCH(QString, status);
        m_ollama->route("/api/tags", LoopbackHttpServer::json(tags));
        ZVKPreferenceAIProvidersView view;
        view.testConnectionButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!view.model().isTesting(), 20000);
        QCOMPARE(view.model().status(), status);
        QCOMPARE(view.model().statusIsError(), false);
    }

private:
    std::unique_ptr<CorvelTestSecretService> m_secrets;
    std::unique_ptr<LoopbackHttpServer> m_ollama;
    CorvelAssistantEndpoints m_endpoints;
};

CORVEL_TEST_CLASS(TestAIProvidersSecretService)

// Without a session bus a saved key is kept for the session, as the save
// says: the card then shows it configured and the connection can be
// tested. Runs in a child of this program started without a bus.
class TestAIProvidersWithoutBus : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aKeyKeptForTheSessionCounts()
    {
        if (qEnvironmentVariableIsEmpty("CORVEL_TEST_AI_NO_BUS_CHILD")) {
            QProcess child;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
            environment.insert(QStringLiteral("CORVEL_TEST_AI_NO_BUS_CHILD"), QStringLiteral("1"));
            child.setProcessEnvironment(environment);
            child.setProcessChannelMode(QProcess::MergedChannels);
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("TestAIProvidersWithoutBus")});
            QVERIFY(child.waitForFinished(120'000));
            const QByteArray output = child.readAll();
            QVERIFY2(output.contains("PASS   : TestAIProvidersWithoutBus::aKeyKeptForTheSessionCounts()"), output.constData());
            return;
        }
        CorvelAssistantCredentialStore::setDefaultVault(CorvelAssistantSecretVault::secretService());
        installAssistantAIProviderServices();
        ZVKPreferenceAIProvidersView view;
        view.show();
        view.providerButton(QStringLiteral("anthropic"))->click();
        QTRY_COMPARE(view.providerSubtitle()->text(), QStringLiteral("API key required"));
        QVERIFY(!view.testConnectionButton()->isEnabled());
        enterKey(view, QStringLiteral("sk-ant-session-only"));
        view.saveKeyButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(view.model().hasStoredKey(), 20000);
        QCOMPARE(view.providerSubtitle()->text(), QStringLiteral("API key configured"));
        QVERIFY(view.testConnectionButton()->isEnabled());
        QVERIFY2(view.model().status().contains(QLatin1String("kept only until Corvel quits")), qPrintable(view.model().status()));
        QVERIFY2(!view.model().status().endsWith(QLatin1String("..")), qPrintable(view.model().status()));
        QCOMPARE(view.model().statusIsError(), false);
        CorvelAIProviderServices::installed() = {};
    }
};

CORVEL_TEST_CLASS(TestAIProvidersWithoutBus)

#include "tst_ai_providers_secret_service.moc"
