/*
 * Builds the settings page for the helper's MCP executable and keeps it in step with a
 * CorvelHelperPreferenceModel. The constructor creates the lasting widgets once; render() then
 * sets their text, colour and visibility, at the end of construction, on the model's changed()
 * signal and after a copy. Clicks become calls on the model, and the page repaints when the model
 * next reports a change. Apart from the model, the page remembers just the last copy confirmation
 * and the confirmation box while it is open. Menu rows are the exception to render(): they are
 * computed when the menu opens.
 */
#include "ZVKPreferenceMCPView.h"

#include "CorvelCompactLocationView.h"
#include "CorvelHelperPreferenceModel.h"
#include "CorvelPreferenceForm.h"
#include "CorvelSymbols.h"
#include "CorvelWidgetRetirement.h"

#include <QClipboard>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

// The model starts without a parent; the constructor delegated to adopts it, so it is freed
// together with the view.
ZVKPreferenceMCPView::ZVKPreferenceMCPView(QWidget* parent) : ZVKPreferenceMCPView(new CorvelHelperPreferenceModel, parent)
{
}

ZVKPreferenceMCPView::ZVKPreferenceMCPView(CorvelHelperPreferenceModel* model, QWidget* parent)
    : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("ZVKPreferenceMCPView"));
    // Takes ownership of a model supplied by the caller too, so it must be non-null and allocated
    // with new, and the caller must not delete it.
    m_model->setParent(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* form = new CorvelPreferenceForm(this);
    layout->addWidget(form);
    QWidget* content = form->content();

    // Model Context Protocol
    QVBoxLayout* protocol = form->addSection(tr("Model Context Protocol"), QStringLiteral("modelContextProtocol"));
    // Created blank, because the render() call at the end of the constructor fills in symbol,
    // colour and text before anyone can see it.
    m_statusTitle = new CorvelSymbolLabel(QString(), QString(), 13, CorvelPreferenceColours::orange(), content);
    m_statusTitle->textLabel()->setFont(CorvelChromeFonts::system(13, QFont::DemiBold));
    m_statusDetail = CorvelPreferenceForm::caption(QString(), content);
    auto* statusColumn = new QWidget(content);
    auto* statusLayout = new QVBoxLayout(statusColumn);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->setSpacing(3);
    statusLayout->addWidget(m_statusTitle);
    statusLayout->addWidget(m_statusDetail);
    m_menu = new QToolButton(content);
    m_menu->setText(tr("MCP Actions"));
    m_menu->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(m_menu);
    m_menu->setMenu(menu);
    // Rows are rebuilt at each opening, so their enabled state matches the model at that moment.
    // clear() also deletes the previous actions, since the menu owns them.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        menu->clear();
        for (const ActionRow& row : actionRows()) {
            QAction* action = menu->addAction(
                CorvelSymbols::icon(row.symbol, 13, CorvelPreferenceColours::primary(), CorvelPreferenceColours::secondary()),
                row.title);
            action->setEnabled(row.enabled);
            // A copy is needed: row refers into the temporary list returned by actionRows(), which
            // is gone once the loop ends, long before the action can be triggered.
            const std::function<void()> run = row.action;
            // The zero timer runs the action from the event loop, after the menu has finished
            // handling the click, so a dialog such as the one from askToDisable() does not open
            // inside the menu's own signal.
            connect(action, &QAction::triggered, this, [run] { QTimer::singleShot(0, run); });
        }
    });
    protocol->addLayout(CorvelPreferenceForm::row(statusColumn, m_menu));
    auto* details = new QFormLayout;
    details->addRow(CorvelPreferenceForm::text(tr("Transport"), 12, false, content),
                    CorvelPreferenceForm::text(QStringLiteral("stdio · launched on demand"), 12, true, content));
    // Stays empty here. render() puts the location view into this row and swaps it when the path
    // changes.
    m_executableRow = new QHBoxLayout;
    details->addRow(CorvelPreferenceForm::text(tr("Executable"), 12, false, content), m_executableRow);
    protocol->addLayout(details);
    m_updateHint = new CorvelSymbolLabel(QStringLiteral("info.circle"),
                                         tr("Update to Helper 0.3.3 or later to disable MCP independently."), 11,
                                         CorvelPreferenceColours::secondary(), content);
    m_message = new CorvelSymbolLabel(QStringLiteral("checkmark.circle.fill"), QString(), 11,
                                      CorvelPreferenceColours::green(), content);
    m_error = new CorvelSymbolLabel(QStringLiteral("exclamationmark.triangle.fill"), QString(), 11,
                                    CorvelPreferenceColours::red(), content);
    // These lines are independent of each other: render() decides the visibility of each one
    // separately, so several can show at once, in this order.
    for (QWidget* line : {static_cast<QWidget*>(m_updateHint), static_cast<QWidget*>(m_message),
                          static_cast<QWidget*>(m_error)})
        protocol->addWidget(line);

    // Connect a coding agent
    QVBoxLayout* agents = form->addSection(tr("Connect a coding agent"), QStringLiteral("connectAgent"));
    agents->addWidget(CorvelPreferenceForm::caption(
        tr("Claude and Codex start the MCP process only while they need it. Corvel does not open an HTTP port, and "
           "its private socket accepts only programs that run as your user."),
        content));
    m_copyCodex = new QPushButton(tr("Copy Codex command"), content);
    m_copyClaude = new QPushButton(tr("Copy Claude command"), content);
    m_copied = new CorvelSymbolLabel(QStringLiteral("doc.on.clipboard"), QString(), 11,
                                     CorvelPreferenceColours::secondary(), content);
    auto* copyRow = new QHBoxLayout;
    copyRow->addWidget(m_copyCodex);
    copyRow->addWidget(m_copyClaude);
    copyRow->addWidget(m_copied, 1);
    agents->addLayout(copyRow);
    // The command is built at click time from the model's current path, not when the button is
    // created. The two buttons differ just in prefix and confirmation text.
    connect(m_copyCodex, &QPushButton::clicked, this, [this] { copy(kCodexPrefix, QStringLiteral("Codex command copied")); });
    connect(m_copyClaude, &QPushButton::clicked, this,
            [this] { copy(kClaudePrefix, QStringLiteral("Claude command copied")); });

    // Available capabilities
    QVBoxLayout* capabilities = form->addSection(tr("Available capabilities"), QStringLiteral("capabilities"));
    // std::pair turns both literals into const char*, so entries of different lengths still share
    // one element type, which the braced list requires. The strings are read as Latin-1, so keep
    // them to plain ASCII: an ellipsis character in UTF-8 source would come out as several wrong
    // characters.
    for (const auto& [text, symbol] :
         {std::pair{"Select, create, inspect, read and edit Corvel projects", "folder"},
          std::pair{"Prepare .venv, install packages and project dependencies", "shippingbox"},
          std::pair{"Run Python, tests and predefined project checks", "play.circle"},
          std::pair{"Open application or project Settings and all 17 workspace panels", "rectangle.3.group"},
          std::pair{"Inspect Git/source state and Docker services through Helper operations",
                    "arrow.triangle.branch"}})
        capabilities->addWidget(new CorvelSymbolLabel(QString::fromLatin1(symbol), QString::fromLatin1(text), 12,
                                                      CorvelPreferenceColours::primary(), content));

    // Installation
    QVBoxLayout* installation = form->addSection(tr("Installation"), QStringLiteral("installation"));
    // The section body and its heading are separate widgets, so both are kept for render() to hide
    // together.
    m_installation = form->section(QStringLiteral("installation"));
    m_installationTitle = form->sectionTitle(QStringLiteral("installation"));
    installation->addWidget(CorvelPreferenceForm::caption(
        tr("Install or update Corvel Helper first. The MCP executable is distributed beside Helper for "
           "coding-agent access."),
        content));
    m_download = new QPushButton(tr("Download MCP-capable Helper"), content);
    installation->addLayout(CorvelPreferenceForm::row(nullptr, m_download));
    connect(m_download, &QPushButton::clicked, this, [this] { m_model->installOrUpdate(); });

    // Connected before the first refresh, so a change it reports is painted. The refresh waits for
    // the event loop, which lets the constructor return first, and the timer is dropped if the
    // view is destroyed before it fires.
    connect(m_model, &CorvelHelperPreferenceModel::changed, this, &ZVKPreferenceMCPView::render);
    render();
    QTimer::singleShot(0, this, [this] { m_model->refresh(); });
}

