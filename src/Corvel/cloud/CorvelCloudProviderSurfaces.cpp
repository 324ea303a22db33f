/*
 * Turns the cloud state of one project window into the three provider browsers, Google Cloud, AWS
 * and Azure, plus the dialog that picks a Google Cloud project. A surface keeps no copy of the
 * cloud data: when the controller's `changed` or the model's `helperChanged` arrives, it queues
 * one rebuild, empties its layout and draws it again from the controller's state. The drawing
 * reduces that state to one ContentState, which decides between the frame's own cards and the
 * provider's content. Clicks travel the other way, through weak calls on the controller, and come
 * back as the next `changed`. Helpers that read a provider's status without testing it rely on the
 * content state having been worked out first.
 */
#include "CorvelCloudProviderSurfaces.h"

#include "CorvelCloudController.h"
#include "CorvelElidedLabel.h"
#include "CorvelMenuRows.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelSymbols.h"
#include "CorvelThemedScrollView.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace CorvelCloudParts;
using Client = CorvelExternalHelperClient;
using State = CorvelCloudParts::ContentState;

// ---- Link addresses -------------------------------------------------------------------

std::optional<QString> CorvelCloudLinks::webAddress(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || (scheme != "http"_L1 && scheme != "https"_L1) || url.host().isEmpty() ||
        !url.userInfo().isEmpty() || !text.startsWith(scheme + u"://"_s)) {
        return std::nullopt;
    }
    // The text goes back exactly as it came, not as QUrl would write it; the parse serves only to
    // accept or refuse it.
    return text;
}

std::optional<QString> CorvelCloudLinks::hostAddress(const QString& text)
{
    // Each dot-separated label starts and ends with a letter or digit and has at most 63
    // characters (1 + 61 + 1). The anchored pattern must cover the whole text, so a port, a path,
    // a scheme or a trailing dot makes it fail: "app-1.west" matches, while "app-1.west:80" and
    // "-app.west" do not. Being static, the expression is built once.
    static const QRegularExpression host(QRegularExpression::anchoredPattern(
        u"[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*"_s));
    if (text.isEmpty() || !host.match(text).hasMatch()) {
        return std::nullopt;
    }
    // The input is a bare host name, so the scheme is added here; text that already has one was
    // refused above because of its colon and slashes.
    return u"https://"_s + text;
}

namespace {

QColor primary()
{
    return CorvelWhite::at(CorvelWhite::primary);
}

QColor secondary()
{
    return CorvelWhite::at(CorvelWhite::secondary);
}

// The value of an account card: one line, cut in the middle.
QWidget* cardValue(const QString& value)
{
    CorvelElidedLabel* label = line(value, 11, primary(), QFont::Medium, false, Qt::ElideMiddle);
    label->setObjectName(u"cardValue"_s);
    return label;
}

// A menu button with a label and a chevron, in the borderless style.
QToolButton* pullDown(const QString& label, const QString& help, const QList<std::pair<QString, std::function<void()>>>& items,
                      bool enabled)
{
    auto* menuButton = new QToolButton;
    menuButton->setText(label);
    menuButton->setFont(CorvelChromeFonts::system(11, QFont::Medium));
    menuButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // A tool button draws its icon before the text; the reversed layout direction moves the
    // chevron behind the label.
    menuButton->setLayoutDirection(Qt::RightToLeft);
    menuButton->setIcon(CorvelSymbols::icon(u"chevron.up.chevron.down"_s, 8, primary(), secondary()));
    // A press opens the menu at once, as the button has no action of its own. The chevron icon
    // stands for the menu, which is why the style sheet below hides Qt's own indicator.
    menuButton->setPopupMode(QToolButton::InstantPopup);
    menuButton->setAutoRaise(true);
    menuButton->setStyleSheet(u"QToolButton { border: none; color: rgba(255, 255, 255, 224); } "
                              "QToolButton::menu-indicator { image: none; }"_s);
    menuButton->setToolTip(help);
    // QToolButton::setMenu() takes no ownership, so the button is made the menu's parent and the
    // menu goes away with it at the next rebuild.
    auto* menu = new QMenu(menuButton);
    QList<CorvelMenuRow> rows;
    for (const auto& [title, action] : items) {
        rows.append(CorvelMenuRow::item(title, {}, action));
    }
    CorvelMenuRows::fill(menu, rows);
    menuButton->setMenu(menu);
    menuButton->setEnabled(enabled);
    return menuButton;
}

// The scrolling column of a signed-in browser, the provider's error on top.
QWidget* connectedScroll(QVBoxLayout*& column, const std::optional<QString>& error)
{
    // `column` is an out parameter: the layout belongs to `content`, which is handed to the scroll
    // view, and the caller goes on adding cards to it after the return. An error is placed first,
    // so it stands above whatever the caller adds.
    auto* content = new QWidget;
    column = new QVBoxLayout(content);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);
    auto* scroll = new CorvelThemedScrollView(CorvelThemedScrollView::Vertical, content);
    scroll->setObjectName(u"connectedContent"_s);
    if (error) {
        column->addWidget(cloudInlineError(*error));
    }
    return scroll;
}

QHBoxLayout* cardRow(int spacing, Qt::Alignment alignment = Qt::AlignVCenter)
{
    // The row has no parent yet; it gets its owner when the caller passes it to addLayout().
    auto* row = new QHBoxLayout;
    row->setSpacing(spacing);
    row->setAlignment(alignment);
    return row;
}

