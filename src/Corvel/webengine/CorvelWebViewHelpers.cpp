/*
 * Runs scripts in a web page as coroutines and turns their answers into a value, an error or
 * nothing; it also loads local files under a folder limit and injects the page's message handlers.
 * A script is first wrapped so that its result comes back tagged with a kind, then the awaiter
 * sleeps until the page's callback, and the tag is decoded for the caller. The file loader keeps
 * one interceptor per page, whose folder and callback are shared between threads under one mutex.
 */
#include "CorvelWebViewHelpers.h"

#include "CorvelXPCWireJson.h"
#include "KoJsonable.h"
#include "KoLogger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include <coroutine>
#include <memory>

namespace {

// How much of a failed script the log keeps.
constexpr qsizetype kLoggedScriptLength = 120;

// Suspends until the page's result callback runs, exactly once.
struct JavaScriptResult {
    QPointer<QWebEnginePage> page;
    QString script;
    QVariant value;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        // The flag belongs to the callback, not to this awaiter: resuming can run the coroutine to
        // its end and destroy the awaiter, so a second call must be turned away without touching
        // `this`.
        auto resumed = std::make_shared<bool>(false);
        // World 0 is the main world, where the page's own functions are visible.
        page->runJavaScript(script, 0, [this, handle, resumed](const QVariant& result) {
            if (*resumed) {
                return;
            }
            *resumed = true;
            // Stored before resuming, because await_resume moves it out at once.
            value = result;
            handle.resume();
        });
    }
    QVariant await_resume() { return std::move(value); }
};

// The value of `expression` inside try/catch, so an exception comes back as
// a value instead of being lost. The page's value is tagged with its kind
// first: the bridge turns null, functions, symbols and non-finite numbers
// all into the same empty value, and dates into bare numbers, so they could
// not be told apart afterwards.
QString tagged(const QString& expression)
{
    // The text lands inside `var v=(...)`, so it has to be a single expression. For example `1/0`
    // comes back as ok true, kind "number", value "Infinity".
    static const QString head = QStringLiteral("(function(){try{var v=(");
    static const QString tail = QStringLiteral(
        ");var t=typeof v;"
        "if(v===undefined||t===\"function\"||t===\"symbol\"||t===\"bigint\")return {\"ok\":true,\"kind\":\"none\"};"
        "if(v===null)return {\"ok\":true,\"kind\":\"null\"};"
        "if(v instanceof Date)return isNaN(v.getTime())?{\"ok\":true,\"kind\":\"none\"}"
        ":{\"ok\":true,\"kind\":\"date\",\"value\":v.getTime()};"
        "if(t===\"number\"&&!isFinite(v))return {\"ok\":true,\"kind\":\"number\",\"value\":String(v)};"
        "return {\"ok\":true,\"kind\":\"value\",\"value\":v};}"
        "catch(e){return {\"ok\":false,\"name\":String(e&&e.name||\"Error\"),"
        "\"message\":String(e&&e.message!==undefined?e.message:e)};}})()");
    // One allocation: a page call can carry a whole document.
    QString script;
    script.reserve(head.size() + expression.size() + tail.size());
    script.append(head).append(expression).append(tail);
    return script;
}

// Any script runs through an indirect eval of it as a string, so it may be
// several statements and a syntax error in it is caught as well.
QString wrapped(const QString& source)
{
    // The source travels as the one element of a JSON array, which does the quoting: `1+1` becomes
    // `(0,eval)(["1+1"][0])`. Called indirectly, eval works in the global scope, so a `var` or
    // function the script declares stays in the page rather than in the wrapper.
    const QByteArray literal = KoJson::text(QJsonArray{source}, false).value_or("[\"\"]");
    return tagged(QStringLiteral("(0,eval)(") + QString::fromUtf8(literal) + QStringLiteral("[0])"));
}

