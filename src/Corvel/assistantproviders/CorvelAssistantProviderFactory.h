#pragma once

#include <memory>

#include "CorvelAssistantCredentialStore.h"
#include "CorvelAssistantProviding.h"

// A new working provider for an identifier: Ollama at the local address,
// the on-device model, or a cloud provider that reads its key from `store`
// on every call. Never fails; makes no request itself.
std::shared_ptr<CorvelAssistantProviding> makeAssistantProvider(CorvelAssistantProviderID provider,
                                                                const CorvelAssistantCredentialStore& credentialStore);
