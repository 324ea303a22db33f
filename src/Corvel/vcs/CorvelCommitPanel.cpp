/*
 * Shows the Git changes of a workspace and lets the user select, open, discard, commit and push
 * them, with a banner above for conflicts. State lives in the model: clicks call the Git
 * controller or the workspace's Git object, and the controller's changed signal brings the new
 * state back through refresh(). That updates the banner and the failure text, then shows either an
 * empty state or the commit form. The form's list builds row widgets just for the part in view,
 * from a copy of the changes last shown. Widgets being replaced are retired, not deleted at once,
 * because the click that caused the change may still be running inside them.
 */
#include "CorvelCommitPanel.h"

#include "CorvelActionEmptyState.h"
#include "CorvelDocumentDirtyTracker.h"
#include "CorvelFileTypeSymbol.h"
#include "CorvelGitController.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelSymbols.h"
#include "CorvelThemeManager.h"
#include "CorvelThemedScrollView.h"
#include "CorvelWorkspaceGit.h"
#include "CorvelWorkspaceViewFactories.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QColor white(qreal opacity)
{
    QColor colour(Qt::white);
    colour.setAlphaF(opacity);
    return colour;
}

// Replaces the colour's own alpha; the two are not multiplied.
QColor withAlpha(QColor colour, qreal opacity)
{
    colour.setAlphaF(opacity);
    return colour;
}

QLabel* plainLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent = nullptr)
{
    auto* label = new QLabel(text, parent);
    // Every text from Git is shown as it is, never as markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

QLabel* symbolLabel(const QString& symbol, qreal points, const QColor& colour, QWidget* parent = nullptr)
{
    auto* label = new QLabel(parent);
    label->setPixmap(CorvelSymbols::pixmap(symbol, points, colour, QFont::Normal, 2.0));
    // One width for all symbols, so that the texts beside them line up whatever the symbol's
    // shape.
    label->setFixedWidth(14);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// A row that offers "Discard Changes…" in its context menu.
class CommitRow : public QWidget {
public:
    // All four values are fixed for the row's life. When one changes the row is replaced, which is
    // rebuildRows()'s work.
    CommitRow(std::function<void()> discard, bool discardEnabled, bool highlighted, const CorvelInk& ink)
        : m_discard(std::move(discard))
        , m_discardEnabled(discardEnabled)
        , m_highlighted(highlighted)
        , m_ink(ink)
    {
        setFixedHeight(21);
    }

protected:
    // Not a nested loop: a status refresh while the menu is open retires
    // this row, and the menu (its child) goes with it instead of returning
    // into a deleted row.
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        auto* menu = new QMenu(this);
        // Each request makes a new menu, which deletes itself on closing and does not pile up
        // under the row.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        QAction* discard = menu->addAction(u"Discard Changes…"_s);
        discard->setEnabled(m_discardEnabled);
        connect(discard, &QAction::triggered, this, [this] { m_discard(); });
        menu->popup(event->globalPos());
    }

    void paintEvent(QPaintEvent*) override
    {
        // Just the row of the file open in the editor is painted: a gold wash and a bar two pixels
        // wide at the left, clipped so that it follows the rounded corners.
        if (!m_highlighted) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 5, 5);
        painter.fillPath(path, withAlpha(m_ink.palette.gold, 0.22));
        painter.setClipPath(path);
        painter.fillRect(QRectF(0, 0, 2, height()), m_ink.palette.gold);
    }

private:
    std::function<void()> m_discard;
    bool m_discardEnabled;
    bool m_highlighted;
    CorvelInk m_ink;
};

// Takes a row out: the click that changed the model may come from inside
// it, so it goes once that click has returned, nameless meanwhile.
void retire(QWidget* widget)
{
    // Lookups go by object name. With its name kept, a row awaiting deletion could be found in
    // place of its successor.
    widget->setObjectName(QString());
    widget->hide();
    widget->deleteLater();
}

// For an item taken out of a layout, which the caller then owns. Deleting the item does not delete
// its widget, so the widget is retired first; a stretch has none.
void retire(QLayoutItem* item)
{
    if (QWidget* widget = item->widget()) {
        retire(widget);
    }
    delete item;
}

// placeRows() turns pixels into row numbers with this value, so each row must be exactly this
// high. CommitRow fixes the same height for itself.
constexpr int kRowHeight = 21;
// Rows built beyond each edge of the view, so a small scroll shows built rows.
constexpr int kRowsBeyondView = 4;

// The list's content: as tall as all its rows, holding only the rows that
// are built; told when the view over it moves or changes size.
class ChangeRows : public QWidget {
public:
    // The callback runs inside resize and move events. Scrolling moves this widget within the
    // viewport, so a move event is how a scroll is noticed.
    explicit ChangeRows(std::function<void()> viewChanged) : m_viewChanged(std::move(viewChanged)) {}

