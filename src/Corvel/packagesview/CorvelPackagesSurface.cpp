/*
 * Builds the Packages surface of a project window and redraws it from the state the packages
 * controller publishes. The constructor makes the widgets once and wires them; from then on a
 * user's action goes out through the `Actions` functions and, if it changes the state, comes back
 * as the controller's `changed`, which runs `refresh`. `refresh` reads the whole state and
 * rewrites the texts, lists and colours, so the handlers don't touch those widgets themselves.
 * Only the selected tab and the open dialogs are the surface's own, which is why `selectTab` calls
 * `refresh` directly. The menu rows outlive the functions that make them, so they carry copies of
 * names and records and guarded pointers to the model.
 */
#include "CorvelPackagesSurface.h"

#include "CorvelActionEmptyState.h"
#include "CorvelLocalBar.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelPackageActions.h"
#include "CorvelPackageDetailsPane.h"
#include "CorvelPackageRules.h"
#include "CorvelPackageSheets.h"
#include "CorvelPackageViewParts.h"
#include "CorvelPackagesController.h"
#include "CorvelSpinner.h"
#include "CorvelSymbols.h"
#include "CorvelThemeManager.h"
#include "CorvelWorkspaceViewFactories.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

namespace View = CorvelPackageViewParts;
namespace Actions = CorvelPackageActions;

// Point sizes of the small text: the target line, the status and the column headings use the
// first, the footer uses the second.
constexpr qreal kSmallPoints = 10.5;
constexpr qreal kFooterPoints = 11;
constexpr int kEmptyMinimumHeight = 180;

QColor secondaryText()
{
    return CorvelWhite::at(CorvelWhite::secondary);
}

// A list pane's empty state at its minimum height, at the top.
CorvelActionEmptyState* emptyState(QWidget* parent)
{
    auto* empty = new CorvelActionEmptyState(parent);
    empty->setMinimumHeight(kEmptyMinimumHeight);
    return empty;
}

}  // namespace

namespace CorvelPackagesTabs {

// The order here is the order of the tab bar and of `m_tabs`. `refresh` sets the badges by
// position, with 0 for the search results and 1 for the installed packages, so a reordering must
// change both places.
QList<CorvelPackagesTab> allCases()
{
    return {CorvelPackagesTab::pypi, CorvelPackagesTab::installed};
}

// Used for the buttons' object names, which come out as "pypiTab" and "installedTab". Whatever is
// not `pypi` takes the second name, here and in `title`, so a third tab needs a case of its own in
// both.
QString rawValue(CorvelPackagesTab tab)
{
    return tab == CorvelPackagesTab::pypi ? QStringLiteral("pypi") : QStringLiteral("installed");
}

QString title(CorvelPackagesTab tab)
{
    return tab == CorvelPackagesTab::pypi ? QStringLiteral("PyPI Results") : QStringLiteral("Installed");
}

}  // namespace CorvelPackagesTabs

