#pragma once

#include <QColor>
#include <QMutex>
#include <QPointer>
#include <QUrl>
#include <QVariant>
#include <QWebEngineUrlRequestInterceptor>

#include <QCoro/QCoroTask>
#include <tl/expected.hpp>

#include <functional>
#include <optional>

#include "CorvelError.h"

class QWebEnginePage;
class QWebEngineView;

// Runs `source` in the view's page and waits for its value: a number, text,
// date (QDateTime), list, map, or null (a QVariant holding nullptr). A
// JavaScript exception becomes an error (logged with only the start of the
// script, which may carry file contents). Nothing when the script's value is
// undefined or has no form outside the page (a function, a symbol), or when
// the view is gone (logged as a warning).
QCoro::Task<tl::expected<std::optional<QVariant>, CorvelError>> wk_run_editor_js(QPointer<QWebEngineView> view,
                                                                                 QString source);

// The same for one expression built by the caller from trusted parts (a
// page function's name and Base64 arguments): it is placed in the script as
// it is, without the string round trip through eval, which for a document's
// call would copy and parse megabytes twice. A syntax error in it gives no
// value, as a page that went away does.
QCoro::Task<tl::expected<std::optional<QVariant>, CorvelError>> wk_run_editor_call(QPointer<QWebEngineView> view,
                                                                                   QString call);

// Gives the page an opaque background (the colour's alpha is ignored). The
// web engine composites a view whose page background is translucent over
// every widget of its window, so palettes, sheets and tips raised above it
// would be drawn under the page; an opaque page stacks with its siblings.
// `colour` is what would have shown through.
void wk_set_opaque_background(QWebEnginePage* page, QColor colour);

// Loads a local file, letting the page read only the files of its folder.
// False for no URL; true once the load has started.
bool wk_load_file_url(QWebEngineView* view, const std::optional<QUrl>& fileUrl);
// The same for a page, with or without a view.
bool wk_load_file_url(QWebEnginePage* page, const std::optional<QUrl>& fileUrl);

// Gives the page's main frame, from its creation on, the message handlers
// `window.webkit.messageHandlers.<name>.postMessage(body)` for "scriptlog",
// "log", "msg" and "err": each post waits for the page's web channel (set
// by the caller), then goes, in order, to `post(name, body)` of the
// channel's object `channelObject`. `scriptName` names the injected script.
void wk_install_message_handlers(QWebEnginePage* page, const QString& channelObject, const QString& scriptName);

// The error of a script that threw.
CorvelError corvelJavaScriptError(const QString& name, const QString& message);

// Lets a page read local files only inside one folder (and its subfolders).
class CorvelFileReadAccessInterceptor : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void setReadAccessFolder(const QString& folder);
    QString readAccessFolder() const;
    bool allows(const QUrl& url) const;

    void interceptRequest(QWebEngineUrlRequestInfo& info) override;
    // Called with the address of each request of the page's own files after
    // its document (scripts, styles, images), on the thread the request
    // arrives on.
    void setSubresourceRequested(std::function<void(const QUrl&)> requested);

private:
    mutable QMutex m_mutex;  // requests arrive on the network thread
    QString m_folder;
    std::function<void(const QUrl&)> m_subresourceRequested;
};
