// The compact location view: the text shown for paths and addresses, and
// its copy and reveal actions.
#include "ChromeTestSupport.h"
#include "CorvelCompactLocationView.h"
#include "CorvelElidedLabel.h"
#include "CorvelPasteboard.h"
#include "CorvelTest.h"
#include "CorvelWorkspace.h"
#include "CorvelWorkspaceToolbarHooks.h"
#include "ToolbarTestSupport.h"

#include <QDir>
#include <QPushButton>

class TestCompactLocation : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void displayText_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("relativeTo");  // empty: none
        QTest::addColumn<QString>("shown");
        const QString project = QStringLiteral("/home/ann/Projects/demo");
        QTest::newRow("the folder itself") << project << project << ".";
        QTest::newRow("the folder with a trailing slash") << project + u'/' << project << ".";
        QTest::newRow("against a folder given with a slash") << project + QStringLiteral("/a.py") << project + u'/' << "a.py";
        QTest::newRow("a file in a subfolder") << project + QStringLiteral("/src/app.py") << project << "src/app.py";
        QTest::newRow("dot segments resolved") << project + QStringLiteral("/src/../main.py") << project << "main.py";
        QTest::newRow("a sibling extending the name") << QStringLiteral("/home/ann/Projects/demo-old/app.py") << project
                                                      << "~/Projects/demo-old/app.py";
        QTest::newRow("in the home folder") << QStringLiteral("/home/ann/notes.txt") << project << "~/notes.txt";
        QTest::newRow("the home folder") << QStringLiteral("/home/ann") << project << "~";
        QTest::newRow("no folder given") << project + QStringLiteral("/x.py") << "" << "~/Projects/demo/x.py";
        QTest::newRow("a name extending the home folder's") << QStringLiteral("/home/annex/x") << "" << "/home/annex/x";
        QTest::newRow("outside both") << QStringLiteral("/opt/tools/../bin/tool/") << project << "/opt/bin/tool";
        QTest::newRow("root") << QStringLiteral("/") << "" << "/";
        QTest::newRow("a one-segment URL without its port") << QStringLiteral("https://example.com:8443/docs") << ""
                                                            << "https://example.com/docs";
        QTest::newRow("two segments kept") << QStringLiteral("https://example.com/a/b") << "" << "https://example.com/a/b";
        QTest::newRow("five segments and a query") << QStringLiteral("https://example.com/a/b/c/d/page.html?q=1&r=2")
                                                   << "" << "https://example.com/…/page.html?…";
        QTest::newRow("no user, password or fragment") << QStringLiteral("https://ann:secret@example.com/a#top") << ""
                                                       << "https://example.com/a";
        QTest::newRow("a relative path") << QStringLiteral("src/app.py") << "" << "src/app.py";
        QTest::newRow("a scheme without a host") << QStringLiteral("mailto:ann@example.com") << ""
                                                 << "mailto:ann@example.com";
        QTest::newRow("empty") << QString() << "" << "";
    }
    void displayText()
    {
        QFETCH(QString, value);
        QFETCH(QString, relativeTo);
        QFETCH(QString, shown);
        QCOMPARE(CorvelCompactLocationView::displayText(
                     value, relativeTo.isEmpty() ? std::nullopt : std::optional(relativeTo), QStringLiteral("/home/ann")),
                 shown);
    }

    void aFilePathCopiesAndReveals()
    {
        ToolbarTest::RecordingHooks hooks;
        const QString path = QDir::homePath() + QStringLiteral("/very/long/folder/names/that/do/not/fit/main.py");
        CorvelCompactLocationView view(path, std::nullopt, Qt::white, true);
        QCOMPARE(view.label()->text(), QStringLiteral("~/very/long/folder/names/that/do/not/fit/main.py"));
        QCOMPARE(view.label()->toolTip(), path);
        QCOMPARE(view.copyTitle(), QStringLiteral("Copy Full Path"));
        view.copyValue();
        QCOMPARE(CorvelPasteboard::string(), path);
        QVERIFY(view.revealButton());
        QCOMPARE(view.revealButton()->text(), QStringLiteral("Reveal"));
        QCOMPARE(view.revealButton()->toolTip(), QStringLiteral("Show in File Manager"));
        view.revealButton()->click();
        QCOMPARE(hooks.revealed, QStringList{path});

        // Too narrow: cut in the middle, both ends kept.
        view.resize(160, 20);
        view.show();
        const QString shown = view.label()->shownText();
        QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
        QVERIFY(shown.startsWith(QStringLiteral("~/")));
        QVERIFY(shown.endsWith(QStringLiteral(".py")));
    }

    void aURLNeverReveals()
    {
        CorvelCompactLocationView view(QStringLiteral("https://example.com/a"), std::nullopt, Qt::white, true);
        QVERIFY(!view.revealButton());
        QCOMPARE(view.copyTitle(), QStringLiteral("Copy Full URL"));
        CorvelCompactLocationView quiet(QStringLiteral("/tmp/x"), std::nullopt, Qt::white, false);
        QVERIFY(!quiet.revealButton());
    }

    // Without a file manager on the bus, the parent folder is opened; the
    // file itself never is.
    void revealWithoutAFileManagerOpensTheFolder()
    {
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/corvel-test-bus");
        QList<QUrl> opened;
        CorvelWorkspace::setOpenURLHandlerForTesting([&](const QUrl& url) {
            opened.append(url);
            return true;
        });
        CorvelFileManagerReveal::reveal(QStringLiteral("/tmp/folder/script.py"));
        CorvelWorkspace::setOpenURLHandlerForTesting({});
        QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/folder"))});
    }
};

CORVEL_TEST_CLASS(TestCompactLocation)
#include "tst_compact_location.moc"
