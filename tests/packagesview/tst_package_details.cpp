// The details pane: its three states, the install control and menu by the
// installed record, the information rows, links and description.
#include "CorvelTest.h"

#include "PackagesViewTestSupport.h"
#include "WorkspaceTestSupport.h"

#include "CorvelActionEmptyState.h"
#include "CorvelExternalHelperClient.h"
#include "CorvelPackageDetailsPane.h"
#include "CorvelPackageViewParts.h"
#include "CorvelPasteboard.h"
#include "CorvelProjectStore.h"
#include "CorvelUserDefaults.h"
#include "CorvelWorkspace.h"

#include <QLabel>
#include <QPushButton>

using namespace PackagesViewTest;

namespace {

using Pane = CorvelPackageDetailsPane;

Result demoDetails()
{
    Result details = result(QStringLiteral("demo"), QStringLiteral("1.2.0"), QStringLiteral("A demo package"));
    details.description = QStringLiteral("Longer words about demo.");
    details.links = {{QStringLiteral("Source"), QUrl(QStringLiteral("https://git.example.com/demo"))}};
    return details;
}


}  // namespace

class TestPackageDetailsPane : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { CorvelThemeManager::applyDarkAppearance(); }
    void cleanup() { CorvelWorkspace::setOpenURLHandlerForTesting({}); }

    void showsOneStateInOrder()
    {
        WorkspaceFixture fixture;
        auto model = fixture.makeModel();
        Pane pane(*model, ink());
        QCOMPARE(pane.state(), Pane::State::empty);
        QCOMPARE(pane.emptyState()->message(), QStringLiteral("Select a package to inspect its PyPI information."));
        QCOMPARE(pane.emptyState()->footnote(),
                 std::optional<QString>(QStringLiteral("Select an installed package or search for its exact name on PyPI.")));
        // Loading wins over details that are still there.
        setPackages(*model, [](auto& p) {
            p.packageDetails = demoDetails();
            p.loadingPackageDetails = true;
            p.packageDetailsStatus = QStringLiteral("Loading demo\u2026");
        });
        QCOMPARE(pane.state(), Pane::State::loading);
        QCOMPARE(pane.loadingLabel()->text(), QStringLiteral("Loading demo\u2026"));
        setPackages(*model, [](auto& p) { p.loadingPackageDetails = false; });
        QCOMPARE(pane.state(), Pane::State::details);
        QCOMPARE(pane.nameLabel()->text(), QStringLiteral("demo"));
        QCOMPARE(pane.latestLabel()->text(), QStringLiteral("Latest 1.2.0"));
        // A failed fetch: no details, its text, the standing footnote.
        setPackages(*model, [](auto& p) {
            p.packageDetails.reset();
            p.packageDetailsStatus = QString();
        });
        QCOMPARE(pane.state(), Pane::State::empty);
        QCOMPARE(pane.emptyState()->message(), QString());
        QVERIFY(pane.emptyState()->footnote());
    }

    void installControl_data()
    {
        QTest::addColumn<std::optional<Package>>("record");
        QTest::addColumn<bool>("updating");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("button");  // "" for the Installed label
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QStringList>("menu");
        const std::optional<Package> none;
        const auto embedded = int(CorvelInterpreterMode::embedded);
        const auto venv = int(CorvelInterpreterMode::helperVirtualEnvironment);
        const auto custom = int(CorvelInterpreterMode::custom);
        const QStringList tail{"-", "Open on PyPI", "Copy Package Name"};
        QTest::newRow("not installed") << none << false << true << embedded << "Install in Project .venv" << true
                                       << (QStringList{"Install in Project .venv"} + tail);
        QTest::newRow("not installed, venv mode") << none << false << true << venv << "Install in Project .venv"
                                                  << true << (QStringList{"Install in Project .venv"} + tail);
        QTest::newRow("not installed, custom") << none << false << false << custom << "Install in Custom Python"
                                               << false << (QStringList{"Install in Custom Python (off)"} + tail);
        QTest::newRow("not installed, unmanaged") << none << false << false << embedded << "Install in Project .venv"
                                                  << false << (QStringList{"Install in Project .venv (off)"} + tail);
        QTest::newRow("not installed, busy") << none << true << true << embedded << "Install in Project .venv"
                                             << false << (QStringList{"Install in Project .venv (off)"} + tail);
        QTest::newRow("outdated") << std::optional(package("Demo", "1.0", QStringLiteral("1.1"))) << false << true
                                  << embedded << "Update" << true << (QStringList{"Update to 1.1"} + tail);
        QTest::newRow("outdated, busy") << std::optional(package("Demo", "1.0", QStringLiteral("1.1"))) << true
                                        << true << embedded << "Update" << false
                                        << (QStringList{"Update to 1.1 (off)"} + tail);
        // The installed record's latest version decides, not the details'.
        QTest::newRow("current") << std::optional(package("DEMO", "1.0", QStringLiteral("1.0"))) << false << true
                                 << embedded << "" << false << QStringList{"Open on PyPI", "Copy Package Name"};
        QTest::newRow("no latest reported") << std::optional(package("demo", "1.0")) << false << true << embedded << ""
                                            << false << QStringList{"Open on PyPI", "Copy Package Name"};
    }
    void installControl()
    {
        QFETCH(std::optional<Package>, record);
        QFETCH(bool, updating);
        QFETCH(bool, ready);
        QFETCH(int, mode);
        QFETCH(QString, button);
        QFETCH(bool, enabled);
        QFETCH(QStringList, menu);
        WorkspaceFixture fixture;
        auto model = fixture.makeModel();
        model->projectStore().project.interpreterMode = CorvelInterpreterMode(mode);
        setPackages(*model, [&](auto& p) {
            p.packageDetails = demoDetails();
            p.pythonPackages = record ? QList<Package>{*record} : QList<Package>{};
            p.updatingPackage = updating ? std::optional<QString>(QStringLiteral("other")) : std::nullopt;
            p.packageEnvironmentReady = ready;
        });
        auto* pane = new Pane(*model, ink());
        Framed shown(pane, QSize(520, 400));
        QVERIFY(CorvelTest::waitForWindowExposed(shown.frame.get()));
        QCOMPARE(pane->state(), Pane::State::details);
        if (button.isEmpty()) {
            QVERIFY(!pane->installButton()->isVisible());
            QVERIFY(pane->installedLabel()->isVisible());
        } else {
            QVERIFY(pane->installButton()->isVisible());
            QVERIFY(!pane->installedLabel()->isVisible());
            QCOMPARE(pane->installButton()->text(), button);
            QCOMPARE(pane->installButton()->isEnabled(), enabled);
        }
        QCOMPARE(titles(pane->menuRows()), menu);
    }

    void infoRows_data()
    {
        QTest::addColumn<Result>("details");
        QTest::addColumn<QStringList>("labels");
        Result bare = result(QStringLiteral("demo"), QString());
        QTest::newRow("only the version, also empty") << bare << QStringList{"Version"};
        Result all = bare;
        all.requiresPython = QStringLiteral(">=3.9");
        all.author = QString();
        all.authorEmail = QStringLiteral("dev@example.com");
        all.license = QStringLiteral("MIT");
        QTest::newRow("present fields, an empty one too")
            << all << QStringList{"Version", "Requires Python", "Author", "Author email", "License"};
    }
    void infoRows()
    {
        QFETCH(Result, details);
        QFETCH(QStringList, labels);
        QStringList shown;
        for (const auto& row : Pane::infoRows(details)) {
            shown.append(row.label);
        }
        QCOMPARE(shown, labels);
        QCOMPARE(Pane::infoRows(details).first().value, details.latestVersion);
    }

    void links_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("urls");
        const QString own = QStringLiteral("https://git.example.com/demo");
        QTest::newRow("project page first") << "demo" << QStringList{"https://pypi.org/project/demo/", own};
        QTest::newRow("blank name: no page") << " \n " << QStringList{own};
        QTest::newRow("a space is encoded") << " my pkg " << QStringList{"https://pypi.org/project/my%20pkg/", own};
    }
    void links()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, urls);
        Result details = demoDetails();
        details.name = name;
        QStringList shown;
        for (const auto& link : Pane::links(details)) {
            shown.append(link.url.toString(QUrl::FullyEncoded));
        }
        QCOMPARE(shown, urls);
    }

    void description_data()
    {
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("summaryShown");
        QTest::addColumn<bool>("descriptionShown");
        QTest::newRow("both") << "Short" << "Long" << true << true;
        QTest::newRow("equal texts") << "Same" << "Same" << true << false;
        QTest::newRow("no summary") << "" << "Long" << false << true;
        QTest::newRow("no description") << "Short" << "" << true << false;
    }
    void description()
    {
        QFETCH(QString, summary);
        QFETCH(QString, description);
        QFETCH(bool, summaryShown);
        QFETCH(bool, descriptionShown);
        WorkspaceFixture fixture;
        auto model = fixture.makeModel();
        Result details = demoDetails();
        details.summary = summary;
        details.description = description;
        setPackages(*model, [&](auto& p) { p.packageDetails = details; });
        Pane pane(*model, ink());
        QCOMPARE(pane.summaryLabel() != nullptr, summaryShown);
        QCOMPARE(pane.descriptionLabel() != nullptr, descriptionShown);
    }

    // Names, summaries and descriptions are shown as they are, never as markup.
    void textsArePlain()
    {
        WorkspaceFixture fixture;
        auto model = fixture.makeModel();
        Result details = demoDetails();
        details.name = QStringLiteral("<b>demo</b>");
        details.summary = QStringLiteral("<img src=x> <a href='file:///etc'>x</a>");
        details.description = QStringLiteral("# Title\n\n<script>alert(1)</script>");
        setPackages(*model, [&](auto& p) { p.packageDetails = details; });
        Pane pane(*model, ink());
        for (QLabel* label : {pane.nameLabel(), pane.summaryLabel(), pane.descriptionLabel()}) {
            QCOMPARE(label->textFormat(), Qt::PlainText);
        }
        QCOMPARE(pane.summaryLabel()->text(), details.summary);
        QCOMPARE(pane.descriptionLabel()->text(), details.description);
    }

    // The package's own links open only on the web.
    void linksOpenOnlyOnTheWeb_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << "https://docs.example.com/demo" << true;
        QTest::newRow("http") << "http://docs.example.com/demo" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("own scheme") << "corvel://open?path=/tmp" << false;
        QTest::newRow("script") << "javascript:alert(1)" << false;
        QTest::newRow("no host") << "https:///path" << false;
    }
    void linksOpenOnlyOnTheWeb()
    {
        QFETCH(QString, url);
        QFETCH(bool, opens);
        QList<QUrl> opened;
        CorvelWorkspace::setOpenURLHandlerForTesting([&opened](const QUrl& u) {
            opened.append(u);
            return true;
        });
        WorkspaceFixture fixture;
        auto model = fixture.makeModel();
        Result details = demoDetails();
        details.links = {{QStringLiteral("Docs"), QUrl(url)}};
        setPackages(*model, [&](auto& p) { p.packageDetails = details; });
        Pane pane(*model, ink());
        QCOMPARE(pane.linkButtons().size(), 2);
        pane.linkButtons().at(1)->click();
        QCOMPARE(opened, opens ? QList<QUrl>{QUrl(url)} : QList<QUrl>{});
        pane.linkButtons().at(0)->click();
        QCOMPARE(opened.last(), QUrl(QStringLiteral("https://pypi.org/project/demo/")));
    }

    void projectPageUsesTheIndexHost()
    {
        WorkspaceFixture fixture;
        CorvelUserDefaults::standard().setValue(CorvelExternalHelperClient::kPackageIndexHostKey,
                                                QStringLiteral("index.example.org"));
        QCOMPARE(Pane::links(demoDetails()).first().url, QUrl(QStringLiteral("https://index.example.org/project/demo/")));
    }

    void copyNamePutsPlainTextOnThePasteboard()
    {
        WorkspaceFixture fixture;
        auto model = fixture.makeModel();
        setPackages(*model, [](auto& p) { p.packageDetails = demoDetails(); });
        Pane pane(*model, ink());
        CorvelPasteboard::writeString(QStringLiteral("before"));
        const auto rows = pane.menuRows();
        const auto copy = std::find_if(rows.cbegin(), rows.cend(),
                                       [](const auto& row) { return row.title == u"Copy Package Name"; });
        QVERIFY(copy != rows.cend());
        copy->action();
        QCOMPARE(CorvelPasteboard::string(), QStringLiteral("demo"));
    }
};

CORVEL_TEST_CLASS(TestPackageDetailsPane)
#include "tst_package_details.moc"
