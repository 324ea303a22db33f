#pragma once

#include "KoTevraLite.h"

#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>

class TevraFeedbackView;

// The application's side of the telemetry library: its configuration at
// launch, the logger adapter, and the product feedback window.

// Configures `KoTevraLite::shared()` (main thread, once at launch), then the
// tester service.
void configureTevraServices();
// Picks the tester service key (the environment's CORVEL_TEVRA_TESTER_API_KEY,
// trimmed, when not blank) and hands it to the tester service's hook.
void configureTevraTester();

namespace CorvelTevraServices {

// The build's settings (CMake cache values CORVEL_TEVRA_SERVICE_ROOT,
// CORVEL_TEVRA_API_KEY, CORVEL_TEVRA_TESTER_API_KEY); empty when not given.
QString serviceRootSetting();
QString apiKeySetting();
QString testerApiKeySetting();
// The service root shared by both clients, made once.
QUrl tevraServiceEndpoint();

// The tester key chosen from an environment value and the default.
QString testerApiKey(const std::optional<QString>& environmentValue, const QString& defaultKey);

// What configures the tester service once it exists: the endpoint and key.
using TesterConfiguration = std::function<void(const QUrl& endpoint, const QString& apiKey)>;
void setTesterConfiguration(TesterConfiguration configure);

// Installs the shared facade's collaborators (the Secret Service keychain)
// and the feedback window where the application offers feedback.
void install();

// The adapter of the library's log lines to ALog, "[TevraLite] " first.
std::shared_ptr<TALog> makeLogger();

}  // namespace CorvelTevraServices

// The product feedback window: the composer over the shared facade. One per
// process; closing hides it.
class CorvelUserFeedbackWindowController : public QWidget {
public:
    CorvelUserFeedbackWindowController();
    TevraFeedbackView* feedbackView() const { return m_view; }
    static CorvelUserFeedbackWindowController& shared();

private:
    TevraFeedbackView* m_view = nullptr;
};

// Shows the product feedback window (the entry point the preferences and the
// feedback buttons call).
void showProductFeedbackWindow();

// Asks the service to erase the user's data; `done` runs on the main thread
// with the receipt or the error's sentence.
void requestTevraDataErasure(std::function<void(tl::expected<TevraDataErasureReceipt, QString>)> done);
