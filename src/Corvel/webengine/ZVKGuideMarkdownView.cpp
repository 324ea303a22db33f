/*
 * Shows a guide chapter by loading one fixed guide page and having it render a copy of the
 * chapter's file. The chapter view builds the web view and the connector, installs style and
 * message handlers, and then starts the load. When the page posts `doc_ready`, the connector opens
 * the way for script calls, the chapter is copied and handed over, and soon afterwards the view
 * begins to follow the loader's search text. A later change of chapter reuses the loaded page and
 * repeats only the copy and the hand-over.
 */
#include "ZVKGuideMarkdownView.h"

#include "CorvelBundle.h"
#include "CorvelFileManager.h"
#include "CorvelStandardPaths.h"
#include "CorvelWebViewHelpers.h"
#include "KoLogger.h"
#include "QXLoader.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>

namespace {

// The connector is registered under this name and the injected script looks it up by the same one.
const QString kBridgeName = QStringLiteral("corvelGuideBridge");

// The style every page of the view gets. The view's background is dark
// whatever the desktop's scheme (the web engine reports a light one here), so
// the page is styled dark outright rather than by prefers-color-scheme.
const char* const kStyleScript = R"JS((function(){
var style = document.createElement('style');
style.textContent = ':root { color-scheme: dark; }\n'
 + 'body { margin: 18px; font: 1rem system-ui; line-height: 1.5; }\n'
 + 'img { max-width: 100%; height: auto; }\n'
 + 'pre { overflow-x: auto; border-radius: 6px; padding: 10px; }\n'
 + 'code { border-radius: 4px; padding: 1px 3px; }\n'
 + 'html, body { background: #131819 !important; color: #e3e8e9 !important; }\n'
 + 'a { color: #59a5f5 !important; }\n'
 + 'pre, code { background: #1d2527 !important; color: #e3e8e9 !important; }\n'
 + 'blockquote { color: #b4bec0 !important; border-color: #465154 !important; }\n'
 + 'table, th, td { border-color: #465154 !important; }\n';
(document.head || document.documentElement).appendChild(style);
})();)JS";

// Query and fragment are ignored, so page.html#part and page.html?x=1 both count as the page. With
// no guide page known, nothing matches.
bool isGuidePage(const QUrl& url)
{
    const auto page = ZVKGuideUrlUtility::page_url();
    return page && url.adjusted(QUrl::RemoveFragment | QUrl::RemoveQuery) == *page;
}

// Local reads stay in the guide's folder; nothing is fetched from outside.
class GuideRequestInterceptor : public CorvelFileReadAccessInterceptor {
public:
    using CorvelFileReadAccessInterceptor::CorvelFileReadAccessInterceptor;

    // Local files go through the inherited folder check, built-in resources and data: addresses
    // pass, and any other scheme, http and https included, is blocked.
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        const QString scheme = info.requestUrl().scheme();
        if (scheme == QLatin1String("file")) {
            CorvelFileReadAccessInterceptor::interceptRequest(info);
        } else if (scheme != QLatin1String("qrc") && scheme != QLatin1String("data")) {
            info.block(true);
        }
    }
};

class GuidePage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        if (!isMainFrame) {
            return url.scheme() == QLatin1String("data") || isGuidePage(url);
        }
        if (isGuidePage(url)) {
            return true;
        }
        // The empty document the view starts with.
        if (!m_startedBlank && url.scheme() == QLatin1String("data")) {
            // setHtml delivers its content through a data: address, hence this single allowance; a
            // later one in the main frame is refused.
            m_startedBlank = true;
            return true;
        }
        const QString scheme = url.scheme();
        // Only a click opens the desktop's browser; a redirect or a script's navigation to the web
        // is simply dropped.
        if (type == NavigationTypeLinkClicked && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))) {
            QDesktopServices::openUrl(url);
        }
        return false;
    }

private:
    bool m_startedBlank = false;
};

}  // namespace

