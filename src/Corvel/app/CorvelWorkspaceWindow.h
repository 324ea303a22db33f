#pragma once

#include <QMainWindow>
#include <QPointer>

#include <memory>

class CorvelNativeWorkspaceModel;
class CorvelProjectNavigator;
class QSplitter;
class QStackedWidget;

// One project window: the navigator, the editor and the run surface over
// the window's workspace model. The window owns the model.
class CorvelWorkspaceWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit CorvelWorkspaceWindow(const QUrl& projectURL, QWidget* parent = nullptr);
    ~CorvelWorkspaceWindow() override;

    CorvelNativeWorkspaceModel& model() { return *m_model; }
    CorvelProjectNavigator* navigator() const { return m_navigator; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void showErrorMessage();
    void updateTitle();

    std::unique_ptr<CorvelNativeWorkspaceModel> m_model;
    CorvelProjectNavigator* m_navigator = nullptr;
    QSplitter* m_editorSplit = nullptr;
    bool m_tornDown = false;
};
