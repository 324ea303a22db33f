// The project tree: rebuilding it off the main thread, its filter and the
// path helpers.
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelNativeWorkspaceModel_p.h"

#include "CorvelGitController.h"
#include "CorvelProjectSetupController.h"
#include "CorvelProjectStore.h"
#include "CorvelProjectStructureScanner.h"
#include "CorvelProjectTreeBuilder.h"
#include "CorvelRunController.h"

#include <QCoro/QCoroFuture>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>


struct CorvelNativeWorkspaceModel::Private::TreeWalkResult {
    CorvelFileNode root;
    CorvelProjectStructure structure;
};

void CorvelNativeWorkspaceModel::reloadProjectTree()
{
    if (const auto date = CorvelWorkspaceFiles::modificationDate(d->m_projectURL.toLocalFile())) {
        d->m_knownDirectoryDates.insert(d->m_projectURL, *date);
    } else {
        d->m_knownDirectoryDates.remove(d->m_projectURL);
    }
    // The stored configurations at once; the detected entry point follows
    // with the walk.
    d->m_runs->refreshToolbarRunConfigurations();
    d->m_git->projectReloaded();
    // The walk and the structure scan run on a worker; a reload asked for
    // while one runs is done once more when it ends.
    if (d->m_treeReloading) {
        d->m_treeReloadPending = true;
        return;
    }
    d->walkProjectTree();
}

QCoro::Task<> CorvelNativeWorkspaceModel::Private::walkProjectTree()
{
    const QPointer<CorvelNativeWorkspaceModel> self(&q);
    m_treeReloading = true;
    do {
        m_treeReloadPending = false;
        const QString root = m_projectURL.toLocalFile();
        const QUrl projectURL = m_projectURL;
        const std::shared_ptr<const CorvelProjectStructureScanner> scanner = CorvelProjectStructureScanner::shared();
        const quint64 generation = m_projectSetup->beginStructureScan();
        QFuture<TreeWalkResult> walking = QtConcurrent::run([root, projectURL, scanner] {
            TreeWalkResult result;
            result.root = CorvelProjectTreeBuilder::build(root);
            result.structure = scanner->inspect(projectURL);
            return result;
        });
        const TreeWalkResult result = co_await walking;
        if (!self) {
            co_return;
        }
        // The toolbar's detected entry point comes from the structure
        // scanned with the tree, never from a walk on this thread.
        m_projectSetup->adoptWalkedStructure(generation, result.structure);
        m_runs->refreshToolbarRunConfigurations();
        makeProjectNeedSnapshot();
        q.updateTree([&](CorvelWorkspaceTreeState& tree) {
            tree.roots = {result.root};
            ++tree.treeReloadToken;
            tree.projectTestFileCount = result.structure.testFileCount;
        });
    } while (m_treeReloadPending);
    m_treeReloading = false;
}

QList<CorvelFileNode> CorvelNativeWorkspaceModel::filteredRoots() const
{
    if (d->m_tree.searchText.isEmpty()) {
        return d->m_tree.roots;
    }
    QList<CorvelFileNode> kept;
    for (const CorvelFileNode& node : d->m_tree.roots) {
        if (auto filtered = CorvelProjectTreeBuilder::filteredNode(node, d->m_tree.searchText)) {
            kept.append(std::move(*filtered));
        }
    }
    return kept;
}

