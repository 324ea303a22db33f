#include "CorvelACEWebView.h"
#include "CorvelAfterFirstFrame.h"
#include "CorvelWebEditorViews.h"

#include "CorvelACEAppearance.h"
#include "CorvelACELanguageFeatures.h"
#include "CorvelNativeReferencesPopover.h"
#include "CorvelACEBridgeModel.h"
#include "CorvelACEKeyRoutingWebView.h"
#include "CorvelDataHelpers.h"
#include "CorvelDocumentDirtyTracker.h"
#include "CorvelExecutionActivity.h"
#include "CorvelFileDiagnostics.h"
#include "CorvelMarksController.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelNotificationCenter.h"
#include "CorvelRegularFile.h"
#include "CorvelThemeManager.h"
#include "CorvelWebViewHelpers.h"
#include "KoLogger.h"
#include "CorvelExitWhenPageShown.h"
#include "CorvelLaunchHold.h"
#include "CorvelLaunchTrace.h"
#include "QelUrlUtility.h"
#include "ZVKPreferenceWrapper.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDeadlineTimer>
#include <QDir>
#include <QFrame>
#include <QInputDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineScript>
#include <QWebEngineSettings>

#include "KoSleep.h"

#include <algorithm>
#include <utility>

namespace {

const QString kChannelObject = QString::fromUtf8("corvelACEMessages");
// Documents larger than this are large-text documents and never reach the page anyway.
constexpr qint64 kMaximumDocumentBytes = 64LL * 1024 * 1024;
// How long the text waits for keys on their way to the page: a key takes
// milliseconds; one that never comes costs this once.
constexpr std::chrono::milliseconds kKeysCatchUp{1000};
// The longest the launch's deferred steps wait, after the page has drawn its
// first file, for the view to paint it: three frames.
constexpr std::chrono::milliseconds kFirstFileOnScreenLatest{50};

QUrl standardized(const QUrl& url)
{
    return CorvelDocumentDirtyTracker::standardized(url);
}

bool sameFile(const std::optional<QUrl>& a, const std::optional<QUrl>& b)
{
    return a && b && standardized(*a) == standardized(*b);
}

CorvelError editorUnavailable()
{
    return CorvelEditorBridgeError(CorvelEditorBridgeError::Kind::editorUnavailable).toCorvelError();
}

std::optional<QUrl> acePageURL()
{
    return corvelACEFolderFile(QString::fromUtf8("index.html"));
}

// The window's colours for the page, as the preferences and theme are now.
QString currentEditorStyleScript()
{
    return CorvelACEAppearance::editorStyleScript(ZVKPreferenceWrapper::shared().settings(),
                                                 CorvelThemeManager::shared().selectedTheme());
}

}  // namespace

QWebChannel* corvelAttachPageMessages(QWebEnginePage* page, std::function<void(const QString&, const QJsonValue&)> receive)
{
    auto* channel = new QWebChannel(page);
    channel->registerObject(kChannelObject, new CorvelACEPageMessages(std::move(receive), channel));
    page->setWebChannel(channel, QWebEngineScript::MainWorld);
    wk_install_message_handlers(page, kChannelObject, QString::fromUtf8("corvel-ace-handlers"));
    return channel;
}

// ---- the page -------------------------------------------------------------

CorvelACEPage::CorvelACEPage(QObject* parent) : QWebEnginePage(parent) {}

bool CorvelACEPage::isAllowedPage(const QUrl& url) const
{
    return m_allowedPage && url.adjusted(QUrl::RemoveFragment | QUrl::RemoveQuery) == *m_allowedPage;
}

bool CorvelACEPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool)
{
    // A dropped file or a link inside the page would otherwise replace the
    // editor with a page the message handlers would answer.
    return isAllowedPage(url);
}

bool CorvelACEPage::javaScriptPrompt(const QUrl&, const QString& msg, const QString& defaultValue, QString* result)
{
    std::optional<QString> answer;
    if (promptPanel) {
        answer = promptPanel(msg, defaultValue);
    } else {
        auto* parent = QWebEngineView::forPage(this);
        QInputDialog dialog(parent ? parent->window() : nullptr);
        dialog.setWindowModality(Qt::WindowModal);
        dialog.setLabelText(msg);
        dialog.setTextValue(defaultValue);
        dialog.setOkButtonText(tr("OK"));
        dialog.setCancelButtonText(tr("Cancel"));
        if (dialog.exec() == QDialog::Accepted) {
            answer = dialog.textValue();
        }
    }
    if (!answer) {
        return false;
    }
    *result = *answer;
    return true;
}

void CorvelACEPage::setMessageReceiver(MessageReceiver receiver)
{
    m_receiver = std::move(receiver);
    const bool first = !std::exchange(m_receiverSet, true);
    // Not inside the call that set it: the receiver may still be being set up.
    if (first && !m_heldMessages.isEmpty())
        QMetaObject::invokeMethod(this, &CorvelACEPage::deliverHeldMessages, Qt::QueuedConnection);
}

void CorvelACEPage::deliverMessage(const QString& name, const QJsonValue& body)
{
    // Held ones go first.
    if (!m_receiverSet || !m_heldMessages.isEmpty()) {
        m_heldMessages.append({name, body});
        return;
    }
    if (m_receiver)
        m_receiver(name, body);
}

void CorvelACEPage::deliverHeldMessages()
{
    while (!m_heldMessages.isEmpty()) {
        const auto [name, body] = m_heldMessages.takeFirst();
        if (m_receiver)
            m_receiver(name, body);
    }
}

