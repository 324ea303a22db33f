/*
 * Lets the user pick an assistant provider, store or remove its API key and test the connection.
 * Clicks and typing go from the view to the model, which awaits replaceable service functions for
 * keys and model lists, then emits one changed signal that makes the view redraw from the model.
 * Providers travel as plain string ids, turned into typed ids where the real services are
 * installed. The user may pick another provider or close the page during a wait, so the model
 * checks both before it applies a result.
 */
#include "ZVKPreferenceAIProvidersView.h"

#include "CorvelAssistantProviderFactory.h"
#include "CorvelInk.h"
#include "CorvelNotificationCenter.h"
#include "CorvelPreferenceForm.h"
#include "CorvelSpinner.h"
#include "CorvelSymbols.h"
#include "CorvelThemeManager.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

// The functions are empty until something assigns them, so the model tests each one before calling
// it.
CorvelAIProviderServices& CorvelAIProviderServices::installed()
{
    static CorvelAIProviderServices services;
    return services;
}

namespace CorvelAIProviders {

QStringList allCases()
{
    QStringList providers;
    for (const CorvelAssistantProviderID id : CorvelAssistantProviderID::offeredCases())
        providers.append(id.rawValue());
    return providers;
}

// An id that is not recognised is shown as it stands.
QString displayName(const QString& provider)
{
    const std::optional<CorvelAssistantProviderID> id = CorvelAssistantProviderID::fromRawValue(provider);
    return id ? id->displayName() : provider;
}

// Decides who needs an API key: it gates reading and saving keys, the key rows of the card and the
// condition for testing.
bool isCloud(const QString& provider)
{
    return provider == QStringLiteral("gemini") || provider == QStringLiteral("anthropic");
}

QString symbol(const QString& provider)
{
    if (provider == QStringLiteral("ollama"))
        return QStringLiteral("cpu");
    if (provider == QStringLiteral("appleIntelligence"))
        return QStringLiteral("sparkles");
    return QStringLiteral("key.fill");
}

// An id that matches none of the tests falls through to the Anthropic text, so a further provider
// needs a branch of its own here and, unless the key icon suits it, in symbol().
QString description(const QString& provider)
{
    if (provider == QStringLiteral("ollama"))
        return QStringLiteral("Requests go to Ollama at 127.0.0.1. Only enabled context is included. Ollama decides "
                              "where the selected model runs.");
    if (provider == QStringLiteral("appleIntelligence"))
        return QStringLiteral("Requests and enabled text context are processed by Apple's on-device foundation model. No "
                              "API key is used.");
    if (provider == QStringLiteral("gemini"))
        return QStringLiteral("Requests and enabled context are sent directly to Google Gemini. Your API key is stored "
                              "in your keyring (Secret Service).");
    return QStringLiteral("Requests and enabled context are sent directly to Anthropic. Your API key is stored in "
                          "your keyring (Secret Service).");
}

// Empty for an id that is not recognised.
QString setupURL(const QString& provider)
{
    const std::optional<CorvelAssistantProviderID> id = CorvelAssistantProviderID::fromRawValue(provider);
    return id ? id->setupURL().toString(QUrl::FullyEncoded) : QString();
}

}  // namespace CorvelAIProviders