// The footer of the Google Cloud and Azure browsers: caption, "Sign Out"
// while signed in, the helper mark.
QWidget* accountFooter(const QString& caption, bool signedIn, bool signOutEnabled, std::function<void()> signOut,
                       bool helperAvailable)
{
    QWidget* footer = cloudReadOnlyBanner(caption, helperAvailable);
    if (signedIn) {
        // The cast is unchecked and depends on cloudReadOnlyBanner() laying its content out in a
        // QHBoxLayout. If the banner's layout changes its type, this line has to change with it.
        auto* row = static_cast<QHBoxLayout*>(footer->layout());
        auto* push = new QPushButton(u"Sign Out"_s);
        push->setObjectName(u"signOutButton"_s);
        push->setFlat(true);
        push->setFont(CorvelChromeFonts::system(11));
        push->setStyleSheet(u"QPushButton { color: rgba(255, 255, 255, 128); border: none; }"_s);
        push->setEnabled(signOutEnabled);
        QObject::connect(push, &QPushButton::clicked, push, [signOut = std::move(signOut)] { signOut(); });
        // Inserting at count() - 1 puts the button before the banner's last item, the helper mark:
        // with three items it takes index 2 and the mark moves to 3.
        row->insertWidget(row->count() - 1, push);
    }
    return footer;
}

// A call on the window's cloud controller, dropped once the model is gone.
template <typename... Args>
std::function<void()> onCloud(QPointer<CorvelNativeWorkspaceModel> model, void (CorvelCloudController::*call)(Args...),
                              std::decay_t<Args>... args)
{
    // The model is tested when the call is made, not when it is built, because buttons, menus and
    // dialogs may outlive it. The arguments are held as decayed copies, so a `const QString&`
    // parameter is stored as a QString and a loop variable may end before the click. The decayed
    // pack also takes no part in deduction: the argument types come from the member pointer alone.
    return [model, call, args...] {
        if (model) {
            (model->cloud().*call)(args...);
        }
    };
}

// The first content state that holds for a provider: `account` is the field
// that is set once signed in.
template <typename Status>
State contentStateOf(bool refreshing, const std::optional<Status>& status, std::optional<QString> Status::*account)
{
    // The order of the tests matters. With an earlier answer at hand, a refresh falls through to
    // the tests below and leaves the last content on screen; only a refresh without any status
    // shows the connecting card. Without a status and without a refresh the result is `failed`,
    // which also covers a provider that was not checked yet.
    if (refreshing && !status) {
        return State::connecting;
    }
    if (!status) {
        return State::failed;
    }
    if (!status->installed) {
        return State::cliRequired;
    }
    // The member pointer applies to the dereferenced status, as unary `*` binds tighter than `.*`.
    // What counts is whether the field is set, not what it contains.
    if (!(*status.*account)) {
        return State::signedOut;
    }
    return State::connected;
}

// The status line while there is an error, no answer yet or no CLI; none
// once the CLI answers, where each provider says its own.
template <typename Status>
std::optional<QString> statusLead(const std::optional<QString>& error, const std::optional<Status>& status,
                                  const QString& unchecked, const QString& notInstalled)
{
    // An error wins over a good status, so a failed refresh is reported even while older content
    // stays visible. When the function returns nullopt, the status is set and the CLI is
    // installed; the callers' status lines dereference the status on that ground.
    if (error) {
        return *error;
    }
    if (!status) {
        return unchecked;
    }
    if (!status->installed) {
        return notInstalled;
    }
    return std::nullopt;
}

// The footer caption: the CLI's version after `prefix`, or the fallback.
template <typename Status>
QString versionCaption(const std::optional<Status>& status, const QString& prefix, const QString& fallback)
{
    // Both the status and its version may be absent, and either case gives the fallback. With
    // prefix "gcloud " and version "1.2" the caption reads "gcloud 1.2".
    if (status && status->version) {
        return prefix + *status->version;
    }
    return fallback;
}

std::optional<QString> resourceError(const QMap<QString, QString>& errors, const char* key)
{
    // Looking the key up with constFind() keeps "no error recorded" (nullopt) apart from a
    // recorded error whose text is empty, which a plain value() would not.
    const auto found = errors.constFind(QString::fromLatin1(key));
    return found == errors.cend() ? std::nullopt : std::optional(*found);
}

// The signed-out card of the Google Cloud and Azure browsers.
QWidget* signInCard(const CorvelInk& ink, const QString& title, const QString& message, bool centred, int padding,
                    std::function<void()> signIn, bool enabled)
{
    // The button sits in a widget of its own because the card takes its actions as a single
    // widget; the centred layout keeps the button at its natural width instead of stretching it
    // across the card.
    QPushButton* push = button(u"Sign In"_s, true, std::move(signIn));
    push->setObjectName(u"signInButton"_s);
    push->setEnabled(enabled);
    auto* actions = new QWidget;
    auto* row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(push, 0, Qt::AlignHCenter);
    QWidget* content =
        cloudToolCard(u"person.crop.circle.badge.questionmark"_s, ink.palette.blue, title, message, centred, actions, padding);
    content->setObjectName(u"signedOutState"_s);
    return content;
}

// One column's description, which lives only for the call that builds the columns. `resources`
// borrows a list from the controller's state, `key` is the name under which that state records the
// kind's listing error, and an empty `projectLink` marks a kind whose rows cannot be linked.
struct ResourceKind {
    QString title;
    QString icon;
    const QList<Client::CloudResource>* resources;
    const char* key;
    CorvelCloudResourceColumn::LinkMaker projectLink = {};
};

// The resource columns of the AWS and Azure browsers; a linkable kind's rows
// link the resource to the project.
QHBoxLayout* resourceColumns(const CorvelInk& ink, CorvelNativeWorkspaceModel* model, const QMap<QString, QString>& errors,
                             std::initializer_list<ResourceKind> kinds)
{
    QHBoxLayout* columns = cardRow(10, Qt::AlignTop);
    for (const ResourceKind& kind : kinds) {
        // The column gets the model only together with a link maker, so unlinkable kinds are built
        // with a null one. Equal stretch gives the columns the same width, and top alignment lets
        // a short column keep its own height beside a long one.
        columns->addWidget(new CorvelCloudResourceColumn(kind.title, kind.icon, *kind.resources, resourceError(errors, kind.key),
                                                         kind.projectLink, kind.projectLink ? model : nullptr, ink),
                           1, Qt::AlignTop);
    }
    return columns;
}

