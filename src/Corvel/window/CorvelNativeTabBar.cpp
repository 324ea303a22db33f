/*
 * Turns the workspace model's state into a plain value describing the whole tab bar, then makes
 * the widgets match it. The rules in the namespace compute that value from the open files, the
 * selection, the view mode and the Git state, without touching a widget. Model and Git signals
 * lead to one refresh, which compares the new value with the one last shown and, if they differ,
 * updates tabs, toggles and the compare button. Control runs the other way through clicks, keys
 * and menu rows: they call the model or its Git controller and leave the widgets alone, so a
 * change becomes visible only when a signal brings a new refresh.
 */
#include "CorvelNativeTabBar.h"

#include "CorvelChromeAccessibility.h"
#include "CorvelDocumentDirtyTracker.h"
#include "CorvelEditorColumnContent.h"
#include "CorvelFileURL.h"
#include "CorvelGitController.h"
#include "CorvelIconButton.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelSymbols.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

namespace CorvelTabBarRules {

namespace {

// Selection tests go through this one form, so two spellings of a URL that standardize alike count
// as the same file.
QUrl standardized(const QUrl& url)
{
    return CorvelDocumentDirtyTracker::standardized(url);
}

struct ViewModeFacts {
    CorvelEditorViewMode mode;
    const char* symbol;
    const char* title;
    Qt::Key digit;
};

// Row order is a contract. It sets the order of the toggles and of the options menu, and
// int(mode.value()) is used as an index into lists built from it, so a new row must stand at the
// position of its enum value.
const ViewModeFacts kViewModes[] = {
    {CorvelEditorViewMode::editor, "doc.plaintext", "Editor only", Qt::Key_1},
    {CorvelEditorViewMode::split, "rectangle.split.2x1", "Editor and preview", Qt::Key_2},
    {CorvelEditorViewMode::preview, "doc.richtext", "Preview only", Qt::Key_3},
};

// Runs `action` on the model while it lives.
std::function<void()> weakly(CorvelNativeWorkspaceModel& model, std::function<void(CorvelNativeWorkspaceModel&)> action)
{
    // The returned closure may sit in a menu longer than the model lives. The guarded pointer
    // turns null when the model is destroyed, and the action is then skipped instead of running on
    // a dangling reference.
    QPointer<CorvelNativeWorkspaceModel> weak(&model);
    return [weak, action = std::move(action)] {
        if (weak) {
            action(*weak);
        }
    };
}

}  // namespace

// With nothing selected the answer is false, and the optional is not dereferenced.
bool isSelected(const QUrl& tab, const std::optional<QUrl>& selected)
{
    return selected && standardized(tab) == standardized(*selected);
}

bool previewable(const std::optional<QUrl>& selected)
{
    return selected && CorvelEditorColumnRules::isPreviewable(*selected);
}

// The presence checks must come before the two dereferences: a diff state without a file, or no
// selection, yields false.
bool diffShown(const CorvelGitWorkingTreeDiffState& diff, const std::optional<QUrl>& selected)
{
    return diff.phase != CorvelGitWorkingTreeDiffState::Phase::hidden && diff.fileURL && selected &&
           *diff.fileURL == *selected;
}

// Looks the digit up in the mode table, so split gives Ctrl+Alt+2. A mode without a row gives an
// empty sequence, which binds no key.
QKeySequence modeShortcut(CorvelEditorViewMode mode)
{
    for (const ViewModeFacts& facts : kViewModes) {
        if (facts.mode == mode) {
            return QKeySequence(Qt::CTRL | Qt::ALT | facts.digit);
        }
    }
    return {};
}

// Builds one entry per table row, in table order. Callers that need only the fixed facts may pass
// no selection and any mode, since the arguments affect just the enabled and current flags.
QList<ModeButton> modeButtons(const std::optional<QUrl>& selected, CorvelEditorViewMode current)
{
    const bool canPreview = previewable(selected);
    QList<ModeButton> buttons;
    for (const ViewModeFacts& facts : kViewModes) {
        ModeButton button;
        button.mode = facts.mode;
        button.symbol = QString::fromLatin1(facts.symbol);
        button.title = QString::fromLatin1(facts.title);
        button.shortcut = modeShortcut(facts.mode);
        button.help = button.title + QStringLiteral("  ") + button.shortcut.toString(QKeySequence::NativeText);
        // Editor mode stays available whatever is selected. With no selection canPreview is false,
        // so the three flags come out as true, false, false.
        button.enabled = facts.mode == CorvelEditorViewMode::editor || canPreview;
        button.current = facts.mode == current;
        buttons.append(button);
    }
    return buttons;
}

QList<Tab> tabs(const QList<QUrl>& openFiles, const std::optional<QUrl>& selected, bool isDirty)
{
    // The selection is standardized once, ahead of the loop, rather than again for each open file.
    const std::optional<QUrl> selectedKey = selected ? std::optional<QUrl>(standardized(*selected)) : std::nullopt;
    QList<Tab> rows;
    rows.reserve(openFiles.size());
    for (const QUrl& url : openFiles) {
        // isDirty is a single flag for the whole model, so it may mark only the chosen row. With a
        // and b open, b selected and isDirty true, a gets no mark and b gets one; with no
        // selection no row is marked.
        const bool chosen = selectedKey && standardized(url) == *selectedKey;
        rows.append(Tab{url, CorvelFileURL::lastPathComponent(url), chosen, chosen && isDirty});
    }
    return rows;
}

// Gathers everything the bar displays into one comparable value. Anything new that the bar should
// show has to become part of it, or refresh will see two equal values and skip the update.
Bar describe(const CorvelNativeWorkspaceModel& model)
{
    const std::optional<QUrl>& selected = model.selectedFileURL();
    Bar bar;
    bar.tabs = tabs(model.documents().openFiles, selected, model.isDirty());
    bar.modes = modeButtons(selected, model.viewMode(selected));
    // No entry is made without a Git change, and refresh hides the compare button on that absence.
    if (selected && model.git().gitChange(*selected)) {
        bar.compare = Compare{diffShown(model.git().state().gitWorkingTreeDiffState, selected),
                              QStringLiteral("Compare ") + CorvelFileURL::lastPathComponent(*selected) +
                                  QStringLiteral(" with HEAD")};
    }
    return bar;
}

// The rows capture the URL by value, so they act on the file the menu was built for even if the
// selection moves while the menu is open.
QList<CorvelMenuRow> tabMenu(CorvelNativeWorkspaceModel& model, const QUrl& url)
{
    return {
        CorvelMenuRow::item(QStringLiteral("Show Local History"), QStringLiteral("clock.arrow.circlepath"),
                            weakly(model, [url](CorvelNativeWorkspaceModel& m) { m.git().showLocalHistory(url); })),
        CorvelMenuRow::separator(),
        CorvelMenuRow::item(QStringLiteral("Close Tab"), QStringLiteral("xmark"),
                            weakly(model, [url](CorvelNativeWorkspaceModel& m) { m.requestCloseFile(url); })),
    };
}

QList<CorvelMenuRow> optionsMenu(CorvelNativeWorkspaceModel& model)
{
    QList<CorvelMenuRow> rows;
    const std::optional<QUrl>& selected = model.selectedFileURL();
    for (const ModeButton& button : modeButtons(selected, model.viewMode(selected))) {
        // The mode is fixed when the row is built, but the file is read from the model when the
        // row is triggered, so the mode goes to whatever is selected at that moment.
        rows.append(CorvelMenuRow::item(button.title, {}, weakly(model, [mode = button.mode](CorvelNativeWorkspaceModel& m) {
                                            m.setViewMode(mode, m.selectedFileURL());
                                        }),
                                        button.enabled));
    }
    rows.append(CorvelMenuRow::separator());
    rows.append(CorvelMenuRow::item(closeAllTitle, {}, weakly(model, closeAllTabs)));
    return rows;
}

void closeAllTabs(CorvelNativeWorkspaceModel& model)
{
    // Iterates over a copy of the list, because a close request can change openFiles and would
    // otherwise disturb the loop. The copy is cheap, as QList shares its data until one side is
    // modified.
    const QList<QUrl> files = model.documents().openFiles;
    for (const QUrl& url : files) {
        model.requestCloseFile(url);
    }
}

}  // namespace CorvelTabBarRules

