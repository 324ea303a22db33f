/*
 * Shows the project's files as a flat list of rows and turns clicks on them into open folders,
 * selections and opened files. A change in the workspace model leads to refresh(), which flattens
 * the filtered tree into m_rows; the list model and the delegate read those rows straight from the
 * panel. Mouse events on the list's viewport pass through eventFilter(), which finds the row under
 * the pointer and changes the panel's own selection and open state. Rows are replaced as a whole,
 * so a pointer to one holds only until the next refresh. When no rows are left, a page with
 * actions takes the list's place, except before the first tree load.
 */
#include "CorvelProjectPanel.h"

#include "CorvelActionEmptyState.h"
#include "CorvelDocumentDirtyTracker.h"
#include "CorvelFileURL.h"
#include "CorvelLocalBar.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelNavigatorGit.h"
#include "CorvelProjectFileOperations.h"
#include "CorvelProjectPanelDialogs.h"
#include "CorvelProjectRowLook.h"
#include "CorvelProjectTreeBuilder.h"
#include "CorvelSymbols.h"
#include "CorvelThemeManager.h"
#include "CorvelWorkspaceAlerts.h"

#include <QAbstractListModel>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QStyledItemDelegate>

namespace {

// The tree's own paths are standardized already (the model walks its
// standardized project folder), so a node's key and URL are its path.
const QString& nodeKey(const CorvelFileNode& node)
{
    return node.path;
}

QUrl nodeURL(const CorvelFileNode& node)
{
    return QUrl::fromLocalFile(node.path);
}

// The list of rows: no frame, no selection or focus of its own, the rows'
// padding above and below.
class TreeList : public QListView {
public:
    TreeList()
    {
        // setViewportMargins() is protected in QAbstractScrollArea, so the panel could not call it
        // on a plain QListView.
        setViewportMargins(0, CorvelProjectPanel::verticalPadding, 0, CorvelProjectPanel::verticalPadding);
    }
};

}  // namespace

// ---- Rows ------------------------------------------------------------------

QString CorvelProjectPanel::Row::id() const
{
    // An empty row has no node of its own, so its id comes from the folder above it: an open,
    // empty "/p/src" gives "/p/src/·empty". Ids stay comparable after the rows are rebuilt, which
    // row pointers do not.
    return kind == Kind::node ? node.path : parentID + QStringLiteral("/\u00B7empty");
}

// A view onto the panel's m_rows that keeps no copy. Whoever replaces m_rows must call reset()
// right after, or the list goes on with the old row count.
class CorvelProjectPanel::RowModel : public QAbstractListModel {
public:
    explicit RowModel(CorvelProjectPanel& panel) : QAbstractListModel(&panel), m_panel(panel) {}

