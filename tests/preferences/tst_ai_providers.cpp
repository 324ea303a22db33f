// AI Providers over its services: key save (trimmed), replace, removal (also
// of a key already gone), blanks, a provider switch, and connection tests,
// including a result that arrives after the provider changed.
#include "CorvelTest.h"

#include "CorvelPreferenceForm.h"
#include "KoNextSignal.h"
#include "ZVKPreferenceAIProvidersView.h"

#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

class Gate : public QObject {
    Q_OBJECT
public:
    void open() { Q_EMIT opened(); }
Q_SIGNALS:
    void opened();
};

// Keys kept in a map, as the Secret Service would; models per provider.
struct FakeServices {
    QHash<QString, QString> keys;
    QHash<QString, CorvelAIProviderServices::Result<QStringList>> models;
    Gate* hold = nullptr;

    void install()
    {
        CorvelAIProviderServices& services = CorvelAIProviderServices::installed();
        services.readKey = [this](QString provider) -> QCoro::Task<CorvelAIProviderServices::Result<std::optional<QString>>> {
            const std::optional<QString> key =
                keys.contains(provider) ? std::optional<QString>(keys.value(provider)) : std::nullopt;
            co_return key;
        };
        services.saveKey = [this](QString key, QString provider) -> QCoro::Task<CorvelAIProviderServices::Result<void>> {
            keys.insert(provider, key);
            co_return CorvelAIProviderServices::Result<void>();
        };
        services.deleteKey = [this](QString provider) -> QCoro::Task<CorvelAIProviderServices::Result<void>> {
            keys.remove(provider);
            co_return CorvelAIProviderServices::Result<void>();
        };
        services.listModels = [this](QString provider) -> QCoro::Task<CorvelAIProviderServices::Result<QStringList>> {
            if (hold)
                co_await nextSignal(hold, &Gate::opened, std::chrono::milliseconds(30000));
            co_return models.value(provider, tl::make_unexpected(QStringLiteral("No answer.")));
        };
    }
    ~FakeServices() { CorvelAIProviderServices::installed() = {}; }
};

void typeKey(ZVKPreferenceAIProvidersView& view, const QString& key)
{
    view.keyField()->setText(key);
    Q_EMIT view.keyField()->textEdited(key);
}

}  // namespace