ZVKGuideMarkdownWKWebView::ZVKGuideMarkdownWKWebView(QWidget* parent) : CorvelPageEditsWebView(parent)
{
    auto* page = new GuidePage(this);
    // Owned by the page as a direct child, which is where wk_load_file_url looks for it. It then
    // sets the folder on this interceptor instead of installing a plain one.
    auto* interceptor = new GuideRequestInterceptor(page);
    page->setUrlRequestInterceptor(interceptor);
    setPage(page);
    setContextMenuPolicy(Qt::NoContextMenu);
}

ZVKGuideJSConnector::ZVKGuideJSConnector(QObject* parent) : QObject(parent) {}

ZVKGuideJSConnector::~ZVKGuideJSConnector()
{
    if (web_view) {
        detach_webview(web_view);
    }
}

QString ZVKGuideJSConnector::callExpression(const QString& function, const QString& argument)
{
    // QJsonDocument escapes quotes, backslashes and every control character.
    const QByteArray array = QJsonDocument(QJsonArray{argument}).toJson(QJsonDocument::Compact);
    // A JSON document holds an array or an object, not a bare string, so the text is wrapped in an
    // array and the brackets are cut off again. The name a"b.md gives ["a\"b.md"], then "a\"b.md"
    // as the argument.
    QString literal = QString::fromUtf8(array.mid(1, array.size() - 2));
    // Line and paragraph separators end a line in older script engines.
    literal.replace(QChar(0x2028), QStringLiteral("\\u2028")).replace(QChar(0x2029), QStringLiteral("\\u2029"));
    return function + u'(' + literal + u')';
}

QCoro::Task<tl::expected<std::optional<QVariant>, CorvelError>> ZVKGuideJSConnector::run_editor_js(QString source)
{
    // The flag is set by the page's `doc_ready`. This exit and the next give no value rather than
    // an error, so the two callers below report them as success.
    if (!js_ace_loaded) {
        ALog.generic_log(QStringLiteral("run_editor_js js_ace_loaded"), kolog_level::warning);
        co_return std::nullopt;
    }
    if (!web_view) {
        ALog.generic_log(QStringLiteral("run_editor_js missing wk"), kolog_level::warning);
        co_return std::nullopt;
    }
    // Awaited as a named task: g++ 12 mishandles temporaries in an awaited call.
    const QPointer<QWebEngineView> view(web_view.data());
    auto running = wk_run_editor_js(view, source);
    co_return co_await running;
}

QCoro::Task<tl::expected<void, CorvelError>> ZVKGuideJSConnector::highlight_search(QString text)
{
    // Whatever the page function returns is dropped; only an exception counts as failure. Nothing
    // of the connector is touched after the wait, which the connector may not survive.
    auto result = co_await run_editor_js(callExpression(QStringLiteral("highlight_md.search"), text));
    if (!result) {
        co_return tl::unexpected(result.error());
    }
    co_return tl::expected<void, CorvelError>{};
}

QCoro::Task<tl::expected<void, CorvelError>> ZVKGuideJSConnector::load_content_file(QString name)
{
    auto result = co_await run_editor_js(callExpression(QStringLiteral("md_helper.load_content_file"), name));
    if (!result) {
        co_return tl::unexpected(result.error());
    }
    co_return tl::expected<void, CorvelError>{};
}

void ZVKGuideJSConnector::attach_webview(ZVKGuideMarkdownWKWebView* view)
{
    web_view = view;
    QWebEnginePage* page = view->page();
    auto* channel = new QWebChannel(page);
    channel->registerObject(kBridgeName, this);
    page->setWebChannel(channel, QWebEngineScript::MainWorld);
    // The handlers are injected when a document is created, so attaching has to come before the
    // guide page's load.
    wk_install_message_handlers(page, kBridgeName, QStringLiteral("corvel-guide-handlers"));
}