// The script's value as the caller sees it, from the tagged answer of `wrapped`.
std::optional<QVariant> scriptValue(const QVariantMap& answer)
{
    const QString kind = answer.value(QStringLiteral("kind")).toString();
    const QVariant value = answer.value(QStringLiteral("value"));
    if (kind == QLatin1String("null")) {
        // A null is a value of its own here, distinct from the empty optional that stands for no
        // value.
        return QVariant::fromValue(nullptr);
    }
    if (kind == QLatin1String("date")) {
        // Script dates reach at most 8.64e15 ms either side of 1970, below 2^53, so the double
        // carries each millisecond exactly.
        return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(value.toDouble()), Qt::UTC);
    }
    if (kind == QLatin1String("number")) {
        const QString text = value.toString();
        // The wrapper sends only non-finite numbers this way, as "NaN", "Infinity" or "-Infinity",
        // so the first character settles the sign.
        return text == QLatin1String("NaN") ? qQNaN() : text.startsWith(u'-') ? -qInf() : qInf();
    }
    if (kind == QLatin1String("value")) {
        return value;
    }
    return std::nullopt;
}

}  // namespace

CorvelError corvelJavaScriptError(const QString& name, const QString& message)
{
    // Both arguments are filled in by one call, so a "%1" or "%2" inside the script's own message
    // stays as it is. "TypeError" and "x is null" end the text with "TypeError: x is null".
    return CorvelError(QStringLiteral("WKErrorDomain"), 4, QStringLiteral("A JavaScript exception occurred"),
                       QStringLiteral("Error Domain=WKErrorDomain Code=4 \"A JavaScript exception occurred\" "
                                      "WKJavaScriptExceptionMessage=%1: %2")
                           .arg(name, message));
}

namespace {

// The parameters are values because the coroutine outlives its caller's references. `script` is
// what runs; `source` is only for the log, which then shows the caller's text and not the wrapper.
QCoro::Task<tl::expected<std::optional<QVariant>, CorvelError>> evaluate(QPointer<QWebEngineView> view, QString script,
                                                                        QString source)
{
    if (!view) {
        ALog.generic_log(QStringLiteral("wk_run_editor_js_missing_webview"), kolog_level::warning);
        co_return std::nullopt;
    }
    // A named awaiter: g++ 12 destroys a temporary one twice when the coroutine ends.
    JavaScriptResult evaluation{view->page(), std::move(script), {}};
    // The view may be destroyed during this wait, so nothing below uses it.
    const QVariant raw = co_await evaluation;
    const QVariantMap result = raw.toMap();
    if (!result.contains(QStringLiteral("ok"))) {
        // The page went away before answering: no value.
        co_return std::nullopt;
    }
    if (!result.value(QStringLiteral("ok")).toBool()) {
        const CorvelError error = corvelJavaScriptError(result.value(QStringLiteral("name")).toString(),
                                                        result.value(QStringLiteral("message")).toString());
        ALog.generic_log(QStringLiteral("run_editor_js ") + source.left(kLoggedScriptLength) + u' ' + error.description(),
                         kolog_level::error);
        co_return tl::unexpected(error);
    }
    co_return scriptValue(result);
}

}  // namespace

QCoro::Task<tl::expected<std::optional<QVariant>, CorvelError>> wk_run_editor_js(QPointer<QWebEngineView> view,
                                                                                 QString source)
{
    auto running = evaluate(view, wrapped(source), source);
    auto result = co_await running;
    co_return result;
}

QCoro::Task<tl::expected<std::optional<QVariant>, CorvelError>> wk_run_editor_call(QPointer<QWebEngineView> view,
                                                                                   QString call)
{
    // The expression is pasted in bare. A syntax error therefore breaks the wrapper itself, and
    // its catch never gets to run.
    auto running = evaluate(view, tagged(call), call);
    auto result = co_await running;
    co_return result;
}

