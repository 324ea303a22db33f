// The version-control preference section against the real corvel-helper
// with a stand-in `gh` on its PATH (the real one would reach github.com),
// and against a stand-in helper for the replies a real one never gives.
#include "CorvelTest.h"

#include "CorvelElidedLabel.h"
#include "CorvelExternalHelperClient.h"
#include "CorvelGitTestRepository.h"
#include "CorvelXPCWire.h"
#include "FakeHelper.h"
#include "VCSViewsTestSupport.h"
#include "ZVKPreferenceVersionControlView.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using HelperState = CorvelGitHubAccountsViewModel::HelperState;

namespace {

// gh 2.23 writes its status to stderr, one account per host.
const QByteArray kOldStatus = "github.com\n"
                              "  \xe2\x9c\x93 Logged in to github.com as octocat (/home/u/.config/gh/hosts.yml)\n"
                              "  \xe2\x9c\x93 Git operations for github.com configured to use https protocol.\n"
                              "  \xe2\x9c\x93 Token: gho_************************************\n";
// Later gh lists several accounts per host.
const QByteArray kNewStatus = "github.com\n"
                              "  \xe2\x9c\x93 Logged in to github.com account octocat (keyring)\n"
                              "  - Active account: true\n"
                              "  - Git operations protocol: ssh\n"
                              "  - Token: gho_************************************\n"
                              "\n"
                              "  X Failed to log in to github.com account hubot (keyring)\n"
                              "  - Active account: false\n"
                              "  - The token in keyring is invalid.\n";

// The stand-in: every call appended to "calls"; its answers come from the
// files of its state folder.
const char* kStandInGh = R"SH(#!/bin/bash
state="$GH_STANDIN_STATE"
echo "$*" >> "$state/calls"
case "$1 $2" in
"--version ")
    echo "gh version $(cat "$state/version") (2023-02-01)"; exit 0;;
"auth status")
    [ -f "$state/status-sleep" ] && sleep "$(cat "$state/status-sleep")"
    if [ -s "$state/status" ]; then cat "$state/status" >&2; exit 0; fi
    echo "You are not logged into any GitHub hosts. Run gh auth login to authenticate." >&2; exit 1;;
"auth login")
    echo $$ > "$state/login-pid"
    echo "! First copy your one-time code: ABCD-1234" >&2
    while [ -f "$state/login-wait" ]; do sleep 0.05; done
    if [ -f "$state/login-fails" ]; then cat "$state/login-fails" >&2; exit 1; fi
    cp "$state/after-login" "$state/status"; exit 0;;
"auth logout")
    : > "$state/status"; exit 0;;
"auth switch")
    exit 0;;
"config get")
    [ "$3" = user ] && echo octocat
    [ "$3" = git_protocol ] && echo https
    exit 0;;
esac
exit 2
)SH";

// The helper opens gh's device page with xdg-open: the stand-in records it
// instead of starting a browser.
const char* kStandInOpener = R"SH(#!/bin/sh
echo "xdg-open $*" >> "$GH_STANDIN_STATE/calls"
)SH";

// Puts an executable script at `path`, replacing what was there. A path that cannot be opened ends
// the whole test program through qFatal, since no test could go on without its scripts.
void writeScript(const QString& path, const char* text)
{
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly)) {
        qFatal("cannot write %s", qPrintable(path));
    }
    script.write(text);
    // Closed before anyone can run it: close flushes the buffered text, and Linux refuses to
    // execute a file that is still open for writing.
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// A running helper with a private state folder, home folder and PATH, all inside one temporary
// directory. The tests steer the scripted gh by writing files into `state` and learn what it was
// asked by reading them back. Declare it before the Section that talks to it, so that the Section
// is destroyed first and the helper is stopped afterwards.
struct RealHelper {
    // Declared first and so destroyed last: the destructor has stopped the helper by the time the
    // folder is removed.
    QTemporaryDir dir;
    QProcess helper;
    QString state;
    QString home;

