/*
 * Shows a project's bookmarks and breakpoints as a list of rows, each of which opens or removes
 * its mark, under a bar with commands that set new ones at the cursor. The workspace model's marks
 * are the single source: commands change them, their change signal leads to refresh(), and that
 * rebuilds the rows when the list differs from the one last shown. Rows never touch the model;
 * they emit signals that the panel turns into queued model calls. A theme change takes the same
 * path, with the remembered list cleared first so that the rows are made again in the new colours.
 */
#include "CorvelBookmarksPanel.h"

#include "CorvelActionEmptyState.h"
#include "CorvelLocalBar.h"
#include "CorvelMarksController.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelPlainText.h"
#include "CorvelSymbols.h"
#include "CorvelThemeManager.h"
#include "CorvelThemedScrollView.h"
#include "CorvelWorkspaceViewFactories.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr qreal kSymbolPoints = 10;
constexpr qreal kPathPoints = 11.5;
constexpr qreal kLabelPoints = 9.5;
constexpr qreal kPositionPoints = 10;
// Used both between the painted parts of the label and between the row's two buttons.
constexpr int kSpacing = 5;

// One text for the tool tip and the empty state's action, so both name the same keys.
const QString kShortcut = QStringLiteral("Alt+F3");

// The open button's label: kind symbol, path (shortened in the middle),
// the breakpoint label, a flexible gap, line:column at the right.
class OpenButton : public QAbstractButton {
public:
    OpenButton(const CorvelBookmarkRow::Content& content, QWidget* parent) : QAbstractButton(parent), m_content(content)
    {
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(content.path);
    }
    // The height is fixed by the size policy, while the width may grow freely or shrink to 40;
    // paintEvent() shortens its texts to whatever width results.
    QSize sizeHint() const override { return {120, CorvelBookmarkRow::rowHeight}; }
    QSize minimumSizeHint() const override { return {40, CorvelBookmarkRow::rowHeight}; }

protected:
    // Places the symbol from the left and the position from the right, then fits path and label
    // into what remains between them. The position is measured before the path because its left
    // edge, `right`, limits both other texts.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF area = rect();
        const qreal side = CorvelSymbols::side(kSymbolPoints);
        CorvelSymbols::paint(painter, QRectF(0, (area.height() - side) / 2, side, side), m_content.symbol,
                             kSymbolPoints, m_content.symbolColour);
        qreal left = side + kSpacing;

        const QFont positionFont = CorvelChromeFonts::monospaced(kPositionPoints);
        const qreal positionWidth = QFontMetricsF(positionFont).horizontalAdvance(m_content.position);
        const qreal right = area.width() - positionWidth;
        painter.setFont(positionFont);
        painter.setPen(CorvelWhite::at(CorvelWhite::tertiary));
        // The extra unit of width leaves slack for rounding, so the last character is not clipped
        // at the measured edge.
        painter.drawText(QRectF(right, 0, positionWidth + 1, area.height()), Qt::AlignVCenter | Qt::AlignLeft,
                         m_content.position);

        const QFont labelFont = CorvelChromeFonts::system(kLabelPoints, QFont::Medium);
        const qreal labelWidth =
            m_content.label.isEmpty() ? 0 : QFontMetricsF(labelFont).horizontalAdvance(m_content.label);
        const QFont pathFont = CorvelChromeFonts::system(kPathPoints);
        const QFontMetricsF pathMetrics(pathFont);
        // The path gives way first, then the label; the position stays whole.
        qreal room = right - 4 - left - (labelWidth > 0 ? labelWidth + kSpacing : 0);
        // With a button 200 wide, a position 30 wide and `left` at 15, `right` is 170. A label 50
        // wide then leaves the path 170 - 4 - 15 - 55 = 96, and without a label it gets 151. The
        // result can be negative in a narrow panel, hence the lower bound of 0.
        const QString path = pathMetrics.elidedText(m_content.path, Qt::ElideMiddle, std::max<qreal>(room, 0));
        // Measured again after shortening, so the label follows the path directly when the path is
        // shorter than its room.
        const qreal pathWidth = pathMetrics.horizontalAdvance(path);
        painter.setFont(pathFont);
        painter.setPen(CorvelWhite::at(CorvelWhite::primary));
        painter.drawText(QRectF(left, 0, pathWidth + 1, area.height()), Qt::AlignVCenter | Qt::AlignLeft, path);
        left += pathWidth + kSpacing;
        if (labelWidth > 0) {
            const QString label = QFontMetricsF(labelFont).elidedText(m_content.label, Qt::ElideRight,
                                                                      std::max<qreal>(right - 4 - left, 0));
            painter.setFont(labelFont);
            painter.setPen(CorvelBookmarksPanel::breakpointRed());
            painter.drawText(QRectF(left, 0, right - 4 - left, area.height()), Qt::AlignVCenter | Qt::AlignLeft, label);
        }
    }

private:
    CorvelBookmarkRow::Content m_content;
};

}  // namespace

