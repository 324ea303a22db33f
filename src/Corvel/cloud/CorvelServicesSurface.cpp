/*
 * Builds a two-part browser for Docker and three cloud providers: a hand-painted sidebar list and
 * a detail pane. When the cloud state changes, the sidebar recomputes its rows at once, while the
 * pane is rebuilt later through a queued call that merges repeated requests. Clicks go the other
 * way: the sidebar turns a point into a row, then calls setters on the surface, which holds the
 * chosen service, the Docker selection and the open groups that the sidebar reads back while
 * painting. Rows refer to Docker resources and project links by their position in the model's
 * lists, so they must be rebuilt whenever those lists change and before they are painted or
 * clicked.
 */
#include "CorvelServicesSurface.h"

#include "CorvelAppTheme.h"
#include "CorvelThemeManager.h"
#include "CorvelApplicationLocator.h"
#include "CorvelCloudProviderSurfaces.h"
#include "CorvelCloudViewParts.h"
#include "CorvelDockerDetailViews.h"
#include "CorvelElidedLabel.h"
#include "CorvelFlowLayout.h"
#include "CorvelIconButton.h"
#include "CorvelCloudController.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelPasteboard.h"
#include "CorvelSpinner.h"
#include "CorvelSymbols.h"
#include "CorvelThemedScrollView.h"
#include "CorvelUserDefaults.h"
#include "CorvelWorkspaceViewFactories.h"

#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSplitter>
#include <QStandardPaths>
#include <QTimer>
#include <QToolTip>

using namespace Qt::StringLiterals;
using namespace CorvelCloudParts;
using Kind = CorvelServicesSurface::ServiceKind;
using Group = CorvelServicesSurface::DockerGroup;
using Selection = CorvelServicesSurface::DockerSelection;
using Row = CorvelServicesSidebar::Row;
using Operation = CorvelExternalHelperClient::DockerContainerOperation;

namespace {

// Sets the order in which the groups appear below the Docker row.
constexpr Group allGroups[] = {Group::containers, Group::images, Group::networks, Group::volumes};
// Docker is absent because it has its own expandable row at the top; these kinds fill the CLOUD
// section in this order.
constexpr Kind cloudKinds[] = {Kind::gcp, Kind::aws, Kind::azure};

QString serviceSymbol(Kind kind)
{
    switch (kind) {
    case Kind::docker:
        return u"shippingbox.fill"_s;
    case Kind::gcp:
        return u"cloud.fill"_s;
    case Kind::aws:
        return u"server.rack"_s;
    case Kind::azure:
        return u"square.stack.3d.up.fill"_s;
    }
    return {};
}

QString groupSymbol(Group group)
{
    switch (group) {
    case Group::containers:
        return u"square.grid.2x2"_s;
    case Group::images:
        return u"circle.grid.2x2"_s;
    case Group::networks:
        return u"point.3.connected.trianglepath.dotted"_s;
    case Group::volumes:
        return u"cylinder"_s;
    }
    return {};
}

// Supplies both the number painted beside a group and the number of rows made under it, so the two
// agree as long as both go through here.
qsizetype groupCount(const CorvelWorkspaceCloudState& cloud, Group group)
{
    switch (group) {
    case Group::containers:
        return cloud.dockerContainers.size();
    case Group::images:
        return cloud.dockerImages.size();
    case Group::networks:
        return cloud.dockerNetworks.size();
    case Group::volumes:
        return cloud.dockerVolumes.size();
    }
    return 0;
}

// Decides between the Stop/Restart and Start menu entries, and whether the row symbol is green.
// The comparison ignores case, so "Running" counts; another state such as "exited" does not.
bool isRunning(const CorvelExternalHelperClient::DockerContainer& container)
{
    return container.state.compare(u"running"_s, Qt::CaseInsensitive) == 0;
}

// Draws one line and shortens it to the frame's width. The text is measured with the same font
// that is set on the painter, since other metrics would cut it at the wrong place.
void drawText(QPainter& painter, const QRect& frame, const QString& value, const QFont& font, const QColor& colour,
              Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter, Qt::TextElideMode elide = Qt::ElideRight)
{
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(frame, int(alignment) | Qt::TextSingleLine, QFontMetrics(font).elidedText(value, elide, frame.width()));
}

// The circle is 6 units wide around its centre: a centre of (10, 10) covers 7 to 13 both ways.
void drawDot(QPainter& painter, QPoint centre, const QColor& colour)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(centre.x() - 3, centre.y() - 3, 6, 6));
}

void drawBackground(QPainter& painter, const QRect& frame, const QColor& colour)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(frame), 5, 5);
    painter.fillPath(path, colour);
}

}  // namespace

// ---- Rules ------------------------------------------------------------------------------

QString CorvelServicesSurface::rawValue(ServiceKind kind)
{
    // These strings are shown as row titles and inside tooltips, and serviceKind also matches
    // against them to turn text back into a kind. Rewording one therefore changes which text is
    // recognised.
    switch (kind) {
    case Kind::docker:
        return u"Docker"_s;
    case Kind::gcp:
        return u"Google Cloud"_s;
    case Kind::aws:
        return u"Amazon Web Services"_s;
    case Kind::azure:
        return u"Microsoft Azure"_s;
    }
    return {};
}

// Inverse of rawValue. The match is exact, including case: "Docker" gives the Docker kind, while
// "docker" gives nullopt.
std::optional<Kind> CorvelServicesSurface::serviceKind(const QString& raw)
{
    for (const Kind kind : {Kind::docker, Kind::gcp, Kind::aws, Kind::azure}) {
        if (rawValue(kind) == raw) {
            return kind;
        }
    }
    return std::nullopt;
}

QString CorvelServicesSurface::rawValue(DockerGroup group)
{
    switch (group) {
    case Group::containers:
        return u"Containers"_s;
    case Group::images:
        return u"Images"_s;
    case Group::networks:
        return u"Networks"_s;
    case Group::volumes:
        return u"Volumes"_s;
    }
    return {};
}

// Green needs three things at once: no refresh under way, no error, and proof of a usable
// connection. For Docker the proof is a server version; for a provider it is an account or
// subscription inside the status. A provider status that arrived without an account therefore
// stays grey, and the dot also goes grey during each refresh.
bool CorvelServicesSurface::isStatusGreen(ServiceKind kind, const CorvelNativeWorkspaceModel& model)
{
    const CorvelWorkspaceCloudState& cloud = model.cloud().state();
    switch (kind) {
    case Kind::docker:
        return !cloud.dockerRefreshing && !cloud.dockerError && cloud.dockerServerVersion;
    case Kind::gcp:
        return !cloud.gcloudRefreshing && cloud.gcloudStatus && cloud.gcloudStatus->activeAccount && !cloud.gcloudError;
    case Kind::aws:
        return !cloud.awsRefreshing && cloud.awsStatus && cloud.awsStatus->accountID && !cloud.awsError;
    case Kind::azure:
        return !cloud.azureRefreshing && cloud.azureStatus && cloud.azureStatus->activeSubscriptionID && !cloud.azureError;
    }
    return false;
}

// Recognises the case by wording, since the failure reaches the pane as plain text. Lowering the
// message first means the phrases here must be written in lower case to match at all. The answer
// decides whether the failure page offers the download link.
bool CorvelServicesSurface::isDockerMissingMessage(const QString& message)
{
    const QString lower = message.toLower();
    return lower.contains(u"docker cli was not found"_s) || lower.contains(u"install docker desktop"_s) ||
           lower.contains(u"docker desktop is not installed"_s);
}

// Absent and empty parts are skipped before joining, so no stray separator appears. Scope "proj-1"
// with region "us-east1" gives "proj-1 · us-east1", the region alone gives "us-east1", and neither
// gives an empty string.
QString CorvelServicesSurface::linkDetail(const CorvelCloudServiceLink& link)
{
    QStringList parts;
    for (const auto& part : {link.scopeID, link.region}) {
        if (part && !part->isEmpty()) {
            parts.append(*part);
        }
    }
    return parts.join(u" · "_s);
}