    // `withGh`: whether the stand-in is on the helper's PATH; `extra`: more
    // of the helper's environment.
    explicit RealHelper(bool withGh = true, const QByteArray& version = "2.23.0",
                        const QList<std::pair<QString, QString>>& extra = {})
    {
        state = dir.filePath(QStringLiteral("state"));
        home = dir.filePath(QStringLiteral("home"));
        const QString bin = dir.filePath(QStringLiteral("bin"));
        QDir().mkpath(state);
        QDir().mkpath(home);
        QDir().mkpath(bin);
        if (withGh) {
            writeScript(bin + QStringLiteral("/gh"), kStandInGh);
        }
        // Written even without gh, so the helper finds this opener ahead of an installed one in
        // every test that starts it.
        writeScript(bin + QStringLiteral("/xdg-open"), kStandInOpener);
        write(QStringLiteral("version"), version);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // `bin` comes first so the scripts win over installed programs of the same name. The
        // system folders stay because the scripts themselves need cat, sleep and cp.
        environment.insert(QStringLiteral("PATH"), bin + QStringLiteral(":/usr/bin:/bin"));
        environment.insert(QStringLiteral("HOME"), home);
        // Git uses GIT_CONFIG_GLOBAL in place of ~/.gitconfig when it is set. Removed, the
        // identity lands in the temporary home, where gitConfig() looks for it, and not in the
        // configuration of whoever runs the tests.
        environment.remove(QStringLiteral("GIT_CONFIG_GLOBAL"));
        environment.insert(QStringLiteral("GH_STANDIN_STATE"), state);
        // A recognisable marker in the environment: it starts with one of the prefixes that
        // failuresRelayNoToken searches the error message for.
        environment.insert(QStringLiteral("GH_TOKEN"), QStringLiteral("ghp_mustNeverBeSeen"));
        // Applied last, so an entry in `extra` replaces a variable of the same name set above.
        for (const auto& [name, value] : extra) {
            environment.insert(name, value);
        }
        helper.setProcessEnvironment(environment);
        // The socket path is the one Section's client connects to; nothing else links the two.
        if (!CorvelGitTestRepository::startHelper(helper, QString::fromUtf8(CORVEL_HELPER_EXECUTABLE),
                                                  CorvelXPCWire::defaultSocketPath())) {
            qWarning("the helper did not start");
        }
    }
    ~RealHelper() { CorvelGitTestRepository::stopHelper(helper); }