    void setRowCount(int count)
    {
        m_count = count;
        // Announces the new size hint to the layout system. A thousand rows ask for 21000 pixels,
        // though few of them exist as widgets.
        updateGeometry();
    }
    QSize sizeHint() const override { return {0, m_count * kRowHeight}; }

protected:
    void resizeEvent(QResizeEvent*) override { m_viewChanged(); }
    void moveEvent(QMoveEvent*) override { m_viewChanged(); }

private:
    std::function<void()> m_viewChanged;
    int m_count = 0;
};

// The message box's placeholder shows only while the box is empty and
// without the focus: it goes as the box takes the focus, and comes back as
// the box loses it.
class PlaceholderWithoutFocus : public QObject {
public:
    // The editor is the parent and so the owner; the creator need not keep a pointer.
    PlaceholderWithoutFocus(QPlainTextEdit* editor, QString placeholder)
        : QObject(editor), m_placeholder(std::move(placeholder))
    {
        editor->setPlaceholderText(m_placeholder);
        editor->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            // The cast holds because the filter is installed on nothing but the editor given to
            // the constructor.
            static_cast<QPlainTextEdit*>(watched)->setPlaceholderText(
                event->type() == QEvent::FocusIn ? QString() : m_placeholder);
        }
        // False lets the event go on to the editor, which needs it for its cursor and input
        // handling.
        return false;
    }

private:
    QString m_placeholder;
};

// No selected file matches nothing. Both URLs are standardized first, so that they are compared in
// one form.
bool sameFile(const std::optional<QUrl>& a, const QUrl& b)
{
    return a && CorvelDocumentDirtyTracker::standardized(*a) == CorvelDocumentDirtyTracker::standardized(b);
}

}  // namespace

