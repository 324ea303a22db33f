#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QStyledItemDelegate>

#include "CorvelResultsSurfaceFrame.h"
#include "CorvelTestingState.h"

class CorvelEditorEngineManager;
class QCheckBox;

// The coverage report's entries as list rows, in the report's order.
class CorvelCoverageRows : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setEntries(const QList<CorvelCoverageEntry>& entries);
    const QList<CorvelCoverageEntry>& entries() const { return m_entries; }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_entries.size()); }
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QList<CorvelCoverageEntry> m_entries;
};

// A report row, 24 points high: the symbol, the file, the missed count, a
// bar and the percentage in the percent colour, and the missed lines.
class CorvelCoverageRowDelegate : public QStyledItemDelegate {
public:
    static constexpr int rowHeight = 24;
    // The fixed columns after the flexible space.
    static constexpr int barWidth = 64;
    static constexpr int percentWidth = 35;
    static constexpr int missingWidth = 90;

    CorvelCoverageRowDelegate(const CorvelInk& ink, QObject* parent) : QStyledItemDelegate(parent), m_ink(ink) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    CorvelInk m_ink;
};

// The Coverage surface of the results dock: the last coverage report as a
// table with its summary and raw output, the run, and the switch for the
// coverage marks in the native editor. It keeps only the tab; the run, the
// report and the marks' switch belong to the workspace model.
class CorvelCoverageSurface : public CorvelResultsSurfaceFrame {
    Q_OBJECT
public:
    CorvelCoverageSurface(CorvelNativeWorkspaceModel& model, CorvelEditorEngineManager& engineManager,
                          const CorvelInk& ink, QWidget* parent = nullptr);

    // Green from 80, gold from 50, red below.
    static QColor percentColour(qint64 percent, const CorvelInk& ink);
    // "Project coverage · 87%", "Current file coverage · 87%", or
    // "Coverage" without a "TOTAL" entry.
    static QString summaryTitle(const QList<CorvelCoverageEntry>& entries, bool isCurrentFile);
    // The first line of the first missed range or branch arc, else 1.
    static qint64 firstMissingLine(const QString& missingLines);
    // The file an entry names: an absolute path as it is, else inside the project.
    static QUrl entryURL(const QUrl& projectURL, const CorvelCoverageEntry& entry);

    // Measures the whole project through its tests when it has test files,
    // else the current file.
    void runCoverage();
    void openEntry(const CorvelCoverageEntry& entry);

    // The parts (for tests).
    QListView* list() const { return m_list; }
    CorvelCoverageRows* rows() const { return m_rows; }
    QLabel* summaryLabel() const { return m_summary; }
    QPushButton* runButton() const { return m_run; }
    QCheckBox* editorToggle() const { return m_toggle; }
    QLabel* editorCaption() const { return m_caption; }

protected:
    void refresh() override;

private:
    CorvelEditorEngineManager* m_engines = nullptr;
    CorvelCoverageRows* m_rows = nullptr;
    QListView* m_list = nullptr;
    QLabel* m_summary = nullptr;
    QPushButton* m_run = nullptr;
    QCheckBox* m_toggle = nullptr;
    QLabel* m_caption = nullptr;
};