    // Replaces a file of the state folder. The scripts read these files on each call, so a change
    // takes effect at the next gh call without restarting the helper. Empty bytes still create the
    // file, which matters for "login-wait", where only existence counts; an empty "status", by
    // contrast, means signed out.
    void write(const QString& name, const QByteArray& bytes) const
    {
        QFile file(state + u'/' + name);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            file.write(bytes);
        }
    }
    // One entry per call, oldest first, with the arguments joined by single spaces; no file yet
    // means no calls. Calls of the opener are in the same list, prefixed with "xdg-open".
    // `contains` on the list compares a whole call, so tests that look for a fragment join the
    // list first.
    QStringList calls() const
    {
        QFile file(state + QStringLiteral("/calls"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)
                                              : QStringList();
    }
    // The global Git configuration of the temporary home, empty while Git has not written one.
    QByteArray gitConfig() const
    {
        QFile file(home + QStringLiteral("/.gitconfig"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

// A stand-in helper on the shared socket (its folder made as the helper would).
bool listenAsHelper(FakeHelper& fake)
{
    const QString path = CorvelXPCWire::defaultSocketPath();
    QDir().mkpath(QFileInfo(path).path());
    // Set explicitly because mkpath leaves the permissions of an existing folder as they are.
    QFile::setPermissions(QFileInfo(path).path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return fake.listen(path);
}

// The preference view with its model and client, wired to record what it would open or download.
// The member order matters: the client is built first and destroyed last, and the view goes first
// on destruction, while the client and the recorders its callbacks write to still exist.
struct Section {
    CorvelExternalHelperClient client{CorvelXPCWire::defaultSocketPath()};
    // A plain pointer because the view needs the model at construction; the constructor body then
    // hands ownership to the view.
    CorvelGitHubAccountsViewModel* model = new CorvelGitHubAccountsViewModel(client);
    QList<QUrl> opened;
    int downloads = 0;
    ZVKPreferenceVersionControlView view{ZVKPreferenceVersionControlView::defaultGitHubCLIURL(), nullptr, model,
                                         {[this](const QUrl& url) { opened << url; }, [this] { ++downloads; }}};

    Section()
    {
        // Makes the view delete the model as its child, so Section needs no destructor.
        model->setParent(&view);
        view.resize(620, 560);
    }
    // Shows the section (which refreshes) and waits for the reply.
    void showAndSettle()
    {
        view.show();
        // Runs the event loop while waiting, which lets the reply arrive. It ends the first time
        // the model is idle, so it relies on show() having started the refresh already.
        QTRY_VERIFY_WITH_TIMEOUT(!model->isWorking(), 10000);
    }
};

}  // namespace

// Each test brings up the helper it needs, if any, and then a Section, in that order, because
// showing the view sends the first request. They share the default socket path, so two helpers
// cannot serve side by side and each must be gone before the next test starts.
class TestVersionControlPreferences : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The view is shown without showAndSettle, since a held reply would keep the model working
    // until that wait timed out.
    void beforeTheFirstReply()
    {
        FakeHelper fake;
        QVERIFY(listenAsHelper(fake));
        fake.setHandler([](const CorvelXPCRequestFrame&) { return std::nullopt; });  // held
        Section section;
        section.view.show();
        QVERIFY(section.view.checkingLine());
        QCOMPARE(section.view.checkingLine()->text(), QStringLiteral("Checking GitHub accounts…"));
        // The identity cannot be edited before a reply has come, and the caption is the one that
        // asks for a newer helper.
        QVERIFY(!section.view.nameField()->isEnabled());
        QCOMPARE(section.view.identityCaption()->text(),
                 QStringLiteral("Install Corvel Helper 0.3 or later to edit the Git commit identity."));
        VCSViewsTest::save(&section.view, QStringLiteral("preferences-version-control-checking"));
    }

    // An absent helper is a state of its own and not an error: the block explains it, while the
    // error message and its label stay empty.
    void withoutAHelper()
    {
        Section section;  // nothing listens on the socket
        section.showAndSettle();
        QCOMPARE(section.model->helperState(), HelperState::unavailable);
        QVERIFY(!section.model->status());
        QVERIFY(!section.model->errorMessage());
        QCOMPARE(section.view.blockTitle()->text(), QStringLiteral("Corvel Helper is required"));
        QCOMPARE(section.view.blockAction()->text(), QStringLiteral("Download Helper"));
        QVERIFY(!section.view.errorLabel());
        QVERIFY(!section.view.nameField()->isEnabled());
        QTest::mouseClick(section.view.blockAction(), Qt::LeftButton);
        QCOMPARE(section.downloads, 1);
    }

    // In each row exactly one of `block` and `error` is filled, and the test branches on that: a
    // block replaces the section's content, an error appears under the checking line. `state` is
    // an int so that the enum needs no registration as a test data type.
    void helperRepliesByStatus_data()
    {
        QTest::addColumn<qint64>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("block");
        QTest::addColumn<QString>("error");
        QTest::newRow("404: too old") << qint64(404) << QByteArray() << int(HelperState::updateRequired)
                                      << "Update Corvel Helper" << QString();
        QTest::newRow("401: as if none") << qint64(401) << QByteArray() << int(HelperState::unavailable)
                                         << "Corvel Helper is required" << QString();
        // The helper's stderr text is shown as it came.
        QTest::newRow("ok false with stderr")
            << qint64(200) << QByteArray(R"({"ok":false,"stderr":"gh broke"})") << int(HelperState::ready) << QString()
            << "gh broke";
        // This reply has the fields of a status, yet with ok false and no stderr the section shows
        // a fixed sentence; the "m" of its message does not appear.
        QTest::newRow("status ok false, message only")
            << qint64(200) << QByteArray(R"({"ok":false,"cliInstalled":true,"accounts":[],"message":"m"})")
            << int(HelperState::ready) << QString() << "Corvel Helper could not complete the GitHub request";
        // A success that carries neither a status nor a command result is reported as invalid, not
        // taken for an empty account list.
        QTest::newRow("neither record") << qint64(200) << QByteArray(R"({"ok":true})") << int(HelperState::ready)
                                        << QString() << "Corvel Helper returned an invalid response";
    }
    void helperRepliesByStatus()
    {
        QFETCH(qint64, status);
        QFETCH(QByteArray, body);
        QFETCH(int, state);
        QFETCH(QString, block);
        QFETCH(QString, error);
        FakeHelper fake;
        QVERIFY(listenAsHelper(fake));
        fake.replyToEverything(status, body);
        Section section;
        section.showAndSettle();
        QCOMPARE(int(section.model->helperState()), state);
        // Holds for every row, including the one whose body lists accounts: a reply with ok false
        // does not become the model's status.
        QVERIFY(!section.model->status());
        if (!block.isEmpty()) {
            QCOMPARE(section.view.blockTitle()->text(), block);
            QVERIFY(!section.view.errorLabel());
        } else {
            // A first refresh that failed otherwise: the checking line with the error under it.
            QVERIFY(section.view.checkingLine());
            QCOMPARE(section.view.errorLabel()->text(), error);
        }
        // Only the 404 row gets here; its button offers the latest helper where the 401 row's
        // block is about a missing one.
        if (state == int(HelperState::updateRequired)) {
            QCOMPARE(section.view.blockAction()->text(), QStringLiteral("Get Latest Helper"));
            VCSViewsTest::save(&section.view, QStringLiteral("preferences-version-control-update-required"));
        }
    }

    // The helper answers but finds no gh. Unlike withoutAHelper there is a status, with
    // cliInstalled false, so the block is about gh and the identity fields work.
    void noGitHubCLI()
    {
        RealHelper helper(false);
        Section section;
        section.showAndSettle();
        QCOMPARE(section.model->helperState(), HelperState::ready);
        QVERIFY(section.model->status());
        QVERIFY(!section.model->status()->cliInstalled);
        QCOMPARE(section.view.blockTitle()->text(), QStringLiteral("GitHub CLI is required"));
        QCOMPARE(section.view.blockCaption()->text(), QStringLiteral("Install GitHub CLI, then return here and click Refresh."));
        QTest::mouseClick(section.view.blockAction(), Qt::LeftButton);
        // The click reaches the recording callback with the view's default address, so no browser
        // starts.
        QCOMPARE(section.opened, QList<QUrl>{QUrl("https://cli.github.com/")});
        QVERIFY(section.view.nameField()->isEnabled());  // the identity needs no gh
    }

    // One run through the section with a gh that knows several accounts. The steps build on each
    // other: the identity is saved, then the second account is chosen, then the first is signed
    // out.
    void accountsAndIdentity()
    {
        RealHelper helper(true, "2.45.0");
        // Must be written before the Section is shown, as the first refresh reads it.
        helper.write(QStringLiteral("status"), kNewStatus);
        Section section;
        section.showAndSettle();
        QVERIFY(!section.model->errorMessage());
        const auto& rows = section.view.accountRows();
        QCOMPARE(rows.size(), 2);
        // From kNewStatus: octocat is logged in, active and set to ssh, which gives the badge, no
        // Use button and "Connected · SSH". hubot failed to log in and is inactive, which gives a
        // Use button and the unverified text, and it can still be signed out.
        QCOMPARE(rows[0].name->text(), QStringLiteral("@octocat"));
        QVERIFY(rows[0].badge);
        QVERIFY(!rows[0].use);
        QCOMPARE(rows[0].connection->text(), QStringLiteral("Connected · SSH"));
        QCOMPARE(rows[1].name->text(), QStringLiteral("@hubot"));
        QVERIFY(!rows[1].badge);
        QVERIFY(rows[1].use);
        QCOMPARE(rows[1].connection->text(), QStringLiteral("Authentication could not be verified"));
        QVERIFY(rows[1].signOut);
        // No identity yet: empty fields, nothing to save.
        QCOMPARE(section.view.nameField()->text(), QString());
        QVERIFY(!section.view.saveIdentityButton()->isEnabled());
        QCOMPARE(section.view.identityCaption()->text(), QStringLiteral("Used for new commits created with Git on this computer."));

        // Blanks only: not savable. Surrounding blanks: sent as typed.
        QTest::keyClicks(section.view.nameField(), QStringLiteral("   "));
        QTest::keyClicks(section.view.emailField(), QStringLiteral(" "));
        QVERIFY(!section.view.saveIdentityButton()->isEnabled());
        for (QLineEdit* field : {section.view.nameField(), section.view.emailField()}) {
            // Cleared with key presses and not setText, so the field reports the edit as it would
            // for a user.
            field->selectAll();
            QTest::keyClick(field, Qt::Key_Backspace);
        }
        QTest::keyClicks(section.view.nameField(), QStringLiteral("  Ada Lovelace "));
        QTest::keyClicks(section.view.emailField(), QStringLiteral(" ada@example.org"));
        QVERIFY(section.view.saveIdentityButton()->isEnabled());
        QTest::mouseClick(section.view.saveIdentityButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!section.model->isWorking(), 10000);
        QVERIFY(!section.model->errorMessage());
        QCOMPARE(section.model->gitUserName(), QStringLiteral("  Ada Lovelace "));
        QCOMPARE(section.model->gitUserEmail(), QStringLiteral(" ada@example.org"));
        // The blanks reached the file intact: Git quotes a value with leading or trailing blanks,
        // because unquoted ones would be dropped on reading.
        QVERIFY(helper.gitConfig().contains("name = \"  Ada Lovelace \""));

        // Use: the newer gh switches with --user as one argument.
        QTest::mouseClick(section.view.accountRows()[1].use, Qt::LeftButton);
        // The scripted gh accepts the switch but leaves "status" alone, so octocat is still the
        // first row for the sign-out below.
        QTRY_VERIFY_WITH_TIMEOUT(!section.model->isWorking(), 10000);
        QVERIFY2(helper.calls().contains(QStringLiteral("auth switch --user=hubot")),
                 qPrintable(helper.calls().join(u'|') + u' ' + section.model->errorMessage().value_or(QString())));

        // Sign Out asks first; Cancel sends nothing.
        QTest::mouseClick(section.view.accountRows()[0].signOut, Qt::LeftButton);
        // The click has returned with the alert still open, so the alert does not block in an
        // event loop of its own; the test depends on that to read it and press its buttons.
        QMessageBox* alert = section.view.signOutAlert();
        QVERIFY(alert);
        QCOMPARE(alert->windowTitle(), QStringLiteral("Sign Out of GitHub?"));
        QCOMPARE(alert->text(), QStringLiteral("This removes @octocat from GitHub CLI on this computer. It does not delete the "
                                               "GitHub account."));
        QCOMPARE(section.view.accountToSignOut()->login, QStringLiteral("octocat"));
        const auto press = [](QMessageBox* box, const QString& title) {
            for (QAbstractButton* button : box->buttons()) {
                if (button->text() == title) {
                    button->click();
                    // Leaves at once after the click; going on past the loop would report the
                    // button as not found.
                    return;
                }
            }
            QFAIL(qPrintable(title));
        };
        press(alert, QStringLiteral("Cancel"));
        // Waited for, not checked once, as the account may be cleared only when the event loop
        // runs again.
        QTRY_VERIFY(!section.view.accountToSignOut());
        // Searched in the joined text so that a logout with any arguments would be noticed.
        QVERIFY(!helper.calls().join(u'\n').contains(QStringLiteral("auth logout")));

        QTest::mouseClick(section.view.accountRows()[0].signOut, Qt::LeftButton);
        press(section.view.signOutAlert(), QStringLiteral("Sign Out"));
        // The call is awaited before the idle check below. Right after the press the model might
        // not be working yet, and an idle check alone could pass before the sign-out had begun.
        QTRY_VERIFY_WITH_TIMEOUT(helper.calls().contains(QStringLiteral("auth logout --hostname github.com --user=octocat")),
                                 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!section.model->isWorking(), 10000);
        // The logout emptied "status", so the next `auth status` exits with 1. That counts as no
        // accounts, not as a failure.
        QVERIFY(section.model->status()->accounts.isEmpty());
        QVERIFY(section.view.noAccountLabel());
        QCOMPARE(section.view.noAccountLabel()->text(), QStringLiteral("No GitHub account is connected"));
        // No token was ever asked for.
        QVERIFY(!helper.calls().join(u'\n').contains(QStringLiteral("token")));
    }

    // With gh 2.23 the status has no "Active account" line, yet the one account gets the badge.
    // waitFor runs the event loop until the call has finished, so no separate wait for idle is
    // needed here.
    void olderCliKeepsOneAccountPerHost()
    {
        RealHelper helper(true, "2.23.0");
        helper.write(QStringLiteral("status"), kOldStatus);
        Section section;
        section.showAndSettle();
        QCOMPARE(section.view.accountRows().size(), 1);
        QCOMPARE(section.view.accountRows()[0].connection->text(), QStringLiteral("Connected · HTTPS"));
        QVERIFY(section.view.accountRows()[0].badge);
        // No `auth switch` there: its error reply, the accounts kept.
        QCoro::waitFor(section.model->switchAccount(QStringLiteral("octocat")));
        QCOMPARE(section.model->errorMessage(),
                 std::optional(QStringLiteral("This GitHub CLI keeps one account per host and cannot switch accounts. "
                                              "Sign out, then sign in with the other account.")));
        // The refused switch sets the error message without clearing the status.
        QCOMPARE(section.model->status()->accounts.size(), 1);
        // Signing out names the host only, and only for its own login.
        QCoro::waitFor(section.model->signOut(QStringLiteral("someoneelse")));
        QCOMPARE(section.model->errorMessage(), std::optional(QStringLiteral("GitHub CLI has no account @someoneelse signed in.")));
        QCoro::waitFor(section.model->signOut(QStringLiteral("octocat")));
        // A whole-call match: the same command with a --user argument would not satisfy it.
        QVERIFY(helper.calls().contains(QStringLiteral("auth logout --hostname github.com")));
    }

    // Keeps a sign-in open inside gh and checks that the section is locked meanwhile and that
    // other requests are discarded.
    void signInHoldsEverythingElse()
    {
        RealHelper helper(true, "2.23.0");
        Section section;
        section.showAndSettle();
        QVERIFY(section.view.noAccountLabel());
        // Created before the click, or gh would finish the login at once. gh loops while the file
        // exists, then copies "after-login" over "status".
        helper.write(QStringLiteral("login-wait"), "");
        helper.write(QStringLiteral("after-login"), kOldStatus);
        QTest::mouseClick(section.view.signInButton(), Qt::LeftButton);
        QVERIFY(section.model->isWorking());
        QVERIFY(section.view.workingNote());
        QCOMPARE(section.view.workingNote()->text(), QStringLiteral("Complete sign-in in your browser if prompted."));
        QVERIFY(!section.view.refreshButton()->isEnabled());
        QVERIFY(!section.view.saveIdentityButton()->isEnabled());
        // Once this call is recorded gh is known to be in the sign-in, so the count taken next is
        // a fixed baseline.
        QTRY_VERIFY_WITH_TIMEOUT(helper.calls().contains(
                                     QStringLiteral("auth login --web --hostname github.com --git-protocol https")),
                                 10000);
        const int statusReads = int(helper.calls().count(QStringLiteral("auth status")));
        // Dropped, not queued: nothing more reaches gh.
        section.model->refresh();
        section.model->switchAccount(QStringLiteral("x"));
        // Lets the login finish: gh looks for the file every 0.05 seconds.
        QFile::remove(helper.state + QStringLiteral("/login-wait"));
        QTRY_VERIFY_WITH_TIMEOUT(!section.model->isWorking(), 10000);
        QCOMPARE(section.view.accountRows().size(), 1);
        // Exactly one more read. Had the refresh() above been queued, a second would follow the
        // sign-in's own.
        QCOMPARE(helper.calls().count(QStringLiteral("auth status")), statusReads + 1);  // the sign-in's answer
        QVERIFY(!helper.calls().join(u'\n').contains(QStringLiteral("switch")));
    }

    // A sign-in the user never completes: gh is ended at the limit (ten
    // minutes, lowered here) with its process group, the section says so,
    // and a new sign-in can start.
    void signInEndsAtItsLimit()
    {
        // Lowers the limit to 1500 ms through the helper's environment, which has to be set before
        // it starts.
        RealHelper helper(true, "2.23.0", {{QStringLiteral("CORVEL_HELPER_GITHUB_SIGN_IN_LIMIT_MS"), QStringLiteral("1500")}});
        Section section;
        section.showAndSettle();
        helper.write(QStringLiteral("login-wait"), "");
        QElapsedTimer clock;
        clock.start();
        QCoro::waitFor(section.model->signIn());
        QCOMPARE(section.model->errorMessage(), std::optional(QStringLiteral("The GitHub sign-in was not completed in time.")));
        // 100 ms of slack under the 1500 ms limit. It shows that the sign-in ended because of the
        // limit and not earlier for some other reason.
        QVERIFY2(clock.elapsed() >= 1400, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!section.model->isWorking());
        // The script stores its own process id here before it starts waiting, so the file exists
        // even though the login never completes.
        QFile pidFile(helper.state + QStringLiteral("/login-pid"));
        QVERIFY(pidFile.open(QIODevice::ReadOnly));
        const QByteArray pid = pidFile.readAll().trimmed();
        QVERIFY(!pid.isEmpty());
        // The entry in /proc goes away only when the process has ended and its parent has
        // collected it, so a process left as a zombie would fail this too.
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(QStringLiteral("/proc/") + QString::fromLatin1(pid)), 10000);
        // The one-time code reached the device page through the opener.
        QVERIFY(helper.calls().contains(QStringLiteral("xdg-open https://github.com/login/device")));

        // Without this the second sign-in would wait until the limit as well.
        QFile::remove(helper.state + QStringLiteral("/login-wait"));
        helper.write(QStringLiteral("after-login"), kOldStatus);
        QCoro::waitFor(section.model->signIn());
        // An empty optional: the successful sign-in also clears the earlier timeout message.
        QCOMPARE(section.model->errorMessage(), std::optional<QString>());
        QCOMPARE(section.view.accountRows().size(), 1);
    }

    // gh fails a login with an error text that contains three token shapes, and the message shown
    // must hide them all. "login-wait" does not exist, so gh fails at once.
    void failuresRelayNoToken()
    {
        RealHelper helper(true, "2.23.0");
        helper.write(QStringLiteral("status"), kOldStatus);
        Section section;
        section.showAndSettle();
        helper.write(QStringLiteral("login-fails"),
                     "error: could not store token gho_AbC123xyz_secret; tried github_pat_11AAbb and ghp_zz9\n");
        QCoro::waitFor(section.model->signIn());
        const QString message = section.model->errorMessage().value_or(QString());
        // Checked first because a message that was empty or replaced would pass the loop below
        // without proving anything. The loop looks for part of a token's body as well as the
        // prefixes, so cutting off only the prefix is not enough.
        QVERIFY2(message.contains(QStringLiteral("[redacted]")), qPrintable(message));
        for (const char* secret : {"gho_", "github_pat_", "ghp_", "AbC123"}) {
            QVERIFY2(!message.contains(QLatin1String(secret)), qPrintable(message));
        }
        // The accounts shown before stay.
        QCOMPARE(section.model->status()->accounts.size(), 1);
        QVERIFY(section.view.errorLabel());
    }

    // gh checks tokens over the network: past the bound the account is
    // reported unverified instead of the helper looking absent.
    void slowStatusIsReportedUnverified()
    {
        RealHelper helper(true, "2.23.0");
        helper.write(QStringLiteral("status"), kOldStatus);
        // gh would take twice the bound the section must settle within.
        const int bound = CorvelTest::scaled(3000);
        // sleep takes seconds: a bound of 3000 ms writes 6. Doubling before the integer division
        // keeps the precision.
        helper.write(QStringLiteral("status-sleep"), QByteArray::number(2 * bound / 1000));
        Section section;
        QElapsedTimer timer;
        timer.start();
        section.showAndSettle();
        // gh sleeps for about twice the bound, so settling within it means the helper answered
        // without waiting for gh's status.
        QVERIFY(timer.elapsed() < bound);
        QCOMPARE(section.model->helperState(), HelperState::ready);
        QCOMPARE(section.model->status()->accounts.size(), 1);
        // The status text is printed only after the sleep, so the login cannot come from it. The
        // scripted gh also answers octocat when `config get` asks for the user.
        QCOMPARE(section.model->status()->accounts[0].login, QStringLiteral("octocat"));
        QCOMPARE(section.model->status()->accounts[0].state, QStringLiteral("timeout"));
        // A timeout gets the same text as a login that gh reports as failed, though the account's
        // state tells them apart.
        QCOMPARE(section.view.accountRows()[0].connection->text(), QStringLiteral("Authentication could not be verified"));
    }
};

// The moc file is included after the class because a Q_OBJECT class defined in a source file, not
// a header, needs its generated code in the same translation unit.
CORVEL_TEST_CLASS(TestVersionControlPreferences)
#include "tst_version_control_preferences.moc"
