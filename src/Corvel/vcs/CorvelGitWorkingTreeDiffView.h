#pragma once

#include <QAbstractScrollArea>
#include <QWidget>

#include <functional>

#include "CorvelGitState.h"
#include "CorvelInk.h"

class CorvelElidedLabel;
class CorvelIconButton;
class CorvelSpinner;
class CorvelSplitter;
class QLabel;
class QStackedWidget;

// The rows of a loaded diff, painted as they scroll into view at 20 points
// each: the left cell, a clear 7-point gap, the right cell.
class CorvelDiffRowsView : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int rowHeight = 20;
    // Characters of a line a cell draws at most: a megabyte-long line is
    // cut before it is measured.
    static constexpr int shownPrefix = 512;

    explicit CorvelDiffRowsView(QWidget* parent = nullptr);
    void setDiff(CorvelSharedDiff diff);
    void setWidths(double left, double right);
    const CorvelSharedDiff& diff() const { return m_diff; }
    // The rows drawn in the viewport now.
    std::pair<qsizetype, qsizetype> visibleRows() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateScrollRange();
    void paintCell(QPainter& painter, const QRect& cell, const std::optional<int>& line,
                   const std::optional<QString>& text, bool changed, const QColor& accent) const;

    CorvelSharedDiff m_diff;
    double m_left = 0;
    double m_right = 0;
};

// A diff state shown: a status panel while it loads or when it failed, two
// aligned panes of numbered lines with a draggable divider once loaded, and
// an optional header bar naming the diff with its counts and a close button.
class CorvelGitWorkingTreeDiffView : public QWidget {
    Q_OBJECT
public:
    // The widths of the panes for an offered width, with the stored left
    // width (0 or less: not set yet).
    struct Geometry {
        double content = 0;       // C
        double half = 0;
        double least = 0;         // P
        double greatestLeft = 0;  // Q
        double left = 0;          // L
        double right = 0;         // R
        bool operator==(const Geometry&) const = default;
    };
    static Geometry geometry(double offeredWidth, double leftPaneWidth);

    CorvelGitWorkingTreeDiffView(const CorvelInk& ink, QString title, QString originalTitle, QString workingTitle,
                                 bool showsHeader, QWidget* parent = nullptr);

    void setState(const CorvelGitWorkingTreeDiffState& state);
    const CorvelGitWorkingTreeDiffState& state() const { return m_state; }
    void setClose(std::function<void()> close) { m_close = std::move(close); }
    void setInk(const CorvelInk& ink);

    double leftPaneWidth() const { return m_leftPaneWidth; }
    // What is shown (for tests and accessibility).
    QWidget* header() const { return m_header; }
    CorvelElidedLabel* headerPath() const { return m_path; }
    QLabel* removedCount() const { return m_removed; }
    QLabel* addedCount() const { return m_added; }
    CorvelIconButton* closeButton() const { return m_closeButton; }
    QLabel* statusTitle() const { return m_statusTitle; }
    QLabel* statusDetail() const { return m_statusDetail; }
    CorvelSpinner* spinner() const { return m_spinner; }
    QWidget* statusPanel() const { return m_status; }
    QWidget* twoPane() const { return m_twoPane; }
    CorvelDiffRowsView* rowsView() const { return m_rows; }
    CorvelSplitter* divider() const { return m_divider; }
    CorvelElidedLabel* originalColumnPath() const { return m_originalPath; }
    CorvelElidedLabel* workingColumnPath() const { return m_workingPath; }
    QLabel* statusSymbol() const { return m_statusSymbol; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutPanes();
    void showStatus(bool loading, const QString& title, const QString& detail);

    CorvelInk m_ink;
    QString m_title;
    CorvelGitWorkingTreeDiffState m_state;
    std::function<void()> m_close;
    double m_leftPaneWidth = 0;

    QWidget* m_header = nullptr;
    QLabel* m_headerSymbol = nullptr;
    CorvelElidedLabel* m_path = nullptr;
    QLabel* m_removed = nullptr;
    QLabel* m_added = nullptr;
    CorvelIconButton* m_closeButton = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_empty = nullptr;
    QWidget* m_status = nullptr;
    CorvelSpinner* m_spinner = nullptr;
    QLabel* m_statusSymbol = nullptr;
    QLabel* m_statusTitle = nullptr;
    QLabel* m_statusDetail = nullptr;
    QWidget* m_twoPane = nullptr;
    QWidget* m_columnHeader = nullptr;
    QWidget* m_originalColumn = nullptr;
    QWidget* m_workingColumn = nullptr;
    CorvelElidedLabel* m_originalPath = nullptr;
    CorvelElidedLabel* m_workingPath = nullptr;
    CorvelDiffRowsView* m_rows = nullptr;
    CorvelSplitter* m_divider = nullptr;
};

namespace CorvelDiffColours {
QColor removed();  // the system red
QColor added();    // the system green
QColor addedCount();  // red 74, green 222, blue 128
}  // namespace CorvelDiffColours
