/*
 * Shows the state of the optional Helper and lets the user download, update, restart or uninstall
 * it. The page draws from two sources, its own CorvelHelperPreferenceModel and the shared
 * installer download; a change in either runs render(), which sets the widgets again from current
 * state. Buttons don't alter the widgets themselves: they call the model or the update
 * coordinator, and the result comes back through the changed signals. Restart and uninstall first
 * pass through confirm(). The technical status view reads the same model but is redrawn by the
 * page.
 */
#include "ZVKPreferenceHelperView.h"

#include "CorvelHelperInstallerDownload.h"
#include "CorvelHelperPreferenceModel.h"
#include "CorvelHelperUpdateCoordinator.h"
#include "CorvelInk.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelNotificationCenter.h"
#include "CorvelPreferenceForm.h"
#include "CorvelSpinner.h"
#include "CorvelXPCWire.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLocale>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

QLabel* headline(const QString& text, QWidget* parent)
{
    QLabel* label = CorvelPreferenceForm::text(text, 13, false, parent);
    label->setFont(CorvelChromeFonts::system(13, QFont::DemiBold));
    return label;
}

// A column of a headline over a caption.
QWidget* titledColumn(QLabel* title, QLabel* detail, QWidget* parent)
{
    auto* column = new QWidget(parent);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    // Adding the labels to the layout moves them under the column, so showing or hiding the column
    // takes both along.
    layout->addWidget(title);
    layout->addWidget(detail);
    return column;
}

}  // namespace

