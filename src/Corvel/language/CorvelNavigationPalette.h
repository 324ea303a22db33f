#pragma once

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include "CorvelInk.h"
#include "CorvelWorkspaceValueTypes.h"

class CorvelNativeWorkspaceModel;
class CorvelNavigationPaletteKeyMonitor;
class CorvelNavigationPaletteModel;
class QLabel;
class QLineEdit;
class QListView;
class QProgressBar;

// The navigation palette's panel: the header with the mode's icon, the
// search field and the count (a progress bar while loading), the result
// list and the hint line; 620 × 391. It comes on screen focused, takes the
// up and down arrows of its window while shown (its key monitor), loads its
// items and refilters on every change of the field. Return opens the
// selected row, a click the clicked one, Escape closes.
class CorvelNavigationPalette : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 620;
    static constexpr int headerHeight = 44;
    static constexpr int listHeight = 320;
    static constexpr int hintHeight = 25;
    static constexpr int panelHeight = headerHeight + 1 + listHeight + 1 + hintHeight;
    static constexpr int cornerRadius = 10;
    static constexpr int rowHeight = 39;
    static constexpr int rowSpacing = 1;
    static constexpr int listPadding = 5;

    CorvelNavigationPalette(CorvelNativeWorkspaceModel& model, CorvelNavigationPaletteMode mode, const CorvelInk& ink,
                            QWidget* parent = nullptr);
    ~CorvelNavigationPalette() override;

    CorvelNavigationPaletteMode mode() const;
    CorvelNavigationPaletteModel& paletteModel() const { return *m_model; }
    QLineEdit* searchField() const { return m_field; }
    QListView* listView() const { return m_list; }
    QLabel* emptyLabel() const { return m_empty; }
    QLabel* countLabel() const { return m_count; }
    QProgressBar* progressIndicator() const { return m_progress; }
    bool hasKeyMonitor() const { return m_monitor != nullptr; }

    // Makes the palette take the whole window view's registration: the
    // layer over every project window and the menus' palette items. Once,
    // at launch.
    static void install();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void installArrowKeyMonitor();
    void removeArrowKeyMonitor();
    void updateList();
    void updateLoading();
    void scrollToSelection();

    CorvelInk m_ink;
    CorvelNavigationPaletteModel* m_model = nullptr;
    class Rows;
    Rows* m_rows = nullptr;
    QLineEdit* m_field = nullptr;
    QLabel* m_count = nullptr;
    QProgressBar* m_progress = nullptr;
    QListView* m_list = nullptr;
    QLabel* m_empty = nullptr;
    CorvelNavigationPaletteKeyMonitor* m_monitor = nullptr;
    bool m_started = false;
    QPixmap m_background;
};

// The layer over a project window's view while the model's
// `navigationPaletteMode` is set: black at 0.22 (a click on it closes the
// palette) with the palette 82 points from the top, built again for every
// mode. It follows its parent's size.
class CorvelNavigationPaletteOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr int topPadding = 82;
    static constexpr qreal dimming = 0.22;

    explicit CorvelNavigationPaletteOverlay(CorvelNativeWorkspaceModel& model, QWidget* parent = nullptr);

    CorvelNavigationPalette* palette() const { return m_palette; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    void sync();
    void place();

    CorvelNativeWorkspaceModel& m_model;
    QPointer<CorvelNavigationPalette> m_palette;
    QPointer<QWidget> m_focusBefore;
    QObject* m_watchedParent = nullptr;
};
