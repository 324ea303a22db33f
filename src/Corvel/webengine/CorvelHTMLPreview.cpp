/*
 * Renders the previewed file into HTML and serves it to a web view through a custom URL scheme,
 * along with the project files the page refers to. A trigger (file, appearance, editor signal or
 * show event) reaches update(), which compares a key and starts the coroutine render(). That picks
 * the text, has the page built, stores it in the shared scheme handler under this view's host and
 * loads a URL on that host; the handler then answers the engine's requests from the stored state.
 * The scheme has to be registered before the profile is used, and a page has to be stored before
 * its URL is loaded.
 */
#include "CorvelHTMLPreview.h"

#include "CorvelACEBridgeModel.h"
#include "CorvelBundle.h"
#include "CorvelDocumentDirtyTracker.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelPageEditsWebView.h"
#include "CorvelRegularFile.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUuid>
#include <QVBoxLayout>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineView>

// ---- the scheme -----------------------------------------------------------

void CorvelPreviewSchemeHandler::registerScheme()
{
    // Once: a program that links the views registers it before its
    // application exists, and their first use comes here again.
    static const bool registered = [] {
        // Host syntax gives URLs a host part without port or user info, which is what lets each
        // preview be told apart by host. The flags, like the syntax, are fixed once the scheme is
        // registered.
        QWebEngineUrlScheme scheme(kScheme);
        scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
        scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
        QWebEngineUrlScheme::registerScheme(scheme);
        return true;
    }();
    Q_UNUSED(registered);
}

CorvelPreviewSchemeHandler::CorvelPreviewSchemeHandler() = default;

CorvelPreviewSchemeHandler& CorvelPreviewSchemeHandler::shared()
{
    // The profile does not take ownership of an installed handler, so this one object is kept for
    // the life of the process and serves every preview.
    static CorvelPreviewSchemeHandler* handler = [] {
        auto* made = new CorvelPreviewSchemeHandler;
        QWebEngineProfile::defaultProfile()->installUrlSchemeHandler(kScheme, made);
        return made;
    }();
    return *handler;
}

QString CorvelPreviewSchemeHandler::addHost(const std::optional<QString>& root)
{
    // Id128 gives 32 lower-case hex digits without braces or hyphens. That is a valid host name
    // and survives the lower-casing URLs apply to hosts, so the lookup by url.host() in resolve()
    // finds the same key.
    const QString host = QUuid::createUuid().toString(QUuid::Id128);
    QMutexLocker lock(&m_mutex);
    m_hosts.insert(host, Host{root, QString(), QByteArray()});
    return host;
}

void CorvelPreviewSchemeHandler::removeHost(const QString& host)
{
    QMutexLocker lock(&m_mutex);
    m_hosts.remove(host);
}

void CorvelPreviewSchemeHandler::setPage(const QString& host, const QString& path, const QByteArray& html)
{
    QMutexLocker lock(&m_mutex);
    // An unknown host is ignored rather than created, so a late call cannot bring back an entry
    // that removeHost() dropped.
    if (auto found = m_hosts.find(host); found != m_hosts.end()) {
        found->pagePath = path;
        found->html = html;
    }
}

void CorvelPreviewSchemeHandler::setRoot(const QString& host, const std::optional<QString>& root)
{
    QMutexLocker lock(&m_mutex);
    if (auto found = m_hosts.find(host); found != m_hosts.end()) {
        found->root = root;
    }
}

// Looks up the host, then tries the stored page, then the disk. mimeType is written only when
// bytes are returned; on every failure the caller's value stays as it was.
std::optional<QByteArray> CorvelPreviewSchemeHandler::resolve(const QUrl& url, QByteArray* mimeType) const
{
    Host host;
    {
        QMutexLocker lock(&m_mutex);
        const auto found = m_hosts.constFind(url.host());
        if (found == m_hosts.cend()) {
            return std::nullopt;
        }
        // Copied so that the lock is released before the disk is read; a slow file then holds up
        // no setPage() or addHost(). The copy is cheap, since Qt strings and byte arrays share
        // their data.
        host = *found;
    }
    const QString path = QDir::cleanPath(url.path());
    // Checked before the disk, so the previewed file's own path yields the HTML made from the
    // editor's text and not the saved file.
    if (path == host.pagePath) {
        *mimeType = QByteArrayLiteral("text/html");
        return host.html;
    }
    if (!host.root) {
        return std::nullopt;
    }
    // Canonical on both sides: "..", and links that lead out of the folder, fail.
    const QString canonical = QFileInfo(*host.root + path).canonicalFilePath();
    // canonicalFilePath() is empty for a file that does not exist. The slash matters: with root
    // /home/a/site, the path /home/a/site2/x.png begins with the root's text but not with
    // "/home/a/site/", so it is refused.
    if (canonical.isEmpty() || !canonical.startsWith(*host.root + u'/')) {
        return std::nullopt;
    }
    // A file the reader does not deliver within the size limit ends like a missing one:
    // requestStarted() reports UrlNotFound.
    auto bytes = CorvelRegularFile::contents(canonical, kMaximumFileBytes);
    if (!bytes) {
        return std::nullopt;
    }
    *mimeType = QMimeDatabase().mimeTypeForFileNameAndData(canonical, bytes->left(512)).name().toUtf8();
    return *bytes;
}

void CorvelPreviewSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job)
{
    QByteArray mimeType;
    const auto bytes = resolve(job->requestUrl(), &mimeType);
    if (!bytes) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // The engine reads the reply after this method has returned, so the buffer cannot live on the
    // stack. As a child of the job it is deleted with it.
    auto* buffer = new QBuffer(job);
    buffer->setData(*bytes);
    buffer->open(QIODevice::ReadOnly);
    job->reply(mimeType, buffer);
}

// ---- the pages ------------------------------------------------------------

namespace CorvelPreviewHTML {

namespace {

QString readResource(const QString& name)
{
    // A file that cannot be opened gives an empty string, the same as an empty file. The callers
    // rely on this to detect a missing library.
    QFile file(resourceFolder() + u'/' + name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Ends after the head element; the caller adds the body and closes the html element.
QString head(const QString& style)
{
    return QString::fromUtf8("<!doctype html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
                          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<style>") +
           style + QString::fromUtf8("</style>\n</head>\n");
}

// A script element's text may not close the element early.
QString scriptText(QString text)
{
    // Inside a JavaScript string "\/" means "/", so a library's string literals keep their value
    // while the HTML parser no longer sees an end tag.
    return text.replace(QString::fromUtf8("</script"), QString::fromUtf8("<\\/script"), Qt::CaseInsensitive);
}

}  // namespace

QString& resourceFolder()
{
    // Returned by reference, so assigning to the result redirects every later readResource() call.
    // The default is worked out on the first call.
    static QString folder = CorvelBundle::resourceDirectory() + QString::fromUtf8("/Markdown/vendor");
    return folder;
}

QString previewStyleSheet(bool isDark)
{
    // b is the page background, t the text, l the borders and the code background, q the
    // quotations.
    const QString b = isDark ? QString::fromUtf8("#111619") : QString::fromUtf8("#FFFFFF");
    const QString t = isDark ? QString::fromUtf8("#E7E9EC") : QString::fromUtf8("#202124");
    const QString l = isDark ? QString::fromUtf8("#343A40") : QString::fromUtf8("#DADCE0");
    const QString q = isDark ? QString::fromUtf8("#AAB0B6") : QString::fromUtf8("#5F6368");
    // Each arg() applies just to the literal directly before it, not to the whole sum. A
    // placeholder added to a piece without its own arg() would reach the page as the literal text
    // "%1".
    return QString::fromUtf8(":root { color-scheme: %1; }\n").arg(isDark ? QString::fromUtf8("dark") : QString::fromUtf8("light")) +
           QString::fromUtf8("html, body { margin: 0; min-height: 100%; background: %1; color: %2; }\n").arg(b, t) +
           QString::fromUtf8("body { font: 15px/1.6 -apple-system, BlinkMacSystemFont, sans-serif; }\n"
                          "main { box-sizing: border-box; max-width: 900px; margin: 0 auto; padding: 28px 34px 60px; }\n") +
           QString::fromUtf8("h1, h2 { border-bottom: 1px solid %1; padding-bottom: .28em; }\n").arg(l) +
           QString::fromUtf8("h1, h2, h3, h4, h5, h6 { line-height: 1.25; }\n"
                          "a { color: #2997ff; }\n"
                          "code, pre { font-family: ui-monospace, SFMono-Regular, Menlo, monospace; }\n") +
           QString::fromUtf8("code { background: %1; border-radius: 4px; padding: .12em .32em; }\n").arg(l) +
           QString::fromUtf8("pre { overflow: auto; padding: 14px; border: 1px solid %1; border-radius: 8px; }\n").arg(l) +
           QString::fromUtf8("pre code { padding: 0; background: transparent; }\n"
                          "input[type=\"checkbox\"]:checked { accent-color: #2997ff; opacity: 1; }\n") +
           QString::fromUtf8("blockquote { color: %1; border-left: 3px solid %2; margin-left: 0; padding-left: 16px; }\n").arg(q, l) +
           QString::fromUtf8("img, svg, video { max-width: 100%; height: auto; }\n"
                          "table { border-collapse: collapse; }\n") +
           QString::fromUtf8("th, td { border: 1px solid %1; padding: 6px 10px; }\n").arg(l);
}

QString wrapperPage(const QString& content, bool isDark)
{
    // The content is inserted as markup, unescaped: SVG needs that, and the Markdown fallback
    // escapes its text before calling.
    return head(previewStyleSheet(isDark)) + QString::fromUtf8("<body>\n<main id=\"content\">") + content +
           QString::fromUtf8("</main>\n</body>\n</html>\n");
}

QString makeMarkdownPreviewHTML(const QString& markdown, bool isDark)
{
    // Base64 has no quotes, backslashes or "<", so any document fits in the script's string
    // literal. The page reverses it in two steps: "é" is the bytes C3 A9, sent as "w6k="; atob()
    // gives two characters, which become two bytes, and TextDecoder joins them into "é" again.
    const QString base64 = QString::fromLatin1(markdown.toUtf8().toBase64());
    const QString markdownIt = readResource(QString::fromUtf8("markdown-it.min.js"));
    if (markdownIt.isEmpty()) {
        QString escaped = markdown;
        // The ampersand goes first. Done last, it would turn the "&lt;" made from "<" into
        // "&amp;lt;", and the reader would see the entity instead of the sign.
        escaped.replace(u'&', QString::fromUtf8("&amp;")).replace(u'<', QString::fromUtf8("&lt;")).replace(u'>', QString::fromUtf8("&gt;"));
        return wrapperPage(QString::fromUtf8("<pre>") + escaped + QString::fromUtf8("</pre>"), isDark);
    }
    // The pinned highlight.js is CommonJS: each file gets a fresh `module`.
    const QString core = readResource(QString::fromUtf8("highlight-core.js"));
    // Stays empty without the core file. The script element is then empty, hljs is undefined, and
    // the page's typeof test skips the colouring.
    QString highlight;
    if (!core.isEmpty()) {
        highlight = QString::fromUtf8("var module = { exports: {} }, exports = module.exports;\n") + core +
                    QString::fromUtf8("\nwindow.hljs = module.exports;\n");
        for (const QString& language : {QString::fromUtf8("python"), QString::fromUtf8("bash")}) {
            // With a missing language file module.exports remains the empty object, so the
            // function test fails and that language is simply not registered. The arg() covers the
            // last literal alone, so percent signs in the library source are left untouched.
            highlight += QString::fromUtf8("module = { exports: {} }; exports = module.exports;\n") +
                         readResource(QString::fromUtf8("highlight-%1.js").arg(language)) +
                         QString::fromUtf8("\nif (typeof module.exports === 'function') hljs.registerLanguage('%1', module.exports);\n")
                             .arg(language);
        }
        highlight += QString::fromUtf8("delete window.module; delete window.exports;\n");
    }
    const QString style = readResource(isDark ? QString::fromUtf8("highlight-dark.css") : QString::fromUtf8("highlight-light.css"));
    // The libraries come before the script that uses them, and colouring runs after the rendered
    // HTML is in the document. The list pass turns "- [x] Done" into a checked, disabled box
    // followed by "Done": it cuts the matched "[x] " from the item's first text node and inserts
    // the box before it. In a loose list that text node sits inside a paragraph, hence the choice
    // of container.
    return head(previewStyleSheet(isDark) + u'\n' + style) +
           QString::fromUtf8("<body>\n<main id=\"content\"></main>\n<script>") + scriptText(markdownIt) +
           QString::fromUtf8("</script>\n<script>") + scriptText(highlight) + QString::fromUtf8("</script>\n<script>\n") +
           QString::fromUtf8("const bytes = Uint8Array.from(atob('") + base64 + QString::fromUtf8("'), c => c.charCodeAt(0));\n") +
           QString::fromUtf8(
               "const text = new TextDecoder('utf-8').decode(bytes);\n"
               "const md = window.markdownit({ html: true, linkify: true });\n"
               "const main = document.getElementById('content');\n"
               "main.innerHTML = md.render(text);\n"
               "main.querySelectorAll('li').forEach(item => {\n"
               "  const first = item.firstElementChild;\n"
               "  const container = first && first.tagName === 'P' ? first : item;\n"
               "  const node = container.firstChild;\n"
               "  if (!node || node.nodeType !== Node.TEXT_NODE) return;\n"
               "  const match = /^\\[([ xX])\\]\\s+/.exec(node.textContent);\n"
               "  if (!match) return;\n"
               "  node.textContent = node.textContent.slice(match[0].length);\n"
               "  const box = document.createElement('input');\n"
               "  box.type = 'checkbox';\n"
               "  box.disabled = true;\n"
               "  box.checked = match[1].toLowerCase() === 'x';\n"
               "  container.insertBefore(box, node);\n"
               "  container.insertBefore(document.createTextNode(' '), node);\n"
               "});\n"
               "if (typeof hljs !== 'undefined') {\n"
               "  document.querySelectorAll('pre code').forEach(block => hljs.highlightElement(block));\n"
               "}\n"
               "</script>\n</body>\n</html>\n");
}

QString makePreviewHTML(const QString& text, const QUrl& fileURL, bool isDark)
{
    // Lower-cased, so "NOTES.MD" is treated as Markdown too.
    const QString extension = QFileInfo(fileURL.path()).suffix().toLower();
    if (extension == QLatin1String("md") || extension == QLatin1String("markdown")) {
        return makeMarkdownPreviewHTML(text, isDark);
    }
    if (extension == QLatin1String("svg")) {
        return wrapperPage(text, isDark);
    }
    return text;
}

}  // namespace CorvelPreviewHTML

// ---- the view -------------------------------------------------------------

bool CorvelPreviewPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    // Lets through the load() that render() starts and other navigation within the scheme that is
    // not a click. A clicked http or https link in the main frame goes to the desktop's browser;
    // the preview itself stays where it is, so the result is false in that case as well.
    if (url.scheme() == QLatin1String(CorvelPreviewSchemeHandler::kScheme) && type != NavigationTypeLinkClicked) {
        return true;
    }
    if (type == NavigationTypeLinkClicked && isMainFrame &&
        (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))) {
        QDesktopServices::openUrl(url);
    }
    return false;
}

CorvelHTMLPreviewWebView::CorvelHTMLPreviewWebView(CorvelNativeWorkspaceModel& workspace, QWidget* parent)
    : QWidget(parent), m_workspace(workspace), m_bridge(&workspace.editorBridge())
{
    setObjectName(QString::fromUtf8("htmlPreview"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new CorvelPageEditsWebView(this);
    m_view->setObjectName(QString::fromUtf8("htmlPreviewWebView"));
    auto* page = new CorvelPreviewPage(m_view);
    QWebEngineSettings* settings = page->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    m_view->setPage(page);
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    m_view->setAcceptDrops(false);
    layout->addWidget(m_view);
    // Canonical, because resolve() compares it with canonical file paths. Without an existing
    // project folder the string is empty and the host gets no root, so it serves the page alone.
    const QString root = QFileInfo(workspace.projectURL().toLocalFile()).canonicalFilePath();
    m_host = CorvelPreviewSchemeHandler::shared().addHost(root.isEmpty() ? std::nullopt : std::optional(root));
    // The signal may come for changes that do not concern the preview; the key comparison in
    // update() filters those out.
    connect(&workspace, &CorvelNativeWorkspaceModel::editorChanged, this, &CorvelHTMLPreviewWebView::update);
}

CorvelHTMLPreviewWebView::~CorvelHTMLPreviewWebView()
{
    // Releases the stored HTML; requests still arriving for this host then find nothing.
    CorvelPreviewSchemeHandler::shared().removeHost(m_host);
}

void CorvelHTMLPreviewWebView::setFileURL(const std::optional<QUrl>& url)
{
    // With no URL update() returns at once, so the view keeps the page it last loaded.
    m_fileURL = url;
    update();
}

void CorvelHTMLPreviewWebView::setDark(bool dark)
{
    m_dark = dark;
    update();
}

void CorvelHTMLPreviewWebView::showEvent(QShowEvent* event)
{
    // Makes up for updates skipped while hidden. If nothing changed in the meantime, the key is
    // equal and the page is not loaded again.
    QWidget::showEvent(event);
    update();
}

void CorvelHTMLPreviewWebView::update()
{
    // A hidden preview renders when it is shown.
    if (!m_fileURL || !isVisible()) {
        return;
    }
    const RenderKey key{CorvelDocumentDirtyTracker::standardized(*m_fileURL), m_workspace.editor().editorRevision, m_dark};
    if (m_renderedKey == key) {
        return;
    }
    // Set before the render finishes, so repeated signals for the same state start no second one.
    // The generation marks the newest render: if 4 starts while 3 waits for the editor's text, 3
    // finds the numbers differ and stops.
    m_renderedKey = key;
    render(*m_fileURL, ++m_renderGeneration, m_dark);
}

// The URL is taken by value because it must live in the coroutine's frame: a reference to
// m_fileURL could change or dangle while the coroutine is suspended.
QCoro::Task<> CorvelHTMLPreviewWebView::render(QUrl fileURL, int generation, bool isDark)
{
    // The widget or the bridge may be destroyed during the wait; these pointers then become null
    // instead of dangling.
    QPointer<CorvelHTMLPreviewWebView> self(this);
    QPointer<CorvelACEBridgeModel> bridge = m_bridge;
    // The editor's text counts only while the editor holds this file: right
    // after a switch it still holds the one before.
    const auto editorHolds = [&bridge, &fileURL] {
        if (!bridge) {
            return false;
        }
        std::optional<QUrl> loaded;
        if (bridge->activeEngine() == CorvelEditorEngine::ace) {
            if (bridge->coordinator()) {
                loaded = bridge->coordinator()->loadedURL();
            }
        } else if (bridge->nativeCoordinator()) {
            loaded = bridge->nativeCoordinator()->loadedURL();
        }
        return loaded && CorvelDocumentDirtyTracker::standardized(*loaded) == CorvelDocumentDirtyTracker::standardized(fileURL);
    };
    std::optional<QString> text;
    if (editorHolds()) {
        auto fromEditor = co_await bridge->editorText();
        // Asked again after the wait, since the editor may have switched files meanwhile and its
        // text would belong to another one.
        if (fromEditor && editorHolds()) {
            text = *fromEditor;
        }
    }
    // Has to come before any use of a member, as the widget may be gone by now.
    if (!self || self->m_renderGeneration != generation) {
        co_return;
    }
    if (!text) {
        // Used when the editor does not hold the file or gave no text. A file that cannot be read
        // is rendered as empty text.
        const auto bytes = CorvelRegularFile::contents(fileURL.toLocalFile(), CorvelPreviewSchemeHandler::kMaximumFileBytes);
        text = bytes ? QString::fromUtf8(*bytes) : QString();
    }
    const QString html = CorvelPreviewHTML::makePreviewHTML(*text, fileURL, isDark);
    // The page sits where the file sits in the project, so its relative links resolve beside it.
    const QString root = QFileInfo(m_workspace.projectURL().toLocalFile()).canonicalFilePath();
    const QString file = QFileInfo(fileURL.toLocalFile()).canonicalFilePath();
    // The path for a file outside the project, or without one: just its name at the top of the
    // host.
    QString path = u'/' + QFileInfo(fileURL.toLocalFile()).fileName();
    if (!root.isEmpty() && file.startsWith(root + u'/')) {
        // Keeps the leading slash: root /home/a/site and file /home/a/site/docs/x.md give
        // /docs/x.md. An image "img/y.png" in it is then requested as /docs/img/y.png, which
        // resolve() appends to the root.
        path = file.mid(root.size());
    }
    // Stored before load(), because the handler answers the request from this entry.
    CorvelPreviewSchemeHandler::shared().setPage(m_host, path, html.toUtf8());
    QUrl url;
    url.setScheme(QString::fromLatin1(CorvelPreviewSchemeHandler::kScheme));
    url.setHost(m_host);
    url.setPath(path);
    // Connected before the load starts so its end is not missed, and for one signal only, or each
    // render would leave another connection behind. The success flag is ignored: rendered() is
    // emitted for a failed load too.
    connect(m_view, &QWebEngineView::loadFinished, this, [this, generation](bool) { Q_EMIT rendered(generation); },
            Qt::SingleShotConnection);
    m_view->load(url);
}

#include "moc_CorvelHTMLPreview.cpp"