// The texts and marks of a browser's frame: its header and the cards that
// stand before the CLI answers (connecting, failed, CLI required).
struct ProviderFrame {
    // The surfaces fill this with designated initialisers, which must follow the order of
    // declaration: a field moved here has to move in them too. Fields they leave out take the
    // defaults below.
    QString symbol;
    QString title;
    QString refreshHelp;
    QString connecting;
    // Left unset, the failed card is made without a title argument and falls back on the one
    // cloudConnectionFailedCard() has by default.
    std::optional<QString> failedTitle = std::nullopt;
    QString cliSymbol;
    bool cliAlarm = false;  // a red symbol rather than blue
    QString cliTitle;
    QString cliMessage;
    bool cliCentred = true;
    int cliPadding = 22;
    QString installAddress;
    QString installTitle;
};

// Header, rule, content, rule, footer. `account` makes the signed-out and
// connected content; the frame's own cards stand for the other states.
void buildFrame(QVBoxLayout* layout, const CorvelInk& ink, const ProviderFrame& frame, State state,
                const std::optional<QString>& error, const QString& statusLine, bool busy, const std::function<void()>& connect,
                const std::function<QWidget*(State)>& account, const std::function<QWidget*()>& footer)
{
    // The header follows the error and the content follows `state`, and the two are independent.
    // After a failed refresh over an earlier good answer, the header turns red with the error as
    // its status line while the state may still be `connected`, so the browser keeps its resources
    // below.
    const bool failed = error.has_value();
    layout->addWidget(cloudHeader(frame.symbol, failed ? cloudErrorRed() : ink.palette.blue, frame.title, statusLine, failed,
                                  busy, frame.refreshHelp, connect));
    layout->addWidget(rule());
    QWidget* content = nullptr;
    // The switch has no default. A state added to ContentState needs a case here, or `content`
    // would still be null when it is added to the layout.
    switch (state) {
    case State::connecting:
        content = cloudConnectingState(frame.connecting);
        break;
    case State::failed:
        content = frame.failedTitle ? cloudConnectionFailedCard(error, connect, *frame.failedTitle)
                                    : cloudConnectionFailedCard(error, connect);
        break;
    case State::cliRequired:
        content = cloudToolCard(frame.cliSymbol, frame.cliAlarm ? cloudErrorRed() : ink.palette.blue, frame.cliTitle,
                                frame.cliMessage, frame.cliCentred,
                                cloudRetryActions(connect, frame.installAddress, frame.installTitle), frame.cliPadding);
        content->setObjectName(u"cliRequiredState"_s);
        break;
    case State::signedOut:
    case State::connected:
        // `account` is called for these two states alone, and contentStateOf() gives them only
        // with a status that is set and installed. The providers' callbacks dereference their
        // status without a test because of this.
        content = account(state);
        break;
    }
    // All spare height goes to the content, which holds the footer at the bottom edge whichever
    // card is shown. Both callbacks run before this function returns, so the callers may capture
    // their locals by reference.
    layout->addWidget(content, 1);
    layout->addWidget(rule());
    layout->addWidget(footer());
}

}  // namespace

// ---- The shared frame -----------------------------------------------------------------

CorvelCloudProviderSurface::CorvelCloudProviderSurface(CorvelNativeWorkspaceModel& model, const CorvelInk& ink,
                                                       QWidget* parent)
    : QWidget(parent)
    , m_model(&model)
    , m_ink(ink)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    connect(&model.cloud(), &CorvelCloudController::changed, this, &CorvelCloudProviderSurface::scheduleRebuild);
    connect(&model, &CorvelNativeWorkspaceModel::helperChanged, this, &CorvelCloudProviderSurface::scheduleRebuild);
    // The first build is queued too. build() belongs to the derived surface, and a virtual call
    // from this constructor would not reach it; by the time the event loop delivers the call, the
    // derived object is complete.
    scheduleRebuild();
}

void CorvelCloudProviderSurface::scheduleRebuild()
{
    // Several signals in one pass of the event loop lead to one rebuild: the first queues it, the
    // others find the flag set and return.
    if (m_rebuildPending) {
        return;
    }
    m_rebuildPending = true;
    // The queued call also lets the current handler finish. A click on a button of this surface
    // can make the controller emit `changed` at once, and a direct rebuild would clear the button
    // while its own clicked signal is still being delivered.
    QMetaObject::invokeMethod(this, &CorvelCloudProviderSurface::rebuild, Qt::QueuedConnection);
}

void CorvelCloudProviderSurface::rebuild()
{
    // The flag is dropped before the layout is rebuilt, so a change that arrives in the meantime
    // queues another rebuild and is not lost.
    m_rebuildPending = false;
    // The queued call can arrive after the model has gone. The build functions use m_model without
    // a test of their own and depend on this one.
    if (!m_model) {
        return;
    }
    clear(m_layout);
    build(m_layout);
}

// ---- Google Cloud ---------------------------------------------------------------------

CorvelGCloudServicesSurface::CorvelGCloudServicesSurface(CorvelNativeWorkspaceModel& model, const CorvelInk& ink,
                                                         QWidget* parent)
    : CorvelCloudProviderSurface(model, ink, parent)
{
    setObjectName(u"gcloudSurface"_s);
}

State CorvelGCloudServicesSurface::contentState(const CorvelWorkspaceCloudState& cloud)
{
    // An active account is enough for `connected`; a project is not needed, since it is chosen
    // from within the connected content.
    return contentStateOf(cloud.gcloudRefreshing, cloud.gcloudStatus, &Client::GCloudStatus::activeAccount);
}

QString CorvelGCloudServicesSurface::statusLine(const CorvelWorkspaceCloudState& cloud)
{
    if (auto lead = statusLead(cloud.gcloudError, cloud.gcloudStatus, u"Google Cloud has not been checked yet."_s,
                               u"Google Cloud CLI is not installed."_s)) {
        return *lead;
    }
    // statusLead() returned nothing, so the status is set. With an account and project "demo" the
    // line reads "Connected · demo"; with an account alone it ends in "Select a project".
    if (cloud.gcloudStatus->activeAccount) {
        return u"Connected · "_s + cloud.gcloudStatus->activeProject.value_or(u"Select a project"_s);
    }
    return u"Sign in to inspect GCP resources."_s;
}

