#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

#include "CorvelOllamaClient.h"

// The list tabs of the Ollama surface; the raw value is the tab's title.
class CorvelOllamaModelListTab {
public:
    enum class Value : quint8 { installed, available };
    using enum Value;

    constexpr CorvelOllamaModelListTab(Value value) : m_value(value) {}  // NOLINT: a case is a value
    constexpr Value value() const { return m_value; }
    static std::optional<CorvelOllamaModelListTab> fromRawValue(const QString& raw);
    static QList<CorvelOllamaModelListTab> allCases() { return {installed, available}; }
    QString rawValue() const;
    auto operator<=>(const CorvelOllamaModelListTab&) const = default;

private:
    Value m_value;
};

// The state behind the Ollama surface: the local server's version and
// installed models, the public catalog's models that are not installed, the
// search, tab and selection, one download at a time with its progress, and
// the error texts. Main thread only; `changed` follows every change.
class CorvelOllamaSurfaceModel : public QObject {
    Q_OBJECT
public:
    // Without a client: one for the local server on a session of its own.
    explicit CorvelOllamaSurfaceModel(std::shared_ptr<CorvelOllamaClient> client = nullptr, QObject* parent = nullptr);
    ~CorvelOllamaSurfaceModel() override;

    const std::optional<QString>& version() const { return m_version; }
    const QList<CorvelOllamaModel>& models() const { return m_models; }
    const QList<CorvelOllamaModel>& catalogModels() const { return m_catalogModels; }
    const QString& catalogSearch() const { return m_catalogSearch; }
    void setCatalogSearch(const QString& text);
    CorvelOllamaModelListTab selectedListTab() const { return m_selectedListTab; }
    void setSelectedListTab(CorvelOllamaModelListTab tab);
    const std::optional<QString>& selectedModelID() const { return m_selectedModelID; }
    void setSelectedModelID(const std::optional<QString>& id);
    const QString& modelToPull() const { return m_modelToPull; }
    void setModelToPull(const QString& name);
    bool isRefreshing() const { return m_isRefreshing; }
    const std::optional<CorvelOllamaPullProgress>& pullProgress() const { return m_pullProgress; }
    const std::optional<QString>& pullingModel() const { return m_pullingModel; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    const std::optional<QString>& catalogErrorMessage() const { return m_catalogErrorMessage; }
    const std::shared_ptr<CorvelOllamaClient>& client() const { return m_client; }

    std::optional<CorvelOllamaModel> selectedModel() const;
    QList<CorvelOllamaModel> filteredCatalogModels() const;

    // Starts a refresh unless one runs.
    void refresh();
    // Starts a download unless the name is blank or a download runs.
    void pullModel(const QString& name);
    // Stops the running download and clears its state at once.
    void cancelPull();

    // Hands `model` to the assistant: the provider and model defaults, then
    // "CorvelAssistantSelectionRequested" with the provider and model.
    void useInAssistant(const CorvelOllamaModel& model) const;

    // The catalog failure text ("Could not load the <site> catalog.").
    static QString catalogFailureText();
    // Whether `text` contains `search`, compared as the user's language does, ignoring case.
    static bool localizedContains(const QString& text, const QString& search);

Q_SIGNALS:
    void changed();

private:
    static QCoro::Task<> runRefresh(QPointer<CorvelOllamaSurfaceModel> self, std::shared_ptr<CorvelOllamaClient> client,
                                    QUuid token, CorvelAssistantCancellation cancellation);
    static QCoro::Task<> runPull(QPointer<CorvelOllamaSurfaceModel> self, std::shared_ptr<CorvelOllamaClient> client,
                                 QString name, QUuid token, CorvelAssistantCancellation cancellation);

    std::optional<QString> m_version;
    QList<CorvelOllamaModel> m_models;
    QList<CorvelOllamaModel> m_catalogModels;
    QString m_catalogSearch;
    CorvelOllamaModelListTab m_selectedListTab = CorvelOllamaModelListTab::installed;
    std::optional<QString> m_selectedModelID;
    QString m_modelToPull;
    bool m_isRefreshing = false;
    std::optional<CorvelOllamaPullProgress> m_pullProgress;
    std::optional<QString> m_pullingModel;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_catalogErrorMessage;
    std::shared_ptr<CorvelOllamaClient> m_client;
    // Each refresh and each download carries its own token; a task whose
    // token is no longer current changes nothing.
    QUuid m_refreshToken;
    CorvelAssistantCancellation m_refreshCancellation;
    QUuid m_pullToken;
    CorvelAssistantCancellation m_pullCancellation;
};
