// Paging, indexing and saving files too large to edit whole.
#include "CorvelTest.h"
#include "CorvelTestFiles.h"

#include "CorvelLargeFileDocument.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

#include <sys/stat.h>
#include <sys/time.h>
#include <sys/types.h>
#include <unistd.h>

using Doc = CorvelLargeFileDocument;
using DocPtr = std::shared_ptr<const CorvelLargeFileDocument>;
using Kind = CorvelLargeFileDocumentError::Kind;

namespace {

constexpr qint64 MiB = 1048576;

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() && file.flush();
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// `count` lines "line <n>" each ending in a line feed.
QByteArray numberedLines(int count, const QByteArray& ending = "\n")
{
    QByteArray bytes;
    for (int i = 1; i <= count; ++i) {
        bytes += "line " + QByteArray::number(i) + ending;
    }
    return bytes;
}

// Lines of `width` bytes of three-byte characters (€) plus a line feed, so
// that a cut at a fixed byte offset falls inside a character.
QByteArray euroLines(int count, int characters)
{
    QByteArray line;
    for (int i = 0; i < characters; ++i) {
        line += "\xE2\x82\xAC";
    }
    line += '\n';
    return line.repeated(count);
}

class Fixture {
public:
    DocPtr open(const QByteArray& bytes, const QString& name = QStringLiteral("big.txt"))
    {
        m_path = m_dir.filePath(name);
        QFile file(m_path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            return nullptr;
        }
        file.close();
        auto document = Doc::open(QUrl::fromLocalFile(m_path));
        return document ? *document : nullptr;
    }
    const QString& path() const { return m_path; }
    QString dir() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

}  // namespace

class TestLargeFileDocument : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void smallFiles_data();
    void smallFiles();
    void byteOrderMarkIsKept();
    void pagesOfShortLines();
    void checkpointsAndLookups();
    void indexMatchesAPlainScan();
    void oneLineLongerThanAPage();
    void longLinesAreCutAtTheLastLineFeed();
    void carriageReturnsBelongToTheirLine();
    void previousPage();
    void previousPageCutByTheCapDecodes();
    void previousPageInsideOneLongLineDecodes();
    void invalidUtf8AndBadRanges();
    void savingAPage();
    void failedSaveLeavesNothingBehind();
    void outsideChangesAreNotOverwritten_data();
    void outsideChangesAreNotOverwritten();
    void pagesNotValidUtf8DecodeOnlyWhenAsked();
    void onlyRegularFilesAreRead();
    void fileTruncatedByAnotherProgram();
    void loadsOnAWorkerThread();
    void lastPageBeforeTheLinesAreCounted_data();
    void lastPageBeforeTheLinesAreCounted();
    void lastPageReadsOnlyTheEnd();
    void lastPageOfAChangedFileIsNotNumbered_data();
    void lastPageOfAChangedFileIsNotNumbered();
};

void TestLargeFileDocument::smallFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("lineCount");
    QTest::addColumn<qint64>("endLine");

    QTest::newRow("empty") << QByteArray() << qint64(1) << qint64(1);
    QTest::newRow("a, b, each ending a line") << QByteArray("a\nb\n") << qint64(3) << qint64(2);
    QTest::newRow("without the last line feed") << QByteArray("a\nb") << qint64(2) << qint64(2);
    QTest::newRow("one line feed") << QByteArray("\n") << qint64(2) << qint64(1);
}

void TestLargeFileDocument::smallFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, lineCount);
    QFETCH(qint64, endLine);

    Fixture fixture;
    const DocPtr doc = fixture.open(bytes);
    QVERIFY(doc);
    QCOMPARE(doc->lineCount(), lineCount);
    QCOMPARE(doc->checkpoints(), (std::vector<Doc::Checkpoint>{{1, 0}}));
    const auto page = doc->page(0);
    QVERIFY(page);
    QCOMPARE(page->startByte, 0);
    QCOMPARE(page->endByte, bytes.size());
    QCOMPARE(page->startLine, 1);
    QCOMPARE(page->endLine, endLine);
    QCOMPARE(page->text, QString::fromUtf8(bytes));
}

