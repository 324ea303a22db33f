#pragma once

#include <QObject>
#include <QSet>
#include <QString>

#include "CorvelWorkspacePanelID.h"

class CorvelUserDefaults;

// Which workspace panels are hidden: one application-wide setting, shared by
// every project window and kept in the user defaults. Callers change the set
// and then call save(); every window observes the one shared instance.
class CorvelWorkspacePanelVisibilityStore : public QObject {
    Q_OBJECT
public:
    static inline const QString defaultsKey = QStringLiteral("Corvel.NativeWorkspace.HiddenPanels");

    // The process-wide instance over the standard user defaults; made (and
    // loaded) on first use, never released.
    static CorvelWorkspacePanelVisibilityStore& shared();

    // A store over `defaults`, loaded at once (shared() uses the standard ones).
    explicit CorvelWorkspacePanelVisibilityStore(CorvelUserDefaults& defaults, QObject* parent = nullptr);

    const QSet<CorvelWorkspacePanelID>& hiddenPanels() const { return m_hiddenPanels; }
    void setHiddenPanels(const QSet<CorvelWorkspacePanelID>& panels);
    // Hide and show one panel; not persisted until save().
    void insert(CorvelWorkspacePanelID panel);
    void remove(CorvelWorkspacePanelID panel);
    bool contains(CorvelWorkspacePanelID panel) const { return m_hiddenPanels.contains(panel); }

    // Writes the set as its raw values, sorted ascending, replacing what was stored.
    void save();

Q_SIGNALS:
    void hiddenPanelsChanged();

private:
    void load();

    CorvelUserDefaults& m_defaults;
    QSet<CorvelWorkspacePanelID> m_hiddenPanels;
};