void ZVKGuideJSConnector::detach_webview(ZVKGuideMarkdownWKWebView* view)
{
    if (!view) {
        return;
    }
    QWebEnginePage* page = view->page();
    if (!page) {
        return;
    }
    if (page->isLoading()) {
        view->stop();
    }
    // This removes all the page's scripts, the style as well as the handlers, so a detached view
    // needs both installed again before further use.
    page->scripts().clear();
    if (QWebChannel* channel = page->webChannel()) {
        channel->deregisterObject(this);
    }
}

// Called by the page through the channel. A name or body type not handled below, "scriptlog" among
// them, is ignored. For `doc_ready` only the key's presence counts; its value is not read.
void ZVKGuideJSConnector::post(const QString& name, const QJsonValue& body)
{
    // Another page (which the view never navigates to) gets no answer.
    if (!web_view || !isGuidePage(web_view->url())) {
        return;
    }
    if (name == QLatin1String("log") && body.isString()) {
        ALog.generic_log(QStringLiteral("WKLOG ") + body.toString(), kolog_level::debug);
    } else if (name == QLatin1String("err") && body.isString()) {
        ALog.generic_log(QStringLiteral("WKERR ") + body.toString(), kolog_level::error);
    } else if (name == QLatin1String("msg") && body.isObject() && body.toObject().contains(QStringLiteral("doc_ready"))) {
        ALog.generic_log(QStringLiteral("doc_ready"), kolog_level::debug);
        // Set before pageReady, whose chapter load would otherwise be turned away by
        // run_editor_js.
        js_ace_loaded = true;
        pageReady();
    }
}

void ZVKGuideJSConnector::pageReady()
{
    if (!js_delegatex) {
        return;
    }
    // The view is passed as a parameter, not captured: parameters are copied into the coroutine's
    // frame, while captures would vanish with this temporary lambda at the first suspension.
    [](QPointer<ZVKMDVC> owner) -> QCoro::Task<> {
        if (owner) {
            co_await owner->data_ready();
        }
        // Runs even when data_ready gave up early. If the view is already gone the application
        // stands in as the timer's context, and the check inside makes the call do nothing.
        QTimer::singleShot(500, owner.data() ? static_cast<QObject*>(owner.data()) : QCoreApplication::instance(), [owner] {
            if (owner) {
                owner->listen_search();
            }
        });
    }(js_delegatex);
}