void CorvelACEPage::javaScriptAlert(const QUrl&, const QString& msg)
{
    if (alertPanel) {
        alertPanel(msg);
        return;
    }
    auto* parent = QWebEngineView::forPage(this);
    QMessageBox box(QMessageBox::NoIcon, QString(), msg, QMessageBox::Ok, parent ? parent->window() : nullptr);
    box.setWindowModality(Qt::WindowModal);
    box.exec();
}

// ---- the coordinator ------------------------------------------------------

QHash<const CorvelACEBridgeModel*, CorvelACEWebViewCoordinator::HandedOffReveal>&
CorvelACEWebViewCoordinator::handedOffReveals()
{
    static QHash<const CorvelACEBridgeModel*, HandedOffReveal> reveals;
    return reveals;
}

std::function<QCoro::Task<QelACEProjectLanguageIntelligencePayload>(CorvelNativeWorkspaceModel&)>&
CorvelACEWebViewCoordinator::languageIntelligence()
{
    return CorvelWebEditorViews::languageIntelligence();
}

CorvelACEWebViewCoordinator::CorvelACEWebViewCoordinator(CorvelNativeWorkspaceModel& workspace, QObject* parent)
    : CorvelWebEditorCoordinator(parent), m_workspace(workspace), m_bridge(&workspace.editorBridge())
{
    m_bridge->setCoordinator(this);
    // The process's first web editor holds the launch's deferred steps until
    // its first file is drawn (or it has none to show, or it fails to).
    static bool launchHoldTaken = false;
    if (!std::exchange(launchHoldTaken, true)) {
        m_holdsLaunch = true;
        CorvelLaunchHold::hold();
        connect(this, &CorvelACEWebViewCoordinator::sessionStarted, this, [this](const QUrl&, bool started) {
            if (!started)
                releaseLaunchHold();
        });
    }
}

CorvelACEWebViewCoordinator::~CorvelACEWebViewCoordinator()
{
    releaseLaunchHold();
    detach();
}

void CorvelACEWebViewCoordinator::releaseLaunchHold()
{
    if (std::exchange(m_holdsLaunch, false))
        CorvelLaunchHold::release();
}

CorvelACEKeyRoutingWebView* CorvelACEWebViewCoordinator::webView() const
{
    return m_webView.data();
}

namespace {

// The editor's page as every web editor starts it: it goes nowhere else,
// reads local files of its own folder only, runs scripts, is painted in the
// editor card's colour until it paints its theme, and has its message
// handlers; its messages wait for the editor that takes it.
CorvelACEPage* startEditorPage(QObject* parent)
{
    auto* page = new CorvelACEPage(parent);
    page->setAllowedPage(acePageURL());
    QWebEngineSettings* settings = page->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    // The editor card's colour until the page paints its theme: opaque, so
    // the palettes, sheets and tips of the window show above the editor.
    const auto paintBehind = [page] { wk_set_opaque_background(page, CorvelThemeManager::shared().palette().panel); };
    paintBehind();
    QObject::connect(&CorvelThemeManager::shared(), &CorvelThemeManager::selectedThemeChanged, page, paintBehind);
    corvelAttachPageMessages(page, [page](const QString& name, const QJsonValue& body) { page->deliverMessage(name, body); });
    if (CorvelLaunchTrace::enabled())
        QObject::connect(page, &QWebEnginePage::loadFinished, page, [] { CorvelLaunchTrace::step("web editor page loaded"); });
    wk_load_file_url(page, acePageURL());
    return page;
}

QPointer<CorvelACEPage>& pageAhead()
{
    static QPointer<CorvelACEPage> page;
    return page;
}

// The browser's side of a page load runs on the main thread: the page waits
// for it to ask for its document and to ask for and answer each of its own
// files, and then runs its scripts on its own for a while. Runs a step once
// the page has asked for its last script (main.js, last in the document) and
// the requests and the browser's work on them have gone quiet since, or once
// the page has loaded or failed to, or at the latest after a second: the
// step may then hold the main thread without holding the page back. The
// answers end in the browser's work a few milliseconds after the last
// request, later on a busy machine; a step that ran before them held the
// page's scripts for as long as it held the main thread. The last script is
// waited for by name: on a busy machine the page may ask for it only once
// the first has run, well after a quiet time following the first request.
class PageUnderWay : public QObject {
public:
    PageUnderWay(CorvelACEPage* page, std::function<void()> step) : QObject(page), m_step(std::move(step))
    {
        m_quiet.setSingleShot(true);
        m_quiet.setInterval(kQuietMilliseconds);
        connect(&m_quiet, &QTimer::timeout, this, &PageUnderWay::run);
        // Not inside the page's own signal: the step may give the page to a window.
        connect(page, &QWebEnginePage::loadFinished, this, &PageUnderWay::run, Qt::QueuedConnection);
        QTimer::singleShot(kLatestMilliseconds, this, &PageUnderWay::run);
        m_interceptor = page->findChild<CorvelFileReadAccessInterceptor*>(QString(), Qt::FindDirectChildrenOnly);
        if (m_interceptor) {
            // On the network thread: from the last script on, each request starts the quiet time again.
            m_interceptor->setSubresourceRequested([this](const QUrl& url) {
                const bool lastScript = url.fileName() == QLatin1String("main.js");
                QMetaObject::invokeMethod(
                    this,
                    [this, lastScript] {
                        m_lastScriptRequested = m_lastScriptRequested || lastScript;
                        if (!m_lastScriptRequested)
                            return;
                        m_sinceRequest.start();
                        m_quiet.start();
                    },
                    Qt::QueuedConnection);
            });
        }
        // The browser's work comes to the main thread as events of its scheduler.
        QCoreApplication::instance()->installEventFilter(this);
    }

