// The project tree: order, exclusions, links and loops, the filter, the
// path helpers and what a rebuild refreshes.
#include "CorvelNativeWorkspaceModelTestAccess.h"
#include "CorvelTest.h"

#include "CorvelGitController.h"
#include "CorvelProjectTreeBuilder.h"
#include "WorkspaceTestSupport.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTest>

#include <climits>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using Model = CorvelNativeWorkspaceModel;

namespace {

// An unlisted folder and an empty one both give an empty list here, so a test that must tell them
// apart checks children itself.
QStringList names(const std::optional<QList<CorvelFileNode>>& children)
{
    QStringList result;
    for (const CorvelFileNode& node : children.value_or(QList<CorvelFileNode>())) {
        result.append(node.name());
    }
    return result;
}

// The pointer leads into the node's own list, so it is valid only while that node lives unchanged.
// It is null both for an unlisted folder and for a name that is not there.
const CorvelFileNode* childNamed(const CorvelFileNode& node, const QString& name)
{
    if (!node.children) {
        return nullptr;
    }
    for (const CorvelFileNode& child : *node.children) {
        if (child.name() == name) {
            return &child;
        }
    }
    return nullptr;
}

// Counts the node itself and everything below it: a folder with one file gives 2, an unlisted
// folder 1.
qint64 nodeCount(const CorvelFileNode& node)
{
    qint64 count = 1;
    for (const CorvelFileNode& child : node.children.value_or(QList<CorvelFileNode>())) {
        count += nodeCount(child);
    }
    return count;
}

// The target is stored as plain text and need not exist. A relative target is resolved from the
// folder that holds the link, so "." means that folder and not the working directory.
void link(const QString& target, const QString& at)
{
    QCOMPARE(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0);
}

// A node and what is below it on one line: a folder's name ends in "/",
// followed by its listed entries in braces; an unlisted folder has none.
QString shape(const CorvelFileNode& node)
{
    QString text = node.name();
    if (node.isDirectory) {
        text += u'/';
    }
    // A list that is set but empty still gets braces, so "empty/{}" was read and found empty,
    // while "here/" was not descended into.
    if (node.children) {
        QStringList entries;
        for (const CorvelFileNode& child : *node.children) {
            entries.append(shape(child));
        }
        text += u'{' + entries.join(u' ') + u'}';
    }
    return text;
}

}  // namespace