void TestLargeFileDocument::byteOrderMarkIsKept()
{
    // A page saved back must keep the mark: it is text of the page, not dropped.
    Fixture fixture;
    const DocPtr doc = fixture.open(QByteArray("\xEF\xBB\xBFprint(1)\n"));
    QVERIFY(doc);
    const auto page = doc->page(0);
    QVERIFY(page);
    QCOMPARE(page->text, QString(QChar(0xFEFF)) + QStringLiteral("print(1)\n"));
    QVERIFY(doc->save(page->text, page->startByte, page->endByte, doc->url()));
    QCOMPARE(readAll(fixture.path()), QByteArray("\xEF\xBB\xBFprint(1)\n"));
}

void TestLargeFileDocument::pagesOfShortLines()
{
    Fixture fixture;
    const QByteArray bytes = numberedLines(2500);
    const DocPtr doc = fixture.open(bytes);
    QVERIFY(doc);
    QCOMPARE(doc->lineCount(), 2501);

    QList<std::pair<qint64, qint64>> lines;
    qint64 start = 0;
    while (start < doc->size()) {
        const auto page = doc->page(start);
        QVERIFY(page);
        QCOMPARE(page->startByte, start);
        lines.append({page->startLine, page->endLine});
        start = page->endByte;
    }
    QCOMPARE(lines, (QList<std::pair<qint64, qint64>>{{1, 1000}, {1001, 2000}, {2001, 2500}}));
    QCOMPARE(start, bytes.size());
    // The page text starts and ends on line boundaries.
    QVERIFY(doc->page(doc->byteOffset(1001))->text.startsWith(QStringLiteral("line 1001\n")));
}

void TestLargeFileDocument::checkpointsAndLookups()
{
    Fixture fixture;
    const QByteArray bytes = numberedLines(10000);
    const DocPtr doc = fixture.open(bytes);
    QVERIFY(doc);

    const QList<QByteArray> lines = bytes.split('\n');
    auto startOf = [&](int line) {
        qint64 offset = 0;
        for (int i = 0; i < line - 1; ++i) {
            offset += lines.at(i).size() + 1;
        }
        return offset;
    };
    QCOMPARE(doc->checkpoints(), (std::vector<Doc::Checkpoint>{{1, 0}, {4097, startOf(4097)}, {8193, startOf(8193)}}));
    QCOMPARE(doc->byteOffset(4097), doc->checkpoints().at(1).byte);
    QCOMPARE(doc->byteOffset(5000), startOf(5000));
    QCOMPARE(doc->byteOffset(10001), bytes.size());  // the empty last line
    QCOMPARE(doc->byteOffset(10002), bytes.size());
    QCOMPARE(doc->byteOffset(0), 0);
    QCOMPARE(doc->byteOffset(-5), 0);
    QCOMPARE(doc->lineNumber(startOf(8193) - 1), 8192);
    QCOMPARE(doc->lineNumber(startOf(8193)), 8193);
    QCOMPARE(doc->lineNumber(bytes.size()), 10001);
}

