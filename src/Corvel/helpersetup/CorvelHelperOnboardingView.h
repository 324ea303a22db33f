#pragma once

#include <QDialog>
#include <QPointer>

#include "CorvelHelperSetupFlow.h"
#include "CorvelInk.h"

class QLabel;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QToolButton;
class CorvelSpinner;
class CorvelThemedScrollView;

// The helper set-up sheet: a window-modal dialog over its presenter's
// window, drawing the flow's state (header, the explanation, what the
// helper adds, privacy, the set-up steps, messages, and the footer with the
// primary action). It changes its widgets in place on every change of the
// flow, and owns the flow. Escape and the window's close button call the
// presenter's `onClose`; the presenter ends the sheet (`dismiss`).
class CorvelHelperOnboardingView : public QDialog {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 620;
    static constexpr int bodyHeightWithProject = 500;
    static constexpr int bodyHeightWithoutProject = 420;

    // The system colours the sheet names.
    static QColor colour(CorvelHelperSetupSheetContent::Colour colour);

    CorvelHelperOnboardingView(CorvelHelperSetupFlow* flow, const CorvelInk& ink, QWidget* parent);

    CorvelHelperSetupFlow& flow() const { return *m_flow; }
    // The uninstall confirmation while it is shown.
    QMessageBox* uninstallConfirmation() const { return m_confirmation; }
    CorvelThemedScrollView* body() const { return m_body; }
    // Closes the sheet without calling `onClose` (the presenter ended it).
    void dismiss();

public Q_SLOTS:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    class Panel;
    class StepRow;
    class MessageRow;

    void build();
    void apply();
    void updateConfirmation(bool showing);

    CorvelHelperSetupFlow* m_flow;
    CorvelInk m_ink;
    bool m_closed = false;
    bool m_refreshedOnShow = false;

    QLabel* m_headerIcon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    CorvelSpinner* m_busy = nullptr;
    CorvelThemedScrollView* m_body = nullptr;
    QToolButton* m_privacyToggle = nullptr;
    QLabel* m_privacyText = nullptr;
    StepRow* m_helperStep = nullptr;
    QPushButton* m_checkForUpdate = nullptr;
    QWidget* m_downloadProgress = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QLabel* m_progressPercent = nullptr;
    QWidget* m_verifying = nullptr;
    MessageRow* m_installerStatus = nullptr;
    MessageRow* m_installerError = nullptr;
    StepRow* m_environmentStep = nullptr;
    StepRow* m_dependenciesStep = nullptr;
    Panel* m_readyBanner = nullptr;
    QLabel* m_failedBanner = nullptr;
    MessageRow* m_operationMessage = nullptr;
    MessageRow* m_operationError = nullptr;
    QPushButton* m_checkAgain = nullptr;
    QPushButton* m_uninstall = nullptr;
    QPushButton* m_close = nullptr;
    QPushButton* m_primary = nullptr;
    QLabel* m_primaryTag = nullptr;
    QPointer<QMessageBox> m_confirmation;
};