CorvelCommitPanel::CorvelCommitPanel(CorvelNativeWorkspaceModel& model, const CorvelInk& ink, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_ink(ink)
{
    setObjectName(u"commitPanel"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_banner = new CorvelGitConflictBanner(model, ink, this);
    layout->addWidget(m_banner);
    // Holds two pages, the empty state and the commit form; refresh() picks one.
    m_body = new QStackedWidget(this);
    layout->addWidget(m_body, 1);
    // A failure's whole text (Git's hints), readable and selectable, below
    // either body; the status line shows its summary.
    m_failureDetails = plainLabel({}, CorvelChromeFonts::monospaced(10), white(CorvelWhite::secondary), this);
    m_failureDetails->setObjectName(u"failureDetails"_s);
    m_failureDetails->setWordWrap(true);
    m_failureDetails->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_failureDetails->setContentsMargins(9, 4, 9, 6);
    m_failureDetails->setVisible(false);
    layout->addWidget(m_failureDetails);

    m_emptyState = new CorvelActionEmptyState(m_body);
    m_body->addWidget(m_emptyState);

    m_form = new QWidget(m_body);
    auto* form = new QVBoxLayout(m_form);
    form->setContentsMargins(0, 3, 0, 3);
    form->setSpacing(0);

    // Header: select-all, branch symbol, status, count.
    auto* header = new QWidget(m_form);
    header->setFixedHeight(21);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(11, 0, 11, 0);
    headerLayout->setSpacing(5);
    m_selectAll = new QCheckBox(header);
    m_selectAll->setAccessibleName(u"Include all changed files"_s);
    // clicked comes from the user alone, while toggled would also fire when refresh() sets the
    // box, and would send the model's own state back to it.
    connect(m_selectAll, &QCheckBox::clicked, this, [this](bool checked) {
        m_model.git().setAllGitChangesSelected(checked);
    });
    headerLayout->addWidget(m_selectAll);
    headerLayout->addWidget(symbolLabel(u"arrow.triangle.branch"_s, 11, white(CorvelWhite::secondary), header));
    m_status = plainLabel({}, CorvelChromeFonts::system(11.5), white(CorvelWhite::secondary), header);
    m_status->setMinimumWidth(0);
    // Ignored lets a long status be cut off at the label's edge instead of forcing the panel
    // wider.
    m_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    headerLayout->addWidget(m_status, 1);
    headerLayout->addSpacing(4);
    m_count = plainLabel({}, CorvelChromeFonts::monospaced(10.5), white(CorvelWhite::secondary), header);
    headerLayout->addWidget(m_count);
    form->addWidget(header);

    // The list of changes: rows are built as they come into view, so a
    // list of thousands costs only what is shown.
    m_rows = new ChangeRows([this] { placeRows(); });
    auto* scroll = new CorvelThemedScrollView(CorvelThemedScrollView::Vertical, m_rows, m_form);
    scroll->setObjectName(u"changes"_s);
    m_rowsScroll = scroll;
    form->addWidget(scroll, 1);

    // The commit area.
    auto* area = new QWidget(m_form);
    auto* areaLayout = new QVBoxLayout(area);
    areaLayout->setContentsMargins(8, 8, 8, 0);
    areaLayout->setSpacing(5);
    m_message = new QPlainTextEdit(area);
    m_message->setObjectName(u"commitMessage"_s);
    new PlaceholderWithoutFocus(m_message, u"Commit Message"_s);
    m_message->setFont(CorvelChromeFonts::system(10.5));
    m_message->setMinimumHeight(56);
    m_message->setMaximumHeight(120);
    m_message->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_message->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_message->setStyleSheet(u"QPlainTextEdit { background: rgba(255,255,255,6); border: 1px solid rgba(255,255,255,36);"
                             " border-radius: 8px; padding: 7px 8px; color: rgba(255,255,255,224); }"_s);
    // Setting the text in updateCommitArea() emits this signal too. The comparison stops that
    // echo, so just real edits reach the model.
    connect(m_message, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_message->toPlainText();
        if (text != m_model.git().state().gitCommitMessage) {
            m_model.git().setCommitMessage(text);
        }
    });
    areaLayout->addWidget(m_message);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_amend = new QCheckBox(u"Amend"_s, area);
    m_amend->setFont(CorvelChromeFonts::system(10.5));
    connect(m_amend, &QCheckBox::clicked, this, [this](bool checked) {
        m_model.git().setAmend(checked);
    });
    buttons->addWidget(m_amend);
    buttons->addStretch(1);
    m_push = new QPushButton(u"Push"_s, area);
    connect(m_push, &QPushButton::clicked, this, [this] {
        // Looked up at each click and tested, since there may be no Git object for the model.
        if (CorvelWorkspaceGit* git = this->git()) {
            git->pushFromPanel();
        }
    });
    buttons->addWidget(m_push);
    m_commit = new QPushButton(u"Commit"_s, area);
    m_commit->setDefault(true);
    connect(m_commit, &QPushButton::clicked, this, [this] {
        if (CorvelWorkspaceGit* git = this->git()) {
            git->commitGitChanges();
        }
    });
    buttons->addWidget(m_commit);
    areaLayout->addLayout(buttons);
    auto* progress = new QProgressBar(area);
    // An empty range makes Qt draw a busy bar without a percentage.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedHeight(4);
    m_progress = progress;
    areaLayout->addWidget(m_progress);
    m_conflictHint = plainLabel(u"Resolve conflicts before committing."_s, CorvelChromeFonts::system(10.5, QFont::Medium),
                                m_ink.palette.gold, area);
    areaLayout->addWidget(m_conflictHint);
    form->addWidget(area);
    m_body->addWidget(m_form);

    // Both signals lead to the same full refresh. Document changes count because the row of the
    // selected file is highlighted.
    connect(&m_model.git(), &CorvelGitController::changed, this, &CorvelCommitPanel::refresh);
    connect(&m_model, &CorvelNativeWorkspaceModel::documentsChanged, this, &CorvelCommitPanel::refresh);
    refresh();
}

CorvelCommitPanel::~CorvelCommitPanel() = default;

// Registers the panel's factory once; later calls return at the guard and add no second panel. The
// palette is read each time a panel is made, not at registration.
void CorvelCommitPanel::install()
{
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    CorvelWorkspaceViewFactories::addPanel(CorvelWorkspacePanelID::commit, [](CorvelNativeWorkspaceModel& model) {
        return new CorvelCommitPanel(model, CorvelInk{CorvelThemeManager::shared().palette()});
    });
}

CorvelWorkspaceGit* CorvelCommitPanel::git() const
{
    return CorvelWorkspaceGit::of(m_model);
}

// Gives one word for a status that may hold two letters. Conflicts go first, since their codes can
// contain the same letters as ordinary changes. A code with no known letter is shown as it is,
// trimmed.
QString CorvelCommitPanel::statusLabel(const GitChange& change)
{
    if (change.isConflict()) {
        return u"Conflict"_s;
    }
    if (change.status == "??"_L1) {
        return u"Untracked"_s;
    }
    // The order decides when two letters are present: "AM" is Added, "RM" is Renamed and "MD" is
    // Deleted. Modified comes last, as the least telling.
    for (const auto& [letter, word] : {std::pair{u'A', u"Added"_s}, std::pair{u'D', u"Deleted"_s},
                                       std::pair{u'R', u"Renamed"_s}, std::pair{u'M', u"Modified"_s}}) {
        if (change.status.contains(letter)) {
            return word;
        }
    }
    return change.status.trimmed();
}

// The caller says whether the file exists, so the text is made without touching the disk. A rename
// from a.txt to b.txt adds "(from a.txt)" after the path.
QString CorvelCommitPanel::helpText(const GitChange& change, bool exists)
{
    QString text = change.status + u" · "_s + change.path;
    if (change.originalPath) {
        text += u" (from "_s + *change.originalPath + u")"_s;
    }
    if (change.isConflict()) {
        text += u" · resolve before committing"_s;
    }
    if (!exists) {
        text += u" · deleted"_s;
    }
    return text;
}

bool CorvelCommitPanel::showsCommitForm() const
{
    return m_body->currentWidget() == m_form;
}

// Brings the whole panel in line with the model. The banner and failure text come first because
// they show above and below either page. With nothing to commit it returns early and leaves the
// hidden form as it was; the next refresh with changes catches up.
void CorvelCommitPanel::refresh()
{
    const CorvelWorkspaceVersionControlState& state = m_model.git().state();
    m_banner->refresh();
    const QString details = git() ? git()->failureDetails() : QString();
    m_failureDetails->setText(details);
    m_failureDetails->setVisible(!details.isEmpty());
    // A stopped operation keeps the form: its Continue may have nothing left to stage.
    const bool empty = state.gitChanges.isEmpty() && !state.gitAmend && !state.gitConflictOperation;
    if (empty) {
        QList<CorvelActionEmptyState::Action> actions;
        std::optional<QString> footnote;
        // What the empty page offers depends on the status text: outside a repository, starting
        // one; otherwise pushing or amending.
        if (state.gitStatus == CorvelWorkspaceGit::notARepository) {
            actions.append({QUuid::createUuid(), u"Start a local repository"_s, std::nullopt, [this] {
                                if (CorvelWorkspaceGit* git = this->git()) {
                                    git->initializeFromPanel();
                                }
                            }});
        } else {
            actions.append({QUuid::createUuid(), u"Push"_s, std::nullopt, [this] {
                                if (CorvelWorkspaceGit* git = this->git()) {
                                    git->pushFromPanel();
                                }
                            }});
            actions.append({QUuid::createUuid(), u"Amend last commit"_s, std::nullopt, [this] {
                                // Setting amend makes `empty` false at the next refresh, which
                                // brings up the form although no change is listed.
                                m_model.git().setAmend(true);
                            }});
            footnote = u"Files you change appear here, ready to be committed."_s;
        }
        m_emptyState->setContent(m_ink, state.gitStatus, actions, footnote);
        // The status may hold Git's own words, which must not be read as markup here either.
        m_emptyState->messageLabel()->setTextFormat(Qt::PlainText);
        m_body->setCurrentWidget(m_emptyState);
        return;
    }
    m_body->setCurrentWidget(m_form);

    int committable = 0;
    bool allSelected = true;
    // Conflicts are left out, having no check box. With three changes, one in conflict and one of
    // the others selected, `committable` is 2, `allSelected` is false and the count reads "1/2".
    for (const GitChange& change : state.gitChanges) {
        if (!change.isConflict()) {
            ++committable;
            allSelected = allSelected && state.selectedGitPaths.contains(change.path);
        }
    }
    // `allSelected` starts true, so without the first test a list of nothing but conflicts would
    // show a ticked box.
    m_selectAll->setChecked(committable > 0 && allSelected);
    m_selectAll->setToolTip(state.selectedGitPaths.isEmpty() ? u"Select all"_s : u"Clear selection"_s);
    m_status->setText(state.gitStatus);
    m_count->setText(QString::number(state.selectedGitPaths.size()) + u'/' + QString::number(committable));
    rebuildRows();
    updateCommitArea();
}

void CorvelCommitPanel::updateCommitArea()
{
    const CorvelWorkspaceVersionControlState& state = m_model.git().state();
    // Written just when it differs. setPlainText() moves the cursor to the start and clears the
    // undo history, which would spoil typing if each refresh did it.
    if (m_message->toPlainText() != state.gitCommitMessage) {
        m_message->setPlainText(state.gitCommitMessage);
    }
    m_amend->setChecked(state.gitAmend);
    m_push->setEnabled(!state.gitOperationInProgress);
    if (const std::optional<CorvelGitConflictOperation> operation = state.gitConflictOperation) {
        // The commit continues the operation, with the message or else its own.
        m_commit->setText(u"Continue "_s + CorvelGitConflictOperations::title(*operation));
        m_commit->setToolTip(u"Commit the resolved changes and continue the "_s + CorvelGitConflictOperations::noun(*operation));
        // Continuing asks for neither a message nor a selection, just that no conflict is left and
        // no operation is running.
        m_commit->setEnabled(!state.gitOperationInProgress && state.gitConflictPaths.isEmpty());
        m_amend->setEnabled(false);
    } else {
        m_commit->setText(state.gitAmend ? u"Amend"_s : u"Commit"_s);
        m_commit->setToolTip(QString());
        // Needs an idle repository, no conflicts, a message that is more than white space, and a
        // selected file. An amend may go without the file, as it can change the message alone.
        m_commit->setEnabled(!state.gitOperationInProgress && state.gitConflictPaths.isEmpty() &&
                             !state.gitCommitMessage.trimmed().isEmpty() &&
                             (state.gitAmend || !state.selectedGitPaths.isEmpty()));
        m_amend->setEnabled(true);
    }
    m_progress->setVisible(state.gitOperationInProgress);
    // Hidden while an operation runs, when the progress bar shows instead.
    m_conflictHint->setVisible(!state.gitOperationInProgress && !state.gitConflictPaths.isEmpty());
}

// Replaces the rows when something they display has changed, and otherwise leaves them, so that an
// unrelated refresh does not close an open context menu or break off a click.
void CorvelCommitPanel::rebuildRows()
{
    const CorvelWorkspaceVersionControlState& state = m_model.git().state();
    const std::optional<QUrl> selectedFile = m_model.selectedFileURL();
    // m_rowsBuilt makes the first call go through even when the state equals the still empty
    // copies.
    if (m_rowsBuilt && state.gitChanges == m_shownChanges && state.selectedGitPaths == m_shownSelection &&
        selectedFile == m_shownSelectedFile && state.gitOperationInProgress == m_shownBusy) {
        return;
    }
    m_rowsBuilt = true;
    // placeRows() builds from this copy when the user scrolls later on, so it must be stored
    // before the rows are placed.
    m_shownChanges = state.gitChanges;
    m_shownSelection = state.selectedGitPaths;
    m_shownSelectedFile = selectedFile;
    m_shownBusy = state.gitOperationInProgress;
    // Rows are keyed by index, and after a change an index may stand for another file; none is
    // reused.
    for (QWidget* built : std::as_const(m_builtRows)) {
        retire(built);
    }
    m_builtRows.clear();
    const int count = static_cast<int>(m_shownChanges.size());
    // The cast holds because the constructor puts a ChangeRows into m_rows.
    static_cast<ChangeRows*>(m_rows)->setRowCount(count);
    // The new rows take their places now, before the next click reaches them.
    m_rows->resize(m_rows->width(), std::max(m_rowsScroll->viewport()->height(), count * kRowHeight));
    // Called outright because a resize to the same size sends no event, as when one file replaces
    // another. If the resize did place the rows, this call finds them built and just sets their
    // geometry again.
    placeRows();
}

// Keeps widgets for the rows in view and a few beyond. It runs on scrolling, on resizing and after
// a rebuild: rows that left the range are retired, missing ones are built, and all that remain get
// their place.
void CorvelCommitPanel::placeRows()
{
    if (!m_rowsScroll) {
        return;
    }
    const int count = static_cast<int>(m_shownChanges.size());
    // The scrolled content lies at a negative y, so its negation is the first visible pixel.
    const int top = -m_rows->y();
    // With the view 210 pixels high and scrolled by 420, `first` is 420 / 21 - 4 = 16 and `end` is
    // 630 / 21 + 1 + 4 = 35, so rows 16 to 34 are built. At the very top, -4 is raised to 0.
    const int first = std::clamp(top / kRowHeight - kRowsBeyondView, 0, count);
    // The 1 takes in a row cut by the lower edge. `first` as the lower bound keeps the range from
    // turning negative, and an empty list gives 0 for both.
    const int end = std::clamp((top + m_rowsScroll->viewport()->height()) / kRowHeight + 1 + kRowsBeyondView, first, count);
    for (auto built = m_builtRows.begin(); built != m_builtRows.end();) {
        if (built.key() < first || built.key() >= end) {
            retire(built.value());
            // erase() returns the next entry, so the iterator is advanced in the other branch
            // alone.
            built = m_builtRows.erase(built);
        } else {
            ++built;
        }
    }
    // Five pixels are left free on each side; a very narrow panel gives 0, not a negative width.
    const int width = std::max(0, m_rows->width() - 10);
    for (int index = first; index < end; ++index) {
        QWidget* row = m_builtRows.value(index);
        if (!row) {
            // Built from the list as last shown; whether its file exists is
            // read now, each time it is built.
            row = makeRow(m_shownChanges.at(index));
            // makeRow() returns a row without a parent. As a direct child of m_rows it can be
            // found by row(), but a widget given a new parent stays hidden until show().
            row->setParent(m_rows);
            m_builtRows.insert(index, row);
            row->show();
        }
        // Set by hand, as no layout manages these rows, and for rows already built as well, since
        // the width may have changed.
        row->setGeometry(5, index * kRowHeight, width, kRowHeight);
    }
}

// Builds one row as a snapshot. Change, selection, selected file and busy flag are compared in
// rebuildRows(); a further value shown here needs a place in that comparison, or built rows go on
// showing the old one.
QWidget* CorvelCommitPanel::makeRow(const GitChange& change)
{
    const CorvelWorkspaceVersionControlState& state = m_model.git().state();
    const QUrl url = QUrl::fromLocalFile(m_model.projectURL().toLocalFile() + u'/' + change.path);
    // Git lists a wholly untracked folder as one entry ending in a slash. Such a row can be
    // included but not opened.
    const bool folder = change.path.endsWith(u'/');
    const QFileInfo info(url.toLocalFile());
    // exists() follows a link and is false when its target is missing, though the link itself is
    // there.
    const bool exists = info.exists() || info.isSymLink();
    const bool shown = !folder && sameFile(m_model.selectedFileURL(), url);
    const bool included = state.selectedGitPaths.contains(change.path);
    const QString name = CorvelWorkspaceGit::lastPathComponent(change.path);

    // The change is captured by value, because the list it comes from is replaced while rows may
    // still be alive.
    auto* row = new CommitRow([this, change] { askToDiscard(change); }, !state.gitOperationInProgress, shown, m_ink);
    row->setObjectName(u"row:"_s + change.path);
    row->setToolTip(helpText(change, exists));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(6, 0, 6, 0);
    layout->setSpacing(5);
    // A conflict gets a warning in place of the check box, so it cannot be included from its row.
    if (change.isConflict()) {
        QLabel* warning = symbolLabel(u"exclamationmark.triangle.fill"_s, 11, m_ink.palette.gold, row);
        warning->setToolTip(u"Resolve this conflict before staging or committing"_s);
        layout->addWidget(warning);
    } else {
        auto* include = new QCheckBox(row);
        include->setObjectName(u"include"_s);
        include->setAccessibleName(u"Include "_s + name + u" in commit"_s);
        include->setChecked(included);
        include->setToolTip(included ? u"Remove from commit"_s : u"Include in commit"_s);
        include->setEnabled(!state.gitOperationInProgress);
        const QString path = change.path;
        // clicked again, so that setting the box above does not report back to the model.
        connect(include, &QCheckBox::clicked, this, [this, path](bool checked) {
            m_model.git().setGitPathSelected(path, checked);
        });
        layout->addWidget(include);
    }
    // One flat button covers the rest of the row, with its labels laid out inside; they do not
    // take mouse clicks, so a click on the name or the status word opens the file.
    auto* open = new QPushButton(row);
    open->setObjectName(u"open"_s);
    open->setFlat(true);
    open->setEnabled(!folder && exists);
    open->setStyleSheet(u"QPushButton { border: none; background: transparent; text-align: left; padding: 0; }"_s);
    auto* openLayout = new QHBoxLayout(open);
    openLayout->setContentsMargins(0, 0, 0, 0);
    openLayout->setSpacing(5);
    QColor symbolColour = white(CorvelWhite::secondary);
    // The open file's gold wins over the tint for Python files. The suffix is lower-cased, so
    // "MAIN.PY" is tinted too.
    if (shown) {
        symbolColour = m_ink.palette.gold;
    } else if (QFileInfo(change.path).suffix().toLower() == "py"_L1) {
        symbolColour = withAlpha(m_ink.palette.gold, 0.8);
    }
    openLayout->addWidget(symbolLabel(folder ? u"folder"_s : fileTypeSymbolName(url), 11, symbolColour, open));
    QLabel* nameLabel =
        plainLabel(name, CorvelChromeFonts::system(11.5), shown ? QColor(Qt::white) : white(CorvelWhite::primary), open);
    // A long name is cut short and does not push the status word out of the row.
    nameLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    openLayout->addWidget(nameLabel, 1);
    openLayout->addSpacing(6);
    QLabel* word = plainLabel(statusLabel(change), CorvelChromeFonts::monospaced(10.5),
                              included ? includedGreen : m_ink.palette.gold, open);
    word->setObjectName(u"statusWord"_s);
    openLayout->addWidget(word);
    connect(open, &QPushButton::clicked, this, [this, change] { m_model.git().openGitChange(change); });
    layout->addWidget(open, 1);
    return row;
}

// Finds a row by its path among those built now. A listed change that is scrolled well out of view
// has no widget, so null does not mean that the file is unchanged.
QWidget* CorvelCommitPanel::row(const QString& path) const
{
    return m_rows->findChild<QWidget*>(u"row:"_s + path, Qt::FindDirectChildrenOnly);
}

// Null when the row is not built, and also for a conflict, which has no box.
QCheckBox* CorvelCommitPanel::includeBox(const QString& path) const
{
    QWidget* found = row(path);
    return found ? found->findChild<QCheckBox*>(u"include"_s) : nullptr;
}

QPushButton* CorvelCommitPanel::openButton(const QString& path) const
{
    QWidget* found = row(path);
    return found ? found->findChild<QPushButton*>(u"open"_s) : nullptr;
}

QLabel* CorvelCommitPanel::statusWord(const QString& path) const
{
    QWidget* found = row(path);
    return found ? found->findChild<QLabel*>(u"statusWord"_s) : nullptr;
}

QMessageBox* CorvelCommitPanel::discardConfirmation() const
{
    return m_discardConfirmation.data();
}

// Asks without blocking: open() returns at once and the answer comes with finished. While one
// question is up, a second request is dropped.
void CorvelCommitPanel::askToDiscard(const GitChange& change)
{
    if (m_discardConfirmation) {
        return;
    }
    // A copy, since `change` belongs to the row that asked, and a refresh may delete that row
    // before the user answers.
    m_discardCandidate = change;
    auto* box = new QMessageBox(QMessageBox::Warning, u"Discard Changes?"_s,
                                u"Discard all local changes to "_s + change.path + u"? This action cannot be undone."_s,
                                QMessageBox::NoButton, this);
    // A file name may contain characters that look like markup.
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* discard = box->addButton(u"Discard Changes"_s, QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(u"Cancel"_s, QMessageBox::RejectRole);
    // Return and Escape both mean Cancel at first, so nothing is discarded without choosing the
    // other button.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    connect(box, &QMessageBox::finished, this, [this, box, discard] {
        // Taken out and cleared before anything is discarded, so the member is free again
        // whichever button was clicked.
        const std::optional<GitChange> candidate = m_discardCandidate;
        m_discardCandidate.reset();
        if (candidate && box->clickedButton() == discard) {
            // The original path goes along so that a rename is handled with both its names.
            m_model.git().discardGitChanges(candidate->path, candidate->originalPath);
        }
    });
    m_discardConfirmation = box;
    box->open();
}