CorvelBookmarkRow::Content CorvelBookmarkRow::content(const CorvelBookmark& bookmark, const CorvelInk& ink)
{
    const bool breakpoint = bookmark.kind == CorvelBookmark::Kind::breakpoint;
    Content content;
    content.symbol = breakpoint ? QStringLiteral("circle.fill") : QStringLiteral("bookmark.fill");
    content.symbolColour = breakpoint ? CorvelBookmarksPanel::breakpointRed() : ink.palette.gold;
    content.path = bookmark.relativePath;
    if (breakpoint) {
        // A condition `x > 3` reads "if x > 3"; a breakpoint without one gets the plain word.
        content.label = bookmark.condition ? QStringLiteral("if ") + *bookmark.condition : QStringLiteral("Breakpoint");
    }
    content.position = QString::number(bookmark.line) + u':' + QString::number(bookmark.column);
    content.help = bookmark.relativePath + u':' + content.position;
    content.removeHelp = breakpoint ? QStringLiteral("Remove breakpoint") : QStringLiteral("Remove bookmark");
    return content;
}

// The content is worked out once here and not updated later; a changed bookmark or theme reaches
// the screen through a new row.
CorvelBookmarkRow::CorvelBookmarkRow(const CorvelBookmark& bookmark, const CorvelInk& ink, QWidget* parent)
    : QWidget(parent), m_bookmark(bookmark)
{
    const Content shown = content(bookmark, ink);
    setFixedHeight(rowHeight);
    // Qt shows a tool tip that looks like HTML as rich text, and this one holds a file path, so it
    // goes through CorvelPlainText. The remove button's tip is one of two fixed texts and is set
    // directly.
    setToolTip(CorvelPlainText::toolTip(shown.help));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(kSpacing);
    m_open = new OpenButton(shown, this);
    m_remove = new QToolButton(this);
    m_remove->setAutoRaise(true);
    m_remove->setFixedSize(16, 16);
    m_remove->setIconSize(QSize(16, 16));
    m_remove->setIcon(CorvelSymbols::icon(QStringLiteral("xmark"), 9, CorvelWhite::at(CorvelWhite::tertiary),
                                          CorvelWhite::at(CorvelWhite::tertiary)));
    m_remove->setToolTip(shown.removeHelp);
    m_remove->setAccessibleName(shown.removeHelp);
    m_remove->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    row->addWidget(m_open, 1);
    row->addWidget(m_remove, 0, Qt::AlignVCenter);
    connect(m_open, &QAbstractButton::clicked, this, [this] { Q_EMIT openRequested(m_bookmark); });
    connect(m_remove, &QToolButton::clicked, this, [this] { Q_EMIT removeRequested(m_bookmark); });
}

// Decides from the selected file alone which bar commands can be used; without a file the default
// Enabling is returned.
CorvelBookmarksPanel::Enabling CorvelBookmarksPanel::enabling(const std::optional<QUrl>& selectedFile)
{
    if (!selectedFile) {
        return {};
    }
    const QString extension = QFileInfo(selectedFile->path()).suffix().toLower();
    // The values follow the field order of Enabling. Any selected file allows a bookmark, but a
    // breakpoint needs a Python suffix in any letter case, so "Main.PYW" passes and "notes.txt"
    // does not.
    return {true, extension == u"py" || extension == u"pyw"};
}

