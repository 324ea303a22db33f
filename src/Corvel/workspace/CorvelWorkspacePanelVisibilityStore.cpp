/*
 * Holds the set of hidden workspace panels and keeps it in the user defaults as an array of raw
 * panel names. Construction calls load(), which converts entries of older builds, fills the set
 * and writes it back when it met an older entry or unhid the Project panel. The later setters
 * change memory alone and emit hiddenPanelsChanged() when the set really differs, so a change
 * outlives the process only if save() follows.
 */
#include "CorvelWorkspacePanelVisibilityStore.h"

#include "CorvelUserDefaults.h"

#include <algorithm>

namespace {

// Older builds stored the execution surfaces themselves.
const QStringList kLegacyEntries = {QStringLiteral("run"), QStringLiteral("debug"), QStringLiteral("console")};

}  // namespace

CorvelWorkspacePanelVisibilityStore& CorvelWorkspacePanelVisibilityStore::shared()
{
    static auto* instance = new CorvelWorkspacePanelVisibilityStore(CorvelUserDefaults::standard());
    return *instance;
}

CorvelWorkspacePanelVisibilityStore::CorvelWorkspacePanelVisibilityStore(CorvelUserDefaults& defaults, QObject* parent)
    : QObject(parent), m_defaults(defaults)
{
    load();
}

void CorvelWorkspacePanelVisibilityStore::load()
{
    const QStringList stored = m_defaults.stringArray(defaultsKey).value_or(QStringList());

    QStringList names;
    int legacyFound = 0;
    for (const QString& legacy : kLegacyEntries) {
        legacyFound += stored.contains(legacy) ? 1 : 0;
    }
    // Older names are left out whatever their count: stored run and debug give legacyFound 2, not
    // 3, so both vanish and no execution entry is added.
    for (const QString& name : stored) {
        if (!kLegacyEntries.contains(name)) {
            names.append(name);
        }
    }
    // The Execution panel is hidden only when all three of its surfaces were.
    if (legacyFound == kLegacyEntries.size()) {
        names.append(QStringLiteral("execution"));
    }

    for (const QString& name : names) {
        // A name that matches no panel is skipped, so the next save() drops it from the defaults.
        if (const auto panel = CorvelWorkspacePanelID::fromRawValue(name)) {
            m_hiddenPanels.insert(*panel);
        }
    }
    if (legacyFound > 0) {
        save();
    }
    // The Project panel never stays hidden across a launch.
    if (m_hiddenPanels.remove(CorvelWorkspacePanelID::project)) {
        save();
    }
}

void CorvelWorkspacePanelVisibilityStore::setHiddenPanels(const QSet<CorvelWorkspacePanelID>& panels)
{
    if (panels == m_hiddenPanels) {
        return;
    }
    m_hiddenPanels = panels;
    Q_EMIT hiddenPanelsChanged();
}

void CorvelWorkspacePanelVisibilityStore::insert(CorvelWorkspacePanelID panel)
{
    if (m_hiddenPanels.contains(panel)) {
        return;
    }
    m_hiddenPanels.insert(panel);
    Q_EMIT hiddenPanelsChanged();
}

void CorvelWorkspacePanelVisibilityStore::remove(CorvelWorkspacePanelID panel)
{
    if (m_hiddenPanels.remove(panel)) {
        Q_EMIT hiddenPanelsChanged();
    }
}

void CorvelWorkspacePanelVisibilityStore::save()
{
    QStringList names;
    for (const CorvelWorkspacePanelID& panel : m_hiddenPanels) {
        names.append(panel.rawValue());
    }
    // QSet iterates in no fixed order; sorting gives equal sets the same stored array.
    std::sort(names.begin(), names.end());
    m_defaults.setValue(defaultsKey, names);
}

#include "moc_CorvelWorkspacePanelVisibilityStore.cpp"