QString CorvelGCloudServicesSurface::footerCaption(const CorvelWorkspaceCloudState& cloud)
{
    return versionCaption(cloud.gcloudStatus, u"gcloud "_s, u"Read-only GCP resources"_s);
}

bool CorvelGCloudServicesSurface::isBusy(const CorvelWorkspaceCloudState& cloud)
{
    // This drives the header's busy mark only. contentState() looks at the refresh flag alone, so
    // during a sign-in the signed-out card stays in place under a busy header.
    return cloud.gcloudRefreshing || cloud.gcloudAuthInProgress || cloud.gcloudProjectSelectionInProgress;
}

CorvelCloudServiceLink CorvelGCloudServicesSurface::cloudRunLink(const Client::GCloudRunService& service,
                                                                 const std::optional<Client::GCloudStatus>& status)
{
    CorvelCloudServiceLink link;
    link.provider = CorvelCloudServiceLink::Provider::googleCloud;
    link.service = CorvelCloudServiceLink::Service::cloudRun;
    // Cloud Run service names are unique only within a region, so the id joins both: service "api"
    // in "europe-west1" becomes "europe-west1:api". The project is not part of the id and is kept
    // in scopeID.
    link.resourceID = service.region + u':' + service.name;
    link.displayName = service.name;
    link.scopeID = status ? status->activeProject : std::nullopt;
    link.region = service.region;
    // A URL that webAddress() refuses is left out; the link itself is still made, just without an
    // address.
    link.url = service.url ? CorvelCloudLinks::webAddress(*service.url) : std::nullopt;
    return link;
}

void CorvelGCloudServicesSurface::presentSignOutConfirmation()
{
    confirmSignOut(this, u"Sign out of Google Cloud?"_s,
                   u"This revokes the active gcloud account on this computer. Cloud resources are not changed."_s,
                   onCloud(m_model, &CorvelCloudController::signOutGoogleCloud));
}

void CorvelGCloudServicesSurface::presentProjectPicker()
{
    // One picker at a time: a further click while it is open does nothing. The dialog is a child
    // of the surface but not an item of its layout, so rebuilds behind it leave it open, and it
    // deletes itself when closed.
    if (m_picker || !m_model) {
        return;
    }
    m_picker = new CorvelGCloudProjectPicker(*m_model, m_ink, this);
    m_picker->open();
}

void CorvelGCloudServicesSurface::build(QVBoxLayout* layout)
{
    // Built on the first call and shared by every later one, so it may hold only texts that do not
    // depend on the cloud state. The static also means one copy for the surfaces of all windows.
    static const ProviderFrame frame{
        .symbol = u"cloud.fill"_s, .title = u"Google Cloud"_s, .refreshHelp = u"Refresh GCP services"_s,
        .connecting = u"Connecting to Google Cloud through Corvel Helper…"_s,
        .failedTitle = u"Google Cloud connection failed"_s,
        .cliSymbol = u"icloud.slash"_s, .cliAlarm = true, .cliTitle = u"Google Cloud CLI is required"_s,
        .cliMessage = u"Install the official gcloud CLI, then click Check Again."_s, .cliCentred = false, .cliPadding = 0,
        .installAddress = installAddress, .installTitle = u"Install gcloud CLI"_s};
    // A reference into the controller's state, captured by reference below. That holds because
    // buildFrame() runs the lambdas before it returns; callbacks that fire later, such as clicks,
    // go through onCloud() or `this` instead.
    const CorvelWorkspaceCloudState& cloud = m_model->cloud().state();
    auto account = [&](State state) {
        if (state == State::signedOut) {
            return signInCard(m_ink, u"Sign in to Google Cloud"_s,
                              u"The Helper opens Google's browser login. Corvel never reads access tokens."_s, true, 22,
                              onCloud(m_model, &CorvelCloudController::signInGoogleCloud), !cloud.gcloudAuthInProgress);
        }
        return connectedContent();
    };
    auto footer = [&] {
        // The footer is drawn in every content state, including those without a status, so here
        // the status has to be tested before its account.
        const bool signedIn = cloud.gcloudStatus && cloud.gcloudStatus->activeAccount;
        return accountFooter(footerCaption(cloud), signedIn, !cloud.gcloudAuthInProgress,
                             [this] { presentSignOutConfirmation(); }, m_model->helper().helperAvailable);
    };
    buildFrame(layout, m_ink, frame, contentState(cloud), cloud.gcloudError, statusLine(cloud), isBusy(cloud),
               onCloud(m_model, &CorvelCloudController::connectGoogleCloud), account, footer);
}