namespace TabRules = CorvelTabBarRules;

namespace {

constexpr int kTabHeight = 22;
constexpr int kTabPadding = 9;
constexpr int kCloseSide = 14;

void fillToggleTile(QPainter& painter, const QRectF& frame, qreal radius, const QColor& colour)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRoundedRect(frame, radius, radius);
}

}  // namespace

// ---- A tab --------------------------------------------------------------------

CorvelEditorTab::CorvelEditorTab(const CorvelInk& ink, QWidget* parent)
    : QAbstractButton(parent), m_ink(ink), m_close(new CorvelIconButton(QStringLiteral("xmark"), TabRules::closeTabHelp, this))
{
    setFixedHeight(kTabHeight);
    // A tab keeps its width: many tabs overflow the strip, which scrolls.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Clicking a tab therefore does not take keyboard focus from the widget that has it.
    setFocusPolicy(Qt::NoFocus);
    setFont(CorvelChromeFonts::system(11.5));
    m_close->setSymbolStyle(8, QFont::Normal);
    m_close->setSide(kCloseSide);
    m_close->setColour(CorvelWhite::at(CorvelWhite::tertiary));
    // The tab only passes the request on. The bar connects it to the model, which decides whether
    // the file closes.
    connect(m_close, &QAbstractButton::clicked, this, &CorvelEditorTab::closeRequested);
}