// Stacks header, target line, split and footer from top to bottom. The order matters in two
// places: `makeListPane` uses `m_split` as a parent, so the splitter is made first, and `refresh`
// touches widgets from every `make` method, so it runs last.
CorvelPackagesSurface::CorvelPackagesSurface(CorvelNativeWorkspaceModel& model, const CorvelInk& ink, QWidget* parent)
    : QWidget(parent), m_model(&model), m_ink(ink)
{
    setObjectName(QStringLiteral("packagesSurface"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader());
    column->addWidget(View::separator(Qt::Horizontal, this));
    m_target = View::label(QString(), CorvelChromeFonts::system(kSmallPoints), secondaryText(), this);
    m_target->setWordWrap(true);
    m_target->setContentsMargins(10, 4, 10, 4);
    column->addWidget(m_target);
    column->addWidget(View::separator(Qt::Horizontal, this));

    m_split = new QSplitter(Qt::Horizontal, this);
    // Dragging the handle stops at the panes' minimum widths, 300 and 320, instead of folding a
    // pane away.
    m_split->setChildrenCollapsible(false);
    m_split->setHandleWidth(1);
    QWidget* listPane = makeListPane();
    listPane->setMinimumWidth(300);
    m_details = new CorvelPackageDetailsPane(model, m_ink, m_split);
    m_details->setMinimumWidth(320);
    m_split->addWidget(listPane);
    m_split->addWidget(m_details);
    m_split->setStretchFactor(0, 430);
    m_split->setStretchFactor(1, 520);
    // QSplitter fits these to the width it really gets, so they act as a starting ratio of 43 to
    // 52 rather than as fixed pixels.
    m_split->setSizes({430, 520});
    column->addWidget(m_split, 1);
    column->addWidget(makeFooter());

    connect(&model.packageManager(), &CorvelPackagesController::changed, this, &CorvelPackagesSurface::refresh);
    // The target line and `canManagePackages` are asked of the model on each draw, so a project
    // change redraws even when the packages state stays equal and `changed` does not fire.
    connect(&model, &CorvelNativeWorkspaceModel::projectChanged, this, &CorvelPackagesSurface::refresh);
    // The labels and badges are still blank here, and no signal need come soon, so the first draw
    // is asked for directly.
    refresh();
}

// Makes the search row and the status line under it. The status text and the search button's
// enabled state are left to `refresh`; `m_searchButton` and `m_searchSpinner` are kept as members
// because it swaps one's label for the other.
QWidget* CorvelPackagesSurface::makeHeader()
{
    auto* header = new QWidget(this);
    auto* lines = new QVBoxLayout(header);
    lines->setContentsMargins(10, 7, 10, 7);
    lines->setSpacing(5);
    auto* searchRow = new QHBoxLayout;
    searchRow->setSpacing(6);
    m_searchField = new QLineEdit(header);
    m_searchField->setObjectName(QStringLiteral("packageSearchField"));
    m_searchField->setPlaceholderText(QStringLiteral("Search PyPI packages"));
    m_searchField->setClearButtonEnabled(false);
    // `textEdited` fires for the user's typing only, not for `setText`. With `textChanged`, the
    // text that `refresh` writes into the field would be sent back to the model as if it had been
    // typed.
    connect(m_searchField, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_model) {
            Actions::setSearchText(*m_model, text);
        }
    });
    // Return searches whatever the state of the Search button.
    connect(m_searchField, &QLineEdit::returnPressed, this, &CorvelPackagesSurface::runSearch);
    searchRow->addWidget(m_searchField, 1);

    m_searchButton = new QPushButton(QStringLiteral("Search"), header);
    m_searchButton->setObjectName(QStringLiteral("prominentButton"));
    m_searchButton->setIcon(CorvelSymbols::icon(QStringLiteral("magnifyingglass"), 11,
                                                CorvelWhite::at(CorvelWhite::primary),
                                                CorvelWhite::at(CorvelWhite::tertiary)));
    m_searchButton->setAutoDefault(false);
    // Taken while the button still has its text and icon. `refresh` removes both during a search,
    // and without this floor the button would shrink around the spinner and the field beside it
    // would jump.
    m_searchButton->setMinimumWidth(m_searchButton->sizeHint().width());
    connect(m_searchButton, &QPushButton::clicked, this, &CorvelPackagesSurface::runSearch);
    // The spinner stands in the button's middle while a search runs.
    auto* spinner = new CorvelSpinner(m_searchButton);
    auto* inside = new QHBoxLayout(m_searchButton);
    inside->setContentsMargins(0, 0, 0, 0);
    inside->addWidget(spinner, 0, Qt::AlignCenter);
    // Hidden until `refresh` finds `searchingPackages` set.
    spinner->hide();
    m_searchSpinner = spinner;
    searchRow->addWidget(m_searchButton);

    m_moreSources = new QToolButton(header);
    m_moreSources->setObjectName(QStringLiteral("moreSourcesButton"));
    m_moreSources->setAutoRaise(true);
    // A tool button with a menu draws a small arrow of its own; the second rule removes it so that
    // the 18 by 18 button shows the symbol alone.
    m_moreSources->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"
                                                " QToolButton::menu-indicator { image: none; width: 0; }"));
    m_moreSources->setIcon(CorvelSymbols::icon(QStringLiteral("ellipsis.circle"), 13, secondaryText(),
                                               CorvelWhite::at(CorvelWhite::tertiary)));
    m_moreSources->setFixedSize(18, 18);
    m_moreSources->setIconSize(QSize(16, 16));
    m_moreSources->setToolTip(QStringLiteral("Install from another source or manage package indexes"));
    // The button has no action of its own, so a press opens the menu at once.
    m_moreSources->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(m_moreSources);
    // The rows are handed over as a function, not as a finished list, because whether the install
    // rows are enabled depends on the model's state when they are asked for.
    CorvelMenuRows::attach(menu, [this] { return moreSourcesRows(); });
    // `setMenu` does not take ownership; the menu is freed with the button because it was created
    // as its child.
    m_moreSources->setMenu(menu);
    searchRow->addWidget(m_moreSources);
    lines->addLayout(searchRow);

    m_status = View::label(QString(), CorvelChromeFonts::system(kSmallPoints), secondaryText(), header);
    m_status->setWordWrap(true);
    // Room for two wrapped lines and 2 pixels over: at a line spacing of 14 the limit is 30. A
    // longer status is cut off rather than pushing the lists down.
    m_status->setMaximumHeight(2 * m_status->fontMetrics().lineSpacing() + 2);
    lines->addWidget(m_status);
    return header;
}

