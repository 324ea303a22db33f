// The version-control section of the preference window.
#include "ZVKPreferenceVersionControlView.h"

#include "CorvelHelperUpdateCoordinator.h"
#include "CorvelInk.h"
#include "CorvelSpinner.h"
#include "CorvelSymbols.h"
#include "CorvelSystemColors.h"
#include "CorvelVCSViewParts.h"
#include "CorvelVCSViews.h"
#include "CorvelWorkspace.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

using namespace CorvelVCSViewParts;
using HelperState = CorvelGitHubAccountsViewModel::HelperState;

namespace {

QFont captionFont()
{
    return CorvelChromeFonts::system(11);
}

QColor secondary()
{
    return CorvelWhite::at(CorvelWhite::secondary);
}

QColor accent()
{
    return CorvelSystemColors::color(CorvelSystemColors::Name::blue, true);
}

// A symbol followed by a text, as one row.
QWidget* symbolAndText(const QString& symbol, const QString& text, const QFont& font, const QColor& colour,
                       QLabel** textLabelOut, QWidget* parent)
{
    // The row belongs to `parent`, but the caller puts it into a layout. The symbol keeps its own
    // width and the text takes the rest.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // The symbol is sized from the text's font, so the two grow together: a font of 9 points gives
    // 9 / 0.75 = 12. The font has to be one set in points, since `pointSizeF()` returns -1 for a
    // font set in pixels.
    layout->addWidget(symbolLabel(symbol, font.pointSizeF() / 0.75, colour, row));
    QLabel* label = textLabel(text, font, colour, row);
    // Messages from the model come through here too and can be long; wrapped, they grow downwards
    // instead of widening the section.
    label->setWordWrap(true);
    layout->addWidget(label, 1);
    // The row itself is what gets laid out, so a caller that wants to reach the text later passes
    // the address of its own label pointer; null means it has no use for it.
    if (textLabelOut) {
        *textLabelOut = label;
    }
    return row;
}

QPushButton* textButton(const QString& title, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    // Inside a QDialog push buttons are auto-default from the start and would answer Enter. With
    // this off, a button has to be made the default explicitly, as the sign-in button is.
    button->setAutoDefault(false);
    return button;
}

// Takes over `content`: it becomes a child of the returned box and dies with it. The title sits
// outside the tinted background, which covers `content` alone. The caller still has to add the box
// to a layout.
QWidget* section(const QString& title, QWidget* content, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(textLabel(title, CorvelChromeFonts::system(13, QFont::DemiBold), CorvelWhite::at(0.88), box));
    content->setParent(box);
    fillBackground(content, CorvelWhite::at(0.04));
    layout->addWidget(content);
    return box;
}

}  // namespace

QUrl ZVKPreferenceVersionControlView::defaultGitHubCLIURL()
{
    return QUrl(QStringLiteral("https://cli.github.com/"));
}