void TestLargeFileDocument::indexMatchesAPlainScan()
{
    // Random line lengths over some 24 MB (enough for the index to be built
    // by several threads), with a long run of empty lines in the middle.
    QRandomGenerator random(20240611);
    QByteArray bytes;
    bytes.reserve(25 * MiB);
    for (int i = 0; i < 120000; ++i) {
        bytes += QByteArray(random.bounded(0, 400), 'x');
        bytes += '\n';
        if (i == 60000) {
            bytes += QByteArray(20000, '\n');
        }
    }
    bytes += "tail";
    Fixture fixture;
    const DocPtr doc = fixture.open(bytes);
    QVERIFY(doc);

    std::vector<qint64> lineStarts{0};  // lineStarts[n - 1]: first byte of line n
    std::vector<Doc::Checkpoint> expected{{1, 0}};
    for (qint64 i = 0; i < bytes.size(); ++i) {
        if (bytes.at(i) == '\n') {
            lineStarts.push_back(i + 1);
            const qint64 line = qint64(lineStarts.size());
            if ((line - 1) % 4096 == 0) {
                expected.push_back({line, i + 1});
            }
        }
    }
    QCOMPARE(doc->lineCount(), qint64(lineStarts.size()));
    QCOMPARE(doc->checkpoints(), expected);
    for (int sample = 0; sample < 500; ++sample) {
        const qint64 offset = random.bounded(bytes.size() + 1);
        const qint64 line = std::upper_bound(lineStarts.begin(), lineStarts.end(), offset) - lineStarts.begin();
        QCOMPARE(doc->lineNumber(offset), line);
        QCOMPARE(doc->byteOffset(line), lineStarts[size_t(line - 1)]);
    }
    QCOMPARE(doc->byteOffset(doc->lineCount()), lineStarts.back());
}

void TestLargeFileDocument::oneLineLongerThanAPage()
{
    Fixture fixture;
    const QByteArray bytes = euroLines(1, 3 * MiB / 3).chopped(1);  // 3 MiB, no line feed
    const DocPtr doc = fixture.open(bytes);
    QVERIFY(doc);

    const auto first = doc->page(0);
    QVERIFY(first);
    // 1 MiB is not a multiple of 3: the page ends at the last character start before it.
    QCOMPARE(first->endByte, MiB - MiB % 3);
    QCOMPARE(first->startLine, 1);
    QCOMPARE(first->endLine, 1);
    QCOMPARE(first->text.size(), MiB / 3);
    const auto second = doc->page(first->endByte);
    QVERIFY(second);
    QCOMPARE(second->startByte, first->endByte);
    QCOMPARE(second->startLine, 1);
}

void TestLargeFileDocument::longLinesAreCutAtTheLastLineFeed()
{
    Fixture fixture;
    const QByteArray bytes = euroLines(700, 682);  // 2,047 bytes a line
    const DocPtr doc = fixture.open(bytes);
    QVERIFY(doc);
    const auto page = doc->page(0);
    QVERIFY(page);
    QCOMPARE(page->endByte, (MiB / 2047) * 2047);
    QCOMPARE(page->endLine, MiB / 2047);  // 512 lines
    QVERIFY(page->text.endsWith(u'\n'));
}

void TestLargeFileDocument::carriageReturnsBelongToTheirLine()
{
    Fixture fixture;
    const DocPtr doc = fixture.open(numberedLines(1500, "\r\n"));
    QVERIFY(doc);
    QCOMPARE(doc->lineCount(), 1501);
    const auto page = doc->page(0);
    QVERIFY(page);
    QCOMPARE(page->endLine, 1000);
    QVERIFY(page->text.endsWith(QStringLiteral("line 1000\r\n")));
    QCOMPARE(doc->lineNumber(page->endByte), 1001);
}

void TestLargeFileDocument::previousPage()
{
    Fixture fixture;
    const DocPtr doc = fixture.open(numberedLines(3000));
    QVERIFY(doc);
    const qint64 shown = doc->byteOffset(1500);
    const auto previous = doc->previousPage(shown, 1500);
    QVERIFY(previous && *previous);
    QCOMPARE((*previous)->startLine, 500);
    QCOMPARE((*previous)->startByte, doc->byteOffset(500));
    QCOMPARE((*previous)->endByte, shown);
    QCOMPARE((*previous)->endLine, 1499);

    const auto beforeFirst = doc->previousPage(0, 1);
    QVERIFY(beforeFirst);
    QVERIFY(!*beforeFirst);
    // Within the first thousand lines, the previous page starts the file.
    QCOMPARE((*doc->previousPage(doc->byteOffset(300), 300))->startByte, 0);
}

