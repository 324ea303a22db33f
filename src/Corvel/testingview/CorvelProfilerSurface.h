#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QUrl>

#include <optional>

#include "CorvelResultsSurfaceFrame.h"
#include "CorvelTestingState.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

// The profile's shown entries as list rows, with the project folder their
// location texts are made against.
class CorvelProfilerRows : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setEntries(const QList<CorvelProfilerEntry>& entries, const QUrl& projectURL);
    const QList<CorvelProfilerEntry>& entries() const { return m_entries; }
    const QUrl& projectURL() const { return m_projectURL; }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_entries.size()); }
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<CorvelProfilerEntry> m_entries;
    QUrl m_projectURL;
};

// A profile row: the function over its location, then calls, self and
// cumulative time in columns that line up with the header's, and a
// separator line below.
class CorvelProfilerRowDelegate : public QStyledItemDelegate {
public:
    static constexpr int rowHeight = 29;
    static constexpr int callsWidth = 64;
    static constexpr int selfWidth = 72;
    static constexpr int cumulativeWidth = 82;
    static constexpr int spacing = 8;
    static constexpr int padding = 9;

    explicit CorvelProfilerRowDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The Profiler surface of the results dock: the last cProfile run of the
// active run configuration as a searchable, sortable table of call sites,
// narrowed to the project's own files by default, with its raw output and
// the run. The tab, the search text, the filter and the order are its own
// state (kept while it is on screen); the run and its results belong to
// the workspace model.
class CorvelProfilerSurface : public CorvelResultsSurfaceFrame {
    Q_OBJECT
public:
    enum class Sort { cumulative, total, calls };
    static QString sortRawValue(Sort sort);
    static std::optional<Sort> sortFromRawValue(const QString& raw);
    static QList<Sort> allSorts() { return {Sort::cumulative, Sort::total, Sort::calls}; }

    // Folders whose files never count as the project's own.
    static const QStringList& excludedPathComponents();

    CorvelProfilerSurface(CorvelNativeWorkspaceModel& model, const CorvelInk& ink, QWidget* parent = nullptr);

    // The table's rows: entries kept by the project filter and the search,
    // in a stable sort by the chosen key, largest first.
    static QList<CorvelProfilerEntry> visibleEntries(const QList<CorvelProfilerEntry>& entries, const QUrl& projectURL,
                                                     const QString& searchText, bool projectFilesOnly, Sort sort);
    static bool entryPrecedes(const CorvelProfilerEntry& a, const CorvelProfilerEntry& b, Sort sort);
    // The file's path, with "." and ".." segments removed, lies below the
    // project folder.
    static bool isProjectFile(const QString& file, const QUrl& projectURL);
    // The file relative to the project when it is written below it, then
    // ":" and the line.
    static QString locationText(const CorvelProfilerEntry& entry, const QUrl& projectURL);
    static QString headerSummary(std::optional<double> duration, qint64 totalCalls);
    // "%.3fs" from a second on, else "%.1fms"; C locale, no grouping.
    static QString formattedDuration(double seconds);
    // "12", or "12/3" when some calls were recursive.
    static QString formattedCalls(const CorvelProfilerEntry& entry);
    static QString rawOutputText(const QString& output, std::optional<double> duration, bool hasEntries);

    // Opens a project file's call site at its line; other rows do nothing.
    void openCallSite(const CorvelProfilerEntry& entry);

    const QString& searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    bool projectFilesOnly() const { return m_projectFilesOnly; }
    void setProjectFilesOnly(bool on);
    Sort sort() const { return m_sort; }
    void setSort(Sort sort);

    // The parts (for tests).
    QListView* list() const { return m_list; }
    CorvelProfilerRows* rows() const { return m_rows; }
    QWidget* tablePage() const { return m_table; }
    QLineEdit* searchField() const { return m_search; }
    QCheckBox* projectFilesBox() const { return m_projectFilesBox; }
    QComboBox* sortPicker() const { return m_sortPicker; }
    QLabel* summaryLabel() const { return m_summary; }
    QPushButton* runButton() const { return m_run; }

protected:
    void refresh() override;

private:
    QWidget* makeTablePage();
    void runProfiler();

    QString m_searchText;
    bool m_projectFilesOnly = true;
    Sort m_sort = Sort::cumulative;

    CorvelProfilerRows* m_rows = nullptr;
    QWidget* m_table = nullptr;
    QListView* m_list = nullptr;
    QLineEdit* m_search = nullptr;
    QCheckBox* m_projectFilesBox = nullptr;
    QComboBox* m_sortPicker = nullptr;
    QLabel* m_summary = nullptr;
    QPushButton* m_run = nullptr;
};