QWidget* CorvelGCloudServicesSurface::connectedContent()
{
    const CorvelWorkspaceCloudState& cloud = m_model->cloud().state();
    // Reached only through State::connected, which guarantees both the status and its active
    // account; the two are dereferenced here without a test. The project and configuration may
    // still be absent and get a fallback text.
    const Client::GCloudStatus& status = *cloud.gcloudStatus;
    QVBoxLayout* column = nullptr;
    QWidget* scroll = connectedScroll(column, cloud.gcloudError);
    QHBoxLayout* accounts = cardRow(10);
    accounts->addWidget(accountCard(m_ink, u"ACCOUNT"_s, u"person.crop.circle"_s, cardValue(*status.activeAccount)), 1);
    accounts->addWidget(accountCard(m_ink, u"CONFIGURATION"_s, u"slider.horizontal.3"_s,
                                    cardValue(status.activeConfiguration.value_or(u"default"_s))),
                        1);
    auto* project = new QToolButton;
    project->setObjectName(u"projectButton"_s);
    project->setText(status.activeProject.value_or(u"Select a project"_s));
    project->setFont(CorvelChromeFonts::system(11, QFont::Medium));
    project->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    project->setLayoutDirection(Qt::RightToLeft);
    project->setIcon(CorvelSymbols::icon(u"magnifyingglass"_s, 9, primary(), secondary()));
    project->setAutoRaise(true);
    project->setStyleSheet(u"QToolButton { border: none; color: rgba(255, 255, 255, 224); }"_s);
    project->setToolTip(u"Select the active Google Cloud project"_s);
    // The picker offers nothing without a project list, and a second switch is held back while one
    // is in progress.
    project->setEnabled(!cloud.gcloudProjects.isEmpty() && !cloud.gcloudProjectSelectionInProgress);
    QObject::connect(project, &QToolButton::clicked, this, [this] { presentProjectPicker(); });
    accounts->addWidget(accountCard(m_ink, u"ACTIVE PROJECT"_s, u"folder"_s, project, 5), 1);
    column->addLayout(accounts);

    // The three sections, drawn from the typed records.
    QHBoxLayout* sections = cardRow(10, Qt::AlignTop);
    QList<QWidget*> runRows;
    for (const auto& service : cloud.gcloudRunServices) {
        // One link value feeds both the row's link menu and its context menu, so the two act on
        // the same resource id. It carries the project that was active when the row was drawn. The
        // Compute Engine and Cloud SQL rows below pass no menu and cannot be linked.
        const CorvelCloudServiceLink link = cloudRunLink(service, cloud.gcloudStatus);
        QWidget* row = CorvelCloudResourceColumn::makeRow(service.name, service.region,
                                                          service.ready ? u"Ready"_s : u"Not ready"_s, service.ready,
                                                          linkedServiceMenu(*m_model, link));
        attachLinkContextMenu(row, *m_model, link);
        runRows.append(row);
    }
    QList<QWidget*> computeRows;
    for (const auto& instance : cloud.gcloudComputeInstances) {
        // The comparison ignores case, so "Running" counts like "RUNNING"; any other status,
        // "TERMINATED" for example, is drawn as not running.
        const bool running = instance.status.compare(u"RUNNING"_s, Qt::CaseInsensitive) == 0;
        computeRows.append(CorvelCloudResourceColumn::makeRow(instance.name, instance.zone + u" · "_s + instance.machineType,
                                                              capitalizedWords(instance.status), running, nullptr));
    }
    QList<QWidget*> sqlRows;
    for (const auto& instance : cloud.gcloudSQLInstances) {
        // Cloud SQL has its own word for a working instance, so the RUNNING test used for Compute
        // Engine would mark each of them as stopped.
        const bool runnable = instance.state.compare(u"RUNNABLE"_s, Qt::CaseInsensitive) == 0;
        sqlRows.append(CorvelCloudResourceColumn::makeRow(instance.name, instance.region + u" · "_s + instance.databaseVersion,
                                                          capitalizedWords(instance.state), runnable, nullptr));
    }
    // Each section looks up its own error, so a listing that failed shows its message in its own
    // card while the others keep their rows. The keys have to match those the controller's state
    // uses.
    auto error = [&](const char* key) { return resourceError(cloud.gcloudResourceErrors, key); };
    sections->addWidget(CorvelCloudResourceColumn::makeCard(m_ink, u"cloud"_s, u"CLOUD RUN"_s, cloud.gcloudRunServices.size(),
                                                            error("cloudRun"), runRows, nullptr),
                        1, Qt::AlignTop);
    sections->addWidget(CorvelCloudResourceColumn::makeCard(m_ink, u"desktopcomputer"_s, u"COMPUTE ENGINE"_s,
                                                            cloud.gcloudComputeInstances.size(), error("compute"),
                                                            computeRows, nullptr),
                        1, Qt::AlignTop);
    sections->addWidget(CorvelCloudResourceColumn::makeCard(m_ink, u"cylinder"_s, u"CLOUD SQL"_s, cloud.gcloudSQLInstances.size(),
                                                            error("sql"), sqlRows, nullptr),
                        1, Qt::AlignTop);
    column->addLayout(sections);
    column->addStretch(1);
    return scroll;
}

// ---- Project picker -------------------------------------------------------------------

CorvelGCloudProjectPicker::CorvelGCloudProjectPicker(CorvelNativeWorkspaceModel& model, const CorvelInk& ink,
                                                     QWidget* parent)
    : QDialog(parent)
    , m_model(&model)
    , m_ink(ink)
{
    setObjectName(u"projectPicker"_s);
    // The dialog frees itself on closing, whether by Cancel, by a chosen project or by the
    // window's close button. Being window-modal, it blocks its own project window and not the
    // others.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(u"Select Google Cloud Project"_s);
    setFixedSize(520, 480);
    setAutoFillBackground(true);
    QPalette shade = palette();
    shade.setColor(QPalette::Window, ink.palette.panel);
    setPalette(shade);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(14, 14, 14, 14);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(text(u"Select Google Cloud Project"_s, 15, primary(), QFont::DemiBold));
    titles->addWidget(text(u"Changes the active project in your local gcloud configuration."_s, 10.5, secondary()));
    header->addLayout(titles, 1);
    QPushButton* cancel = button(u"Cancel"_s, false, [this] { reject(); });
    cancel->setObjectName(u"cancelButton"_s);
    header->addWidget(cancel, 0, Qt::AlignTop);
    column->addLayout(header);
    column->addWidget(rule());
    m_search = new QLineEdit;
    m_search->setObjectName(u"searchField"_s);
    m_search->setPlaceholderText(u"Search projects"_s);
    m_search->setClearButtonEnabled(true);
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(14, 8, 14, 8);
    searchRow->addWidget(m_search);
    column->addLayout(searchRow);
    auto* list = new QWidget;
    m_rows = new QVBoxLayout(list);
    m_rows->setContentsMargins(8, 0, 8, 8);
    m_rows->setSpacing(0);
    column->addWidget(new CorvelThemedScrollView(CorvelThemedScrollView::Vertical, list), 1);
    connect(m_search, &QLineEdit::textChanged, this, &CorvelGCloudProjectPicker::refreshRows);
    // The list follows the controller as well as the search field: projects that arrive, or an
    // active project that changes, while the dialog is open are drawn at once with the current
    // search kept.
    connect(&model.cloud(), &CorvelCloudController::changed, this, &CorvelGCloudProjectPicker::refreshRows);
    // The first fill comes last because refreshRows() reads both m_search and m_rows.
    refreshRows();
}