// Makes the tab bar, the column headings and one stack that both tabs share. The stack holds the
// searching page, a list and an empty page for the results, and a list and an empty page for the
// installed packages; `refresh` alone decides which one is up.
QWidget* CorvelPackagesSurface::makeListPane()
{
    auto* pane = new QWidget(m_split);
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* tabBar = new QWidget(pane);
    auto* tabs = new QHBoxLayout(tabBar);
    tabs->setContentsMargins(10, 0, 10, 0);
    tabs->setSpacing(14);
    for (const CorvelPackagesTab tab : CorvelPackagesTabs::allCases()) {
        auto* button = new CorvelUnderlineTabButton(CorvelPackagesTabs::title(tab), m_ink, tabBar);
        button->setObjectName(CorvelPackagesTabs::rawValue(tab) + QStringLiteral("Tab"));
        // `tab` is captured by value, since the loop variable is gone by the time of a click.
        connect(button, &QAbstractButton::clicked, this, [this, tab] { selectTab(tab); });
        tabs->addWidget(button);
        m_tabs.append(button);
    }
    tabs->addStretch(1);
    column->addWidget(tabBar);
    column->addWidget(View::separator(Qt::Horizontal, pane));

    auto* columnHeader = new QWidget(pane);
    columnHeader->setFixedHeight(columnHeaderHeight);
    auto* headerRow = new QHBoxLayout(columnHeader);
    // The rows' inset (4) and padding (8) on both sides, and their slot.
    headerRow->setContentsMargins(12, 0, 12 + CorvelPackageRow::slotWidth + 6, 0);
    headerRow->setSpacing(6);
    const QFont headerFont = CorvelChromeFonts::system(kSmallPoints);
    headerRow->addWidget(View::symbol(QStringLiteral("shippingbox"), 10, secondaryText(), columnHeader));
    headerRow->addWidget(View::label(QStringLiteral("Package"), headerFont, secondaryText(), columnHeader));
    headerRow->addStretch(1);
    // The layout already puts its 6 between neighbouring labels and adds none for a spacer, so
    // spacers hold only the difference: 6 here for a gap of at least 12, and `columnGap - 6` below
    // for exactly `columnGap` between the version columns. A change to the spacing above must be
    // repeated in both.
    headerRow->addSpacing(12 - 6);
    auto* installed = View::label(QStringLiteral("Installed"), headerFont, secondaryText(), columnHeader);
    installed->setFixedWidth(versionColumn);
    auto* latest = View::label(QStringLiteral("Latest"), headerFont, secondaryText(), columnHeader);
    latest->setFixedWidth(versionColumn);
    latest->setToolTip(QStringLiteral("Latest version reported by the project interpreter through pip."));
    headerRow->addWidget(installed);
    headerRow->addSpacing(columnGap - 6);
    headerRow->addWidget(latest);
    column->addWidget(columnHeader);

    m_listStack = new QStackedWidget(pane);
    m_searchingPage = new QWidget(m_listStack);
    auto* searching = new QHBoxLayout(m_searchingPage);
    searching->setContentsMargins(14, 14, 14, 14);
    searching->setSpacing(8);
    searching->addWidget(new CorvelSpinner(m_searchingPage), 0, Qt::AlignTop);
    m_searchingText = View::label(QStringLiteral("Searching the cached PyPI index\u2026"),
                                  CorvelChromeFonts::system(11), secondaryText(), m_searchingPage);
    searching->addWidget(m_searchingText, 1, Qt::AlignTop);
    m_listStack->addWidget(m_searchingPage);

    m_resultsList = new CorvelPackageListView(m_ink, m_listStack);
    m_resultsList->setObjectName(QStringLiteral("packageResultsList"));
    // The list reports row numbers, not packages. Each handler looks the row up in the list's
    // model when the signal arrives and does nothing when there is no such row.
    connect(m_resultsList, &CorvelPackageListView::rowClicked, this, &CorvelPackagesSurface::selectResult);
    connect(m_resultsList, &CorvelPackageListView::menuRequested, this,
            [this](int row, const QPoint& at) { showRowMenu(searchRowMenu(row), at); });
    m_listStack->addWidget(m_resultsList);
    m_resultsEmpty = emptyState(m_listStack);
    // This text never changes, so it is set once here. The installed tab's empty page quotes the
    // environment's status and is therefore filled in `refresh`.
    m_resultsEmpty->setContent(m_ink, QStringLiteral("Search PyPI by package name or prefix."), {},
                               QStringLiteral("The package-name index is cached locally and reused between searches."));
    m_listStack->addWidget(m_resultsEmpty);

    m_installedList = new CorvelPackageListView(m_ink, m_listStack);
    m_installedList->setObjectName(QStringLiteral("installedPackagesList"));
    connect(m_installedList, &CorvelPackageListView::rowClicked, this, &CorvelPackagesSurface::selectEntry);
    // Only the installed list has its upgrade click connected; a search result is installed or
    // updated through its row menu.
    connect(m_installedList, &CorvelPackageListView::upgradeClicked, this, &CorvelPackagesSurface::upgradeEntry);
    connect(m_installedList, &CorvelPackageListView::menuRequested, this,
            [this](int row, const QPoint& at) { showRowMenu(installedRowMenu(row), at); });
    m_listStack->addWidget(m_installedList);
    m_installedEmpty = emptyState(m_listStack);
    m_listStack->addWidget(m_installedEmpty);
    column->addWidget(m_listStack, 1);
    return pane;
}

