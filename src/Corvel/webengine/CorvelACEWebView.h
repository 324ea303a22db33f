#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <utility>

#include "CorvelBreakpointConditionController.h"
#include "CorvelEditorLineMarks.h"
#include "CorvelHelperLanguageRecords.h"
#include "CorvelProjectDiagnostic.h"
#include "CorvelWebEditorCoordinator.h"
#include "CorvelWorkspaceValueTypes.h"
#include "QelACERecords.h"
#include "QelFSAceBackend.h"

class CorvelACEBridgeModel;
class CorvelACEKeyRoutingWebView;
class CorvelNativeWorkspaceModel;
class QWebChannel;

// The editor page's web page: it goes nowhere but the page itself, answers
// the page's prompt and alert with window-modal dialogs, and takes no drops.
class CorvelACEPage : public QWebEnginePage {
    Q_OBJECT
public:
    explicit CorvelACEPage(QObject* parent = nullptr);

    // The page the view may show; nothing when the web editor's files are missing.
    void setAllowedPage(const std::optional<QUrl>& page) { m_allowedPage = page; }
    const std::optional<QUrl>& allowedPage() const { return m_allowedPage; }
    bool isAllowedPage(const QUrl& url) const;

    // What the page's panels ask of the user; tests answer them.
    std::function<std::optional<QString>(const QString& prompt, const QString& defaultText)> promptPanel;
    std::function<void(const QString& message)> alertPanel;

    // Where the page's messages go. A page started before its editor holds
    // what it posts until the first receiver is set, which then gets those
    // on the next turn of the event loop, in order, before any later one.
    // An empty receiver drops them.
    using MessageReceiver = std::function<void(const QString& name, const QJsonValue& body)>;
    void setMessageReceiver(MessageReceiver receiver);
    void deliverMessage(const QString& name, const QJsonValue& body);
    qsizetype heldMessageCount() const { return m_heldMessages.size(); }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& msg, const QString& defaultValue,
                          QString* result) override;
    void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;

private:
    void deliverHeldMessages();

    std::optional<QUrl> m_allowedPage;
    MessageReceiver m_receiver;
    bool m_receiverSet = false;
    QList<std::pair<QString, QJsonValue>> m_heldMessages;
};

// The object the page's message handlers post to, over the web channel.
class CorvelACEPageMessages : public QObject {
    Q_OBJECT
public:
    explicit CorvelACEPageMessages(std::function<void(const QString&, const QJsonValue&)> receive, QObject* parent = nullptr)
        : QObject(parent), m_receive(std::move(receive))
    {
    }
    Q_INVOKABLE void post(const QString& name, const QJsonValue& body) { m_receive(name, body); }

private:
    std::function<void(const QString&, const QJsonValue&)> m_receive;
};

// Gives the page the handlers "scriptlog", "log", "msg" and "err" under
// window.webkit.messageHandlers (posts wait for the web channel, then go out
// in order) and hands each message to `receive`.
QWebChannel* corvelAttachPageMessages(QWebEnginePage* page, std::function<void(const QString&, const QJsonValue&)> receive);

// Owns every exchange with the editor page of a workspace window: loads the
// page, waits for "doc_ready", opens the selected file as a new editor
// session, pushes gutter marks, reveals and appearance, hands edits and the
// caret status to the workspace and serves the editor bridge. Main thread.
class CorvelACEWebViewCoordinator : public CorvelWebEditorCoordinator {
    Q_OBJECT
public:
    struct HandedOffReveal {
        QUrl url;
        qint64 line = 1;
        qint64 column = 1;
        QDateTime date;
    };
    // Carries a reveal from one coordinator of a bridge to the next, for 5 s.
    static QHash<const CorvelACEBridgeModel*, HandedOffReveal>& handedOffReveals();

    CorvelACEWebViewCoordinator(CorvelNativeWorkspaceModel& workspace, QObject* parent = nullptr);
    ~CorvelACEWebViewCoordinator() override;

    // Keeps the view weakly, gives it the editor's page (the one started
    // ahead, else one started now), takes the page's messages and registers
    // for "settings_changed".
    void configure(CorvelACEKeyRoutingWebView* view);
    // Starts the next web editor's page now, so that its scripts load while
    // the window that shows it is made (a launch that opens a project). The
    // first web editor made takes it; nothing when one is waiting already.
    // `whenUnderWay` runs once the page has its own files on their way and
    // runs its scripts, so that making the window then does not hold the
    // page back (at once when a page was waiting already; dropped when the
    // page goes before).
    static void startPageAhead(std::function<void()> whenUnderWay = {});
    // The page started ahead that no web editor has taken yet (tests).
    static CorvelACEPage* pageStartedAhead();
    void detach();

    // ---- the editor bridge's coordinator ----
    QCoro::Task<tl::expected<QString, CorvelError>> fetchContent() override;
    QCoro::Task<tl::expected<std::pair<qint64, qint64>, CorvelError>> fetchSelectionRange() override;
    QCoro::Task<tl::expected<void, CorvelError>> replaceContentUndoable(QString text) override;
    QCoro::Task<tl::expected<QVariant, CorvelError>> runJavaScript(QString script) override;
    void requestDocument(const QUrl& url, qint64 line, qint64 column) override;
    void loadRequestedDocumentIfReady() override;

    // ---- the view's update ----
    void updateRequestedDocument(const std::optional<QUrl>& url, bool isDark);
    void updateBreakpointLines(const QList<qint64>& lines);
    void updateDebugLocation(const std::optional<CorvelDebugLocation>& location);
    // The workspace's diagnostics of the page's document as its annotations
    // (the save-time and live analyses publish them there), sent when they changed.
    void updateDiagnostics();

