/*
 * Runs the two background jobs behind the Ollama surface, a refresh and a model download, and
 * keeps their results in members that views read after each changed(). Both follow one pattern:
 * the starter stores a fresh token, cancellation and busy state, then launches a static coroutine
 * that holds the model only weakly. After each co_await the coroutine checks that the model still
 * exists and its token is still current before it writes. A successful download ends by calling
 * refresh(), so the lists are rebuilt from the server. The two jobs share m_errorMessage, and
 * starting either one clears it.
 */
#include "CorvelOllamaSurfaceModel.h"

#include <QCollator>
#include <QPointer>
#include <QSet>

#include "CorvelAssistantEndpoints.h"
#include "CorvelAssistantHttp.h"
#include "CorvelNotificationCenter.h"
#include "CorvelUserDefaults.h"
#include "KoLogger.h"

// Exact, case-sensitive inverse of rawValue(): "Installed" gives the installed tab, "installed"
// gives nothing.
std::optional<CorvelOllamaModelListTab> CorvelOllamaModelListTab::fromRawValue(const QString& raw)
{
    for (const CorvelOllamaModelListTab tab : allCases()) {
        if (tab.rawValue() == raw) {
            return tab;
        }
    }
    return std::nullopt;
}

QString CorvelOllamaModelListTab::rawValue() const
{
    // Everything but installed maps to "Available", so a third case would need its own branch here
    // as well as an entry in allCases().
    return m_value == installed ? QStringLiteral("Installed") : QStringLiteral("Available");
}

// m_client is set even when null is passed in; refresh() and pullModel() depend on that, because
// their coroutines use the client without a check.
CorvelOllamaSurfaceModel::CorvelOllamaSurfaceModel(std::shared_ptr<CorvelOllamaClient> client, QObject* parent)
    : QObject(parent),
      m_client(client ? std::move(client)
                      : std::make_shared<CorvelOllamaClient>(CorvelAssistantEndpoints::current().ollamaBaseURL,
                                                             std::make_shared<CorvelAssistantSession>()))
{
}

// A coroutine that is still suspended finds its QPointer null when it resumes and returns without
// touching the model.
CorvelOllamaSurfaceModel::~CorvelOllamaSurfaceModel() = default;

void CorvelOllamaSurfaceModel::setCatalogSearch(const QString& text)
{
    // Emitting only on a real change lets a view write the same value back from its changed()
    // handler without starting a loop. The other setters do the same.
    if (m_catalogSearch != text) {
        m_catalogSearch = text;
        Q_EMIT changed();
    }
}

void CorvelOllamaSurfaceModel::setSelectedListTab(CorvelOllamaModelListTab tab)
{
    if (m_selectedListTab != tab) {
        m_selectedListTab = tab;
        Q_EMIT changed();
    }
}

// The id is stored without a check against the installed models; selectedModel() gives nothing for
// an id that is not listed, and the next successful refresh replaces it.
void CorvelOllamaSurfaceModel::setSelectedModelID(const std::optional<QString>& id)
{
    if (m_selectedModelID != id) {
        m_selectedModelID = id;
        Q_EMIT changed();
    }
}

void CorvelOllamaSurfaceModel::setModelToPull(const QString& name)
{
    if (m_modelToPull != name) {
        m_modelToPull = name;
        Q_EMIT changed();
    }
}

std::optional<CorvelOllamaModel> CorvelOllamaSurfaceModel::selectedModel() const
{
    if (!m_selectedModelID) {
        return std::nullopt;
    }
    for (const CorvelOllamaModel& model : m_models) {
        if (model.id() == *m_selectedModelID) {
            return model;
        }
    }
    return std::nullopt;
}

