#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QMenu;

// One row of a menu as data: menus are built from a description of the
// state each time they open, never kept up to date by hand.
struct CorvelMenuRow {
    enum class Kind { action, separator, submenu, section };

    Kind kind = Kind::action;
    QString title;
    QString symbol;                // a symbol name; empty for none
    bool enabled = true;
    std::optional<bool> checked;   // absent: the row carries no check mark
    std::function<void()> action;  // an enabled row without one does nothing
    QList<CorvelMenuRow> rows;     // of a submenu or a section

    static CorvelMenuRow item(const QString& title, const QString& symbol, std::function<void()> action,
                              bool enabled = true, std::optional<bool> checked = std::nullopt);
    static CorvelMenuRow separator();
    static CorvelMenuRow submenu(const QString& title, const QString& symbol, QList<CorvelMenuRow> rows);
    // Rows under a heading in the same menu.
    static CorvelMenuRow section(const QString& title, QList<CorvelMenuRow> rows);
};

// The rows of a menu for the state at the moment it opens.
using CorvelMenuDescription = std::function<QList<CorvelMenuRow>()>;

namespace CorvelMenuRows {
// The rows as shown: no separator first, last or twice in a row, and no
// submenu or section without rows.
QList<CorvelMenuRow> tidied(const QList<CorvelMenuRow>& rows);
// Replaces the menu's actions with the rows (tidied). A row's action runs
// after the menu has closed.
void fill(QMenu* menu, const QList<CorvelMenuRow>& rows);
// Fills the menu from `description` every time it is about to show.
void attach(QMenu* menu, CorvelMenuDescription description);
}  // namespace CorvelMenuRows
