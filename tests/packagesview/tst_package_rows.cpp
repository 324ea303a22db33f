// The installed entries, the two kinds of package row and the list that
// makes them as they scroll in.
#include "CorvelTest.h"

#include "PackagesViewTestSupport.h"

#include "CorvelPackageRows.h"

#include <QPainter>
#include <QSignalSpy>

using namespace PackagesViewTest;

namespace {

CorvelPackageEntry entry(const QString& name, std::optional<QString> installed, std::optional<QString> latest)
{
    return {name.toLower(), name, std::move(installed), std::move(latest)};
}

// A list of installed entries shown at a fixed size.
struct ShownList {
    CorvelPackageListView* view = new CorvelPackageListView(ink());
    Framed framed{view, QSize(420, 200)};
};

}  // namespace

class TestPackageRows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { CorvelThemeManager::applyDarkAppearance(); }

    void entryFromLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("version");  // "" for none
        QTest::newRow("name and version") << "requests 2.31.0" << "requests" << "2.31.0";
        QTest::newRow("dashed") << "python-dateutil-2.8.2" << "python-dateutil" << "2.8.2";
        QTest::newRow("only the first blank") << "my package 1" << "my package 1" << "";
        QTest::newRow("no version") << "pip" << "pip" << "";
        QTest::newRow("blanks and tabs around") << " \tnumpy 1.26\t " << "numpy" << "1.26";
        QTest::newRow("blank then a dashed version") << "foo bar-2" << "foo bar" << "2";
        QTest::newRow("other numerals count") << "demo \u0661.\u0662" << "demo" << "\u0661.\u0662";
        QTest::newRow("a dash before letters") << "typing-extensions" << "typing-extensions" << "";
        QTest::newRow("empty") << "" << "" << "";
    }
    void entryFromLine()
    {
        QFETCH(QString, line);
        QFETCH(QString, name);
        QFETCH(QString, version);
        const CorvelPackageEntry made = CorvelPackageEntry::fromLine(line);
        QCOMPARE(made.id, line);
        QCOMPARE(made.name, name);
        QCOMPARE(made.installedVersion.value_or(QString()), version);
        QCOMPARE(made.installedVersion.has_value(), !version.isEmpty());
        QVERIFY(!made.latestVersion);
        QVERIFY(!made.hasUpgrade());
    }

    void upgradeState_data()
    {
        QTest::addColumn<CorvelPackageEntry>("shown");
        QTest::addColumn<bool>("isUpdating");
        QTest::addColumn<bool>("button");
        QTest::addColumn<bool>("goldLatest");
        QTest::addColumn<bool>("dimInstalled");
        QTest::newRow("no installed version") << entry("a", std::nullopt, QStringLiteral("2.0")) << false << false
                                              << false << true;
        QTest::newRow("no latest version") << entry("a", QStringLiteral("1.0"), std::nullopt) << false << false << false
                                           << false;
        QTest::newRow("same texts") << entry("a", QStringLiteral("1.0"), QStringLiteral("1.0")) << false << false
                                    << false << false;
        QTest::newRow("texts differ, not versions") << entry("a", QStringLiteral("1.0"), QStringLiteral("1.0.0"))
                                                    << false << true << true << false;
        QTest::newRow("updating hides the button") << entry("a", QStringLiteral("1.0"), QStringLiteral("1.1")) << true
                                                   << false << true << false;
    }
    void upgradeState()
    {
        QFETCH(CorvelPackageEntry, shown);
        QFETCH(bool, isUpdating);
        QFETCH(bool, button);
        QFETCH(bool, goldLatest);
        QFETCH(bool, dimInstalled);
        CorvelPackageRow row;
        row.entry = shown;
        row.ink = ink();
        row.isUpdating = isUpdating;
        QCOMPARE(row.showsUpgradeButton(), button);
        QCOMPARE(row.latestColour() == ink().palette.gold, goldLatest);
        QCOMPARE(row.installedColour(), CorvelWhite::at(dimInstalled ? CorvelWhite::tertiary : CorvelWhite::primary));
    }

    void upgradeToolTipNamesTheVersion()
    {
        QCOMPARE(CorvelPackageRow::upgradeToolTip(entry("requests", QStringLiteral("2.31.0"), QStringLiteral("2.32.3"))),
                 QStringLiteral("Update requests to 2.32.3"));
    }

    void entryFromRecordShowsTheInstalledVersionTwiceWithoutALatest()
    {
        const CorvelPackageEntry made = CorvelPackageEntry::fromPackage(package(QStringLiteral("Demo"), "1.0"));
        QCOMPARE(made.id, QStringLiteral("demo"));
        QCOMPARE(made.latestVersion, std::optional<QString>(QStringLiteral("1.0")));
        QVERIFY(!made.hasUpgrade());
    }

    void marksFollowTheirComparisons()
    {
        CorvelPackageListModel model;
        model.setResults({result(QStringLiteral("Requests")), result(QStringLiteral("requests-toolbelt"))},
                         QStringLiteral("requests"));
        QVERIFY(model.isSelected(0));
        QVERIFY(!model.isSelected(1));
        // Selection ignores case; the package being updated must match exactly.
        model.setEntries({entry(QStringLiteral("Demo"), QStringLiteral("1.0"), QStringLiteral("1.1"))},
                         QStringLiteral("DEMO"), QStringLiteral("demo"));
        QVERIFY(model.isSelected(0));
        QVERIFY(!model.isUpdating(0));
        model.setEntries({entry(QStringLiteral("Demo"), QStringLiteral("1.0"), QStringLiteral("1.1"))}, std::nullopt,
                         QStringLiteral("Demo"));
        QVERIFY(model.isUpdating(0));
    }

    void sameRowsKeepTheModelAndChangeOnlyMarks()
    {
        CorvelPackageListModel model;
        const QList<CorvelPackageEntry> entries{entry(QStringLiteral("a"), QStringLiteral("1"), QStringLiteral("1"))};
        model.setEntries(entries, std::nullopt, std::nullopt);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        model.setEntries(entries, QStringLiteral("a"), std::nullopt);
        QCOMPARE(resets.size(), 0);
        QCOMPARE(changes.size(), 1);
        model.setEntries({}, std::nullopt, std::nullopt);
        QCOMPARE(resets.size(), 1);
    }

    void searchRowsAreOneOrTwoLinesHigh()
    {
        ShownList shown;
        shown.view->packageModel()->setResults(
            {result(QStringLiteral("plain"), QString()), result(QStringLiteral("demo"), "1.2.0", QStringLiteral("A demo"))},
            std::nullopt);
        QVERIFY(CorvelTest::waitForWindowExposed(shown.framed.frame.get()));
        const QModelIndex first = shown.view->packageModel()->index(0);
        const QModelIndex second = shown.view->packageModel()->index(1);
        QTRY_COMPARE(shown.view->visualRect(first).height(), CorvelPackageSearchRow::oneLineHeight);
        QCOMPARE(shown.view->visualRect(second).height(), CorvelPackageSearchRow::twoLineHeight);
    }

    // A click on the upgrade button upgrades only; elsewhere it selects;
    // the spinner's place does nothing.
    void clicksOnAnInstalledRow_data()
    {
        QTest::addColumn<bool>("updating");
        QTest::addColumn<bool>("onSlot");
        QTest::addColumn<int>("selects");
        QTest::addColumn<int>("upgrades");
        QTest::newRow("name") << false << false << 1 << 0;
        QTest::newRow("upgrade button") << false << true << 0 << 1;
        QTest::newRow("spinner") << true << true << 0 << 0;
        QTest::newRow("name while updating") << true << false << 1 << 0;
    }
    void clicksOnAnInstalledRow()
    {
        QFETCH(bool, updating);
        QFETCH(bool, onSlot);
        QFETCH(int, selects);
        QFETCH(int, upgrades);
        ShownList shown;
        shown.view->packageModel()->setEntries(
            {entry(QStringLiteral("demo"), QStringLiteral("1.0"), QStringLiteral("1.1"))}, std::nullopt,
            updating ? std::optional<QString>(QStringLiteral("demo")) : std::nullopt);
        QVERIFY(CorvelTest::waitForWindowExposed(shown.framed.frame.get()));
        QSignalSpy selected(shown.view, &CorvelPackageListView::rowClicked);
        QSignalSpy upgraded(shown.view, &CorvelPackageListView::upgradeClicked);
        const QRect row = shown.view->visualRect(shown.view->packageModel()->index(0));
        const QPoint at = onSlot ? CorvelPackageRow::slotRect(row.adjusted(4, 0, -4, 0)).center()
                                 : QPoint(row.left() + 40, row.center().y());
        QTest::mouseClick(shown.view->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(selected.size(), selects);
        QCOMPARE(upgraded.size(), upgrades);
    }

    // The row as drawn: gold latest column and button only when due.
    void drawnRowShowsGoldOnlyForAnUpgrade()
    {
        QImage picture(400, CorvelPackageRow::rowHeight, QImage::Format_ARGB32);
        for (const bool due : {true, false}) {
            picture.fill(ink().palette.canvas);
            QPainter painter(&picture);
            CorvelPackageRow row;
            row.entry = entry(QStringLiteral("requests"), QStringLiteral("2.31.0"),
                              due ? QStringLiteral("2.32.3") : QStringLiteral("2.31.0"));
            row.ink = ink();
            row.paint(painter, picture.rect(), 0);
            painter.end();
            const QRect slot = CorvelPackageRow::slotRect(picture.rect());
            QCOMPARE(shows(picture, slot, ink().palette.gold), due);
            const QRect latest(slot.left() - 6 - 70, 0, 70, picture.height());
            QCOMPARE(shows(picture, latest, ink().palette.gold), due);
        }
    }
};

CORVEL_TEST_CLASS(TestPackageRows)
#include "tst_package_rows.moc"
