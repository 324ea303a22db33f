#pragma once

#include <QKeySequence>
#include <QList>
#include <QPointer>
#include <QWidget>

#include "CorvelInk.h"
#include "CorvelRunLine.h"

class CorvelActionEmptyState;
class CorvelNativeWorkspaceModel;
class CorvelRecoveryCard;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedLayout;
class QTimer;
class QVariantAnimation;

// The Run surface of the results dock: the run's output as coloured,
// selectable lines that follow the end while they grow, the input row of a
// pending prompt, the running bar with Stop, the finish line, and the empty
// and recovery states. It owns no run state: everything comes from the
// model's run slice, and its buttons call the model's actions.
class CorvelRunSurface : public QWidget {
    Q_OBJECT
public:
    CorvelRunSurface(CorvelNativeWorkspaceModel* model, const CorvelInk& ink, QWidget* parent = nullptr);
    // Redraws in another theme's ink.
    void setInk(const CorvelInk& ink);

    // What the surface shows now (for tests and accessibility).
    bool showsEmptyState() const;
    bool showsInputRow() const;
    bool showsRunningBar() const;
    CorvelActionEmptyState* emptyState() const { return m_emptyState; }
    CorvelRecoveryCard* recoveryCard() const;
    // The output page's parts, made by the first call at the latest.
    QPlainTextEdit* outputView() const;
    QLineEdit* inputField() const;
    const QList<CorvelRunLine>& displayedLines() const { return m_lines; }
    QString runningText() const;
    QString promptText() const;
    QString noticeText() const;
    // A change of the model waits to be shown (the surface redraws at most
    // every 33 ms while a run streams).
    bool hasPendingRefresh() const;
    // The colour a line kind is drawn in.
    static QColor colour(CorvelRunLine::Kind kind);
    // The key of Run in the project window; the empty state names it.
    static QKeySequence runShortcut();

private:
    void applyCanvas();
    void applyOutputCanvas();
    void buildOutputPage();
    CorvelRunSurface& withOutputPage() const;
    void scheduleRefresh();
    void refresh();
    void refreshEmptyState();
    void refreshOutput();
    // Changes the shown lines into `lines` where they differ; false when
    // nothing of the old lines is kept (then they are rebuilt).
    bool updateLinesInPlace(const QList<CorvelRunLine>& lines);
    void rebuildLines(const QList<CorvelRunLine>& lines);
    void refreshRunningSection();
    void scrollToEnd();
    QFont outputFont() const;

    QPointer<CorvelNativeWorkspaceModel> m_model;
    CorvelInk m_ink;

    QStackedLayout* m_pages = nullptr;
    CorvelActionEmptyState* m_emptyState = nullptr;
    QWidget* m_outputPage = nullptr;
    QPlainTextEdit* m_output = nullptr;
    CorvelRecoveryCard* m_recovery = nullptr;
    QLabel* m_notice = nullptr;
    QWidget* m_inputRow = nullptr;
    QLabel* m_prompt = nullptr;
    QLineEdit* m_inputField = nullptr;
    QWidget* m_runningBar = nullptr;
    QWidget* m_indicator = nullptr;
    QVariantAnimation* m_fade = nullptr;
    QLabel* m_runningLabel = nullptr;

    QTimer* m_refreshTimer = nullptr;
    QList<CorvelRunLine> m_lines;
    // What the last refresh saw, for the scroll rules.
    QString m_lastOutput;
    qsizetype m_lastSegmentCount = -1;
    qint64 m_lastSegmentTail = -2;
    bool m_lastRunning = false;
    int m_lastScrollToken = 0;
    bool m_outputShown = false;
    std::optional<QString> m_lastPrompt;
};