bool CorvelOllamaSurfaceModel::localizedContains(const QString& text, const QString& search)
{
    if (search.isEmpty()) {
        return true;
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Slides a window of the search's length over the text, since QCollator can compare strings
    // but not search in them. For "Llama3" and "ama" the windows are "Lla", "lam" and "ama", and
    // the third matches. A search longer than the text never enters the loop and gives false.
    for (qsizetype start = 0; start + search.size() <= text.size(); ++start) {
        if (collator.compare(QStringView(text).mid(start, search.size()), search) == 0) {
            return true;
        }
    }
    return false;
}

QList<CorvelOllamaModel> CorvelOllamaSurfaceModel::filteredCatalogModels() const
{
    // Trimmed only for matching, so the stored search keeps the spaces being typed; a blank search
    // returns the whole list.
    const QString search = m_catalogSearch.trimmed();
    if (search.isEmpty()) {
        return m_catalogModels;
    }
    QList<CorvelOllamaModel> matches;
    for (const CorvelOllamaModel& model : m_catalogModels) {
        // Family and parameter size are optional, and an absent one never matches. Searching "7b"
        // thus finds a model whose parameter size is "7B" even if its name lacks it.
        const auto detailMatches = [&](const std::optional<QString>& value) {
            return value && localizedContains(*value, search);
        };
        if (localizedContains(model.name, search) ||
            (model.details && (detailMatches(model.details->family) || detailMatches(model.details->parameterSize)))) {
            matches.append(model);
        }
    }
    return matches;
}

QString CorvelOllamaSurfaceModel::catalogFailureText()
{
    return QStringLiteral("Could not load the ") + CorvelAssistantEndpoints::current().catalogHost +
           QStringLiteral(" catalog.");
}

void CorvelOllamaSurfaceModel::refresh()
{
    if (m_isRefreshing) {
        return;
    }
    m_refreshCancellation.cancel();
    // A new object is needed because the old one has just been cancelled, and the new requests
    // must not share that state.
    m_refreshCancellation = CorvelAssistantCancellation();
    m_refreshToken = QUuid::createUuid();
    m_isRefreshing = true;
    m_errorMessage.reset();
    Q_EMIT changed();
    // Called last because a QCoro coroutine runs at once up to its first suspension, so the token,
    // flag and cleared error must already be in place.
    runRefresh(this, m_client, m_refreshToken, m_refreshCancellation);
}

// The parameters are taken by value because the coroutine outlives the call; its frame keeps the
// client alive, while the QPointer leaves the model free to be destroyed.
QCoro::Task<> CorvelOllamaSurfaceModel::runRefresh(QPointer<CorvelOllamaSurfaceModel> self,
                                                   std::shared_ptr<CorvelOllamaClient> client, QUuid token,
                                                   CorvelAssistantCancellation cancellation)
{
    // Both requests run at once; the version is read first.
    QCoro::Task<CorvelAssistantResult<QString>> versionTask = client->version(cancellation);
    QCoro::Task<CorvelAssistantResult<QList<CorvelOllamaModel>>> modelsTask = client->models(cancellation);
    const CorvelAssistantResult<QString> version = co_await versionTask;
    const CorvelAssistantResult<QList<CorvelOllamaModel>> models = co_await modelsTask;
    // The null check comes first, since the model may have been deleted during the waits. A stale
    // token means another refresh owns the state, including m_isRefreshing.
    if (!self || self->m_refreshToken != token) {
        co_return;
    }
    // When both requests fail, the version's error is the one reported.
    const std::optional<CorvelAssistantFailure> failure =
        !version ? std::optional(version.error()) : (!models ? std::optional(models.error()) : std::nullopt);
    if (failure || cancellation.isCancelled()) {
        // Only a real failure empties the surface and shows an error; a cancelled refresh keeps
        // the earlier data and just lowers the busy flag.
        if (failure && !failure->isCancellation() && !cancellation.isCancelled()) {
            self->m_version.reset();
            self->m_models.clear();
            self->m_catalogModels.clear();
            self->m_selectedModelID.reset();
            self->m_errorMessage = failure->localizedDescription();
            ALog.xinfo(QStringLiteral("[Ollama] refresh failed: %1").arg(*self->m_errorMessage));
        }
        self->m_isRefreshing = false;
        Q_EMIT self->changed();
        co_return;
    }
    self->m_version = *version;
    self->m_models = *models;
    // The selection survives if its model is still installed; otherwise the first model is chosen,
    // or none when the list is empty.
    const bool keep = self->m_selectedModelID && std::any_of(models->begin(), models->end(), [&](const auto& model) {
                          return model.id() == *self->m_selectedModelID;
                      });
    if (!keep) {
        self->m_selectedModelID = models->isEmpty() ? std::nullopt : std::optional(models->first().id());
    }
    QSet<QString> installed;
    for (const CorvelOllamaModel& model : *models) {
        installed.insert(model.name);
    }
    // Publishes the installed models before the catalog request, so they need not wait for it.
    // m_isRefreshing stays true until the catalog has been handled.
    Q_EMIT self->changed();

    const CorvelAssistantResult<QList<CorvelOllamaModel>> catalog = co_await client->catalogModels(cancellation);
    if (!self || self->m_refreshToken != token) {
        co_return;
    }
    // A catalog failure has its own message and leaves the version and installed models alone. If
    // the request was cancelled, neither branch runs and the previous catalog stays.
    if (!catalog && !catalog.error().isCancellation() && !cancellation.isCancelled()) {
        ALog.xinfo(QStringLiteral("[Ollama] catalog failed: %1").arg(catalog.error().localizedDescription()));
        self->m_catalogModels.clear();
        self->m_catalogErrorMessage = catalogFailureText();
    } else if (catalog) {
        QList<CorvelOllamaModel> available;
        for (const CorvelOllamaModel& model : *catalog) {
            if (!installed.contains(model.name)) {
                available.append(model);
            }
        }
        self->m_catalogModels = available;
        self->m_catalogErrorMessage.reset();
    }
    self->m_isRefreshing = false;
    Q_EMIT self->changed();
}

void CorvelOllamaSurfaceModel::pullModel(const QString& name)
{
    const QString trimmed = name.trimmed();
    // m_pullingModel doubles as the busy flag, so it must be reset on every path that ends a
    // download.
    if (trimmed.isEmpty() || m_pullingModel) {
        return;
    }
    m_errorMessage.reset();
    m_pullingModel = trimmed;
    m_pullProgress = CorvelOllamaPullProgress{QStringLiteral("Preparing download"), std::nullopt, std::nullopt};
    m_pullToken = QUuid::createUuid();
    m_pullCancellation = CorvelAssistantCancellation();
    Q_EMIT changed();
    runPull(this, m_client, trimmed, m_pullToken, m_pullCancellation);
}

QCoro::Task<> CorvelOllamaSurfaceModel::runPull(QPointer<CorvelOllamaSurfaceModel> self,
                                                std::shared_ptr<CorvelOllamaClient> client, QString name, QUuid token,
                                                CorvelAssistantCancellation cancellation)
{
    // Captures the weak pointer and token by value, so a report that arrives after the model is
    // gone or the download has ended is dropped.
    const auto progress = [self, token](const CorvelOllamaPullProgress& report) {
        if (self && self->m_pullToken == token) {
            self->m_pullProgress = report;
            Q_EMIT self->changed();
        }
    };
    const CorvelAssistantResult<void> result = co_await client->pull(name, progress, cancellation);
    // A download that was cancelled, or replaced by a later one, changes nothing.
    if (!self || self->m_pullToken != token) {
        co_return;
    }
    // Clearing the token before the state stops a late progress report from filling m_pullProgress
    // again.
    self->m_pullToken = QUuid();
    if (result) {
        self->m_modelToPull.clear();
        self->m_pullingModel.reset();
        self->m_pullProgress.reset();
        Q_EMIT self->changed();
        // The new list moves the downloaded model from the catalog to the installed models.
        self->refresh();
        co_return;
    }
    // On failure m_modelToPull keeps its text, so the name can be tried again; a cancellation ends
    // without a message.
    if (!result.error().isCancellation()) {
        self->m_errorMessage = result.error().localizedDescription();
        ALog.xinfo(QStringLiteral("[Ollama] download of %1 failed: %2").arg(name, *self->m_errorMessage));
    }
    self->m_pullingModel.reset();
    self->m_pullProgress.reset();
    Q_EMIT self->changed();
}

void CorvelOllamaSurfaceModel::cancelPull()
{
    m_pullCancellation.cancel();
    // With the token cleared, the cancelled coroutine returns without writing, so a new download
    // can start before the old one has wound down.
    m_pullToken = QUuid();
    if (m_pullingModel || m_pullProgress) {
        m_pullingModel.reset();
        m_pullProgress.reset();
        Q_EMIT changed();
    }
}

void CorvelOllamaSurfaceModel::useInAssistant(const CorvelOllamaModel& model) const
{
    // The defaults are written before the notification is posted, so an observer that reads them
    // in response finds the new choice.
    CorvelUserDefaults& defaults = CorvelUserDefaults::standard();
    defaults.setValue(QStringLiteral("Corvel.Assistant.SelectedProvider"), QStringLiteral("ollama"));
    defaults.setValue(QStringLiteral("Corvel.Assistant.SelectedModel.ollama"), model.name);
    CorvelNotificationCenter::defaultCenter().post(
        QStringLiteral("CorvelAssistantSelectionRequested"),
        {{QStringLiteral("provider"), QStringLiteral("ollama")}, {QStringLiteral("model"), model.name}});
}

#include "moc_CorvelOllamaSurfaceModel.cpp"