// Without a model the view makes one as its own child, so it goes when the view goes. A model
// passed in keeps its owner and has to live as long as the view, because the handlers below use it
// unchecked. The widgets are built first, then the signals connected, and last the two update
// methods fill in what the model knows already.
ZVKPreferenceVersionControlView::ZVKPreferenceVersionControlView(QUrl githubCLIURL, QWidget* parent,
                                                                 CorvelGitHubAccountsViewModel* model, Hooks hooks)
    : QWidget(parent)
    , m_model(model ? model : new CorvelGitHubAccountsViewModel(CorvelExternalHelperClient::shared(), this))
    , m_githubCLIURL(std::move(githubCLIURL))
    , m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("versionControlPreferences"));
    // The section draws in the window's colours, like the other panes.
    fillBackground(this, CorvelVCSViews::windowInk().palette.canvas);
    // Hooks the caller left empty get their real action here. The buttons in the account section
    // call the hooks without a check, so both must be set by the time the constructor ends.
    if (!m_hooks.openURL) {
        m_hooks.openURL = [](const QUrl& url) { CorvelWorkspace::openURL(url); };
    }
    if (!m_hooks.startHelperDownload) {
        m_hooks.startHelperDownload = [] { CorvelHelperUpdateCoordinator::shared().downloadAndOpenInstaller(); };
    }

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(20, 20, 20, 20);
    page->setSpacing(18);

    // This container and its layout stay for the life of the view; `rebuildAccounts` replaces what
    // is inside them. The identity form further down is built once and merely updated, so its
    // fields keep focus and cursor.
    m_accounts = new QWidget(this);
    m_accountsLayout = new QVBoxLayout(m_accounts);
    m_accountsLayout->setContentsMargins(12, 12, 12, 12);
    m_accountsLayout->setSpacing(10);
    page->addWidget(section(tr("GitHub Accounts"), m_accounts, this));

    auto* identity = new QWidget(this);
    auto* form = new QFormLayout(identity);
    form->setContentsMargins(12, 12, 12, 12);
    form->setSpacing(8);
    m_name = new QLineEdit(identity);
    m_email = new QLineEdit(identity);
    form->addRow(tr("Name"), m_name);
    form->addRow(tr("Email"), m_email);
    auto* footer = new QWidget(identity);
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(0, 0, 0, 0);
    // Starts empty: `updateIdentity` chooses between the two captions at the end of the
    // constructor.
    m_identityCaption = textLabel(QString(), captionFont(), secondary(), footer);
    footerRow->addWidget(m_identityCaption);
    footerRow->addStretch(1);
    m_save = textButton(tr("Save Identity"), footer);
    footerRow->addWidget(m_save);
    form->addRow(footer);
    page->addWidget(section(tr("Git Commit Identity"), identity, this));
    page->addStretch(1);

    // `textEdited` comes from the user's typing but not from `setText`. So when `updateIdentity`
    // writes the model's values into the fields, they aren't sent back to the model as if they
    // were edits.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) { m_model->setGitUserName(text); });
    connect(m_email, &QLineEdit::textEdited, this, [this](const QString& text) { m_model->setGitUserEmail(text); });
    connect(m_save, &QPushButton::clicked, this, [this] { run(m_model->saveIdentity()); });
    // The one way results get back to the view: the buttons start a task and ignore its outcome,
    // and the model's signal then redraws both sections from its current state.
    connect(m_model, &CorvelGitHubAccountsViewModel::changed, this, [this] {
        rebuildAccounts();
        updateIdentity();
    });
    // Shows the model's present state without asking for anything new; the first request goes out
    // when the view is shown.
    rebuildAccounts();
    updateIdentity();
}

// A QCoro task starts running when it is called, so its first part, up to the first wait, is over
// before this method is entered. Dropping the handle does not cancel the rest.
void ZVKPreferenceVersionControlView::run(QCoro::Task<> task)
{
    // The view keeps no handle: the task runs to its reply on its own.
    Q_UNUSED(task)
}

// Asks at each show rather than once, so that a return to this section picks up accounts or tools
// that changed in the meantime.
void ZVKPreferenceVersionControlView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    run(m_model->refresh());
}

// The common form of the three states in which accounts can't be listed: Helper missing, Helper
// too old, GitHub CLI missing. It stores its parts in the single set of `m_block...` members, so
// one rebuild may add one block at most.
void ZVKPreferenceVersionControlView::addBlock(const QString& title, const QString& caption, const QString& action,
                                               std::function<void()> onAction)
{
    auto* block = new QWidget(m_accounts);
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(symbolAndText(QStringLiteral("exclamationmark.shield"), title,
                                    CorvelChromeFonts::system(13, QFont::Medium), CorvelWhite::at(0.88), &m_blockTitle,
                                    block));
    m_blockCaption = textLabel(caption, captionFont(), secondary(), block);
    m_blockCaption->setWordWrap(true);
    layout->addWidget(m_blockCaption);
    auto* actions = new QWidget(block);
    auto* row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 0, 0);
    m_blockAction = textButton(action, actions);
    m_blockRefresh = textButton(tr("Refresh"), actions);
    m_blockRefresh->setFlat(true);
    // Refresh waits while the model is busy. The action button stays usable, as it opens a
    // download or a web page and doesn't go through the model.
    m_blockRefresh->setEnabled(!m_model->isWorking());
    connect(m_blockAction, &QPushButton::clicked, this, std::move(onAction));
    connect(m_blockRefresh, &QPushButton::clicked, this, [this] { run(m_model->refresh()); });
    row->addWidget(m_blockAction);
    row->addWidget(m_blockRefresh);
    row->addStretch(1);
    layout->addWidget(actions);
    m_accountsLayout->addWidget(block);
}

