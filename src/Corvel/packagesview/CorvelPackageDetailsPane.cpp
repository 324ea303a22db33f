/*
 * Shows one of three stacked pages, a spinner, an empty state or the package details, chosen from
 * the package controller's state. The constructor builds the pages once; after that refresh() runs
 * on each change of the controller or the project, picks the page and updates the header. The body
 * below the header is rebuilt by fillBody() only when the details differ from the copy in m_shown.
 * The install button and the context menu look up the installed record again when used, let the
 * package rules decide between install and update, and send the request through the package
 * actions. The result comes back as another controller change.
 */
#include "CorvelPackageDetailsPane.h"

#include "CorvelActionEmptyState.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelPackageActions.h"
#include "CorvelPackageViewParts.h"
#include "CorvelPackagesController.h"
#include "CorvelProjectStore.h"
#include "CorvelSpinner.h"
#include "CorvelThemedScrollView.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

namespace View = CorvelPackageViewParts;
namespace Actions = CorvelPackageActions;
namespace Rules = CorvelPackageRules;

constexpr qreal kBodyPoints = 11;
constexpr qreal kSectionPoints = 11.5;

QLabel* selectable(QLabel* label)
{
    // Mouse selection only: the text can be marked for copying but not edited, and the I-beam
    // cursor tells the user so.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setCursor(Qt::IBeamCursor);
    return label;
}

QLabel* wrapped(QLabel* label)
{
    label->setWordWrap(true);
    // The vertical Minimum policy makes the size hint a floor: the layout may give the label more
    // height but does not squeeze it below the hint.
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    return label;
}

QLabel* sectionTitle(const QString& title, QWidget* parent)
{
    return View::label(title, CorvelChromeFonts::system(kSectionPoints, QFont::DemiBold),
                       CorvelWhite::at(CorvelWhite::primary), parent);
}

}  // namespace

CorvelPackageDetailsPane::CorvelPackageDetailsPane(CorvelNativeWorkspaceModel& model, const CorvelInk& ink,
                                                   QWidget* parent)
    : QWidget(parent), m_model(&model), m_ink(ink)
{
    setObjectName(QStringLiteral("packageDetailsPane"));
    auto* layout = new QVBoxLayout(this);
    // The leading divider is painted in the first point.
    layout->setContentsMargins(1, 0, 0, 0);
    layout->setSpacing(0);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack);

    m_loadingPage = new QWidget(m_stack);
    auto* loading = new QHBoxLayout(m_loadingPage);
    loading->addStretch(1);
    loading->addWidget(new CorvelSpinner(m_loadingPage), 0, Qt::AlignVCenter);
    m_loadingText = View::label(QString(), CorvelChromeFonts::system(kBodyPoints),
                                CorvelWhite::at(CorvelWhite::secondary), m_loadingPage);
    loading->addWidget(m_loadingText, 0, Qt::AlignVCenter);
    loading->addStretch(1);
    m_stack->addWidget(m_loadingPage);

    m_empty = new CorvelActionEmptyState(m_stack);
    m_stack->addWidget(m_empty);

    m_detailsPage = new QWidget(m_stack);
    // The policy is set on the details page alone, so the loading and empty pages open no package
    // menu.
    m_detailsPage->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_detailsPage, &QWidget::customContextMenuRequested, this, &CorvelPackageDetailsPane::showMenu);
    auto* details = new QVBoxLayout(m_detailsPage);
    details->setContentsMargins(0, 0, 0, 0);
    details->setSpacing(0);
    auto* header = new QWidget(m_detailsPage);
    header->setMinimumHeight(headerMinimumHeight);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(14, 8, 14, 8);
    headerRow->setSpacing(10);
    headerRow->addWidget(View::symbol(QStringLiteral("shippingbox.fill"), 18, m_ink.palette.gold, header), 0,
                         Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(1);
    m_name = selectable(View::label(QString(), CorvelChromeFonts::system(15, QFont::DemiBold),
                                    CorvelWhite::at(CorvelWhite::primary), header));
    m_latest = View::label(QString(), CorvelChromeFonts::monospaced(10), CorvelWhite::at(CorvelWhite::secondary),
                           header);
    titles->addWidget(m_name);
    titles->addWidget(m_latest);
    headerRow->addLayout(titles, 1);
    headerRow->addSpacing(10);
    m_installButton = new QPushButton(header);
    m_installButton->setObjectName(QStringLiteral("packageInstallButton"));
    m_installButton->setDefault(false);
    // With auto-default on, Enter in an enclosing dialog could press this button and start an
    // install.
    m_installButton->setAutoDefault(false);
    connect(m_installButton, &QPushButton::clicked, this, &CorvelPackageDetailsPane::pressInstall);
    headerRow->addWidget(m_installButton, 0, Qt::AlignVCenter);
    // Shares the right end of the header with the install button; refresh() shows exactly one of
    // the two.
    m_installed = new QWidget(header);
    auto* installedRow = new QHBoxLayout(m_installed);
    installedRow->setContentsMargins(0, 0, 0, 0);
    installedRow->setSpacing(4);
    installedRow->addWidget(View::symbol(QStringLiteral("checkmark.circle.fill"), 11, View::healthy(), m_installed));
    installedRow->addWidget(View::label(QStringLiteral("Installed"), CorvelChromeFonts::system(11, QFont::Medium),
                                        View::healthy(), m_installed));
    headerRow->addWidget(m_installed, 0, Qt::AlignVCenter);
    details->addWidget(header);
    details->addWidget(View::separator(Qt::Horizontal, m_detailsPage));

    m_body = new QWidget;
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(14, 14, 14, 14);
    m_bodyLayout->setSpacing(14);
    details->addWidget(new CorvelThemedScrollView(CorvelThemedScrollView::Vertical, m_body, m_detailsPage), 1);
    m_stack->addWidget(m_detailsPage);

    // Connected after the pages exist, because refresh() writes to their labels without testing
    // for null. The pane is the receiver, so Qt drops both connections when it is destroyed.
    connect(&model.packageManager(), &CorvelPackagesController::changed, this, &CorvelPackageDetailsPane::refresh);
    connect(&model, &CorvelNativeWorkspaceModel::projectChanged, this, &CorvelPackageDetailsPane::refresh);
    // Neither signal need come soon, so the first page is chosen here; until then the name and
    // button text are empty.
    refresh();
}