// Connects the service functions to the credential store and the provider factory. Each one turns
// the string id into a typed id and the error into text that the status line can show. An id that
// is not recognised is no error: it yields no key, no models or an empty success, and the store is
// not touched.
void installAssistantAIProviderServices()
{
    using Services = CorvelAIProviderServices;
    Services& services = Services::installed();
    // The parameters are taken by value because a coroutine copies them into its frame; a
    // reference could dangle once the caller has moved on. The lambda captures nothing for the
    // same reason.
    services.readKey = [](QString provider) -> QCoro::Task<Services::Result<std::optional<QString>>> {
        const std::optional<CorvelAssistantProviderID> id = CorvelAssistantProviderID::fromRawValue(provider);
        if (!id)
            co_return std::optional<QString>();
        // Lives in the coroutine's frame, so it outlasts the wait below.
        const CorvelAssistantCredentialStore store;
        auto reading = store.readAPIKey(*id);
        const auto key = co_await reading;
        // Two levels of absence: an error means the read failed, while a success holding nullopt
        // means that no key is stored.
        if (!key)
            co_return tl::make_unexpected(key.error().errorDescription());
        co_return *key;
    };
    services.saveKey = [](QString key, QString provider) -> QCoro::Task<Services::Result<void>> {
        const std::optional<CorvelAssistantProviderID> id = CorvelAssistantProviderID::fromRawValue(provider);
        if (!id)
            co_return Services::Result<void>();
        const CorvelAssistantCredentialStore store;
        auto saving = store.saveAPIKey(key, *id);
        const auto saved = co_await saving;
        if (!saved)
            co_return tl::make_unexpected(saved.error().errorDescription());
        co_return Services::Result<void>();
    };
    services.deleteKey = [](QString provider) -> QCoro::Task<Services::Result<void>> {
        const std::optional<CorvelAssistantProviderID> id = CorvelAssistantProviderID::fromRawValue(provider);
        if (!id)
            co_return Services::Result<void>();
        const CorvelAssistantCredentialStore store;
        auto removing = store.deleteAPIKey(*id);
        const auto removed = co_await removing;
        if (!removed)
            co_return tl::make_unexpected(removed.error().errorDescription());
        co_return Services::Result<void>();
    };
    services.listModels = [](QString provider) -> QCoro::Task<Services::Result<QStringList>> {
        const std::optional<CorvelAssistantProviderID> id = CorvelAssistantProviderID::fromRawValue(provider);
        if (!id)
            co_return QStringList();
        const CorvelAssistantCredentialStore store;
        // Held here until the listing ends, since the awaited call runs on this object.
        const std::shared_ptr<CorvelAssistantProviding> working = makeAssistantProvider(*id, store);
        auto listing = working->availableModels();
        const auto models = co_await listing;
        if (!models)
            co_return tl::make_unexpected(models.error().localizedDescription());
        co_return *models;
    };
}

// The id travels under the key "object", which is where the view's observer looks for it.
void postAIProviderSettingsRequest(const QString& provider)
{
    CorvelNotificationCenter::defaultCenter().post(ZVKPreferenceAIProvidersView::kProviderRequestedNotification,
                                                   {{QStringLiteral("object"), provider}});
}

CorvelAIProvidersPreferenceModel::CorvelAIProvidersPreferenceModel(QObject* parent) : QObject(parent) {}

// Called for each edit of the key field. The redraw this causes leaves the field alone, because
// its text already matches.
void CorvelAIProvidersPreferenceModel::setAPIKey(const QString& key)
{
    m_apiKey = key;
    Q_EMIT changed();
}

// Does not emit: callers change the rest of their state first and then emit once, so the view does
// not draw a half-made change.
void CorvelAIProvidersPreferenceModel::setStatus(const QString& status, bool isError)
{
    m_status = status;
    m_statusIsError = isError;
}

// Ignores ids that are not offered. Picking a provider, even the current one, drops the typed key
// and the old status, so a key typed for one provider cannot be saved under another.
void CorvelAIProvidersPreferenceModel::selectProvider(const QString& provider)
{
    if (!CorvelAIProviders::allCases().contains(provider))
        return;
    m_selectedProvider = provider;
    m_apiKey.clear();
    setStatus(QString(), false);
    Q_EMIT changed();
    // The returned task is dropped on purpose of running on its own: QCoro starts a task at once
    // and it continues without its handle.
    refreshKeyState();
}

// Finds out whether the selected provider has a stored key. Providers that need no key, or a
// missing read function, are settled at once without a wait.
QCoro::Task<> CorvelAIProvidersPreferenceModel::refreshKeyState()
{
    const QString provider = m_selectedProvider;
    if (!CorvelAIProviders::isCloud(provider)) {
        m_hasStoredKey = false;
        Q_EMIT changed();
        co_return;
    }
    const auto& read = CorvelAIProviderServices::installed().readKey;
    if (!read) {
        m_hasStoredKey = false;
        Q_EMIT changed();
        co_return;
    }
    // The model may be destroyed during the wait, which would leave this dangling. After it, self
    // has to be tested before a member is touched, so it stands first in the condition.
    QPointer<CorvelAIProvidersPreferenceModel> self = this;
    auto reading = read(provider);
    const auto key = co_await reading;
    // A read for a provider no longer shown says nothing about this one.
    if (!self || m_selectedProvider != provider)
        co_return;
    if (key) {
        // Just the presence of a key is kept; its text goes neither into the model nor into the
        // field.
        m_hasStoredKey = key->has_value();
    } else {
        // A failed read counts as no key, which keeps the connection test disabled, and the error
        // goes to the status line.
        m_hasStoredKey = false;
        setStatus(key.error(), true);
    }
    Q_EMIT changed();
}