    ~PageUnderWay() override { stopWatching(); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Quiet time runs only from a request on, which also started m_sinceRequest.
        if (m_quiet.isActive() && m_sinceRequest.elapsed() < kBrowserWorkWatchedMilliseconds && isBrowserWork(watched))
            m_quiet.start();
        return QObject::eventFilter(watched, event);
    }

private:
    static constexpr int kQuietMilliseconds = 6;
    // Browser work this long after the last request is not the page's answers.
    static constexpr int kBrowserWorkWatchedMilliseconds = 100;
    static constexpr int kLatestMilliseconds = 1000;

    bool isBrowserWork(QObject* watched)
    {
        if (watched == m_scheduler)
            return true;
        if (m_scheduler || qstrcmp(watched->metaObject()->className(), "QWebEngineMessagePumpScheduler") != 0)
            return false;
        m_scheduler = watched;
        return true;
    }

    void stopWatching()
    {
        m_quiet.stop();
        QCoreApplication::instance()->removeEventFilter(this);
        if (m_interceptor)
            m_interceptor->setSubresourceRequested({});
    }

    void run()
    {
        if (!m_step)
            return;
        stopWatching();
        const std::function<void()> step = std::exchange(m_step, {});
        deleteLater();
        step();
    }

    std::function<void()> m_step;
    QTimer m_quiet;
    QElapsedTimer m_sinceRequest;
    bool m_lastScriptRequested = false;
    QObject* m_scheduler = nullptr;
    QPointer<CorvelFileReadAccessInterceptor> m_interceptor;
};

}  // namespace

void CorvelACEWebViewCoordinator::startPageAhead(std::function<void()> whenUnderWay)
{
    if (pageAhead()) {
        if (whenUnderWay)
            whenUnderWay();
        return;
    }
    pageAhead() = startEditorPage(nullptr);
    // Loaded as a page on screen would be: a hidden one loads at a background pace.
    pageAhead()->setVisible(true);
    // Without the editor's files there is nothing to load.
    if (whenUnderWay && !pageAhead()->allowedPage())
        whenUnderWay();
    else if (whenUnderWay)
        new PageUnderWay(pageAhead(), std::move(whenUnderWay));
    // One no window took (the project did not open) goes before the web engine does.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, QCoreApplication::instance(),
                     [] { delete pageAhead().data(); });
}

CorvelACEPage* CorvelACEWebViewCoordinator::pageStartedAhead()
{
    return pageAhead();
}

void CorvelACEWebViewCoordinator::configure(CorvelACEKeyRoutingWebView* view)
{
    m_webView = view;
    CorvelACEPage* page = std::exchange(pageAhead(), nullptr);
    if (page)
        page->setParent(view);
    else
        page = startEditorPage(view);
    view->setPage(page);
    m_page = page;
    m_channel = page->webChannel();
    page->setMessageReceiver([this](const QString& name, const QJsonValue& body) {
        if (messageFromPage()) {
            receive(name, body);
        }
    });

    QPointer<CorvelACEWebViewCoordinator> self(this);
    m_preferencesObserver = CorvelNotificationCenter::defaultCenter().observe(
        ZVKPreferenceWrapper::kSettingsChangedNotification, this, [self](const QVariantMap&) {
            QMetaObject::invokeMethod(
                self.data(), [self] {
                    if (self) {
                        self->pushPreferences();
                    }
                },
                Qt::QueuedConnection);
        });
}

void CorvelACEWebViewCoordinator::detach()
{
    QObject::disconnect(m_preferencesObserver);
    // Messages the page still holds go nowhere now.
    if (m_page) {
        m_page->setMessageReceiver({});
    }
    if (m_channel) {
        const auto objects = m_channel->registeredObjects();
        for (QObject* object : objects) {
            m_channel->deregisterObject(object);
        }
    }
    if (m_bridge) {
        m_bridge->clearCoordinator(this);
    }
}

bool CorvelACEWebViewCoordinator::messageFromPage() const
{
    // Only the editor page itself speaks; any other document gets no hearing.
    if (!m_webView) {
        return false;
    }
    auto* page = qobject_cast<CorvelACEPage*>(m_webView->page());
    return page && page->isAllowedPage(page->url());
}

void CorvelACEWebViewCoordinator::receive(const QString& name, const QJsonValue& body)
{
    if (name == QLatin1String("log")) {
        if (body.isString()) {
            ALog.generic_log(QString::fromUtf8("WKLOG ") + body.toString(), kolog_level::debug);
        }
    } else if (name == QLatin1String("err")) {
        if (body.isString()) {
            ALog.generic_log(QString::fromUtf8("WKERR ") + body.toString(), kolog_level::error);
        }
    } else if (name == QLatin1String("msg")) {
        if (body.isObject()) {
            handleMessage(body.toObject());
        }
    }
}