// ---- Conflict banner ----------------------------------------------------------------

CorvelGitConflictBanner::CorvelGitConflictBanner(CorvelNativeWorkspaceModel& model, const CorvelInk& ink,
                                                 QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_ink(ink)
{
    // The banner builds its fixed parts once; the rows of the conflicts are made in refresh().
    setObjectName(u"conflictBanner"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(9, 9, 9, 9);
    layout->setSpacing(6);
    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(symbolLabel(u"exclamationmark.triangle.fill"_s, 11, ink.palette.gold, this));
    m_title = plainLabel({}, CorvelChromeFonts::system(11.5, QFont::DemiBold), Qt::white, this);
    header->addWidget(m_title);
    m_count = plainLabel({}, CorvelChromeFonts::monospaced(10), white(CorvelWhite::secondary), this);
    header->addWidget(m_count);
    header->addStretch(1);
    header->addSpacing(8);
    m_abort = new QPushButton(this);
    connect(m_abort, &QPushButton::clicked, this, [this] {
        if (CorvelWorkspaceGit* git = CorvelWorkspaceGit::of(m_model)) {
            git->abortConflictOperation();
        }
    });
    header->addWidget(m_abort);
    layout->addLayout(header);
    m_hint = plainLabel({}, CorvelChromeFonts::system(10.5), white(CorvelWhite::secondary), this);
    m_hint->setObjectName(u"continueHint"_s);
    m_hint->setWordWrap(true);
    layout->addWidget(m_hint);
    // Made without a parent, as the scroll area takes ownership in setWidget() below.
    m_list = new QWidget;
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(5);
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(m_list);
    // The list takes the viewport's width, so long paths are cut and the buttons stay in view.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMaximumHeight(120);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    layout->addWidget(scroll);
    m_listScroll = scroll;
    // Hidden until a refresh finds conflicts or an unfinished operation.
    setVisible(false);
}

void CorvelGitConflictBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), withAlpha(m_ink.palette.gold, 0.08));
    // A line one pixel high along the bottom edge: in a banner 60 pixels high it lies at y = 59.
    painter.fillRect(QRect(0, height() - 1, width(), 1), white(CorvelWhite::divider));
}

