/*
 * Links the editor page with the native side: the page's messages come in through receive(), and
 * native commands go out as scripts through run(). When first shown, the editor controller creates
 * the web view, wires it to the connector and loads index.html. The page's doc_ready message then
 * starts load_file_contents(), which opens the session and pushes language settings, diagnostics
 * and preview content in that order. Work for the rest of the application goes to gui_delegatex as
 * tasks, whose errors end in present(). A second controller hosts ace_test.html and logs what it
 * reports.
 */
#include "CorvelACEPageBridge.h"

#include "CorvelACEBridgeModel.h"
#include "CorvelACEKeyRoutingWebView.h"
#include "CorvelACEWebView.h"
#include "CorvelDataHelpers.h"
#include "CorvelExternalHelperClient.h"
#include "CorvelNotificationCenter.h"
#include "CorvelProjectStore.h"
#include "CorvelRegularFile.h"
#include "CorvelThemeManager.h"
#include "CorvelWebViewHelpers.h"
#include "KoLogger.h"
#include "ZVKPreferenceWrapper.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineSettings>

namespace {

using Done = QelFSAceEditorJSConnector::Done;
// The limit for one document, 67,108,864 bytes, handed to the file read in load_file_contents().
constexpr qint64 kMaximumDocumentBytes = 64LL * 1024 * 1024;

QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// True while the view shows the named file of the launch folder. Query and fragment are cut off
// first, so "index.html#top" still counts as index.html. A null view, a page of another class or a
// missing launch folder gives false.
bool fromEditorPage(QWebEngineView* view, const QString& file)
{
    auto* page = view ? qobject_cast<CorvelACEPage*>(view->page()) : nullptr;
    const auto allowed = corvelACEFolderFile(file);
    return page && allowed && page->url().adjusted(QUrl::RemoveFragment | QUrl::RemoveQuery) == *allowed;
}

}  // namespace

// ---- the base controller --------------------------------------------------

QelNSViewController::QelNSViewController(QWidget* parent) : QWidget(parent) {}

// The base answer is dark whatever the desktop uses; preferences() picks the theme by it.
bool QelNSViewController::is_dark_appearance() const
{
    return true;
}

void QelNSViewController::addChildViewController(QelNSViewController* child)
{
    // Copied at this moment: a delegate set on the parent later does not reach the child, so the
    // parent's must be set first.
    child->gui_delegatex = gui_delegatex;
    // Qt hides a widget when its parent changes, so the child has to be shown afterwards.
    child->setParent(this);
}

// ---- the page bridge ------------------------------------------------------

QelFSAceEditorJSConnector::QelFSAceEditorJSConnector(QObject* parent) : QObject(parent) {}

void QelFSAceEditorJSConnector::attach_web_view(QelFSAceEditorWKWebView* view)
{
    // The delegate must be set before this call. Without it no message channel is made and the
    // page's doc_ready would go unheard.
    if (!gui_delegatex) {
        ALog.generic_log(QString::fromUtf8("no gui_delegatex"), kolog_level::warning);
        return;
    }
    web_view = view;
    auto* page = qobject_cast<CorvelACEPage*>(view->page());
    // fromEditorPage() accepts only a CorvelACEPage, so a view with a plain page gets a new one;
    // otherwise its messages would all be dropped.
    if (!page) {
        page = new CorvelACEPage(view);
        view->setPage(page);
    }
    page->setAllowedPage(corvelACEFolderFile(QString::fromUtf8("index.html")));
    // The callback belongs to the page's channel and may outlive the connector, so it holds it
    // weakly.
    QPointer<QelFSAceEditorJSConnector> self(this);
    m_channel = corvelAttachPageMessages(page, [self](const QString& name, const QJsonValue& body) {
        // Only the editor page speaks to the bridge.
        if (self && fromEditorPage(self->web_view, QString::fromUtf8("index.html"))) {
            self->receive(name, body);
        }
    });
}