QList<CorvelPackageDetailsPane::InfoRow> CorvelPackageDetailsPane::infoRows(
    const CorvelExternalHelperClient::PythonPackageSearchResult& details)
{
    // The version row is there even when the version text is empty. A package with only an author
    // and a license gives Version, Author, License, in that order.
    QList<InfoRow> rows{{QStringLiteral("Version"), details.latestVersion}};
    const std::pair<QString, const std::optional<QString>*> optional[] = {
        {QStringLiteral("Requires Python"), &details.requiresPython},
        {QStringLiteral("Author"), &details.author},
        {QStringLiteral("Author email"), &details.authorEmail},
        {QStringLiteral("License"), &details.license},
    };
    for (const auto& [label, value] : optional) {
        // The outer pointer is never null; the test is on the optional behind it. A present but
        // empty text still gets a row.
        if (*value) {
            rows.append({label, **value});
        }
    }
    return rows;
}

QList<CorvelPackageDetailsPane::Link> CorvelPackageDetailsPane::links(
    const CorvelExternalHelperClient::PythonPackageSearchResult& details)
{
    QList<Link> rows;
    // A name that trims to nothing has no project page, and the list then starts with the
    // package's own links.
    if (const auto page = Actions::projectPageURL(details.name)) {
        rows.append({QStringLiteral("PyPI"), *page});
    }
    // The links are taken over in their order and without a filter; whether one may open is
    // decided at the click, in Actions::openLink().
    for (const auto& link : details.links) {
        rows.append({link.title, link.url});
    }
    return rows;
}

bool CorvelPackageDetailsPane::showsDescription(const CorvelExternalHelperClient::PythonPackageSearchResult& details)
{
    // The comparison is exact: a description that merely repeats the summary "A small parser" is
    // left out, while one that differs by a single full stop is shown.
    return !details.description.isEmpty() && details.description != details.summary;
}

std::optional<CorvelExternalHelperClient::PythonPackage> CorvelPackageDetailsPane::record() const
{
    // An empty result has two meanings, no details loaded or package not installed. Callers that
    // must tell them apart test packageDetails first, as pressInstall() and menuRows() do.
    if (!m_model || !m_model->packageManager().state().packageDetails) {
        return std::nullopt;
    }
    return Actions::installedPackage(*m_model, m_model->packageManager().state().packageDetails->name);
}