// Builds the row and records its parts in `m_rows`, in the order of the accounts. The badge is
// made for an active account and the "Use" button for the others, so a row has one or the other.
// The caller adds the row to the layout.
QWidget* ZVKPreferenceVersionControlView::accountRow(const CorvelExternalHelperClient::GitHubAccount& account)
{
    AccountRow parts;
    parts.login = account.login;
    auto* row = new QWidget(m_accounts);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    parts.symbol = symbolLabel(account.active ? QStringLiteral("person.crop.circle.fill.badge.checkmark")
                                              : QStringLiteral("person.crop.circle"),
                               20, account.active ? accent() : secondary(), row);
    layout->addWidget(parts.symbol);
    auto* details = new QWidget(row);
    auto* lines = new QVBoxLayout(details);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    auto* first = new QWidget(details);
    auto* firstRow = new QHBoxLayout(first);
    firstRow->setContentsMargins(0, 0, 0, 0);
    firstRow->setSpacing(6);
    parts.name = textLabel(u'@' + account.login, CorvelChromeFonts::system(13, QFont::Medium), CorvelWhite::at(0.88), first);
    firstRow->addWidget(parts.name);
    if (account.active) {
        parts.badge = textLabel(tr("Active"), CorvelChromeFonts::system(10), CorvelWhite::at(0.88), first);
        parts.badge->setContentsMargins(6, 2, 6, 2);
        parts.badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;")
                                       .arg(corvelStyleColour(corvelFaded(accent(), 0.15))));
        firstRow->addWidget(parts.badge);
    }
    firstRow->addStretch(1);
    lines->addWidget(first);
    // Any state other than "success" counts as unverified and gives the orange text. A verified
    // account with the protocol "https" reads "Connected · HTTPS".
    const bool verified = account.state == u"success";
    parts.connection =
        textLabel(verified ? tr("Connected · ") + account.gitProtocol.toUpper() : tr("Authentication could not be verified"),
                  captionFont(), verified ? secondary() : CorvelSystemColors::color(CorvelSystemColors::Name::orange, true),
                  details);
    lines->addWidget(parts.connection);
    layout->addWidget(details, 1);
    if (!account.active) {
        parts.use = textButton(tr("Use"), row);
        // The login is copied into the handler: `account` refers to an entry of the model's
        // status, which may have been replaced by the time of the click.
        connect(parts.use, &QPushButton::clicked, this, [this, login = account.login] { run(m_model->switchAccount(login)); });
        layout->addWidget(parts.use);
    }
    parts.signOut = textButton(tr("Sign Out"), row);
    connect(parts.signOut, &QPushButton::clicked, this, [this, account] { askSignOut(account); });
    layout->addWidget(parts.signOut);
    m_rows.append(parts);
    return row;
}