QWidget* CorvelPackagesSurface::makeFooter()
{
    auto* footer = new QWidget(this);
    // The extra pixel is for the separator stacked above the row, so the row itself keeps
    // `footerHeight`.
    footer->setFixedHeight(footerHeight + 1);
    auto* column = new QVBoxLayout(footer);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(View::separator(Qt::Horizontal, footer));
    auto* row = new QHBoxLayout;
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(7);
    const QFont font = CorvelChromeFonts::system(kFooterPoints);
    m_footer = View::label(QString(), font, secondaryText(), footer);
    // With its width hint ignored, a long environment status gets whatever room is left and cannot
    // force the window wider. The update count beside it keeps its full width through the fixed
    // policy.
    m_footer->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_footer, 1);
    row->addSpacing(8);
    m_updates = View::label(QString(), font, CorvelWhite::at(CorvelWhite::tertiary), footer);
    m_updates->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    row->addWidget(m_updates);
    column->addLayout(row, 1);
    return footer;
}

// Registers the factory for the Packages surface. The flag lets it be called repeatedly while
// registering once.
void CorvelPackagesSurface::install()
{
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    CorvelWorkspaceViewFactories::addResultsSurface(CorvelResultsSurface::packages, [](CorvelNativeWorkspaceModel& model) {
        // The palette is read when a surface is made, not when the factory is registered.
        return new CorvelPackagesSurface(model, CorvelInk{CorvelThemeManager::shared().palette()});
    });
}

// ---- Derived lists -----------------------------------------------------------

