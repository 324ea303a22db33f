#pragma once

#include "CorvelCommandItem.h"

#include <QObject>

// The application's command set: every item of every menu, added once by
// the subsystem that owns it. Menu bars read it; whatever a rule reads calls
// `invalidate()` when it changes, so titles and enabled states (and with them
// the keys of disabled items) follow the state, not only when a menu opens.
// Main thread only.
class CorvelCommandModel : public QObject {
    Q_OBJECT
public:
    static CorvelCommandModel& shared();
    explicit CorvelCommandModel(QObject* parent = nullptr);

    void add(const QList<CorvelCommandItem>& items);
    const QList<CorvelCommandItem>& items() const { return m_items; }
    // The item named `id`; nullptr when there is none.
    const CorvelCommandItem* item(const QString& id) const;
    // The items directly in the menu at `menuPath` (fixed submenus once, as
    // the first item naming them), ordered by group, then as added.
    QList<CorvelCommandItem> itemsIn(const QStringList& menuPath) const;

    // Something a rule or a dynamic title reads has changed.
    void invalidate();

    // The standard item that puts the selection into the search field
    // gives up Ctrl+E (whatever other modifiers it has) to the
    // application's own commands, wherever it is and however often it is
    // added; every other item keeps its keys. `add` runs it on the list.
    static inline const QString useSelectionForFind = QStringLiteral("useSelectionForFind");
    static void updateFindShortcuts(QList<CorvelCommandItem>& items);

Q_SIGNALS:
    void itemsChanged();
    void invalidated();

private:
    QList<CorvelCommandItem> m_items;
    bool m_updatingFindShortcuts = false;
};