// Throws away the whole content of the section and builds it anew from the model, at construction
// and at each change. Helper's state decides first, and the account status is looked at when
// Helper is ready.
void ZVKPreferenceVersionControlView::rebuildAccounts()
{
    // Old rows go once control is back in the event loop: a click that led
    // here may still be inside one of their buttons.
    while (QLayoutItem* item = m_accountsLayout->takeAt(0)) {
        // `takeAt` hands over the layout item but not its widget, so the two are disposed of
        // separately. Hiding the widget at once keeps the old row from showing among the new ones
        // until its deferred deletion.
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // These point into the widgets just given up. The branches below set again what they build, so
    // a null pointer afterwards means that part isn't on show.
    m_checking = m_blockTitle = m_blockCaption = m_error = m_noAccount = m_info = m_workingNote = nullptr;
    m_blockAction = m_blockRefresh = m_signIn = m_refresh = nullptr;
    m_rows.clear();

    const auto& status = m_model->status();
    switch (m_model->helperState()) {
    case HelperState::unavailable:
        addBlock(tr("Corvel Helper is required"),
                 tr("Corvel uses Helper to run GitHub CLI."),
                 tr("Download Helper"), [this] { m_hooks.startHelperDownload(); });
        break;
    case HelperState::updateRequired:
        addBlock(tr("Update Corvel Helper"), tr("GitHub account management requires Corvel Helper 0.3 or later."),
                 tr("Get Latest Helper"), [this] { m_hooks.startHelperDownload(); });
        break;
    case HelperState::ready:
        // Helper is ready but no status has arrived yet, which differs from a status with an empty
        // account list.
        if (!status) {
            auto* line = new QWidget(m_accounts);
            auto* row = new QHBoxLayout(line);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(8);
            row->addWidget(new CorvelSpinner(line));
            m_checking = textLabel(tr("Checking GitHub accounts…"), CorvelChromeFonts::system(13), secondary(), line);
            row->addWidget(m_checking);
            row->addStretch(1);
            m_accountsLayout->addWidget(line);
        } else if (!status->cliInstalled) {
            addBlock(tr("GitHub CLI is required"), tr("Install GitHub CLI, then return here and click Refresh."),
                     tr("GitHub CLI Website"), [this] { m_hooks.openURL(m_githubCLIURL); });
        } else {
            // With no accounts the note stands in for the rows: the loop below adds nothing, and
            // the sign-in controls still follow.
            if (status->accounts.isEmpty()) {
                auto* empty = new QWidget(m_accounts);
                auto* column = new QVBoxLayout(empty);
                column->setContentsMargins(0, 0, 0, 0);
                column->setSpacing(6);
                column->addWidget(symbolAndText(QStringLiteral("person.crop.circle.badge.plus"),
                                                tr("No GitHub account is connected"), CorvelChromeFonts::system(13),
                                                CorvelWhite::at(0.88), &m_noAccount, empty));
                QLabel* caption = textLabel(tr("Sign in opens GitHub in your browser. GitHub CLI completes OAuth and "
                                               "keeps the credential itself; Corvel never reads it."),
                                            captionFont(), secondary(), empty);
                caption->setWordWrap(true);
                column->addWidget(caption);
                m_accountsLayout->addWidget(empty);
            }
            for (const auto& account : status->accounts) {
                m_accountsLayout->addWidget(accountRow(account));
            }
            if (status->message && !status->message->isEmpty()) {
                m_accountsLayout->addWidget(
                    symbolAndText(QStringLiteral("info.circle"), *status->message, captionFont(), secondary(), &m_info, m_accounts));
            }
            auto* controls = new QWidget(m_accounts);
            auto* row = new QHBoxLayout(controls);
            row->setContentsMargins(0, 0, 0, 0);
            m_signIn = textButton(tr("Sign in with GitHub"), controls);
            m_signIn->setIcon(CorvelSymbols::icon(QStringLiteral("person.badge.plus"), 13, Qt::white, secondary()));
            m_signIn->setDefault(true);
            m_refresh = textButton(tr("Refresh"), controls);
            m_refresh->setIcon(CorvelSymbols::icon(QStringLiteral("arrow.clockwise"), 13, Qt::white, secondary()));
            connect(m_signIn, &QPushButton::clicked, this, [this] { run(m_model->signIn()); });
            connect(m_refresh, &QPushButton::clicked, this, [this] { run(m_model->refresh()); });
            row->addWidget(m_signIn);
            row->addWidget(m_refresh);
            row->addStretch(1);
            if (m_model->isWorking()) {
                row->addWidget(new CorvelSpinner(controls));
                m_workingNote = textLabel(tr("Complete sign-in in your browser if prompted."), captionFont(), secondary(),
                                          controls);
                // Beside the buttons at the Settings window's own width: on
                // two lines rather than cut off at the section's edge.
                m_workingNote->setWordWrap(true);
                row->addWidget(m_workingNote);
            }
            // Disabling the row disables both its buttons, so no second sign-in or refresh starts
            // from here meanwhile. Rows aren't enabled again; the next rebuild after the work
            // makes a new one.
            controls->setEnabled(!m_model->isWorking());
            m_accountsLayout->addWidget(controls);
        }
        break;
    }
    // Outside the switch, so an error appears as the last line in whichever state the section is.
    if (const auto& message = m_model->errorMessage()) {
        m_accountsLayout->addWidget(symbolAndText(QStringLiteral("exclamationmark.triangle.fill"), *message, captionFont(),
                                                  CorvelSystemColors::color(CorvelSystemColors::Name::red, true), &m_error,
                                                  m_accounts));
    }
}

void ZVKPreferenceVersionControlView::updateIdentity()
{
    const bool editable = m_model->canEditIdentity();
    // `setText` moves the cursor to the end and clears the undo history, so it is skipped when
    // nothing differs. After a letter typed in the middle of a name the model already holds the
    // same text, and the cursor stays where it was.
    if (m_name->text() != m_model->gitUserName()) {
        m_name->setText(m_model->gitUserName());
    }
    if (m_email->text() != m_model->gitUserEmail()) {
        m_email->setText(m_model->gitUserEmail());
    }
    m_name->setReadOnly(!editable);
    m_email->setReadOnly(!editable);
    m_name->setEnabled(editable);
    m_email->setEnabled(editable);
    m_identityCaption->setText(editable ? tr("Used for new commits created with Git on this computer.")
                                        : tr("Install Corvel Helper 0.3 or later to edit the Git commit identity."));
    // Saving has its own rule in the model, apart from whether the fields can be edited.
    m_save->setEnabled(m_model->canSaveIdentity());
}

// Only asks: the sign-out starts in the `finished` handler, after the user confirms. The account
// is kept in `m_accountToSignOut` until then.
void ZVKPreferenceVersionControlView::askSignOut(const CorvelExternalHelperClient::GitHubAccount& account)
{
    m_accountToSignOut = account;
    // An alert from an earlier request gives way to the new one, which asks about the account
    // stored just above.
    if (m_alert) {
        m_alert->deleteLater();
    }
    m_alert = new QMessageBox(QMessageBox::Warning, tr("Sign Out of GitHub?"),
                              tr("This removes @") + account.login +
                                  tr(" from GitHub CLI on this computer. It does not delete the GitHub account."),
                              QMessageBox::NoButton, this);
    // The default format guesses whether a text is rich text; the login is to appear exactly as it
    // is.
    m_alert->setTextFormat(Qt::PlainText);
    m_alert->setWindowModality(Qt::WindowModal);
    QPushButton* cancel = m_alert->addButton(tr("Cancel"), QMessageBox::RejectRole);
    QPushButton* signOut = m_alert->addButton(tr("Sign Out"), QMessageBox::DestructiveRole);
    // Cancel answers both Enter and Escape, so signing out takes a deliberate choice of the other
    // button.
    m_alert->setDefaultButton(cancel);
    m_alert->setEscapeButton(cancel);
    // The handler holds its own alert, because `m_alert` may point to a newer one by the time it
    // runs. The member is cleared below only if it still means this alert.
    connect(m_alert, &QMessageBox::finished, this, [this, alert = m_alert, signOut] {
        const bool confirmed = alert->clickedButton() == signOut;
        // Copied out before the reset, so the pending request is already cleared when `signOut`
        // starts and the model may signal a change.
        const std::optional<CorvelExternalHelperClient::GitHubAccount> account = m_accountToSignOut;
        m_accountToSignOut.reset();
        if (m_alert == alert) {
            m_alert = nullptr;
        }
        // Deferred, since this code runs inside a signal of that very alert.
        alert->deleteLater();
        if (confirmed && account) {
            run(m_model->signOut(account->login));
        }
    });
    // Returns at once instead of waiting for the answer, which is why the decision lives in the
    // handler above.
    m_alert->open();
}

#include "moc_ZVKPreferenceVersionControlView.cpp"
