// The GitHub service's readers of gh's output, its redaction, and the
// account requests against a stand-in gh.
#include "CorvelTest.h"

#include "CorvelHelperGitHubService.h"
#include "HelperProgramFixture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

using Service = CorvelHelperGitHubService;
using Account = CorvelHelperGitHubService::Account;
// The expected account lists are cells of the authStatus table, and addColumn and QFETCH handle a
// cell's type through Qt's meta-type system.
Q_DECLARE_METATYPE(QList<CorvelHelperGitHubService::Account>)

class TestHelperGitHub : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the first test. Both helpers start here and are shared by the
    // accountRequests rows, so a row must not leave a helper in a state that changes the next one.
    // A failed check here makes Qt Test skip the test functions.
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        // gh signed in as "dev" (2.45: accounts switch by user); it switches
        // only to "dev" and fails to sign out without a word.
        const QString bin = m_root.filePath(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(bin));
        QFile gh(bin + QStringLiteral("/gh"));
        QVERIFY(gh.open(QIODevice::WriteOnly));
        // The case matches the first two arguments joined by a space, so a lone --version needs
        // the trailing space in its pattern. The octal escapes are the UTF-8 bytes of the check
        // mark that the authStatus rows contain, decoded by the shell's printf. There is no branch
        // for logout: it falls to the last one and exits 1 with no output.
        gh.write(R"SH(#!/bin/sh
case "$1 $2" in
"--version ") echo "gh version 2.45.0 (2024-03-01)" ;;
"auth status") printf 'github.com\n  \342\234\223 Logged in to github.com account dev (keyring)\n  - Active account: true\n' >&2 ;;
"auth switch") [ "$3" = "--user=dev" ] && exit 0; echo "no account named $3" >&2; exit 1 ;;
*) exit 1 ;;
esac
)SH");
        // Closing flushes the buffered script, so the helper finds the whole of it on disk.
        gh.close();
        // The owner's execute bit lets the script be started by name through PATH.
        QVERIFY(gh.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QString system = QStringLiteral("/usr/bin:/bin");
        for (const bool withGh : {true, false}) {
            auto& helper = withGh ? m_withGh : m_withoutGh;
            helper = std::make_unique<HelperProgram>(withGh ? QStringLiteral("github") : QStringLiteral("github-none"));
            helper->setEnvironmentVariable(QStringLiteral("PATH"), withGh ? bin + u':' + system : system);
            // A home inside the temporary folder keeps files in the real user's home out of the
            // answers.
            helper->setEnvironmentVariable(QStringLiteral("HOME"), m_root.path());
            QVERIFY2(helper->start(), qPrintable(helper->log()));
        }
    }
    void cleanupTestCase()
    {
        // The helpers go while the folder that their PATH and HOME point into still exists.
        m_withGh.reset();
        m_withoutGh.reset();
    }

    void accountRequests_data()
    {
        QTest::addColumn<bool>("withGh");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("status");
        // Empty stands for success. Otherwise it is the exact text expected in "stderr", and "ok"
        // must be false.
        QTest::addColumn<QString>("error");
        const QString notInstalled = QStringLiteral("GitHub CLI is not installed.");
        const QString needsLogin = QStringLiteral("The request needs a GitHub login.");
        QTest::newRow("sign-in without gh") << false << QStringLiteral("v1/github/login") << QJsonObject{} << 200 << notInstalled;
        QTest::newRow("switch without gh") << false << QStringLiteral("v1/github/switch") << QJsonObject{{"login", "dev"}} << 200
                                           << notInstalled;
        QTest::newRow("sign-out without gh") << false << QStringLiteral("v1/github/logout") << QJsonObject{{"login", "dev"}} << 200
                                             << notInstalled;
        // Uses the helper that has gh, so the missing login is what gets the request refused.
        // Malformed requests end in 400, while a gh that is absent or fails is reported inside a
        // 200 answer.
        QTest::newRow("switch without a login") << true << QStringLiteral("v1/github/switch") << QJsonObject{} << 400 << needsLogin;
        // A login with a line break is refused with the same words as a missing one.
        QTest::newRow("sign-out, a line break in the login")
            << true << QStringLiteral("v1/github/logout") << QJsonObject{{"login", "dev\nx"}} << 400 << needsLogin;
        QTest::newRow("switch") << true << QStringLiteral("v1/github/switch") << QJsonObject{{"login", "dev"}} << 200 << QString();
        QTest::newRow("switch refused, gh's words") << true << QStringLiteral("v1/github/switch") << QJsonObject{{"login", "other"}}
                                                    << 200 << QStringLiteral("no account named --user=other");
        QTest::newRow("sign-out failing without a word")
            << true << QStringLiteral("v1/github/logout") << QJsonObject{{"login", "dev"}} << 200
            << QStringLiteral("GitHub CLI could not sign the account out.");
        QTest::newRow("sign-out of an unknown account") << true << QStringLiteral("v1/github/logout")
                                                        << QJsonObject{{"login", "ghost"}} << 200
                                                        << QStringLiteral("GitHub CLI has no account @ghost signed in.");
    }
    void accountRequests()
    {
        QFETCH(bool, withGh);
        QFETCH(QString, path);
        QFETCH(QJsonObject, body);
        QFETCH(int, status);
        QFETCH(QString, error);
        HelperClient client((withGh ? m_withGh : m_withoutGh)->socketPath());
        const HelperReply reply = client.post(path, body);
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.body.value(QStringLiteral("ok")).toBool(), error.isEmpty());
        if (!error.isEmpty()) {
            QCOMPARE(reply.body.value(QStringLiteral("stderr")).toString(), error);
            return;
        }
        // Done: the accounts as gh now reports them.
        const QJsonArray accounts = reply.body.value(QStringLiteral("accounts")).toArray();
        QCOMPARE(accounts.size(), 1);
        QCOMPARE(accounts.at(0).toObject().value(QStringLiteral("login")).toString(), QStringLiteral("dev"));
    }

    // Each expected account reads host, login, whether it is active, outcome, and git protocol,
    // which stays empty when the text has no protocol line for it.
    void authStatus_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<Account>>("accounts");
        // This form has no "Active account" line, and its one account counts as active.
        QTest::newRow("older gh, one host")
            << QStringLiteral("github.com\n  ✓ Logged in to github.com as octocat (/h/hosts.yml)\n"
                              "  ✓ Git operations for github.com configured to use https protocol.\n"
                              "  ✓ Token: gho_****\n")
            << QList<Account>{{"github.com", "octocat", true, "success", "https"}};
        // A detail line belongs to the account line above it: ssh goes to octocat, and hubot, with
        // no protocol line, gets none. The X makes the outcome "error".
        QTest::newRow("newer gh, two accounts, one failing")
            << QStringLiteral("github.com\n  ✓ Logged in to github.com account octocat (keyring)\n"
                              "  - Active account: true\n  - Git operations protocol: ssh\n"
                              "  X Failed to log in to github.com account hubot (keyring)\n"
                              "  - Active account: false\n")
            << QList<Account>{{"github.com", "octocat", true, "success", "ssh"},
                              {"github.com", "hubot", false, "error", ""}};
        // Accounts on different hosts can both be active, and the ssh line of the second host must
        // not reach the account of the first.
        QTest::newRow("two hosts")
            << QStringLiteral("github.com\n  ✓ Logged in to github.com as a (x)\n"
                              "ghe.example.org\n  ✓ Logged in to ghe.example.org as b (x)\n"
                              "  ✓ Git operations for ghe.example.org configured to use ssh protocol.\n")
            << QList<Account>{{"github.com", "a", true, "success", ""}, {"ghe.example.org", "b", true, "success", "ssh"}};
        QTest::newRow("not logged in")
            << QStringLiteral("You are not logged into any GitHub hosts. Run gh auth login to authenticate.\n")
            << QList<Account>{};
    }
    void authStatus()
    {
        QFETCH(QString, text);
        QFETCH(QList<Account>, accounts);
        QCOMPARE(Service::parseAuthStatus(text), accounts);
    }

    void redaction_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("redacted");
        // An underscore inside a token belongs to it: "ghp_Y2_z" goes whole and leaves no "_z"
        // behind.
        QTest::newRow("each form") << "a gho_x1 b ghp_Y2_z c ghu_3 d ghs_4 e ghr_5 f github_pat_11AB_cd"
                                   << "a [redacted] b [redacted] c [redacted] d [redacted] e [redacted] f [redacted]";
        // The asterisks of a token that is already masked are taken along with its prefix.
        QTest::newRow("masked") << "Token: gho_************" << "Token: [redacted]";
        QTest::newRow("after punctuation") << "token=ghp_abc;" << "token=[redacted];";
        // None of these has a complete prefix: "ghost" goes on with an s where "gho_" needs its
        // underscore, and the bare "gho" has no underscore at all.
        QTest::newRow("other words stay") << "ghost_town gh_pages gho" << "ghost_town gh_pages gho";
        // A token need not start at a word boundary. The match begins in the middle of the word,
        // and the text before it is kept.
        QTest::newRow("glued to the text before it") << "protocolghp_AbCd1234 GH_TOKEN_gho_xyz9"
                                                     << "protocol[redacted] GH_TOKEN_[redacted]";
    }
    void redaction()
    {
        QFETCH(QString, text);
        QFETCH(QString, redacted);
        QCOMPARE(Service::redactedTokens(text), redacted);
    }

    void versionsAndCodes()
    {
        // The version is also in the link on the second line; the result must still be a single
        // list of three numbers.
        QCOMPARE(Service::parseVersion("gh version 2.23.0 (2023-02-08)\nhttps://github.com/cli/cli/releases/tag/v2.23.0"),
                 std::optional(QList<int>{2, 23, 0}));
        QCOMPARE(Service::parseVersion("something else"), std::nullopt);
        // Switching starts at 2.40.0, compared number by number from the left: 2.39.9 is too old
        // despite its high last number, and 3.0.0 is enough although its 0 is below 40.
        QVERIFY(!Service::supportsAccountSwitching({2, 23, 0}));
        QVERIFY(!Service::supportsAccountSwitching({2, 39, 9}));
        QVERIFY(Service::supportsAccountSwitching({2, 40, 0}));
        QVERIFY(Service::supportsAccountSwitching({3, 0, 0}));
        QCOMPARE(Service::oneTimeCode("! First copy your one-time code: AB12-CD34\n"), std::optional(QStringLiteral("AB12-CD34")));
        QCOMPARE(Service::oneTimeCode("no code here"), std::nullopt);
    }

private:
    // Declared before the helpers, so it is destroyed after them.
    QTemporaryDir m_root;
    std::unique_ptr<HelperProgram> m_withGh;
    std::unique_ptr<HelperProgram> m_withoutGh;
};

CORVEL_TEST_CLASS(TestHelperGitHub)
#include "tst_helper_github.moc"