void CorvelACEWebViewCoordinator::handleMessage(const QJsonObject& message)
{
    if (message.contains(QString::fromUtf8("doc_ready"))) {
        m_documentReady = true;
        loadRequestedDocumentIfReady();
        if (!loadedURL())
            releaseLaunchHold();
    }
    if (message.contains(QString::fromUtf8("session_shown"))) {
        CorvelLaunchTrace::step("web editor's first file drawn");
        // The page has drawn it; the view puts that frame on screen with
        // its next paint, which the deferred steps would hold back. The page
        // posts this two frames after drawing, so the view may have painted
        // that frame before the message came: it paints again only when the
        // page next changes (the caret's blink, most of a second later), and
        // the steps wait no more than a few frames for it.
        if (m_holdsLaunch && m_webView) {
            const auto onScreen = [self = QPointer<CorvelACEWebViewCoordinator>(this)] {
                if (!self || !self->m_holdsLaunch)
                    return;
                CorvelLaunchTrace::step("web editor's first file on screen");
                self->releaseLaunchHold();
            };
            corvelAfterNextPaint(m_webView, onScreen);
            QTimer::singleShot(kFirstFileOnScreenLatest, this, onScreen);
        } else {
            releaseLaunchHold();
        }
    }
    if (message.contains(QString::fromUtf8("changed_content"))) {
        setContentChangeGeneration(contentChangeGeneration() + 1);
        syncContent(contentChangeGeneration(), loadedURL());
    }
    if (message.contains(QString::fromUtf8("editor_status"))) {
        if (auto status = decodeEditorStatus(message.value(QString::fromUtf8("editor_status")).toVariant())) {
            m_workspace.updateEditor([&](CorvelWorkspaceEditorState& editor) { editor.editorStatus = *status; });
        }
    }
    if (message.contains(QString::fromUtf8("breakpoint_toggled"))) {
        const QJsonValue toggled = message.value(QString::fromUtf8("breakpoint_toggled"));
        const auto line = QelACE::pageInteger(toggled.toObject().value(QString::fromUtf8("line")).toVariant());
        if (toggled.isObject() && line && m_workspace.selectedFileURL()) {
            m_workspace.marks().toggleBreakpoint(*m_workspace.selectedFileURL(), *line);
        }
    }
    if (message.contains(QString::fromUtf8("breakpoint_condition"))) {
        const QJsonObject place = message.value(QString::fromUtf8("breakpoint_condition")).toObject();
        const auto line = QelACE::pageInteger(place.value(QString::fromUtf8("line")).toVariant());
        const auto x = QelACE::pageInteger(place.value(QString::fromUtf8("x")).toVariant());
        const auto y = QelACE::pageInteger(place.value(QString::fromUtf8("y")).toVariant());
        if (line && x && y) {
            editBreakpointCondition(*line, QPoint(int(*x), int(*y)));
        }
    }
    if (message.contains(QString::fromUtf8("send_content_to_preview"))) {
        if (m_workspace.viewMode(m_workspace.selectedFileURL()) != CorvelEditorViewMode::editor) {
            Q_EMIT m_workspace.editorChanged();
        }
    }
    if (message.contains(QString::fromUtf8("project_language_request"))) {
        const QJsonValue request = message.value(QString::fromUtf8("project_language_request"));
        if (request.isObject()) {
            handleProjectLanguageRequest(request.toObject());
        }
    }
}

void CorvelACEWebViewCoordinator::editBreakpointCondition(qint64 line, QPoint pagePoint)
{
    const std::optional<QUrl> file = m_workspace.selectedFileURL();
    if (!file || !m_webView || line < 1) {
        return;
    }
    // A condition always belongs to a breakpoint.
    const QMap<qint64, QString> conditions = m_workspace.marks().breakpointConditions(*file);
    if (!m_requestedBreakpointLines.contains(line)) {
        m_workspace.marks().toggleBreakpoint(*file, line);
    }
    const std::optional<QString> condition =
        conditions.contains(line) ? std::optional<QString>(conditions.value(line)) : std::nullopt;
    const QPointer<CorvelACEWebViewCoordinator> self(this);
    const QUrl url = *file;
    auto* popover = new CorvelBreakpointConditionController(int(line), condition,
                                                             [self, url, line](std::optional<QString> text) {
                                                                 if (self) {
                                                                     self->m_workspace.marks().updateBreakpointCondition(
                                                                         url, line, text);
                                                                 }
                                                             });
    if (m_conditionPopover) {
        m_conditionPopover->close();
    }
    m_conditionPopover = popover;
    // Page points are the view's at its zoom; the popover sits right of the
    // line's gutter cell, centred on it.
    const qreal zoom = m_webView->zoomFactor();
    const QPoint at(int(pagePoint.x() * zoom), int(pagePoint.y() * zoom) - popover->height() / 2);
    popover->move(m_webView->mapToGlobal(at));
    popover->show();
}

void CorvelACEWebViewCoordinator::updateRequestedDocument(const std::optional<QUrl>& url, bool isDark)
{
    m_isDark = isDark;
    const bool bothAbsent = !m_requestedURL && !url;
    if (bothAbsent || sameFile(m_requestedURL, url)) {
        return;
    }
    if (url) {
        adoptHandedOffReveal(*url);
    }
    setContentChangeGeneration(contentChangeGeneration() + 1);
    m_requestedURL = url;
    if (!url) {
        closeSession();
        return;
    }
    if (m_documentReady) {
        loadRequestedDocumentIfReady();
    }
}

void CorvelACEWebViewCoordinator::closeSession()
{
    if (!loadedURL() && !m_sessionHeld) {
        return;
    }
    setLoadedURL(std::nullopt);
    m_sessionHeld = false;
    runScriptIgnoringResult(QString::fromUtf8("main.close_session()"));
}

void CorvelACEWebViewCoordinator::adoptHandedOffReveal(const QUrl& url)
{
    if (!m_bridge) {
        return;
    }
    auto& reveals = handedOffReveals();
    const auto entry = reveals.constFind(m_bridge.data());
    if (entry == reveals.cend()) {
        return;
    }
    if (entry->url != standardized(url)) {
        return;
    }
    const HandedOffReveal reveal = *entry;
    reveals.erase(entry);
    if (reveal.date.msecsTo(QDateTime::currentDateTimeUtc()) < 5000) {
        m_pendingRevealPosition = std::pair{reveal.line, reveal.column};
    }
}

