/*
 * Builds the provider that fits an identifier. The local ones get no access to the credential
 * store; the two cloud services share one class, which gets a session of its own and a callback
 * that asks the store for the key when called.
 */
#include "CorvelAssistantProviderFactory.h"

#include "CorvelAppleIntelligenceAssistantProvider.h"
#include "CorvelAssistantEndpoints.h"
#include "CorvelAssistantHttp.h"
#include "CorvelCloudAssistantProvider.h"
#include "CorvelOllamaAssistantProvider.h"

namespace {

// The key as the store has it now, read again for every request.
QCoro::Task<CorvelCloudAssistantProvider::APIKeyResult> readKey(CorvelAssistantCredentialStore store,
                                                                CorvelAssistantProviderID provider)
{
    // `store` is a by-value parameter, so the coroutine's frame owns a copy that lasts through the
    // suspension, even if the lambda that passed it is gone.
    CorvelCloudAssistantProvider::APIKeyResult key = co_await store.readAPIKey(provider);
    co_return key;
}

}  // namespace

std::shared_ptr<CorvelAssistantProviding> makeAssistantProvider(CorvelAssistantProviderID provider,
                                                                const CorvelAssistantCredentialStore& credentialStore)
{
    switch (provider.value()) {
    case CorvelAssistantProviderID::ollama:
        return std::make_shared<CorvelOllamaAssistantProvider>(CorvelAssistantEndpoints::current().ollamaBaseURL);
    case CorvelAssistantProviderID::appleIntelligence:
        return std::make_shared<CorvelAppleIntelligenceAssistantProvider>();
    case CorvelAssistantProviderID::gemini:
    case CorvelAssistantProviderID::anthropic:
        break;
    }
    // Captures a copy because the caller's reference need not outlive this call. The copy shares
    // the same vault and so finds keys saved later.
    auto keyProvider = [store = credentialStore, provider] { return readKey(store, provider); };
    return std::make_shared<CorvelCloudAssistantProvider>(provider, std::make_shared<CorvelAssistantSession>(),
                                                          std::move(keyProvider));
}