ZVKMDVC::ZVKMDVC(QXLoader* loader, std::optional<QUrl> fileUrl, QWidget* parent)
    : ZVKView(parent), m_jsc(new ZVKGuideJSConnector(this)), m_file_url(std::move(fileUrl)), m_loader(loader)
{
    setObjectName(QStringLiteral("markdownView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_editorWebView = make_webview();
    layout->addWidget(m_editorWebView);
    m_jsc->js_delegatex = this;
    // Channel and handlers must be in place before load_page, or the page could not post the
    // `doc_ready` that everything later waits for.
    m_jsc->attach_webview(m_editorWebView);
    load_page();
}

// The connector is a child object, deleted only after this body has run, so m_jsc is still valid
// here.
ZVKMDVC::~ZVKMDVC()
{
    QObject::disconnect(m_storage);
    if (m_editorWebView) {
        m_jsc->detach_webview(m_editorWebView);
    }
}

ZVKGuideMarkdownWKWebView* ZVKMDVC::make_webview()
{
    auto* view = new ZVKGuideMarkdownWKWebView(this);
    view->setObjectName(QStringLiteral("guideWebView"));
    QWebEngineSettings* settings = view->page()->settings();
    // The guide page is a local file that reads other local files; the interceptor keeps those
    // reads to one folder.
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    QWebEngineScript style;
    style.setName(QStringLiteral("corvel-guide-style"));
    // By this point the document has a tree to append the style element to.
    style.setInjectionPoint(QWebEngineScript::DocumentReady);
    style.setWorldId(QWebEngineScript::MainWorld);
    style.setRunsOnSubFrames(false);
    style.setSourceCode(QString::fromUtf8(kStyleScript));
    view->page()->scripts().insert(style);
    // The page's own background (the style above), opaque: see wk_set_opaque_background.
    wk_set_opaque_background(view->page(), QColor(0x13, 0x18, 0x19));
    view->setHtml(QString());
    return view;
}

// Loads the guide page, not the chapter; without a page address the view stays blank.
void ZVKMDVC::load_page()
{
    const auto page = ZVKGuideUrlUtility::page_url();
    if (!page || !m_editorWebView) {
        return;
    }
    wk_load_file_url(m_editorWebView, page);
}

void ZVKMDVC::set_file_url(const QUrl& url)
{
    if (m_file_url && *m_file_url == url) {
        return;
    }
    m_file_url = url;
    // Before the page is ready the new address is only stored, and the data_ready started by
    // `doc_ready` picks it up.
    if (m_jsc->js_ace_loaded) {
        [](QPointer<ZVKMDVC> self) -> QCoro::Task<> {
            if (self) {
                co_await self->data_ready();
            }
        }(this);
    }
}

QCoro::Task<> ZVKMDVC::data_ready()
{
    // With no chapter or no guide folder this ends quietly, without a contentLoaded signal.
    if (!m_file_url || !ZVKGuideUrlUtility::markdown_folder_url) {
        co_return;
    }
    QPointer<ZVKMDVC> self(this);
    // Only the file name is kept: /x/ch1.md is copied to content/ch1.md in the guide's folder, so
    // chapters of the same name share one copy.
    const QString name = QFileInfo(m_file_url->toLocalFile()).fileName();
    const QString content = ZVKGuideUrlUtility::markdown_folder_url->toLocalFile() + QStringLiteral("/content");
    const QString target = content + u'/' + name;
    // Uses `this` and the locals by reference, so after the wait it may be called only once `self`
    // has been checked.
    const auto fail = [&](const CorvelError& error) {
        ALog.generic_log(QStringLiteral("data_ready ") + error.description(), kolog_level::error);
        Q_EMIT contentLoaded(name, false);
    };
    // An earlier copy makes way first. If it cannot be removed, the chapter is reported as failed
    // and the page is not called.
    if (CorvelFileManager::fileExists(target)) {
        if (auto removed = CorvelFileManager::removeItem(target); !removed) {
            fail(removed.error());
            co_return;
        }
    }
    QDir().mkpath(content);
    // The page's copy of the chapter, made again at every load: nothing waits for the disk.
    if (auto copied = CorvelFileManager::copyItem(m_file_url->toLocalFile(), target, CorvelFileManager::CopySync::none);
        !copied) {
        fail(copied.error());
        co_return;
    }
    const auto loaded = co_await m_jsc->load_content_file(name);
    // The view can be destroyed while the page works; from here on its members may be used only if
    // it is still there.
    if (!self) {
        co_return;
    }
    if (!loaded) {
        fail(loaded.error());
        co_return;
    }
    Q_EMIT contentLoaded(name, true);
}

void ZVKMDVC::listen_search()
{
    if (!m_loader) {
        return;
    }
    // Each `doc_ready` leads here again; without dropping the old connection, one change of the
    // search would be highlighted several times.
    QObject::disconnect(m_storage);
    const auto highlight = [self = QPointer<ZVKMDVC>(this)](const QString& text) {
        if (!self) {
            return;
        }
        // The text is copied into the coroutine, because the signal's argument is a reference that
        // need not last through the wait. The signal at the end is sent after a logged error too.
        [](QPointer<ZVKMDVC> self, QString text) -> QCoro::Task<> {
            const auto result = co_await self->m_jsc->highlight_search(text);
            if (!result) {
                ALog.generic_log(QStringLiteral("listen_search ") + result.error().description(), kolog_level::error);
            }
            if (self) {
                Q_EMIT self->searchHighlighted(text);
            }
        }(self, text);
    };
    m_storage = connect(m_loader, &QXLoader::searchChanged, this, highlight);
    // The connection reports only later changes, so the search text already present is applied at
    // once.
    highlight(m_loader->search());
}

#include "moc_ZVKGuideMarkdownView.cpp"