// Sets the header and the hint each time, but remakes the rows just when the paths or the busy
// flag have changed.
void CorvelGitConflictBanner::refresh()
{
    const CorvelWorkspaceVersionControlState& state = m_model.git().state();
    // Until the operation ends: with its conflicts, then with Continue's hint.
    setVisible(!state.gitConflictPaths.isEmpty() || state.gitConflictOperation.has_value());
    // Conflicts may be there without a known operation. The texts then speak of a merge, and Abort
    // stays hidden below because there is nothing named to abort.
    const CorvelGitConflictOperation operation = state.gitConflictOperation.value_or(CorvelGitConflictOperation::merge);
    const QString kind = CorvelGitConflictOperations::sentenceStart(operation);
    // With two paths left the title ends in "conflicts" and the count shows 2. With none it ends
    // in "in progress", and the hint takes the place of count and list.
    const bool resolved = state.gitConflictPaths.isEmpty();
    m_title->setText(kind + (resolved ? u" in progress"_s : u" conflicts"_s));
    m_count->setText(QString::number(state.gitConflictPaths.size()));
    m_count->setVisible(!resolved);
    m_hint->setText(u"Conflicts resolved. Continue the "_s + CorvelGitConflictOperations::noun(operation) +
                    u" with the commit below, or abort it."_s);
    m_hint->setVisible(resolved);
    m_listScroll->setVisible(!resolved);
    m_abort->setVisible(state.gitConflictOperation.has_value());
    m_abort->setText(u"Abort "_s + CorvelGitConflictOperations::title(operation));
    m_abort->setEnabled(!state.gitOperationInProgress);
    // The layout is empty just before the first build, since each build ends by adding a stretch.
    // The last test therefore forces that build even if there are no paths.
    if (state.gitConflictPaths == m_shownPaths && state.gitOperationInProgress == m_shownBusy && m_list->layout()->count() > 0) {
        return;
    }
    m_shownPaths = state.gitConflictPaths;
    m_shownBusy = state.gitOperationInProgress;
    // takeAt() hands over the item and gives null once the layout is empty. The rows are retired
    // because a click on Mark Resolved may be what led here.
    while (QLayoutItem* item = m_listLayout->takeAt(0)) {
        retire(item);
    }
    for (const QString& path : state.gitConflictPaths) {
        auto* row = new QWidget(m_list);
        row->setObjectName(u"conflict:"_s + path);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(6);
        auto* open = new QPushButton(row);
        open->setObjectName(u"open"_s);
        open->setFlat(true);
        open->setStyleSheet(u"QPushButton { border: none; background: transparent; text-align: left; padding: 0; }"_s);
        open->setToolTip(u"Open conflict markers in "_s + path);
        auto* openLayout = new QHBoxLayout(open);
        openLayout->setContentsMargins(0, 0, 0, 0);
        openLayout->setSpacing(4);
        openLayout->addWidget(symbolLabel(u"doc.badge.ellipsis"_s, 10.5, white(CorvelWhite::primary), open));
        QLabel* label = plainLabel(path, CorvelChromeFonts::system(10.5), white(CorvelWhite::primary), open);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        openLayout->addWidget(label, 1);
        open->setMinimumHeight(18);
        // The path is captured by value, as the state's list may change while the row lives.
        connect(open, &QPushButton::clicked, this, [this, path] {
            m_model.openFile(QUrl::fromLocalFile(m_model.projectURL().toLocalFile() + u'/' + path), 1);
        });
        rowLayout->addWidget(open, 1);
        auto* mark = new QPushButton(u"Mark Resolved"_s, row);
        mark->setObjectName(u"markResolved"_s);
        mark->setToolTip(u"Save this file and stage it as resolved"_s);
        mark->setEnabled(!state.gitOperationInProgress);
        connect(mark, &QPushButton::clicked, this, [this, path] {
            if (CorvelWorkspaceGit* git = CorvelWorkspaceGit::of(m_model)) {
                git->markGitConflictResolved(path);
            }
        });
        rowLayout->addWidget(mark);
        m_listLayout->addWidget(row);
        row->show();
    }
    // Keeps a few rows together at the top, and keeps the layout from being empty, which the test
    // above relies on.
    m_listLayout->addStretch(1);
    // Places the rows now and not at the next layout pass, so that they are where the next click
    // expects them.
    m_listLayout->activate();
}

// Finds the button through the row's name. Retired rows have lost theirs, so a replaced row is not
// returned; null means that the path is not listed as a conflict.
QPushButton* CorvelGitConflictBanner::openButton(const QString& path) const
{
    QWidget* row = m_list->findChild<QWidget*>(u"conflict:"_s + path);
    return row ? row->findChild<QPushButton*>(u"open"_s) : nullptr;
}

QPushButton* CorvelGitConflictBanner::markResolvedButton(const QString& path) const
{
    QWidget* row = m_list->findChild<QWidget*>(u"conflict:"_s + path);
    return row ? row->findChild<QPushButton*>(u"markResolved"_s) : nullptr;
}

#include "moc_CorvelCommitPanel.cpp"