void TestLargeFileDocument::previousPageCutByTheCapDecodes()
{
    // A thousand lines of 2 KiB do not fit in 1 MiB: the cap ends the
    // previous page, which must still end on a line start and decode.
    Fixture fixture;
    // 2,047 bytes a line: a cut 1 MiB after a line start falls inside a character.
    const DocPtr doc = fixture.open(euroLines(3000, 682));
    QVERIFY(doc);
    const qint64 shown = doc->byteOffset(1500);
    const auto previous = doc->previousPage(shown, 1500);
    QVERIFY2(previous, previous ? "" : qPrintable(previous.error().message()));
    QVERIFY(*previous);
    const Doc::Page& page = **previous;
    QCOMPARE(page.startLine, 500);
    QVERIFY(page.endByte <= page.startByte + MiB);
    QCOMPARE(page.endByte, page.startByte + (MiB / 2047) * 2047);
    QVERIFY(page.text.endsWith(u'\n'));
    // Paging back again from there keeps working.
    QVERIFY(doc->previousPage(page.startByte, page.startLine).has_value());
}

void TestLargeFileDocument::previousPageInsideOneLongLineDecodes()
{
    Fixture fixture;
    const DocPtr doc = fixture.open(euroLines(1, 4 * MiB / 3));
    QVERIFY(doc);
    // Page forward to the third page, then back.
    qint64 start = 0;
    for (int i = 0; i < 2; ++i) {
        start = doc->page(start)->endByte;
    }
    const auto previous = doc->previousPage(start, doc->lineNumber(start));
    QVERIFY2(previous, previous ? "" : qPrintable(previous.error().message()));
    QVERIFY(*previous);
    QCOMPARE((*previous)->startByte, 0);
    QCOMPARE((*previous)->endByte, MiB - MiB % 3);
}

void TestLargeFileDocument::invalidUtf8AndBadRanges()
{
    Fixture fixture;
    const DocPtr doc = fixture.open(QByteArray("ok\n\xFF\xFE broken\n"));
    QVERIFY(doc);
    const auto broken = doc->page(0);
    QVERIFY(!broken);
    QCOMPARE(broken.error().kind(), Kind::inapplicableStringEncoding);
    QCOMPARE(toCorvelError(broken.error()).code(), 261);
    QVERIFY(doc->page(0, 3));  // the first line alone is fine

    // A split character with the caller's end is refused, not repaired.
    const DocPtr euro = fixture.open(euroLines(1, 4), QStringLiteral("euro.txt"));
    QCOMPARE(euro->page(0, 4).error().kind(), Kind::inapplicableStringEncoding);

    for (const auto& [start, end] : QList<std::pair<qint64, std::optional<qint64>>>{
             {-1, std::nullopt}, {doc->size() + 1, std::nullopt}, {3, 2}, {0, doc->size() + 1}}) {
        const auto page = doc->page(start, end);
        QVERIFY(!page);
        QCOMPARE(toCorvelError(page.error()).code(), 259);
    }
}

void TestLargeFileDocument::savingAPage()
{
    Fixture fixture;
    const QByteArray bytes = numberedLines(3000);
    const DocPtr doc = fixture.open(bytes);
    QVERIFY(doc);
    QVERIFY(QFile::setPermissions(fixture.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));

    const auto page = doc->page(doc->byteOffset(1001));
    QVERIFY(page);
    const QString edited = page->text + QStringLiteral("0123456789");
    QVERIFY(doc->save(edited, page->startByte, page->endByte, doc->url()));

    const QByteArray saved = readAll(fixture.path());
    QCOMPARE(saved.size(), bytes.size() + 10);
    QCOMPARE(saved.left(page->startByte), bytes.left(page->startByte));
    QCOMPARE(saved.mid(page->startByte, edited.size()), edited.toUtf8());
    QCOMPARE(saved.mid(page->startByte + edited.size()), bytes.mid(page->endByte));
    QCOMPARE(QFile::permissions(fixture.path()),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadUser |
                 QFileDevice::WriteUser);
    // The old document still reads the bytes it was built from.
    QCOMPARE(doc->page(page->startByte)->text, page->text);
    QCOMPARE(QDir(fixture.dir()).entryList(QDir::Files | QDir::Hidden), QStringList({"big.txt"}));

    // Save As to a new file, and a range past the end.
    const QUrl copy = QUrl::fromLocalFile(fixture.dir() + QStringLiteral("/copy.txt"));
    QVERIFY(doc->save(QString(), 0, doc->size(), copy));
    QCOMPARE(readAll(copy.toLocalFile()), QByteArray());
    const auto beyond = doc->save(QStringLiteral("x"), 0, doc->size() + 1, doc->url());
    QVERIFY(!beyond);
    QCOMPARE(toCorvelError(beyond.error()).code(), 259);
    QCOMPARE(readAll(fixture.path()), saved);
}