// The script is taken by value because the coroutine can still be waiting when the caller's string
// is gone.
Done QelFSAceEditorJSConnector::run(QString script)
{
    // The observer sees each script first, even when there is no view to run it.
    if (scriptObserver) {
        scriptObserver(script);
    }
    // A missing view is logged but counts as success, so callers show no error for a view that has
    // closed.
    if (!web_view) {
        ALog.generic_log(QString::fromUtf8("run_editor_js missing wk"), kolog_level::warning);
        co_return tl::expected<void, CorvelError>{};
    }
    auto result = co_await wk_run_editor_js(QPointer<QWebEngineView>(web_view.data()), script);
    // The script's return value is dropped; callers learn only whether it ran.
    if (!result) {
        co_return tl::unexpected(result.error());
    }
    co_return tl::expected<void, CorvelError>{};
}

Done QelFSAceEditorJSConnector::toggle_comment()
{
    return run(QString::fromUtf8("main.toggle_comment()"));
}

Done QelFSAceEditorJSConnector::duplicate_line()
{
    return run(QString::fromUtf8("main.duplicate_line()"));
}

Done QelFSAceEditorJSConnector::move_lines_up()
{
    return run(QString::fromUtf8("main.move_lines_up()"));
}

Done QelFSAceEditorJSConnector::move_lines_down()
{
    return run(QString::fromUtf8("main.move_lines_down()"));
}

Done QelFSAceEditorJSConnector::run_commandx(QString command)
{
    // A name is never inserted raw: a quote in it would end the string.
    return run(CorvelACEBridgeModel::commandScript(command));
}

// Refreshes the shared settings record in place and returns it as JSON. Gives nothing without an
// editor controller, since the dark setting is asked of it.
std::optional<QByteArray> QelFSAceEditorJSConnector::preferences()
{
    if (!editor_controller) {
        return std::nullopt;
    }
    ZVKPrefDataModel& record = ZVKPreferenceWrapper::shared().settingsInPlace();
    record.is_dark = editor_controller->is_dark_appearance();
    // Must come after is_dark is set, as that flag chooses between the two theme names.
    record.theme_css = record.is_dark ? record.theme_pref.theme_css_dark : record.theme_pref.theme_css_light;
    return record.toJsonData();
}

Done QelFSAceEditorJSConnector::new_aces_editor_session(QelACEContentModel content)
{
    const auto prefs = preferences();
    // Without preferences no session is opened, and the call still reports success.
    if (!prefs) {
        co_return tl::expected<void, CorvelError>{};
    }
    auto running = run(QelACE::pageCall(QString::fromUtf8("new_aces_editor_session"), content.toJsonData(), *prefs));
    auto sent = co_await running;
    co_return sent;
}

Done QelFSAceEditorJSConnector::update_editorx()
{
    QPointer<QelFSAceEditorJSConnector> self(this);
    const auto prefs = preferences();
    if (!prefs) {
        co_return tl::expected<void, CorvelError>{};
    }
    auto running = run(QelACE::pageCall(QString::fromUtf8("update_editorx"), *prefs));
    auto sent = co_await running;
    // The language settings follow only when the preferences got through and the connector still
    // exists; either way the first result is what the caller gets.
    if (!sent || !self) {
        co_return sent;
    }
    auto pushing = self->set_project_language_intelligence();
    auto pushed = co_await pushing;
    co_return pushed;
}