void CorvelPackageDetailsPane::refresh()
{
    if (!m_model) {
        return;
    }
    const CorvelWorkspacePackagesState& packages = m_model->packageManager().state();
    // Loading is tested first, so details of an earlier package that are still in the state do not
    // show while the next ones are fetched. m_shown is left alone, so coming back to the same
    // details keeps the body.
    if (packages.loadingPackageDetails) {
        m_state = State::loading;
        m_loadingText->setText(packages.packageDetailsStatus);
        m_stack->setCurrentWidget(m_loadingPage);
        return;
    }
    if (!packages.packageDetails) {
        m_state = State::empty;
        // The status text heads the empty page, so the outcome of the last fetch stays readable
        // when it brought no details.
        m_empty->setContent(m_ink, packages.packageDetailsStatus, {},
                            QStringLiteral("Select an installed package or search for its exact name on PyPI."));
        m_stack->setCurrentWidget(m_empty);
        return;
    }
    m_state = State::details;
    const auto& details = *packages.packageDetails;
    m_name->setText(details.name);
    m_latest->setText(QStringLiteral("Latest ") + details.latestVersion);
    // Worked out on each refresh, outside the m_shown test below: an install or update changes the
    // control while the details themselves stay equal.
    const Rules::Entry control = Rules::detailsHeaderControl(record(), Actions::entryContext(*m_model));
    const bool label = control.kind == Rules::Entry::Kind::installedLabel;
    m_installButton->setVisible(!label);
    m_installed->setVisible(label);
    m_installButton->setText(control.title);
    m_installButton->setEnabled(control.enabled);
    // An empty m_shown differs from every value, so the first details always fill the body.
    // Skipping equal ones keeps the text selection and the widgets when only unrelated package
    // state has changed.
    if (m_shown != details) {
        fillBody(details);
    }
    m_stack->setCurrentWidget(m_detailsPage);
}