void CorvelEditorTab::setTab(const TabRules::Tab& tab)
{
    if (tab == m_tab) {
        return;
    }
    // Only the title influences sizeHint, so the layout is asked to measure again just for a new
    // title; a change of selection or dirty mark needs no more than a repaint.
    const bool resized = tab.title != m_tab.title;
    m_tab = tab;
    setAccessibleName(tab.title);
    if (resized) {
        updateGeometry();
    }
    update();
}

// Places the close button from the right edge. In a tab 165 wide it lands at x = 165 - 9 - 14 =
// 142 and y = (22 - 14) / 2 = 4.
void CorvelEditorTab::resizeEvent(QResizeEvent*)
{
    m_close->move(width() - kTabPadding - kCloseSide, (kTabHeight - kCloseSide) / 2);
}

void CorvelEditorTab::setInk(const CorvelInk& ink)
{
    m_ink = ink;
    update();
}

// Room for the dirty dot is reserved even when there is none, so the tab does not change width as
// the file becomes dirty or is saved. The fixed parts add up to 65, so a name 100 wide gives a tab
// of 165. The terms must agree with the offsets in paintEvent and resizeEvent.
QSize CorvelEditorTab::sizeHint() const
{
    // symbol 10 + 5 + name (+ 5 + dot 5) + 6 + close, padded 9 on each side
    const int name = fontMetrics().horizontalAdvance(m_tab.title);
    return QSize(kTabPadding + 12 + 5 + name + 5 + 5 + 6 + kCloseSide + kTabPadding, kTabHeight);
}

void CorvelEditorTab::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 6, 6);
    // The clip rounds the corners of both the tint and the underline, which are plain rectangles.
    painter.setClipPath(clip);
    const QColor gold = m_ink.palette.gold;
    if (m_tab.selected) {
        painter.fillRect(rect(), corvelFaded(gold, 0.14));
        painter.fillRect(QRectF(0, height() - 2, width(), 2), gold);
    }
    const QColor foreground = CorvelWhite::at(m_tab.selected ? CorvelWhite::primary : CorvelWhite::secondary);
    // From here x walks through the same widths that sizeHint adds up. For a name 100 wide the
    // text starts at 26, the dot at 131 and ends at 136, which leaves the 6 of spacing before the
    // close button at 142.
    qreal x = kTabPadding;
    CorvelSymbols::paint(painter, QRectF(x, 0, 12, height()), TabRules::fileSymbol, 10, foreground);
    x += 12 + 5;
    const int name = fontMetrics().horizontalAdvance(m_tab.title);
    painter.setPen(foreground);
    // The rectangle is one wider than the measured name, because drawText clips to it and rounding
    // could otherwise shave the last glyph.
    painter.drawText(QRectF(x, 0, name + 1, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     m_tab.title);
    x += name + 5;
    if (m_tab.dirtyMark) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(gold);
        painter.drawEllipse(QRectF(x, (height() - 5) / 2.0, 5, 5));
    }
}

// ---- A toggle of the trailing group --------------------------------------------

CorvelTabBarToggle::CorvelTabBarToggle(const QString& symbol, const CorvelInk& ink, QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol), m_ink(ink)
{
    setFixedSize(22, 20);
    setFocusPolicy(Qt::TabFocus);
}

