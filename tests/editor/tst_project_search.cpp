// Find in files on real temporary projects: what is found, where (line,
// column, snippet), what is skipped, the limits and cancellation.
#include "CorvelTest.h"

#include "CorvelProjectSearchEngine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <functional>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

using namespace CorvelProjectSearchEngine;

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

// `count` occurrences of "needle", one per line.
QByteArray needles(int count)
{
    return QByteArray("x needle\n").repeated(count);
}

// Each match as "line:column:snippet", in report order.
QStringList describe(const CorvelFindReport& report)
{
    QStringList out;
    for (const CorvelFindFile& file : report.files) {
        for (const CorvelFindMatch& match : file.matches) {
            out << QString::number(match.line) + u':' + QString::number(match.column) + u':' + match.snippet;
        }
    }
    return out;
}

QStringList relativePaths(const CorvelFindReport& report)
{
    QStringList out;
    for (const CorvelFindFile& file : report.files) {
        out << file.relativePath;
    }
    return out;
}

QByteArray lineOf(char fill, qsizetype length)
{
    return QByteArray(length, fill);
}


// The report a file-by-file walk gives, step by step as the search is
// described: depth first (the folder pushed last walked first), entries in
// listing order, each file searched with what is left of the allowance, the
// walk stopped after the folder in which a limit was reached. Hidden
// entries, excluded folders, linked folders and binary extensions are
// skipped; a folder that cannot be listed counts as empty. `visited` gets
// the folders in the order they are walked.
CorvelFindReport walkedOneByOne(const QString& query, const QString& root, QStringList* visited = nullptr)
{
    const QRegularExpression expression = literalExpression(query, false, false);
    CorvelFindReport report;
    report.query = query;
    std::vector<QString> stack{root};
    while (!stack.empty() && !report.truncated) {
        const QString folder = stack.back();
        stack.pop_back();
        if (visited) {
            visited->append(folder);
        }
        DIR* listing = ::opendir(QFile::encodeName(folder).constData());
        if (!listing) {
            continue;  // counts as empty, as in the search
        }
        while (const dirent* entry = ::readdir(listing)) {
            if (entry->d_name[0] == '.') {
                continue;
            }
            const QString name = QFile::decodeName(entry->d_name);
            const QString path = folder + u'/' + name;
            const QByteArray encoded = QFile::encodeName(path);
            struct stat info {};
            if (::lstat(encoded.constData(), &info) == 0 && S_ISDIR(info.st_mode)) {
                if (!isExcludedDirectoryName(name)) {
                    stack.push_back(path);
                }
                continue;
            }
            if (S_ISLNK(info.st_mode) && ::stat(encoded.constData(), &info) == 0 && S_ISDIR(info.st_mode)) {
                continue;  // a linked folder is not entered
            }
            if (isBinaryExtension(name)) {
                continue;
            }
            const int allowance = kReportMatchLimit - report.matchCount;
            if (allowance < 1) {
                report.truncated = true;
                break;
            }
            const QUrl url = QUrl::fromLocalFile(path);
            const QList<CorvelFindMatch> matches = searchFile(url, expression, std::min(allowance, kFileMatchLimit));
            if (matches.isEmpty()) {
                continue;
            }
            report.matchCount += int(matches.size());
            report.truncated = matches.size() >= kFileMatchLimit || report.matchCount >= kReportMatchLimit;
            report.files.append({url, url.fileName(), path.mid(root.size() + 1), matches});
        }
        ::closedir(listing);
    }
    const QCollator collator = fileBrowserCollator();
    std::stable_sort(report.files.begin(), report.files.end(), [&collator](const CorvelFindFile& a, const CorvelFindFile& b) {
        return collator.compare(a.relativePath, b.relativePath) < 0;
    });
    return report;
}

// Removes the folder `name` in the folder `parentFD` and all it holds,
// by descriptors, so that paths too long to name are removed too.
void removeTreeAt(int parentFD, const char* name)
{
    const int fd = ::openat(parentFD, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    if (DIR* listing = ::fdopendir(fd)) {
        std::vector<std::pair<std::string, bool>> entries;
        while (const dirent* entry = ::readdir(listing)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
                entries.emplace_back(entry->d_name, entry->d_type == DT_DIR);
            }
        }
        for (const auto& [entryName, isFolder] : entries) {
            if (isFolder) {
                removeTreeAt(fd, entryName.c_str());
            } else {
                ::unlinkat(fd, entryName.c_str(), 0);
            }
        }
        ::closedir(listing);
    } else {
        ::close(fd);
    }
    ::unlinkat(parentFD, name, AT_REMOVEDIR);
}

