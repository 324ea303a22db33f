#pragma once

#include <QJsonValue>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <QCoro/QCoroTask>
#include <tl/expected.hpp>

#include <functional>
#include <optional>

#include "CorvelError.h"
#include "CorvelWorkspaceValueTypes.h"
#include "QelACERecords.h"
#include "QelFSAceBackend.h"

class CorvelProjectStore;
class QelFSAceEditorViewController;
class QelFSAceEditorWKWebView;
class QWebChannel;
class QWebEngineView;

// The host that embeds the editor page's own controller (the GUI manager):
// what the controller's bridge asks of it. The application has none; an
// embedder supplies one.
class QelFSGuiManagerProtocol : public QObject {
public:
    using QObject::QObject;
    using Done = QCoro::Task<tl::expected<void, CorvelError>>;

    virtual CorvelProjectStore* projectStore() = 0;
    virtual std::optional<QUrl> currentFileURL() = 0;
    virtual Done sendContentToPreview() = 0;
    virtual Done contentDidChange() = 0;
    virtual Done languageRequest(QString feature, QString filePath, qint64 line, qint64 column, QString content,
                                 std::optional<QString> newName, std::optional<QString> requestID) = 0;
    virtual void documentDidLoad() = 0;
};

// The base of the page's own controllers: a plain view with a weak link to its GUI manager.
class QelNSViewController : public QWidget {
    Q_OBJECT
public:
    explicit QelNSViewController(QWidget* parent = nullptr);

    QPointer<QelFSGuiManagerProtocol> gui_delegatex;
    // The application's windows are dark.
    virtual bool is_dark_appearance() const;
    // A child controller gets this controller's GUI manager (possibly none).
    void addChildViewController(QelNSViewController* child);
    // Shows an error the controller's actions met (tests replace it).
    std::function<void(const CorvelError&)> presentError;
};

// The page bridge of `QelFSAceEditorViewController`: page messages become
// GUI-manager calls, editing commands and preferences become page calls.
class QelFSAceEditorJSConnector : public QObject {
    Q_OBJECT
public:
    using Done = QCoro::Task<tl::expected<void, CorvelError>>;

    explicit QelFSAceEditorJSConnector(QObject* parent = nullptr);

    QPointer<QelFSGuiManagerProtocol> gui_delegatex;
    QPointer<QelFSAceEditorWKWebView> web_view;
    QPointer<QelFSAceEditorViewController> editor_controller;
    bool js_ace_loaded = false;

    // Refused (logged "no gui_delegatex") without a GUI manager.
    void attach_web_view(QelFSAceEditorWKWebView* view);

    Done toggle_comment();
    Done duplicate_line();
    Done move_lines_up();
    Done move_lines_down();
    // The name escaped as the workspace bridge escapes it.
    Q_INVOKABLE Done run_commandx(QString command);
    Done new_aces_editor_session(QelACEContentModel content);
    Done update_editorx();
    Done set_project_language_intelligence();
    Done set_project_diagnostics(QList<QJsonObject> diagnostics);
    QCoro::Task<> load_file_contents();

    // A script message of the page ("scriptlog", "log", "msg", "err").
    void receive(const QString& name, const QJsonValue& body);

    // Every page call, before it runs (tests).
    std::function<void(const QString&)> scriptObserver;

private:
    Done run(QString script);
    std::optional<QByteArray> preferences();
    void present(const CorvelError& error);
    void startTask(std::function<QelFSGuiManagerProtocol::Done(QelFSGuiManagerProtocol&)> call);

    QPointer<QWebChannel> m_channel;
};

// Hosts the editor page with its own bridge, outside the workspace window.
class QelFSAceEditorViewController : public QelNSViewController {
    Q_OBJECT
public:
    explicit QelFSAceEditorViewController(QWidget* parent = nullptr);
    ~QelFSAceEditorViewController() override;

    bool loaded = false;
    QelFSAceEditorJSConnector* fs_jsc = nullptr;
    std::function<void(const QelACEEditorStatus&)> editorStatusDidChange;
    QelFSAceEditorWKWebView* editorWebView();

    // Sets up once and follows "settings_changed"; runs when first shown.
    void viewDidLoad();
    void setupEditor();
    void loadEditorPage();
    void refreshPreferences();

    void toggleComment();
    void duplicateLine();
    void moveLinesUp();
    void moveLinesDown();
    void editor_ace_search() {}
    void xprinted() {}

protected:
    void showEvent(QShowEvent* event) override;

private:
    void runAction(QelFSAceEditorJSConnector::Done (QelFSAceEditorJSConnector::*operation)());

    QelFSAceEditorWKWebView* m_webView = nullptr;
    bool m_viewLoaded = false;
    QMetaObject::Connection m_preferences;
};

// A developer host of the page's self-test ("ace_test.html"), its log and
// errors copied into the application log.
class QelFSAceTestBackendViewController : public QelNSViewController {
    Q_OBJECT
public:
    explicit QelFSAceTestBackendViewController(QWidget* parent = nullptr);
    QWebEngineView* test_wk() const { return m_view; }
    void loadTestPage();
    void receive(const QString& name, const QJsonValue& body);

private:
    QWebEngineView* m_view = nullptr;
};