void CorvelACEWebViewCoordinator::requestDocument(const QUrl& url, qint64 line, qint64 column)
{
    m_requestedURL = url;
    const qint64 clampedLine = std::max<qint64>(line, 1);
    const qint64 clampedColumn = std::max<qint64>(column, 1);
    m_pendingRevealPosition = std::pair{clampedLine, clampedColumn};
    if (sameFile(loadedURL(), url)) {
        // A session still starting takes the place with it: revealed now, the
        // new session would put the caret back at the top.
        if (!m_sessionHeld) {
            return;
        }
        m_pendingRevealPosition.reset();
        reveal(clampedLine, clampedColumn);
        return;
    }
    if (m_bridge) {
        handedOffReveals().insert(m_bridge.data(), HandedOffReveal{standardized(url), clampedLine, clampedColumn,
                                                                   QDateTime::currentDateTimeUtc()});
    }
    if (m_documentReady) {
        loadRequestedDocumentIfReady();
    }
}

void CorvelACEWebViewCoordinator::reveal(qint64 line, qint64 column)
{
    const QString script = QString::fromUtf8("main.select_line(%1, %2)").arg(line).arg(column);
    runScriptIgnoringResult(script);
}

void CorvelACEWebViewCoordinator::loadRequestedDocumentIfReady()
{
    if (!m_documentReady || !m_requestedURL) {
        return;
    }
    if (m_workspace.documentKind(m_requestedURL) == CorvelDocumentKind::largeText) {
        return;
    }
    if (sameFile(loadedURL(), m_requestedURL)) {
        return;
    }
    setLoadedURL(m_requestedURL);
    // Until the new session is up, the page's text belongs to no file.
    m_sessionHeld = false;
    startEditorSession(*m_requestedURL);
}

void CorvelACEWebViewCoordinator::failSession(const CorvelError& error, const QUrl& url, bool report)
{
    // The page still shows the previous document; blank it so nothing typed
    // there can be taken for this file's text.
    m_sessionHeld = false;
    runScriptIgnoringResult(QString::fromUtf8("main.close_session()"));
    if (report) {
        m_workspace.reportDocumentLoadFailure(error, url);
    }
    Q_EMIT sessionStarted(url, false);
}

QCoro::Task<> CorvelACEWebViewCoordinator::startEditorSession(QUrl url)
{
    QPointer<CorvelACEWebViewCoordinator> self(this);
    const int generation = contentChangeGeneration();
    const auto stillCurrent = [&] { return self && sameFile(self->loadedURL(), url); };

    auto bytes = CorvelRegularFile::contents(url.toLocalFile(), kMaximumDocumentBytes);
    if (!bytes) {
        failSession(bytes.error().error, url, true);
        co_return;
    }
    const std::optional<QString> text = QelACE::documentText(*bytes);
    if (!text) {
        failSession(CorvelError(QString::fromUtf8("NSCocoaErrorDomain"), 264,
                                QString::fromUtf8("The file “%1” couldn’t be opened because the text encoding of its "
                                               "contents can’t be determined.")
                                    .arg(url.fileName())),
                    url, true);
        co_return;
    }
    const QelACEContentModel content = QelACEContentModel::forFile(url, *text);
    CorvelACEAppearance::preparePreferences(m_isDark);
    m_appliedThemeKey = CorvelACEAppearance::aceThemeKey(ZVKPreferenceWrapper::shared().settings().theme_css);
    const QByteArray preferences = ZVKPreferenceWrapper::shared().settings().toJsonData();
    const QString call = QelACE::pageCall(QString::fromUtf8("new_aces_editor_session"), content.toJsonData(), preferences);
    // The window's colours go in before the text is drawn, or the file shows
    // a moment in the page theme's own: the page runs its calls in the order
    // they were sent, so the session need not wait for the style's answer.
    runScriptIgnoringResult(currentEditorStyleScript());
    auto starting = runPageCall(call);
    Q_EMIT sessionSent(url);
    auto started = co_await starting;
    if (!stillCurrent()) {
        co_return;
    }
    if (!started) {
        failSession(started.error(), url, true);
        co_return;
    }
    m_sessionHeld = true;
    Q_UNUSED(generation);
    applyGutterMarks();
    m_pushedDiagnostics.reset();
    updateDiagnostics();
    if (m_pendingRevealPosition) {
        const auto position = *m_pendingRevealPosition;
        m_pendingRevealPosition.reset();
        reveal(position.first, position.second);
    }
    m_workspace.editorDidLoadDocument(*text, url);
    Q_EMIT sessionStarted(url, true);
    co_await pushProjectLanguageIntelligence();
}

void CorvelACEWebViewCoordinator::updateDiagnostics()
{
    if (!m_sessionHeld || !loadedURL()) {
        return;
    }
    QList<CorvelProjectDiagnostic> own =
        CorvelFileDiagnostics::of(m_workspace.diagnostics().diagnostics, *loadedURL(), m_workspace.projectURL());
    // The page keeps those of its document's path: a record found by its
    // relative path is given that path.
    for (CorvelProjectDiagnostic& diagnostic : own) {
        diagnostic.filePath = loadedURL()->toLocalFile();
    }
    if (m_pushedDiagnostics == own) {
        return;
    }
    m_pushedDiagnostics = own;
    QelACEProjectDiagnosticsPayload payload;
    for (const CorvelProjectDiagnostic& diagnostic : std::as_const(own)) {
        payload.diagnostics.append(diagnostic.toJson());
    }
    const QString call = QelACE::pageCall(QString::fromUtf8("set_project_diagnostics"),
                                          QJsonDocument(payload.toJson()).toJson(QJsonDocument::Compact));
    runScriptIgnoringResult(call);
}

QCoro::Task<> CorvelACEWebViewCoordinator::pushProjectLanguageIntelligence()
{
    QPointer<CorvelACEWebViewCoordinator> self(this);
    const QelACEProjectLanguageIntelligencePayload payload = co_await languageIntelligence()(m_workspace);
    if (!self) {
        co_return;
    }
    const QString call = QelACE::pageCall(QString::fromUtf8("set_project_language_intelligence"),
                                          QJsonDocument(payload.toJson()).toJson(QJsonDocument::Compact));
    const auto ignored = co_await runJavaScript(call);
    Q_UNUSED(ignored);
}