QCoro::Task<> CorvelAIProvidersPreferenceModel::saveKey()
{
    // Spaces around a pasted key are dropped: " abc " is saved as "abc". Blank text returns
    // without a status, matching the disabled save button in the view.
    const QString trimmed = m_apiKey.trimmed();
    const QString provider = m_selectedProvider;
    const auto& save = CorvelAIProviderServices::installed().saveKey;
    if (trimmed.isEmpty() || !CorvelAIProviders::isCloud(provider) || !save)
        co_return;
    QPointer<CorvelAIProvidersPreferenceModel> self = this;
    auto saving = save(trimmed, provider);
    const auto saved = co_await saving;
    // The key has been handled under the provider it was typed for; if another is shown by now,
    // its field and status are left alone.
    if (!self || m_selectedProvider != provider)
        co_return;
    if (saved) {
        // The field is emptied once the key is stored, which also turns the save button off.
        m_apiKey.clear();
        m_hasStoredKey = true;
        setStatus(QStringLiteral("API key saved securely in your keyring (Secret Service)."), false);
        Q_EMIT changed();
        co_return;
    }
    // Without a Secret Service the store keeps the key for the session and
    // says so: the card follows what the store now holds.
    bool kept = false;
    if (const auto& read = CorvelAIProviderServices::installed().readKey) {
        auto reading = read(provider);
        const auto key = co_await reading;
        // The read was a second wait, so the model and the selection have to be checked again.
        if (!self || m_selectedProvider != provider)
            co_return;
        kept = key && key->has_value();
    }
    if (kept) {
        m_apiKey.clear();
        m_hasStoredKey = true;
    }
    // The store's message is shown either way; it is marked as an error when no key is held. In
    // that case the typed text stays in the field for another try.
    setStatus(saved.error(), !kept);
    Q_EMIT changed();
}

QCoro::Task<> CorvelAIProvidersPreferenceModel::removeKey()
{
    const QString provider = m_selectedProvider;
    const auto& remove = CorvelAIProviderServices::installed().deleteKey;
    if (CorvelAIProviders::isCloud(provider) && remove) {
        // Needed just in this branch, as it is the one that waits.
        QPointer<CorvelAIProvidersPreferenceModel> self = this;
        auto removing = remove(provider);
        const auto removed = co_await removing;
        if (!self || m_selectedProvider != provider)
            co_return;
        // After a failed removal the flag and the typed text stay as they were, so the card goes
        // on showing the key as configured.
        if (!removed) {
            setStatus(removed.error(), true);
            Q_EMIT changed();
            co_return;
        }
    }
    m_apiKey.clear();
    m_hasStoredKey = false;
    setStatus(QStringLiteral("Stored API key removed."), false);
    Q_EMIT changed();
}

// Asks the provider for its models and reports the outcome in the status line. An answer with an
// empty list still counts as connected.
QCoro::Task<> CorvelAIProvidersPreferenceModel::testConnection()
{
    // One test at a time, whichever provider it is for: after a switch to another provider,
    // testing that one has to wait until the running test ends.
    if (m_isTesting)
        co_return;
    // The provider tested is the one shown now; a result that arrives after
    // the user picked another provider is not that provider's.
    const QString provider = m_selectedProvider;
    // Set before the first wait, so a second call during the test returns at the check above.
    m_isTesting = true;
    setStatus(QStringLiteral("Checking connection…"), false);
    Q_EMIT changed();
    QPointer<CorvelAIProvidersPreferenceModel> self = this;
    const auto& list = CorvelAIProviderServices::installed().listModels;
    // Starts as the error for a missing list function; an actual listing replaces it.
    CorvelAIProviderServices::Result<QStringList> models =
        tl::make_unexpected(QStringLiteral("The assistant's providers are not available in this build."));
    if (list) {
        auto listing = list(provider);
        models = co_await listing;
    }
    // Unlike the other operations, this checks the model alone and not the selection. Returning
    // early after a change of provider would skip the reset of m_isTesting below and leave the
    // test button disabled.
    if (!self)
        co_return;
    // A list of 3 gives "Connected · 3 models available."; a result for a provider no longer shown
    // is dropped without a message.
    if (m_selectedProvider == provider) {
        if (!models)
            setStatus(models.error(), true);
        else if (models->isEmpty())
            setStatus(QStringLiteral("Connected, but no supported models are available."), false);
        else
            setStatus(QStringLiteral("Connected · %1 models available.").arg(models->size()), false);
    }
    m_isTesting = false;
    Q_EMIT changed();
}