// The on state is kept apart from QAbstractButton's own checked state. A click does not flip it;
// it follows the value that refresh computes from the model.
void CorvelTabBarToggle::setOn(bool on)
{
    if (on != m_on) {
        m_on = on;
        update();
    }
}

void CorvelTabBarToggle::setInk(const CorvelInk& ink)
{
    m_ink = ink;
    update();
}

void CorvelTabBarToggle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor gold = m_ink.palette.gold;
    if (m_on) {
        fillToggleTile(painter, QRectF(rect()), 5, corvelFaded(gold, 0.16));
    }
    // Disabled wins over on for the symbol's colour, while the tile above depends on the on state
    // alone.
    const QColor colour = !isEnabled() ? CorvelWhite::at(CorvelWhite::tertiary)
                          : m_on       ? gold
                                       : CorvelWhite::at(CorvelWhite::secondary);
    CorvelSymbols::paint(painter, QRectF(rect()), m_symbol, 11, colour);
}

// ---- The bar ---------------------------------------------------------------------

CorvelNativeTabBar::CorvelNativeTabBar(CorvelNativeWorkspaceModel& model, const CorvelInk& ink, QWidget* parent)
    : QWidget(parent), m_model(model), m_ink(ink)
{
    setObjectName(QStringLiteral("editorTabBar"));
    setFixedHeight(barHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 7, 0);
    row->setSpacing(0);

    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the strip grow to the viewport when the tabs are few; when they need more room it keeps
    // its minimum width and the area scrolls.
    m_scroll->setWidgetResizable(true);
    auto* strip = new QWidget;
    m_tabRow = new QHBoxLayout(strip);
    m_tabRow->setContentsMargins(3, 0, 3, 0);
    m_tabRow->setSpacing(2);
    // The stretch stays the last item, as syncTabs inserts tabs before it. It takes up the spare
    // width and keeps the tabs packed to the left.
    m_tabRow->addStretch(1);
    m_scroll->setWidget(strip);
    // A tab opened with the bar on screen widens the strip only once the
    // scroll area has laid it out again: the selected tab is brought into
    // view then, as after any other change of the strip's size.
    strip->installEventFilter(this);
    // The tabs stand on the editor column's card: nothing of the scroll
    // area paints (setting its widget turned the strip's fill on).
    strip->setAutoFillBackground(false);
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    // The scroll area was created without a parent; adding it to the bar's layout makes the bar
    // its owner. The stretch factor gives it the width that the trailing group leaves.
    row->addWidget(m_scroll, 1);
    row->addSpacing(6);

    auto* trailing = new QHBoxLayout;
    trailing->setSpacing(1);
    // Only the fixed facts of each mode are used here. The enabled and current flags of these
    // placeholder arguments are ignored, as the refresh at the end of the constructor sets the
    // real ones.
    for (const TabRules::ModeButton& facts : TabRules::modeButtons(std::nullopt, CorvelEditorViewMode::editor)) {
        auto* button = new CorvelTabBarToggle(facts.symbol, ink);
        button->setToolTip(facts.help);
        button->setAccessibleName(facts.title);
        connect(button, &QAbstractButton::clicked, this,
                [this, mode = facts.mode] { m_model.setViewMode(mode, m_model.selectedFileURL()); });
        trailing->addWidget(button);
        m_modes.append(button);
        // The keys work wherever the window has focus, as a menu's would.
        auto* action = new QAction(facts.title, this);
        action->setShortcut(facts.shortcut);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, [this, mode = facts.mode] {
            // The action itself stays enabled, so the rule is evaluated again at each key press.
            // With no file selected, Ctrl+Alt+2 finds split disabled and does nothing. The mode
            // passed as current is irrelevant, since just the enabled flag is read.
            if (TabRules::modeButtons(m_model.selectedFileURL(), CorvelEditorViewMode::editor)
                    .at(int(mode.value()))
                    .enabled) {
                m_model.setViewMode(mode, m_model.selectedFileURL());
            }
        });
        addAction(action);
        m_modeActions.append(action);
    }
    m_compare = new CorvelTabBarToggle(QStringLiteral("arrow.left.arrow.right"), ink);
    m_compare->setToolTip(TabRules::compareHelp);
    connect(m_compare, &QAbstractButton::clicked, this, [this] {
        if (const std::optional<QUrl>& selected = m_model.selectedFileURL()) {
            // The change is looked up again at the click instead of being stored with the button,
            // so a change that has gone in the meantime opens nothing.
            if (const auto change = m_model.git().gitChange(*selected)) {
                m_model.git().openGitChange(*change);
            }
        }
    });
    trailing->addWidget(m_compare);
    auto* separator = new QWidget;
    separator->setObjectName(QStringLiteral("tabBarSeparator"));
    // One unit for the line and three on either side. The widget only reserves the space; the
    // bar's paintEvent draws the line.
    separator->setFixedSize(1 + 6, 14);
    CorvelChromeAccessibility::hide(separator);
    trailing->addWidget(separator);
    m_options = new CorvelIconButton(QStringLiteral("ellipsis"), TabRules::optionsHelp);
    m_options->setSymbolStyle(11, QFont::Normal);
    m_options->setFixedSize(22, 20);
    m_options->setColour(CorvelWhite::at(CorvelWhite::secondary));
    m_optionsMenu = new QMenu(this);
    // A builder is handed over rather than finished rows, because the rows depend on the selected
    // file and its view mode.
    CorvelMenuRows::attach(m_optionsMenu, [this] { return TabRules::optionsMenu(m_model); });
    connect(m_options, &QAbstractButton::clicked, this,
            [this] { m_optionsMenu->popup(m_options->mapToGlobal(QPoint(0, m_options->height()))); });
    trailing->addWidget(m_options);
    // The trailing layout had no parent widget until now. Nesting it in the row hands its buttons
    // and the separator to the bar as children.
    row->addLayout(trailing);

    connect(&m_model, &CorvelNativeWorkspaceModel::documentsChanged, this, &CorvelNativeTabBar::refresh);
    connect(&m_model.git(), &CorvelGitController::changed, this, &CorvelNativeTabBar::refresh);
    // Of the editor slice only the dirty flag matters here.
    connect(&m_model, &CorvelNativeWorkspaceModel::dirtyChanged, this, &CorvelNativeTabBar::refresh);
    // Must come last, as it needs the scroll strip, the toggles and the compare button to exist.
    // It cannot be skipped as unchanged: m_shown starts with no modes, while a described bar has
    // three.
    refresh();
}