void TestLargeFileDocument::outsideChangesAreNotOverwritten_data()
{
    QTest::addColumn<bool>("replaced");  // renamed into place, else rewritten in place
    QTest::addColumn<QByteArray>("outside");
    QTest::newRow("rewritten in place, same size") << false << QByteArray("line 9\nline X\n");
    QTest::newRow("rewritten in place, longer") << false << QByteArray("changed by another program\n");
    QTest::newRow("another file renamed over it") << true << QByteArray("line 1\nline 2\n");
}

void TestLargeFileDocument::outsideChangesAreNotOverwritten()
{
    QFETCH(bool, replaced);
    QFETCH(QByteArray, outside);
    Fixture fixture;
    const DocPtr doc = fixture.open(QByteArray("line 1\nline 2\n"));
    QVERIFY(doc);
    const auto page = doc->page(0);
    QVERIFY(page);
    // A file renamed over it is another inode (the document still holds the
    // old one open); a rewrite in place gets a later time below, whatever
    // the file system's resolution.
    if (replaced) {
        const QString other = fixture.dir() + QStringLiteral("/other.txt");
        QFile file(other);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(outside);
        file.close();
        QVERIFY(::rename(QFile::encodeName(other).constData(), QFile::encodeName(fixture.path()).constData()) == 0);
    } else {
        QFile file(fixture.path());
        QVERIFY(file.open(QIODevice::ReadWrite));
        file.write(outside);
        file.resize(outside.size());
        file.close();
        struct timeval times[2];
        ::gettimeofday(&times[0], nullptr);
        times[0].tv_sec += 5;
        times[1] = times[0];
        QCOMPARE(::utimes(QFile::encodeName(fixture.path()).constData(), times), 0);
    }
    QVERIFY(!doc->isUnchangedOnDisk());
    const auto saved = doc->save(QStringLiteral("mine\n"), page->startByte, page->endByte, doc->url());
    QVERIFY(!saved);
    QCOMPARE(saved.error().kind(), Kind::changedOnDisk);
    QCOMPARE(toCorvelError(saved.error()).code(), 512);
    QCOMPARE(readAll(fixture.path()), outside);
    QCOMPARE(QDir(fixture.dir()).entryList(QDir::Files | QDir::Hidden), QStringList({"big.txt"}));
}

void TestLargeFileDocument::pagesNotValidUtf8DecodeOnlyWhenAsked()
{
    Fixture fixture;
    const DocPtr doc = fixture.open(QByteArray("caf\xE9\nok\n"));
    QVERIFY(doc);
    QCOMPARE(doc->page(0).error().kind(), Kind::inapplicableStringEncoding);
    const auto shown = doc->page(0, std::nullopt, Doc::Decoding::replacing);
    QVERIFY(shown);
    QVERIFY(shown->hasReplacements);
    QCOMPARE(shown->text, QStringLiteral("caf\uFFFD\nok\n"));
    QVERIFY(!doc->page(0, 2, Doc::Decoding::replacing)->hasReplacements);

    // The end read first decodes the same way, and keeps the mark once numbered.
    const QUrl url = QUrl::fromLocalFile(fixture.path());
    const auto strictEnd = Doc::lastPage(url);
    QVERIFY(!strictEnd);
    QCOMPARE(strictEnd.error().kind(), Kind::inapplicableStringEncoding);
    const auto end = Doc::lastPage(url, Doc::Decoding::replacing);
    QVERIFY(end);
    QVERIFY(end->page.hasReplacements);
    QCOMPARE(end->page.text, QStringLiteral("caf\uFFFD\nok\n"));
    const std::optional<Doc::Page> numbered = doc->numbered(*end);
    QVERIFY(numbered);
    QCOMPARE(*numbered, *shown);
}