    void reset()
    {
        // Nothing happens between the two calls because m_rows has been replaced already; they
        // only make the view drop its indexes and ask for everything again. No single-row insert
        // or remove is reported.
        beginResetModel();
        endResetModel();
    }
    int rowCount(const QModelIndex& parent) const override
    {
        return parent.isValid() ? 0 : int(m_panel.m_rows.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // m_rows is replaced just before reset(), so an index the view still holds can point past
        // the new end.
        if (!index.isValid() || index.row() >= m_panel.m_rows.size()) {
            return {};
        }
        const Row& row = m_panel.m_rows.at(index.row());
        if (row.kind == Row::Kind::empty) {
            switch (role) {
            case Qt::DisplayRole:
                return tr("Empty");
            case Qt::AccessibleTextRole:
                return tr("Empty folder");
            default:
                return {};
            }
        }
        const QString name = row.node.name();
        switch (role) {
        case Qt::DisplayRole:
            return name;
        case Qt::ToolTipRole:
        case Qt::AccessibleTextRole: {
            // The tooltip and the accessible text share one status, worked out on each request
            // from the model's present Git change and unsaved mark, so no dataChanged signal is
            // needed for it.
            const QString help = statusHelp(row.node);
            return role == Qt::ToolTipRole ? CorvelProjectRowLook::tooltip(name, help)
                                           : CorvelProjectRowLook::accessibilityLabel(name, help);
        }
        default:
            return {};
        }
    }

private:
    QString statusHelp(const CorvelFileNode& node) const
    {
        // A folder never shows a badge, so it spells out nothing.
        if (node.isDirectory || !m_panel.m_model) {
            return {};
        }
        return CorvelProjectRowLook::badge(CorvelNavigatorGit::change(*m_panel.m_model, nodeURL(node)),
                                           m_panel.hasUnsavedChanges(node), m_panel.m_ink)
            .statusHelp;
    }

    CorvelProjectPanel& m_panel;
};

// Paints a row from the panel's present state: selection, Git change, unsaved mark and ink are
// looked up at every paint and not stored in the row. A change in one of them therefore needs just
// a viewport update, no new rows.
class CorvelProjectPanel::RowDelegate : public QStyledItemDelegate {
public:
    explicit RowDelegate(CorvelProjectPanel& panel) : QStyledItemDelegate(&panel), m_panel(panel) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        // Every row has the same height, empty ones too; the list's setUniformItemSizes(true)
        // depends on that.
        return QSize(option.rect.width(), rowHeight);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (index.row() >= m_panel.m_rows.size()) {
            return;
        }
        const Row& row = m_panel.m_rows.at(index.row());
        // The same inset as in rowAt(), so the painted shape and the clickable area cover the same
        // width. Change both together.
        const QRectF frame = QRectF(option.rect).adjusted(rowPadding, 0, -rowPadding, 0);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (row.kind == Row::Kind::empty) {
            paintEmpty(*painter, frame, row.depth);
        } else {
            paintNode(*painter, frame, row, option.state.testFlag(QStyle::State_MouseOver));
        }
        painter->restore();
    }

private:
    void paintEmpty(QPainter& painter, const QRectF& frame, int depth) const
    {
        // The 18 is a file row's icon width and gap (13 + 5), so "Empty" starts exactly where a
        // file name at the same depth would.
        const qreal x = frame.left() + depth * depthIndent + leadingInset + 18;
        painter.setFont(CorvelChromeFonts::system(11.5));
        painter.setPen(CorvelWhite::at(CorvelWhite::tertiary));
        painter.drawText(QRectF(x, frame.top(), std::max<qreal>(0, frame.right() - 6 - x), frame.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, tr("Empty"));
    }

    void paintNode(QPainter& painter, const QRectF& frame, const Row& row, bool hovered) const
    {
        const CorvelInk& ink = m_panel.m_ink;
        const CorvelFileNode& node = row.node;
        const bool selected = m_panel.isSelected(node);
        const std::optional<CorvelExternalHelperClient::GitChange> change =
            m_panel.m_model ? CorvelNavigatorGit::change(*m_panel.m_model, nodeURL(node)) : std::nullopt;
        const bool unsaved = m_panel.hasUnsavedChanges(node);

        QPainterPath shape;
        shape.addRoundedRect(frame, 5, 5);
        // Selection wins over hover: a selected row keeps its stronger fill under the pointer.
        if (selected) {
            painter.fillPath(shape, corvelFaded(ink.palette.gold, 0.22));
        } else if (hovered) {
            painter.fillPath(shape, corvelFaded(ink.palette.gold, 0.1));
        }
        if (selected) {
            CorvelSelectionEdge::paint(painter, frame, ink, 2, 5);
        }

        qreal x = frame.left() + row.depth * depthIndent + leadingInset;
        const qreal middle = frame.center().y();
        if (node.isDirectory) {
            const QColor colour = selected ? ink.palette.gold : CorvelWhite::at(CorvelWhite::secondary);
            CorvelSymbols::paint(painter, QRectF(x, middle - 6.5, 10, 13),
                                 row.isOpen ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), 9,
                                 colour, QFont::DemiBold);
            // The chevron takes 10 and its gap 3 before the folder icon, so a folder's name starts
            // 31 after the indent (10 + 3 + 13 + 5) and a file's name 18 after it.
            x += 10 + 3;
            CorvelSymbols::paint(painter, QRectF(x, middle - 6.5, 13, 13), QStringLiteral("folder"), 11, colour);
        } else {
            CorvelSymbols::paint(painter, QRectF(x, middle - 6.5, 13, 13),
                                 CorvelProjectRowLook::fileSymbolName(node.name()), 11,
                                 CorvelProjectRowLook::fileIconColor(selected, node.name(), ink));
        }
        x += 13 + 5;

        // The badge is placed first and the name gets what is left. With the frame's right edge at
        // 200 and a badge 7 wide, the badge covers 187 to 194 and the name must end at 182;
        // without a badge it may run to 194.
        qreal nameRight = frame.right() - 6;
        if (!node.isDirectory && (unsaved || change)) {
            const CorvelProjectRowLook::Badge badge = CorvelProjectRowLook::badge(change, unsaved, ink);
            const QFont font = CorvelChromeFonts::monospaced(9, QFont::Bold);
            const qreal width = QFontMetricsF(font).horizontalAdvance(badge.text);
            painter.setFont(font);
            painter.setPen(badge.colour);
            const QRectF badgeFrame(nameRight - width, frame.top(), width, frame.height());
            painter.drawText(badgeFrame, Qt::AlignRight | Qt::AlignVCenter, badge.text);
            nameRight = badgeFrame.left() - 5;
        }
        const QFont font = CorvelChromeFonts::system(11.5, node.isDirectory ? QFont::Medium : QFont::Normal);
        painter.setFont(font);
        painter.setPen(CorvelProjectRowLook::nameColor(selected, unsaved, change.has_value(), ink));
        // In a very narrow panel the badge can pass the name's start; the width is held at 0 so
        // that it is not negative.
        const qreal width = std::max<qreal>(0, nameRight - x);
        // Cutting in the middle keeps both the beginning of the name and its extension readable.
        const QString name = QFontMetricsF(font).elidedText(node.name(), Qt::ElideMiddle, width);
        painter.drawText(QRectF(x, frame.top(), width, frame.height()), Qt::AlignLeft | Qt::AlignVCenter, name);
    }