// The relative paths of the files of a generated project, in the order
// they are written.
QStringList treeFiles(const QString& shape, quint32 seed)
{
    QRandomGenerator random(seed);
    QStringList files;
    if (shape == QLatin1String("nested")) {
        // 2,400 files in 300 folders of 8, nested two deep.
        for (int i = 0; i < 2400; ++i) {
            files << QStringLiteral("p%1/q%2/f%3.py").arg(i / 240).arg(i / 8 % 30).arg(i % 8);
        }
    } else if (shape == QLatin1String("wide")) {
        // 700 folders side by side, 1 to 4 files each.
        for (int folder = 0; folder < 700; ++folder) {
            const int count = 1 + int(random.bounded(4));
            for (int i = 0; i < count; ++i) {
                files << QStringLiteral("w%1/f%2.py").arg(folder).arg(i);
            }
        }
    } else if (shape == QLatin1String("deep")) {
        // A chain 150 folders deep, each level with files and a side folder.
        QString level;
        for (int depth = 0; depth < 150; ++depth) {
            level += QStringLiteral("l%1/").arg(depth);
            for (int i = 0, count = 1 + int(random.bounded(3)); i < count; ++i) {
                files << level + QStringLiteral("f%1.py").arg(i);
            }
            files << level + QStringLiteral("side/s.py") << level + QStringLiteral("side/t.py");
        }
    } else {
        // A random tree: 3 to 5 subfolders in the root, 0 to 5 below, up to 6 deep, 0 to 12 files a
        // folder, now and then a folder of 150 to 400 files; about 3,000
        // files in all.
        std::function<void(const QString&, int)> grow = [&](const QString& folder, int depth) {
            if (files.size() > 3000) {
                return;
            }
            const int count = random.bounded(12) == 0 ? 150 + int(random.bounded(250)) : int(random.bounded(13));
            for (int i = 0; i < count; ++i) {
                files << folder + QStringLiteral("f%1.py").arg(i);
            }
            const int subfolders = depth == 0 ? 3 + int(random.bounded(3)) : depth < 6 ? int(random.bounded(6)) : 0;
            for (int i = 0; i < subfolders; ++i) {
                grow(folder + QStringLiteral("d%1/").arg(i), depth + 1);
            }
        };
        grow(QString(), 0);
    }
    return files;
}

