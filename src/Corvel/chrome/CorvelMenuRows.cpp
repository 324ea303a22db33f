/*
 * Builds menus from rows held as data. attach() hooks a description to a menu's aboutToShow
 * signal; at that moment fill() empties the menu, tidies the described rows and hands them to
 * addRows(). Submenus go back through fill() with a menu of their own, while sections are added to
 * the menu already being filled.
 */
#include "CorvelMenuRows.h"

#include "CorvelInk.h"
#include "CorvelSymbols.h"

#include <QCoreApplication>
#include <QMenu>
#include <QTimer>

namespace {

// Menu icons are drawn like text of the menu's size.
constexpr qreal kMenuSymbolPoints = 13;

QIcon rowIcon(const QString& symbol)
{
    return CorvelSymbols::icon(symbol, kMenuSymbolPoints, CorvelWhite::at(CorvelWhite::primary),
                               CorvelWhite::at(CorvelWhite::tertiary));
}

}  // namespace

CorvelMenuRow CorvelMenuRow::item(const QString& title, const QString& symbol, std::function<void()> action,
                                  bool enabled, std::optional<bool> checked)
{
    CorvelMenuRow row;
    row.title = title;
    row.symbol = symbol;
    row.action = std::move(action);
    row.enabled = enabled;
    row.checked = checked;
    return row;
}

CorvelMenuRow CorvelMenuRow::separator()
{
    CorvelMenuRow row;
    row.kind = Kind::separator;
    return row;
}

CorvelMenuRow CorvelMenuRow::submenu(const QString& title, const QString& symbol, QList<CorvelMenuRow> rows)
{
    CorvelMenuRow row;
    row.kind = Kind::submenu;
    row.title = title;
    row.symbol = symbol;
    row.rows = std::move(rows);
    return row;
}

CorvelMenuRow CorvelMenuRow::section(const QString& title, QList<CorvelMenuRow> rows)
{
    // Same data as a submenu without a symbol; only the kind differs, and with it how addRows()
    // shows the rows.
    CorvelMenuRow row = submenu(title, {}, std::move(rows));
    row.kind = Kind::section;
    return row;
}

namespace CorvelMenuRows {

QList<CorvelMenuRow> tidied(const QList<CorvelMenuRow>& rows)
{
    QList<CorvelMenuRow> result;
    for (const CorvelMenuRow& row : rows) {
        if (row.kind == CorvelMenuRow::Kind::separator) {
            // Compares with the rows kept so far, not with the input, so separators on both sides
            // of a dropped submenu also shrink to one.
            if (!result.isEmpty() && result.last().kind != CorvelMenuRow::Kind::separator) {
                result.append(row);
            }
            continue;
        }
        if (row.kind == CorvelMenuRow::Kind::submenu || row.kind == CorvelMenuRow::Kind::section) {
            CorvelMenuRow submenu = row;
            // Tidied before the test for emptiness, so a submenu holding nothing but separators or
            // empty submenus is dropped too.
            submenu.rows = tidied(row.rows);
            if (!submenu.rows.isEmpty()) {
                result.append(submenu);
            }
            continue;
        }
        result.append(row);
    }
    // Separator, A, separator, empty submenu, separator has become A, separator by now; this
    // leaves just A.
    while (!result.isEmpty() && result.last().kind == CorvelMenuRow::Kind::separator) {
        result.removeLast();
    }
    return result;
}

// Appends the (tidied) rows to the menu.
static void addRows(QMenu* menu, const QList<CorvelMenuRow>& rows)
{
    for (const CorvelMenuRow& row : rows) {
        switch (row.kind) {
        case CorvelMenuRow::Kind::separator:
            menu->addSeparator();
            break;
        case CorvelMenuRow::Kind::submenu: {
            QMenu* submenu = menu->addMenu(row.title);
            if (!row.symbol.isEmpty()) {
                submenu->setIcon(rowIcon(row.symbol));
            }
            submenu->setEnabled(row.enabled);
            fill(submenu, row.rows);
            break;
        }
        case CorvelMenuRow::Kind::section:
            menu->addSection(row.title);
            // Not fill(), which would clear the rows already added to this same menu.
            addRows(menu, row.rows);
            break;
        case CorvelMenuRow::Kind::action: {
            QAction* action = menu->addAction(row.title);
            if (!row.symbol.isEmpty()) {
                action->setIcon(rowIcon(row.symbol));
            }
            action->setEnabled(row.enabled);
            // Tests whether a value is present, not the value: false gives an unchecked mark,
            // absent gives no mark at all.
            if (row.checked) {
                action->setCheckable(true);
                action->setChecked(*row.checked);
            }
            if (row.enabled && row.action) {
                // A copy, because `row` refers into a list that may be gone when the action is
                // triggered. The timer holds its own copy as well, so the call still runs if the
                // menu is deleted in between.
                const std::function<void()> run = row.action;
                // After the menu has closed: the action may change or remove
                // the view that owns the menu.
                QObject::connect(action, &QAction::triggered, QCoreApplication::instance(),
                                 [run] { QTimer::singleShot(0, QCoreApplication::instance(), run); });
            }
            break;
        }
        }
    }
}

void fill(QMenu* menu, const QList<CorvelMenuRow>& rows)
{
    menu->clear();
    addRows(menu, tidied(rows));
}

void attach(QMenu* menu, CorvelMenuDescription description)
{
    // The menu is also the context object, so the connection and the description it holds end with
    // the menu. An empty description gives an empty menu. Attaching twice keeps both connections:
    // both fill the menu, and the rows of the later one remain.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, description = std::move(description)] {
        fill(menu, description ? description() : QList<CorvelMenuRow>{});
    });
}

}  // namespace CorvelMenuRows