void CorvelNativeTabBar::setInk(const CorvelInk& ink)
{
    // Kept as well as passed on, because tabs created later by syncTabs take their ink from here.
    // The ink is not part of the compared value, so it has to be pushed to the existing widgets
    // directly.
    m_ink = ink;
    for (CorvelEditorTab* tab : std::as_const(m_tabs)) {
        tab->setInk(ink);
    }
    for (CorvelTabBarToggle* toggle : std::as_const(m_modes)) {
        toggle->setInk(ink);
    }
    m_compare->setInk(ink);
    update();
}

CorvelTabBarToggle* CorvelNativeTabBar::modeButton(CorvelEditorViewMode mode) const
{
    // value() returns a null pointer for an index outside the list, so a caller gets null instead
    // of an out-of-range access.
    return m_modes.value(int(mode.value()));
}

// The menu belongs to the given parent. A caller that makes one for each request should also
// arrange its deletion on close, or menus pile up until the parent goes.
QMenu* CorvelNativeTabBar::makeTabMenu(const QUrl& url, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    CorvelMenuRows::fill(menu, TabRules::tabMenu(m_model, url));
    return menu;
}

void CorvelNativeTabBar::refresh()
{
    TabRules::Bar bar = TabRules::describe(m_model);
    // Several signals can lead here for one change, and many Git updates do not affect the bar.
    // Comparing whole values keeps those from touching any widget.
    if (bar == m_shown) {
        return;
    }
    syncTabs(bar.tabs);
    for (int index = 0; index < m_modes.size() && index < bar.modes.size(); ++index) {
        m_modes[index]->setEnabled(bar.modes[index].enabled);
        m_modes[index]->setOn(bar.modes[index].current);
    }
    m_compare->setVisible(bar.compare.has_value());
    if (bar.compare) {
        m_compare->setOn(bar.compare->active);
        m_compare->setAccessibleName(bar.compare->accessibleName);
    }
    // Stored last, since the move empties bar and the steps above still read from it.
    m_shown = std::move(bar);
}

