#pragma once

#include <QMainWindow>
#include <QPointer>

#include <memory>

class CorvelNativeResultsDock;
class CorvelNativeStatusBar;
class CorvelNativeTabBar;
class CorvelNativeTextEditor;
class CorvelNativeWorkspaceView;
class CorvelNativeWorkspaceModel;
class CorvelProjectPanel;
class CorvelProjectSceneModel;
class CorvelRunSurface;
class QAction;

// One project window: the workspace view over the window's workspace
// model, with the editor and the results dock in its slots and the
// project panel on its left card. Titled with the project folder's name;
// 1060 × 760 at first, never smaller than 640 × 600.
// The window owns its scene model and so the workspace model; the scene's
// close coordinator asks the model before the window closes.
class CorvelWorkspaceWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit CorvelWorkspaceWindow(const QUrl& projectURL, QWidget* parent = nullptr);
    ~CorvelWorkspaceWindow() override;

    static constexpr int kDefaultWidth = 1060;
    static constexpr int kDefaultHeight = 760;

    CorvelNativeWorkspaceModel& model() { return *m_model; }
    CorvelProjectSceneModel& sceneModel() { return *m_scene; }
    // The project panel on the project card of this window, while it shows.
    CorvelProjectPanel* navigator() const;
    // Registers the project panel as the project card's view and the console
    // stack as the Python Console surface. Once per process.
    static void installProjectPanel();
    CorvelNativeWorkspaceView* view() const { return m_view; }
    // The native editor while that engine is chosen, else nothing.
    CorvelNativeTextEditor* editor() const { return m_editor; }
    // The web editor (a CorvelACEWebView) while that engine is chosen and
    // the web engine's module could be loaded, else nothing.
    QWidget* webEditor() const { return m_webEditor; }
    CorvelNativeResultsDock* resultsDock() const { return m_resultsDock; }
    CorvelRunSurface* runSurface() const;
    CorvelNativeTabBar* tabBar() const { return m_tabBar; }
    CorvelNativeStatusBar* nativeStatusBar() const { return m_statusBar; }
    QAction* runAction() const { return m_runAction; }
    QAction* stopAction() const { return m_stopAction; }
    // How often the selected file is compared with the disk (2 s).
    void setExternalChangeCheckInterval(int milliseconds);
    // Closes without asking about unsaved edits: they were answered for.
    void closeWithoutAsking();

Q_SIGNALS:
    // The window has closed for good (or is being deleted): its work ended.
    void tornDown();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildToolBar();
    // The editor of the chosen engine in a new editor column.
    void buildEditorColumn();
    // Logs why the web editor is missing and tells the user, once per process.
    void tellWebEditorUnavailable();
    // Ends the window's work: its panel windows, then the model's.
    void tearDown();

    std::unique_ptr<CorvelProjectSceneModel> m_scene;
    CorvelNativeWorkspaceModel* m_model = nullptr;
    CorvelNativeTextEditor* m_editor = nullptr;  // in the editor column, which owns it
    QWidget* m_webEditor = nullptr;  // in the editor column, which owns it
    CorvelNativeResultsDock* m_resultsDock = nullptr;
    CorvelNativeTabBar* m_tabBar = nullptr;
    CorvelNativeStatusBar* m_statusBar = nullptr;
    QAction* m_runAction = nullptr;
    QAction* m_stopAction = nullptr;
    CorvelNativeWorkspaceView* m_view = nullptr;
    bool m_tornDown = false;
};