// A Cloud Run link whose display name is "api" reads "Cloud Run → api".
QString CorvelServicesSurface::linkTitle(const CorvelCloudServiceLink& link)
{
    QString word;
    switch (link.service) {
    case CorvelCloudServiceLink::Service::cloudRun:
        word = u"Cloud Run"_s;
        break;
    case CorvelCloudServiceLink::Service::appRunner:
        word = u"App Runner"_s;
        break;
    case CorvelCloudServiceLink::Service::containerApps:
        word = u"Container Apps"_s;
        break;
    }
    return word + u" → "_s + link.displayName;
}

// Lets a click on a project link open the browser of the provider it belongs to.
Kind CorvelServicesSurface::serviceKind(CorvelCloudServiceLink::Provider provider)
{
    switch (provider) {
    case CorvelCloudServiceLink::Provider::googleCloud:
        return Kind::gcp;
    case CorvelCloudServiceLink::Provider::amazonWebServices:
        return Kind::aws;
    case CorvelCloudServiceLink::Provider::microsoftAzure:
        return Kind::azure;
    }
    return Kind::gcp;
}

QString CorvelServicesSurface::dockerContextText(const CorvelNativeWorkspaceModel& model)
{
    const auto& context = model.cloud().state().dockerContext;
    return context ? u"Context: "_s + *context : u"Docker context unavailable"_s;
}

// Gives nullopt while no server version is known, and the status bar then leaves the engine label
// out instead of showing an empty one.
std::optional<QString> CorvelServicesSurface::dockerEngineText(const CorvelNativeWorkspaceModel& model)
{
    const auto& version = model.cloud().state().dockerServerVersion;
    return version ? std::optional(u"Engine "_s + *version) : std::nullopt;
}

// The stored preference wins over the built-in path. openDockerDesktop uses the result when the
// application locator finds nothing, and accepts either an absolute path or a bare program name.
QString CorvelServicesSurface::dockerDesktopFallbackPath()
{
    return CorvelUserDefaults::standard()
        .string(u"Corvel.DockerDesktopPath"_s)
        .value_or(u"/opt/docker-desktop/bin/docker-desktop"_s);
}

QString CorvelServicesSurface::dockerDesktopPageAddress()
{
    return CorvelUserDefaults::standard()
        .string(u"Corvel.DockerDesktopPage"_s)
        .value_or(u"https://www.docker.com/products/docker-desktop/"_s);
}

// ---- The surface ----------------------------------------------------------------------

CorvelServicesSurface::CorvelServicesSurface(CorvelNativeWorkspaceModel& model, const CorvelInk& ink,
                                             CorvelToolSurfaceLayout layout, QWidget* parent)
    : QWidget(parent)
    , m_model(&model)
    , m_ink(ink)
    , m_layout(layout)
{
    setObjectName(u"servicesSurface"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The vertical layout stacks the list above the detail pane, the horizontal one puts them side
    // by side. The size limits further down must follow the same choice, because they apply along
    // the splitter's direction.
    const bool vertical = layout == CorvelToolSurfaceLayout::vertical;
    m_splitter = new QSplitter(vertical ? Qt::Vertical : Qt::Horizontal);
    // Keeps either part from being dragged down to nothing; the minimum sizes set below then act
    // as the real limits.
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setHandleWidth(1);
    outer->addWidget(m_splitter);

    auto* sidebarColumn = new QWidget;
    sidebarColumn->setObjectName(u"servicesSidebar"_s);
    // A plain widget does not paint its palette's window colour unless it is told to, so the shade
    // set below would not show without this.
    sidebarColumn->setAutoFillBackground(true);
    QPalette shade = sidebarColumn->palette();
    shade.setColor(QPalette::Window, corvelFaded(ink.palette.panel, 0.22));
    sidebarColumn->setPalette(shade);
    auto* column = new QVBoxLayout(sidebarColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QWidget;
    header->setFixedHeight(32);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(10, 0, 10, 0);
    QLabel* title = text(u"SERVICES"_s, 9.5, CorvelWhite::at(CorvelWhite::tertiary), QFont::DemiBold);
    QFont titleFont = title->font();
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.7);
    title->setFont(titleFont);
    headerRow->addWidget(title);
    headerRow->addStretch(1);
    column->addWidget(header);
    column->addWidget(rule());
    // The sidebar keeps a plain reference to this surface and calls it on clicks and while
    // painting, so it must not outlive the surface.
    m_sidebar = new CorvelServicesSidebar(*this, model, ink);
    column->addWidget(new CorvelThemedScrollView(CorvelThemedScrollView::Vertical, m_sidebar), 1);
    column->addWidget(rule());
    auto* footer = new QWidget;
    footer->setObjectName(u"servicesHelperFooter"_s);
    footer->setFixedHeight(25);
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(10, 0, 10, 0);
    m_helperFooter = footer;
    column->addWidget(footer);

    m_detail = new QWidget;
    m_detail->setObjectName(u"serviceDetail"_s);
    m_detailLayout = new QVBoxLayout(m_detail);
    m_detailLayout->setContentsMargins(0, 0, 0, 0);
    m_detailLayout->setSpacing(0);

    m_splitter->addWidget(sidebarColumn);
    m_splitter->addWidget(m_detail);
    // Gives extra room to the part at index 1, the detail pane, when the surface grows.
    m_splitter->setStretchFactor(1, 1);
    // The sizes passed to the splitter are starting weights: it spreads the real space in that
    // ratio, within the minimum and maximum set here. For the stacked form that is 280 to 400,
    // with the list held between 180 and 420.
    if (vertical) {
        sidebarColumn->setMinimumHeight(180);
        sidebarColumn->setMaximumHeight(420);
        m_detail->setMinimumHeight(220);
        m_splitter->setSizes({280, 400});
    } else {
        sidebarColumn->setMinimumWidth(180);
        sidebarColumn->setMaximumWidth(420);
        m_detail->setMinimumWidth(280);
        m_splitter->setSizes({260, 600});
    }

    // The lambda is copied into the helper connection below, so it captures the row layout by
    // pointer value. On the first call the layout is empty, itemAt(0) gives null and the mark is
    // built. Later calls compare the mark's "available" property with the helper's present state
    // and rebuild only on a difference, so the mark must carry that property.
    auto refreshFooter = [this, footerRow] {
        // The helper's other changes (its version, a probe's answer) leave the mark as it is.
        const bool available = m_model && m_model->helper().helperAvailable;
        // The row's own item: a mark taken out earlier may still wait for its deletion.
        if (QLayoutItem* shown = footerRow->itemAt(0);
            shown && shown->widget() && shown->widget()->property("available").toBool() == available)
            return;
        clear(footerRow);
        footerRow->addWidget(helperMark(available, 10.5));
        footerRow->addStretch(1);
    };
    refreshFooter();
    // The rows depend on the cloud state and not on the helper, so a repaint is enough for the
    // sidebar. The detail pane is scheduled because the Docker status bar shows the helper's
    // state; an already open provider browser is left alone by rebuildDetail.
    connect(&model, &CorvelNativeWorkspaceModel::helperChanged, this, [this, refreshFooter] {
        refreshFooter();
        m_sidebar->update();
        scheduleDetail();
    });
    // The rows are rebuilt directly and not queued, because their indexes point into the lists
    // that have just changed. A paint or click in between could otherwise read the wrong entry or
    // run past the end of a shortened list. The detail pane looks its resource up by identifier
    // and can wait.
    connect(&model.cloud(), &CorvelCloudController::changed, this, [this] {
        m_sidebar->rebuildRows();
        scheduleDetail();
    });
    // The first build is made directly, so the surface has its rows and its content before the
    // event loop runs.
    m_sidebar->rebuildRows();
    rebuildDetail();
}

void CorvelServicesSurface::install()
{
    // A second call returns early, so each surface is registered once.
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    // The palette is read inside the factory, each time a surface is made, so a surface opened
    // after a theme change gets the new colours. The right column uses the stacked form, the
    // results area below it the side-by-side form.
    CorvelWorkspaceViewFactories::addRightColumnSurface(CorvelRightColumnSurface::services, [](CorvelNativeWorkspaceModel& model) {
        return new CorvelServicesSurface(model, CorvelInk{CorvelThemeManager::shared().palette()},
                                         CorvelToolSurfaceLayout::vertical);
    });
    CorvelWorkspaceViewFactories::addResultsSurface(CorvelResultsSurface::services, [](CorvelNativeWorkspaceModel& model) {
        return new CorvelServicesSurface(model, CorvelInk{CorvelThemeManager::shared().palette()},
                                         CorvelToolSurfaceLayout::horizontal);
    });
}

// True only when all four lists are empty. dockerDetail uses it to keep showing known resources
// during a refresh or after an error, and to give the whole body to the connecting or failure page
// when there is nothing else to show.
bool CorvelServicesSurface::dockerInventoryIsEmpty() const
{
    const CorvelWorkspaceCloudState& cloud = m_model->cloud().state();
    return cloud.dockerContainers.isEmpty() && cloud.dockerImages.isEmpty() && cloud.dockerNetworks.isEmpty() &&
           cloud.dockerVolumes.isEmpty();
}

// Concerns Docker alone: a container operation in progress or a Docker refresh. One operation
// disables the actions for all containers, not just for its own; provider refreshes have no effect
// here.
bool CorvelServicesSurface::isBusy() const
{
    return m_model && (m_model->cloud().state().dockerOperationContainerID || m_model->cloud().state().dockerRefreshing);
}

void CorvelServicesSurface::setSelectedService(ServiceKind kind)
{
    // Compared before the assignment, since afterwards the two would be equal. The pane is
    // rescheduled either way, but a connection is attempted only on a real change, so clicking the
    // selected service again does not retry a failed one.
    const bool changed = kind != m_selectedService;
    m_selectedService = kind;
    m_sidebar->update();
    scheduleDetail();
    if (changed) {
        scheduleAutomaticConnection();
    }
}

// The selection is stored after the service is switched. That order is harmless because the pane
// is rebuilt from a queued call, which runs once both values are in place.
void CorvelServicesSurface::selectDocker(const DockerSelection& selection)
{
    setSelectedService(Kind::docker);
    m_dockerSelection = selection;
    m_sidebar->update();
    scheduleDetail();
}

// Containers need this path instead of plain selectDocker, because the cloud controller is also
// told which container is chosen. Both the row click and the Show Details entry come through here
// for containers.
void CorvelServicesSurface::showContainerDetails(const QString& containerID)
{
    selectDocker({DockerSelection::Kind::container, containerID});
    if (m_model) {
        m_model->cloud().selectDockerContainer(containerID);
    }
}

// Expansion changes the set of rows and their offsets, so the list is rebuilt and not just
// repainted. The detail pane does not depend on it.
void CorvelServicesSurface::setDockerRootExpanded(bool expanded)
{
    m_dockerRootExpanded = expanded;
    m_sidebar->rebuildRows();
}

void CorvelServicesSurface::setGroupExpanded(DockerGroup group, bool expanded)
{
    if (expanded) {
        m_expandedDockerGroups.insert(group);
    } else {
        m_expandedDockerGroups.remove(group);
    }
    m_sidebar->rebuildRows();
}

// Each showing may start a connection, not just the first; connectSelectedServiceIfNeeded skips a
// service that already has its data or is being refreshed.
void CorvelServicesSurface::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    scheduleAutomaticConnection();
}