QList<CorvelPackageEntry> CorvelPackagesSurface::installedEntries(const CorvelWorkspacePackagesState& packages)
{
    QList<CorvelPackageEntry> entries;
    // The records with versions win whenever there are any, and the two lists are never merged.
    // When the versions could not be read, `pythonPackages` is empty and the plain "name version"
    // lines keep the installed tab filled.
    if (!packages.pythonPackages.isEmpty()) {
        for (const auto& package : packages.pythonPackages) {
            entries.append(CorvelPackageEntry::fromPackage(package));
        }
        return entries;
    }
    for (const QString& line : packages.installedPackages) {
        entries.append(CorvelPackageEntry::fromLine(line));
    }
    return entries;
}

// Counts over `pythonPackages` alone. While the list is shown from plain lines, the count is
// therefore taken over an empty list.
int CorvelPackagesSurface::availableUpdateCount(const CorvelWorkspacePackagesState& packages)
{
    return int(CorvelPackageRules::availableUpdateCount(packages.pythonPackages));
}

QString CorvelPackagesSurface::updateCountText(int count)
{
    return CorvelPackageRules::updateCountText(count);
}

std::optional<QUrl> CorvelPackagesSurface::projectPageURL(const QString& name)
{
    return Actions::projectPageURL(name);
}

CorvelUnderlineTabButton* CorvelPackagesSurface::tabButton(CorvelPackagesTab tab) const
{
    // A tab absent from `allCases` gives index -1, for which `value` returns a null pointer where
    // `at` would assert.
    return m_tabs.value(CorvelPackagesTabs::allCases().indexOf(tab));
}

// ---- Controls ----------------------------------------------------------------

void CorvelPackagesSurface::selectTab(CorvelPackagesTab tab)
{
    // The controller knows nothing of the tab, so no `changed` will follow and the redraw has to
    // be asked for here.
    m_selectedTab = tab;
    refresh();
}

// Runs for both Return and the button. No text is passed on, because every edit has already been
// put into the model's state and the search reads it there.
void CorvelPackagesSurface::runSearch()
{
    // The tab switches even when the model refuses the search.
    selectTab(CorvelPackagesTab::pypi);
    if (m_model) {
        Actions::search(*m_model);
    }
}