    // ---- appearance ----
    void applyTheme(bool isDark);
    void pushPreferences();
    QCoro::Task<> applyEditorStyle();

    // A message of the page's handlers ("scriptlog", "log", "msg", "err").
    void receive(const QString& name, const QJsonValue& body);

    // The page's language-feature requests ("project_language_request"):
    // answered by the language features unless a handler is set (tests).
    std::function<void(const QJsonObject& request)> languageRequestHandler;
    void handleProjectLanguageRequest(const QJsonObject& request);
    // The references list in a popup below the caret; "No references found." for none.
    QCoro::Task<> showReferences(QList<CorvelHelperRecords::LanguageDefinition> references);
    // The caret's rectangle in the web view ("main.cursor_client_rect()"), or
    // a 1 × 1 rectangle at the view's centre when the page gives none inside it.
    QCoro::Task<QRect> cursorAnchorRect();
    QWidget* referencesPopover() const { return m_referencesPopover; }
    // The gutter's secondary click on `line` at `pagePoint` (the page's
    // coordinates): the line gets a breakpoint if it has none, and its
    // condition popover opens there.
    void editBreakpointCondition(qint64 line, QPoint pagePoint);
    CorvelBreakpointConditionController* conditionPopover() const { return m_conditionPopover; }
    // What the page is told about the project's language support.
    static std::function<QCoro::Task<QelACEProjectLanguageIntelligencePayload>(CorvelNativeWorkspaceModel&)>&
    languageIntelligence();

    // State, read by tests and the language features.
    CorvelNativeWorkspaceModel& workspace() const { return m_workspace; }
    const std::optional<QUrl>& requestedURL() const { return m_requestedURL; }
    bool documentReady() const { return m_documentReady; }
    bool isDark() const { return m_isDark; }
    bool holdsSession() const { return m_sessionHeld; }
    const std::optional<std::pair<qint64, qint64>>& pendingRevealPosition() const { return m_pendingRevealPosition; }
    const QList<qint64>& requestedBreakpointLines() const { return m_requestedBreakpointLines; }
    const std::optional<QString>& appliedThemeKey() const { return m_appliedThemeKey; }
    CorvelACEKeyRoutingWebView* webView() const;

    // "1,3,5" and "null" as the gutter calls carry them.
    QString breakpointText() const;
    QString debugLineText() const;

    // Every script the coordinator evaluates is passed here first (tests).
    std::function<void(const QString&)> scriptObserver;

Q_SIGNALS:
    // A session call for `url` is on its way to the page.
    void sessionSent(const QUrl& url);
    // After a session call has returned (with or without success).
    void sessionStarted(const QUrl& url, bool succeeded);

private:
    QCoro::Task<> startEditorSession(QUrl url);
    // A call QelACE::pageCall built, run as it is (no eval of it as a string).
    QCoro::Task<tl::expected<QVariant, CorvelError>> runPageCall(QString call);
    // Starts evaluating `script` in the page; its result and errors are dropped.
    void runScriptIgnoringResult(const QString& script);
    QCoro::Task<tl::expected<QVariant, CorvelError>> evaluate(QString script, bool pageCall);
    QCoro::Task<> syncContent(int generation, std::optional<QUrl> url);
    QCoro::Task<> pushProjectLanguageIntelligence();
    void failSession(const CorvelError& error, const QUrl& url, bool report);
    void releaseLaunchHold();
    // The page holds no document any more (none is selected, or one it does not show).
    void closeSession();
    void adoptHandedOffReveal(const QUrl& url);
    void applyGutterMarks();
    void pushPreferenceCall(const QString& call);
    void reveal(qint64 line, qint64 column);
    void handleMessage(const QJsonObject& message);
    bool messageFromPage() const;

    CorvelNativeWorkspaceModel& m_workspace;
    QPointer<CorvelACEBridgeModel> m_bridge;
    QPointer<CorvelACEKeyRoutingWebView> m_webView;
    std::optional<QUrl> m_requestedURL;
    bool m_documentReady = false;
    // Holds the launch's deferred steps (CorvelLaunchHold) until released.
    bool m_holdsLaunch = false;
    bool m_isDark = true;
    bool m_sessionHeld = false;
    std::optional<std::pair<qint64, qint64>> m_pendingRevealPosition;
    QList<qint64> m_requestedBreakpointLines;
    std::optional<CorvelDebugLocation> m_requestedDebugLocation;
    // What the page's session was last given (none: nothing yet).
    std::optional<QList<CorvelProjectDiagnostic>> m_pushedDiagnostics;
    std::optional<QString> m_appliedThemeKey;
    QMetaObject::Connection m_preferencesObserver;
    QPointer<CorvelACEPage> m_page;
    QPointer<QWebChannel> m_channel;
    QPointer<QWidget> m_referencesPopover;
    QPointer<CorvelBreakpointConditionController> m_conditionPopover;
};

// The workspace window's web editor: the editor page in a key-routing web
// view, kept in step with the workspace model.
class CorvelACEWebView : public QWidget {
    Q_OBJECT
public:
    explicit CorvelACEWebView(CorvelNativeWorkspaceModel& workspace, QWidget* parent = nullptr);
    ~CorvelACEWebView() override;

    CorvelACEWebViewCoordinator* coordinator() const { return m_coordinator; }
    CorvelACEKeyRoutingWebView* webView() const { return m_webView; }
    // The appearance the page follows; the application's windows are dark.
    void setDark(bool dark);

private:
    void update();

    CorvelNativeWorkspaceModel& m_workspace;
    CorvelACEWebViewCoordinator* m_coordinator = nullptr;
    CorvelACEKeyRoutingWebView* m_webView = nullptr;
    bool m_dark = true;
};