void wk_install_message_handlers(QWebEnginePage* page, const QString& channelObject, const QString& scriptName)
{
    // Read once and kept for the rest of the run, including the empty text left when the resource
    // cannot be opened.
    static const QString channelSource = [] {
        QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }();
    // Posts made before the channel is up wait in `queue`; the channel's callback sets `bridge`
    // and then empties the queue, so early posts keep their place ahead of later ones. `%1` takes
    // the object's name as a JSON string, quotes included.
    static const QString handlers = QStringLiteral(R"JS((function(){
if (typeof qt === 'undefined' || !qt.webChannelTransport) return;
var queue = [], bridge = null;
function send(name, body) {
  if (body === undefined) body = null;
  if (bridge) bridge.post(name, body); else queue.push([name, body]);
}
var handlers = {};
['scriptlog', 'log', 'msg', 'err'].forEach(function (name) {
  handlers[name] = { postMessage: function (body) { send(name, body); } };
});
window.webkit = { messageHandlers: handlers };
new QWebChannel(qt.webChannelTransport, function (channel) {
  bridge = channel.objects[%1];
  queue.splice(0).forEach(function (m) { bridge.post(m[0], m[1]); });
});
})();)JS");
    QByteArray objectName;
    CorvelXPCWire::appendJsonString(objectName, channelObject);
    QWebEngineScript script;
    script.setName(scriptName);
    // At document creation the handlers exist before the page's own scripts run, and only in the
    // main world can those scripts see `window.webkit`.
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    // The channel library comes first, since the handlers use `QWebChannel` as soon as they run.
    script.setSourceCode(channelSource + u'\n' + handlers.arg(QString::fromUtf8(objectName)));
    page->scripts().insert(script);
}

void wk_set_opaque_background(QWebEnginePage* page, QColor colour)
{
    colour.setAlpha(255);
    page->setBackgroundColor(colour);
}

bool wk_load_file_url(QWebEngineView* view, const std::optional<QUrl>& fileUrl)
{
    return wk_load_file_url(view->page(), fileUrl);
}

bool wk_load_file_url(QWebEnginePage* page, const std::optional<QUrl>& fileUrl)
{
    if (!fileUrl) {
        return false;
    }
    if (page->isLoading()) {
        page->triggerAction(QWebEnginePage::Stop);
    }
    // An interceptor of a derived class that the page already owns is found as well, so its
    // stricter rules stay in force and only its folder changes.
    auto* interceptor = page->findChild<CorvelFileReadAccessInterceptor*>(QString(), Qt::FindDirectChildrenOnly);
    if (!interceptor) {
        interceptor = new CorvelFileReadAccessInterceptor(page);
        page->setUrlRequestInterceptor(interceptor);
    }
    // Set before the load starts, because the page's own file is checked too. For /a/b/page.html
    // the folder is /a/b.
    interceptor->setReadAccessFolder(QFileInfo(fileUrl->toLocalFile()).absolutePath());
    page->load(*fileUrl);
    return true;
}

void CorvelFileReadAccessInterceptor::setReadAccessFolder(const QString& folder)
{
    QMutexLocker lock(&m_mutex);
    m_folder = QDir::cleanPath(folder);
}

QString CorvelFileReadAccessInterceptor::readAccessFolder() const
{
    QMutexLocker lock(&m_mutex);
    return m_folder;
}

bool CorvelFileReadAccessInterceptor::allows(const QUrl& url) const
{
    if (!url.isLocalFile()) {
        // Only local files are judged here; a derived class can narrow the other schemes.
        return true;
    }
    // Cleaning folds ".." away before the comparison: with folder /a/b, the path /a/b/../c/x.js
    // becomes /a/c/x.js and is refused.
    const QString path = QDir::cleanPath(url.toLocalFile());
    QMutexLocker lock(&m_mutex);
    // Until a folder is set, no local file is allowed.
    if (m_folder.isEmpty()) {
        return false;
    }
    // The added slash keeps /a/bc/x.js out of folder /a/b. The root already ends in one, and a
    // second would match nothing.
    return path == m_folder || path.startsWith(m_folder == QLatin1String("/") ? m_folder : m_folder + u'/');
}

void CorvelFileReadAccessInterceptor::setSubresourceRequested(std::function<void(const QUrl&)> requested)
{
    QMutexLocker lock(&m_mutex);
    m_subresourceRequested = std::move(requested);
}

void CorvelFileReadAccessInterceptor::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    if (!allows(info.requestUrl())) {
        info.block(true);
        return;
    }
    if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame)
        return;
    // Locked only now, since allows() takes the same non-recursive mutex. The callback runs with
    // it held, so it must not call back into this object's folder or callback methods.
    QMutexLocker lock(&m_mutex);
    if (m_subresourceRequested)
        m_subresourceRequested(info.requestUrl());
}

#include "moc_CorvelWebViewHelpers.cpp"