// Opens the file chooser and returns at once; a chosen path arrives later in `installChosenFile`.
// While `m_fileDialog` is set, a second call does nothing.
void CorvelPackagesSurface::presentDiskImporter()
{
    if (m_fileDialog) {
        return;
    }
    auto* dialog = new QFileDialog(window(), QStringLiteral("Install Package From Disk"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    connect(dialog, &QFileDialog::fileSelected, this, &CorvelPackagesSurface::installChosenFile);
    // `finished` comes for a cancelled dialog as well as an accepted one, so either way the next
    // call can open a new one. With `this` as context, the connection ends if the surface goes
    // first.
    connect(dialog, &QDialog::finished, this, [this] { m_fileDialog = nullptr; });
    m_fileDialog = dialog;
    dialog->open();
}

// Passes the path itself as the requirement and the bare file name for display:
// "/tmp/demo-1.0.whl" is shown as "demo-1.0.whl". The URL form goes along so that the controller
// can hold the file open during the install.
void CorvelPackagesSurface::installChosenFile(const QString& path)
{
    if (!m_model || path.isEmpty()) {
        return;
    }
    Actions::installPackage(*m_model, path, QFileInfo(path).fileName(), QUrl::fromLocalFile(path));
}

// One sheet at a time, as with the file chooser: the pointer blocks a second call until `finished`
// clears it.
void CorvelPackagesSurface::presentVCSInstaller()
{
    if (m_vcsSheet || !m_model) {
        return;
    }
    // Made fresh each time: empty fields and the trust note.
    m_vcsSheet = new CorvelVCSInstallSheet(*m_model, m_ink, window());
    connect(m_vcsSheet, &QDialog::finished, this, [this] { m_vcsSheet = nullptr; });
    m_vcsSheet->open();
}

// Needs a model but not a usable environment, since package sources belong to the project. The
// one-at-a-time rule is the same as for the Git sheet.
void CorvelPackagesSurface::presentRepositories()
{
    if (m_repositoriesSheet || !m_model) {
        return;
    }
    m_repositoriesSheet = new CorvelPackageRepositoriesSheet(*m_model, m_ink, window());
    connect(m_repositoriesSheet, &QDialog::finished, this, [this] { m_repositoriesSheet = nullptr; });
    m_repositoriesSheet->open();
}

QList<CorvelMenuRow> CorvelPackagesSurface::moreSourcesRows() const
{
    // Also false without a model. It greys out the two install rows; "Package Sources…" stays
    // enabled regardless.
    const bool manageable = m_model && Actions::canManagePackages(*m_model);
    // The rows call methods that change the surface, hence the cast in this const method. The
    // guarded pointer turns a row triggered after the surface is gone into a no-op.
    QPointer<CorvelPackagesSurface> self(const_cast<CorvelPackagesSurface*>(this));
    // Wraps a `present` method as a row's action, so that the check of `self` is written once and
    // made at the time of the click.
    const auto run = [self](void (CorvelPackagesSurface::*present)()) {
        return [self, present] {
            if (self) {
                (self.data()->*present)();
            }
        };
    };
    return {
        CorvelMenuRow::section(
            QStringLiteral("Install package"),
            {CorvelMenuRow::item(QStringLiteral("From Disk\u2026"), QStringLiteral("externaldrive"),
                                 run(&CorvelPackagesSurface::presentDiskImporter), manageable),
             CorvelMenuRow::item(QStringLiteral("From Git / VCS\u2026"), QStringLiteral("arrow.triangle.branch"),
                                 run(&CorvelPackagesSurface::presentVCSInstaller), manageable)}),
        CorvelMenuRow::separator(),
        CorvelMenuRow::item(QStringLiteral("Package Sources\u2026"), QStringLiteral("server.rack"),
                            run(&CorvelPackagesSurface::presentRepositories)),
    };
}

namespace {

// The rows both row menus end with.
void appendPageAndCopy(QList<CorvelMenuRow>& rows, const QString& name)
{
    rows.append(CorvelMenuRow::separator());
    // The page row is left out when the name yields no address; the copy row is there in any case.
    if (const auto page = Actions::projectPageURL(name)) {
        rows.append(CorvelMenuRow::item(QStringLiteral("Open on PyPI"), QString(),
                                        [url = *page] { Actions::openLink(url); }));
    }
    rows.append(CorvelMenuRow::item(QStringLiteral("Copy Package Name"), QStringLiteral("doc.on.doc"),
                                    [name] { Actions::copyName(name); }));
}

// A rules entry as a menu row: install shows the result's details, then
// installs; update shows the installed record's details, then updates; the
// "Installed" label does nothing.
CorvelMenuRow entryRow(QPointer<CorvelNativeWorkspaceModel> model, const CorvelPackageRules::Entry& entry,
                       const QString& name, const std::optional<CorvelExternalHelperClient::PythonPackage>& record)
{
    using Kind = CorvelPackageRules::Entry::Kind;
    // Stays empty for the "Installed" label and for an update without a record, which gives the
    // row no action.
    std::function<void()> run;
    if (entry.kind == Kind::install) {
        run = [model, name] {
            if (model) {
                Actions::selectPackage(*model, name, false);
                Actions::installSearchPackage(*model, name);
            }
        };
    } else if (entry.kind == Kind::update && record) {
        // The record is copied because the lambda runs after this function has returned, and
        // `record` is only a reference to the caller's optional. The update thus works on the
        // package as it stood when the menu was built.
        run = [model, record = *record] {
            if (model) {
                Actions::selectPackage(*model, record.name, true);
                Actions::updatePackage(*model, record);
            }
        };
    }
    return CorvelMenuRow::item(entry.title, entry.symbol, std::move(run), entry.enabled);
}

}  // namespace

// Builds the menu of a search result, or an empty list when the row or the model is gone. The name
// is copied out of the row first, since `refresh` may replace the results while the menu is open.
QList<CorvelMenuRow> CorvelPackagesSurface::searchRowMenu(int row) const
{
    const auto* result = m_resultsList->packageModel()->result(row);
    if (!m_model || !result) {
        return {};
    }
    QPointer<CorvelNativeWorkspaceModel> model = m_model;
    const QString name = result->name;
    QList<CorvelMenuRow> rows{CorvelMenuRow::item(QStringLiteral("Show Package Details"), QStringLiteral("info.circle"),
                                                  [model, name] {
                                                      if (model) {
                                                          Actions::selectPackage(*model, name, false);
                                                      }
                                                  })};
    // A search result may already be installed. The rules choose the second row from this record
    // and the current context: install, update or the plain "Installed" label.
    const auto record = Actions::installedPackage(*m_model, name);
    rows.append(entryRow(model, CorvelPackageRules::searchRowEntry(record, Actions::entryContext(*m_model)), name, record));
    appendPageAndCopy(rows, name);
    return rows;
}

// Differs from the search menu in three ways: details are asked for as an installed package
// (`true`), the update row appears only if the rules return one, and there is a row to refresh the
// packages.
QList<CorvelMenuRow> CorvelPackagesSurface::installedRowMenu(int row) const
{
    const auto* entry = m_installedList->packageModel()->entry(row);
    if (!m_model || !entry) {
        return {};
    }
    QPointer<CorvelNativeWorkspaceModel> model = m_model;
    const QString name = entry->name;
    QList<CorvelMenuRow> rows{CorvelMenuRow::item(QStringLiteral("Show Package Details"), QStringLiteral("info.circle"),
                                                  [model, name] {
                                                      if (model) {
                                                          Actions::selectPackage(*model, name, true);
                                                      }
                                                  })};
    const auto record = Actions::installedPackage(*m_model, name);
    if (const auto update = CorvelPackageRules::installedRowEntry(record, Actions::entryContext(*m_model))) {
        rows.append(entryRow(model, *update, name, record));
    }
    rows.append(CorvelMenuRow::item(QStringLiteral("Refresh Packages"), QStringLiteral("arrow.clockwise"), [model] {
        if (model) {
            Actions::refreshPackages(*model);
        }
    }));
    appendPageAndCopy(rows, name);
    return rows;
}

// `exec` runs its own event loop until the menu closes, so helper answers can arrive and `refresh`
// can run in the meantime. That is why the rows hold copies and guarded pointers rather than
// pointers into the lists.
void CorvelPackagesSurface::showRowMenu(const QList<CorvelMenuRow>& rows, const QPoint& globalPosition)
{
    QMenu menu(this);
    CorvelMenuRows::fill(&menu, rows);
    menu.exec(globalPosition);
}

// Passes `false` even if the package is also installed, so its details are those of the index;
// `selectEntry` passes `true` for those of the project environment.
void CorvelPackagesSurface::selectResult(int row)
{
    if (const auto* result = m_resultsList->packageModel()->result(row); result && m_model) {
        Actions::selectPackage(*m_model, result->name, false);
    }
}

void CorvelPackagesSurface::selectEntry(int row)
{
    if (const auto* entry = m_installedList->packageModel()->entry(row); entry && m_model) {
        Actions::selectPackage(*m_model, entry->name, true);
    }
}

// The row supplies only the name; the full record that `updatePackage` needs is looked up at the
// click. If there is none, the click does nothing.
void CorvelPackagesSurface::upgradeEntry(int row)
{
    const auto* entry = m_installedList->packageModel()->entry(row);
    if (!entry || !m_model) {
        return;
    }
    if (const auto record = Actions::installedPackage(*m_model, entry->name)) {
        Actions::updatePackage(*m_model, *record);
    }
}

// ---- Drawing from the model --------------------------------------------------

void CorvelPackagesSurface::refresh()
{
    if (!m_model) {
        return;
    }
    const CorvelWorkspacePackagesState& packages = m_model->packageManager().state();
    // Asked once for the whole draw, so the search button and the colour of the target line cannot
    // disagree.
    const bool manageable = Actions::canManagePackages(*m_model);

    // Setting even an equal text would move the cursor to the end and drop the selection and undo
    // history. After typing, the state already equals the field, so the user's cursor stays put;
    // only a text changed from elsewhere is written.
    if (m_searchField->text() != packages.packageSearchText) {
        m_searchField->setText(packages.packageSearchText);
    }
    // A text of spaces alone counts as empty.
    m_searchButton->setEnabled(!packages.packageSearchText.trimmed().isEmpty() && !packages.searchingPackages &&
                               manageable);
    // Text and icon make way for the spinner in the same button, and both must be restored
    // afterwards, since nothing else sets them again.
    if (packages.searchingPackages) {
        m_searchButton->setText(QString());
        m_searchButton->setIcon(QIcon());
        m_searchSpinner->show();
    } else {
        m_searchSpinner->hide();
        m_searchButton->setText(QStringLiteral("Search"));
        m_searchButton->setIcon(CorvelSymbols::icon(QStringLiteral("magnifyingglass"), 11,
                                                    CorvelWhite::at(CorvelWhite::primary),
                                                    CorvelWhite::at(CorvelWhite::tertiary)));
    }

    // A hidden label takes no height, so the header closes up when there is no status.
    m_status->setVisible(!packages.packageSearchStatus.isEmpty());
    m_status->setText(packages.packageSearchStatus);
    // The colour follows the state, not the text.
    View::setColour(m_status, !packages.searchingPackages && packages.packageSearchResults.isEmpty()
                                  ? View::warning()
                                  : secondaryText());
    m_target->setText(Actions::packageTargetDescription(*m_model));
    View::setColour(m_target, manageable ? secondaryText() : View::warning());

    // Built once and used for the badge, the list and the choice of page, so the three always
    // agree.
    const QList<CorvelPackageEntry> entries = installedEntries(packages);
    // Positions follow `allCases`. With 30 results and 12 installed entries the badges read "30"
    // and "12".
    m_tabs.at(0)->setBadge(QString::number(packages.packageSearchResults.size()));
    m_tabs.at(1)->setBadge(QString::number(entries.size()));
    for (qsizetype i = 0; i < m_tabs.size(); ++i) {
        m_tabs.at(i)->setSelected(CorvelPackagesTabs::allCases().at(i) == m_selectedTab);
    }

    // Both lists are filled whichever tab is up, so the hidden one holds current rows too.
    m_resultsList->packageModel()->setResults(packages.packageSearchResults, packages.selectedPackageName);
    m_installedList->packageModel()->setEntries(entries, packages.selectedPackageName, packages.updatingPackage);
    // The order of the tests matters: a running search comes before the results, so results still
    // in the state are not shown during a new search. `m_content` is set together with the page
    // and must stay in step with it.
    if (m_selectedTab == CorvelPackagesTab::pypi) {
        if (packages.searchingPackages) {
            m_content = Content::searching;
            m_listStack->setCurrentWidget(m_searchingPage);
        } else if (!packages.packageSearchResults.isEmpty()) {
            m_content = Content::results;
            m_listStack->setCurrentWidget(m_resultsList);
        } else {
            m_content = Content::resultsEmpty;
            m_listStack->setCurrentWidget(m_resultsEmpty);
        }
    } else if (!entries.isEmpty()) {
        m_content = Content::installed;
        m_listStack->setCurrentWidget(m_installedList);
    } else {
        m_content = Content::installedEmpty;
        QPointer<CorvelNativeWorkspaceModel> model = m_model;
        // Filled anew on every draw that shows this page, because the headline is the
        // environment's current status, at first "Checking project environment…". The buttons get
        // new ids each time, so nothing may rely on an id lasting beyond a redraw.
        m_installedEmpty->setContent(
            m_ink, packages.environmentStatus,
            {{QUuid::createUuid(), QStringLiteral("Prepare Environment"), std::nullopt,
              [model] {
                  if (model) {
                      Actions::prepareEnvironment(*model);
                  }
              }},
             {QUuid::createUuid(), QStringLiteral("Refresh Packages"), std::nullopt,
              [model] {
                  if (model) {
                      Actions::refreshPackages(*model);
                  }
              }}},
            QStringLiteral("The project interpreter did not report any installed packages."));
        m_listStack->setCurrentWidget(m_installedEmpty);
    }

    // Counts the plain lines, not `entries`, so it can differ from the tab's badge when the
    // records with versions list a different number. Twelve lines and the status "Ready" read "12
    // packages · Ready".
    m_footer->setText(QString::number(packages.installedPackages.size()) + QStringLiteral(" packages \u00b7 ") +
                      packages.environmentStatus);
    const int updates = availableUpdateCount(packages);
    m_updates->setText(updateCountText(updates));
    // Gold marks at least one available update; at zero the text falls back to the faint colour it
    // was made with.
    View::setColour(m_updates, updates > 0 ? m_ink.palette.gold : CorvelWhite::at(CorvelWhite::tertiary));
}

#include "moc_CorvelPackagesSurface.cpp"