void TestLargeFileDocument::failedSaveLeavesNothingBehind()
{
    Fixture fixture;
    const DocPtr doc = fixture.open(numberedLines(10));
    QVERIFY(doc);

    // The target is a folder: the replacement fails after the temporary file was written.
    const QString folder = fixture.dir() + QStringLiteral("/folder");
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/inside")));
    const auto intoFolder = doc->save(QStringLiteral("x"), 0, 2, QUrl::fromLocalFile(folder));
    QVERIFY(!intoFolder);
    QCOMPARE(intoFolder.error().kind(), Kind::fileSystem);
    QCOMPARE(QDir(fixture.dir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList({"big.txt", "folder"}));

    // No folder to hold the temporary file.
    const auto nowhere = doc->save(QStringLiteral("x"), 0, 2, QUrl::fromLocalFile(fixture.dir() + QStringLiteral("/no/such/file.txt")));
    QVERIFY(!nowhere);
    QCOMPARE(toCorvelError(nowhere.error()).code(), 513);
}

void TestLargeFileDocument::onlyRegularFilesAreRead()
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    TestFifo pipe(fifo);
    QVERIFY(pipe.made());

    // Opening and reading a file's end first refuse the same files, as quickly.
    const auto refusesAllButRegularFiles = [&](auto read) {
        QElapsedTimer timer;
        timer.start();
        // Would block until the FIFO's late writer came if it were opened for reading.
        QVERIFY(!read(QUrl::fromLocalFile(fifo)));
        QVERIFY(timer.elapsed() < CorvelTest::scaled(TestFifo::answerWithinMs));
        QVERIFY(!read(QUrl::fromLocalFile(QStringLiteral("/dev/zero"))));
        QVERIFY(!read(QUrl::fromLocalFile(dir.path())));
        const auto missing = read(QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing.txt"))));
        QVERIFY(!missing);
        QCOMPARE(toCorvelError(missing.error()).code(), CorvelError::FileReadNoSuchFile);
    };
    refusesAllButRegularFiles([](const QUrl& url) { return Doc::open(url); });
    if (QTest::currentTestFailed())
        return;
    refusesAllButRegularFiles([](const QUrl& url) { return Doc::lastPage(url); });
}

void TestLargeFileDocument::fileTruncatedByAnotherProgram()
{
    // Another program cuts the file while it is shown: pages past the new end
    // are errors and saving fails, the process is not killed by a bus error.
    Fixture fixture;
    const DocPtr document = fixture.open(numberedLines(300000));
    QVERIFY(document);
    QVERIFY(::truncate(QFile::encodeName(fixture.path()).constData(), 1000) == 0);
    const auto late = document->page(document->checkpoints().at(10).byte);
    QVERIFY(!late);
    QCOMPARE(late.error().kind(), Kind::corruptFile);
    QVERIFY(document->page(0, 500));  // what is still there reads as before
    QVERIFY(!document->save(QStringLiteral("x\n"), 0, 10, QUrl::fromLocalFile(fixture.path())));
    QCOMPARE(QFileInfo(fixture.path()).size(), 1000);
}

void TestLargeFileDocument::loadsOnAWorkerThread()
{
    Fixture fixture;
    QVERIFY(fixture.open(numberedLines(5000)));
    const auto loaded = QCoro::waitFor(Doc::load(QUrl::fromLocalFile(fixture.dir() + QStringLiteral("/./big.txt"))));
    QVERIFY(loaded);
    QCOMPARE((*loaded)->lineCount(), 5001);
    QCOMPARE((*loaded)->url(), QUrl::fromLocalFile(fixture.path()));

    const auto failed = QCoro::waitFor(Doc::load(QUrl::fromLocalFile(fixture.dir() + QStringLiteral("/none"))));
    QVERIFY(!failed);
}

void TestLargeFileDocument::lastPageBeforeTheLinesAreCounted_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("linesPerPage");
    QTest::addColumn<qint64>("bytesPerPage");
    QTest::addColumn<QByteArray>("page");  // the bytes that end the file

    const Doc::Paging whole;
    auto lines = [](int from, int to, const QByteArray& ending = "\n") {
        QByteArray bytes;
        for (int i = from; i <= to; ++i) {
            bytes += "line " + QByteArray::number(i) + ending;
        }
        return bytes;
    };
    QTest::newRow("ending in a line feed") << numberedLines(2500) << whole.linesPerPage << whole.bytesPerPage
                                           << lines(1501, 2500);
    // The last line, without its line feed, is one of the page's 1000.
    QTest::newRow("no line feed at the end") << numberedLines(2500).chopped(1) << whole.linesPerPage
                                             << whole.bytesPerPage << lines(1501, 2500).chopped(1);
    QTest::newRow("carriage returns") << numberedLines(2500, "\r\n") << whole.linesPerPage << whole.bytesPerPage
                                      << lines(1501, 2500, "\r\n");
    QTest::newRow("fewer lines than a page") << numberedLines(300) << whole.linesPerPage << whole.bytesPerPage
                                             << numberedLines(300);
    QTest::newRow("empty file") << QByteArray() << whole.linesPerPage << whole.bytesPerPage << QByteArray();
    QTest::newRow("an empty last line only") << QByteArray("\n") << whole.linesPerPage << whole.bytesPerPage
                                             << QByteArray("\n");
    // 1000 lines of 30 euro signs reach over the 64 KiB read back first,
    // which ends inside a euro sign; the 2 bytes after them shift that cut.
    QTest::newRow("a character across the first read") << euroLines(1200, 30) + "xy" << whole.linesPerPage
                                                        << whole.bytesPerPage << euroLines(999, 30) + "xy";
    // "line 41\n" to "line 50\n": the lines that fit in 85 bytes.
    QTest::newRow("lines cut by the byte limit") << numberedLines(50) << whole.linesPerPage << qint64(85)
                                                 << lines(41, 50);
    QTest::newRow("lines cut by the line limit") << numberedLines(50) << qint64(3) << whole.bytesPerPage
                                                 << lines(48, 50);
    // One line longer than the limit: the page starts at the first
    // character start in the last 99 bytes (the limit ends inside a euro).
    QTest::newRow("one line longer than the byte limit")
        << euroLines(1, 100) << whole.linesPerPage << qint64(99) << euroLines(1, 32);
    QTest::newRow("one line longer, no line feed")
        << euroLines(1, 100).chopped(1) << whole.linesPerPage << qint64(100) << euroLines(1, 33).chopped(1);
}