QList<Client::GCloudProject> CorvelGCloudProjectPicker::filteredProjects(const QList<Client::GCloudProject>& projects,
                                                                         const QString& searchText)
{
    // Blanks around the query are ignored, and a query of blanks alone gives the full list.
    // Otherwise a match in either the name or the id is enough, without regard to case: " prod "
    // finds a project named "Production" as well as one with the id "shop-prod-1".
    const QString query = searchText.trimmed();
    if (query.isEmpty()) {
        return projects;
    }
    QList<Client::GCloudProject> found;
    for (const auto& project : projects) {
        if (project.name.contains(query, Qt::CaseInsensitive) || project.projectID.contains(query, Qt::CaseInsensitive)) {
            found.append(project);
        }
    }
    return found;
}

void CorvelGCloudProjectPicker::refreshRows()
{
    // The dialog can still receive typing after the model has gone; the rows then stay as they
    // were.
    if (!m_model) {
        return;
    }
    clear(m_rows);
    const CorvelWorkspaceCloudState& cloud = m_model->cloud().state();
    const auto projects = filteredProjects(cloud.gcloudProjects, m_search->text());
    if (projects.isEmpty()) {
        QLabel* none = text(u"No matching projects"_s, 11.5, CorvelWhite::at(CorvelWhite::tertiary));
        none->setObjectName(u"noMatches"_s);
        none->setAlignment(Qt::AlignCenter);
        // The tall label gives the centred text the middle of the list area. This branch returns
        // early, so no rows or closing stretch follow it.
        none->setMinimumHeight(300);
        m_rows->addWidget(none);
        return;
    }
    for (const auto& project : projects) {
        // The active project is optional, and an unset one equals no id: without a status or an
        // active project no row gets the check mark.
        const bool active = cloud.gcloudStatus && cloud.gcloudStatus->activeProject == project.projectID;
        auto* row = new QPushButton;
        row->setObjectName(u"projectRow"_s);
        row->setAccessibleName(project.projectID);
        row->setFlat(true);
        row->setCursor(Qt::PointingHandCursor);
        // A push button takes its size from its own text and icon, not from a layout placed inside
        // it, so the height for the two lines of text has to be set by hand.
        row->setMinimumHeight(44);
        row->setProperty("active", active);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(8, 4, 8, 4);
        layout->setSpacing(9);
        layout->addWidget(active ? symbol(u"checkmark.circle.fill"_s, 13, m_ink.palette.blue)
                                 : symbol(u"circle"_s, 13, CorvelWhite::at(CorvelWhite::tertiary)));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(text(project.name, 11.5, primary(), QFont::Medium));
        texts->addWidget(text(project.projectID, 10, secondary(), QFont::Normal, true));
        layout->addLayout(texts, 1);
        layout->addWidget(text(capitalizedWords(project.lifecycleState), 9.5, CorvelWhite::at(CorvelWhite::tertiary)));
        // The id is copied into the click handler because `project` refers to a list local to this
        // call, which is gone by the time the row is clicked.
        const QString projectID = project.projectID;
        connect(row, &QPushButton::clicked, this, [this, projectID] {
            if (m_model) {
                m_model->cloud().selectGoogleCloudProject(projectID);
            }
            accept();
        });
        m_rows->addWidget(row);
    }
    // The stretch takes up the rest of the list area, so a short list stays at the top with its
    // rows close together.
    m_rows->addStretch(1);
}

// ---- AWS ------------------------------------------------------------------------------

CorvelAWSServicesSurface::CorvelAWSServicesSurface(CorvelNativeWorkspaceModel& model, const CorvelInk& ink,
                                                   QWidget* parent)
    : CorvelCloudProviderSurface(model, ink, parent)
{
    setObjectName(u"awsSurface"_s);
}

State CorvelAWSServicesSurface::contentState(const CorvelWorkspaceCloudState& cloud)
{
    // For AWS a known account id is what counts as signed in. An installed CLI without one leads
    // to the credentials card.
    return contentStateOf(cloud.awsRefreshing, cloud.awsStatus, &Client::AWSStatus::accountID);
}

QString CorvelAWSServicesSurface::statusLine(const CorvelWorkspaceCloudState& cloud)
{
    if (auto lead = statusLead(cloud.awsError, cloud.awsStatus, u"AWS has not been checked yet."_s, u"AWS CLI is not installed."_s)) {
        return *lead;
    }
    if (!cloud.awsStatus->accountID) {
        return cloud.awsStatus->message.value_or(u"Configure AWS credentials."_s);
    }
    // Only the parts that are set are joined, so no separator is left dangling: profile "dev" and
    // region "eu-west-1" give "dev · eu-west-1", the region alone gives "eu-west-1", and neither
    // gives an empty line.
    QStringList parts;
    for (const auto& part : {cloud.awsStatus->activeProfile, cloud.awsStatus->region}) {
        if (part) {
            parts.append(*part);
        }
    }
    return parts.join(u" · "_s);
}

QString CorvelAWSServicesSurface::footerCaption(const CorvelWorkspaceCloudState& cloud)
{
    return versionCaption(cloud.awsStatus, QString(), u"Read-only AWS resources"_s);
}

CorvelCloudServiceLink CorvelAWSServicesSurface::appRunnerLink(const Client::CloudResource& resource,
                                                               const std::optional<Client::AWSStatus>& status)
{
    CorvelCloudServiceLink link;
    link.provider = CorvelCloudServiceLink::Provider::amazonWebServices;
    link.service = CorvelCloudServiceLink::Service::appRunner;
    link.resourceID = resource.id;
    link.displayName = resource.name;
    // The scope is the account, not the profile, so the link names the same scope whichever
    // profile was used to reach that account.
    link.scopeID = status ? status->accountID : std::nullopt;
    link.region = status ? status->region : std::nullopt;
    // For an App Runner row `detail` is read as a full web address; anything webAddress() refuses
    // leaves the link without one.
    link.url = CorvelCloudLinks::webAddress(resource.detail);
    return link;
}