    CorvelProjectPanel& m_panel;
};

// ---- The panel -------------------------------------------------------------

CorvelProjectPanel::CorvelProjectPanel(CorvelNativeWorkspaceModel& model, const CorvelInk& ink, QWidget* parent)
    : QWidget(parent)
    , m_model(&model)
    , m_ink(ink)
{
    setObjectName(QStringLiteral("projectPanel"));
    // The list and the empty state are created without a parent; adding them to this layout makes
    // them children of the panel, which then deletes them.
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);

    m_list = new TreeList;
    m_list->setObjectName(QStringLiteral("projectPanelRows"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setUniformItemSizes(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setMouseTracking(true);
    m_list->viewport()->setAttribute(Qt::WA_Hover);
    m_list->setAutoFillBackground(false);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    m_rowModel = new RowModel(*this);
    m_delegate = new RowDelegate(*this);
    m_list->setModel(m_rowModel);
    m_list->setItemDelegate(m_delegate);
    // A scroll area's mouse and context menu events arrive at its viewport, so the filter sits
    // there and not on the list itself.
    m_list->viewport()->installEventFilter(this);
    m_stack->addWidget(m_list);

    m_emptyState = new CorvelActionEmptyState;
    m_stack->addWidget(m_emptyState);

    const CorvelWorkspaceTreeState& tree = model.tree();
    // Taking over the present tokens means that the first treeChanged is not mistaken for a
    // request to collapse or reload. The open file is recorded for the same reason.
    m_treeCollapseToken = tree.treeCollapseToken;
    m_treeReloadToken = tree.treeReloadToken;
    m_editorFileURL = model.selectedFileURL();
    connect(&model, &CorvelNativeWorkspaceModel::treeChanged, this, &CorvelProjectPanel::modelTreeChanged);
    connect(&model, &CorvelNativeWorkspaceModel::documentsChanged, this, &CorvelProjectPanel::modelDocumentsChanged);
    // Badges and unsaved marks are drawn from the model at each paint. Of
    // the editor slice the rows show only whether the open file is unsaved,
    // so they are drawn again only when that turns, not on every key (a
    // repaint of the list repaints the cards behind it).
    connect(&model, &CorvelNativeWorkspaceModel::dirtyChanged, m_list->viewport(), qOverload<>(&QWidget::update));
    CorvelNavigatorGit::watch(model, m_list->viewport(), [viewport = m_list->viewport()] { viewport->update(); });
    connect(&CorvelThemeManager::shared(), &CorvelThemeManager::selectedThemeChanged, this,
            [this] { setInk(CorvelInk{CorvelThemeManager::shared().palette()}); });
    // Comes last because it uses the list, the row model and the empty state created above.
    refresh();
}

// The dialog's connections to the panel are cut before it is dismissed, so a signal sent while it
// closes cannot call into a panel that is being destroyed.
CorvelProjectPanel::~CorvelProjectPanel()
{
    if (m_dialogWindow) {
        m_dialogWindow->disconnect(this);
        m_dialogWindow->dismiss();
    }
}

void CorvelProjectPanel::setInk(const CorvelInk& ink)
{
    if (m_ink == ink) {
        return;
    }
    m_ink = ink;
    // The empty state receives its ink through setContent(), so a new ink has to go through
    // refresh(); the rows read m_ink when painted and need only the update below.
    refresh();
    m_list->viewport()->update();
}

QUrl CorvelProjectPanel::standardized(const QUrl& url)
{
    return CorvelDocumentDirtyTracker::standardized(url);
}

// The path form of a standardized URL, comparable with nodeKey().
QString CorvelProjectPanel::pathKey(const QUrl& url)
{
    return standardized(url).toLocalFile();
}

// The model's selected file in the form used by nodeURL(), so that the two can be compared
// directly; nothing when the model is gone or has no file selected.
std::optional<QUrl> CorvelProjectPanel::editorFileURL() const
{
    if (!m_model || !m_model->selectedFileURL()) {
        return std::nullopt;
    }
    return standardized(*m_model->selectedFileURL());
}

// ---- The model's changes -----------------------------------------------------

void CorvelProjectPanel::modelTreeChanged()
{
    if (!m_model) {
        return;
    }
    const CorvelWorkspaceTreeState& tree = m_model->tree();
    if (tree.treeCollapseToken != m_treeCollapseToken) {
        m_treeCollapseToken = tree.treeCollapseToken;
        // Without entries isOpen() falls back to its defaults, so top-level folders are open and
        // deeper ones closed. Dropping the lazy listings first also spares a reload in the same
        // change from listing them again.
        m_openState.clear();
        m_lazyChildren.clear();
    }
    if (tree.treeReloadToken != m_treeReloadToken) {
        m_treeReloadToken = tree.treeReloadToken;
        for (auto it = m_lazyChildren.begin(); it != m_lazyChildren.end(); ++it) {
            // Listings fetched by the panel are not part of the model's tree, so a reload of the
            // model does not renew them. Each known folder is listed again, closed ones included,
            // since activate() does not list a folder that already has an entry.
            it.value() = CorvelProjectTreeBuilder::listChildren(QUrl::fromLocalFile(it.key()));
        }
    }
    refresh();
}

void CorvelProjectPanel::modelDocumentsChanged()
{
    // This signal also comes for changes that leave the open file the same; those must not throw
    // away the user's selection.
    if (!m_model || m_model->selectedFileURL() == m_editorFileURL) {
        return;
    }
    m_editorFileURL = m_model->selectedFileURL();
    m_selectedDirectoryURL.reset();
    // With both selections unset, isSelected() follows the editor's file. This also runs when
    // activate() opens another file, and the clicked row then stays marked as the editor's file.
    m_selectedFileURLs.reset();
    m_selectionAnchorURL = m_editorFileURL;
    m_list->viewport()->update();
}

// Rebuilds the rows and picks the page to show. Everything that alters the tree, the open state or
// the ink ends here; a mere selection change needs only a repaint.
void CorvelProjectPanel::refresh()
{
    if (!m_model) {
        return;
    }
    QList<Row> rows = visibleRows();
    if (rows.isEmpty()) {
        m_rows.clear();
        m_rowModel->reset();
        // Until the first walk of the folder has come back from its worker
        // nothing is known of its files: an empty list, not a claim that
        // there are none.
        if (m_model->tree().treeReloadToken == 0) {
            m_stack->setCurrentWidget(m_list);
            return;
        }
        const QString& search = m_model->tree().searchText;
        // The actions stay in the empty state after this call and may be run when the model no
        // longer exists, so they hold a guarded pointer and test it.
        const QPointer<CorvelNativeWorkspaceModel> model = m_model;
        const auto reload = CorvelActionEmptyState::Action{QUuid::createUuid(), tr("Reload the tree"), std::nullopt, [model] {
                                                               if (model) {
                                                                   model->reloadProjectTree();
                                                               }
                                                           }};
        if (!search.isEmpty()) {
            m_emptyState->setContent(m_ink, tr("No files match “") + search + tr("”."),
                                     {CorvelActionEmptyState::Action{QUuid::createUuid(), tr("Clear the search"),
                                                                     std::nullopt,
                                                                     [model] {
                                                                         if (model) {
                                                                             model->updateTree([](CorvelWorkspaceTreeState& tree) {
                                                                                 tree.searchText.clear();
                                                                             });
                                                                         }
                                                                     }},
                                      reload},
                                     std::nullopt);
        } else {
            m_emptyState->setContent(m_ink, tr("This project has no files yet."),
                                     {CorvelActionEmptyState::Action{QUuid::createUuid(), tr("New Python file"),
                                                                     QStringLiteral("Ctrl+N"),
                                                                     [model] {
                                                                         if (model) {
                                                                             model->files().createUntitledPythonFile();
                                                                         }
                                                                     }},
                                      reload},
                                     tr("Files you add on disk appear here as soon as the tree is reloaded."));
        }
        m_stack->setCurrentWidget(m_emptyState);
        return;
    }
    // Equal rows skip the model reset, which would make the view drop its indexes for nothing; the
    // repaint below still picks up changed badges and marks.
    if (rows != m_rows) {
        m_rows = std::move(rows);
        m_rowModel->reset();
    }
    m_stack->setCurrentWidget(m_list);
    m_list->viewport()->update();
}

// ---- The tree ------------------------------------------------------------------

QList<CorvelProjectPanel::Row> CorvelProjectPanel::visibleRows() const
{
    QList<Row> rows;
    if (m_model) {
        flattenRows(m_model->filteredRoots(), 0, rows);
    }
    return rows;
}

// Appends the nodes depth first, each open folder followed directly by its content one level
// deeper. An open "src" at depth 0 holding "a.py" gives src (0), a.py (1); if it is known to hold
// nothing, it gives src (0) and an empty row (1).
void CorvelProjectPanel::flattenRows(const QList<CorvelFileNode>& nodes, int depth, QList<Row>& rows) const
{
    // Static so that the pointer taken below stays valid; it stands for a folder with no children.
    static const QList<CorvelFileNode> none;
    const bool searching = m_model && !m_model->tree().searchText.isEmpty();
    for (const CorvelFileNode& node : nodes) {
        const bool open = node.isDirectory && isOpen(node, depth);
        rows.append(Row{Row::Kind::node, node, open, {}, depth});
        if (!open) {
            continue;
        }
        const QList<CorvelFileNode>* children = nullptr;
        if (node.children) {
            // The model's own children come first. During a search the panel's listings are passed
            // over, because they are not filtered and would show files that do not match.
            children = &*node.children;
        } else if (searching) {
            children = &none;
        } else if (const auto listed = m_lazyChildren.constFind(nodeKey(node)); listed != m_lazyChildren.cend()) {
            children = &listed.value();
        } else {
            continue;  // not listed yet: nothing below it
        }
        if (children->isEmpty()) {
            rows.append(Row{Row::Kind::empty, {}, false, nodeKey(node), depth + 1});
        } else {
            flattenRows(*children, depth + 1, rows);
        }
    }
}

// The user's own choice comes first, even during a search: a folder closed by hand stays closed
// although matches lie in it. Only folders without an entry take the defaults below.
bool CorvelProjectPanel::isOpen(const CorvelFileNode& node, int depth) const
{
    if (const auto entry = m_openState.constFind(nodeKey(node)); entry != m_openState.cend()) {
        return entry.value();
    }
    if (m_model && !m_model->tree().searchText.isEmpty()) {
        return node.children.has_value();  // matches inside listed folders show at once
    }
    return depth == 0;
}

// Three sources in order: a selected folder, then the explicit set of files, then the editor's
// file. An unset m_selectedFileURLs means "follow the editor", while an empty set means that no
// file is selected; the two must not be mixed up.
bool CorvelProjectPanel::isSelected(const CorvelFileNode& node) const
{
    if (node.isDirectory) {
        return m_selectedDirectoryURL && standardized(*m_selectedDirectoryURL) == nodeURL(node);
    }
    if (m_selectedDirectoryURL) {
        return false;
    }
    if (m_selectedFileURLs) {
        return m_selectedFileURLs->contains(nodeURL(node));
    }
    return editorFileURL() == nodeURL(node);
}

bool CorvelProjectPanel::hasUnsavedChanges(const CorvelFileNode& node) const
{
    // The model's dirty state concerns the open file, so at most that file's row can carry the
    // mark.
    return !node.isDirectory && m_model && m_model->isDirty() && editorFileURL() == nodeURL(node);
}

// The row's place in viewport coordinates, found by a search through all rows; an empty rectangle
// when no row has this id.
QRect CorvelProjectPanel::rowRect(const QString& id) const
{
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).id() == id) {
            return m_list->visualRect(m_rowModel->index(int(i)));
        }
    }
    return {};
}