// Builds the page from top to bottom with empty labels, connects the controls to the model, and
// lets render() fill in the rest.
ZVKPreferenceAIProvidersView::ZVKPreferenceAIProvidersView(QWidget* parent)
    : QWidget(parent), m_model(new CorvelAIProvidersPreferenceModel(this))
{
    setObjectName(QStringLiteral("ZVKPreferenceAIProvidersView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* form = new CorvelPreferenceForm(this);
    layout->addWidget(form);
    QWidget* content = form->content();
    QVBoxLayout* column = form->contentLayout();
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);
    // The form's column already ends in a stretch, so blocks are inserted by index ahead of it:
    // heading 0, picker 1, card 2, status 3, description 4.
    int at = 0;

    auto* heading = new QWidget(content);
    auto* headingLayout = new QVBoxLayout(heading);
    headingLayout->setContentsMargins(0, 0, 0, 0);
    headingLayout->setSpacing(4);
    QLabel* title = CorvelPreferenceForm::text(tr("AI Providers"), 17, false, heading);
    title->setFont(CorvelChromeFonts::system(17, QFont::DemiBold));
    headingLayout->addWidget(title);
    headingLayout->addWidget(CorvelPreferenceForm::text(
        tr("Choose where the AI Assistant runs and manage credentials. API keys are stored in your keyring (Secret "
           "Service) and are never written to project files."),
        12, true, heading));
    column->insertWidget(at++, heading);

    // The segmented picker.
    auto* picker = new QWidget(content);
    picker->setAccessibleName(tr("Provider"));
    auto* pickerLayout = new QHBoxLayout(picker);
    pickerLayout->setContentsMargins(0, 0, 0, 0);
    pickerLayout->setSpacing(0);
    m_providers = new QButtonGroup(this);
    // Checking one button clears the others, so render() has to check just the selected one.
    m_providers->setExclusive(true);
    for (const QString& provider : CorvelAIProviders::allCases()) {
        auto* button = new QPushButton(CorvelAIProviders::displayName(provider), picker);
        // providerButton() finds the button by this name, such as provider-ollama.
        button->setObjectName(QStringLiteral("provider-") + provider);
        button->setCheckable(true);
        pickerLayout->addWidget(button);
        m_providers->addButton(button);
        // The id is captured by copy because the list being looped over is gone after the loop.
        // The clicked signal is not sent by setChecked, so render() can check a button without
        // selecting again.
        connect(button, &QPushButton::clicked, this, [this, provider] { m_model->selectProvider(provider); });
    }
    pickerLayout->addStretch(1);
    // The chosen segment is filled with the selection colour of the section
    // list; the others stay plain, so the page shows which one it is about.
    picker->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; padding: 3px 12px; }"
                       "QPushButton:checked { background: %4; color: %5; }")
            .arg(corvelStyleColour(CorvelWhite::at(0.045)), corvelStyleColour(CorvelPreferenceColours::primary()),
                 corvelStyleColour(CorvelWhite::at(0.1)),
                 corvelStyleColour(corvelFaded(CorvelThemeManager::shared().palette().blue, 0.35)),
                 corvelStyleColour(Qt::white)));
    column->insertWidget(at++, picker);

    // The provider card.
    auto* card = new QFrame(content);
    card->setObjectName(QStringLiteral("providerCard"));
    // The selector names the card itself, so labels and frames inside it do not inherit its
    // border.
    card->setStyleSheet(QStringLiteral("#providerCard { background: %1; border: 1px solid %2; border-radius: 10px; }")
                            .arg(corvelStyleColour(CorvelWhite::at(0.045)), corvelStyleColour(CorvelWhite::at(0.1))));
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(16, 16, 16, 16);
    cardLayout->setSpacing(14);
    auto* identity = new QHBoxLayout;
    identity->setSpacing(10);
    m_icon = new QLabel(card);
    m_icon->setFixedWidth(32);
    identity->addWidget(m_icon);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    m_name = CorvelPreferenceForm::text(QString(), 13, false, card);
    m_name->setFont(CorvelChromeFonts::system(13, QFont::DemiBold));
    m_subtitle = CorvelPreferenceForm::text(QString(), 11, true, card);
    names->addWidget(m_name);
    names->addWidget(m_subtitle);
    identity->addLayout(names, 1);
    cardLayout->addLayout(identity);
    auto* divider = new QFrame(card);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: %1;").arg(corvelStyleColour(CorvelWhite::at(CorvelWhite::divider))));
    cardLayout->addWidget(divider);

    // The key rows and the Ollama rows are both built once; render() shows the group that fits the
    // provider.
    m_cloudRows = new QWidget(card);
    auto* cloud = new QVBoxLayout(m_cloudRows);
    cloud->setContentsMargins(0, 0, 0, 0);
    m_keyField = new QLineEdit(m_cloudRows);
    m_keyField->setObjectName(QStringLiteral("apiKeyField"));
    m_keyField->setEchoMode(QLineEdit::Password);
    cloud->addWidget(m_keyField);
    auto* keyButtons = new QHBoxLayout;
    keyButtons->setSpacing(8);
    m_saveKey = new QPushButton(m_cloudRows);
    m_saveKey->setDefault(true);
    m_removeKey = new QPushButton(tr("Remove Key"), m_cloudRows);
    m_createKey = new QLabel(m_cloudRows);
    // The label opens its link itself, so no click handler is needed; render() sets the address
    // for the selected provider.
    m_createKey->setOpenExternalLinks(true);
    keyButtons->addWidget(m_saveKey);
    keyButtons->addWidget(m_removeKey);
    keyButtons->addStretch(1);
    keyButtons->addWidget(m_createKey);
    cloud->addLayout(keyButtons);
    cardLayout->addWidget(m_cloudRows);
    // textEdited reports the user's typing and not setText, so the text that render() writes does
    // not come back to the model.
    connect(m_keyField, &QLineEdit::textEdited, this, [this](const QString& text) { m_model->setAPIKey(text); });
    connect(m_saveKey, &QPushButton::clicked, this, [this] { m_model->saveKey(); });
    connect(m_removeKey, &QPushButton::clicked, this, [this] { m_model->removeKey(); });

    m_ollamaRows = new QWidget(card);
    auto* ollama = new QHBoxLayout(m_ollamaRows);
    ollama->setContentsMargins(0, 0, 0, 0);
    ollama->setSpacing(8);
    m_openOllama = new QPushButton(tr("Open Ollama Panel"), m_ollamaRows);
    m_installOllama = new QLabel(m_ollamaRows);
    m_installOllama->setOpenExternalLinks(true);
    // Set once, since this link does not depend on the selection.
    m_installOllama->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                                 .arg(CorvelAIProviders::setupURL(QStringLiteral("ollama")), tr("Install Ollama")));
    ollama->addWidget(m_openOllama);
    ollama->addWidget(m_installOllama);
    ollama->addStretch(1);
    cardLayout->addWidget(m_ollamaRows);
    // The page just announces the wish to open the panel and holds no pointer to it.
    connect(m_openOllama, &QPushButton::clicked, this,
            [] { CorvelNotificationCenter::defaultCenter().post(kOpenOllamaPanelNotification); });

    auto* testRow = new QHBoxLayout;
    m_test = new QPushButton(tr("Test Connection"), card);
    auto* spinner = new CorvelSpinner(card);
    m_testProgress = spinner;
    testRow->addWidget(m_test);
    testRow->addWidget(m_testProgress);
    testRow->addStretch(1);
    cardLayout->addLayout(testRow);
    connect(m_test, &QPushButton::clicked, this, [this] { m_model->testConnection(); });
    column->insertWidget(at++, card);

    m_statusLabel = new CorvelSymbolLabel(QString(), QString(), 11, CorvelPreferenceColours::green(), content);
    column->insertWidget(at++, m_statusLabel);
    m_description = CorvelPreferenceForm::text(QString(), 11, true, content);
    column->insertWidget(at++, m_description);

    // One signal covers the whole model, so a new piece of model state shows up once render()
    // reads it.
    connect(m_model, &CorvelAIProvidersPreferenceModel::changed, this, &ZVKPreferenceAIProvidersView::render);
    // Lets other code open this page on a given provider. Messages without a string, or with an id
    // that is not offered, are ignored.
    CorvelNotificationCenter::defaultCenter().observe(kProviderRequestedNotification, this, [this](const QVariantMap& info) {
        const QVariant object = info.value(QStringLiteral("object"));
        if (object.typeId() != QMetaType::QString || !CorvelAIProviders::allCases().contains(object.toString()))
            return;
        const QString provider = object.toString();
        // The choice is made on a later turn of the event loop, after the post has returned. With
        // this as the context, the call is dropped if the view is destroyed before then.
        QTimer::singleShot(0, this, [this, provider] { m_model->selectProvider(provider); });
    });
    // No change has been signalled yet, so the labels are filled by hand; the key lookup that
    // follows redraws them when it ends.
    render();
    m_model->refreshKeyState();
}