// Spaces and apostrophes count as plain: /opt/My Helper/mcp becomes "/opt/My Helper/mcp" --mcp. A
// path such as /opt/a$b/mcp becomes '/opt/a$b/mcp' --mcp, so the shell does not expand $b. The
// prefix is inserted unquoted and must already be valid shell text ending in a space.
QString ZVKPreferenceMCPView::agentCommand(const QString& prefix, const QString& path)
{
    // These keep a special meaning between double quotes: expansion, command substitution, the
    // closing quote, escapes and, in interactive shells, history expansion.
    static const QString kActive = QStringLiteral("$`\"\\!");
    // Control characters, a newline for example, also rule out the double-quoted form. An empty
    // path passes as plain and yields an empty pair of quotes.
    const bool plain = std::none_of(path.begin(), path.end(), [](QChar c) { return kActive.contains(c) || c.category() == QChar::Other_Control; });
    if (plain)
        return prefix + QLatin1Char('"') + path + QLatin1Char('"') + QStringLiteral(" --mcp");
    QString quoted = path;
    // Nothing can be escaped inside single quotes, so each apostrophe closes the string, adds an
    // escaped apostrophe and reopens it: it's$x ends up as 'it'\''s$x'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return prefix + QLatin1Char('\'') + quoted + QLatin1Char('\'') + QStringLiteral(" --mcp");
}