// Builds the rows and the restart controls without values. The view doesn't listen to the model,
// so its owner has to call render() to fill it and again after each change. It keeps a reference
// to the model, which must therefore stay alive as long as the view is used.
CorvelHelperTechnicalStatusView::CorvelHelperTechnicalStatusView(CorvelHelperPreferenceModel& model, QWidget* parent)
    : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("CorvelHelperTechnicalStatusView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_rows = new QWidget(this);
    auto* rows = new QFormLayout(m_rows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setLabelAlignment(Qt::AlignLeft);
    rows->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // The order here is the order of the values in render(), which are matched by position. A row
    // added, removed or moved here needs the same change there.
    for (const char* label : {"Channel", "Socket", "Process", "Active commands", "Queued stops", "Terminal sessions",
                              "Git channel", "Output safety limit"}) {
        const QString name = QString::fromLatin1(label);
        QLabel* value = CorvelPreferenceForm::text(QString(), 12, true, m_rows);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (name == QStringLiteral("Process"))
            value->setFont(CorvelChromeFonts::monospaced(12));
        rows->addRow(CorvelPreferenceForm::text(tr(label), 12, false, m_rows), value);
        // Stores the untranslated label beside its value, so rowValue() finds a row by the same
        // name in whatever language is shown.
        m_values.append({name, value});
    }
    column->addWidget(m_rows);
    m_state = new CorvelSymbolLabel(QString(), QString(), 12, CorvelPreferenceColours::secondary(), this);
    column->addWidget(m_state);
    column->addWidget(CorvelPreferenceForm::caption(
        tr("Diagnostics contain counts and protocol information only. Commands, project paths, environment variables, "
           "and credentials are never included."),
        this));

    m_restartBlock = new QWidget(this);
    auto* block = new QVBoxLayout(m_restartBlock);
    block->setContentsMargins(0, 0, 0, 0);
    auto* divider = new QFrame(m_restartBlock);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: %1;").arg(corvelStyleColour(CorvelWhite::at(CorvelWhite::divider))));
    block->addWidget(divider);
    m_restartButton = new QPushButton(tr("Restart Helper…"), m_restartBlock);
    auto* spinner = new CorvelSpinner(m_restartBlock);
    m_restartProgress = spinner;
    // Spinner and button share one widget so that they fill a single place at the end of the row;
    // render() shows one or the other.
    auto* controls = new QWidget(m_restartBlock);
    auto* controlRow = new QHBoxLayout(controls);
    controlRow->setContentsMargins(0, 0, 0, 0);
    controlRow->addWidget(m_restartProgress);
    controlRow->addWidget(m_restartButton);
    block->addLayout(CorvelPreferenceForm::row(
        titledColumn(headline(tr("Restart Helper"), m_restartBlock),
                     CorvelPreferenceForm::caption(tr("Stops active Helper commands, restarts the Helper on its socket, "
                                                      "and reconnects Corvel."),
                                                   m_restartBlock),
                     m_restartBlock),
        controls));
    m_restartOutcome = new CorvelSymbolLabel(QString(), QString(), 13, CorvelPreferenceColours::green(), m_restartBlock);
    block->addWidget(m_restartOutcome);
    column->addWidget(m_restartBlock);
    // Only passes the click on. The page that owns this view asks for confirmation and then tells
    // the model to restart.
    connect(m_restartButton, &QPushButton::clicked, this, &CorvelHelperTechnicalStatusView::restartRequested);
}

// Shows the two largest useful units and drops the rest: 45 gives "45s", 3599 gives "59m 59s" and
// 3725 gives "1h 2m". Divisions round down, so the text never runs ahead of the real uptime.
QString CorvelHelperTechnicalStatusView::helperUptimeText(qint64 seconds)
{
    if (seconds >= 3600)
        return QStringLiteral("%1h %2m").arg(seconds / 3600).arg((seconds % 3600) / 60);
    if (seconds < 60)
        return QStringLiteral("%1s").arg(seconds);
    return QStringLiteral("%1m %2s").arg(seconds / 60).arg(seconds % 60);
}

// Takes the untranslated label, such as "Process". The result is empty for an unknown label and
// also while the rows are hidden, because their texts may then be left over from an earlier
// status.
QString CorvelHelperTechnicalStatusView::rowValue(const QString& label) const
{
    // isHidden() is about the rows themselves; isVisible() would also be false whenever the page
    // around them isn't on screen.
    if (m_rows->isHidden())
        return {};
    for (const auto& [name, value] : m_values)
        if (name == label)
            return value->text();
    return {};
}

// Shows either the rows or one line of explanation. A known status wins over a running refresh, so
// the values stay in place while new ones are read. Without a status the order is refreshing, then
// error, then the advice to connect, so a retry replaces the previous error at once.
void CorvelHelperTechnicalStatusView::render()
{
    const std::optional<CorvelHelperRecords::HelperTechnicalStatus>& status = m_model.technicalStatus();
    m_rows->setVisible(status.has_value());
    if (status) {
        // Follows the order of the labels in the constructor. The size limit is counted in steps
        // of 1024 with one decimal, so 10485760 bytes reads "10.0 MB" in an English locale.
        const QStringList values{
            status->transport,
            // The socket this Corvel reaches the helper through (the helper's
            // service identifier is a name of the wire, not a place).
            CorvelXPCWire::defaultSocketPath(),
            QStringLiteral("PID %1 · up %2").arg(status->processIdentifier).arg(helperUptimeText(status->uptimeSeconds)),
            QString::number(status->activeProcessCount),
            QString::number(status->queuedCancellationCount),
            QStringLiteral("%1 / %2").arg(status->terminalSessionCount).arg(status->terminalSessionLimit),
            status->gitCommandChannel,
            QLocale().formattedDataSize(status->outputLimitBytes, 1, QLocale::DataSizeTraditionalFormat),
        };
        // value() gives an empty string past the end of the list, so a row without a matching
        // value is blanked and nothing is read out of range.
        for (int index = 0; index < m_values.size(); ++index)
            m_values[index].second->setText(values.value(index));
        m_state->hide();
    } else if (m_model.isRefreshing()) {
        // Clears the symbol, since the same label may still carry the warning sign from an earlier
        // error.
        m_state->setSymbol(QString());
        m_state->setText(tr("Reading live Helper diagnostics…"));
        m_state->setColour(CorvelPreferenceColours::secondary());
        m_state->show();
    } else if (const std::optional<QString>& error = m_model.technicalStatusError()) {
        m_state->setSymbol(QStringLiteral("exclamationmark.triangle.fill"));
        m_state->setText(*error);
        m_state->setColour(CorvelPreferenceColours::orange());
        m_state->show();
    } else {
        m_state->setSymbol(QStringLiteral("wave.3.right.slash"));
        m_state->setText(tr("Connect Helper to read its live technical status."));
        m_state->setColour(CorvelPreferenceColours::secondary());
        m_state->show();
    }

    // The whole block is shown or hidden by whether the model supports a restart. Inside it, the
    // spinner takes the button's place while a restart runs.
    m_restartBlock->setVisible(m_model.supportsRestart());
    m_restartProgress->setVisible(m_model.isRestarting());
    m_restartButton->setVisible(!m_model.isRestarting());
    // A restart can't be requested without a connection, nor during a refresh.
    m_restartButton->setEnabled(m_model.isConnected() && !m_model.isRefreshing());
    // A success message is tested first and so hides an error if the model holds both. With
    // neither, the line is hidden and leaves no gap.
    if (const std::optional<QString>& message = m_model.restartMessage()) {
        m_restartOutcome->setSymbol(QStringLiteral("checkmark.circle.fill"));
        m_restartOutcome->setText(*message);
        m_restartOutcome->setColour(CorvelPreferenceColours::green());
        m_restartOutcome->show();
    } else if (const std::optional<QString>& error = m_model.restartError()) {
        m_restartOutcome->setSymbol(QStringLiteral("exclamationmark.triangle.fill"));
        m_restartOutcome->setText(*error);
        m_restartOutcome->setColour(CorvelPreferenceColours::red());
        m_restartOutcome->show();
    } else {
        m_restartOutcome->hide();
    }
}

// Turns a fraction into a whole percentage from 0 to 100, rounding down: 0.426 gives 42, -1 gives
// 0 and 1.7 gives 100. Since it rounds down, 100 appears only when the progress has reached 1.
int ZVKPreferenceHelperView::downloadPercent(double progress)
{
    // An unknown length reports a negative progress; NaN and overshoot happen too.
    if (std::isnan(progress) || progress < 0)
        progress = 0;
    // NaN has to be gone before this line: std::min() would pass it through, and converting NaN to
    // int is undefined.
    progress = std::min(progress, 1.0);
    return int(progress * 100);
}

// Makes a model of its own without a parent; the constructor this delegates to adopts it.
ZVKPreferenceHelperView::ZVKPreferenceHelperView(QWidget* parent)
    : ZVKPreferenceHelperView(new CorvelHelperPreferenceModel, parent)
{
}

// Takes over the given model, which must not be null and must not be deleted by the caller. The
// widgets are built mostly without text, then the signals are connected, and render() fills
// everything in once at the end.
ZVKPreferenceHelperView::ZVKPreferenceHelperView(CorvelHelperPreferenceModel* model, QWidget* parent)
    : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("ZVKPreferenceHelperView"));
    // The page becomes the model's owner, so the model is deleted together with the page.
    m_model->setParent(this);
    // The download is a shared object and not part of the page, so a page made while a download is
    // running shows its progress from the first render().
    CorvelHelperInstallerDownload& download = CorvelHelperInstallerDownload::shared();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* form = new CorvelPreferenceForm(this);
    layout->addWidget(form);
    QWidget* content = form->content();

    // Connection
    QVBoxLayout* connection = form->addSection(tr("Connection"), QStringLiteral("connection"));
    m_connectionTitle = new CorvelSymbolLabel(QString(), QString(), 13, CorvelPreferenceColours::primary(), content);
    m_connectionTitle->textLabel()->setFont(CorvelChromeFonts::system(13, QFont::DemiBold));
    m_connectionSubtitle = CorvelPreferenceForm::caption(QString(), content);
    m_refresh = new QPushButton(content);
    auto* connectionColumn = new QWidget(content);
    auto* connectionLayout = new QVBoxLayout(connectionColumn);
    connectionLayout->setContentsMargins(0, 0, 0, 0);
    connectionLayout->setSpacing(3);
    connectionLayout->addWidget(m_connectionTitle);
    connectionLayout->addWidget(m_connectionSubtitle);
    connection->addLayout(CorvelPreferenceForm::row(connectionColumn, m_refresh));
    connect(m_refresh, &QPushButton::clicked, this, [this] { m_model->refresh(); });

    // Installation
    QVBoxLayout* installation = form->addSection(tr("Installation"), QStringLiteral("installation"));
    m_installHeadline = headline(QString(), content);
    m_installDetail = CorvelPreferenceForm::caption(QString(), content);
    m_install = new QPushButton(content);
    installation->addLayout(CorvelPreferenceForm::row(titledColumn(m_installHeadline, m_installDetail, content), m_install));
    m_downloadLine = new QWidget(content);
    auto* downloadLayout = new QVBoxLayout(m_downloadLine);
    downloadLayout->setContentsMargins(0, 0, 0, 0);
    downloadLayout->setSpacing(5);
    m_downloadBar = new QProgressBar(m_downloadLine);
    // render() sets ten times the whole percentage, so 42% puts the bar at 420 of 1000.
    m_downloadBar->setRange(0, 1000);
    m_downloadBar->setTextVisible(false);
    m_downloadText = CorvelPreferenceForm::caption(QString(), m_downloadLine);
    downloadLayout->addWidget(m_downloadBar);
    downloadLayout->addWidget(m_downloadText);
    installation->addWidget(m_downloadLine);
    m_installerOutcome = new CorvelSymbolLabel(QString(), QString(), 11, CorvelPreferenceColours::secondary(), content);
    installation->addWidget(m_installerOutcome);
    connect(m_install, &QPushButton::clicked, this, [this] {
        // Decided at the moment of the click from the model's current state: an available update
        // goes to the coordinator's panel, while a first installation or a reinstallation goes
        // straight to the model.
        if (m_model->updateAvailable()) {
            // Raised just for the duration of presentUpdatePanel() and lowered as soon as that
            // call returns.
            m_showingUpdatePanel = true;
            CorvelHelperUpdateCoordinator::shared().presentUpdatePanel();
            m_showingUpdatePanel = false;
        } else {
            m_model->installOrUpdate();
        }
    });

    // What Helper Adds
    QVBoxLayout* adds = form->addSection(tr("What Helper Adds"), QStringLiteral("whatHelperAdds"));
    // The texts are translated here, while the second half of each pair is a symbol name and has
    // to stay as it is.
    for (const auto& [text, symbol] :
         {std::pair{tr("Project virtual environments and native Python packages"), "folder.badge.gearshape"},
          std::pair{tr("External Python interpreters and the Project Terminal"), "terminal"},
          std::pair{tr("GitHub CLI account and repository operations"), "arrow.triangle.branch"}})
        adds->addWidget(new CorvelSymbolLabel(QString::fromLatin1(symbol), text, 12, CorvelPreferenceColours::primary(),
                                              content));

    // Technical Status
    QVBoxLayout* technical = form->addSection(tr("Technical Status"), QStringLiteral("technicalStatus"));
    // Gets the page's own model, so the connection shown at the top and the diagnostics here come
    // from the same state.
    m_technical = new CorvelHelperTechnicalStatusView(*m_model, content);
    technical->addWidget(m_technical);
    // The model is told to restart only after the user accepts; cancelling leaves it untouched. A
    // restart isn't marked destructive, unlike the uninstall below.
    connect(m_technical, &CorvelHelperTechnicalStatusView::restartRequested, this, [this] {
        confirm(tr("Restart Corvel Helper?"),
                tr("Running Helper commands and Project Terminal sessions will stop. Projects, virtual environments, "
                   "installed packages, and settings are preserved."),
                tr("Restart Helper"), false, [this] { m_model->restart(); });
    });

    // Remove Helper
    QVBoxLayout* remove = form->addSection(tr("Remove Helper"), QStringLiteral("removeHelper"));
    // The section's body and its title are separate widgets, so both are kept and render() has to
    // show or hide them together.
    m_removeSection = form->section(QStringLiteral("removeHelper"));
    m_removeTitle = form->sectionTitle(QStringLiteral("removeHelper"));
    m_uninstall = new QPushButton(tr("Uninstall…"), content);
    m_uninstall->setObjectName(QStringLiteral("uninstallHelper"));
    auto* uninstallSpinner = new CorvelSpinner(content);
    m_uninstallProgress = uninstallSpinner;
    // As with restart, one widget holds spinner and button so that either can stand at the end of
    // the row.
    auto* uninstallControls = new QWidget(content);
    auto* uninstallRow = new QHBoxLayout(uninstallControls);
    uninstallRow->setContentsMargins(0, 0, 0, 0);
    uninstallRow->addWidget(m_uninstallProgress);
    uninstallRow->addWidget(m_uninstall);
    auto* removeTitle = new CorvelSymbolLabel(QStringLiteral("trash"), tr("Uninstall Corvel Helper"), 13,
                                              CorvelPreferenceColours::primary(), content);
    removeTitle->textLabel()->setFont(CorvelChromeFonts::system(13, QFont::DemiBold));
    auto* removeColumn = new QWidget(content);
    auto* removeColumnLayout = new QVBoxLayout(removeColumn);
    removeColumnLayout->setContentsMargins(0, 0, 0, 0);
    removeColumnLayout->setSpacing(3);
    removeColumnLayout->addWidget(removeTitle);
    removeColumnLayout->addWidget(CorvelPreferenceForm::caption(
        tr("Stops Helper and removes it with its MCP executable and local logs. Corvel's built-in Python keeps "
           "working."),
        content));
    remove->addLayout(CorvelPreferenceForm::row(removeColumn, uninstallControls));
    m_uninstallHint = new CorvelSymbolLabel(QStringLiteral("info.circle"),
                                            tr("Update to Helper 0.3.3 or later before uninstalling it from the app."),
                                            11, CorvelPreferenceColours::secondary(), content);
    // The symbol and colour of these two lines are fixed here because each has a single meaning;
    // render() changes just their text and visibility.
    m_uninstallMessage =
        new CorvelSymbolLabel(QStringLiteral("checkmark.circle.fill"), QString(), 11, CorvelPreferenceColours::green(), content);
    m_uninstallError = new CorvelSymbolLabel(QStringLiteral("exclamationmark.triangle.fill"), QString(), 11,
                                             CorvelPreferenceColours::red(), content);
    for (QWidget* line : {static_cast<QWidget*>(m_uninstallHint), static_cast<QWidget*>(m_uninstallMessage),
                          static_cast<QWidget*>(m_uninstallError)})
        remove->addWidget(line);
    // Marked as destructive, which gives the confirming button that role in the dialog. The
    // model's uninstall() runs from the accepted callback, not from this click.
    connect(m_uninstall, &QPushButton::clicked, this, [this] {
        confirm(tr("Uninstall Corvel Helper?"),
                tr("This removes the entire Helper: project environments, package installation, Terminal, Docker "
                   "access, the optional MCP executable, and local Helper logs. Built-in Python remains "
                   "available."),
                tr("Uninstall Helper"), true, [this] { m_model->uninstall(); });
    });

    // Security
    QVBoxLayout* security = form->addSection(tr("Security"), QStringLiteral("security"));
    security->addWidget(new CorvelSymbolLabel(
        QStringLiteral("lock.shield"),
        tr("Helper is optional. Corvel reaches it only through a socket in your private runtime folder and only "
           "while it runs as your user. It does not require an administrator password."),
        11, CorvelPreferenceColours::secondary(), content));

    // Both sources lead to the same full redraw. One render() therefore has to cover each state,
    // as it isn't told which source changed or what the change was.
    connect(m_model, &CorvelHelperPreferenceModel::changed, this, &ZVKPreferenceHelperView::render);
    connect(&download, &CorvelHelperInstallerDownload::changed, this, &ZVKPreferenceHelperView::render);
    // Coming back from the installer shows its outcome without a click.
    CorvelNotificationCenter::defaultCenter().observe(CorvelNativeWorkspaceModel::applicationDidBecomeActiveNotification,
                                                      this, [this](const QVariantMap&) {
                                                          // The check keeps an ordinary switch back to the
                                                          // application from starting a refresh when no
                                                          // installer has been opened.
                                                          if (CorvelHelperInstallerDownload::shared().hasOpenedInstaller())
                                                              m_model->refresh();
                                                      });
    // Fills the labels that were built empty, so the page has its texts before the first refresh
    // has answered.
    render();
    // Starts the first refresh from the event loop, after the constructor has finished. With the
    // page as context, the call is dropped if the page is destroyed before then.
    QTimer::singleShot(0, this, [this] { m_model->refresh(); });
}

