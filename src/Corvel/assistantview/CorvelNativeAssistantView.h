#pragma once

#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

#include "CorvelAssistantProviding.h"
#include "CorvelInk.h"

class CorvelAssistantChip;
class CorvelAssistantReviewSheet;
class CorvelElidedLabel;
class CorvelNativeAssistantModel;
class CorvelNativeWorkspaceModel;
class CorvelPanelHeader;
class CorvelThemedScrollView;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// The assistant panel of a project window's right column: a face over the
// workspace's assistant model. From top to bottom: the optional title, the
// header (provider, model and mode chips, the actions menu, the status), the
// transcript of cards, the review banner while proposals wait, and the
// composer. It keeps only which reply was copied last; the conversation,
// the prompt and the proposals live in the model.
class CorvelNativeAssistantView : public QWidget {
    Q_OBJECT
public:
    CorvelNativeAssistantView(CorvelNativeWorkspaceModel& workspace, bool showsTitle, QWidget* parent = nullptr);
    ~CorvelNativeAssistantView() override;

    // At launch: the workspace's assistant model factory and the right
    // column's assistant slot (its own title hidden).
    static void install();
    // Opens the AI-provider settings on a provider ("Configure Provider");
    // the application installs it.
    static std::function<void(CorvelAssistantProviderID)>& openAIProviderSettings();

    CorvelNativeAssistantModel& model() const { return *m_model; }
    // Widgets the tests and the screenshot code reach.
    CorvelAssistantChip* providerChip() const { return m_providerChip; }
    CorvelAssistantChip* modelChip() const { return m_modelChip; }
    CorvelAssistantChip* modeChip() const { return m_modeChip; }
    QToolButton* actionsButton() const { return m_actions; }
    QPushButton* reviewBanner() const { return m_banner; }
    QPlainTextEdit* promptField() const { return m_prompt; }
    QPushButton* sendButton() const { return m_send; }
    QPushButton* stopButton() const { return m_stop; }
    CorvelElidedLabel* statusLabel() const { return m_statusText; }
    QWidget* statusDot() const { return m_statusDot; }
    QWidget* emptyState() const { return m_emptyState; }
    const std::optional<QUuid>& copiedEntryID() const { return m_copiedEntryID; }
    // The card of an entry, by its id.
    QWidget* card(const QUuid& id) const { return m_cards.value(id); }
    // The sheet the banner opened last, while it is open.
    CorvelAssistantReviewSheet* reviewSheet() const;
    // The banner's action: the review of the pending proposals.
    void openReview();
    void copyEntry(const QUuid& id);
    static inline const QColor connectedGreen = QColor::fromRgb(74, 222, 128);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Card;
    void buildHeader(QVBoxLayout* layout);
    void buildComposer(QVBoxLayout* layout);
    void refresh();
    // Everything drawn in the theme's palette, drawn again in `m_ink`.
    void applyInk();
    void refreshEntry(int index);
    void syncCards();
    void scrollToEnd();
    void fitPrompt();
    void sendPrompt();

    QPointer<CorvelNativeWorkspaceModel> m_workspace;
    CorvelNativeAssistantModel* m_model = nullptr;
    CorvelInk m_ink;
    bool m_showsTitle = false;
    std::optional<QUuid> m_copiedEntryID;
    std::optional<QUrl> m_lastSelectedFile;

    CorvelPanelHeader* m_title = nullptr;
    CorvelAssistantChip* m_providerChip = nullptr;
    CorvelAssistantChip* m_modelChip = nullptr;
    CorvelAssistantChip* m_modeChip = nullptr;
    QMenu* m_modelMenu = nullptr;
    QToolButton* m_actions = nullptr;
    QAction* m_refreshAction = nullptr;
    QAction* m_manageAction = nullptr;
    QWidget* m_statusDot = nullptr;
    CorvelElidedLabel* m_statusText = nullptr;
    CorvelThemedScrollView* m_scroll = nullptr;
    QWidget* m_transcript = nullptr;
    QVBoxLayout* m_transcriptLayout = nullptr;
    QWidget* m_emptyState = nullptr;
    QHash<QUuid, QWidget*> m_cards;
    QList<QUuid> m_cardOrder;
    QPushButton* m_banner = nullptr;
    QLabel* m_bannerText = nullptr;
    QLabel* m_notice = nullptr;
    QPlainTextEdit* m_prompt = nullptr;
    CorvelElidedLabel* m_fileLabel = nullptr;
    QPushButton* m_send = nullptr;
    QPushButton* m_stop = nullptr;
    QTimer m_silentRefresh;
    QPointer<CorvelAssistantReviewSheet> m_sheet;
    bool m_updatingPrompt = false;
};