QWidget* CorvelAWSServicesSurface::profileMenu()
{
    const CorvelWorkspaceCloudState& cloud = m_model->cloud().state();
    QList<std::pair<QString, std::function<void()>>> items;
    const QPointer<CorvelNativeWorkspaceModel> model = m_model;
    // Used only from the signed-out and connected content, where the status is known to be set.
    // Each entry keeps its own copy of the profile name, so the menu does not depend on the status
    // list after this loop.
    for (const QString& profile : cloud.awsStatus->profiles) {
        items.append({profile, onCloud(model, &CorvelCloudController::selectAWSProfile, profile)});
    }
    // The menu is closed to input while AWS refreshes or when there are no profiles; the label
    // still shows the active one.
    QToolButton* menu = pullDown(cloud.awsStatus->activeProfile.value_or(u"Select profile"_s), u"Select the active AWS profile"_s,
                                 items, !cloud.awsStatus->profiles.isEmpty() && !cloud.awsRefreshing);
    menu->setObjectName(u"profileMenu"_s);
    return menu;
}

void CorvelAWSServicesSurface::build(QVBoxLayout* layout)
{
    static const ProviderFrame frame{
        .symbol = u"server.rack"_s, .title = u"Amazon Web Services"_s, .refreshHelp = u"Refresh Amazon Web Services"_s,
        .connecting = u"Connecting to AWS through Corvel Helper…"_s,
        .cliSymbol = u"wrench.and.screwdriver"_s, .cliTitle = u"AWS CLI is required"_s,
        .cliMessage = u"Install and configure the official AWS CLI, then click Check Again."_s,
        .installAddress = installAddress, .installTitle = u"Install AWS CLI"_s};
    const CorvelWorkspaceCloudState& cloud = m_model->cloud().state();
    // One callable serves the header's refresh, the failed card's retry and the retry on the
    // credentials card, so all of them start the same check.
    const auto connect = onCloud(m_model, &CorvelCloudController::connectAWS);
    auto account = [&](State state) -> QWidget* {
        if (state == State::signedOut) {
            auto* content = new QWidget;
            content->setObjectName(u"credentialsState"_s);
            auto* column = new QVBoxLayout(content);
            column->setSpacing(12);
            column->addWidget(cloudToolCard(
                u"wrench.and.screwdriver"_s, m_ink.palette.blue, u"Configure AWS credentials"_s,
                cloud.awsStatus->message.value_or(u"Use AWS CLI credentials or IAM Identity Center, then refresh."_s), true,
                cloudRetryActions(connect, authenticationAddress, u"AWS CLI authentication"_s), 22), 1);
            // The profile menu is offered here too, since another profile may have working
            // credentials when the active one has none. Without any profile the card would hold
            // nothing to choose, so it is left out.
            if (!cloud.awsStatus->profiles.isEmpty()) {
                QFrame* profiles = accountCard(m_ink, u"PROFILE"_s, u"person.text.rectangle"_s, profileMenu());
                profiles->setMaximumWidth(320);
                column->addWidget(profiles, 0, Qt::AlignHCenter);
            }
            return content;
        }
        QVBoxLayout* column = nullptr;
        QWidget* content = connectedScroll(column, cloud.awsError);
        QHBoxLayout* accounts = cardRow(10);
        accounts->addWidget(accountCard(m_ink, u"ACCOUNT"_s, u"person.crop.circle"_s, cardValue(*cloud.awsStatus->accountID)), 1);
        accounts->addWidget(accountCard(m_ink, u"PROFILE"_s, u"person.text.rectangle"_s, profileMenu()), 1);
        accounts->addWidget(accountCard(m_ink, u"REGION"_s, u"globe"_s,
                                        cardValue(cloud.awsStatus->region.value_or(u"Not configured"_s))),
                            1);
        column->addLayout(accounts);
        // A copy, captured by value in the link maker below, which is kept by the column and may
        // run after this build has ended. Links are thus made with the account and region these
        // rows were drawn with.
        const auto status = cloud.awsStatus;
        column->addLayout(resourceColumns(
            m_ink, m_model.data(), cloud.awsResourceErrors,
            {{u"EC2 INSTANCES"_s, u"desktopcomputer"_s, &cloud.awsEC2Instances, "ec2"},
             {u"APP RUNNER"_s, u"shippingbox"_s, &cloud.awsAppRunnerServices, "appRunner",
              [status](const Client::CloudResource& resource) { return appRunnerLink(resource, status); }},
             {u"RDS"_s, u"cylinder"_s, &cloud.awsRDSInstances, "rds"}}));
        column->addStretch(1);
        return content;
    };
    // AWS has no sign-out: its credentials stay the CLI's.
    auto footer = [&] { return cloudReadOnlyBanner(footerCaption(cloud), m_model->helper().helperAvailable); };
    // The refresh flag alone makes the AWS browser busy; unlike the other two surfaces it combines
    // no sign-in or selection flags.
    buildFrame(layout, m_ink, frame, contentState(cloud), cloud.awsError, statusLine(cloud), cloud.awsRefreshing, connect,
               account, footer);
}

// ---- Azure ----------------------------------------------------------------------------

CorvelAzureServicesSurface::CorvelAzureServicesSurface(CorvelNativeWorkspaceModel& model, const CorvelInk& ink,
                                                       QWidget* parent)
    : CorvelCloudProviderSurface(model, ink, parent)
{
    setObjectName(u"azureSurface"_s);
}

State CorvelAzureServicesSurface::contentState(const CorvelWorkspaceCloudState& cloud)
{
    // A signed-in user is enough for `connected`. The subscription may still be open, in which
    // case the status line asks for one.
    return contentStateOf(cloud.azureRefreshing, cloud.azureStatus, &Client::AzureStatus::signedInUser);
}

