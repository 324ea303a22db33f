#pragma once

#include <QWidget>

#include <memory>

#include "CorvelInk.h"
#include "CorvelWorkspaceLayoutIdentifiers.h"

class CorvelIconButton;
class CorvelNativeWorkspaceModel;
class CorvelOllamaClient;
class CorvelOllamaModelLists;
class CorvelOllamaSurfaceModel;
class CorvelSpinner;
class QBoxLayout;
class QLabel;
class QPushButton;
class QSplitter;
class QStackedWidget;

// The local-model surface of a project window: whether the Ollama server
// answers, its installed models and the public catalog (the lists pane),
// the details of the selected model and its hand-over to the assistant, or
// the onboarding while no server answers. Owns its surface model.
class CorvelOllamaSurface : public QWidget {
    Q_OBJECT
public:
    // Without a client the surface model talks to the local server.
    CorvelOllamaSurface(CorvelNativeWorkspaceModel& workspace, const CorvelInk& ink, CorvelToolSurfaceLayout layout,
                        std::shared_ptr<CorvelOllamaClient> client = nullptr, QWidget* parent = nullptr);
    ~CorvelOllamaSurface() override;

    // Puts the surface into the right column's and the results dock's Ollama slots.
    static void install();

    // The header's status line for the model's state.
    static QString statusText(const CorvelOllamaSurfaceModel& model);

    CorvelOllamaSurfaceModel& model() const { return *m_model; }
    CorvelOllamaModelLists* lists() const { return m_lists; }
    QLabel* statusLabel() const { return m_status; }
    CorvelIconButton* refreshButton() const { return m_refresh; }
    QWidget* onboarding() const { return m_onboarding; }
    QSplitter* panes() const { return m_split; }
    QPushButton* useInAssistantButton() const { return m_useInAssistant; }
    QPushButton* downloadOllamaButton() const { return m_downloadOllama; }
    QPushButton* checkAgainButton() const { return m_checkAgain; }
    QWidget* detailPlaceholder() const { return m_placeholder; }
    // The detail rows' value labels, in the rows' order.
    QList<QLabel*> detailValues() const { return m_detailValues; }
    QLabel* detailName() const { return m_detailName; }
    // Whether the title block stands side by side (else the button is below).
    bool titleBlockIsSideBySide() const;
    bool onboardingButtonsSideBySide() const;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* makeHeader();
    QWidget* makeOnboarding();
    QWidget* makeDetailPane();
    void refresh();
    void refreshDetail();
    void arrangeForWidth();

    CorvelNativeWorkspaceModel& m_workspace;
    CorvelInk m_ink;
    CorvelToolSurfaceLayout m_layout;
    std::unique_ptr<CorvelOllamaSurfaceModel> m_model;
    QLabel* m_icon = nullptr;
    QLabel* m_status = nullptr;
    CorvelSpinner* m_spinner = nullptr;
    CorvelIconButton* m_refresh = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_onboarding = nullptr;
    QBoxLayout* m_onboardingButtons = nullptr;
    QPushButton* m_downloadOllama = nullptr;
    QPushButton* m_checkAgain = nullptr;
    QSplitter* m_split = nullptr;
    CorvelOllamaModelLists* m_lists = nullptr;
    QStackedWidget* m_detail = nullptr;
    QWidget* m_placeholder = nullptr;
    QBoxLayout* m_titleBlock = nullptr;
    QLabel* m_detailName = nullptr;
    QLabel* m_detailSize = nullptr;
    QList<QLabel*> m_detailValues;
    QPushButton* m_useInAssistant = nullptr;
    QWidget* m_detailContent = nullptr;
};
