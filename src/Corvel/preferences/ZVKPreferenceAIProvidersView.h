#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>
#include <QWidget>

#include <tl/expected.hpp>

#include <functional>
#include <optional>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class CorvelSymbolLabel;

// What the AI Providers section needs of the assistant: the API keys in
// the Secret Service (service "com.corvel.macOS.ai-provider", account the
// provider's raw value) and a provider's model list. Errors are the
// sentences to show. The application installs the real ones.
struct CorvelAIProviderServices {
    template <typename T>
    using Result = tl::expected<T, QString>;
    std::function<QCoro::Task<Result<std::optional<QString>>>(QString provider)> readKey;
    std::function<QCoro::Task<Result<void>>(QString key, QString provider)> saveKey;
    // An item that is not there counts as removed.
    std::function<QCoro::Task<Result<void>>(QString provider)> deleteKey;
    std::function<QCoro::Task<Result<QStringList>>(QString provider)> listModels;

    static CorvelAIProviderServices& installed();
};

// The providers in picker order, by raw value.
namespace CorvelAIProviders {
QStringList allCases();
QString displayName(const QString& provider);
bool isCloud(const QString& provider);
QString symbol(const QString& provider);
QString description(const QString& provider);
QString setupURL(const QString& provider);
}  // namespace CorvelAIProviders

// The services of the assistant's credential store (the Secret Service,
// service "com.corvel.macOS.ai-provider") and provider factory.
void installAssistantAIProviderServices();

// Posts "CorvelAIProviderSettingsRequested" with the provider's raw value.
void postAIProviderSettingsRequest(const QString& provider);

// The section's own working choice of a provider, its key state and the
// outcome of the last operation. Main thread only.
class CorvelAIProvidersPreferenceModel : public QObject {
    Q_OBJECT
public:
    explicit CorvelAIProvidersPreferenceModel(QObject* parent = nullptr);

    const QString& selectedProvider() const { return m_selectedProvider; }
    const QString& apiKey() const { return m_apiKey; }
    void setAPIKey(const QString& key);
    bool hasStoredKey() const { return m_hasStoredKey; }
    bool isTesting() const { return m_isTesting; }
    const QString& status() const { return m_status; }
    bool statusIsError() const { return m_statusIsError; }

    void selectProvider(const QString& provider);
    QCoro::Task<> refreshKeyState();
    QCoro::Task<> saveKey();
    QCoro::Task<> removeKey();
    QCoro::Task<> testConnection();

Q_SIGNALS:
    void changed();

private:
    void setStatus(const QString& status, bool isError);

    QString m_selectedProvider = QStringLiteral("ollama");
    QString m_apiKey;
    bool m_hasStoredKey = false;
    bool m_isTesting = false;
    QString m_status;
    bool m_statusIsError = false;
};

// AI Providers: pick a provider, keep a cloud provider's API key in the
// Secret Service, and test whether the provider answers.
class ZVKPreferenceAIProvidersView : public QWidget {
    Q_OBJECT
public:
    static inline const QString kProviderRequestedNotification = QStringLiteral("CorvelAIProviderSettingsRequested");
    static inline const QString kOpenOllamaPanelNotification = QStringLiteral("CorvelOpenOllamaPanelRequested");

    explicit ZVKPreferenceAIProvidersView(QWidget* parent = nullptr);

    CorvelAIProvidersPreferenceModel& model() const { return *m_model; }
    QPushButton* providerButton(const QString& provider) const;
    QLabel* providerName() const { return m_name; }
    QLabel* providerSubtitle() const { return m_subtitle; }
    QLineEdit* keyField() const { return m_keyField; }
    QPushButton* saveKeyButton() const { return m_saveKey; }
    QPushButton* removeKeyButton() const { return m_removeKey; }
    QLabel* createKeyLink() const { return m_createKey; }
    QPushButton* openOllamaButton() const { return m_openOllama; }
    QPushButton* testConnectionButton() const { return m_test; }
    CorvelSymbolLabel* statusLabel() const { return m_statusLabel; }
    QLabel* descriptionLabel() const { return m_description; }

    void render();

private:
    CorvelAIProvidersPreferenceModel* m_model = nullptr;
    QButtonGroup* m_providers = nullptr;
    QLabel* m_icon = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_subtitle = nullptr;
    QWidget* m_cloudRows = nullptr;
    QWidget* m_ollamaRows = nullptr;
    QLineEdit* m_keyField = nullptr;
    QPushButton* m_saveKey = nullptr;
    QPushButton* m_removeKey = nullptr;
    QLabel* m_createKey = nullptr;
    QPushButton* m_openOllama = nullptr;
    QLabel* m_installOllama = nullptr;
    QPushButton* m_test = nullptr;
    QWidget* m_testProgress = nullptr;
    CorvelSymbolLabel* m_statusLabel = nullptr;
    QLabel* m_description = nullptr;
};