// Gathers the helper's status, the project's environment and the store's snapshot into one payload
// for the page. The connector is tested after the waits, since it may have been destroyed in
// between.
Done QelFSAceEditorJSConnector::set_project_language_intelligence()
{
    QPointer<QelFSAceEditorJSConnector> self(this);
    CorvelExternalHelperClient& client = CorvelExternalHelperClient::shared();
    const auto status = co_await client.fetchStatus();
    if (!self) {
        co_return tl::expected<void, CorvelError>{};
    }
    // The shared store is used only when there is no delegate; a delegate's own answer is taken
    // even when it is null, and the payload then keeps its defaults.
    CorvelProjectStore* store = gui_delegatex ? gui_delegatex->projectStore() : &CorvelProjectStore::shared();
    std::optional<CorvelExternalHelperClient::ProjectEnvironment> environment;
    if (store) {
        if (const auto root = store->projectRootURL()) {
            auto answer = co_await client.projectEnvironment(*root, false, store->selectedCustomInterpreterPath());
            // A failed environment query is not an error: the snapshot is then made without an
            // environment.
            if (answer) {
                environment = *answer;
            }
        }
    }
    if (!self) {
        co_return tl::expected<void, CorvelError>{};
    }
    QelACEProjectLanguageIntelligencePayload payload;
    // The label shown unless the snapshot reports a helper, in which case the project's
    // interpreter path replaces it.
    payload.interpreterPath = QString::fromUtf8("Bundled Python 3.11");
    if (store) {
        const CorvelProjectSnapshot snapshot = store->makeSnapshot(status, environment);
        payload.enabled = snapshot.languageServerEnabled;
        if (snapshot.helperAvailable) {
            payload.interpreterPath = snapshot.interpreterPath;
        }
        payload.pyrightReady = false;
        payload.completionWords = snapshot.languageCompletionWords;
    }
    auto running = run(QelACE::pageCall(QString::fromUtf8("set_project_language_intelligence"), compact(payload.toJson())));
    auto sent = co_await running;
    co_return sent;
}

Done QelFSAceEditorJSConnector::set_project_diagnostics(QList<QJsonObject> diagnostics)
{
    QelACEProjectDiagnosticsPayload payload;
    payload.diagnostics = diagnostics;
    return run(QelACE::pageCall(QString::fromUtf8("set_project_diagnostics"), compact(payload.toJson())));
}

// A presentError callback takes the place of the message box. With no controller left, the error
// is not shown at all.
void QelFSAceEditorJSConnector::present(const CorvelError& error)
{
    if (editor_controller && editor_controller->presentError) {
        editor_controller->presentError(error);
    } else if (editor_controller) {
        QMessageBox::warning(editor_controller, QString(), error.localizedDescription());
    }
}

// Runs when the page reports doc_ready. The session comes first because the later pushes apply to
// the document it opens, and a failed step ends the sequence.
QCoro::Task<> QelFSAceEditorJSConnector::load_file_contents()
{
    QPointer<QelFSAceEditorJSConnector> self(this);
    if (!gui_delegatex) {
        co_return;
    }
    const std::optional<QUrl> url = gui_delegatex->currentFileURL();
    if (!url) {
        co_return;
    }
    // Captures by reference, which holds across the waits because the lambda and what it refers to
    // live in the same coroutine frame. Logging still happens when the connector is gone; only the
    // display is skipped.
    const auto fail = [&](const CorvelError& error) {
        ALog.generic_log(QString::fromUtf8("load_file_contents ") + error.description(), kolog_level::error);
        if (self) {
            self->present(error);
        }
    };
    auto bytes = CorvelRegularFile::contents(url->toLocalFile(), kMaximumDocumentBytes);
    if (!bytes) {
        fail(bytes.error().error);
        co_return;
    }
    const std::optional<QString> text = QelACE::documentText(*bytes);
    if (!text) {
        co_return;
    }
    auto started = co_await new_aces_editor_session(QelACEContentModel::forFile(*url, *text));
    if (!self) {
        co_return;
    }
    if (!started) {
        fail(started.error());
        co_return;
    }
    // Set once the session call has succeeded; a failure in the steps below does not take it back.
    js_ace_loaded = true;
    auto intelligence = co_await set_project_language_intelligence();
    if (!self) {
        co_return;
    }
    if (!intelligence) {
        fail(intelligence.error());
        co_return;
    }
    // Starts empty and is sent even so, when there is no store, no last task result or no
    // diagnostics in it.
    QList<QJsonObject> diagnostics;
    CorvelProjectStore* store = gui_delegatex ? gui_delegatex->projectStore() : &CorvelProjectStore::shared();
    if (store && store->project.lastTaskResult && store->project.lastTaskResult->diagnostics) {
        for (const auto& diagnostic : *store->project.lastTaskResult->diagnostics) {
            diagnostics.append(diagnostic.toJson());
        }
    }
    auto marked = co_await set_project_diagnostics(diagnostics);
    if (!self) {
        co_return;
    }
    if (!marked) {
        fail(marked.error());
        co_return;
    }
    // A weak copy of the delegate, since it may be destroyed while the preview is being sent.
    // documentDidLoad() comes last, so it is not called when an earlier step has failed.
    if (QPointer<QelFSGuiManagerProtocol> manager = gui_delegatex) {
        auto sent = co_await manager->sendContentToPreview();
        if (!sent) {
            fail(sent.error());
            co_return;
        }
        if (manager) {
            manager->documentDidLoad();
        }
    }
}

