#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QStyledItemDelegate>

#include "CorvelResultsSurfaceFrame.h"
#include "CorvelTestingState.h"

class QMenu;

// The test results as list rows, in the run's order. A new publication that
// only adds results at the end inserts those rows; any other change resets.
class CorvelTestResultRows : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setResults(const QList<CorvelTestCaseResult>& results);
    const QList<CorvelTestCaseResult>& results() const { return m_results; }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_results.size()); }
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<CorvelTestCaseResult> m_results;
};

// A result row, 26 points high: the status symbol, the name over its file,
// the duration and the status word.
class CorvelTestResultDelegate : public QStyledItemDelegate {
public:
    static constexpr int rowHeight = 26;

    CorvelTestResultDelegate(const CorvelInk& ink, QObject* parent) : QStyledItemDelegate(parent), m_ink(ink) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    CorvelInk m_ink;
};

// The Tests surface of the results dock: the last pytest run's results
// (flat, in run order), its summary and raw output, and the runs of all,
// the failed or one test. It keeps only the tab; runs, results and output
// belong to the workspace model.
class CorvelTestsSurface : public CorvelResultsSurfaceFrame {
    Q_OBJECT
public:
    struct Summary {
        qsizetype total = 0;
        qsizetype passed = 0;
        qsizetype failed = 0;
        bool operator==(const Summary&) const = default;
    };

    CorvelTestsSurface(CorvelNativeWorkspaceModel& model, const CorvelInk& ink, QWidget* parent = nullptr);

    static QString statusSymbol(const QString& status);
    static QColor statusColour(const QString& status, const CorvelInk& ink);
    // The counts follow the states' outcomes (CorvelTestStates), as the marks do.
    static Summary summary(const QList<CorvelTestCaseResult>& results);
    // Two fraction digits in the user's locale, then "s".
    static QString durationText(double seconds);
    // Where a row opens: the project folder plus the result's file, and its
    // line or 1.
    static std::pair<QUrl, qint64> location(const QUrl& projectURL, const CorvelTestCaseResult& result);

    // The parts (for tests).
    QListView* list() const { return m_list; }
    CorvelTestResultRows* rows() const { return m_rows; }
    QLabel* totalLabel() const { return m_total; }
    QLabel* passedLabel() const { return m_passed; }
    QLabel* failedLabel() const { return m_failed; }
    QLabel* exitLabel() const { return m_exit; }
    QPushButton* rerunFailedButton() const { return m_rerunFailed; }
    QPushButton* runButton() const { return m_run; }
    CorvelResultsOutputView* liveOutputView() const { return m_liveOutput; }
    // The row's context menu: "Run <name>".
    QMenu* makeContextMenu(int row);
    void openResult(int row);

protected:
    void refresh() override;

private:
    void runAll();

    CorvelTestResultRows* m_rows = nullptr;
    QListView* m_list = nullptr;
    CorvelResultsOutputView* m_liveOutput = nullptr;
    QLabel* m_total = nullptr;
    QLabel* m_passed = nullptr;
    QLabel* m_failed = nullptr;
    QLabel* m_exit = nullptr;
    QPushButton* m_rerunFailed = nullptr;
    QPushButton* m_run = nullptr;
};
