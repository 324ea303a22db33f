// The application-wide set of hidden panels and its stored form.
#include "CorvelTest.h"

#include "CorvelUserDefaults.h"
#include "CorvelWorkspacePanelVisibilityStore.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using Panel = CorvelWorkspacePanelID;
using PanelSet = QSet<CorvelWorkspacePanelID>;
// The tests read and write the raw list under the store's own key, so they check the persisted
// form separately from what the store reports.
const QString kKey = CorvelWorkspacePanelVisibilityStore::defaultsKey;

// The store reads its defaults while it is constructed. Tests that need stored content therefore
// write it before they create the store; a later write would not exercise loading.
class TestPanelVisibilityStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void loading_data();
    void loading();
    void nothingStoredWritesNothing();
    void notAnArrayOfStrings();
    void saveSortsRawValues();
    void projectIsDroppedAtTheNextLaunch();
    void changesAreObserved();
    void sharedUsesTheStandardDefaults();
};

void TestPanelVisibilityStore::loading_data()
{
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QStringList>("hidden");
    // The list left in the defaults once loading is done. It differs from the first column where
    // loading rewrites old entries, and equals it where loading must not write.
    QTest::addColumn<QStringList>("storedAfter");

    // Execution becomes hidden only if console, debug and run were all hidden. With run alone, as
    // in the next row, the old entry is dropped and Execution stays visible.
    QTest::newRow("all three legacy entries")
        << QStringList{"console", "debug", "run", "tests"} << QStringList{"execution", "tests"}
        << QStringList{"execution", "tests"};
    QTest::newRow("some legacy entries keep Execution visible")
        << QStringList{"run", "tests"} << QStringList{"tests"} << QStringList{"tests"};
    QTest::newRow("project is dropped and written back")
        << QStringList{"project", "terminal"} << QStringList{"terminal"} << QStringList{"terminal"};
    QTest::newRow("an unknown name stays stored until the next save")
        << QStringList{"tests", "sidebar"} << QStringList{"tests"} << QStringList{"tests", "sidebar"};
    QTest::newRow("legacy and project together")
        << QStringList{"run", "debug", "console", "project", "ollama"} << QStringList{"execution", "ollama"}
        << QStringList{"execution", "ollama"};
    QTest::newRow("an empty array") << QStringList{} << QStringList{} << QStringList{};
}

void TestPanelVisibilityStore::loading()
{
    QFETCH(QStringList, stored);
    QFETCH(QStringList, hidden);
    QFETCH(QStringList, storedAfter);

    CorvelUserDefaults defaults{QString()};
    defaults.setValue(kKey, stored);
    CorvelWorkspacePanelVisibilityStore store(defaults);

    PanelSet expected;
    for (const QString& name : hidden) {
        // The result is dereferenced unchecked, so names in the "hidden" column must be valid raw
        // values of a panel.
        expected.insert(*Panel::fromRawValue(name));
    }
    QCOMPARE(store.hiddenPanels(), expected);
    QCOMPARE(defaults.stringArray(kKey), storedAfter);
}

void TestPanelVisibilityStore::nothingStoredWritesNothing()
{
    CorvelUserDefaults defaults{QString()};
    // The spy is attached before the store exists, so a write made during construction would be
    // counted.
    QSignalSpy writes(&defaults, &CorvelUserDefaults::valueChanged);
    CorvelWorkspacePanelVisibilityStore store(defaults);
    QVERIFY(store.hiddenPanels().isEmpty());
    QCOMPARE(writes.count(), 0);
    QVERIFY(!defaults.contains(kKey));
}

void TestPanelVisibilityStore::notAnArrayOfStrings()
{
    CorvelUserDefaults defaults{QString()};
    // One element of another type voids the whole array: the valid "tests" entry beside the number
    // is not rescued.
    defaults.setValue(kKey, QVariantList{QStringLiteral("tests"), 3});
    CorvelWorkspacePanelVisibilityStore mixed(defaults);
    QVERIFY(mixed.hiddenPanels().isEmpty());

    // QVariant can convert a single string to a one-element string list, so a lenient read would
    // hide the tests panel here.
    defaults.setValue(kKey, QStringLiteral("tests"));
    CorvelWorkspacePanelVisibilityStore text(defaults);
    QVERIFY(text.hiddenPanels().isEmpty());
}

void TestPanelVisibilityStore::saveSortsRawValues()
{
    CorvelUserDefaults defaults{QString()};
    defaults.setValue(kKey, QStringList{"tests", "sidebar"});
    CorvelWorkspacePanelVisibilityStore store(defaults);
    // QSet has no dependable order. Sorting the names makes the stored list the same for equal
    // sets, and saving replaces the whole list, so the unknown "sidebar" disappears.
    store.setHiddenPanels({Panel::tests, Panel::coverage, Panel::execution});
    store.save();
    QCOMPARE(defaults.stringArray(kKey), QStringList({"coverage", "execution", "tests"}));

    store.setHiddenPanels({});
    store.save();
    QCOMPARE(defaults.stringArray(kKey), QStringList());
    QVERIFY(defaults.contains(kKey));  // an empty set is an empty array, not a missing key
}

void TestPanelVisibilityStore::projectIsDroppedAtTheNextLaunch()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("defaults.json"));
    {
        CorvelUserDefaults defaults(file);
        CorvelWorkspacePanelVisibilityStore store(defaults);
        store.insert(Panel::project);
        store.insert(Panel::terminal);
        store.save();
        // Saving keeps project like any other panel; it is removed when the list is next loaded.
        // The end of this block destroys the first defaults before the file is opened again.
        QCOMPARE(defaults.stringArray(kKey), QStringList({"project", "terminal"}));
    }
    CorvelUserDefaults relaunched(file);
    CorvelWorkspacePanelVisibilityStore store(relaunched);
    QCOMPARE(store.hiddenPanels(), PanelSet({Panel::terminal}));
    // Read through a third object while the second is still alive, so the cleaned list must have
    // reached the file during loading and not at destruction.
    CorvelUserDefaults reread(file);
    QCOMPARE(reread.stringArray(kKey), QStringList({"terminal"}));
}

void TestPanelVisibilityStore::changesAreObserved()
{
    CorvelUserDefaults defaults{QString()};
    CorvelWorkspacePanelVisibilityStore store(defaults);
    QSignalSpy changed(&store, &CorvelWorkspacePanelVisibilityStore::hiddenPanelsChanged);
    store.insert(Panel::ollama);
    store.insert(Panel::ollama);
    store.remove(Panel::tests);
    store.remove(Panel::ollama);
    // Four calls but two changes: the second insertion of ollama and the removal of tests, which
    // was not hidden, leave the set as it was and emit nothing.
    QCOMPARE(changed.count(), 2);
    // Nothing is stored until save().
    QVERIFY(!defaults.contains(kKey));
}

void TestPanelVisibilityStore::sharedUsesTheStandardDefaults()
{
    // This has to precede the first call of shared() in the process, because the single instance
    // loads once, when it is created.
    CorvelUserDefaults::standard().setValue(kKey, QStringList{"gitLog"});
    CorvelWorkspacePanelVisibilityStore& shared = CorvelWorkspacePanelVisibilityStore::shared();
    QCOMPARE(&shared, &CorvelWorkspacePanelVisibilityStore::shared());
    QCOMPARE(shared.hiddenPanels(), PanelSet({Panel::gitLog}));
}

CORVEL_TEST_CLASS(TestPanelVisibilityStore)
#include "tst_panel_visibility_store.moc"