// Entries every walk must skip or treat as the one-by-one walk does, all of
// them holding the query: excluded, hidden and linked folders, a link to
// the project itself, links to a file and to nothing, a FIFO, a binary
// extension and, beyond the longest path a folder can be opened by, a
// folder that cannot be listed. Returns the deep folder's top, to be
// removed by descriptor.
QString addSpecialEntries(const QString& root, const QString& folder)
{
    const QByteArray many = needles(3);
    for (const QString& relative : {QStringLiteral(".git/a.py"), QStringLiteral("node_modules/a.py"),
                                    QStringLiteral("pkg.egg-info/a.py"), QStringLiteral(".corvel-run/a.py"),
                                    QStringLiteral(".hidden/a.py"), QStringLiteral(".hidden.py"),
                                    QStringLiteral("Image.PNG")}) {
        writeFile(folder + u'/' + relative, many);
    }
    writeFile(root + QStringLiteral("/../outside/o.py"), many);
    QFile::link(root + QStringLiteral("/../outside"), folder + QStringLiteral("/linked_folder"));
    QFile::link(root, folder + QStringLiteral("/loop"));
    QFile::link(root + QStringLiteral("/../outside/o.py"), folder + QStringLiteral("/linked.py"));
    QFile::link(folder + QStringLiteral("/gone"), folder + QStringLiteral("/dangling.py"));
    ::mkfifo(QFile::encodeName(folder + QStringLiteral("/pipe.py")).constData(), 0600);

    // Folders of 250-character names: their paths grow past the longest a
    // folder can be opened by, and the ones beyond it are not listed.
    const QString top = folder + QStringLiteral("/long");
    QDir().mkpath(top);
    int fd = ::open(QFile::encodeName(top).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    qsizetype length = top.size();
    const std::string name(250, 'n');
    auto needleAt = [](int folderFD, const std::string& fileName) {
        const int file = ::openat(folderFD, fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (file >= 0) {
            [[maybe_unused]] const ssize_t written = ::write(file, "NEEDLE\n", 7);
            ::close(file);
        }
    };
    while (fd >= 0 && length < PATH_MAX + 300) {
        needleAt(fd, "deep.py");
        if (length + 1 + NAME_MAX >= PATH_MAX && length + 3 <= PATH_MAX) {
            // In the last folder that can be listed, a file whose path is
            // the longest that can be opened and one a byte longer.
            const size_t longest = size_t(PATH_MAX - 2 - length);
            needleAt(fd, std::string(longest, 'e'));
            needleAt(fd, std::string(longest + 1, 'e'));
        }
        ::mkdirat(fd, name.c_str(), 0700);
        const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = next;
        length += qsizetype(name.size()) + 1;
    }
    if (fd >= 0) {
        ::close(fd);
    }
    return top;
}

}  // namespace

class TestProjectSearch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void emptyQueryIsTheEmptyReport()
    {
        QTemporaryDir project;
        writeFile(project.filePath(QStringLiteral("a.py")), "anything\n");
        const CorvelFindReport report = searchProject(QString(), QUrl::fromLocalFile(project.path()), false, false);
        QCOMPARE(report, CorvelFindReport::empty());
        QVERIFY(report.files.isEmpty());
        QCOMPARE(report.matchCount, 0);
    }

    void oneFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("caseSensitive");
        QTest::addColumn<bool>("wholeWord");
        QTest::addColumn<QStringList>("expected");

        const QByteArray words = "id = 1\n(id)\nuid\nid2\nid_x\nid\xc3\xa9\n";
        QTest::newRow("literal dot") << "a.py" << QByteArray("axb\na.b\n") << "a.b" << false << false
                                     << QStringList{"2:1:a.b"};
        QTest::newRow("lone parenthesis") << "a.py" << QByteArray("f(x)\n") << "(" << false << false
                                          << QStringList{"1:2:f(x)"};
        QTest::newRow("whole word") << "a.py" << words << "id" << false << true
                                    << QStringList{"1:1:id = 1", "2:2:(id)"};
        QTest::newRow("not whole word")
            << "a.py" << words << "id" << false << false
            << QStringList{"1:1:id = 1", "2:2:(id)", "3:2:uid", "4:1:id2", "5:1:id_x", QString::fromUtf8("6:1:id\xc3\xa9")};
        QTest::newRow("case folded") << "a.py" << QByteArray("Foo foo FOO\n") << "Foo" << false << false
                                     << QStringList{"1:1:Foo foo FOO", "1:5:Foo foo FOO", "1:9:Foo foo FOO"};
        // Folding pairs letters across the ASCII edge: the Kelvin sign is a k.
        QTest::newRow("folded across ASCII") << "a.py" << QByteArray("ok \xe2\x84\xaa\n") << "K" << false << false
                                             << QStringList{QString::fromUtf8("1:2:ok \xe2\x84\xaa"),
                                                            QString::fromUtf8("1:4:ok \xe2\x84\xaa")};
        // Only the letter beyond ASCII is in the file: nothing may skip it.
        QTest::newRow("Kelvin sign alone") << "a.py" << QByteArray("\xe2\x84\xaa" "ey\n") << "key" << false << false
                                           << QStringList{QString::fromUtf8("1:1:\xe2\x84\xaa" "ey")};
        QTest::newRow("long s alone") << "a.py" << QByteArray("\xc5\xbftop\n") << "STOP" << false << false
                                      << QStringList{QString::fromUtf8("1:1:\xc5\xbftop")};
        QTest::newRow("mixed case both ways") << "a.py" << QByteArray("x = fOo_Bar\n") << "FoO_bAR" << false << false
                                              << QStringList{"1:5:x = fOo_Bar"};
        QTest::newRow("accented query folded") << "a.py" << QByteArray("caf\xc3\xa9 CAF\xc3\x89\n")
                                               << QString::fromUtf8("CAF\xc3\x89") << false << false
                                               << QStringList{QString::fromUtf8("1:1:caf\xc3\xa9 CAF\xc3\x89"),
                                                              QString::fromUtf8("1:6:caf\xc3\xa9 CAF\xc3\x89")};
        QTest::newRow("folded, absent") << "a.py" << QByteArray("F_O_O fo o\n") << "foo" << false << false
                                        << QStringList{};
        QTest::newRow("match case") << "a.py" << QByteArray("foo Foo FOO\n") << "Foo" << true << false
                                    << QStringList{"1:5:foo Foo FOO"};
        QTest::newRow("start of line 3") << "a.py" << QByteArray("x\ny\nfoo\n") << "foo" << false << false
                                         << QStringList{"3:1:foo"};
        QTest::newRow("after accent and emoji")
            << "a.py" << QByteArray("\xc3\xa9\xf0\x9f\x98\x80" "foo\n") << "foo" << false << false
            << QStringList{QString::fromUtf8("1:4:\xc3\xa9\xf0\x9f\x98\x80" "foo")};
        QTest::newRow("CR LF lines") << "a.py" << QByteArray("a\r\nfoo\r\n\r\nb foo\r\n") << "foo" << false << false
                                     << QStringList{"2:1:foo", "4:3:b foo"};
        // Only a line feed ends a line: columns count on past a lone CR and a
        // line separator.
        QTest::newRow("lone CR") << "a.py" << QByteArray("a\rabab\n") << "ab" << false << false
                                 << QStringList{"1:3:a\rabab", "1:5:a\rabab"};
        QTest::newRow("line separator") << "a.py" << QByteArray("x\xe2\x80\xa8" "foo\n") << "foo" << false << false
                                        << QStringList{QString::fromUtf8("1:3:x\xe2\x80\xa8" "foo")};
        QTest::newRow("no overlap") << "a.py" << QByteArray("aaaa\n") << "aa" << false << false
                                    << QStringList{"1:1:aaaa", "1:3:aaaa"};
        QTest::newRow("spaces") << "a.py" << QByteArray("  \nx y\n") << " " << false << false
                                << QStringList{"1:1:", "1:2:", "2:2:x y"};
        QTest::newRow("indentation dropped") << "a.py" << QByteArray("\t    return compute(value)\n") << "compute"
                                             << false << false << QStringList{"1:13:return compute(value)"};
        const QByteArray lead = QByteArray("    ") + lineOf('a', 28) + "0123456789AB" + "target rest";
        QTest::newRow("lead of 12")
            << "a.py" << lead << "target" << false << false
            << QStringList{QString::fromUtf8("1:45:\xe2\x80\xa6" "0123456789ABtarget rest")};
        const QByteArray nearStart = lineOf('b', 14) + "target";
        QTest::newRow("match at 14 keeps the start")
            << "a.py" << nearStart << "target" << false << false << QStringList{"1:15:" + QString::fromLatin1(nearStart)};
        QTest::newRow("cut at 180")
            << "a.py" << QByteArray("target" + lineOf('c', 300)) << "target" << false << false
            << QStringList{"1:1:target" + QString(174, u'c')};
        // Accented letters made of two code points count as one character.
        QByteArray combining = "target";
        for (int i = 0; i < 200; ++i) {
            combining += "e\xcc\x81";
        }
        QString combiningSnippet = QStringLiteral("target");
        for (int i = 0; i < 174; ++i) {
            combiningSnippet += QString::fromUtf8("e\xcc\x81");
        }
        QTest::newRow("cut counts characters")
            << "a.py" << combining << "target" << false << false << QStringList{"1:1:" + combiningSnippet};
        QTest::newRow("invalid UTF-8") << "a.py" << QByteArray("needle \xff\xfe\n") << "needle" << false << false
                                       << QStringList{};

        QByteArray nulAt8191 = lineOf('x', 8191) + '\0' + "\nneedle\n";
        QTest::newRow("NUL at 8,191") << "a.py" << nulAt8191 << "needle" << false << false << QStringList{};
        QByteArray nulAt8192 = lineOf('x', 8192) + '\0' + "\nneedle\n";
        QTest::newRow("NUL at 8,192") << "a.py" << nulAt8192 << "needle" << false << false
                                      << QStringList{"2:1:needle"};
        QByteArray mebibyte = "needle\n" + lineOf('x', 1048576 - 7);
        QTest::newRow("exactly 1 MiB") << "a.py" << mebibyte << "needle" << false << false
                                       << QStringList{"1:1:needle"};
        QTest::newRow("one byte more") << "a.py" << QByteArray(mebibyte + 'x') << "needle" << false << false
                                       << QStringList{};
        QTest::newRow("binary extension") << "Image.PNG" << QByteArray("needle\n") << "needle" << false << false
                                          << QStringList{};
        QTest::newRow("no extension") << "README" << QByteArray("needle\n") << "needle" << false << false
                                      << QStringList{"1:1:needle"};
    }

    void oneFile()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, query);
        QFETCH(bool, caseSensitive);
        QFETCH(bool, wholeWord);
        QFETCH(QStringList, expected);

        QTemporaryDir project;
        const QString path = project.filePath(name);
        writeFile(path, content);
        const CorvelFindReport report =
            searchProject(query, QUrl::fromLocalFile(project.path()), caseSensitive, wholeWord);
        QCOMPARE(describe(report), expected);
        QCOMPARE(report.query, query);
        QCOMPARE(report.matchCount, expected.size());
        QCOMPARE(report.truncated, false);
        if (!expected.isEmpty()) {
            QCOMPARE(report.files.size(), 1);
            const CorvelFindFile& file = report.files.first();
            QCOMPARE(file.url, QUrl::fromLocalFile(path));
            QCOMPARE(file.name, name);
            QCOMPARE(file.relativePath, name);
            for (const CorvelFindMatch& match : file.matches) {
                QCOMPARE(match.id, path + u'#' + QString::number(match.line) + u'#' + QString::number(match.column - 1));
            }
        }
        // The replace's matcher finds exactly these places in the decoded text.
        QStringList again;
        forEachLineMatch(literalExpression(query, caseSensitive, wholeWord), QString::fromUtf8(content),
                         [&again](int line, int offset, int, QStringView) {
                             again << QString::number(line) + u':' + QString::number(offset + 1);
                             return true;
                         });
        QStringList places;
        for (const QString& described : expected) {
            places << described.section(u':', 0, 1);
        }
        if (!expected.isEmpty()) {
            QCOMPARE(again, places);
        }
    }

    void skippedFoldersAndFileOrder()
    {
        QTemporaryDir project;
        const QStringList skipped = {".git/a.py",          "venv/a.py",         ".venv/a.py",
                                     "build.egg-info/a.py", ".corvel-run/a.py", "node_modules/a.py",
                                     "__pycache__/a.py",   ".hidden.py",        "pkg/.mypy_cache/a.py"};
        for (const QString& relative : skipped) {
            writeFile(project.filePath(relative), "needle\n");
        }
        const QStringList listed = {"file10.py", "file2.py", "File1.py", "build/a.py", "pkg/sub/b.py"};
        for (const QString& relative : listed) {
            writeFile(project.filePath(relative), "needle\n");
        }
        // The root given with a trailing slash still gives clean relative paths.
        const CorvelFindReport report =
            searchProject(QStringLiteral("needle"), QUrl::fromLocalFile(project.path() + u'/'), false, false);
        QCOMPARE(relativePaths(report),
                 (QStringList{"build/a.py", "File1.py", "file2.py", "file10.py", "pkg/sub/b.py"}));
        QCOMPARE(report.summary(), QStringLiteral("5 matches in 5 files"));
    }

    void limits_data()
    {
        QTest::addColumn<QList<int>>("rootFiles");       // occurrences per file in the root
        QTest::addColumn<QList<int>>("subfolderFiles");  // one file per subfolder
        QTest::addColumn<int>("matchCount");
        QTest::addColumn<bool>("truncated");
        QTest::addColumn<QList<int>>("perFile");  // sorted

        QTest::newRow("under the limits") << QList<int>{3, 5} << QList<int>{1} << 9 << false << QList<int>{1, 3, 5};
        // The folder that reached a limit is finished, no further folder is.
        QTest::newRow("41 in one file") << QList<int>{41, 3} << QList<int>{1} << 43 << true << QList<int>{3, 40};
        QTest::newRow("exactly 40") << QList<int>{40} << QList<int>{1} << 40 << true << QList<int>{40};
        QTest::newRow("39") << QList<int>{39} << QList<int>{1} << 40 << false << QList<int>{1, 39};
        QTest::newRow("exactly 300") << QList<int>(10, 30) << QList<int>{1} << 300 << true << QList<int>(10, 30);
        QTest::newRow("nine files of 45")
            << QList<int>(9, 45) << QList<int>{1} << 300 << true << QList<int>{20, 40, 40, 40, 40, 40, 40, 40};
        // The limit reached across folders: whole folders in walk order.
        QTest::newRow("300 across folders") << QList<int>{} << QList<int>(20, 20) << 300 << true << QList<int>(15, 20);
        QTest::newRow("cut in a later folder")
            << QList<int>{} << QList<int>(12, 35) << 300 << true << QList<int>{20, 35, 35, 35, 35, 35, 35, 35, 35};
    }

    void limits()
    {
        QFETCH(QList<int>, rootFiles);
        QFETCH(QList<int>, subfolderFiles);
        QFETCH(int, matchCount);
        QFETCH(bool, truncated);
        QFETCH(QList<int>, perFile);

        QTemporaryDir project;
        for (qsizetype i = 0; i < rootFiles.size(); ++i) {
            writeFile(project.filePath(QStringLiteral("r%1.py").arg(i)), needles(rootFiles[i]));
        }
        for (qsizetype i = 0; i < subfolderFiles.size(); ++i) {
            writeFile(project.filePath(QStringLiteral("d%1/s.py").arg(i)), needles(subfolderFiles[i]));
        }
        const CorvelFindReport report =
            searchProject(QStringLiteral("needle"), QUrl::fromLocalFile(project.path()), false, false);
        QCOMPARE(report.matchCount, matchCount);
        QCOMPARE(report.truncated, truncated);
        QList<int> counts;
        int total = 0;
        for (const CorvelFindFile& file : report.files) {
            counts << int(file.matches.size());
            total += int(file.matches.size());
            // A cut file keeps its first matches.
            QCOMPARE(file.matches.last().line, int(file.matches.size()));
        }
        std::sort(counts.begin(), counts.end());
        QCOMPARE(counts, perFile);
        QCOMPARE(total, matchCount);
    }

    void summary_data()
    {
        QTest::addColumn<int>("matches");
        QTest::addColumn<int>("files");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << 0 << 0 << "0 matches in 0 files";
        QTest::newRow("one") << 1 << 1 << "1 match in 1 file";
        QTest::newRow("two in one") << 2 << 1 << "2 matches in 1 file";
        QTest::newRow("41 in two") << 41 << 2 << "41 matches in 2 files";
    }

    void summary()
    {
        QFETCH(int, matches);
        QFETCH(int, files);
        QFETCH(QString, text);
        CorvelFindReport report;
        report.matchCount = matches;
        report.files.resize(files);
        QCOMPARE(report.summary(), text);
    }

    void cancellation_data()
    {
        QTest::addColumn<int>("cancelAtCheck");  // 0: never; -1: the last check
        QTest::newRow("not cancelled") << 0;
        QTest::newRow("before the second folder") << 2;
        QTest::newRow("before the tenth folder") << 10;
        QTest::newRow("before the sort") << -1;
    }

    void cancellation()
    {
        QFETCH(int, cancelAtCheck);
        QTemporaryDir project;
        for (int i = 0; i < 30; ++i) {
            writeFile(project.filePath(QStringLiteral("d%1/a.py").arg(i)), "needle\n");
        }
        writeFile(project.filePath(QStringLiteral("top.py")), "needle\n");
        const QUrl root = QUrl::fromLocalFile(project.path());

        int checks = 0;
        const CorvelFindReport whole =
            searchProject(QStringLiteral("needle"), root, false, false, [&checks] {
                ++checks;
                return false;
            });
        QCOMPARE(whole.files.size(), 31);
        QCOMPARE(checks, 32);  // before each of 31 folders and before the sort

        const int cancelAt = cancelAtCheck < 0 ? checks : cancelAtCheck;
        std::atomic<int> seen = 0;
        std::atomic<bool> flag = false;
        const CorvelFindReport report = searchProject(QStringLiteral("needle"), root, false, false, [&] {
            if (++seen == cancelAt) {
                flag = true;
            }
            return flag.load();
        });
        if (cancelAtCheck == 0) {
            QCOMPARE(report, whole);
        } else {
            QCOMPARE(report, CorvelFindReport::empty());
        }
    }


    // Folders listed and files searched side by side on many threads: the
    // report is the one-by-one walk's for trees deep, wide, nested and
    // random, wherever the limit falls (the first files, a later folder,
    // inside a folder of many files, the folder walked last, nowhere), with
    // the entries a walk must skip or cannot list among them.
    void manyFoldersGiveTheWalksReport_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<int>("matchEvery");       // one file in so many holds matches
        QTest::addColumn<int>("perMatchingFile");  // 0: 1 to 39, at random
        QTest::addColumn<double>("limitFileAt");   // where in the walk a file of 41 is put; < 0: none
        QTest::addColumn<bool>("truncated");
        QTest::newRow("nested, no limit reached") << "nested" << 1u << 97 << 3 << -1.0 << false;
        QTest::newRow("nested, the limit in a later folder") << "nested" << 1u << 7 << 2 << -1.0 << true;
        QTest::newRow("nested, the limit in the first files") << "nested" << 1u << 1 << 5 << -1.0 << true;
        QTest::newRow("nested, a file of 40 in a later folder") << "nested" << 1u << 613 << 41 << -1.0 << true;
        QTest::newRow("wide, no limit reached") << "wide" << 2u << 29 << 2 << -1.0 << false;
        QTest::newRow("wide, the limit at random") << "wide" << 3u << 5 << 0 << -1.0 << true;
        QTest::newRow("wide, a file of 41 in the folder walked last") << "wide" << 4u << 41 << 1 << 1.0 << true;
        QTest::newRow("deep, no limit reached") << "deep" << 5u << 11 << 1 << -1.0 << false;
        QTest::newRow("deep, the limit at random") << "deep" << 6u << 3 << 0 << -1.0 << true;
        QTest::newRow("deep, a file of 41 in the folder walked last") << "deep" << 7u << 0 << 0 << 1.0 << true;
        QTest::newRow("random, no limit reached") << "random" << 8u << 61 << 1 << -1.0 << false;
        QTest::newRow("random, the limit at random") << "random" << 9u << 4 << 0 << -1.0 << true;
        QTest::newRow("random, the limit at random, another tree") << "random" << 10u << 6 << 0 << -1.0 << true;
        QTest::newRow("random, a file of 41 late in the walk") << "random" << 11u << 23 << 1 << 0.9 << true;
        QTest::newRow("random, every file matching") << "random" << 12u << 1 << 0 << -1.0 << true;
    }
    void manyFoldersGiveTheWalksReport()
    {
        QFETCH(QString, shape);
        QFETCH(quint32, seed);
        QFETCH(int, matchEvery);
        QFETCH(int, perMatchingFile);
        QFETCH(double, limitFileAt);
        QFETCH(bool, truncated);
        QTemporaryDir scratch;
        const QString root = QDir::cleanPath(scratch.filePath(QStringLiteral("project")));
        const QStringList files = treeFiles(shape, seed);
        QRandomGenerator random(seed);
        for (qsizetype i = 0; i < files.size(); ++i) {
            const bool matching = matchEvery > 0 && i % matchEvery == matchEvery - 1;
            const int count = perMatchingFile > 0 ? perMatchingFile : 1 + int(random.bounded(39));
            writeFile(root + u'/' + files[i], matching ? needles(count) : QByteArray("x = 1\n"));
        }
        // The special entries in the root and in a folder half-way down the list.
        const QString deepTop = addSpecialEntries(root, root);
        const QString middle = root + u'/' + QFileInfo(files[files.size() / 2]).path();
        const QString middleDeepTop = addSpecialEntries(root, middle);
        const auto removeDeep = qScopeGuard([&] {
            for (const QString& top : {deepTop, middleDeepTop}) {
                const int parent = ::open(QFile::encodeName(QFileInfo(top).path()).constData(), O_RDONLY | O_DIRECTORY);
                removeTreeAt(parent, "long");
                ::close(parent);
            }
        });
        if (limitFileAt >= 0) {
            // Adding a file reorders no folder's listing of its subfolders.
            QStringList visited;
            walkedOneByOne(QStringLiteral("NEEDLE"), root, &visited);
            const qsizetype at = std::min(visited.size() - 1, qsizetype(limitFileAt * double(visited.size())));
            // The last folders walked are the deep folders that cannot be
            // listed: take the last one that can.
            qsizetype folder = at;
            while (folder > 0 && visited[folder].contains(QLatin1String("/long"))) {
                --folder;
            }
            writeFile(visited[folder] + QStringLiteral("/limit.py"), needles(41));
        }

        const CorvelFindReport report = searchProject(QStringLiteral("NEEDLE"), QUrl::fromLocalFile(root), false, false);
        const CorvelFindReport expected = walkedOneByOne(QStringLiteral("NEEDLE"), root);
        QCOMPARE(expected.truncated, truncated);  // the row reaches the limit it names
        QVERIFY(expected.matchCount > 0);
        QCOMPARE(report.matchCount, expected.matchCount);
        QCOMPARE(report.truncated, expected.truncated);
        QCOMPARE(relativePaths(report), relativePaths(expected));
        QCOMPARE(describe(report), describe(expected));
        QCOMPARE(report, expected);
    }

    // Searches at the same time share the engine's pool: one that finds no
    // thread free does its pieces itself and still gives the walk's report,
    // and one cancelled meanwhile gives the empty report.
    void searchesSideBySideEachGiveTheWalksReport()
    {
        QTemporaryDir scratch;
        const QString root = QDir::cleanPath(scratch.filePath(QStringLiteral("project")));
        const QStringList files = treeFiles(QStringLiteral("random"), 13);
        QRandomGenerator random(13);
        for (qsizetype i = 0; i < files.size(); ++i) {
            writeFile(root + u'/' + files[i], i % 5 == 4 ? needles(1 + int(random.bounded(39))) : QByteArray("x = 1\n"));
        }
        const CorvelFindReport expected = walkedOneByOne(QStringLiteral("NEEDLE"), root);
        QVERIFY(expected.truncated);
        const QUrl url = QUrl::fromLocalFile(root);
        QList<QFuture<CorvelFindReport>> searches;
        for (int i = 0; i < 6; ++i) {
            searches << QtConcurrent::run([url] { return searchProject(QStringLiteral("NEEDLE"), url, false, false); });
        }
        std::atomic<int> checks = 0;
        QFuture<CorvelFindReport> cancelled = QtConcurrent::run([url, &checks] {
            // Found nowhere: the whole tree is walked unless cancelled.
            return searchProject(QStringLiteral("nowhere"), url, false, false, [&checks] { return ++checks > 20; });
        });
        for (QFuture<CorvelFindReport>& search : searches) {
            QCOMPARE(search.result(), expected);
        }
        QCOMPARE(cancelled.result(), CorvelFindReport::empty());
    }

    // The byte test that lets a file be skipped undecoded finds exactly what
    // a plain search (of lower-cased copies, when folding) finds, at every
    // place relative to the blocks it compares at once.
    void literalTestFindsWhatAPlainSearchFinds_data()
    {
        QTest::addColumn<QByteArray>("haystack");
        QTest::addColumn<QByteArray>("needle");
        QTest::addColumn<bool>("fold");
        QTest::addColumn<bool>("found");
        QTest::newRow("exact") << QByteArray("def rare_marker_token():") << QByteArray("rare_marker_token") << false << true;
        QTest::newRow("case differs") << QByteArray("RARE_Marker_token") << QByteArray("rare_marker_token") << false << false;
        QTest::newRow("case folded") << QByteArray("RARE_Marker_token") << QByteArray("rare_marker_TOKEN") << true << true;
        QTest::newRow("at the very end") << QByteArray(40, 'x') + "needle" << QByteArray("needle") << false << true;
        QTest::newRow("cut at the end") << QByteArray(40, 'x') + "needl" << QByteArray("needle") << true << false;
        QTest::newRow("one byte") << QByteArray(33, 'a') + "Z" << QByteArray("z") << true << true;
        QTest::newRow("longer than the text") << QByteArray("need") << QByteArray("needle") << false << false;
        QTest::newRow("empty needle") << QByteArray("abc") << QByteArray() << false << true;
        // 0x20 is set only for letters: '@' is not '`', '[' is not '{'.
        QTest::newRow("not letters") << QByteArray(20, '.') + "`a{" << QByteArray("@a[") << true << false;
        QTest::newRow("letters only") << QByteArray(20, '.') + "@A[" << QByteArray("@a[") << true << true;
        QTest::newRow("bytes above ASCII") << QByteArray(30, 'y') + "\xC3\xA9t\xC3\xA9" << QByteArray("\xC3\xA9T\xC3\xA9") << true << true;
        QTest::newRow("first and last agree, middle not") << QByteArray("nxxxxe").repeated(9) << QByteArray("needle") << true << false;
    }
    void literalTestFindsWhatAPlainSearchFinds()
    {
        QFETCH(QByteArray, haystack);
        QFETCH(QByteArray, needle);
        QFETCH(bool, fold);
        QFETCH(bool, found);
        // The same text behind every shift across two blocks of 16.
        for (int shift = 0; shift < 33; ++shift) {
            const QByteArray shifted = QByteArray(shift, '-') + haystack;
            QVERIFY2(containsLiteral(shifted, needle, fold) == found, qPrintable(QString::number(shift)));
        }
        // Random texts of a small alphabet, where near misses are common.
        QRandomGenerator random(17);
        const QByteArray alphabet = needle.isEmpty() ? QByteArray("aB") : needle + needle.toUpper() + "x";
        for (int round = 0; round < 400; ++round) {
            QByteArray text(int(random.bounded(70)), Qt::Uninitialized);
            for (char& byte : text) {
                byte = alphabet[int(random.bounded(int(alphabet.size())))];
            }
            const bool plain = fold ? text.toLower().contains(needle.toLower()) : text.contains(needle);
            QVERIFY2(containsLiteral(text, needle, fold) == plain, text.constData());
        }
    }

    // A FIFO, a link to an endless device and a link back to the project
    // folder: the search neither blocks, nor fills memory, nor loops.
    void specialFilesNeitherHangNorLoop()
    {
        QTemporaryDir project;
        QTemporaryDir outside;
        writeFile(project.filePath(QStringLiteral("real.py")), "needle\n");
        writeFile(outside.filePath(QStringLiteral("linked.py")), "x needle\n");
        writeFile(outside.filePath(QStringLiteral("inner/o.py")), "needle\n");
        QCOMPARE(::mkfifo(QFile::encodeName(project.filePath(QStringLiteral("pipe.py"))).constData(), 0600), 0);
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), project.filePath(QStringLiteral("zero.py"))));
        QVERIFY(QFile::link(project.path(), project.filePath(QStringLiteral("loop"))));
        QVERIFY(QFile::link(outside.filePath(QStringLiteral("inner")), project.filePath(QStringLiteral("away"))));
        QVERIFY(QFile::link(outside.filePath(QStringLiteral("linked.py")), project.filePath(QStringLiteral("linked.py"))));
        QVERIFY(QFile::link(project.filePath(QStringLiteral("gone")), project.filePath(QStringLiteral("dangling.py"))));

        QFuture<CorvelFindReport> future = QtConcurrent::run(
            [root = QUrl::fromLocalFile(project.path())] { return searchProject(QStringLiteral("needle"), root, false, false); });
        QTRY_VERIFY_WITH_TIMEOUT(future.isFinished(), 30000);
        const CorvelFindReport report = future.result();
        QCOMPARE(relativePaths(report), (QStringList{"linked.py", "real.py"}));
        QCOMPARE(describe(report), (QStringList{"1:3:x needle", "1:1:needle"}));
        QCOMPARE(report.truncated, false);
    }
};

CORVEL_TEST_CLASS(TestProjectSearch)
#include "tst_project_search.moc"
