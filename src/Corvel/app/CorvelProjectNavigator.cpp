/*
 * Fills a tree widget from the workspace model's file tree and sends activated files back to the
 * model. A tree change rebuilds all the items, carrying the expanded folders over by path, while a
 * document change just moves the current item. The path stored on each item ties these together:
 * it is the key for expansion, for selection and for opening.
 */
#include "CorvelProjectNavigator.h"

#include <QStyle>

#include "CorvelNativeWorkspaceModel.h"

#include <QFileIconProvider>
#include <QHeaderView>

namespace {
// Both roles are stored on column 0; addNode writes them, and the other methods read them back
// from there.
constexpr int kPathRole = Qt::UserRole;
constexpr int kDirectoryRole = Qt::UserRole + 1;
}  // namespace

CorvelProjectNavigator::CorvelProjectNavigator(CorvelNativeWorkspaceModel& model, QWidget* parent)
    : QTreeWidget(parent)
    , m_model(&model)
{
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setObjectName(QStringLiteral("projectNavigator"));
    connect(&model, &CorvelNativeWorkspaceModel::treeChanged, this, &CorvelProjectNavigator::rebuild);
    connect(&model, &CorvelNativeWorkspaceModel::documentsChanged, this, &CorvelProjectNavigator::selectCurrentFile);
    connect(this, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        if (!m_model || item->data(0, kDirectoryRole).toBool())
            return;
        m_model->openFile(QUrl::fromLocalFile(item->data(0, kPathRole).toString()));
    });
    // One click opens a file; where the style already activates on a single
    // click, the click is not forwarded, so the file is asked for once.
    connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        if (!style()->styleHint(QStyle::SH_ItemView_ActivateItemOnSingleClick, nullptr, this))
            Q_EMIT itemActivated(item, 0);
    });
    rebuild();
}

void CorvelProjectNavigator::rebuild()
{
    if (!m_model)
        return;
    // Keep what the user opened across rebuilds.
    QSet<QString> expanded;
    // The iterator also visits items under collapsed parents, so a folder left open inside a
    // closed one is remembered too. This has to run before clear() deletes the items.
    for (QTreeWidgetItemIterator it(this); *it; ++it)
        if ((*it)->isExpanded())
            expanded.insert((*it)->data(0, kPathRole).toString());
    // Roots are opened by themselves when the tree had no items before. On later rebuilds a root
    // the user collapsed stays collapsed, because its path is missing from `expanded`.
    const bool firstFill = topLevelItemCount() == 0;

    setUpdatesEnabled(false);
    clear();
    for (const CorvelFileNode& root : m_model->tree().roots) {
        addNode(nullptr, root, expanded);
        if (firstFill && topLevelItemCount() > 0)
            topLevelItem(topLevelItemCount() - 1)->setExpanded(true);
    }
    setUpdatesEnabled(true);
    selectCurrentFile();
}

// Adds the node and then its children depth first, so items keep the model's order. A null parent
// makes a top-level item.
void CorvelProjectNavigator::addNode(QTreeWidgetItem* parent, const CorvelFileNode& node, const QSet<QString>& expanded)
{
    static const QFileIconProvider icons;
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    item->setText(0, node.name());
    item->setData(0, kPathRole, node.path);
    item->setData(0, kDirectoryRole, node.isDirectory);
    item->setIcon(0, icons.icon(node.isDirectory ? QFileIconProvider::Folder : QFileIconProvider::File));
    if (node.children)
        for (const CorvelFileNode& child : *node.children)
            addNode(item, child, expanded);
    if (expanded.contains(node.path))
        item->setExpanded(true);
}

void CorvelProjectNavigator::selectCurrentFile()
{
    // With no selected file, or one that is not in the tree, the current item is left as it is.
    if (!m_model || !m_model->selectedFileURL())
        return;
    const QString path = m_model->selectedFileURL()->toLocalFile();
    for (QTreeWidgetItemIterator it(this); *it; ++it) {
        if ((*it)->data(0, kPathRole).toString() == path) {
            // Following the model must not look like a choice by the user, so the tree's own
            // signals are held back while the current item moves.
            const QSignalBlocker block(this);
            setCurrentItem(*it);
            return;
        }
    }
}

#include "moc_CorvelProjectNavigator.cpp"