void CorvelACEWebViewCoordinator::updateBreakpointLines(const QList<qint64>& lines)
{
    QList<qint64> clean;
    for (qint64 line : lines) {
        clean.append(std::max<qint64>(line, 1));
    }
    std::sort(clean.begin(), clean.end());
    clean.erase(std::unique(clean.begin(), clean.end()), clean.end());
    if (clean == m_requestedBreakpointLines) {
        return;
    }
    m_requestedBreakpointLines = clean;
    applyGutterMarks();
}

void CorvelACEWebViewCoordinator::updateDebugLocation(const std::optional<CorvelDebugLocation>& location)
{
    if (location == m_requestedDebugLocation) {
        return;
    }
    m_requestedDebugLocation = location;
    applyGutterMarks();
}

QString CorvelACEWebViewCoordinator::breakpointText() const
{
    QStringList parts;
    for (qint64 line : m_requestedBreakpointLines) {
        parts.append(QString::number(line));
    }
    return parts.join(u',');
}

QString CorvelACEWebViewCoordinator::debugLineText() const
{
    if (m_requestedDebugLocation && sameFile(m_requestedDebugLocation->url, loadedURL())) {
        return QString::number(std::max<qint64>(m_requestedDebugLocation->line, 1));
    }
    return QString::fromUtf8("null");
}

void CorvelACEWebViewCoordinator::applyGutterMarks()
{
    if (!m_documentReady || !loadedURL()) {
        return;
    }
    const QString breakpoints = QString::fromUtf8("main.set_breakpoints([") + breakpointText() + QString::fromUtf8("])");
    const QString debugLine = QString::fromUtf8("main.set_debug_line(") + debugLineText() + u')';
    [](QPointer<CorvelACEWebViewCoordinator> self, QString first, QString second) -> QCoro::Task<> {
        if (!self) {
            co_return;
        }
        const auto ignored = co_await self->runJavaScript(first);
        Q_UNUSED(ignored);
        if (self) {
            const auto alsoIgnored = co_await self->runJavaScript(second);
            Q_UNUSED(alsoIgnored);
        }
    }(this, breakpoints, debugLine);
}

QCoro::Task<> CorvelACEWebViewCoordinator::syncContent(int generation, std::optional<QUrl> url)
{
    // Later in this turn of the loop: edits that arrive meanwhile coalesce.
    QPointer<CorvelACEWebViewCoordinator> self(this);
    co_await sleepFor(std::chrono::milliseconds(0));
    if (!self || !url || self->contentChangeGeneration() != generation) {
        co_return;
    }
    if (!sameFile(self->loadedURL(), url)) {
        co_return;
    }
    auto text = co_await self->fetchContent();
    if (!self || !text) {
        co_return;
    }
    // The page may have moved to another document while the text travelled.
    if (!sameFile(self->loadedURL(), url) || !self->m_sessionHeld) {
        co_return;
    }
    self->m_workspace.editorContentDidChange(*text, *url);
}

void CorvelACEWebViewCoordinator::runScriptIgnoringResult(const QString& script)
{
    [](QPointer<CorvelACEWebViewCoordinator> self, QString script) -> QCoro::Task<> {
        if (self) {
            const auto ignored = co_await self->runJavaScript(script);
            Q_UNUSED(ignored);
        }
    }(this, script);
}

QCoro::Task<tl::expected<QVariant, CorvelError>> CorvelACEWebViewCoordinator::runJavaScript(QString script)
{
    return evaluate(std::move(script), false);
}

QCoro::Task<tl::expected<QVariant, CorvelError>> CorvelACEWebViewCoordinator::runPageCall(QString call)
{
    return evaluate(std::move(call), true);
}

QCoro::Task<tl::expected<QVariant, CorvelError>> CorvelACEWebViewCoordinator::evaluate(QString script, bool pageCall)
{
    if (scriptObserver) {
        scriptObserver(script);
    }
    // Named tasks and arguments: g++ 12 destroys a co_await expression's temporaries twice.
    const QPointer<QWebEngineView> view(m_webView.data());
    auto running = pageCall ? wk_run_editor_call(view, script) : wk_run_editor_js(view, script);
    auto result = co_await running;
    if (!result) {
        co_return tl::unexpected(result.error());
    }
    co_return result->value_or(QVariant());
}

QCoro::Task<tl::expected<QString, CorvelError>> CorvelACEWebViewCoordinator::fetchContent()
{
    if (!m_sessionHeld) {
        co_return tl::unexpected(editorUnavailable());
    }
    // The keys let through before this call; the text must hold them.
    const QPointer<CorvelACEWebViewCoordinator> self(this);
    const QPointer<CorvelACEKeyRoutingWebView> view(m_webView);
    const quint64 keysSent = view ? view->keysToPage() : 0;
    QDeadlineTimer patience(kKeysCatchUp);
    QVariantMap answer;
    for (bool waited = false;; waited = true) {
        auto running = runJavaScript(QString::fromUtf8("main.get_content()"));
        auto fetched = co_await running;
        if (!fetched) {
            co_return tl::unexpected(fetched.error());
        }
        answer = fetched->toMap();
        quint64 seen = answer.value(QString::fromUtf8("keys")).toULongLong();
        if (waited || !self || !view || seen >= keysSent) {
            break;
        }
        // Only the page's count is asked while it catches up: the text is
        // encoded again once, not at every look.
        while (seen < keysSent) {
            if (patience.hasExpired()) {
                // Keys that came while the page was not listening never arrive.
                view->forgetKeys(keysSent - seen);
                break;
            }
            co_await sleepFor(std::chrono::milliseconds(5));
            if (!self || !view) {
                co_return tl::unexpected(editorUnavailable());
            }
            auto counting = runJavaScript(QString::fromUtf8("main.keys_seen()"));
            auto counted = co_await counting;
            if (!counted) {
                co_return tl::unexpected(counted.error());
            }
            if (!self || !view) {
                co_return tl::unexpected(editorUnavailable());
            }
            seen = counted->toULongLong();
        }
    }
    const QVariant content = answer.value(QString::fromUtf8("content"));
    if (content.typeId() != QMetaType::QString) {
        co_return tl::unexpected(editorUnavailable());
    }
    const auto decoded = QByteArray::fromBase64Encoding(content.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        co_return tl::unexpected(editorUnavailable());
    }
    const auto text = CorvelRegularFile::utf8Text(*decoded, CorvelRegularFile::ByteOrderMark::kept);
    if (!text) {
        co_return tl::unexpected(editorUnavailable());
    }
    co_return *text;
}