// The tests make real files and links in a fixture folder and compare the resulting tree. Some go
// through the model, which adds the filter, the git state and the reload counter; others call the
// builder directly, where a start path and a starting depth can be chosen. Throughout, children
// without a value means "not listed", which differs from an empty list.
class TestWorkspaceTree : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void orderAndExclusions()
    {
        WorkspaceFixture fixture;
        // The names come in near pairs: ".git" and ".github", "build.egg-info" and "egg-info",
        // "file10.py" and "file2.py". The first two pairs test where exclusion ends, the last that
        // numbers sort by value.
        for (const QString& file : {QStringLiteral("file10.py"), QStringLiteral("file2.py"), QStringLiteral("B.py"),
                                    QStringLiteral("a.py"), QStringLiteral(".env"), QStringLiteral(".DS_Store"),
                                    QStringLiteral("src/app.py"), QStringLiteral(".git/HEAD"), QStringLiteral(".github/ci.yml"),
                                    QStringLiteral("build.egg-info/PKG-INFO"), QStringLiteral("egg-info/x"),
                                    QStringLiteral("node_modules/m/index.js"), QStringLiteral("pkg/__pycache__/a.pyc")}) {
            fixture.write(file, "x");
        }
        const auto model = fixture.makeModel();
        const CorvelFileNode& root = model->tree().roots.first();
        QVERIFY(root.isDirectory);
        // Folders first, then files, each in the file browser's order.
        QCOMPARE(names(root.children),
                 (QStringList{QStringLiteral(".git"), QStringLiteral(".github"), QStringLiteral("build.egg-info"),
                              QStringLiteral("egg-info"), QStringLiteral("node_modules"), QStringLiteral("pkg"),
                              QStringLiteral("src"), QStringLiteral(".env"), QStringLiteral("a.py"), QStringLiteral("B.py"),
                              QStringLiteral("file2.py"), QStringLiteral("file10.py")}));
        // Excluded folders stay visible as folders; only their content is left out, which shows as
        // a missing list and not as an empty one.
        for (const QString& excluded : {QStringLiteral(".git"), QStringLiteral("build.egg-info"), QStringLiteral("node_modules")}) {
            const CorvelFileNode* node = childNamed(root, excluded);
            QVERIFY(node->isDirectory);
            QVERIFY2(!node->children, qPrintable(excluded));
        }
        // ".github" only begins like an excluded name, and "egg-info" lacks the dot and the part
        // before it, so both are listed as usual.
        QCOMPARE(names(childNamed(root, QStringLiteral(".github"))->children), QStringList{QStringLiteral("ci.yml")});
        QCOMPARE(names(childNamed(root, QStringLiteral("egg-info"))->children), QStringList{QStringLiteral("x")});
        QVERIFY(!childNamed(*childNamed(root, QStringLiteral("pkg")), QStringLiteral("__pycache__"))->children);
        QVERIFY(!childNamed(root, QStringLiteral("a.py"))->children);

        // The rebuild's other effects.
        QVERIFY(CorvelNativeWorkspaceModelTestAccess::knownDirectoryDates(*model).contains(model->projectURL()));
        QVERIFY(model->git().state().gitStatusNeedsRefresh);
        QVERIFY(fixture.versionControl->statusRefreshes >= 1);  // ".git" is there
        const int generation = model->git().gitStatusGeneration();
        model->reloadProjectTree();
        // Checked before waiting for the tree, so the new generation must be set within the reload
        // call itself and not when the build ends.
        QCOMPARE(model->git().gitStatusGeneration(), generation + 1);
        WorkspaceFixture::waitForTree(*model);
        // One for the tree that makeModel() delivered and one for the reload above.
        QCOMPARE(model->tree().treeReloadToken, 2);
    }

    void testFilesAreCounted()
    {
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("tests/test_a.py"), "def test_a(): pass\n");
        fixture.write(QStringLiteral("tests/test_b.py"), "def test_b(): pass\n");
        const auto model = fixture.makeModel();
        QCOMPARE(model->tree().projectTestFileCount, 2);
    }

    // A path with nothing behind it gives a node that looks like a file, not an error, so callers
    // can use the result without a special case.
    void missingProjectFolder()
    {
        const CorvelFileNode node = CorvelProjectTreeBuilder::build(QStringLiteral("/nonexistent/project"));
        QVERIFY(!node.isDirectory);
        QVERIFY(!node.children);
    }

    void linksAreFollowedButNeverLoop()
    {
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("lib/mod.py"), "x");
        fixture.write(QStringLiteral("zsrc/deep/m.py"), "x");
        // Two links to "." once gave about 2^18 subtrees and froze the window.
        link(QStringLiteral("."), fixture.path(QStringLiteral("here")));
        link(QStringLiteral("."), fixture.path(QStringLiteral("again")));
        // In name order the builder meets this link before the real folder. Listing whichever
        // comes first would put the content under "asrc" and leave "zsrc" bare.
        link(fixture.path(QStringLiteral("zsrc")), fixture.path(QStringLiteral("asrc")));  // sorts before its target
        // Resolved from zsrc/deep, "../.." is the project folder, so this link leads back to the
        // root of the build.
        link(QStringLiteral("../.."), fixture.path(QStringLiteral("zsrc/deep/up")));
        // The target does not exist yet, which symlink() accepts; the next line creates it before
        // the build reads the link.
        link(fixture.root() + QStringLiteral("/outside"), fixture.path(QStringLiteral("external")));
        WorkspaceFixture::writeAt(fixture.root() + QStringLiteral("/outside/o.py"), "x");

        QElapsedTimer timer;
        timer.start();
        const CorvelFileNode root = CorvelProjectTreeBuilder::build(fixture.projectPath());
        QVERIFY(timer.elapsed() < CorvelTest::scaled(5000));
        // The expected tree has 12 nodes: the root, lib with mod.py, zsrc with deep, m.py and up,
        // the links here, again and asrc, and external with o.py. The bound leaves room but
        // catches any repeated subtree.
        QVERIFY(nodeCount(root) < 30);

        for (const QString& loop : {QStringLiteral("here"), QStringLiteral("again"), QStringLiteral("asrc")}) {
            const CorvelFileNode* node = childNamed(root, loop);
            // The node is tested first, so a link missing from the tree fails with its name
            // instead of dereferencing null.
            QVERIFY2(node && node->isDirectory && !node->children, qPrintable(loop));
        }
        // The real folder keeps its content although a link to it sorts first.
        const CorvelFileNode* zsrc = childNamed(root, QStringLiteral("zsrc"));
        QCOMPARE(names(zsrc->children), QStringList{QStringLiteral("deep")});
        const CorvelFileNode* up = childNamed(*childNamed(*zsrc, QStringLiteral("deep")), QStringLiteral("up"));
        // A link to a folder above it stays a folder in the tree, but without a list, which is
        // what ends the loop.
        QVERIFY(up->isDirectory && !up->children);
        // A link to a folder seen nowhere else is listed.
        QCOMPARE(names(childNamed(root, QStringLiteral("external"))->children), QStringList{QStringLiteral("o.py")});
    }

    void depthLimit()
    {
        WorkspaceFixture fixture;
        QString deep;
        // Builds "/d1/d2/.../d20", two folders deeper than the limit, so the walk below ends
        // because of the limit and not because the chain runs out.
        for (int depth = 1; depth <= 20; ++depth) {
            deep += QStringLiteral("/d%1").arg(depth);
        }
        fixture.write(deep.mid(1) + QStringLiteral("/leaf.py"), "x");
        CorvelFileNode node = CorvelProjectTreeBuilder::build(fixture.projectPath());
        int depth = 0;
        // The root is depth 0 and each step goes one folder down, so the count at the end is the
        // depth of the last node reached.
        while (node.children && !node.children->isEmpty()) {
            node = node.children->first();
            ++depth;
        }
        // Listed below depth 18 only: the folder at depth 18 has no children list.
        QCOMPARE(depth, 18);
        // The walk ended at a folder without a list, d18, and not at the leaf file or at an empty
        // folder.
        QVERIFY(node.isDirectory);
        QVERIFY(!node.children);
    }

    // Folders whose paths are longer than the system's path limit (names
    // of 250 characters, 17 deep) are listed with their content, not shown
    // as empty.
    void foldersBeyondThePathLimit()
    {
        WorkspaceFixture fixture;
        // One name of 250 bytes is still allowed by common file systems; it is the sum of the
        // names that passes the path limit.
        const QByteArray name(250, 'n');
        // The open folders, the project's first: the chain is made and
        // removed by names relative to them, as no path reaches its bottom.
        std::vector<int> folders{
            ::open(QFile::encodeName(fixture.projectPath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
        // Set before the first check, so a failed check, which returns early, still removes the
        // chain. It is declared after the fixture and therefore runs before the fixture is
        // destroyed.
        const auto removeChain = qScopeGuard([&] {
            ::unlinkat(folders.back(), "leaf.py", 0);
            // Goes from the deepest folder up, since a folder must be empty to be removed and its
            // parent's descriptor must still be open. Index 0 is the project folder, which is only
            // closed.
            for (std::size_t i = folders.size(); i-- > 0;) {
                ::close(folders[i]);
                if (i > 0) {
                    ::unlinkat(folders[i - 1], name.constData(), AT_REMOVEDIR);
                }
            }
        });
        QVERIFY(folders.back() >= 0);
        for (int depth = 1; depth <= 17; ++depth) {
            QCOMPARE(::mkdirat(folders.back(), name.constData(), 0700), 0);
            // Stored before it is checked: if the open fails, the last entry is -1, and the guard
            // can still remove the new folder through its parent's descriptor.
            folders.push_back(::openat(folders.back(), name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            QVERIFY(folders.back() >= 0);
        }
        const int leaf = ::openat(folders.back(), "leaf.py", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(leaf >= 0);
        ::close(leaf);
        // Each level adds 250 bytes and a slash, so 17 levels give 4,267, more than Linux's 4,096
        // even before the project path is added.
        QVERIFY(fixture.projectPath().size() + 17 * 251 > PATH_MAX);

        CorvelFileNode node = CorvelProjectTreeBuilder::build(fixture.projectPath());
        for (int depth = 1; depth <= 17; ++depth) {
            QVERIFY2(node.children && node.children->size() == 1, qPrintable(QString::number(depth)));
            node = node.children->first();
        }
        // The last folder is at depth 17, one above the limit of 18, so its file must still be
        // listed.
        QCOMPARE(names(node.children), QStringList{QStringLiteral("leaf.py")});
    }

    // A build from any node at any depth: order, names not descended into,
    // the depth limit and links. Items: "dir/" an empty folder, "a -> b" a
    // link at a to b, anything else a file.
    void buildFileNode_data()
    {
        // An empty start means the project folder. The depth is the one the start node is taken to
        // have, not the number of levels to list.
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("depth");
        QTest::addColumn<QString>("expected");
        const QString chain = QStringLiteral("a/b/c/d.py");
        QTest::newRow("folders first, numbers by value")
            << QStringList{QStringLiteral("file10.py"), QStringLiteral("file2.py"), QStringLiteral("b/x.py"),
                           QStringLiteral("a.py"), QStringLiteral("C.py")}
            << QString() << 0 << QStringLiteral("Project/{b/{x.py} a.py C.py file2.py file10.py}");
        // Such names compare equal without case, so a second rule has to order them: lower case
        // goes before upper case, whatever order the directory returns.
        QTest::newRow("names equal but for case keep one order")
            << QStringList{QStringLiteral("README.md"), QStringLiteral("readme.md"), QStringLiteral("Readme.md")}
            << QString() << 0 << QStringLiteral("Project/{readme.md Readme.md README.md}");
        // "pkg.EGG-INFO" is descended into because its case differs from the excluded ending. The
        // .DS_Store files vanish at both levels, while .gitignore stays.
        QTest::newRow("excluded names, case-sensitive; .DS_Store only hidden one left out")
            << QStringList{QStringLiteral(".git/HEAD"), QStringLiteral("node_modules/m.js"),
                           QStringLiteral("pkg.egg-info/PKG-INFO"), QStringLiteral("pkg.EGG-INFO/PKG-INFO"),
                           QStringLiteral(".corvel-run/out"), QStringLiteral("src/__pycache__/a.pyc"),
                           QStringLiteral(".DS_Store"), QStringLiteral("src/.DS_Store"), QStringLiteral(".gitignore")}
            << QString() << 0
            << QStringLiteral("Project/{.corvel-run/ .git/ node_modules/ pkg.egg-info/ pkg.EGG-INFO/{PKG-INFO} "
                              "src/{__pycache__/} .gitignore}");
        // Exclusion is not applied to the folder at depth 0, so a project whose own folder has an
        // excluded name can still be shown. The next row starts at the same folder at depth 1 and
        // gets no list.
        QTest::newRow("an excluded name at depth 0 is listed")
            << QStringList{QStringLiteral(".venv/lib/site.py")} << QStringLiteral(".venv") << 0
            << QStringLiteral(".venv/{lib/{site.py}}");
        QTest::newRow("an excluded name at depth 1 is not")
            << QStringList{QStringLiteral(".venv/lib/site.py")} << QStringLiteral(".venv") << 1
            << QStringLiteral(".venv/");
        // Here a is at depth 16 and b at 17, both listed; c is at 18 and is not, so d.py never
        // shows.
        QTest::newRow("depth 16 lists two levels") << QStringList{chain} << QStringLiteral("a") << 16
                                                   << QStringLiteral("a/{b/{c/}}");
        QTest::newRow("depth 17 lists one level") << QStringList{chain} << QStringLiteral("a") << 17
                                                  << QStringLiteral("a/{b/}");
        QTest::newRow("depth 18 lists none") << QStringList{chain} << QStringLiteral("a") << 18 << QStringLiteral("a/");
        QTest::newRow("a file") << QStringList{chain} << QStringLiteral("a/b/c/d.py") << 3 << QStringLiteral("d.py");
        // The name comes from the path alone, and without a folder behind it there is no trailing
        // slash.
        QTest::newRow("nothing there") << QStringList{} << QStringLiteral("gone") << 1 << QStringLiteral("gone");
        // A link that cannot be resolved sorts among the files, after the folder, although "gone"
        // would follow "empty" by name as well.
        QTest::newRow("a link to nothing is a file")
            << QStringList{QStringLiteral("gone -> missing"), QStringLiteral("empty/")} << QString() << 0
            << QStringLiteral("Project/{empty/{} gone}");
        // Two links to "." once gave about 2^18 subtrees; a build that starts
        // deeper keeps each real folder listed once as well.
        QTest::newRow("links to . at depth 0")
            << QStringList{QStringLiteral("here -> ."), QStringLiteral("again -> ."), QStringLiteral("m.py")}
            << QString() << 0 << QStringLiteral("Project/{again/ here/ m.py}");
        // Both links resolve to pkg, the start folder itself, so the start must count as already
        // listed at any depth.
        QTest::newRow("links to . at depth 5")
            << QStringList{QStringLiteral("pkg/here -> ."), QStringLiteral("pkg/again -> ."), QStringLiteral("pkg/m.py")}
            << QStringLiteral("pkg") << 5 << QStringLiteral("pkg/{again/ here/ m.py}");
        // From pkg/sub, "../.." is the project folder, which lies outside this build's start and
        // is therefore listed once. Inside it pkg turns up again and stays unlisted, which stops
        // the loop there.
        QTest::newRow("a link to an outer folder")
            << QStringList{QStringLiteral("pkg/sub/up -> ../.."), QStringLiteral("top.py")} << QStringLiteral("pkg")
            << 1 << QStringLiteral("pkg/{sub/{up/{pkg/ top.py}}}");
    }

    void buildFileNode()
    {
        QFETCH(QStringList, items);
        QFETCH(QString, start);
        QFETCH(int, depth);
        QFETCH(QString, expected);
        WorkspaceFixture fixture;
        for (const QString& item : items) {
            const qsizetype arrow = item.indexOf(QLatin1String(" -> "));
            if (arrow >= 0) {
                // Making a link does not create its parent folder, so "pkg/here -> ." needs pkg
                // made first when no earlier item did so.
                QDir().mkpath(QFileInfo(fixture.path(item.left(arrow))).path());
                // The separator is four characters long. What follows it is passed on unchanged,
                // so "../.." stays relative to the link.
                link(item.mid(arrow + 4), fixture.path(item.left(arrow)));
            } else if (item.endsWith(u'/')) {
                QVERIFY(QDir().mkpath(fixture.path(item)));
            } else {
                fixture.write(item, "x");
            }
        }
        const QString path = start.isEmpty() ? fixture.projectPath() : fixture.path(start);
        QCOMPARE(shape(CorvelProjectTreeBuilder::buildFileNode(path, depth)), expected);
    }

    void filter_data()
    {
        // top holds the names expected directly under the project root, docs those under the first
        // of them.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("top");
        QTest::addColumn<QStringList>("docs");
        // Upper-case text finds "readme.md", so case is ignored; docs does not match but stays as
        // the way to the file, without guide.md.
        QTest::newRow("file match keeps its path") << QStringLiteral("READ") << QStringList{QStringLiteral("docs")}
                                                   << QStringList{QStringLiteral("readme.md")};
        // "guide.md" does not contain the text; it is kept because its folder matches.
        QTest::newRow("folder match keeps everything") << QStringLiteral("doc") << QStringList{QStringLiteral("docs")}
                                                       << QStringList{QStringLiteral("guide.md"), QStringLiteral("readme.md")};
        QTest::newRow("nothing") << QStringLiteral("zzz") << QStringList{} << QStringList{};
    }

    void filter()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, top);
        QFETCH(QStringList, docs);
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("docs/readme.md"), "x");
        fixture.write(QStringLiteral("docs/guide.md"), "x");
        fixture.write(QStringLiteral("src/app.py"), "x");
        const auto model = fixture.makeModel();
        QCOMPARE(model->filteredRoots(), model->tree().roots);  // no text: the tree itself
        model->updateTree([&](CorvelWorkspaceTreeState& tree) { tree.searchText = text; });
        const QList<CorvelFileNode> filtered = model->filteredRoots();
        // With no match even the project root is dropped, so there is no first root to look into.
        if (top.isEmpty()) {
            QVERIFY(filtered.isEmpty());
            return;
        }
        QCOMPARE(names(filtered.first().children), top);
        QCOMPARE(names(filtered.first().children->first().children), docs);
    }

    void insideTest_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("inside");
        // A folder counts as inside itself, and a slash at the end of either path makes no
        // difference.
        QTest::newRow("itself") << QStringLiteral("/p") << QStringLiteral("/p/") << true;
        // "/p/ab" begins with the text "/p/a" but is a different folder, so a plain prefix
        // comparison would be wrong here.
        QTest::newRow("prefix sibling") << QStringLiteral("/p/ab") << QStringLiteral("/p/a") << false;
        QTest::newRow("child") << QStringLiteral("/p/a/b") << QStringLiteral("/p/a") << true;
        // The path is cleaned before it is compared: "/p/a/../b" is "/p/b".
        QTest::newRow("dot-dot out") << QStringLiteral("/p/a/../b") << QStringLiteral("/p/a") << false;
    }

    void insideTest()
    {
        QFETCH(QString, path);
        QFETCH(QString, folder);
        QFETCH(bool, inside);
        QCOMPARE(CorvelWorkspaceFiles::isInside(QUrl::fromLocalFile(path), QUrl::fromLocalFile(folder)), inside);
    }

    void realPathsAndEntries()
    {
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("target/file.py"), "x");
        link(fixture.path(QStringLiteral("target")), fixture.path(QStringLiteral("alias")));
        // The expected path comes from the builder's own function, so both realPath functions must
        // agree on where the alias leads.
        const QString real = CorvelProjectTreeBuilder::realPath(fixture.path(QStringLiteral("target/file.py")));
        QCOMPARE(CorvelWorkspaceFiles::realPath(fixture.url(QStringLiteral("alias/file.py"))), real);
        // Nothing exists at this path, and it comes back as it was given instead of empty.
        QCOMPARE(CorvelWorkspaceFiles::realPath(fixture.url(QStringLiteral("none.py"))), fixture.path(QStringLiteral("none.py")));

        // Paths longer than 1,024 bytes resolve too (Linux allows 4,096).
        QString longPath = fixture.path(QStringLiteral("long"));
        // Each step adds 101 characters, so the path ends below 1,601: past 1,024, well under
        // 4,096, and with every single name short enough to create.
        while (longPath.size() < 1500) {
            longPath += QStringLiteral("/") + QString(100, u'n');
        }
        WorkspaceFixture::writeAt(longPath + QStringLiteral("/f.py"), "x");
        const QString linkToLong = fixture.path(QStringLiteral("toLong"));
        link(longPath, linkToLong);
        // The link is in the middle of the path, not at its end, and the file name must follow the
        // resolved folder.
        QCOMPARE(CorvelWorkspaceFiles::realPath(QUrl::fromLocalFile(linkToLong + QStringLiteral("/f.py"))),
                 CorvelProjectTreeBuilder::realPath(longPath) + QStringLiteral("/f.py"));

        QCOMPARE(CorvelWorkspaceFiles::directoryEntries(fixture.url(QStringLiteral("target"))),
                 QList<QUrl>{fixture.url(QStringLiteral("target/file.py"))});
        // A file and a missing folder both give an empty list, so the caller cannot tell them from
        // an empty folder by the result.
        QVERIFY(CorvelWorkspaceFiles::directoryEntries(fixture.url(QStringLiteral("target/file.py"))).isEmpty());
        QVERIFY(CorvelWorkspaceFiles::directoryEntries(fixture.url(QStringLiteral("missing"))).isEmpty());
        // Neither path exists in the fixture, so the name alone decides; "x.egg-info" has the
        // excluded ending, "egg-info" does not.
        QVERIFY(CorvelProjectTreeBuilder::isExcluded(fixture.url(QStringLiteral("x.egg-info"))));
        QVERIFY(!CorvelProjectTreeBuilder::isExcluded(fixture.url(QStringLiteral("egg-info"))));
    }
};

CORVEL_TEST_CLASS(TestWorkspaceTree)
#include "tst_workspace_tree.moc"