// Puts the connection off until control returns to the event loop, so the show event or click
// finishes first. The flag merges requests: showing the surface and switching service in the same
// turn lead to one attempt, for the service selected when the call runs. Qt drops the queued call
// if the surface is destroyed before then.
void CorvelServicesSurface::scheduleAutomaticConnection()
{
    if (m_connectPending) {
        return;
    }
    m_connectPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before connecting, so a request made during the attempt can queue another
            // one.
            m_connectPending = false;
            connectSelectedServiceIfNeeded();
        },
        Qt::QueuedConnection);
}

void CorvelServicesSurface::connectSelectedServiceIfNeeded()
{
    // Without the helper no connection is attempted.
    if (!m_model || !m_model->helper().helperAvailable) {
        return;
    }
    const CorvelWorkspaceCloudState& cloud = m_model->cloud().state();
    // Docker counts as connected once its server version is known, the providers once they have
    // any status at all. A provider that answered without an active account is therefore not asked
    // again here, while Docker without a version is asked again at the next showing or switch.
    switch (m_selectedService) {
    case Kind::docker:
        if (!cloud.dockerServerVersion && !cloud.dockerRefreshing) {
            m_model->cloud().connectDocker();
        }
        break;
    case Kind::gcp:
        if (!cloud.gcloudStatus && !cloud.gcloudRefreshing) {
            m_model->cloud().connectGoogleCloud();
        }
        break;
    case Kind::aws:
        if (!cloud.awsStatus && !cloud.awsRefreshing) {
            m_model->cloud().connectAWS();
        }
        break;
    case Kind::azure:
        if (!cloud.azureStatus && !cloud.azureRefreshing) {
            m_model->cloud().connectAzure();
        }
        break;
    }
}

void CorvelServicesSurface::openDockerDesktop()
{
    // A launch in its waiting period blocks a second one, whether it comes from the menu or from
    // the failure page.
    if (!m_model || m_dockerLaunching) {
        return;
    }
    std::optional<CorvelApplicationLocator::Application> application = CorvelApplicationLocator::find(dockerDesktopIdentifier);
    if (!application) {
        application = CorvelApplicationLocator::Application{dockerDesktopFallbackPath(), {}};
    }
    // An absolute path is checked on disk, while a bare name such as "docker-desktop" is searched
    // for in the executable path. Checking a bare name as a file would test it against the current
    // directory instead.
    const QFileInfo program(application->program);
    const bool exists = program.isAbsolute() ? program.exists()
                                             : !QStandardPaths::findExecutable(application->program).isEmpty();
    // The program is opened only if the check passed; a missing program and a failed start are
    // reported the same way. Both leave before the launching flag is set, so the Launch button
    // does not stay disabled.
    if (!exists || !CorvelApplicationLocator::open(*application)) {
        m_model->cloud().reportDockerDesktopMissing();
        return;
    }
    // Set before the pane is scheduled, so the rebuilt failure page shows the launch spinner and a
    // disabled button.
    m_dockerLaunching = true;
    m_model->cloud().reportDockerDesktopStarting();
    scheduleDetail();
    // A fixed wait, not a sign that Docker is ready. The timer is tied to this object, so it does
    // not fire after the surface is gone.
    QTimer::singleShot(dockerLaunchGraceMilliseconds, this, &CorvelServicesSurface::finishDockerLaunch);
}

// Ends the waiting state first, then tries to connect whatever the outcome of the launch. If
// Docker is still not up, the user can launch or check again from the failure page.
void CorvelServicesSurface::finishDockerLaunch()
{
    m_dockerLaunching = false;
    scheduleDetail();
    if (m_model) {
        m_model->cloud().connectDocker();
    }
}

void CorvelServicesSurface::unlinkCloudService(const CorvelCloudServiceLink& link)
{
    if (m_model) {
        m_model->cloud().unlinkCloudService(link);
    }
}

// ---- Menus --------------------------------------------------------------------------------

CorvelMenuRow CorvelServicesSurface::refreshDockerItem()
{
    // The row's action may run after the model is gone, so it holds a guarded pointer that turns
    // null on deletion. The enabled state is worked out when the menu is built and does not follow
    // changes while the menu is open.
    const QPointer<CorvelNativeWorkspaceModel> model = m_model;
    return CorvelMenuRow::item(
        u"Refresh Docker"_s, u"arrow.clockwise"_s,
        [model] {
            if (model) {
                model->cloud().connectDocker();
            }
        },
        !isBusy());
}

QList<CorvelMenuRow> CorvelServicesSurface::dockerRootMenu()
{
    const QPointer<CorvelServicesSurface> self(this);
    return {CorvelMenuRow::item(
                u"Open Docker Desktop"_s, u"shippingbox.fill"_s,
                [self] {
                    if (self) {
                        self->openDockerDesktop();
                    }
                },
                !m_dockerLaunching),
            refreshDockerItem()};
}