QString CorvelAzureServicesSurface::statusLine(const CorvelWorkspaceCloudState& cloud)
{
    if (auto lead = statusLead(cloud.azureError, cloud.azureStatus, u"Azure has not been checked yet."_s,
                               u"Azure CLI is not installed."_s)) {
        return *lead;
    }
    if (!cloud.azureStatus->signedInUser) {
        return u"Sign in to inspect Azure resources."_s;
    }
    return cloud.azureStatus->activeSubscriptionName.value_or(u"Select a subscription"_s);
}

QString CorvelAzureServicesSurface::footerCaption(const CorvelWorkspaceCloudState& cloud)
{
    return versionCaption(cloud.azureStatus, u"Azure CLI "_s, u"Read-only Azure resources"_s);
}

bool CorvelAzureServicesSurface::isBusy(const CorvelWorkspaceCloudState& cloud)
{
    // The header is busy during a refresh, a sign-in or sign-out, and a subscription switch, while
    // the content below changes only with the status and the refresh flag.
    return cloud.azureRefreshing || cloud.azureAuthInProgress || cloud.azureSubscriptionSelectionInProgress;
}

CorvelCloudServiceLink CorvelAzureServicesSurface::containerAppLink(const Client::CloudResource& resource,
                                                                    const std::optional<Client::AzureStatus>& status)
{
    CorvelCloudServiceLink link;
    link.provider = CorvelCloudServiceLink::Provider::microsoftAzure;
    link.service = CorvelCloudServiceLink::Service::containerApps;
    link.resourceID = resource.id;
    link.displayName = resource.name;
    link.scopeID = status ? status->activeSubscriptionID : std::nullopt;
    // A Container Apps row carries a bare host name in `detail`, so hostAddress() adds the scheme,
    // where App Runner's goes through webAddress(). No region is set: the link is identified by
    // the resource id and the subscription.
    link.url = CorvelCloudLinks::hostAddress(resource.detail);
    return link;
}

void CorvelAzureServicesSurface::presentSignOutConfirmation()
{
    confirmSignOut(this, u"Sign out of Microsoft Azure?"_s,
                   u"This clears the local Azure CLI session. Cloud resources are not changed."_s,
                   onCloud(m_model, &CorvelCloudController::signOutAzure));
}

void CorvelAzureServicesSurface::build(QVBoxLayout* layout)
{
    // The CLI card keeps the frame's defaults here: a blue symbol, centred, with a padding of 22.
    static const ProviderFrame frame{
        .symbol = u"square.stack.3d.up.fill"_s, .title = u"Microsoft Azure"_s, .refreshHelp = u"Refresh Microsoft Azure"_s,
        .connecting = u"Connecting to Azure through Corvel Helper…"_s,
        .cliSymbol = u"wrench.and.screwdriver"_s, .cliTitle = u"Azure CLI is required"_s,
        .cliMessage = u"Install the official Azure CLI, then click Check Again."_s,
        .installAddress = installAddress, .installTitle = u"Install Azure CLI"_s};
    const CorvelWorkspaceCloudState& cloud = m_model->cloud().state();
    auto account = [&](State state) {
        if (state == State::signedOut) {
            return signInCard(m_ink, u"Sign in to Microsoft Azure"_s,
                              u"The Helper opens Microsoft's browser login. Corvel never reads access tokens."_s, false, 0,
                              onCloud(m_model, &CorvelCloudController::signInAzure), true);
        }
        QVBoxLayout* column = nullptr;
        QWidget* content = connectedScroll(column, cloud.azureError);
        QHBoxLayout* accounts = cardRow(10);
        accounts->addWidget(accountCard(m_ink, u"ACCOUNT"_s, u"person.crop.circle"_s,
                                        cardValue(cloud.azureStatus->signedInUser.value_or(u"—"_s))),
                            1);
        QList<std::pair<QString, std::function<void()>>> items;
        for (const auto& subscription : cloud.azureStatus->subscriptions) {
            // The menu shows the subscription's name but the call passes its id, so two
            // subscriptions of the same name remain distinct choices.
            items.append({subscription.name,
                          onCloud(m_model, &CorvelCloudController::selectAzureSubscription, subscription.id)});
        }
        // This menu is held back by a running switch or an empty list, not by a refresh, which is
        // where it differs from the AWS profile menu.
        QToolButton* subscriptions =
            pullDown(cloud.azureStatus->activeSubscriptionName.value_or(u"Select subscription"_s),
                     u"Select the active Azure subscription"_s, items,
                     !cloud.azureStatus->subscriptions.isEmpty() && !cloud.azureSubscriptionSelectionInProgress);
        subscriptions->setObjectName(u"subscriptionMenu"_s);
        accounts->addWidget(accountCard(m_ink, u"SUBSCRIPTION"_s, u"rectangle.stack"_s, subscriptions), 1);
        column->addLayout(accounts);
        // Copied for the same reason as in the AWS browser: the link maker outlives this call, and
        // the link should carry the subscription the rows were listed under.
        const auto status = cloud.azureStatus;
        column->addLayout(resourceColumns(
            m_ink, m_model.data(), cloud.azureResourceErrors,
            {{u"VIRTUAL MACHINES"_s, u"desktopcomputer"_s, &cloud.azureVMInstances, "vm"},
             {u"CONTAINER APPS"_s, u"shippingbox"_s, &cloud.azureContainerApps, "containerApps",
              [status](const Client::CloudResource& resource) { return containerAppLink(resource, status); }},
             {u"AZURE SQL"_s, u"cylinder"_s, &cloud.azureSQLServers, "sql"}}));
        column->addStretch(1);
        return content;
    };
    auto footer = [&] {
        // Without a status or a signed-in user the footer has no sign-out button, only the caption
        // and the helper mark.
        const bool signedIn = cloud.azureStatus && cloud.azureStatus->signedInUser;
        return accountFooter(footerCaption(cloud), signedIn, true, [this] { presentSignOutConfirmation(); },
                             m_model->helper().helperAvailable);
    };
    buildFrame(layout, m_ink, frame, contentState(cloud), cloud.azureError, statusLine(cloud), isBusy(cloud),
               onCloud(m_model, &CorvelCloudController::connectAzure), account, footer);
}

#include "moc_CorvelCloudProviderSurfaces.cpp"