// Null when the picker has no button for that id, which render() checks for.
QPushButton* ZVKPreferenceAIProvidersView::providerButton(const QString& provider) const
{
    return findChild<QPushButton*>(QStringLiteral("provider-") + provider);
}

// Sets every part that depends on the model, so it can run after any change without knowing what
// changed. It must not call the model's setters, because their signal would lead straight back
// here.
void ZVKPreferenceAIProvidersView::render()
{
    const CorvelAIProvidersPreferenceModel& model = *m_model;
    const QString& provider = model.selectedProvider();
    const bool cloud = CorvelAIProviders::isCloud(provider);
    if (QPushButton* button = providerButton(provider))
        button->setChecked(true);
    m_icon->setPixmap(CorvelSymbols::pixmap(CorvelAIProviders::symbol(provider), 23, CorvelPreferenceColours::primary(),
                                            QFont::Normal, devicePixelRatioF()));
    m_name->setText(CorvelAIProviders::displayName(provider));
    if (provider == QStringLiteral("ollama"))
        m_subtitle->setText(QStringLiteral("Local models served by Ollama on this computer"));
    else if (provider == QStringLiteral("appleIntelligence"))
        m_subtitle->setText(QStringLiteral("Apple's on-device foundation model"));
    else
        m_subtitle->setText(model.hasStoredKey() ? QStringLiteral("API key configured") : QStringLiteral("API key required"));

    // For appleIntelligence both groups are hidden, and the card holds just its heading and the
    // test row.
    m_cloudRows->setVisible(cloud);
    m_ollamaRows->setVisible(provider == QStringLiteral("ollama"));
    // Writing the same text again would move the cursor to the end while the user edits in the
    // middle of the key. A difference arises when the model clears the key, as after a save.
    if (m_keyField->text() != model.apiKey())
        m_keyField->setText(model.apiKey());
    m_keyField->setPlaceholderText(model.hasStoredKey() ? tr("Enter a replacement API key") : tr("API key"));
    m_saveKey->setText(model.hasStoredKey() ? tr("Replace Key") : tr("Save Key"));
    // The same trimmed test as in saveKey(), so the button is not offered for text that would be
    // ignored there.
    m_saveKey->setEnabled(!model.apiKey().trimmed().isEmpty());
    m_removeKey->setVisible(model.hasStoredKey());
    m_createKey->setText(
        QStringLiteral("<a href=\"%1\">%2</a>").arg(CorvelAIProviders::setupURL(provider), tr("Create API Key")));

    // A local provider can be tested straight away, a cloud one needs a stored key. With gemini
    // selected and a key typed but not saved, the button stays disabled.
    m_test->setEnabled(!model.isTesting() && (!cloud || model.hasStoredKey()));
    m_testProgress->setVisible(model.isTesting());

    // An empty status hides the whole line, so the check mark set below does not show on its own.
    m_statusLabel->setVisible(!model.status().isEmpty());
    m_statusLabel->setText(model.status());
    m_statusLabel->setSymbol(model.statusIsError() ? QStringLiteral("exclamationmark.triangle.fill")
                                                   : QStringLiteral("checkmark.circle.fill"));
    m_statusLabel->setColour(model.statusIsError() ? CorvelPreferenceColours::red() : CorvelPreferenceColours::green());
    m_description->setText(CorvelAIProviders::description(provider));
}

#include "moc_ZVKPreferenceAIProvidersView.cpp"