QCoro::Task<tl::expected<void, CorvelError>> CorvelACEWebViewCoordinator::replaceContentUndoable(QString text)
{
    if (!m_sessionHeld) {
        co_return tl::unexpected(editorUnavailable());
    }
    auto running = runJavaScript(QString::fromUtf8("main.replace_content_undoable('") + QelACE::toBase64(text) +
                                 QString::fromUtf8("')"));
    auto answer = co_await running;
    if (!answer) {
        co_return tl::unexpected(answer.error());
    }
    co_return tl::expected<void, CorvelError>{};
}

QCoro::Task<tl::expected<std::pair<qint64, qint64>, CorvelError>> CorvelACEWebViewCoordinator::fetchSelectionRange()
{
    if (!m_sessionHeld) {
        co_return tl::unexpected(editorUnavailable());
    }
    auto running = runJavaScript(QString::fromUtf8("main.get_selection_range()"));
    auto answer = co_await running;
    if (!answer) {
        co_return tl::unexpected(answer.error());
    }
    const QVariantMap range = answer->toMap();
    const auto location = QelACE::pageInteger(range.value(QString::fromUtf8("location")));
    const auto length = QelACE::pageInteger(range.value(QString::fromUtf8("length")));
    if (!location || !length) {
        co_return tl::unexpected(editorUnavailable());
    }
    co_return std::pair{*location, *length};
}

// ---- language features ----------------------------------------------------

void CorvelACEWebViewCoordinator::handleProjectLanguageRequest(const QJsonObject& request)
{
    if (languageRequestHandler) {
        languageRequestHandler(request);
        return;
    }
    if (auto captured = CorvelACELanguageFeatures::capture(request, m_workspace)) {
        CorvelACELanguageFeatures::perform(this, *captured);
    }
}

QCoro::Task<QRect> CorvelACEWebViewCoordinator::cursorAnchorRect()
{
    QPointer<CorvelACEKeyRoutingWebView> view = m_webView;
    if (!view) {
        co_return QRect();
    }
    auto running = runJavaScript(QString::fromUtf8("main.cursor_client_rect()"));
    auto answer = co_await running;
    if (!view) {
        co_return QRect();
    }
    const QRect bounds = view->rect();
    const QRect fallback(bounds.center(), QSize(1, 1));
    if (!answer) {
        co_return fallback;
    }
    const QVariantMap rect = answer->toMap();
    const auto x = QelACE::pageInteger(rect.value(QString::fromUtf8("x")));
    const auto y = QelACE::pageInteger(rect.value(QString::fromUtf8("y")));
    const auto height = QelACE::pageInteger(rect.value(QString::fromUtf8("height")));
    if (!x || !y || !height || *height < 0 || *height > bounds.height() + 1) {
        co_return fallback;
    }
    const QRect candidate(int(std::clamp<qint64>(*x, -1, bounds.width() + 1)), int(std::clamp<qint64>(*y, -1 - *height, bounds.height() + 1)),
                          1, int(*height));
    co_return candidate.intersects(bounds) ? candidate : fallback;
}

QCoro::Task<> CorvelACEWebViewCoordinator::showReferences(QList<CorvelHelperRecords::LanguageDefinition> references)
{
    QPointer<CorvelACEWebViewCoordinator> self(this);
    if (references.isEmpty()) {
        auto running = runJavaScript(QString::fromUtf8("main.show_project_hover('") +
                                     QelACE::toBase64(QString::fromUtf8("No references found.")) + QString::fromUtf8("')"));
        const auto ignored = co_await running;
        Q_UNUSED(ignored);
        co_return;
    }
    if (!m_webView) {
        co_return;
    }
    auto measuring = cursorAnchorRect();
    const QRect anchor = co_await measuring;
    if (!self || !m_webView) {
        co_return;
    }
    if (m_referencesPopover) {
        m_referencesPopover->close();
        m_referencesPopover->deleteLater();
    }
    auto* popover = new QFrame(m_webView, Qt::Popup);
    popover->setObjectName(QString::fromUtf8("aceReferencesPopover"));
    popover->setAttribute(Qt::WA_DeleteOnClose);
    // A popup is a window of its own: it takes the editor window's colours.
    popover->setFrameShape(QFrame::StyledPanel);
    popover->setPalette(m_webView->window()->palette());
    popover->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(popover);
    layout->setContentsMargins(0, 0, 0, 0);
    QPointer<QFrame> held(popover);
    layout->addWidget(new CorvelNativeReferencesPopover(references, [self, held](const QUrl& url, qint64 line) {
        if (held) {
            held->close();
        }
        if (self) {
            self->m_workspace.openFile(url, line);
        }
    }));
    popover->resize(CorvelNativeReferencesPopover::width, CorvelNativeReferencesPopover::height(references.size()));
    m_referencesPopover = popover;
    // Below the caret (the anchor's bottom edge).
    popover->move(m_webView->mapToGlobal(QPoint(anchor.left(), anchor.bottom() + 1)));
    popover->show();
}