// The last page comes from the end of the file alone: its bytes and text are
// final and its line numbers unknown; the indexed document numbers the same
// page, which is the page it cuts itself from that start.
void TestLargeFileDocument::lastPageBeforeTheLinesAreCounted()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, linesPerPage);
    QFETCH(qint64, bytesPerPage);
    QFETCH(QByteArray, page);
    QVERIFY(bytes.endsWith(page));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("end.log"));
    QVERIFY(writeFile(path, bytes));
    Doc::Paging paging;
    paging.linesPerPage = linesPerPage;
    paging.bytesPerPage = bytesPerPage;
    const QUrl url = QUrl::fromLocalFile(path);

    const auto end = Doc::lastPage(url, paging);
    QVERIFY(end);
    const qint64 startByte = bytes.size() - page.size();
    QCOMPARE(end->page.startByte, startByte);
    QCOMPARE(end->page.endByte, qint64(bytes.size()));
    QCOMPARE(end->page.text, QString::fromUtf8(page));
    QCOMPARE(end->page.text.toUtf8(), page);  // byte for byte
    QVERIFY(!end->page.hasReplacements);
    QCOMPARE(end->page.startLine, 0);  // not known yet
    QCOMPARE(end->page.endLine, 0);

    const auto document = Doc::open(url, paging);
    QVERIFY(document);
    const std::optional<Doc::Page> numbered = (*document)->numbered(*end);
    QVERIFY(numbered);
    const qint64 startLine = 1 + bytes.first(startByte).count('\n');
    QCOMPARE(numbered->startLine, startLine);
    QCOMPARE(numbered->endLine, std::max(startLine, startLine + page.count('\n') - (page.endsWith('\n') ? 1 : 0)));
    QCOMPARE(numbered->text, end->page.text);
    // The same page as the document's own from that start, and as its end page.
    const auto cut = (*document)->page(startByte);
    QVERIFY(cut);
    QCOMPARE(*numbered, *cut);
    const auto ownEnd = (*document)->endPage();
    QVERIFY(ownEnd);
    QCOMPARE(*ownEnd, *cut);
}