// The state is captured along with the label, so the action does what its label said: an entry
// reading "Collapse" collapses the group even if the group was toggled in the meantime.
QList<CorvelMenuRow> CorvelServicesSurface::dockerGroupMenu(DockerGroup group)
{
    const QPointer<CorvelServicesSurface> self(this);
    const bool expanded = isGroupExpanded(group);
    return {CorvelMenuRow::item(expanded ? u"Collapse"_s : u"Expand"_s, expanded ? u"chevron.up"_s : u"chevron.down"_s,
                                [self, group, expanded] {
                                    if (self) {
                                        self->setGroupExpanded(group, !expanded);
                                    }
                                }),
            refreshDockerItem()};
}

// Builds the menu for one resource from the current lists. A container or image that has
// disappeared gives an empty list, and the sidebar then opens no menu. Networks and volumes need
// no lookup, because their payload is itself the ID or name to copy.
QList<CorvelMenuRow> CorvelServicesSurface::dockerResourceMenu(const DockerSelection& resource)
{
    const QPointer<CorvelServicesSurface> self(this);
    const QPointer<CorvelNativeWorkspaceModel> model = m_model;
    QList<CorvelMenuRow> rows;
    const CorvelWorkspaceCloudState& cloud = m_model->cloud().state();
    auto copy = [](const QString& title, const QString& value) {
        return CorvelMenuRow::item(title, u"doc.on.doc"_s, [value] {
            CorvelPasteboard::clearContents();
            CorvelPasteboard::writeString(value);
        });
    };
    // Containers go through showContainerDetails so that the cloud controller learns of the
    // choice; for the other kinds setting the selection is enough.
    auto details = [self, resource] {
        return CorvelMenuRow::item(u"Show Details"_s, u"info.circle"_s, [self, resource] {
            if (!self) {
                return;
            }
            if (resource.kind == DockerSelection::Kind::container) {
                self->showContainerDetails(resource.payload);
            } else {
                self->selectDocker(resource);
            }
        });
    };
    switch (resource.kind) {
    case DockerSelection::Kind::container: {
        const auto found = std::find_if(cloud.dockerContainers.cbegin(), cloud.dockerContainers.cend(),
                                        [&](const auto& container) { return container.id == resource.payload; });
        if (found == cloud.dockerContainers.cend()) {
            return {};
        }
        // Copied out of the list because the menu action runs later, when a refresh may have
        // replaced the list and left the iterator pointing nowhere.
        const auto container = *found;
        auto act = [model, container](const QString& title, const QString& symbolName, Operation operation, bool enabled) {
            return CorvelMenuRow::item(
                title, symbolName,
                [model, container, operation] {
                    if (model) {
                        model->cloud().performDockerContainerAction(operation, container);
                    }
                },
                enabled);
        };
        if (isRunning(container)) {
            rows << act(u"Stop Container"_s, u"stop.fill"_s, Operation::stop, !isBusy())
                 << act(u"Restart Container"_s, u"arrow.clockwise"_s, Operation::restart, !isBusy());
        } else {
            rows << act(u"Start Container"_s, u"play.fill"_s, Operation::start, !isBusy());
        }
        rows << CorvelMenuRow::separator() << details() << copy(u"Copy Container ID"_s, container.id);
        break;
    }
    case DockerSelection::Kind::image: {
        const auto found = std::find_if(cloud.dockerImages.cbegin(), cloud.dockerImages.cend(),
                                        [&](const auto& image) { return image.id() == resource.payload; });
        if (found == cloud.dockerImages.cend()) {
            return {};
        }
        // The image is found by id(), the key that selections use, but the clipboard gets imageID.
        // The two are separate values on the image, so one should not be swapped for the other.
        rows << details() << copy(u"Copy Image ID"_s, found->imageID);
        break;
    }
    case DockerSelection::Kind::network:
        rows << details() << copy(u"Copy Network ID"_s, resource.payload);
        break;
    case DockerSelection::Kind::volume:
        rows << details() << copy(u"Copy Volume Name"_s, resource.payload);
        break;
    case DockerSelection::Kind::overview:
        return {};
    }
    // Reached by the four resource kinds alike; the early returns above skip it so that an empty
    // result stays truly empty.
    rows << CorvelMenuRow::separator() << refreshDockerItem();
    return rows;
}

// The link is captured by value, so the action still knows what to unlink after the rows or the
// state's list have changed.
QList<CorvelMenuRow> CorvelServicesSurface::linkMenu(const CorvelCloudServiceLink& link)
{
    const QPointer<CorvelServicesSurface> self(this);
    return {CorvelMenuRow::item(u"Unlink from This Project"_s, u"link.badge.minus"_s, [self, link] {
        if (self) {
            self->unlinkCloudService(link);
        }
    })};
}

// ---- Detail pane --------------------------------------------------------------------------

void CorvelServicesSurface::scheduleDetail()
{
    // Several changes in one turn give a single rebuild. showContainerDetails alone asks twice,
    // once from setSelectedService and once from selectDocker; the second request finds the flag
    // set and returns.
    if (m_detailPending) {
        return;
    }
    m_detailPending = true;
    QMetaObject::invokeMethod(this, &CorvelServicesSurface::rebuildDetail, Qt::QueuedConnection);
}

void CorvelServicesSurface::rebuildDetail()
{
    // Cleared before anything else, so the early returns below cannot leave it set and block later
    // rebuilds, and a change made while the pane is being built queues a new one.
    m_detailPending = false;
    if (!m_model) {
        return;
    }
    // The provider browsers follow the model themselves; they are made
    // again only when another service is chosen.
    if (m_selectedService != Kind::docker && m_detailService == m_selectedService) {
        return;
    }
    // Docker content is thrown away and built afresh each time, so widget state such as a scroll
    // position must not be relied on there. A provider browser lasts until another service is
    // shown: going from Google Cloud to Docker and back makes a new one.
    clear(m_detailLayout);
    m_detailService = m_selectedService;
    switch (m_selectedService) {
    case Kind::docker:
        m_detailContent = dockerDetail();
        break;
    case Kind::gcp:
        m_detailContent = new CorvelGCloudServicesSurface(*m_model, m_ink);
        break;
    case Kind::aws:
        m_detailContent = new CorvelAWSServicesSurface(*m_model, m_ink);
        break;
    case Kind::azure:
        m_detailContent = new CorvelAzureServicesSurface(*m_model, m_ink);
        break;
    }
    m_detailLayout->addWidget(m_detailContent, 1);
}

// Stacks a header, a body and a status bar, all taken from the state at the time of the call.
// Nothing in the header or status bar updates itself; a later change shows because the whole pane
// is built again.
QWidget* CorvelServicesSurface::dockerDetail()
{
    const CorvelWorkspaceCloudState& cloud = m_model->cloud().state();
    auto* pane = new QWidget;
    pane->setObjectName(u"dockerDetail"_s);
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // An error turns the symbol and status line red even when the body still shows earlier
    // resources, so in that case the header is where the failure is seen.
    const bool error = cloud.dockerError.has_value();
    auto* header = new QWidget;
    header->setObjectName(u"header"_s);
    header->setFixedHeight(42);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(12, 0, 12, 0);
    headerRow->setSpacing(8);
    headerRow->addWidget(symbol(u"shippingbox.fill"_s, 14, error ? cloudErrorRed() : m_ink.palette.blue));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(1);
    titles->addWidget(text(u"Docker"_s, 11.5, CorvelWhite::at(CorvelWhite::primary), QFont::DemiBold));
    CorvelElidedLabel* status = line(cloud.dockerStatus, 10.5, error ? cloudErrorRed() : CorvelWhite::at(CorvelWhite::secondary));
    status->setObjectName(u"statusLine"_s);
    titles->addWidget(status);
    headerRow->addLayout(titles, 1);
    if (cloud.dockerRefreshing) {
        auto* spinner = new CorvelSpinner;
        spinner->setObjectName(u"headerSpinner"_s);
        headerRow->addWidget(spinner);
    }
    auto* refresh = new CorvelIconButton(u"arrow.clockwise"_s, u"Refresh Docker services"_s);
    refresh->setObjectName(u"refreshButton"_s);
    refresh->setColour(CorvelWhite::at(CorvelWhite::secondary));
    // Fixed at build time. It becomes clickable again when the end of the refresh or operation
    // changes the state and the pane is rebuilt.
    refresh->setEnabled(!isBusy());
    const QPointer<CorvelNativeWorkspaceModel> model = m_model;
    connect(refresh, &QAbstractButton::clicked, this, [model] {
        if (model) {
            model->cloud().connectDocker();
        }
    });
    headerRow->addWidget(refresh);
    column->addWidget(header);
    column->addWidget(rule());

    QWidget* content = nullptr;
    // The full-page states are for an empty inventory only. With three containers already listed,
    // a refresh shows just the header spinner and an error just the red status line, while the
    // chosen details stay in view.
    if (cloud.dockerRefreshing && dockerInventoryIsEmpty()) {
        content = cloudConnectingState(u"Connecting to Docker through Corvel Helper…"_s);
    } else if (cloud.dockerError && dockerInventoryIsEmpty()) {
        // Scrolled where the column is shorter than the message and buttons.
        content = new CorvelThemedScrollView(CorvelThemedScrollView::Vertical, dockerConnectionFailed(*cloud.dockerError));
    } else {
        content = dockerSelectionContent();
        // The minimum is for the side-by-side form; in the stacked form it could force the narrow
        // column wider.
        if (m_layout == CorvelToolSurfaceLayout::horizontal) {
            content->setMinimumWidth(320);
        }
    }
    column->addWidget(content, 1);
    column->addWidget(rule());
    column->addWidget(dockerStatusBar());
    return pane;
}