CorvelBookmarksPanel::CorvelBookmarksPanel(CorvelNativeWorkspaceModel& model, const CorvelInk& ink, QWidget* parent)
    : QWidget(parent), m_model(&model), m_ink(ink)
{
    setObjectName(QStringLiteral("bookmarksPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new CorvelLocalBar(ink);
    m_addBookmark = new CorvelLocalCommand(QStringLiteral("Add bookmark"), QStringLiteral("plus"), ink);
    m_addBookmark->setToolTip(QStringLiteral("Add bookmark at the current cursor · ") + kShortcut);
    m_breakpoint = new CorvelLocalCommand(QStringLiteral("Breakpoint"), QStringLiteral("circle.fill"), ink);
    m_breakpoint->setTint(breakpointRed());
    m_breakpoint->setToolTip(QStringLiteral("Toggle breakpoint at the current line · Ctrl+F8"));
    bar->addControl(m_addBookmark);
    bar->addControl(m_breakpoint);
    column->addWidget(bar);
    connect(m_addBookmark, &QAbstractButton::clicked, this, [this] {
        if (m_model) {
            m_model->marks().toggleBookmarkAtCursor();
        }
    });
    connect(m_breakpoint, &QAbstractButton::clicked, this, [this] {
        if (m_model) {
            m_model->marks().toggleBreakpointAtCursor();
        }
    });

    m_empty = new CorvelActionEmptyState;
    column->addWidget(m_empty, 1);

    m_list = new QWidget;
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 4, 0, 4);
    m_listLayout->setSpacing(1);
    // The stretch stays the last item and pushes the rows to the top; rebuildRows() inserts in
    // front of it.
    m_listLayout->addStretch(1);
    m_scroll = new CorvelThemedScrollView(CorvelThemedScrollView::Vertical, m_list);
    column->addWidget(m_scroll, 1);

    // The marks decide the rows, and the documents decide the selected file on which the commands'
    // enabled state depends, so both lead to refresh().
    connect(&model.marks(), &CorvelMarksController::changed, this, &CorvelBookmarksPanel::refresh);
    connect(&model, &CorvelNativeWorkspaceModel::documentsChanged, this, &CorvelBookmarksPanel::refresh);
    connect(&CorvelThemeManager::shared(), &CorvelThemeManager::selectedThemeChanged, this,
            [this] { setInk(CorvelInk{CorvelThemeManager::shared().palette()}); });
    // Must come after all the widgets exist: it fills the empty state and runs the first
    // refresh().
    setInk(ink);
}

void CorvelBookmarksPanel::setInk(const CorvelInk& ink)
{
    m_ink = ink;
    m_addBookmark->setInk(ink);
    m_breakpoint->setInk(ink);
    // The action holds its own guarded pointer to the model, so triggering it after the model is
    // gone does nothing.
    QPointer<CorvelNativeWorkspaceModel> model = m_model;
    m_empty->setContent(ink, QStringLiteral("No bookmarks in this project."),
                        {CorvelActionEmptyState::Action{QUuid::createUuid(), QStringLiteral("Add at cursor"), kShortcut,
                                                        [model] {
                                                            if (model) {
                                                                model->marks().toggleBookmarkAtCursor();
                                                            }
                                                        }}},
                        QStringLiteral("Bookmarks appear here with their file:line reference."));
    // Rows take their colours when made. Forgetting the shown list makes a non-empty one differ in
    // refresh(), which then rebuilds the rows with the new ink.
    m_shown.clear();
    refresh();
}

CorvelActionEmptyState* CorvelBookmarksPanel::emptyState() const
{
    // isVisibleTo() asks whether the widget would show if the panel did, so the answer is also
    // right while the panel itself is hidden.
    return m_empty->isVisibleTo(this) ? m_empty : nullptr;
}

void CorvelBookmarksPanel::refresh()
{
    if (!m_model) {
        return;
    }
    const Enabling enabled = enabling(m_model->documents().selectedFileURL);
    m_addBookmark->setEnabled(enabled.addBookmark);
    m_breakpoint->setEnabled(enabled.breakpoint);
    const QList<CorvelBookmark>& bookmarks = m_model->marks().bookmarks();
    m_empty->setVisible(bookmarks.isEmpty());
    m_scroll->setVisible(!bookmarks.isEmpty());
    // The size check covers a list that became empty just as setInk() cleared m_shown: both lists
    // are then equal, but two old rows against 0 bookmarks still force a rebuild.
    if (bookmarks != m_shown || m_rows.size() != bookmarks.size()) {
        rebuildRows();
    }
}

// Needs a live model, which refresh() has checked. The old rows are deleted at once, so this must
// not run inside a click on one of them.
void CorvelBookmarksPanel::rebuildRows()
{
    qDeleteAll(m_rows);
    m_rows.clear();
    m_shown = m_model->marks().bookmarks();
    for (const CorvelBookmark& bookmark : m_shown) {
        auto* row = new CorvelBookmarkRow(bookmark, m_ink, m_list);
        // Both act on the model after the click has been handled: the
        // change rebuilds the rows, the clicked one among them.
        connect(row, &CorvelBookmarkRow::openRequested, this, [this](const CorvelBookmark& entry) {
            if (m_model) {
                // Bookmarks store project-relative paths: the folder /work/app and the entry
                // src/a.py give /work/app/src/a.py.
                const QUrl file = QUrl::fromLocalFile(m_model->projectURL().toLocalFile() + u'/' + entry.relativePath);
                // The file and line are captured by value because the row that sent them may be
                // deleted before the call runs. With the model as context, Qt drops the queued
                // call if the model is destroyed first.
                QMetaObject::invokeMethod(
                    m_model.data(), [model = m_model, file, line = entry.line] {
                        if (model) {
                            model->openFile(file, line);
                        }
                    },
                    Qt::QueuedConnection);
            }
        });
        connect(row, &CorvelBookmarkRow::removeRequested, this, [this](const CorvelBookmark& entry) {
            if (!m_model) {
                return;
            }
            // `entry` is captured as a copy for the same reason: the removal itself can delete the
            // row it came from.
            QMetaObject::invokeMethod(
                m_model.data(), [model = m_model, entry] {
                    if (model) {
                        model->marks().removeBookmark(entry);
                    }
                },
                Qt::QueuedConnection);
        });
        m_listLayout->insertWidget(m_listLayout->count() - 1, row);
        m_rows.append(row);
    }
}

// Registers the panel's factory once; later calls return early. The palette is read when a panel
// is made, not here, so each new panel starts in the theme selected at that moment.
void CorvelBookmarksPanel::install()
{
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    CorvelWorkspaceViewFactories::addPanel(CorvelWorkspacePanelID::bookmarks, [](CorvelNativeWorkspaceModel& model) {
        return new CorvelBookmarksPanel(model, CorvelInk{CorvelThemeManager::shared().palette()});
    });
}

#include "moc_CorvelBookmarksPanel.cpp"
