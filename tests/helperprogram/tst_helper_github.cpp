// The GitHub service's readers of gh's output, and its redaction.
#include "CorvelTest.h"

#include "CorvelHelperGitHubService.h"

#include <QTest>

using Service = CorvelHelperGitHubService;
using Account = CorvelHelperGitHubService::Account;
Q_DECLARE_METATYPE(QList<CorvelHelperGitHubService::Account>)

class TestHelperGitHub : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void authStatus_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<Account>>("accounts");
        QTest::newRow("older gh, one host")
            << QStringLiteral("github.com\n  ✓ Logged in to github.com as octocat (/h/hosts.yml)\n"
                              "  ✓ Git operations for github.com configured to use https protocol.\n"
                              "  ✓ Token: gho_****\n")
            << QList<Account>{{"github.com", "octocat", true, "success", "https"}};
        QTest::newRow("newer gh, two accounts, one failing")
            << QStringLiteral("github.com\n  ✓ Logged in to github.com account octocat (keyring)\n"
                              "  - Active account: true\n  - Git operations protocol: ssh\n"
                              "  X Failed to log in to github.com account hubot (keyring)\n"
                              "  - Active account: false\n")
            << QList<Account>{{"github.com", "octocat", true, "success", "ssh"},
                              {"github.com", "hubot", false, "error", ""}};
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
        QTest::newRow("each form") << "a gho_x1 b ghp_Y2_z c ghu_3 d ghs_4 e ghr_5 f github_pat_11AB_cd"
                                   << "a [redacted] b [redacted] c [redacted] d [redacted] e [redacted] f [redacted]";
        QTest::newRow("masked") << "Token: gho_************" << "Token: [redacted]";
        QTest::newRow("after punctuation") << "token=ghp_abc;" << "token=[redacted];";
        QTest::newRow("other words stay") << "ghost_town gh_pages gho" << "ghost_town gh_pages gho";
    }
    void redaction()
    {
        QFETCH(QString, text);
        QFETCH(QString, redacted);
        QCOMPARE(Service::redactedTokens(text), redacted);
    }

    void versionsAndCodes()
    {
        QCOMPARE(Service::parseVersion("gh version 2.23.0 (2023-02-08)\nhttps://github.com/cli/cli/releases/tag/v2.23.0"),
                 std::optional(QList<int>{2, 23, 0}));
        QCOMPARE(Service::parseVersion("something else"), std::nullopt);
        QVERIFY(!Service::supportsAccountSwitching({2, 23, 0}));
        QVERIFY(!Service::supportsAccountSwitching({2, 39, 9}));
        QVERIFY(Service::supportsAccountSwitching({2, 40, 0}));
        QVERIFY(Service::supportsAccountSwitching({3, 0, 0}));
        QCOMPARE(Service::oneTimeCode("! First copy your one-time code: AB12-CD34\n"), std::optional(QStringLiteral("AB12-CD34")));
        QCOMPARE(Service::oneTimeCode("no code here"), std::nullopt);
    }
};

CORVEL_TEST_CLASS(TestHelperGitHub)
#include "tst_helper_github.moc"