// Looks the selected resource up by its key in the present lists. If it is gone, each case breaks
// out to the overview, but the selection itself is left untouched, so the details return if a
// later refresh lists the resource again.
QWidget* CorvelServicesSurface::dockerSelectionContent()
{
    const CorvelWorkspaceCloudState& cloud = m_model->cloud().state();
    const QString& payload = m_dockerSelection.payload;
    switch (m_dockerSelection.kind) {
    case DockerSelection::Kind::container:
        for (const auto& container : cloud.dockerContainers) {
            if (container.id == payload) {
                return new CorvelDockerContainerDetails(container, *m_model, m_ink);
            }
        }
        break;
    case DockerSelection::Kind::image:
        for (const auto& image : cloud.dockerImages) {
            if (image.id() == payload) {
                return CorvelDockerImageDetails::make(image, m_ink);
            }
        }
        break;
    case DockerSelection::Kind::network:
        for (const auto& network : cloud.dockerNetworks) {
            if (network.networkID == payload) {
                return CorvelDockerNetworkDetails::make(network, m_ink);
            }
        }
        break;
    case DockerSelection::Kind::volume:
        for (const auto& volume : cloud.dockerVolumes) {
            if (volume.name == payload) {
                return CorvelDockerVolumeDetails::make(volume, m_ink);
            }
        }
        break;
    case DockerSelection::Kind::overview:
        break;
    }
    return dockerOverview();
}

namespace {

// The four counts: in one row when the width allows, else two by two.
class CorvelDockerSummaryCards : public QWidget {
public:
    // The cards are plain children without a layout; resizeEvent places them. Each column inside a
    // card does have its own layout, whose size hint feeds the width and height sums below.
    CorvelDockerSummaryCards(const QList<std::pair<QString, qsizetype>>& counts)
    {
        setObjectName(u"summaryCards"_s);
        for (const auto& [title, count] : counts) {
            auto* card = new QWidget(this);
            card->setObjectName(u"summaryCard"_s);
            card->setAccessibleName(title);
            card->setMinimumWidth(58);
            auto* column = new QVBoxLayout(card);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(2);
            QLabel* number = text(QString::number(count), 17, CorvelWhite::at(CorvelWhite::primary), QFont::DemiBold);
            number->setObjectName(u"count"_s);
            column->addWidget(number, 0, Qt::AlignHCenter);
            column->addWidget(text(title, 9.5, CorvelWhite::at(CorvelWhite::tertiary)), 0, Qt::AlignHCenter);
            m_cards.append(card);
        }
        setMinimumWidth(150);
    }

    bool isOneRow() const { return width() >= rowWidth(); }

    // Asks for the width of a single row, so a parent with enough room gets the four cards side by
    // side.
    QSize sizeHint() const override { return {rowWidth(), cardHeight()}; }
    QSize minimumSizeHint() const override { return {150, cardHeight()}; }
    bool hasHeightForWidth() const override { return true; }
    // Must use the same width test as isOneRow, otherwise the reserved height and the placement
    // would disagree. With cards 40 high, a wide widget asks for 40 and a narrow one for 2 * 40 +
    // 10 = 90. The narrow case counts two rows, which holds up to four cards.
    int heightForWidth(int width) const override { return width >= rowWidth() ? cardHeight() : 2 * cardHeight() + 10; }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        const int height = cardHeight();
        if (isOneRow()) {
            // Centres the row and then steps past its 12-wide side margin. With four cards of 58,
            // rowWidth is 24 + 232 + 54 = 310; in a width of 400 the first card starts at 45 + 12
            // = 57 and the last ends at 343, leaving 57 on the right as well.
            int x = (width() - rowWidth()) / 2 + 12;
            for (QWidget* card : m_cards) {
                const int cardWidth = std::max(58, card->sizeHint().width());
                card->setGeometry(x, 0, cardWidth, height);
                x += cardWidth + 18;
            }
            return;
        }
        // The grid is at most 260 wide and keeps 12 free on each side. At a width of 300 it is 260
        // wide, the cells are (260 - 12) / 2 = 124 and the columns start at 20 and 156.
        const int gridWidth = std::min(260, width() - 24);
        const int cellWidth = (gridWidth - 12) / 2;
        const int left = (width() - gridWidth) / 2;
        // Fills row by row: the remainder by two picks the column and the quotient the row, so
        // index 3 lands in the second column of the second row.
        for (int i = 0; i < m_cards.size(); ++i) {
            m_cards[i]->setGeometry(left + (i % 2) * (cellWidth + 12), (i / 2) * (height + 10), cellWidth, height);
        }
    }

private:
    // The first card stands for all of them, which works because they are built alike with the
    // same fonts.
    int cardHeight() const { return m_cards.isEmpty() ? 0 : m_cards.first()->sizeHint().height(); }
    // Must add up the same card widths, 18-wide gaps and 12-wide margins that resizeEvent uses, or
    // the single row would sit off centre or be cut off.
    int rowWidth() const
    {
        int total = 24;
        for (QWidget* card : m_cards) {
            total += std::max(58, card->sizeHint().width());
        }
        return total + 18 * int(m_cards.size() - 1);
    }

    QList<QWidget*> m_cards;
};

}  // namespace

QWidget* CorvelServicesSurface::dockerOverview()
{
    const CorvelWorkspaceCloudState& cloud = m_model->cloud().state();
    auto* pane = new QWidget;
    pane->setObjectName(u"dockerOverview"_s);
    auto* column = new QVBoxLayout(pane);
    column->setSpacing(12);
    // Together with the stretch at the end this keeps the content centred vertically.
    column->addStretch(1);
    column->addWidget(symbol(u"shippingbox.fill"_s, 28, m_ink.palette.blue), 0, Qt::AlignHCenter);
    column->addWidget(text(u"Docker Dashboard"_s, 14, CorvelWhite::at(CorvelWhite::primary), QFont::DemiBold), 0,
                      Qt::AlignHCenter);
    column->addWidget(new CorvelDockerSummaryCards({{u"Containers"_s, cloud.dockerContainers.size()},
                                                    {u"Images"_s, cloud.dockerImages.size()},
                                                    {u"Networks"_s, cloud.dockerNetworks.size()},
                                                    {u"Volumes"_s, cloud.dockerVolumes.size()}}));
    column->addStretch(1);
    return pane;
}