// Gives one or two rows: the refresh row comes first, followed by Disable or Enable when MCP is
// installed. The two conditions exclude each other, so both never appear together.
QList<ZVKPreferenceMCPView::ActionRow> ZVKPreferenceMCPView::actionRows()
{
    CorvelHelperPreferenceModel& model = *m_model;
    QList<ActionRow> rows;
    rows.append({tr("Refresh Status"), QStringLiteral("arrow.clockwise"),
                 !model.isRefreshing() && !model.isChangingMCPState(), [this] { m_model->refresh(); }});
    // A running refresh does not block the switch; a state change in progress does. With a helper
    // that takes no control requests the row stays in the menu but greyed out, and the tooltip and
    // update hint from render() explain why.
    const bool controllable = model.supportsControlRequests() && !model.isChangingMCPState();
    if (model.mcpInstalled() && model.mcpEnabled())
        rows.append({tr("Disable MCP…"), QStringLiteral("pause.circle"), controllable, [this] { askToDisable(); }});
    // Enabling goes straight to the model, while disabling first passes through askToDisable().
    if (model.mcpInstalled() && !model.mcpEnabled())
        rows.append({tr("Enable MCP"), QStringLiteral("play.circle"), controllable, [this] { m_model->setMCPEnabled(true); }});
    return rows;
}

// Does not block: open() returns at once and the answer arrives later in the finished handler,
// which alone calls setMCPEnabled(false).
void ZVKPreferenceMCPView::askToDisable()
{
    auto* box = new QMessageBox(QMessageBox::Warning, tr("Disable Corvel MCP?"), tr("Disable Corvel MCP?"),
                                QMessageBox::NoButton, this);
    box->setInformativeText(tr("Claude and Codex will not be able to start new Corvel MCP sessions. Helper, project "
                               "environments, package installation, Terminal, and Docker remain available."));
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::WindowModal);
    box->addButton(tr("Cancel"), QMessageBox::RejectRole);
    QPushButton* disable = box->addButton(tr("Disable MCP"), QMessageBox::DestructiveRole);
    m_confirmation = box;
    // The clicked button is compared by pointer because the result code of custom buttons is not
    // meaningful. Cancel or Escape therefore changes nothing. The box is still emitting its signal
    // here, hence deleteLater(), and m_confirmation is cleared before the model is called so that
    // nobody reached from there finds a finished box.
    connect(box, &QMessageBox::finished, this, [this, box, disable] {
        const bool confirmed = box->clickedButton() == disable;
        m_confirmation = nullptr;
        box->deleteLater();
        if (confirmed)
            m_model->setMCPEnabled(false);
    });
    box->open();
}