// Runs a delegate call that nobody waits for and passes its error to present().
void QelFSAceEditorJSConnector::startTask(std::function<QelFSGuiManagerProtocol::Done(QelFSGuiManagerProtocol&)> call)
{
    // The lambda captures nothing and takes everything as parameters. Parameters are copied into
    // the coroutine frame, while captures would die with the lambda object at the end of this
    // statement, before the task resumes.
    [](QPointer<QelFSAceEditorJSConnector> self, auto call) -> QCoro::Task<> {
        if (!self || !self->gui_delegatex) {
            co_return;
        }
        auto done = co_await call(*self->gui_delegatex);
        if (self && !done) {
            self->present(done.error());
        }
    }(this, std::move(call));
}

// Sorts a message by name and then by the keys of its body. The body comes from a page's script,
// so the type of each value is checked before use; a body that is not an object reads as an empty
// one.
void QelFSAceEditorJSConnector::receive(const QString& name, const QJsonValue& body)
{
    const QJsonObject message = body.toObject();
    if (name == QLatin1String("msg") && body.isObject()) {
        if (message.contains(QString::fromUtf8("doc_ready"))) {
            ALog.generic_log(QString::fromUtf8("ready"), kolog_level::base);
            // Not awaited: the load starts here and goes on after receive() returns, reporting its
            // own errors.
            load_file_contents();
        } else if (message.value(QString::fromUtf8("long_press_menu")).isObject() ||
                   message.value(QString::fromUtf8("double_tap_menu")).isObject()) {
        } else if (const auto status = decodeEditorStatus(message.value(QString::fromUtf8("editor_status")).toVariant());
                   status && message.value(QString::fromUtf8("editor_status")).isObject()) {
            if (editor_controller && editor_controller->editorStatusDidChange) {
                editor_controller->editorStatusDidChange(*status);
            }
        } else if (message.value(QString::fromUtf8("project_language_request")).isObject()) {
            const QJsonObject request = message.value(QString::fromUtf8("project_language_request")).toObject();
            // Gives nothing when the key is missing or its value is not a string, so a wrong type
            // is treated like an absent field.
            const auto text = [&](const char* key) {
                const QJsonValue value = request.value(QLatin1String(key));
                return value.isString() ? std::optional(value.toString()) : std::nullopt;
            };
            const qint64 line = QelACE::pageInteger(request.value(QString::fromUtf8("line")).toVariant()).value_or(0);
            const qint64 column = QelACE::pageInteger(request.value(QString::fromUtf8("column")).toVariant()).value_or(0);
            QString content;
            if (const auto encoded = text("content")) {
                const auto bytes = QByteArray::fromBase64Encoding(encoded->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
                // Content with line breaks or spaces, or with broken Base64, is left empty; the
                // request itself is still passed on.
                if (bytes && !encoded->contains(u'\n') && !encoded->contains(u' ')) {
                    content = CorvelRegularFile::utf8Text(*bytes, CorvelRegularFile::ByteOrderMark::kept).value_or(QString());
                }
            }
            const QString feature = text("feature").value_or(QString());
            const QString filePath = text("filePath").value_or(QString());
            const auto newName = text("newName");
            const auto requestID = text("requestID");
            // Copies the values into the call, because the request can still be running after
            // receive() has returned and its locals are gone.
            startTask([=](QelFSGuiManagerProtocol& manager) {
                return manager.languageRequest(feature, filePath, line, column, content, newName, requestID);
            });
        }
    }
    if (name == QLatin1String("log") && body.isString()) {
        ALog.generic_log(QString::fromUtf8("WKLOG ") + body.toString(), kolog_level::debug);
        return;
    }
    if (name == QLatin1String("err") && body.isString()) {
        ALog.generic_log(QString::fromUtf8("WKERR ") + body.toString(), kolog_level::error);
        return;
    }
    if (!body.isObject()) {
        return;
    }
    // These keys are looked for under any message name, so an object sent as "msg" that has been
    // through the block above is checked here as well.
    if (message.contains(QString::fromUtf8("session_info"))) {
        const QJsonValue info = message.value(QString::fromUtf8("session_info"));
        Q_UNUSED(info);  // any JSON value the channel delivered is valid JSON
    } else if (message.value(QString::fromUtf8("changed_content")).isBool()) {
        // The key with a boolean value is the signal; false starts the task just as true does.
        startTask([](QelFSGuiManagerProtocol& manager) { return manager.contentDidChange(); });
    } else if (message.value(QString::fromUtf8("send_content_to_preview")).isObject()) {
        startTask([](QelFSGuiManagerProtocol& manager) { return manager.sendContentToPreview(); });
    }
}

// ---- the controller -------------------------------------------------------

QelFSAceEditorViewController::QelFSAceEditorViewController(QWidget* parent)
    : QelNSViewController(parent), fs_jsc(new QelFSAceEditorJSConnector(this))
{
    setObjectName(QString::fromUtf8("aceEditorViewController"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

QelFSAceEditorViewController::~QelFSAceEditorViewController()
{
    // A controller that was never shown has observed nothing; its handle is then empty and the
    // call does nothing.
    QObject::disconnect(m_preferences);
}

// Makes the view on the first call and returns the same one afterwards. The page is a child of the
// view and is destroyed with it.
QelFSAceEditorWKWebView* QelFSAceEditorViewController::editorWebView()
{
    if (!m_webView) {
        m_webView = new QelFSAceEditorWKWebView(this);
        auto* page = new CorvelACEPage(m_webView);
        QWebEngineSettings* settings = page->settings();
        // The page's own scripts are local files, which it may read; content from remote addresses
        // stays off.
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        settings->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
        // Sets the panel colour behind the page, which would otherwise be white until the editor
        // has drawn.
        wk_set_opaque_background(page, CorvelThemeManager::shared().palette().panel);
        m_webView->setPage(page);
        m_webView->setAcceptDrops(false);
        m_webView->setHtml(QString());
    }
    return m_webView;
}

void QelFSAceEditorViewController::showEvent(QShowEvent* event)
{
    QelNSViewController::showEvent(event);
    // Qt sends a show event each time the widget appears, so viewDidLoad() keeps a flag and does
    // its work once.
    viewDidLoad();
}

void QelFSAceEditorViewController::viewDidLoad()
{
    if (m_viewLoaded) {
        return;
    }
    m_viewLoaded = true;
    setupEditor();
    QPointer<QelFSAceEditorViewController> self(this);
    // Watching starts once the editor is set up, so a settings change finds a connector that is
    // already wired.
    m_preferences = CorvelNotificationCenter::defaultCenter().observe(
        ZVKPreferenceWrapper::kSettingsChangedNotification, this, [self](const QVariantMap&) {
            if (self) {
                self->refreshPreferences();
            }
        });
}

void QelFSAceEditorViewController::setupEditor()
{
    if (loaded) {
        return;
    }
    // Set before the work starts, so a call that comes back in here while the view is being built
    // does nothing.
    loaded = true;
    QelFSAceEditorWKWebView* view = editorWebView();
    layout()->addWidget(view);
    fs_jsc->editor_controller = this;
    // Has to precede attach_web_view(), which gives up when the connector has no delegate.
    fs_jsc->gui_delegatex = gui_delegatex;
    view->editor_wv_delegatex = fs_jsc;
    view->editor_controller = this;
    // The message channel is attached before the page is loaded, or doc_ready could be sent before
    // anyone listens.
    fs_jsc->attach_web_view(view);
    loadEditorPage();
}

void QelFSAceEditorViewController::loadEditorPage()
{
    const auto page = corvelACEFolderFile(QString::fromUtf8("index.html"));
    // Without the launch folder nothing is loaded and the view keeps its blank document.
    if (!page) {
        return;
    }
    ALog.generic_log(QString::fromUtf8("load_ace_index"), kolog_level::debug);
    wk_load_file_url(editorWebView(), page);
}

void QelFSAceEditorViewController::refreshPreferences()
{
    // Sends the settings again and, after them, the language payload.
    runAction(&QelFSAceEditorJSConnector::update_editorx);
}

// Starts a connector operation, given as a member pointer, without making the caller wait. As in
// startTask(), the inner lambda takes its values as parameters so that they live as long as the
// coroutine.
void QelFSAceEditorViewController::runAction(QelFSAceEditorJSConnector::Done (QelFSAceEditorJSConnector::*operation)())
{
    [](QPointer<QelFSAceEditorViewController> self, auto operation) -> QCoro::Task<> {
        if (!self) {
            co_return;
        }
        auto done = co_await (self->fs_jsc->*operation)();
        // The controller may close while the script runs, and then the error has no window to
        // appear in.
        if (self && !done) {
            if (self->presentError) {
                self->presentError(done.error());
            } else {
                QMessageBox::warning(self, QString(), done.error().localizedDescription());
            }
        }
    }(this, operation);
}

void QelFSAceEditorViewController::toggleComment()
{
    runAction(&QelFSAceEditorJSConnector::toggle_comment);
}

void QelFSAceEditorViewController::duplicateLine()
{
    runAction(&QelFSAceEditorJSConnector::duplicate_line);
}

void QelFSAceEditorViewController::moveLinesUp()
{
    runAction(&QelFSAceEditorJSConnector::move_lines_up);
}

void QelFSAceEditorViewController::moveLinesDown()
{
    runAction(&QelFSAceEditorJSConnector::move_lines_down);
}

// ---- the self-test host ---------------------------------------------------

QelFSAceTestBackendViewController::QelFSAceTestBackendViewController(QWidget* parent) : QelNSViewController(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new QWebEngineView(this);
    auto* page = new CorvelACEPage(m_view);
    // Set before the page is loaded, so the limit to ace_test.html already holds for the first
    // navigation.
    page->setAllowedPage(corvelACEFolderFile(QString::fromUtf8("ace_test.html")));
    QWebEngineSettings* settings = page->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    m_view->setPage(page);
    layout->addWidget(m_view);
    QPointer<QelFSAceTestBackendViewController> self(this);
    corvelAttachPageMessages(page, [self](const QString& name, const QJsonValue& body) {
        if (self && fromEditorPage(self->m_view, QString::fromUtf8("ace_test.html"))) {
            self->receive(name, body);
        }
    });
    // Comes last, so that the channel is in place for the test page's first lines of output.
    loadTestPage();
}

void QelFSAceTestBackendViewController::loadTestPage()
{
    wk_load_file_url(m_view, corvelACEFolderFile(QString::fromUtf8("ace_test.html")));
}

// Only string bodies named "log" or "err" are logged; other messages of the test page are ignored
// and nothing is sent back.
void QelFSAceTestBackendViewController::receive(const QString& name, const QJsonValue& body)
{
    if (name == QLatin1String("log") && body.isString()) {
        ALog.generic_log(QString::fromUtf8("WKTESTLOG ") + body.toString(), kolog_level::debug);
    } else if (name == QLatin1String("err") && body.isString()) {
        ALog.generic_log(QString::fromUtf8("WKTESTERR ") + body.toString(), kolog_level::error);
    }
}

#include "moc_CorvelACEPageBridge.cpp"