void CorvelPackageDetailsPane::fillBody(const CorvelExternalHelperClient::PythonPackageSearchResult& details)
{
    // Copied before the rebuild, so the next refresh() compares with what the body now shows.
    m_shown = details;
    // takeAt() hands over the layout item but not its widget, so the two are disposed of
    // separately. The closing stretch has no widget and only its item is deleted. The loop relies
    // on the body holding widgets and stretches; a nested layout's widgets would be left behind.
    while (QLayoutItem* item = m_bodyLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Out of the tree now; deleted once the click that led here is over.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    // These pointed into the blocks just removed. They stay null or empty unless filled again
    // below, so summaryLabel() is null for a package without a summary.
    m_summary = nullptr;
    m_description = nullptr;
    m_linkButtons.clear();

    const QFont body = CorvelChromeFonts::system(kBodyPoints);
    if (!details.summary.isEmpty()) {
        m_summary = selectable(wrapped(View::label(details.summary, CorvelChromeFonts::system(12),
                                                   CorvelWhite::at(CorvelWhite::primary), m_body)));
        m_bodyLayout->addWidget(m_summary);
    }

    auto* information = new QWidget(m_body);
    auto* grid = new QGridLayout(information);
    grid->setContentsMargins(0, 0, 0, 0);
    // No gap is needed between the columns: the fixed label width already holds it and lines the
    // values up.
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(4);
    grid->addWidget(sectionTitle(QStringLiteral("Package information"), information), 0, 0, 1, 2);
    // Grid row 0 is the section title, which spans both columns, so Version lands in row 1.
    int line = 1;
    for (const InfoRow& row : infoRows(details)) {
        auto* label = View::label(row.label, body, CorvelWhite::at(CorvelWhite::secondary), information);
        label->setFixedWidth(labelColumn);
        grid->addWidget(label, line, 0, Qt::AlignTop | Qt::AlignLeft);
        grid->addWidget(selectable(wrapped(View::label(row.value, body, CorvelWhite::at(CorvelWhite::primary),
                                                       information))),
                        line, 1);
        ++line;
    }
    // The value column takes all the width left over, which gives long values room before they
    // wrap.
    grid->setColumnStretch(1, 1);
    m_bodyLayout->addWidget(information);

    auto* linkBlock = new QWidget(m_body);
    auto* linkColumn = new QVBoxLayout(linkBlock);
    linkColumn->setContentsMargins(0, 0, 0, 0);
    linkColumn->setSpacing(4);
    linkColumn->addWidget(sectionTitle(QStringLiteral("Links"), linkBlock));
    for (const Link& link : links(details)) {
        auto* button = new CorvelPackageLinkButton(link.title, link.url, m_ink, linkBlock);
        // The URL is captured by value because the loop's list of links is gone long before a
        // click.
        connect(button, &QAbstractButton::clicked, this, [url = link.url] { Actions::openLink(url); });
        linkColumn->addWidget(button);
        m_linkButtons.append(button);
    }
    m_bodyLayout->addWidget(linkBlock);

    if (showsDescription(details)) {
        auto* block = new QWidget(m_body);
        auto* column = new QVBoxLayout(block);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        column->addWidget(sectionTitle(QStringLiteral("Description"), block));
        m_description =
            selectable(wrapped(View::label(details.description, body, CorvelWhite::at(CorvelWhite::primary), block)));
        column->addWidget(m_description);
        m_bodyLayout->addWidget(block);
    }
    // Takes up the spare height, so short details stay at the top instead of being spread over the
    // pane.
    m_bodyLayout->addStretch(1);
    // Blocks made while the pane is up show at once, not on a later turn.
    for (QWidget* block : m_body->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        block->show();
    }
}

void CorvelPackageDetailsPane::pressInstall()
{
    // Tested again at the click, since the model or its details may have gone since the button was
    // last drawn.
    if (!m_model || !m_model->packageManager().state().packageDetails) {
        return;
    }
    const auto installed = record();
    // The choice is made from the record as it is now, not from the button's title. The update
    // dereferences the record, so outdated must only be reported for an installed package. An
    // installed package that is not outdated falls through both branches and nothing happens.
    if (Rules::installState(installed) == Rules::InstallState::outdated) {
        Actions::updatePackage(*m_model, *installed);
    } else if (!installed) {
        Actions::installSelectedPackage(*m_model);
    }
}

QList<CorvelMenuRow> CorvelPackageDetailsPane::menuRows() const
{
    if (!m_model || !m_model->packageManager().state().packageDetails) {
        return {};
    }
    // The rows may be triggered after the model is gone, so they hold a guarded pointer and test
    // it first.
    QPointer<CorvelNativeWorkspaceModel> model = m_model;
    // The name and the record are copied into the rows: if the selection changes while the menu is
    // open, the entry still acts on the package it was opened for.
    const QString name = m_model->packageManager().state().packageDetails->name;
    const auto installed = record();
    QList<CorvelMenuRow> rows;
    if (const auto entry = Rules::detailsMenuEntry(installed, Actions::entryContext(*m_model))) {
        rows.append(CorvelMenuRow::item(
            entry->title, entry->symbol,
            [model, name, installed, kind = entry->kind] {
                if (!model) {
                    return;
                }
                // An update entry dereferences the record copied above, so the rules may offer it
                // only for an installed package. An install goes by name here, whereas the header
                // button installs the controller's current selection.
                if (kind == Rules::Entry::Kind::update) {
                    Actions::updatePackage(*model, *installed);
                } else {
                    Actions::installSearchPackage(*model, name);
                }
            },
            entry->enabled));
    }
    rows.append(CorvelMenuRow::separator());
    if (const auto page = Actions::projectPageURL(name)) {
        rows.append(CorvelMenuRow::item(QStringLiteral("Open on PyPI"), QString(),
                                        [url = *page] { Actions::openLink(url); }));
    }
    rows.append(CorvelMenuRow::item(QStringLiteral("Copy Package Name"), QStringLiteral("doc.on.doc"),
                                    [name] { Actions::copyName(name); }));
    return rows;
}

void CorvelPackageDetailsPane::showMenu(const QPoint& position)
{
    QMenu menu(this);
    CorvelMenuRows::fill(&menu, menuRows());
    // The position came from the details page's signal and is in that page's coordinates, so it is
    // mapped from there, not from the pane. exec() returns only when the menu closes, which lets
    // the menu live on the stack.
    menu.exec(m_detailsPage->mapToGlobal(position));
}

void CorvelPackageDetailsPane::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Fills the one-point left margin that the constructor keeps free; without that margin the
    // stack would cover the line.
    painter.fillRect(QRect(0, 0, 1, height()), CorvelWhite::at(CorvelWhite::hairline));
}

#include "moc_CorvelPackageDetailsPane.cpp"
