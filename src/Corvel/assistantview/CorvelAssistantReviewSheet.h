#pragma once

#include <QDialog>
#include <QList>

#include <functional>

#include "CorvelAssistantEditProposal.h"

class QPlainTextEdit;

// The review of edit proposals: a window-modal sheet on the panel's window
// with the summary, the user's request, a warning for files the request did
// not name, and the whole local diff. "Apply Changes" (the default) calls
// the apply action; any other end of the sheet calls the reject action.
class CorvelAssistantReviewSheet : public QDialog {
    Q_OBJECT
public:
    // Shows the sheet and returns at once; nothing for an empty list.
    static CorvelAssistantReviewSheet* present(const QList<CorvelAssistantEditProposal>& proposals, QWidget* window,
                                               std::function<void()> onApply, std::function<void()> onReject);

    const CorvelAssistantReviewTexts& texts() const { return m_texts; }
    QPushButton* applyButton() const { return m_apply; }
    QPushButton* rejectButton() const { return m_reject; }
    QPlainTextEdit* diffView() const { return m_diff; }

private:
    CorvelAssistantReviewSheet(CorvelAssistantReviewTexts texts, QWidget* window);

    CorvelAssistantReviewTexts m_texts;
    QPushButton* m_apply = nullptr;
    QPushButton* m_reject = nullptr;
    QPlainTextEdit* m_diff = nullptr;
};
