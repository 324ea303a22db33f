#pragma once

#include <QAbstractButton>
#include <QKeySequence>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <optional>

#include "CorvelInk.h"
#include "CorvelMenuRows.h"
#include "CorvelWorkspaceLayoutIdentifiers.h"
#include "CorvelWorkspaceState.h"

class CorvelIconButton;
class CorvelNativeWorkspaceModel;
struct CorvelGitWorkingTreeDiffState;
class QAction;
class QHBoxLayout;
class QMenu;
class QScrollArea;

// What the editor tab bar shows, as pure rules over the model's documents,
// editor and version-control slices.
namespace CorvelTabBarRules {

struct Tab {
    QUrl url;
    QString title;  // the last path component
    bool selected = false;
    // Only the selected tab shows the buffer's unsaved edits.
    bool dirtyMark = false;
    bool operator==(const Tab&) const = default;
};

struct ModeButton {
    CorvelEditorViewMode mode = CorvelEditorViewMode::editor;
    QString symbol;
    QString title;
    QKeySequence shortcut;
    // The title, two spaces and the binding in the desktop's form.
    QString help;
    bool enabled = true;
    bool current = false;
    bool operator==(const ModeButton&) const = default;
};

struct Compare {
    bool active = false;  // the diff pane is on for the selected file
    QString accessibleName;
    bool operator==(const Compare&) const = default;
};

struct Bar {
    QList<Tab> tabs;
    QList<ModeButton> modes;
    std::optional<Compare> compare;  // only while the selected file has a Git change
    bool operator==(const Bar&) const = default;
};

inline const QString fileSymbol = QStringLiteral("chevron.left.forwardslash.chevron.right");
inline const QString closeTabHelp = QStringLiteral("Close tab");
inline const QString compareHelp = QStringLiteral("Compare with HEAD");
inline const QString optionsHelp = QStringLiteral("Tab options");
inline const QString closeAllTitle = QStringLiteral("Close All Tabs");

// Both standardized, then equal.
bool isSelected(const QUrl& tab, const std::optional<QUrl>& selected);
// A file is selected and its extension, lower-cased, can be previewed.
bool previewable(const std::optional<QUrl>& selected);
// The diff pane's state refers to the selected file.
bool diffShown(const CorvelGitWorkingTreeDiffState& diff, const std::optional<QUrl>& selected);
// Control-Command-N of the desktop's menus: Command is Ctrl, Control is Meta.
QKeySequence modeShortcut(CorvelEditorViewMode mode);
QList<ModeButton> modeButtons(const std::optional<QUrl>& selected, CorvelEditorViewMode current);
QList<Tab> tabs(const QList<QUrl>& openFiles, const std::optional<QUrl>& selected, bool isDirty);
Bar describe(const CorvelNativeWorkspaceModel& model);

// A tab's context menu and the options menu.
QList<CorvelMenuRow> tabMenu(CorvelNativeWorkspaceModel& model, const QUrl& url);
QList<CorvelMenuRow> optionsMenu(CorvelNativeWorkspaceModel& model);
// Asks each open file, in tab order, to close (a dirty selected one asks).
void closeAllTabs(CorvelNativeWorkspaceModel& model);

}  // namespace CorvelTabBarRules

// One tab: the file symbol, the name and the selected file's dirty dot, with
// its close button. Click opens the file; the context menu offers Local
// History and closing.
class CorvelEditorTab : public QAbstractButton {
    Q_OBJECT
public:
    CorvelEditorTab(const CorvelInk& ink, QWidget* parent = nullptr);
    void setTab(const CorvelTabBarRules::Tab& tab);
    const CorvelTabBarRules::Tab& tab() const { return m_tab; }
    void setInk(const CorvelInk& ink);
    CorvelIconButton* closeButton() const { return m_close; }
    QSize sizeHint() const override;

Q_SIGNALS:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CorvelTabBarRules::Tab m_tab;
    CorvelInk m_ink;
    CorvelIconButton* m_close = nullptr;
};

// A 22 × 20 toggle of the trailing group: gold with a gold tile when on.
class CorvelTabBarToggle : public QAbstractButton {
    Q_OBJECT
public:
    CorvelTabBarToggle(const QString& symbol, const CorvelInk& ink, QWidget* parent = nullptr);
    void setOn(bool on);
    bool isOn() const { return m_on; }
    void setInk(const CorvelInk& ink);
    QString symbol() const { return m_symbol; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    CorvelInk m_ink;
    bool m_on = false;
};

// The strip above the editor, 28 points high: one tab per open file, then
// the view-mode toggles, Compare with HEAD and the tab options menu of the
// selected file. It keeps no state: it follows the documents, editor and
// version-control slices and changes its tabs in place (a tab is made or
// dropped only when the open files change). Every control calls the model.
class CorvelNativeTabBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 28;

    CorvelNativeTabBar(CorvelNativeWorkspaceModel& model, const CorvelInk& ink, QWidget* parent = nullptr);

    void setInk(const CorvelInk& ink);
    const CorvelTabBarRules::Bar& shown() const { return m_shown; }
    QList<CorvelEditorTab*> tabWidgets() const { return m_tabs; }
    CorvelTabBarToggle* modeButton(CorvelEditorViewMode mode) const;
    CorvelTabBarToggle* compareButton() const { return m_compare; }
    CorvelIconButton* optionsButton() const { return m_options; }
    QMenu* optionsMenu() const { return m_optionsMenu; }
    // The window-wide keys of the view modes.
    QList<QAction*> modeActions() const { return m_modeActions; }
    // A tab's context menu, filled for it.
    QMenu* makeTabMenu(const QUrl& url, QWidget* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void syncTabs(const QList<CorvelTabBarRules::Tab>& tabs);
    // Brings the selected tab into view once the events queued now are done.
    void scrollToSelectedLater();

    CorvelNativeWorkspaceModel& m_model;
    CorvelInk m_ink;
    CorvelTabBarRules::Bar m_shown;
    QScrollArea* m_scroll = nullptr;
    QHBoxLayout* m_tabRow = nullptr;
    QList<CorvelEditorTab*> m_tabs;
    QList<CorvelTabBarToggle*> m_modes;
    QList<QAction*> m_modeActions;
    CorvelTabBarToggle* m_compare = nullptr;
    CorvelIconButton* m_options = nullptr;
    QMenu* m_optionsMenu = nullptr;
    QPointer<CorvelEditorTab> m_scrolledTo;
};