// The result points into m_rows and dangles once refresh() replaces them. Callers that go on to
// change anything copy the node first.
const CorvelProjectPanel::Row* CorvelProjectPanel::rowAt(const QPoint& viewportPosition) const
{
    const QModelIndex index = m_list->indexAt(viewportPosition);
    if (!index.isValid() || index.row() >= m_rows.size()) {
        return nullptr;
    }
    // The rows' padding lies outside them.
    const QRect row = m_list->visualRect(index).adjusted(rowPadding, 0, -rowPadding, 0);
    if (!row.contains(viewportPosition)) {
        return nullptr;
    }
    return &m_rows.at(index.row());
}

// ---- Clicks ----------------------------------------------------------------------

void CorvelProjectPanel::activate(const CorvelFileNode& node, bool isOpen, Qt::KeyboardModifiers modifiers)
{
    if (!m_model) {
        return;
    }
    if (node.isDirectory) {
        m_selectedDirectoryURL = node.url();
        m_selectedFileURLs.reset();
        m_selectionAnchorURL.reset();
        m_openState.insert(nodeKey(node), !isOpen);
        // Listed just when the folder is being opened and neither the model nor an earlier listing
        // knows its children. It has to be stored before refresh(), which would otherwise put
        // nothing below the folder.
        if (!isOpen && !node.children && !m_lazyChildren.contains(nodeKey(node))) {
            m_lazyChildren.insert(nodeKey(node), CorvelProjectTreeBuilder::listChildren(node.url()));
        }
        refresh();
        return;
    }
    const QUrl file = nodeURL(node);
    if (modifiers.testFlag(Qt::ShiftModifier)) {
        QList<QUrl> visibleFiles;
        // The range follows the order on screen, across folders, and leaves out files in closed
        // folders.
        for (const Row& row : visibleRows()) {
            if (row.kind == Row::Kind::node && !row.node.isDirectory) {
                visibleFiles.append(nodeURL(row.node));
            }
        }
        // Without an anchor the range starts at the editor's file, and without that at the clicked
        // file itself. The anchor is not moved here, so a second Shift click spans anew from the
        // same place.
        const QUrl anchor = m_selectionAnchorURL ? standardized(*m_selectionAnchorURL) : editorFileURL().value_or(file);
        const qsizetype from = visibleFiles.indexOf(anchor);
        const qsizetype to = visibleFiles.indexOf(file);
        if (from >= 0 && to >= 0) {
            QSet<QUrl> range;
            // The anchor may lie below the clicked file: with a, b, c, d visible, anchor d (3) and
            // a click on b (1), the loop runs from 1 to 3 and selects b, c and d.
            for (qsizetype i = std::min(from, to); i <= std::max(from, to); ++i) {
                range.insert(visibleFiles.at(i));
            }
            m_selectedFileURLs = range;
        } else {
            // The anchor is not among the visible files, for instance because its folder was
            // closed, so there is no range to span.
            m_selectedFileURLs = QSet<QUrl>{file};
        }
        m_selectedDirectoryURL.reset();
        m_list->viewport()->update();
        return;
    }
    // A Control press on a file is taken in eventFilter() already; this is reached when the key
    // goes down between press and release.
    if (modifiers.testFlag(Qt::ControlModifier)) {
        toggleSelection(node);
        return;
    }
    m_selectedDirectoryURL.reset();
    m_selectedFileURLs = QSet<QUrl>{file};
    m_selectionAnchorURL = file;
    m_list->viewport()->update();
    // Opened after the selection is set, since opening can bring modelDocumentsChanged(), which
    // resets the selection to follow the editor.
    m_model->openFile(node.url());
}

