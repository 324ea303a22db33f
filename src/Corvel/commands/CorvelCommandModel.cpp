/*
 * Holds the flat list of command items and answers which of them belong directly in a given menu.
 * Adding items first strips the reserved find key from the whole list and then announces the
 * change, so listeners read settled shortcuts. Submenus need no declaration of their own: itemsIn
 * derives them from the paths of the items inside. The context's two workspace lookups are here
 * too.
 */
#include "CorvelCommandModel.h"

#include "CorvelNativeWorkspaceModel.h"
#include "CorvelWorkspaceRegistry.h"

#include <algorithm>

CorvelNativeWorkspaceModel* CorvelCommandContext::focusedWorkspace() const
{
    return workspace.data();
}

CorvelNativeWorkspaceModel* CorvelCommandContext::activeWorkspace() const
{
    if (CorvelNativeWorkspaceModel* active = CorvelWorkspaceRegistry::shared().activeWorkspace())
        return active;
    return workspace.data();
}

CorvelCommandModel& CorvelCommandModel::shared()
{
    static CorvelCommandModel model;
    return model;
}

CorvelCommandModel::CorvelCommandModel(QObject* parent)
    : QObject(parent)
{
}

void CorvelCommandModel::add(const QList<CorvelCommandItem>& items)
{
    m_items.append(items);
    if (!m_updatingFindShortcuts) {
        m_updatingFindShortcuts = true;
        // Runs over the whole list, before itemsChanged makes the bars rebuild from it. The flag
        // keeps a nested call from starting another pass.
        updateFindShortcuts(m_items);
        m_updatingFindShortcuts = false;
    }
    Q_EMIT itemsChanged();
}

const CorvelCommandItem* CorvelCommandModel::item(const QString& id) const
{
    // With duplicate ids the one added first wins. The pointer leads into m_items, so it must not
    // be kept across a later add().
    const auto found = std::find_if(m_items.cbegin(), m_items.cend(), [&](const CorvelCommandItem& item) { return item.id == id; });
    return found == m_items.cend() ? nullptr : &*found;
}

QList<CorvelCommandItem> CorvelCommandModel::itemsIn(const QStringList& menuPath) const
{
    QList<CorvelCommandItem> direct;
    QStringList submenusSeen;
    for (const CorvelCommandItem& item : m_items) {
        if (item.menuPath == menuPath) {
            direct.append(item);
        } else if (item.menuPath.size() > menuPath.size() && item.menuPath.mid(0, menuPath.size()) == menuPath) {
            // A fixed submenu shows where its first item was added.
            const QString submenu = item.menuPath.at(menuPath.size());
            if (submenusSeen.contains(submenu))
                continue;
            submenusSeen.append(submenu);
            const bool declared = std::any_of(m_items.cbegin(), m_items.cend(), [&](const CorvelCommandItem& other) {
                return other.kind == CorvelCommandItem::Kind::submenu && other.menuPath == menuPath && other.title == submenu;
            });
            // A declared submenu enters the list through the first branch; a holder as well would
            // show it twice.
            if (declared)
                continue;
            // The holder has no id and no rule, so it is enabled by itself, and it takes the group
            // of the first item found inside.
            CorvelCommandItem holder;
            holder.kind = CorvelCommandItem::Kind::submenu;
            holder.menuPath = menuPath;
            holder.group = item.group;
            holder.title = submenu;
            direct.append(holder);
        }
    }
    std::stable_sort(direct.begin(), direct.end(),
                     [](const CorvelCommandItem& a, const CorvelCommandItem& b) { return a.group < b.group; });
    return direct;
}

void CorvelCommandModel::updateFindShortcuts(QList<CorvelCommandItem>& items)
{
    for (CorvelCommandItem& item : items) {
        if (item.platformAction != useSelectionForFind)
            continue;
        // Ctrl+E and Ctrl+Shift+E are removed, while a sequence of two strokes beginning with
        // Ctrl+E stays.
        item.shortcuts.removeIf([](const QKeySequence& keys) {
            if (keys.count() != 1)
                return false;
            const QKeyCombination combination = keys[0];
            return combination.key() == Qt::Key_E && combination.keyboardModifiers().testFlag(Qt::ControlModifier);
        });
    }
}

void CorvelCommandModel::invalidate()
{
    Q_EMIT invalidated();
}

#include "moc_CorvelCommandModel.cpp"