// Asks without blocking: open() returns at once, and the accepted callback runs later if the user
// agrees. Code placed after a call to confirm() therefore runs before the answer is known. The
// callback is copied into the connection because this function's argument is gone by then.
void ZVKPreferenceHelperView::confirm(const QString& title, const QString& message, const QString& action,
                                      bool destructive, std::function<void()> accepted)
{
    auto* box = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::NoButton, this);
    box->setInformativeText(message);
    box->setTextFormat(Qt::PlainText);
    // Blocks input to the window the page belongs to while the question is open, and leaves other
    // windows usable.
    box->setWindowModality(Qt::WindowModal);
    box->addButton(tr("Cancel"), QMessageBox::RejectRole);
    // The pointer is kept because the answer is recognised by which button was clicked. Custom
    // buttons have no standard result code to compare, and Cancel or Escape simply doesn't match.
    QPushButton* confirmButton = box->addButton(action, destructive ? QMessageBox::DestructiveRole : QMessageBox::AcceptRole);
    m_confirmation = box;
    connect(box, &QMessageBox::finished, this, [this, box, confirmButton, accepted] {
        const bool confirmed = box->clickedButton() == confirmButton;
        // The box is let go before the action runs, so m_confirmation is already clear if the
        // action opens another question. deleteLater() is needed because the box is still emitting
        // finished at this point.
        m_confirmation = nullptr;
        box->deleteLater();
        if (confirmed)
            accepted();
    });
    box->open();
}