void CorvelProjectPanel::toggleSelection(const CorvelFileNode& node)
{
    const QUrl file = nodeURL(node);
    QSet<QUrl> selection;
    if (m_selectedFileURLs) {
        // Starts from what is marked as the editor's file. With a.py open and no set, toggling
        // b.py gives {a.py, b.py}; toggling a.py after that leaves {b.py}.
        selection = *m_selectedFileURLs;
    } else if (const auto editorFile = editorFileURL()) {
        selection.insert(*editorFile);
    }
    // remove() returns false when the file was not in the set, and that is the case in which it is
    // added.
    if (!selection.remove(file)) {
        selection.insert(file);
    }
    m_selectedFileURLs = selection;
    m_selectionAnchorURL = file;
    m_selectedDirectoryURL.reset();
    m_list->viewport()->update();
}

// False for a folder tells the caller to treat the press as an ordinary one, so a Control click
// still opens or closes folders.
bool CorvelProjectPanel::controlSelect(const CorvelFileNode& node)
{
    if (node.isDirectory) {
        return false;
    }
    toggleSelection(node);
    return true;
}

void CorvelProjectPanel::selectForContextMenu(const CorvelFileNode& node)
{
    if (node.isDirectory) {
        m_selectedDirectoryURL = node.url();
        // A file that is already selected is left alone, so a right click inside a selection of
        // several files keeps them all for the menu's actions.
        m_selectedFileURLs.reset();
    } else if (!isSelected(node)) {
        m_selectedDirectoryURL.reset();
        m_selectedFileURLs = QSet<QUrl>{nodeURL(node)};
        m_selectionAnchorURL = nodeURL(node);
    }
    m_list->viewport()->update();
}

