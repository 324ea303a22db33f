#pragma once

#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <QCoro/QCoroTask>
#include <tl/expected.hpp>

#include <optional>

#include "CorvelError.h"
#include "CorvelPageEditsWebView.h"
#include "ZVKGuideUrlUtility.h"
#include "CorvelViewUtil.h"

class QXLoader;
class ZVKMDVC;

// The guide page's view. It navigates only to the guide page (and the blank
// page it starts with); http and https links go to the desktop's browser.
class ZVKGuideMarkdownWKWebView : public CorvelPageEditsWebView {
    Q_OBJECT
public:
    explicit ZVKGuideMarkdownWKWebView(QWidget* parent = nullptr);
};

// The page and the application talk through this object: the page posts to
// the handlers "scriptlog", "log", "msg" and "err"; the application calls
// `md_helper.load_content_file` and `highlight_md.search`.
class ZVKGuideJSConnector : public QObject {
    Q_OBJECT
public:
    explicit ZVKGuideJSConnector(QObject* parent = nullptr);
    ~ZVKGuideJSConnector() override;

    QPointer<ZVKGuideMarkdownWKWebView> web_view;
    QPointer<ZVKMDVC> js_delegatex;
    bool js_ace_loaded = false;

    QCoro::Task<tl::expected<void, CorvelError>> highlight_search(QString text);
    QCoro::Task<tl::expected<void, CorvelError>> load_content_file(QString name);
    QCoro::Task<tl::expected<std::optional<QVariant>, CorvelError>> run_editor_js(QString source);
    void detach_webview(ZVKGuideMarkdownWKWebView* view);
    void attach_webview(ZVKGuideMarkdownWKWebView* view);

    // A call of a page function with one argument, written as a JSON string
    // (every control character escaped) so the page gets the text exactly.
    static QString callExpression(const QString& function, const QString& argument);

    // A message the page posted. Acted on only while the view shows the
    // guide page.
    Q_INVOKABLE void post(const QString& name, const QJsonValue& body);

private:
    void pageReady();
};

// The chapter view: a web view showing the guide page, which renders the
// chapter file and highlights the guide's search text.
class ZVKMDVC : public ZVKView {
    Q_OBJECT
public:
    ZVKMDVC(QXLoader* loader, std::optional<QUrl> fileUrl, QWidget* parent = nullptr);
    ~ZVKMDVC() override;

    ZVKGuideJSConnector* fs_jsc() const { return m_jsc; }
    const std::optional<QUrl>& file_url() const { return m_file_url; }
    ZVKGuideMarkdownWKWebView* editorWebView() const { return m_editorWebView; }
    QXLoader* loader() const { return m_loader; }

    void set_file_url(const QUrl& url);
    void listen_search();
    void load_page();
    QCoro::Task<> data_ready();
    ZVKGuideMarkdownWKWebView* make_webview();

Q_SIGNALS:
    // After a chapter was handed to the page (or that failed).
    void contentLoaded(const QString& fileName, bool ok);
    // After the page was asked to highlight `text`.
    void searchHighlighted(const QString& text);

private:
    ZVKGuideJSConnector* m_jsc = nullptr;
    std::optional<QUrl> m_file_url;
    QPointer<ZVKGuideMarkdownWKWebView> m_editorWebView;
    QPointer<QXLoader> m_loader;
    QMetaObject::Connection m_storage;
};