// Shown when Docker reports an error and no resources are known. The buttons reflect the launching
// and refreshing flags as they are now, so changes to those flags have to be followed by
// scheduleDetail or a state change to show up here.
QWidget* CorvelServicesSurface::dockerConnectionFailed(const QString& failure)
{
    auto* pane = new QWidget;
    pane->setObjectName(u"dockerConnectionFailed"_s);
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(10);
    column->addStretch(1);
    column->addWidget(symbol(u"shippingbox.and.arrow.backward"_s, 25, cloudErrorRed()), 0, Qt::AlignHCenter);
    column->addWidget(cloudCardTitle(u"Docker connection failed"_s));
    QLabel* shown = message(failure, 11, CorvelWhite::at(CorvelWhite::secondary), true);
    shown->setObjectName(u"failureMessage"_s);
    column->addWidget(shown);  // the card's message: see cloudToolCard
    auto* actions = new CorvelFlowLayout;
    const QPointer<CorvelServicesSurface> self(this);
    QPushButton* launch = button(u"Launch Docker"_s, false, [self] {
        if (self) {
            self->openDockerDesktop();
        }
    });
    launch->setObjectName(u"launchDockerButton"_s);
    // While a launch is under way the play symbol is left out and a spinner follows the button
    // instead.
    if (!m_dockerLaunching) {
        launch->setIcon(CorvelSymbols::icon(u"play.fill"_s, 10, CorvelWhite::at(CorvelWhite::primary),
                                            CorvelWhite::at(CorvelWhite::tertiary)));
    }
    // Also disabled during a refresh, when the answer about the connection is still on its way.
    launch->setEnabled(!m_dockerLaunching && !m_model->cloud().state().dockerRefreshing);
    actions->addWidget(launch);
    if (m_dockerLaunching) {
        auto* spinner = new CorvelSpinner;
        spinner->setObjectName(u"launchSpinner"_s);
        actions->addWidget(spinner);
    }
    const QPointer<CorvelNativeWorkspaceModel> model = m_model;
    QPushButton* again = button(u"Check Again"_s, true, [model] {
        if (model) {
            model->cloud().connectDocker();
        }
    });
    again->setObjectName(u"checkAgainButton"_s);
    actions->addWidget(again);
    // The download link appears only if the message says Docker is not installed, not for other
    // failures. The inner test covers link() giving no button for the address.
    if (isDockerMissingMessage(failure)) {
        if (QPushButton* get = link(u"Get Docker Desktop"_s, dockerDesktopPageAddress())) {
            get->setObjectName(u"getDockerDesktopLink"_s);
            actions->addWidget(get);
        }
    }
    column->addLayout(actions);
    column->addStretch(1);
    return pane;
}

QWidget* CorvelServicesSurface::dockerStatusBar()
{
    const bool stacked = m_layout == CorvelToolSurfaceLayout::vertical;
    auto* bar = new QWidget;
    bar->setObjectName(u"dockerStatusBar"_s);
    bar->setMinimumHeight(25);
    const QColor dim = CorvelWhite::at(CorvelWhite::secondary);
    CorvelElidedLabel* context = line(dockerContextText(*m_model), 11, dim);
    context->setObjectName(u"dockerContext"_s);
    // This layout has no parent until one of the branches at the end adds it to the bar, and that
    // is also when its widgets become children of the bar. A new branch must add it too.
    auto* trailing = new QHBoxLayout;
    trailing->setSpacing(7);
    if (const auto engine = dockerEngineText(*m_model)) {
        QLabel* engineLabel = text(*engine, 11, dim);
        engineLabel->setObjectName(u"dockerEngine"_s);
        trailing->addWidget(engineLabel);
    }
    const bool available = m_model->helper().helperAvailable;
    const QColor markColour = available ? helperGreen() : CorvelWhite::at(CorvelWhite::tertiary);
    auto* mark = new QWidget;
    mark->setObjectName(u"helperBridge"_s);
    mark->setProperty("available", available);
    auto* markRow = new QHBoxLayout(mark);
    markRow->setContentsMargins(0, 0, 0, 0);
    markRow->setSpacing(4);
    markRow->addWidget(symbol(u"checkmark.shield"_s, 11, markColour));
    markRow->addWidget(text(u"Helper bridge"_s, 11, markColour));
    trailing->addWidget(mark);
    // The narrow stacked form puts the context on its own line above the engine and helper marks.
    // In the wide form the context gets the stretch, so it is shortened before the marks lose
    // room.
    if (stacked) {
        auto* column = new QVBoxLayout(bar);
        column->setContentsMargins(13, 6, 13, 6);
        column->setSpacing(3);
        column->addWidget(context);
        trailing->addStretch(1);
        column->addLayout(trailing);
    } else {
        auto* row = new QHBoxLayout(bar);
        row->setContentsMargins(13, 0, 13, 0);
        row->setSpacing(7);
        row->addWidget(context, 1);
        row->addSpacing(8);
        row->addLayout(trailing);
    }
    return bar;
}

// ---- Sidebar ------------------------------------------------------------------------------

CorvelServicesSidebar::CorvelServicesSidebar(CorvelServicesSurface& surface, CorvelNativeWorkspaceModel& model,
                                             const CorvelInk& ink)
    : m_surface(surface)
    , m_model(&model)
    , m_ink(ink)
{
    setObjectName(u"serviceList"_s);
    setMouseTracking(true);
    setAccessibleName(u"Docker services"_s);
}

// Flattens the tree into one list of rows with fixed heights. What a row's index means depends on
// its kind: an enum value for groups and services, a position in the matching state list for
// resources and links, and -1 where it is not used. Code that reads the index has to check the
// kind first.
void CorvelServicesSidebar::rebuildRows()
{
    m_rows.clear();
    if (!m_model) {
        return;
    }
    const CorvelWorkspaceCloudState& cloud = m_model->cloud().state();
    m_rows.append(Row{Row::Kind::dockerRoot, 32, -1, u"Docker"_s, {}});
    if (m_surface.dockerRootExpanded()) {
        for (const Group group : allGroups) {
            m_rows.append(Row{Row::Kind::group, 27, int(group), CorvelServicesSurface::rawValue(group), {}});
            if (!m_surface.isGroupExpanded(group)) {
                continue;
            }
            // Titles are made as rows scroll in; only the sizes are read here.
            const qsizetype count = groupCount(cloud, group);
            for (qsizetype i = 0; i < count; ++i) {
                Row row;
                row.index = int(i);
                switch (group) {
                case Group::containers:
                    row.kind = Row::Kind::container;
                    // A row is 36 high if it has a second line and 27 if not. The field tested
                    // here has to be the one paintRow uses as the subtitle for the same kind,
                    // otherwise two lines would be squeezed into 27 or one would float in 36.
                    row.height = cloud.dockerContainers.at(i).image.isEmpty() ? 27 : 36;
                    break;
                case Group::images:
                    row.kind = Row::Kind::image;
                    row.height = cloud.dockerImages.at(i).size.isEmpty() ? 27 : 36;
                    break;
                case Group::networks:
                    row.kind = Row::Kind::network;
                    row.height = cloud.dockerNetworks.at(i).driver.isEmpty() ? 27 : 36;
                    break;
                case Group::volumes:
                    row.kind = Row::Kind::volume;
                    row.height = cloud.dockerVolumes.at(i).driver.isEmpty() ? 27 : 36;
                    break;
                }
                m_rows.append(row);
            }
        }
    }
    m_rows.append(Row{Row::Kind::section, 25, -1, u"CLOUD"_s, {}});
    for (const Kind kind : cloudKinds) {
        m_rows.append(Row{Row::Kind::service, 30, int(kind), CorvelServicesSurface::rawValue(kind), {}});
    }
    // The heading is left out along with the links, so no empty section shows.
    if (!cloud.cloudServiceLinks.isEmpty()) {
        m_rows.append(Row{Row::Kind::section, 25, -1, u"THIS PROJECT"_s, {}});
        for (int i = 0; i < cloud.cloudServiceLinks.size(); ++i) {
            const auto& link = cloud.cloudServiceLinks.at(i);
            m_rows.append(Row{Row::Kind::link, 40, i, CorvelServicesSurface::linkTitle(link),
                              CorvelServicesSurface::linkDetail(link)});
        }
    }
    // Stores the top of each row plus one final entry for the total height. With Docker collapsed
    // and no links, the heights 32, 25, 30, 30, 30 give the tops 5, 39, 66, 98, 130 and a total of
    // 165: each step adds the height and a 2-wide gap, and the last entry adds 3 below.
    m_offsets.clear();
    m_offsets.reserve(m_rows.size() + 1);
    int top = 5;
    for (const Row& row : m_rows) {
        m_offsets.append(top);
        top += row.height + 2;
    }
    m_offsets.append(top + 3);
    // Holds the widget at the full height of the list, so the surrounding view scrolls it instead
    // of squeezing it.
    setMinimumHeight(m_offsets.last());
    updateGeometry();
    update();
}