void CorvelNativeTabBar::syncTabs(const QList<TabRules::Tab>& tabs)
{
    // Order counts too: the same files in a different order take the rebuilding path, which moves
    // the existing widgets.
    const bool sameFiles = tabs.size() == m_tabs.size() &&
                           std::equal(tabs.begin(), tabs.end(), m_tabs.begin(),
                                      [](const TabRules::Tab& tab, CorvelEditorTab* widget) { return tab.url == widget->tab().url; });
    if (!sameFiles) {
        // Keep the widgets of files still open; make or drop only the rest.
        QHash<QUrl, CorvelEditorTab*> kept;
        for (CorvelEditorTab* widget : std::as_const(m_tabs)) {
            kept.insert(widget->tab().url, widget);
        }
        QList<CorvelEditorTab*> ordered;
        ordered.reserve(tabs.size());
        for (const TabRules::Tab& tab : tabs) {
            // take() removes the entry it returns and gives null for a file without a widget. What
            // remains in the hash after the loop are the widgets whose files are no longer open.
            CorvelEditorTab* widget = kept.take(tab.url);
            if (!widget) {
                widget = new CorvelEditorTab(m_ink);
                // The handlers read the URL from the widget when they run, not when they are
                // connected. That matters because a new widget has no URL yet; setTab supplies it
                // further down.
                connect(widget, &QAbstractButton::clicked, this, [this, widget] { m_model.openFile(widget->tab().url); });
                connect(widget, &CorvelEditorTab::closeRequested, this,
                        [this, widget] { m_model.requestCloseFile(widget->tab().url); });
                widget->setContextMenuPolicy(Qt::CustomContextMenu);
                connect(widget, &QWidget::customContextMenuRequested, this, [this, widget](const QPoint& at) {
                    QMenu* menu = makeTabMenu(widget->tab().url, widget);
                    // popup() returns at once, so the menu has to outlive this handler and deletes
                    // itself when it closes.
                    menu->setAttribute(Qt::WA_DeleteOnClose);
                    menu->popup(widget->mapToGlobal(at));
                });
            }
            ordered.append(widget);
        }
        for (CorvelEditorTab* gone : std::as_const(kept)) {
            delete gone;
        }
        for (int index = 0; index < ordered.size(); ++index) {
            // Inserting a widget that is already in the layout moves it. Going from a, b, c to c,
            // a, b, the first step puts c at 0 and the other two then already stand in place.
            // Positions below index are final at each step.
            m_tabRow->insertWidget(index, ordered[index]);
        }
        m_tabs = ordered;
    }
    CorvelEditorTab* selected = nullptr;
    for (int index = 0; index < tabs.size(); ++index) {
        // Both lists have the same length and order here, either because they already matched or
        // because m_tabs was just rebuilt from tabs, so one index serves both.
        m_tabs[index]->setTab(tabs[index]);
        if (tabs[index].selected) {
            selected = m_tabs[index];
        }
    }
    // Scrolls only when the selection reaches another widget. A refresh for a dirty flag or a Git
    // change leaves the strip where the user scrolled it.
    if (selected && selected != m_scrolledTo) {
        // Once the strip is laid out with any new tabs.
        m_scrolledTo = selected;
        scrollToSelectedLater();
    }
}

void CorvelNativeTabBar::scrollToSelectedLater()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The tab may be deleted between queuing and running. The guarded pointer is then null
            // and the call does nothing.
            if (m_scrolledTo) {
                m_scroll->ensureWidgetVisible(m_scrolledTo, 0, 0);
            }
        },
        Qt::QueuedConnection);
}

bool CorvelNativeTabBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_scroll->widget() && event->type() == QEvent::Resize && m_scrolledTo) {
        // Queued: the scroll area takes the strip's new width into its range
        // in a filter of its own, after this one.
        scrollToSelectedLater();
    }
    // The resize is only observed; handing it to the base class lets it reach the strip as usual.
    return QWidget::eventFilter(watched, event);
}

void CorvelNativeTabBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(QRectF(0, height() - 1, width(), 1), CorvelWhite::at(CorvelWhite::hairline));
    if (QWidget* separator = findChild<QWidget*>(QStringLiteral("tabBarSeparator"))) {
        // The separator is a direct child of the bar, so its geometry is already in the
        // coordinates this painter uses. The offset of 3 centres the line in its width of 7.
        const QRect at = separator->geometry();
        painter.fillRect(QRectF(at.x() + 3, at.y(), 1, at.height()), CorvelWhite::at(CorvelWhite::hairline));
    }
}

#include "moc_CorvelNativeTabBar.cpp"