// A node stands for the whole selection only when it belongs to an explicit set of at least two
// files; otherwise it stands for itself. The targets come in the order on screen, because a QSet
// has none, and selected files in closed folders are not among them.
QList<QUrl> CorvelProjectPanel::actionTargets(const CorvelFileNode& node) const
{
    if (node.isDirectory || !isSelected(node) || !m_selectedFileURLs || m_selectedFileURLs->size() < 2) {
        return {node.url()};
    }
    QList<QUrl> targets;
    for (const Row& row : visibleRows()) {
        if (row.kind == Row::Kind::node && !row.node.isDirectory && m_selectedFileURLs->contains(nodeURL(row.node))) {
            targets.append(row.node.url());
        }
    }
    return targets;
}

bool CorvelProjectPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_list->viewport()) {
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    // Qt sends a double click in place of the second press. Treating it as a press lets its
    // release count as a click of its own.
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton && mouse->button() != Qt::RightButton) {
            return false;
        }
        // Each press starts afresh, so a flag left by an earlier press whose release or menu event
        // did not arrive cannot swallow this one's.
        m_swallowRelease = false;
        m_swallowContextMenu = false;
        m_pressedRowID.reset();
        const Row* row = rowAt(mouse->position().toPoint());
        if (!row || row->kind != Row::Kind::node) {
            // Returning true keeps the press from the list view's own handling, here and below.
            return true;
        }
        const CorvelFileNode node = row->node;
        if (mouse->modifiers().testFlag(Qt::ControlModifier) && controlSelect(node)) {
            // Taken whole: the release would toggle it back, the menu must
            // not open.
            m_swallowRelease = true;
            m_swallowContextMenu = true;
            return true;
        }
        if (mouse->button() == Qt::RightButton) {
            // Selects on the press, so the row is marked before the menu opens.
            selectForContextMenu(node);
            return true;
        }
        m_pressedRowID = row->id();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton && mouse->button() != Qt::RightButton) {
            return false;
        }
        if (m_swallowRelease) {
            m_swallowRelease = false;
            return true;
        }
        // Cleared whatever follows, so that one press can lead to one activation at most.
        const std::optional<QString> pressed = std::exchange(m_pressedRowID, std::nullopt);
        if (mouse->button() != Qt::LeftButton || !pressed) {
            return true;
        }
        const Row* row = rowAt(mouse->position().toPoint());
        // A click counts when press and release hit the same row. Ids are compared because the
        // rows may have been rebuilt in between.
        if (row && row->kind == Row::Kind::node && row->id() == *pressed) {
            // Copied out because activate() can call refresh(), which replaces m_rows and with it
            // the row behind this pointer.
            const CorvelFileNode node = row->node;
            const bool open = row->isOpen;
            activate(node, open, mouse->modifiers());
        }
        return true;
    }
    case QEvent::ContextMenu: {
        if (std::exchange(m_swallowContextMenu, false)) {
            return true;
        }
        showContextMenu(static_cast<QContextMenuEvent*>(event)->pos());
        return true;
    }
    default:
        return false;
    }
}

// ---- Menus ---------------------------------------------------------------------

void CorvelProjectPanel::showContextMenu(const QPoint& position)
{
    const Row* row = rowAt(position);
    if (!row || row->kind != Row::Kind::node) {
        return;
    }
    const CorvelFileNode node = row->node;
    if (m_contextMenu) {
        m_contextMenu->close();
    }
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("projectPanelMenu"));
    // popup() returns at once, so the menu lives on after this function and deletes itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    CorvelMenuRows::fill(menu, contextMenu(node));
    m_contextMenu = menu;
    menu->popup(m_list->viewport()->mapToGlobal(position));
}

#include "moc_CorvelProjectPanel.cpp"
