/*
 * Builds a page of check boxes, one for each panel whose tool button can appear, and ties them to
 * the shared visibility store. The store holds the hidden panels, so a checked box means that its
 * panel is absent from the store. Toggling a box edits the store and saves it; in the other
 * direction, hiddenPanelsChanged runs showStore, which sets the boxes from the store with their
 * signals blocked. The store is thus the one source of truth, and the boxes hold no state of their
 * own.
 */
#include "ZVKPreferenceWorkspaceView.h"

#include "CorvelPreferenceForm.h"
#include "CorvelSymbols.h"
#include "CorvelWorkspacePanelVisibilityStore.h"

#include <QCheckBox>
#include <QPushButton>
#include <QVBoxLayout>

// The order here is the order of the check boxes on the page. A panel listed in neither this list
// nor resultsDockPanels gets no box, and checkbox() returns null for it.
const QList<CorvelWorkspacePanelID>& ZVKPreferenceWorkspaceView::leftSidebarPanels()
{
    static const QList<CorvelWorkspacePanelID> panels{CorvelWorkspacePanelID::project,   CorvelWorkspacePanelID::search,
                                                      CorvelWorkspacePanelID::commit,    CorvelWorkspacePanelID::learn,
                                                      CorvelWorkspacePanelID::structure, CorvelWorkspacePanelID::bookmarks};
    return panels;
}

const QList<CorvelWorkspacePanelID>& ZVKPreferenceWorkspaceView::resultsDockPanels()
{
    static const QList<CorvelWorkspacePanelID> panels{
        CorvelWorkspacePanelID::execution, CorvelWorkspacePanelID::tests,    CorvelWorkspacePanelID::coverage,
        CorvelWorkspacePanelID::profiler,  CorvelWorkspacePanelID::terminal, CorvelWorkspacePanelID::problems,
        CorvelWorkspacePanelID::packages,  CorvelWorkspacePanelID::services, CorvelWorkspacePanelID::ollama,
        CorvelWorkspacePanelID::gitLog};
    return panels;
}

ZVKPreferenceWorkspaceView::ZVKPreferenceWorkspaceView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ZVKPreferenceWorkspaceView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* form = new CorvelPreferenceForm(this);
    layout->addWidget(form);
    QWidget* content = form->content();
    CorvelWorkspacePanelVisibilityStore& store = CorvelWorkspacePanelVisibilityStore::shared();

    QVBoxLayout* intro = form->addSection(QString(), QStringLiteral("intro"));
    intro->addWidget(CorvelPreferenceForm::text(tr("Choose which tool buttons appear in every project window."), 13,
                                                false, content));
    intro->addWidget(CorvelPreferenceForm::caption(tr("This is a global setting. The open panel, panel sizes, and "
                                                      "collapsed state remain specific to each project."),
                                                   content));

    // Runs only inside the constructor, so capturing the local form and content by reference is
    // sound. The toggled handler below outlives the constructor and therefore captures just this
    // and a copy of panel.
    const auto addBoxes = [&](const QString& title, const QString& name, const QList<CorvelWorkspacePanelID>& panels) {
        QVBoxLayout* rows = form->addSection(title, name);
        for (CorvelWorkspacePanelID panel : panels) {
            auto* box = new QCheckBox(panel.title(), content);
            box->setObjectName(QStringLiteral("panel-") + panel.rawValue());
            box->setIcon(CorvelSymbols::icon(CorvelWorkspacePanelID::systemImage(panel), 13,
                                             CorvelPreferenceColours::primary(), CorvelPreferenceColours::secondary()));
            rows->addWidget(box);
            // showStore and checkbox() find the boxes through this list, so a box left out of it
            // would never be refreshed from the store. The widget itself is owned by its Qt
            // parent.
            m_boxes.append({panel, box});
            connect(box, &QCheckBox::toggled, this, [this, panel](bool on) {
                CorvelWorkspacePanelVisibilityStore& store = CorvelWorkspacePanelVisibilityStore::shared();
                // showStore disables this box for the user, so the branch answers a change made
                // from code. It returns before the store is touched and puts the box back to what
                // the store says.
                if (panel == CorvelWorkspacePanelID::project && !on) {
                    // The file navigator's button cannot be hidden.
                    showStore();
                    return;
                }
                // The sense is inverted because the store lists hidden panels: checking the box
                // for search removes search from the store, and unchecking it inserts it.
                if (on)
                    store.remove(panel);
                else
                    store.insert(panel);
                store.save();
            });
        }
    };
    addBoxes(QStringLiteral("Left Sidebar"), QStringLiteral("leftSidebar"), leftSidebarPanels());
    addBoxes(QStringLiteral("Results Dock"), QStringLiteral("resultsDock"), resultsDockPanels());

    QVBoxLayout* right = form->addSection(tr("Right Sidebar"), QStringLiteral("rightSidebar"));
    right->addWidget(new CorvelSymbolLabel(QStringLiteral("wand.and.stars"), tr("AI Assistant"), 13,
                                           CorvelPreferenceColours::primary(), content));
    right->addWidget(CorvelPreferenceForm::caption(
        tr("The AI Assistant is part of every project window and can be collapsed from that window."), content));

    QVBoxLayout* restore = form->addSection(QString(), QStringLiteral("restore"));
    m_restore = new QPushButton(tr("Restore Defaults"), content);
    restore->addLayout(CorvelPreferenceForm::row(
        CorvelPreferenceForm::text(tr("Restore the recommended tool buttons."), 13, false, content), m_restore));
    connect(m_restore, &QPushButton::clicked, this, [] {
        CorvelWorkspacePanelVisibilityStore& store = CorvelWorkspacePanelVisibilityStore::shared();
        // An empty hidden set makes every panel visible. The boxes are not touched here; they
        // follow when the store emits hiddenPanelsChanged, which is connected to showStore below.
        store.setHiddenPanels({});
        store.save();
    });

    connect(&store, &CorvelWorkspacePanelVisibilityStore::hiddenPanelsChanged, this,
            &ZVKPreferenceWorkspaceView::showStore);
    // The boxes start out unchecked, so this first call gives them the stored state. It has to
    // come after both addBoxes calls, since it covers just the boxes already in m_boxes.
    showStore();
}

QCheckBox* ZVKPreferenceWorkspaceView::checkbox(CorvelWorkspacePanelID panel) const
{
    for (const auto& [candidate, box] : m_boxes)
        if (candidate == panel)
            return box;
    return nullptr;
}

// Sets every box from the store, whatever it showed before, so it can be called at any time and
// repeated without effect.
void ZVKPreferenceWorkspaceView::showStore()
{
    const CorvelWorkspacePanelVisibilityStore& store = CorvelWorkspacePanelVisibilityStore::shared();
    for (const auto& [panel, box] : std::as_const(m_boxes)) {
        // Without the blocker, setChecked would emit toggled, and the handler would write the
        // value just read back into the store and save it. The blocker lasts for one pass of the
        // loop, so each box gets its signals back straight away.
        const QSignalBlocker quiet(box);
        box->setChecked(!store.contains(panel));
        if (panel == CorvelWorkspacePanelID::project)
            box->setEnabled(false);
    }
}

#include "moc_ZVKPreferenceWorkspaceView.cpp"