class TestAIProviders : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The page opens on Ollama with Test Connection available and no status.
    void opensOnOllama()
    {
        FakeServices services;
        services.install();
        ZVKPreferenceAIProvidersView view;
        QCOMPARE(view.model().selectedProvider(), QStringLiteral("ollama"));
        QVERIFY(view.providerButton(QStringLiteral("ollama"))->isChecked());
        QVERIFY(view.testConnectionButton()->isEnabled());
        QVERIFY(view.statusLabel()->isHidden());
        QVERIFY(view.openOllamaButton()->isVisibleTo(&view));
        QVERIFY(!view.keyField()->isVisibleTo(&view));
    }

    // The picker shows its choice: the selected segment alone is filled
    // differently, and the mark follows a new choice.
    void selectedProviderIsMarked()
    {
        FakeServices services;
        services.install();
        ZVKPreferenceAIProvidersView view;
        view.resize(700, 600);
        view.show();
        const QStringList providers = CorvelAIProviders::allCases();
        // A pixel of each segment's own fill, away from its text and border.
        const auto fills = [&] {
            QList<QRgb> colours;
            for (const QString& provider : providers) {
                QPushButton* button = view.providerButton(provider);
                colours.append(button->grab().toImage().pixel(3, button->height() / 2));
            }
            return colours;
        };
        for (const QString& chosen : {QStringLiteral("ollama"), QStringLiteral("anthropic"), QStringLiteral("gemini")}) {
            QTest::mouseClick(view.providerButton(chosen), Qt::LeftButton);
            QTRY_COMPARE(view.model().selectedProvider(), chosen);
            const QList<QRgb> colours = fills();
            const qsizetype marked = providers.indexOf(chosen);
            for (qsizetype index = 0; index < providers.size(); ++index) {
                if (index == marked)
                    continue;
                QVERIFY2(colours.at(index) != colours.at(marked), qPrintable(chosen + QLatin1String(" not marked")));
                QCOMPARE(colours.at(index), colours.at(marked == 0 ? 1 : 0));
            }
        }
    }

    // Gemini without a key, a blank key, a saved (trimmed) key, a replacement
    // and two removals.
    void keyLifecycle()
    {
        FakeServices services;
        services.install();
        ZVKPreferenceAIProvidersView view;
        view.show();
        view.providerButton(QStringLiteral("gemini"))->click();
        QTRY_COMPARE(view.providerSubtitle()->text(), QStringLiteral("API key required"));
        QCOMPARE(view.keyField()->placeholderText(), QStringLiteral("API key"));
        QCOMPARE(view.keyField()->echoMode(), QLineEdit::Password);
        QCOMPARE(view.saveKeyButton()->text(), QStringLiteral("Save Key"));
        QVERIFY(!view.saveKeyButton()->isEnabled());
        QVERIFY(view.removeKeyButton()->isHidden());
        QVERIFY(!view.testConnectionButton()->isEnabled());

        typeKey(view, QStringLiteral(" \n\t "));
        QVERIFY(!view.saveKeyButton()->isEnabled());
        typeKey(view, QStringLiteral("  gm-secret-1\n"));
        QVERIFY(view.saveKeyButton()->isEnabled());
        view.saveKeyButton()->click();
        QTRY_VERIFY(view.model().hasStoredKey());
        QCOMPARE(services.keys.value(QStringLiteral("gemini")), QStringLiteral("gm-secret-1"));
        QCOMPARE(view.keyField()->text(), QString());
        QCOMPARE(view.providerSubtitle()->text(), QStringLiteral("API key configured"));
        QCOMPARE(view.saveKeyButton()->text(), QStringLiteral("Replace Key"));
        QCOMPARE(view.keyField()->placeholderText(), QStringLiteral("Enter a replacement API key"));
        QVERIFY(!view.removeKeyButton()->isHidden());
        QCOMPARE(view.statusLabel()->text(), QStringLiteral("API key saved securely in your keyring (Secret Service)."));
        QCOMPARE(view.statusLabel()->colour(), CorvelPreferenceColours::green());
        QVERIFY(!view.statusLabel()->text().contains(QStringLiteral("gm-secret")));

        typeKey(view, QStringLiteral("gm-secret-2"));
        view.saveKeyButton()->click();
        QTRY_COMPARE(services.keys.value(QStringLiteral("gemini")), QStringLiteral("gm-secret-2"));

        // Gone elsewhere since the page looked: still removed.
        services.keys.clear();
        view.removeKeyButton()->click();
        QTRY_VERIFY(!view.model().hasStoredKey());
        QCOMPARE(view.statusLabel()->text(), QStringLiteral("Stored API key removed."));
        QCOMPARE(view.statusLabel()->colour(), CorvelPreferenceColours::green());
    }

    // Switching providers clears the typed key and the status line.
    void providerSwitch()
    {
        FakeServices services;
        services.keys.insert(QStringLiteral("anthropic"), QStringLiteral("sk-ant"));
        services.install();
        ZVKPreferenceAIProvidersView view;
        view.providerButton(QStringLiteral("gemini"))->click();
        typeKey(view, QStringLiteral("typed"));
        view.model().removeKey();
        QTRY_VERIFY(!view.model().status().isEmpty());
        view.providerButton(QStringLiteral("anthropic"))->click();
        QCOMPARE(view.model().apiKey(), QString());
        QCOMPARE(view.model().status(), QString());
        QTRY_VERIFY(view.model().hasStoredKey());
        QVERIFY(view.testConnectionButton()->isEnabled());
    }

    // A request naming a provider selects it; anything else is ignored.
    void providerRequests()
    {
        FakeServices services;
        services.install();
        ZVKPreferenceAIProvidersView view;
        postAIProviderSettingsRequest(QStringLiteral("Anthropic"));
        QTest::qWait(0);
        QCoreApplication::processEvents();
        QCOMPARE(view.model().selectedProvider(), QStringLiteral("ollama"));
        postAIProviderSettingsRequest(QStringLiteral("anthropic"));
        QTRY_COMPARE(view.model().selectedProvider(), QStringLiteral("anthropic"));
    }

    // The test's texts for three models, none and a failure.
    void connectionTests_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("status");
        QTest::newRow("three") << 3 << false << "Connected · 3 models available.";
        QTest::newRow("none") << 0 << false << "Connected, but no supported models are available.";
        QTest::newRow("failure") << 0 << true << "Ollama is not running.";
    }
    void connectionTests()
    {
        QFETCH(int, count);
        QFETCH(bool, fails);
        QFETCH(QString, status);
        FakeServices services;
        QStringList names;
        for (int index = 0; index < count; ++index)
            names.append(QStringLiteral("model-%1").arg(index));
        services.models.insert(QStringLiteral("ollama"),
                               fails ? CorvelAIProviderServices::Result<QStringList>(tl::make_unexpected(status))
                                     : CorvelAIProviderServices::Result<QStringList>(names));
        services.install();
        ZVKPreferenceAIProvidersView view;
        view.testConnectionButton()->click();
        QTRY_VERIFY(!view.model().isTesting());
        QCOMPARE(view.model().status(), status);
        QCOMPARE(view.model().statusIsError(), fails);
    }

    // A test still running when the provider changes: a second press does
    // nothing, and its result is not shown under the new provider.
    void lateResultDropped()
    {
        FakeServices services;
        Gate gate;
        services.hold = &gate;
        services.models.insert(QStringLiteral("ollama"), QStringList{"a", "b", "c"});
        services.install();
        ZVKPreferenceAIProvidersView view;
        view.testConnectionButton()->click();
        QVERIFY(view.model().isTesting());
        QCOMPARE(view.model().status(), QStringLiteral("Checking connection…"));
        QVERIFY(!view.testConnectionButton()->isEnabled());
        view.model().testConnection();
        view.providerButton(QStringLiteral("anthropic"))->click();
        QCOMPARE(view.model().status(), QString());
        gate.open();
        QTRY_VERIFY(!view.model().isTesting());
        QCOMPARE(view.model().status(), QString());
        QCOMPARE(view.model().selectedProvider(), QStringLiteral("anthropic"));
        QCOMPARE(view.providerSubtitle()->text(), QStringLiteral("API key required"));
    }
};

CORVEL_TEST_CLASS(TestAIProviders)

#include "tst_ai_providers.moc"