// ---- appearance -----------------------------------------------------------

void CorvelACEWebViewCoordinator::applyTheme(bool isDark)
{
    m_isDark = isDark;
    const QString name = CorvelACEAppearance::aceThemeName(isDark);
    if (!m_documentReady) {
        return;
    }
    const QString key = CorvelACEAppearance::aceThemeKey(name);
    if (m_appliedThemeKey == key) {
        return;
    }
    m_appliedThemeKey = key;
    CorvelACEAppearance::preparePreferences(isDark);
    const QString call =
        QelACE::pageCall(QString::fromUtf8("update_editorx"), ZVKPreferenceWrapper::shared().settings().toJsonData());
    pushPreferenceCall(call);
}

void CorvelACEWebViewCoordinator::pushPreferences()
{
    if (!m_documentReady) {
        return;
    }
    m_appliedThemeKey = CorvelACEAppearance::aceThemeKey(CorvelACEAppearance::preparePreferences(m_isDark));
    const QString call =
        QelACE::pageCall(QString::fromUtf8("update_editorx"), ZVKPreferenceWrapper::shared().settings().toJsonData());
    pushPreferenceCall(call);
}

void CorvelACEWebViewCoordinator::pushPreferenceCall(const QString& call)
{
    // The style push follows whether or not the preferences reached the page.
    [](QPointer<CorvelACEWebViewCoordinator> self, QString call) -> QCoro::Task<> {
        if (!self) {
            co_return;
        }
        const auto ignored = co_await self->runJavaScript(call);
        Q_UNUSED(ignored);
        if (self) {
            co_await self->applyEditorStyle();
        }
    }(this, call);
}

QCoro::Task<> CorvelACEWebViewCoordinator::applyEditorStyle()
{
    const auto ignored = co_await runJavaScript(currentEditorStyleScript());
    Q_UNUSED(ignored);
}

// ---- the view -------------------------------------------------------------

CorvelACEWebView::CorvelACEWebView(CorvelNativeWorkspaceModel& workspace, QWidget* parent)
    : QWidget(parent), m_workspace(workspace)
{
    setObjectName(QString::fromUtf8("aceWebEditor"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_coordinator = new CorvelACEWebViewCoordinator(workspace, this);
    m_webView = new CorvelACEKeyRoutingWebView(this);
    m_webView->setObjectName(QString::fromUtf8("aceWebView"));
    m_webView->setAcceptDrops(false);
    m_webView->setContextMenuPolicy(Qt::NoContextMenu);
    layout->addWidget(m_webView);
    // Focusing the editor focuses the page.
    setFocusProxy(m_webView);
    m_coordinator->configure(m_webView);
    if (CorvelLaunchTrace::enabled()) {
        connect(m_coordinator, &CorvelACEWebViewCoordinator::sessionStarted, this,
                [] { CorvelLaunchTrace::step("web editor session started"); });
    }
    // The start benchmark's end: the first file shown. Armed as the session
    // call goes out: the page runs the two in the order they were sent, so
    // its frames are counted from the one that lays the text out, as the
    // bare page's are from its load. Armed at the call's answer instead, the
    // count started a frame late whenever that frame began before the
    // answer came back.
    if (qgetenv("CORVEL_EXIT_WHEN_SHOWN") == "file") {
        auto* exit = new CorvelExitWhenPageShown(m_webView);
        connect(m_coordinator, &CorvelACEWebViewCoordinator::sessionSent, exit, &CorvelExitWhenPageShown::arm);
        connect(m_coordinator, &CorvelACEWebViewCoordinator::sessionStarted, exit, [exit](const QUrl&, bool started) {
            if (!started)
                exit->disarm();
        });
    }

    connect(&workspace, &CorvelNativeWorkspaceModel::documentsChanged, this, &CorvelACEWebView::update);
    connect(&workspace.marks(), &CorvelMarksController::changed, this, &CorvelACEWebView::update);
    workspace.activity().watchDebugger(this, [this] { update(); });
    connect(&workspace, &CorvelNativeWorkspaceModel::diagnosticsChanged, this, &CorvelACEWebView::update);
    connect(&CorvelThemeManager::shared(), &CorvelThemeManager::selectedThemeChanged, this, &CorvelACEWebView::update);
    update();
}

CorvelACEWebView::~CorvelACEWebView()
{
    m_coordinator->detach();
}

void CorvelACEWebView::setDark(bool dark)
{
    m_dark = dark;
    update();
}

void CorvelACEWebView::update()
{
    const std::optional<QUrl>& selected = m_workspace.selectedFileURL();
    // A file too large to load whole is paged by the native editor the
    // column shows instead, and an image has a view of its own: the page
    // reads neither.
    const CorvelDocumentKind kind = m_workspace.documentKind(selected);
    const bool shown = kind != CorvelDocumentKind::largeText && kind != CorvelDocumentKind::image;
    m_coordinator->updateRequestedDocument(shown ? selected : std::nullopt, m_dark);
    m_coordinator->applyTheme(m_dark);
    QList<qint64> lines;
    if (selected) {
        const QString path = m_workspace.relativePath(*selected);
        for (const CorvelBookmark& breakpoint : m_workspace.marks().breakpoints()) {
            if (breakpoint.relativePath == path) {
                lines.append(breakpoint.line);
            }
        }
    }
    m_coordinator->updateBreakpointLines(lines);
    m_coordinator->updateDebugLocation(m_workspace.activity().debugLocation());
    m_coordinator->updateDiagnostics();
}

#include "moc_CorvelACEWebView.cpp"
