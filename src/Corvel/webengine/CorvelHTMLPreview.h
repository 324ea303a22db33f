#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineUrlSchemeHandler>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class CorvelACEBridgeModel;
class CorvelNativeWorkspaceModel;
class QWebEngineView;

// The preview's pages come from the scheme "corvel-preview": each preview has
// a host of its own under which the previewed file's page is the HTML made
// from the editor's text, and every other path is a regular file of the
// project folder (canonical paths, so a symbolic link out of it fails). The
// page has no file access, no web channel and nothing else to reach.
class CorvelPreviewSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    static inline const QByteArray kScheme = QByteArrayLiteral("corvel-preview");
    static constexpr qint64 kMaximumFileBytes = 32LL * 1024 * 1024;

    // Before the first web engine profile (the views do it at their first
    // use; the tests before their QApplication): the scheme's syntax and flags.
    static void registerScheme();
    static CorvelPreviewSchemeHandler& shared();

    // A new host serving `root` (canonical; none: only the page itself).
    QString addHost(const std::optional<QString>& root);
    void removeHost(const QString& host);
    // The page served at `path` of `host`.
    void setPage(const QString& host, const QString& path, const QByteArray& html);
    void setRoot(const QString& host, const std::optional<QString>& root);

    // The bytes a request gets: the page, or a project file; none otherwise.
    std::optional<QByteArray> resolve(const QUrl& url, QByteArray* mimeType) const;

    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    CorvelPreviewSchemeHandler();
    struct Host {
        std::optional<QString> root;
        QString pagePath;
        QByteArray html;
    };
    mutable QMutex m_mutex;
    QHash<QString, Host> m_hosts;
};

// The pages a preview builds from a text.
namespace CorvelPreviewHTML {

QString previewStyleSheet(bool isDark);
// The wrapper page around `content` (SVG, the Markdown fallback).
QString wrapperPage(const QString& content, bool isDark);
// Markdown rendered in the page by the bundle's markdown-it, code coloured
// by its highlight.js; the source escaped in a pre element without markdown-it.
QString makeMarkdownPreviewHTML(const QString& markdown, bool isDark);
// By the lower-cased extension: md and markdown, svg, and anything else as is.
QString makePreviewHTML(const QString& text, const QUrl& fileURL, bool isDark);
// The bundle's resources (tests point it elsewhere).
QString& resourceFolder();

}  // namespace CorvelPreviewHTML

// A page that follows no link: links the user clicks open in the browser.
class CorvelPreviewPage : public QWebEnginePage {
    Q_OBJECT
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
};

// The live preview of the selected HTML, Markdown or SVG file: the active
// editor's text (unsaved edits included), rendered again when the editor's
// revision, the file or the appearance changes.
class CorvelHTMLPreviewWebView : public QWidget {
    Q_OBJECT
public:
    struct RenderKey {
        QUrl fileURL;
        int revision = 0;
        bool isDark = true;
        bool operator==(const RenderKey&) const = default;
    };

    explicit CorvelHTMLPreviewWebView(CorvelNativeWorkspaceModel& workspace, QWidget* parent = nullptr);
    ~CorvelHTMLPreviewWebView() override;

    void setFileURL(const std::optional<QUrl>& url);
    void setDark(bool dark);
    QWebEngineView* webView() const { return m_view; }
    const std::optional<RenderKey>& renderedKey() const { return m_renderedKey; }
    int renderGeneration() const { return m_renderGeneration; }
    // Starts a render when the key changed.
    void update();

Q_SIGNALS:
    // A render loaded its page (the generation that did).
    void rendered(int generation);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> render(QUrl fileURL, int generation, bool isDark);

    CorvelNativeWorkspaceModel& m_workspace;
    QPointer<CorvelACEBridgeModel> m_bridge;
    QWebEngineView* m_view = nullptr;
    QString m_host;
    std::optional<QUrl> m_fileURL;
    bool m_dark = true;
    std::optional<RenderKey> m_renderedKey;
    int m_renderGeneration = 0;
};