// The confirmation stays on the page until another copy replaces it; a later model change repaints
// it but does not clear it.
void ZVKPreferenceMCPView::copy(const QString& prefix, const QString& confirmation)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(agentCommand(prefix, m_model->mcpExecutablePath()));
    m_copiedMessage = confirmation;
    render();
}

// Can be called repeatedly: everything shown is derived afresh from the model and m_copiedMessage,
// with no dependence on the previous state.
void ZVKPreferenceMCPView::render()
{
    CorvelHelperPreferenceModel& model = *m_model;
    // The order matters: enabled is tested first, so the "not installed" branch is reached just
    // when the model reports neither enabled nor installed.
    if (model.mcpEnabled()) {
        m_statusTitle->setSymbol(QStringLiteral("checkmark.circle.fill"));
        m_statusTitle->setColour(CorvelPreferenceColours::green());
        m_statusTitle->setText(QStringLiteral("MCP server is enabled"));
        m_statusDetail->setText(QStringLiteral("Ready for Claude and Codex; launched only on demand."));
    } else if (model.mcpInstalled()) {
        m_statusTitle->setSymbol(QStringLiteral("pause.circle.fill"));
        m_statusTitle->setColour(CorvelPreferenceColours::secondary());
        m_statusTitle->setText(QStringLiteral("MCP server is disabled"));
        m_statusDetail->setText(QStringLiteral("Disabled. All other Helper features remain available."));
    } else {
        m_statusTitle->setSymbol(QStringLiteral("exclamationmark.triangle.fill"));
        m_statusTitle->setColour(CorvelPreferenceColours::orange());
        m_statusTitle->setText(QStringLiteral("MCP server is not installed"));
        m_statusDetail->setText(model.isConnected()
                                    ? QStringLiteral("This Helper build does not include the MCP executable. "
                                                     "Update Helper.")
                                    : QStringLiteral("Install Corvel Helper, then return here and click Refresh."));
    }
    // The title reads in the primary colour; the symbol carries the state.
    QPalette titleColours = m_statusTitle->textLabel()->palette();
    titleColours.setColor(QPalette::WindowText, CorvelPreferenceColours::primary());
    m_statusTitle->textLabel()->setPalette(titleColours);
    m_menu->setToolTip(model.supportsControlRequests()
                           ? tr("Enable or disable only the MCP executable. Helper remains installed and connected.")
                           : tr("Helper 0.3.3 or later is required for this control."));

    const QString path = model.mcpExecutablePath();
    // Rebuilt when the path differs, so ordinary model changes leave the existing view in place.
    // On the first call m_executable is null, so a view is created even for an empty path.
    if (!m_executable || m_executable->value() != path) {
        corvelRetireWidget(m_executable);
        m_executable = new CorvelCompactLocationView(path, std::nullopt, CorvelPreferenceColours::primary(), true);
        m_executableRow->addWidget(m_executable);
    }

    m_updateHint->setVisible(model.mcpInstalled() && !model.supportsControlRequests());
    m_message->setVisible(model.mcpMessage().has_value());
    m_message->setText(model.mcpMessage().value_or(QString()));
    m_error->setVisible(model.mcpError().has_value());
    m_error->setText(model.mcpError().value_or(QString()));

    // Copying needs an executable that is both present and enabled; otherwise the command would
    // register something an agent cannot start.
    const bool ready = model.mcpInstalled() && model.mcpEnabled();
    m_copyCodex->setEnabled(ready);
    m_copyClaude->setEnabled(ready);
    m_copied->setVisible(m_copiedMessage.has_value());
    m_copied->setText(m_copiedMessage.value_or(QString()));

    // Installation advice is dropped once the executable is there, even if MCP is disabled. The
    // heading lookup may have given null, hence the check.
    m_installation->setVisible(!model.mcpInstalled());
    if (m_installationTitle)
        m_installationTitle->setVisible(!model.mcpInstalled());
}

#include "moc_ZVKPreferenceMCPView.cpp"