// Like `tail`, reading the end reads about a page of the file, not all of it.
void TestLargeFileDocument::lastPageReadsOnlyTheEnd()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("end.log"));
    const QByteArray bytes = numberedLines(1500000);  // about 20 MB
    QVERIFY(writeFile(path, bytes));
    const QUrl url = QUrl::fromLocalFile(path);

    const qint64 before = bytesReadByProcess();
    QVERIFY(before >= 0);
    const auto end = Doc::lastPage(url);
    const qint64 afterEnd = bytesReadByProcess();
    QVERIFY(end);
    QVERIFY(end->page.text.endsWith(QStringLiteral("line 1500000\n")));
    QVERIFY2(afterEnd - before < MiB, qPrintable(QString::number(afterEnd - before)));
    // The measure sees a whole read: indexing reads every byte.
    QVERIFY(Doc::open(url));
    QVERIFY(bytesReadByProcess() - afterEnd >= bytes.size());
}

void TestLargeFileDocument::lastPageOfAChangedFileIsNotNumbered_data()
{
    QTest::addColumn<bool>("replaced");  // else appended to
    QTest::newRow("appended to") << false;
    QTest::newRow("replaced by a file of the same size") << true;
}

// A file changed between reading its end and indexing it: the page read
// first gets no line numbers from the new file, whose own end is cut again.
void TestLargeFileDocument::lastPageOfAChangedFileIsNotNumbered()
{
    QFETCH(bool, replaced);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("end.log"));
    QVERIFY(writeFile(path, numberedLines(3000)));
    const auto end = Doc::lastPage(QUrl::fromLocalFile(path));
    QVERIFY(end);
    QByteArray now = numberedLines(3000);
    if (replaced) {
        now.replace("line 3000\n", "LINE 3000\n");
        const QString other = dir.filePath(QStringLiteral("other.log"));
        QVERIFY(writeFile(other, now));
        QVERIFY(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()) == 0);
    } else {
        now += "line 3001\n";
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        QCOMPARE(file.write("line 3001\n"), 10);
    }
    const auto document = Doc::open(QUrl::fromLocalFile(path));
    QVERIFY(document);
    QVERIFY(!(*document)->numbered(*end));
    const auto ownEnd = (*document)->endPage();
    QVERIFY(ownEnd);
    QCOMPARE(ownEnd->endByte, qint64(now.size()));
    QVERIFY(ownEnd->text.endsWith(QString::fromUtf8(now.right(10))));
}

CORVEL_TEST_CLASS(TestLargeFileDocument)
#include "tst_large_file_document.moc"
