#pragma once

#include "CorvelTevraBuildSettings.h"
#include "CorvelUserFeedbackWindowController.h"
#include "KoTevraLite.h"

#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>

// The application's side of the telemetry library: its configuration at
// launch, the logger adapter, and the product feedback window.

// Configures `KoTevraLite::shared()` (called on the main thread, once at
// launch; the identities are settled on a worker and the outcome is logged
// when they are), then the tester service.
void configureTevraServices();
// Picks the tester service key (the environment's CORVEL_TEVRA_TESTER_API_KEY,
// trimmed, when not blank) and hands it to the tester service's hook.
void configureTevraTester();

namespace CorvelTevraServices {

// The service root shared by both clients, made once.
QUrl tevraServiceEndpoint();

// The tester key chosen from an environment value and the default.
QString testerApiKey(const std::optional<QString>& environmentValue, const QString& defaultKey);

// What configures the tester service once it exists: the endpoint and key.
using TesterConfiguration = std::function<void(const QUrl& endpoint, const QString& apiKey)>;
void setTesterConfiguration(TesterConfiguration configure);

// Installs the shared facade's collaborators (the Secret Service keychain),
// the tester client's configuration at launch and the tester windows.
void install();
// Configures the shared tester client with the service root and key; the
// outcome is logged ("[TevraTester] configured" or why not).
void configureTesterClient(const QUrl& endpoint, const QString& apiKey);

// The adapter of the library's log lines to ALog, "[TevraLite] " first.
std::shared_ptr<TALog> makeLogger();

}  // namespace CorvelTevraServices

// Shows the product feedback window (the entry point the preferences and the
// feedback buttons call).
void showProductFeedbackWindow();

// Asks the service to erase the user's data; `done` runs on the main thread
// with the receipt or the error's sentence.
void requestTevraDataErasure(std::function<void(tl::expected<TevraDataErasureReceipt, QString>)> done);
