#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

#include "CorvelAssistantEditProposal.h"
#include "CorvelAssistantProjectAction.h"
#include "CorvelAssistantReviewSheet.h"

class CorvelAssistantViewController;
class CorvelNativeWorkspaceModel;

// The classic assistant panel of a project window, in a tool window of its
// own that the View menu's "Classic Assistant" shows. The window hands the
// panel the workspace's context (project, the editor's file, its text and
// selection, a short overview), reviews a proposed edit with the review
// sheet and writes it through the workspace, and runs an approved project
// action through the workspace's own operations.
class CorvelClassicAssistantWindow : public QWidget {
    Q_OBJECT
public:
    static inline const QString commandID = QStringLiteral("view.classicAssistant");
    static inline const QString commandTitle = QStringLiteral("Classic Assistant");

    // Adds the command; once per process.
    static void install();
    // The project window's classic assistant, made on first use, shown and
    // raised.
    static CorvelClassicAssistantWindow* showIn(QWidget* projectWindow, CorvelNativeWorkspaceModel& workspace);

    // The workspace's context for the next request; none once the workspace
    // has gone.
    static QCoro::Task<std::optional<CorvelAssistantContext>> workspaceContext(
        QPointer<CorvelNativeWorkspaceModel> workspace);
    // A few lines about the project: its name, folder, run target and
    // top-level items.
    static QString projectOverview(const CorvelNativeWorkspaceModel& workspace);

    CorvelAssistantViewController* panel() const { return m_panel; }
    CorvelAssistantReviewSheet* reviewSheet() const { return m_reviewSheet; }
    QMessageBox* actionApproval() const { return m_actionApproval; }
    bool isApplying() const { return m_applying; }

private:
    CorvelClassicAssistantWindow(QWidget* projectWindow, CorvelNativeWorkspaceModel& workspace);

    void reviewEdit(const CorvelAssistantEditProposal& proposal);
    QCoro::Task<> applyEdit(CorvelAssistantEditProposal proposal);
    void reviewProjectAction(const CorvelAssistantProjectActionProposal& proposal);
    void runProjectAction(const CorvelAssistantProjectActionProposal& proposal);

    QPointer<CorvelNativeWorkspaceModel> m_workspace;
    CorvelAssistantViewController* m_panel = nullptr;
    QPointer<CorvelAssistantReviewSheet> m_reviewSheet;
    QPointer<QMessageBox> m_actionApproval;
    bool m_applying = false;
};