QSize CorvelServicesSidebar::sizeHint() const
{
    return {260, m_offsets.isEmpty() ? 0 : m_offsets.last()};
}

int CorvelServicesSidebar::rowAt(int y) const
{
    if (m_rows.isEmpty()) {
        return -1;
    }
    // Finds the first top beyond y and steps back one; the final entry is excluded because it is
    // the total and not a row. With tops 5, 39, 66, a y of 40 gives row 1. A y of 64 also lands on
    // row 1, but that row ends at 39 + 25 = 64, so the point is in the gap and the result is -1.
    // Above the first row the step back gives -1 as well.
    const auto after = std::upper_bound(m_offsets.cbegin(), m_offsets.cend() - 1, y);
    const int row = int(after - m_offsets.cbegin()) - 1;
    if (row < 0 || row >= m_rows.size() || y >= m_offsets.at(row) + m_rows.at(row).height) {
        return -1;
    }
    return row;
}

// Indents from the left only, so the right edges line up. In a width of 260 a container row starts
// at 5 + 23 = 28 and is 227 wide, ending 5 short of the edge. rowAt looks at y alone, so a click
// in the indent still hits the row.
QRect CorvelServicesSidebar::rowRect(int row) const
{
    const int indent = [&] {
        switch (m_rows.at(row).kind) {
        case Row::Kind::group:
            return 10;
        case Row::Kind::container:
        case Row::Kind::image:
        case Row::Kind::network:
        case Row::Kind::volume:
            return 23;
        default:
            return 0;
        }
    }();
    return QRect(5 + indent, m_offsets.at(row), width() - 10 - indent, m_rows.at(row).height);
}

// Turns a position into a lasting key, so the selection still points to the same resource after a
// refresh reorders the lists. The index must belong to the current state, as at() does not accept
// a position outside the list.
Selection CorvelServicesSidebar::selectionOf(const Row& row) const
{
    const CorvelWorkspaceCloudState& cloud = m_model->cloud().state();
    switch (row.kind) {
    case Row::Kind::container:
        return {Selection::Kind::container, cloud.dockerContainers.at(row.index).id};
    case Row::Kind::image:
        return {Selection::Kind::image, cloud.dockerImages.at(row.index).id()};
    case Row::Kind::network:
        return {Selection::Kind::network, cloud.dockerNetworks.at(row.index).networkID};
    case Row::Kind::volume:
        return {Selection::Kind::volume, cloud.dockerVolumes.at(row.index).name};
    default:
        return {};
    }
}

void CorvelServicesSidebar::activate(int index, QPoint point)
{
    if (index < 0 || index >= m_rows.size() || !m_model) {
        return;
    }
    // Copied, not referenced: expanding or collapsing below makes the surface call rebuildRows,
    // which clears m_rows while this method is still running.
    const Row row = m_rows.at(index);
    const QRect frame = rowRect(index);
    switch (row.kind) {
    case Row::Kind::dockerRoot:
        // The first 16 units hold the chevron and toggle the tree; the rest of the row selects
        // Docker's default view. As the row starts at 5, an x of 20 toggles and 21 selects.
        if (point.x() < frame.left() + 16) {
            m_surface.setDockerRootExpanded(!m_surface.dockerRootExpanded());
        } else {
            m_surface.selectDocker({});
        }
        break;
    case Row::Kind::group: {
        const auto group = Group(row.index);
        m_surface.setGroupExpanded(group, !m_surface.isGroupExpanded(group));
        break;
    }
    case Row::Kind::container:
        m_surface.showContainerDetails(selectionOf(row).payload);
        break;
    case Row::Kind::image:
    case Row::Kind::network:
    case Row::Kind::volume:
        m_surface.selectDocker(selectionOf(row));
        break;
    case Row::Kind::service:
        m_surface.setSelectedService(Kind(row.index));
        break;
    case Row::Kind::link: {
        const auto link = m_model->cloud().state().cloudServiceLinks.at(row.index);
        // The right end of a link row, where the ellipsis is painted, opens the menu instead of
        // following the link. In a width of 260 the frame's right edge is 254, so this zone starts
        // at 226, slightly before the symbol at 230.
        if (point.x() >= frame.right() - 28) {
            auto* menu = new QMenu(this);
            // popup() returns at once, so the menu has to live on the heap and delete itself when
            // it closes.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            CorvelMenuRows::fill(menu, m_surface.linkMenu(link));
            menu->popup(mapToGlobal(QPoint(frame.right() - 24, frame.bottom())));
        } else {
            m_surface.setSelectedService(CorvelServicesSurface::serviceKind(link.provider));
        }
        break;
    }
    case Row::Kind::section:
        break;
    }
}

// Accepts the -1 that rowAt gives for a gap. Section headings and provider rows have no menu and
// also give an empty list, which the caller takes to mean that nothing should open.
QList<CorvelMenuRow> CorvelServicesSidebar::menuRows(int index)
{
    if (index < 0 || index >= m_rows.size() || !m_model) {
        return {};
    }
    const Row& row = m_rows.at(index);
    switch (row.kind) {
    case Row::Kind::dockerRoot:
        return m_surface.dockerRootMenu();
    case Row::Kind::group:
        return m_surface.dockerGroupMenu(Group(row.index));
    case Row::Kind::container:
    case Row::Kind::image:
    case Row::Kind::network:
    case Row::Kind::volume:
        return m_surface.dockerResourceMenu(selectionOf(row));
    case Row::Kind::link:
        return m_surface.linkMenu(m_model->cloud().state().cloudServiceLinks.at(row.index));
    default:
        return {};
    }
}

void CorvelServicesSidebar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        activate(rowAt(event->position().toPoint().y()), event->position().toPoint());
    }
}

void CorvelServicesSidebar::contextMenuEvent(QContextMenuEvent* event)
{
    const QList<CorvelMenuRow> rows = menuRows(rowAt(event->pos().y()));
    if (rows.isEmpty()) {
        return;
    }
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    CorvelMenuRows::fill(menu, rows);
    menu->popup(event->globalPos());
}

bool CorvelServicesSidebar::event(QEvent* event)
{
    // Rows are painted and not widgets, so they cannot carry tooltips of their own; the text is
    // looked up from the row under the pointer. For resources it gives the full name, which the
    // row may have shortened.
    if (event->type() == QEvent::ToolTip && m_model) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int index = rowAt(help->pos().y());
        QString tip;
        if (index >= 0) {
            const Row& row = m_rows.at(index);
            const CorvelWorkspaceCloudState& cloud = m_model->cloud().state();
            switch (row.kind) {
            case Row::Kind::service:
                tip = u"Open "_s + row.title;
                break;
            case Row::Kind::container:
                tip = cloud.dockerContainers.at(row.index).name;
                break;
            case Row::Kind::image:
                tip = cloud.dockerImages.at(row.index).displayReference();
                break;
            case Row::Kind::network:
                tip = cloud.dockerNetworks.at(row.index).name;
                break;
            case Row::Kind::volume:
                tip = cloud.dockerVolumes.at(row.index).name;
                break;
            case Row::Kind::link:
                tip = u"Open "_s + cloud.cloudServiceLinks.at(row.index).displayName;
                break;
            default:
                break;
            }
        }
        // An empty tip covers gaps, headings and the Docker and group rows, and hides a tip left
        // from another row. A non-empty one implies a valid index, which rowRect below needs; Qt
        // hides the tip once the pointer leaves that rectangle.
        if (tip.isEmpty()) {
            QToolTip::hideText();
        } else {
            // Names come from outside: shown as written, never as markup.
            QToolTip::showText(help->globalPos(), tip.toHtmlEscaped(), this, rowRect(index));
        }
        return true;
    }
    return QWidget::event(event);
}

