/*
 * Checks how the navigation palette finds, scores and orders its entries, without a window. The
 * scoring, path and icon tests call static functions on made-up names, while the ordering tests
 * hand file URLs to a palette model and read back its filtered items. The walk tests build real
 * folders and call the search engine's enumeration directly. One test joins these parts: a query
 * is set first, a load runs in the background, and the capped list that comes in is filtered by
 * that query.
 */
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelNavigationPaletteModel.h"
#include "CorvelProjectSearchEngine.h"
#include "CorvelTest.h"
#include "PaletteTestSupport.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using PaletteTest::fileItem;

// Scores, ties and the file walk of the navigation palette.
class TestNavigationPaletteMatching : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A lower score ranks higher. The rows fit these bands: 0 for an equal title, 2 plus the
    // characters left over for a title prefix, 20 plus the index for a title substring, 60 plus
    // the index for a detail substring, and 120 plus the skipped characters for a match in order.
    // "main" in "main.py" leaves 3 characters over, hence 5.
    void scores_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("score");  // -1: no match
        const QString decomposed = QStringLiteral("e\u0301_main.py");  // é as e and a combining accent
        QTest::newRow("equal title") << "main" << "main" << "main" << 0;
        QTest::newRow("prefix, case and spaces ignored") << "main.py" << "src/main.py" << "  Main " << 5;
        QTest::newRow("substring after one character") << "xmain.py" << "xmain.py" << "main" << 21;
        QTest::newRow("prefix of a long title scores more than a substring")
            << "main_with_a_very_long_name_here.py" << "main_with_a_very_long_name_here.py" << "main" << 32;
        QTest::newRow("in the detail only") << "x.py" << "pkg/util/x.py" << "util" << 64;
        // In "src/main.py" the letters m, n, p and y are reached after skipping 4, 2, 1 and 0
        // characters, 7 in all, hence 127.
        QTest::newRow("in order in the detail") << "main.py" << "src/main.py" << "mnpy" << 127;
        QTest::newRow("in order counts the skip before the first") << "b.py" << "zz/a/b.py" << "ab" << 124;
        // The y is the last character of the detail, so no p can follow it.
        QTest::newRow("characters missing in order") << "main.py" << "src/main.py" << "ypm" << -1;
        QTest::newRow("a character absent") << "main.py" << "src/main.py" << "mq" << -1;
        QTest::newRow("in order looks at the detail, not the title") << "abc" << "x" << "ac" << -1;
        // Characters are graphemes, not code units.
        QTest::newRow("substring after a combined character") << decomposed << decomposed << "main" << 22;
        // The emoji takes two UTF-16 code units but counts as one character, so the index is 1 and
        // the score 21; code units would give 22.
        QTest::newRow("substring after an emoji") << "🐍snake.py" << "🐍snake.py" << "snake" << 21;
        QTest::newRow("prefix of a title with an emoji") << "snake🐍.py" << "snake🐍.py" << "snake" << 6;
        QTest::newRow("detail substring after an emoji") << "x.py" << "🐍/util/x.py" << "util" << 62;
        QTest::newRow("in order over an emoji") << "b.py" << "🐍/a/b.py" << "ab" << 123;
        QTest::newRow("an emoji query in order") << "b.py" << "🐍/a/🐍b.py" << "🐍🐍" << 123;
    }

    void scores()
    {
        QFETCH(QString, title);
        QFETCH(QString, detail);
        QFETCH(QString, query);
        QFETCH(int, score);
        // No match comes back as an empty optional, which the comparison turns into -1; the
        // matching rows have scores from 0 up.
        const std::optional<int> got = CorvelNavigationPaletteModel::matchScore(fileItem(title, detail), query);
        QCOMPARE(got.value_or(-1), score);
    }

    // The list after a query: by score, ties by detail in file-browser
    // order (digits as numbers, case ignored), equal ones in load order.
    void ordering_data()
    {
        QTest::addColumn<QStringList>("details");  // load order; the title is the last component
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("tie broken by detail") << QStringList{"b/util.py", "a/util.py"} << "util"
                                              << QStringList{"a/util.py", "b/util.py"};
        // The title is x.py in all three, so the scores tie and the detail decides. Compared as
        // plain text, file10 would come before file9.
        QTest::newRow("digits compared as numbers") << QStringList{"file10/x.py", "file9/x.py", "file100/x.py"} << "x"
                                                    << QStringList{"file9/x.py", "file10/x.py", "file100/x.py"};
        QTest::newRow("case ignored") << QStringList{"B/x.py", "a/x.py", "c/x.py"} << "x.py"
                                      << QStringList{"a/x.py", "B/x.py", "c/x.py"};
        // A/x.py and a/x.py compare equal once case is ignored, so it takes a stable sort to keep
        // them as loaded.
        QTest::newRow("equal details keep load order")
            << QStringList{"A/x.py", "a/x.py", "b/x.py"} << "x" << QStringList{"A/x.py", "a/x.py", "b/x.py"};
        // In load order the scores are 21, 5 and 0, so the folder letters have no say.
        QTest::newRow("score before detail") << QStringList{"a/xmain.py", "z/main.py", "m/main"} << "main"
                                             << QStringList{"m/main", "z/main.py", "a/xmain.py"};
        QTest::newRow("unmatched left out") << QStringList{"a/one.py", "b/two.py"} << "two" << QStringList{"b/two.py"};
        QTest::newRow("spaces only list everything in load order")
            << QStringList{"z.py", "a.py"} << "   " << QStringList{"z.py", "a.py"};
    }

    void ordering()
    {
        QFETCH(QStringList, details);
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        QTemporaryDir folder;
        CorvelNativeWorkspaceModel workspace(QUrl::fromLocalFile(folder.path()));
        CorvelNavigationPaletteModel palette(workspace, CorvelNavigationPaletteMode::file);
        QList<QUrl> urls;
        for (const QString& detail : details) {
            // No file is written: the model takes the URLs as given, and the detail is the path
            // below the project folder.
            urls.append(QUrl::fromLocalFile(folder.path() + u'/' + detail));
        }
        palette.setFileItems(urls);
        palette.setQuery(query);
        QStringList shown;
        for (const CorvelNavigationPaletteItem& item : palette.filteredItems()) {
            shown.append(item.detail);
        }
        QCOMPARE(shown, expected);
    }

    // Every keystroke returns the selection to the first row, also when
    // the selected item is still listed; a load does too.
    void selectionResets()
    {
        QTemporaryDir folder;
        CorvelNativeWorkspaceModel workspace(QUrl::fromLocalFile(folder.path()));
        CorvelNavigationPaletteModel palette(workspace, CorvelNavigationPaletteMode::file);
        palette.setFileItems({QUrl::fromLocalFile(folder.filePath("a1.py")), QUrl::fromLocalFile(folder.filePath("a2.py")),
                              QUrl::fromLocalFile(folder.filePath("a3.py"))});
        // The third item still matches "a" and could keep index 2, so the reset to 0 does not come
        // from the list getting shorter.
        palette.setSelectedIndex(2);
        palette.setQuery(QStringLiteral("a"));
        QCOMPARE(palette.selectedIndex(), 0);
        QCOMPARE(palette.filteredCount(), 3);
        palette.setSelectedIndex(2);
        // The query "a" is still set and one item is left, for which index 2 would lie past the
        // end.
        palette.setFileItems({QUrl::fromLocalFile(folder.filePath("a4.py"))});
        QCOMPARE(palette.selectedIndex(), 0);
    }

    void detailPaths_data()
    {
        QTest::addColumn<QString>("project");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("detail");
        QTest::newRow("inside") << "/p/proj" << "/p/proj/src/a.py" << "src/a.py";
        QTest::newRow("cleaned first") << "/p/proj/" << "/p/proj/./src/../a.py" << "a.py";
        // /p/project/a.py begins with the text /p/proj, so a plain prefix test would take it for a
        // file inside. The match has to end at a path separator.
        QTest::newRow("sibling with the same start") << "/p/proj" << "/p/project/a.py" << "/p/project/a.py";
        QTest::newRow("outside") << "/p/proj" << "/elsewhere/a.py" << "/elsewhere/a.py";
    }

    void detailPaths()
    {
        QFETCH(QString, project);
        QFETCH(QString, file);
        QFETCH(QString, detail);
        QCOMPARE(CorvelNavigationPaletteModel::detailPath(QUrl::fromLocalFile(project), QUrl::fromLocalFile(file)),
                 detail);
    }

    void icons_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("icon");
        const QString code = QStringLiteral("chevron.left.forwardslash.chevron.right");
        QTest::newRow("py") << "a.py" << code;
        QTest::newRow("PYW upper case") << "a.PYW" << code;
        QTest::newRow("pyi") << "a.pyi" << code;
        QTest::newRow("md") << "a.md" << "doc.richtext";
        QTest::newRow("markdown") << "a.markdown" << "doc.richtext";
        QTest::newRow("json") << "a.json" << "curlybraces";
        QTest::newRow("other") << "a.txt" << "doc";
        // A name without a suffix takes the same icon as one with an unknown suffix.
        QTest::newRow("none") << "Makefile" << "doc";
    }

    void icons()
    {
        QFETCH(QString, name);
        QFETCH(QString, icon);
        QCOMPARE(CorvelNavigationPaletteModel::fileIconName(QUrl::fromLocalFile(QStringLiteral("/p/") + name)), icon);
    }

    // At most 5,000 files, sorted as a file browser sorts them.
    void walkCap_data()
    {
        QTest::addColumn<int>("files");
        QTest::addColumn<int>("listed");
        QTest::newRow("below") << 4999 << 4999;
        QTest::newRow("at") << 5000 << 5000;
        // Three files too many: the walk returns as many as the limit rather than failing or
        // listing them all.
        QTest::newRow("above") << 5003 << 5000;
    }

    void walkCap()
    {
        QFETCH(int, files);
        QFETCH(int, listed);
        QTemporaryDir folder;
        for (int i = 0; i < files; ++i) {
            // Spread over folders so the walk stops in the middle of one.
            QDir().mkpath(folder.filePath(QString::number(i % 7)));
            // The remainder gives the folders 0 to 6 with about 714 files each; file 5002, for
            // example, becomes 4/f5002.py.
            QFile file(folder.filePath(QStringLiteral("%1/f%2.py").arg(i % 7).arg(i)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const QList<QUrl> urls = CorvelProjectSearchEngine::enumerateProjectFiles(
            QUrl::fromLocalFile(folder.path()), CorvelNavigationPaletteModel::fileLimit);
        QCOMPARE(urls.size(), listed);
        QCollator collator = CorvelProjectSearchEngine::fileBrowserCollator();
        for (qsizetype i = 1; i < urls.size(); ++i) {
            // Neighbours are judged by the engine's own collator, so the list is held to the same
            // order that the engine offers to its callers.
            QVERIFY2(collator.compare(urls[i - 1].path(), urls[i].path()) <= 0, qPrintable(urls[i].path()));
        }
        // This one comes first in file-browser order, so it has to survive the cap. The lookup
        // also needs the walk to return URLs below the folder path as it was passed in.
        QVERIFY(urls.contains(QUrl::fromLocalFile(folder.filePath(QStringLiteral("0/f0.py")))));
    }

    // What the walk lists: regular files only, no hidden entries, no
    // excluded or linked folders.
    void walkEntries()
    {
        QTemporaryDir folder;
        const auto write = [&](const QString& relative) { PaletteTest::writeFile(folder.filePath(relative)); };
        write(QStringLiteral("main.py"));
        write(QStringLiteral("pkg/file10.py"));
        write(QStringLiteral("pkg/file9.py"));
        write(QStringLiteral("pkg/README"));
        write(QStringLiteral(".hidden.py"));
        write(QStringLiteral(".config/x.py"));
        for (const char* excluded : {".git", ".venv", "venv", "__pycache__", "node_modules", ".build", ".mypy_cache",
                                     ".pytest_cache", ".corvel", ".corvel-run", "pkg.egg-info"}) {
            write(QString::fromLatin1(excluded) + QStringLiteral("/inside.py"));
        }
        // A named pipe with the name of a source file: the suffix alone must not be enough to list
        // it, and opening a pipe for reading can block until a writer appears.
        QVERIFY(::mkfifo(QFile::encodeName(folder.filePath(QStringLiteral("pipe.py"))).constData(), 0600) == 0);
        // A link to a regular file is listed under its own name, as the expected list shows.
        QVERIFY(QFile::link(folder.filePath(QStringLiteral("main.py")), folder.filePath(QStringLiteral("linked.py"))));
        // This link leads back to the project folder. A walk that followed it would come through
        // the same files again and again.
        QVERIFY(QFile::link(folder.path(), folder.filePath(QStringLiteral("loop"))));
        // The target does not exist, so there is no regular file behind this link.
        QVERIFY(QFile::link(folder.filePath(QStringLiteral("missing.py")), folder.filePath(QStringLiteral("dangling.py"))));

        // The limit of 100 is far above the five expected entries, so it cannot hide one that
        // should have been left out.
        const QList<QUrl> urls = CorvelProjectSearchEngine::enumerateProjectFiles(QUrl::fromLocalFile(folder.path()), 100);
        QStringList relative;
        for (const QUrl& url : urls) {
            relative.append(CorvelNavigationPaletteModel::detailPath(QUrl::fromLocalFile(folder.path()), url));
        }
        // file9 before file10 shows digits compared as numbers, and README after both shows case
        // ignored. By character codes both pairs would stand the other way round.
        QCOMPARE(relative, (QStringList{"linked.py", "main.py", "pkg/file9.py", "pkg/file10.py", "pkg/README"}));
    }

    void walkCancelled()
    {
        QTemporaryDir folder;
        PaletteTest::writeFile(folder.filePath(QStringLiteral("main.py")));
        // Cancelled from the first question on: the result is empty, although main.py is there and
        // the limit has room for it.
        QCOMPARE(CorvelProjectSearchEngine::enumerateProjectFiles(QUrl::fromLocalFile(folder.path()), 10,
                                                                  [] { return true; }),
                 QList<QUrl>{});
    }

    // Without a file in the editor symbol mode has nothing, at once.
    void symbolModeWithoutAFile()
    {
        QTemporaryDir folder;
        CorvelNativeWorkspaceModel workspace(QUrl::fromLocalFile(folder.path()));
        CorvelNavigationPaletteModel palette(workspace, CorvelNavigationPaletteMode::symbol);
        // No event loop runs before the checks, so loading() has to be false as soon as
        // loadItems() returns.
        palette.loadItems();
        QVERIFY(!palette.loading());
        QVERIFY(palette.items().isEmpty());
        QCOMPARE(palette.filteredCount(), 0);
        QCOMPARE(palette.emptyText(), QStringLiteral("No items available."));
        palette.openSelected();  // nothing to open: stays as it is
        QCOMPARE(workspace.selectedFileURL(), std::nullopt);
    }

    // File mode lists through the walk, off the UI thread, at most 5,000.
    void fileModeLoadsCappedList()
    {
        QTemporaryDir folder;
        for (int i = 0; i < 5002; ++i) {
            QFile file(folder.filePath(QStringLiteral("m%1.py").arg(i)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        CorvelNativeWorkspaceModel workspace(QUrl::fromLocalFile(folder.path()));
        CorvelNavigationPaletteModel palette(workspace, CorvelNavigationPaletteMode::file);
        QSignalSpy loading(&palette, &CorvelNavigationPaletteModel::loadingChanged);
        // Set before the load, when there is nothing to filter yet. The names all start with m and
        // case is ignored, so the whole capped list has to match later.
        palette.setQuery(QStringLiteral("M"));
        palette.loadItems();
        // No event loop has run since loadItems(), so a list delivered from another thread cannot
        // have come in yet.
        QVERIFY(palette.loading());
        QTRY_VERIFY_WITH_TIMEOUT(!palette.loading(), 20000);
        QCOMPARE(palette.items().size(), CorvelNavigationPaletteModel::fileLimit);
        // The query typed while loading applies to what came in.
        QCOMPARE(palette.filteredCount(), CorvelNavigationPaletteModel::fileLimit);
        // One change when loading starts and one when it ends.
        QCOMPARE(loading.size(), 2);
    }
};

CORVEL_TEST_CLASS(TestNavigationPaletteMatching)
#include "tst_navigation_palette_matching.moc"