// Sets the widgets from the present state of the model and the download, and keeps nothing between
// calls, so it may run at any time and as often as needed. Lines that depend on a state have to be
// set or hidden on each pass, or text from an earlier state would remain.
void ZVKPreferenceHelperView::render()
{
    CorvelHelperPreferenceModel& model = *m_model;
    const CorvelHelperInstallerDownload& download = CorvelHelperInstallerDownload::shared();

    // Symbol and colour know just connected or not; the title below separates the remaining cases.
    m_connectionTitle->setSymbol(model.isConnected() ? QStringLiteral("checkmark.circle.fill")
                                                     : QStringLiteral("exclamationmark.triangle.fill"));
    m_connectionTitle->setColour(model.isConnected() ? CorvelPreferenceColours::green() : CorvelPreferenceColours::orange());
    QString title;
    // "Checking" is used only while no status is known yet. A later refresh keeps the last known
    // title, and the button alone shows that a check is running.
    if (model.isRefreshing() && !model.status())
        title = tr("Checking Helper…");
    else if (model.isConnected())
        title = tr("Helper connected");
    else if (model.isUnverified())
        title = tr("Helper could not be verified");
    else
        title = tr("Helper is not connected");
    m_connectionTitle->setText(title);
    // Comes after setColour(), so the heading's words get the primary text colour whichever status
    // colour was chosen above.
    QPalette titleColours = m_connectionTitle->textLabel()->palette();
    titleColours.setColor(QPalette::WindowText, CorvelPreferenceColours::primary());
    m_connectionTitle->textLabel()->setPalette(titleColours);
    // The version decides first: with 0.3.3 running and nothing newer the line reads "Version
    // 0.3.3 is running and ready." Without a version, an unverified Helper gets advice to install
    // it again, and otherwise the user learns that Python works without it.
    if (const std::optional<QString> version = model.installedVersion())
        m_connectionSubtitle->setText(QStringLiteral("Version ") + *version
                                      + (model.updateAvailable() ? QStringLiteral(" is running; an update is available.")
                                                                 : QStringLiteral(" is running and ready.")));
    else if (model.isUnverified())
        m_connectionSubtitle->setText(tr("Download and install the Helper again, then click Refresh."));
    else
        m_connectionSubtitle->setText(tr("The embedded Python runtime still works without Helper."));
    m_refresh->setText(model.isRefreshing() ? tr("Checking") : tr("Refresh"));
    // Disabled during a refresh, so clicks can't ask for a second one on top of it.
    m_refresh->setEnabled(!model.isRefreshing());

    // An available update is tested before the connection, because a connected Helper with an
    // update would otherwise be offered as a reinstallation.
    m_installHeadline->setText(model.updateAvailable() ? tr("Update Corvel Helper")
                               : model.isConnected()   ? tr("Reinstall Corvel Helper")
                                                       : tr("Install Corvel Helper"));
    if (const std::optional<CorvelHelperRecords::HelperRelease>& release = model.latestRelease())
        m_installDetail->setText(QStringLiteral("Latest stable release: %1.").arg(release->version));
    else
        m_installDetail->setText(tr("Download the verified installer, run it, then return here and click Refresh."));
    // A verified installer for the latest release is offered for opening again, ahead of the
    // download labels. This changes the label only; the click still follows the handler set in the
    // constructor.
    if (download.hasVerifiedInstaller(model.latestRelease()))
        m_install->setText(tr("Open Installer Again"));
    else
        m_install->setText(model.updateAvailable() ? tr("Download Update")
                           : model.isConnected()   ? tr("Download Again")
                                                   : tr("Download Helper"));
    // Needs a known latest release, so the button stays disabled until the model has one, and also
    // while the download object is busy.
    m_install->setEnabled(!download.isBusy() && model.latestRelease().has_value());

    m_downloadLine->setVisible(download.isDownloading());
    // Hidden first, then shown again by the branch that has something to say. While downloading it
    // stays hidden, as the progress line reports instead.
    m_installerOutcome->hide();
    // Work in progress is tested before its outcome, so an error or success message held from an
    // earlier attempt isn't shown during a new one. Of the two outcomes, an error wins.
    if (download.isDownloading()) {
        const int percent = downloadPercent(download.progress());
        m_downloadBar->setValue(percent * 10);
        m_downloadText->setText(QStringLiteral("Downloading… %1%").arg(percent));
    } else if (download.isVerifying()) {
        m_installerOutcome->setSymbol(QStringLiteral("checkmark.shield"));
        m_installerOutcome->setText(tr("Verifying the downloaded installer…"));
        m_installerOutcome->setColour(CorvelPreferenceColours::secondary());
        m_installerOutcome->show();
    } else if (const std::optional<QString>& error = download.errorMessage()) {
        m_installerOutcome->setSymbol(QStringLiteral("exclamationmark.triangle.fill"));
        m_installerOutcome->setText(*error);
        m_installerOutcome->setColour(CorvelPreferenceColours::red());
        m_installerOutcome->show();
    } else if (const std::optional<QString>& status = download.statusMessage()) {
        m_installerOutcome->setSymbol(QStringLiteral("checkmark.circle.fill"));
        m_installerOutcome->setText(*status);
        m_installerOutcome->setColour(CorvelPreferenceColours::green());
        m_installerOutcome->show();
    }

    // The technical view has no connection to the model's changed signal, so this call is what
    // keeps it current.
    m_technical->render();

    // A successful uninstall ends the connection, so the message or error also keeps the section
    // open; otherwise the outcome would vanish together with the Helper.
    const bool showRemove = model.isConnected() || model.uninstallMessage() || model.uninstallError();
    m_removeSection->setVisible(showRemove);
    // The title may be null, so it is checked before it is shown or hidden along with the section.
    if (m_removeTitle)
        m_removeTitle->setVisible(showRemove);
    m_uninstallProgress->setVisible(model.isUninstalling());
    // The button makes way for the spinner while uninstalling and disappears without a connection.
    // After a removal, what remains is the description and the outcome.
    m_uninstall->setVisible(!model.isUninstalling() && model.isConnected());
    // A connected Helper that doesn't support control requests keeps the button visible but
    // disabled, and both the tooltip and the hint line below give the reason.
    m_uninstall->setEnabled(model.supportsControlRequests());
    m_uninstall->setToolTip(model.supportsControlRequests() ? tr("Remove the entire Corvel Helper installation.")
                                                            : tr("Helper 0.3.3 or later is required for in-app uninstall."));
    m_uninstallHint->setVisible(model.isConnected() && !model.supportsControlRequests());
    m_uninstallMessage->setVisible(model.uninstallMessage().has_value());
    // An absent message becomes an empty string, so the hidden line doesn't hold on to the text of
    // an earlier attempt.
    m_uninstallMessage->setText(model.uninstallMessage().value_or(QString()));
    m_uninstallError->setVisible(model.uninstallError().has_value());
    m_uninstallError->setText(model.uninstallError().value_or(QString()));
}

#include "moc_ZVKPreferenceHelperView.cpp"