void CorvelServicesSidebar::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect visible = event->rect();
    // Only the rows in the damaged band are drawn.
    const int first =
        std::max(0, int(std::upper_bound(m_offsets.cbegin(), m_offsets.cend() - 1, visible.top()) - m_offsets.cbegin()) - 1);
    // The search steps back one row, because the row that starts above the damaged band may reach
    // into it, and is held at 0 for a band that begins above the first row. With tops 5, 39, 66,
    // 98 and a band from 70, drawing starts at row 2 and stops at the first row whose top lies
    // below the band.
    for (int index = first; index < m_rows.size(); ++index) {
        if (m_offsets.at(index) > visible.bottom()) {
            break;
        }
        paintRow(painter, m_rows.at(index), rowRect(index));
    }
}

// Resource rows carry no text of their own, so their names and subtitles are read from the state
// by index at each paint. This keeps rebuildRows cheap for long lists, but relies on the rows
// matching the state.
void CorvelServicesSidebar::paintRow(QPainter& painter, const Row& row, const QRect& frame)
{
    const CorvelWorkspaceCloudState& cloud = m_model->cloud().state();
    const QColor primary = CorvelWhite::at(CorvelWhite::primary);
    const QColor secondary = CorvelWhite::at(CorvelWhite::secondary);
    const QColor tertiary = CorvelWhite::at(CorvelWhite::tertiary);
    auto statusDot = [&](Kind kind) {
        drawDot(painter, QPoint(frame.right() - 7, frame.center().y()),
                CorvelServicesSurface::isStatusGreen(kind, *m_model) ? helperGreen() : tertiary);
    };
    auto chevron = [&](bool expanded, int x) {
        CorvelSymbols::paint(painter, QRectF(x, frame.top(), 12, frame.height()),
                             expanded ? u"chevron.down"_s : u"chevron.right"_s, 8, tertiary);
    };
    switch (row.kind) {
    case Row::Kind::dockerRoot: {
        const bool selected = m_surface.selectedService() == Kind::docker;
        if (selected) {
            drawBackground(painter, frame, corvelFaded(m_ink.palette.blue, 0.18));
        }
        chevron(m_surface.dockerRootExpanded(), frame.left());
        CorvelSymbols::paint(painter, QRectF(frame.left() + 14, frame.top(), 16, frame.height()), u"shippingbox.fill"_s, 12,
                             selected ? m_ink.palette.blue : secondary);
        // The right inset of 20 keeps a long title clear of the status dot, which is centred 7 in
        // from the edge.
        drawText(painter, frame.adjusted(38, 0, -20, 0), row.title, CorvelChromeFonts::system(12, QFont::DemiBold), primary);
        statusDot(Kind::docker);
        break;
    }
    case Row::Kind::group: {
        const auto group = Group(row.index);
        chevron(m_surface.isGroupExpanded(group), frame.left());
        CorvelSymbols::paint(painter, QRectF(frame.left() + 14, frame.top(), 15, frame.height()), groupSymbol(group), 11, primary);
        drawText(painter, frame.adjusted(36, 0, -40, 0), row.title, CorvelChromeFonts::system(11.5, QFont::Medium), primary);
        drawText(painter, frame.adjusted(0, 0, -4, 0), QString::number(groupCount(cloud, group)),
                 CorvelChromeFonts::monospaced(9.5), tertiary, Qt::AlignRight | Qt::AlignVCenter);
        break;
    }
    case Row::Kind::container:
    case Row::Kind::image:
    case Row::Kind::network:
    case Row::Kind::volume: {
        QString symbolName, title, subtitle;
        bool active = false;
        switch (row.kind) {
        case Row::Kind::container: {
            const auto& container = cloud.dockerContainers.at(row.index);
            symbolName = u"shippingbox"_s;
            title = container.name;
            subtitle = container.image;
            active = isRunning(container);
            break;
        }
        case Row::Kind::image: {
            const auto& image = cloud.dockerImages.at(row.index);
            symbolName = u"circle"_s;
            title = image.displayReference();
            subtitle = image.size;
            break;
        }
        case Row::Kind::network: {
            const auto& network = cloud.dockerNetworks.at(row.index);
            symbolName = u"point.3.connected.trianglepath.dotted"_s;
            title = network.name;
            subtitle = network.driver;
            break;
        }
        // Only volumes get here, since the outer case lets through just the four resource kinds.
        default: {
            const auto& volume = cloud.dockerVolumes.at(row.index);
            symbolName = u"cylinder"_s;
            title = volume.name;
            subtitle = volume.driver;
            break;
        }
        }
        // Compares keys and not positions, so the highlight stays with the resource when its row
        // moves.
        if (m_surface.dockerSelection() == selectionOf(row)) {
            drawBackground(painter, frame, corvelFaded(m_ink.palette.blue, 0.22));
        }
        CorvelSymbols::paint(painter, QRectF(frame.left() + 7, frame.top(), 14, frame.height()), symbolName, 11,
                             active ? helperGreen() : secondary);
        const QRect texts = frame.adjusted(28, 0, -7, 0);
        if (subtitle.isEmpty()) {
            drawText(painter, texts, title, CorvelChromeFonts::system(11), primary);
        } else {
            // The two lines fill the 36-high row set in rebuildRows: the title takes 3 to 19 and
            // the subtitle 19 to 33, leaving 3 below. Changing one of these numbers means changing
            // the row height as well.
            drawText(painter, QRect(texts.left(), texts.top() + 3, texts.width(), 16), title, CorvelChromeFonts::system(11), primary);
            drawText(painter, QRect(texts.left(), texts.top() + 19, texts.width(), 14), subtitle,
                     CorvelChromeFonts::monospaced(9.5), tertiary);
        }
        break;
    }
    case Row::Kind::section: {
        QFont font = CorvelChromeFonts::system(9, QFont::DemiBold);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.65);
        drawText(painter, frame.adjusted(8, 0, -8, 0), row.title, font, tertiary);
        break;
    }
    case Row::Kind::service: {
        const auto kind = Kind(row.index);
        const bool selected = m_surface.selectedService() == kind;
        if (selected) {
            drawBackground(painter, frame, corvelFaded(m_ink.palette.gold, 0.12));
        }
        CorvelSymbols::paint(painter, QRectF(frame.left() + 7, frame.top(), 16, frame.height()), serviceSymbol(kind), 11,
                             selected ? m_ink.palette.gold : secondary);
        drawText(painter, frame.adjusted(31, 0, -20, 0), row.title, CorvelChromeFonts::system(11.5, QFont::Medium), primary);
        statusDot(kind);
        break;
    }
    case Row::Kind::link: {
        drawBackground(painter, frame, corvelFaded(helperGreen(), 0.08));
        CorvelSymbols::paint(painter, QRectF(frame.left() + 8, frame.top(), 15, frame.height()), u"link.circle.fill"_s, 11,
                             helperGreen());
        // The inset of 30 on the right keeps the text out from under the ellipsis, which starts 24
        // in from the edge.
        const QRect texts = frame.adjusted(30, 0, -30, 0);
        drawText(painter, QRect(texts.left(), texts.top() + 5, texts.width(), 16), row.title,
                 CorvelChromeFonts::system(11, QFont::Medium), primary);
        // Shortened in the middle because the text is a scope followed by a region: the start of
        // the first and the end of the second stay readable.
        drawText(painter, QRect(texts.left(), texts.top() + 22, texts.width(), 14), row.subtitle, CorvelChromeFonts::system(9.5),
                 tertiary, Qt::AlignLeft | Qt::AlignVCenter, Qt::ElideMiddle);
        CorvelSymbols::paint(painter, QRectF(frame.right() - 24, frame.top(), 20, frame.height()), u"ellipsis"_s, 11, secondary);
        break;
    }
    }
}

#include "moc_CorvelServicesSurface.cpp"
