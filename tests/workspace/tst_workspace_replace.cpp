// Project replace against real temporary projects: what is matched and
// replaced, the targets refused, links, the check before each write and the
// rollback, local history, and the open document.
#include "CorvelNativeWorkspaceModelTestAccess.h"
#include "CorvelTest.h"

#include "CorvelProjectFileOperations.h"
#include "CorvelProjectReplace.h"
#include "CorvelProjectSearchEngine.h"
#include "WorkspaceTestSupport.h"

#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using Targets = QList<CorvelProjectReplaceTarget>;

// Waits until the replace coroutine has finished, so the lines after a call can look at the disk,
// the history and the editor at once. A snapshot hook runs inside this call, in the middle of the
// replace. The result is either the number of matches replaced or the error that stopped the work.
tl::expected<qint64, CorvelError> replace(CorvelNativeWorkspaceModel& model, const QString& query,
                                          const QString& replacement, const Targets& targets,
                                          bool caseSensitive = true, bool wholeWord = false)
{
    return QCoro::waitFor(model.files().replaceInProject(query, replacement, targets, caseSensitive, wholeWord));
}

// Builds a target from plain ints, with 0 standing for "not given". Lines and columns count from
// 1, so 0 cannot clash with a real place. With neither set, the target means the whole file.
CorvelProjectReplaceTarget target(const QUrl& url, int line = 0, int column = 0)
{
    // Both places start as nullopt because a missing line or column is a case of its own for the
    // replace, different from one that matches nothing.
    CorvelProjectReplaceTarget made{url, std::nullopt, std::nullopt};
    if (line > 0) {
        made.line = line;
    }
    if (column > 0) {
        made.column = column;
    }
    return made;
}

// Gives both outcomes as one string. A refusal that wrongly succeeds then shows up as "replaced 2"
// in the comparison, instead of the test asking a successful result for its error.
QString failureText(const tl::expected<qint64, CorvelError>& result)
{
    return result ? QStringLiteral("replaced %1").arg(*result) : result.error().localizedDescription();
}

// The texts local history holds for a file, newest first, read from its store.
QList<QByteArray> historyTexts(CorvelNativeWorkspaceModel& model, const QUrl& file)
{
    CorvelLocalHistoryStore& store = model.localHistoryStore();
    // A listing that fails is read below as an empty list, so an empty result from this helper
    // means that no versions could be listed.
    const auto listed = QCoro::waitFor(store.snapshots(file, model.projectURL()));
    // The folder is dereferenced inside the loop alone, so a file without versions does not need
    // one.
    const auto folder = store.historyDirectory(file, model.projectURL());
    QList<QByteArray> texts;
    for (const CorvelLocalHistorySnapshot& snapshot : listed.value_or(QList<CorvelLocalHistorySnapshot>())) {
        // A version's file is named after the hash of its content, and the list supplies that
        // name.
        QFile version(folder->toLocalFile() + u'/' + snapshot.contentHash + QStringLiteral(".snapshot"));
        // A listed version whose file cannot be opened gives a marker text. The comparison then
        // fails visibly instead of the list coming out one entry short.
        texts.append(version.open(QIODevice::ReadOnly) ? version.readAll() : QByteArray("<missing>"));
    }
    return texts;
}

// Gives -1 when the date cannot be read, which keeps the comparisons below on plain numbers.
qint64 modificationTime(const QString& path)
{
    return CorvelWorkspaceFiles::modificationDate(path).value_or(-1);
}

// Resets the snapshot hook however a test ends.
struct SnapshotHook {
    // The hook is static and so shared by every replace in the process. One left behind would run
    // in later tests and use captured locals that no longer exist.
    explicit SnapshotHook(std::function<void(const QUrl&)> hook) { CorvelProjectReplace::beforeSnapshot = std::move(hook); }
    ~SnapshotHook() { CorvelProjectReplace::beforeSnapshot = nullptr; }
    // A copy would clear the hook in its own destructor while the first object still needs it, so
    // copying is ruled out.
    SnapshotHook(const SnapshotHook&) = delete;
    SnapshotHook& operator=(const SnapshotHook&) = delete;
};

}  // namespace

// Each test builds its own temporary project and model, runs one or more replaces through the
// helper above and then compares bytes on disk. The static snapshot hook is the one thing set
// outside a test's own objects, and SnapshotHook takes it back.
class TestWorkspaceReplace : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row gives the file's bytes, the search, an optional place and the bytes and count
    // expected afterwards. Texts are bytes rather than strings so that line ends, byte-order marks
    // and encodings are compared exactly.
    void replacesInTheFile_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<bool>("caseSensitive");
        QTest::addColumn<bool>("wholeWord");
        QTest::addColumn<int>("line");  // 0: none
        QTest::addColumn<int>("column");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<int>("count");

        // The literal is split after \xa9 because a hex escape takes in as many hex digits as
        // follow, and the f of foo is one. Of the six places where foo occurs, the first and the
        // last stand alone, hence 2.
        QTest::newRow("whole word: a letter of any script, a digit or _ next to it prevents it")
            << QByteArray("foo food _foo foo1 \xc3\xa9" "foo foo.") << "foo" << "X" << true << true << 0 << 0
            << QByteArray("X food _foo foo1 \xc3\xa9" "foo X.") << 2;
        // Read as a pattern, the dot would match axb too and the count would be 2.
        QTest::newRow("a.b is literal") << QByteArray("a.b axb") << "a.b" << "Z" << true << false << 0 << 0
                                        << QByteArray("Z axb") << 1;
        // As a pattern, [1] would be a set holding the digit 1 and the query would look for 1$,
        // which this text does not contain. Taken literally it matches the first word once.
        QTest::newRow("brackets, backslash and dollar are literal")
            << QByteArray("[1]\\$ [1]x$ (a)") << "[1]\\$" << "k" << true << false << 0 << 0 << QByteArray("k [1]x$ (a)")
            << 1;
        QTest::newRow("case folded") << QByteArray("foo Foo FOO") << "foo" << "bar" << false << false << 0 << 0
                                     << QByteArray("bar bar bar") << 3;
        QTest::newRow("match case") << QByteArray("foo Foo FOO") << "foo" << "bar" << true << false << 0 << 0
                                    << QByteArray("bar Foo FOO") << 1;
        // $1, \0 and & mean "the matched text" in various replacement syntaxes. Here they must
        // arrive in the file as typed.
        QTest::newRow("the replacement is verbatim") << QByteArray("foo(x)") << "foo" << "$1\\0&" << true << false
                                                     << 0 << 0 << QByteArray("$1\\0&(x)") << 1;
        QTest::newRow("a line without a column replaces every match")
            << QByteArray("ab\nab ab\n") << "ab" << "c" << true << false << 2 << 0 << QByteArray("c\nc c\n") << 3;
        // The matches start at columns 1 and 4, so column 2 points into the middle of the first.
        // That counts as a success with 0 replacements, and the nearest match is not taken
        // instead.
        QTest::newRow("a stale place replaces nothing") << QByteArray("ab ab\n") << "ab" << "c" << true << false << 1
                                                        << 2 << QByteArray("ab ab\n") << 0;
        QTest::newRow("CRLF: line 3, column 5") << QByteArray("ab\r\nab\r\nzzzzab ab\r\n") << "ab" << "X" << true
                                                << false << 3 << 5 << QByteArray("ab\r\nab\r\nzzzzX ab\r\n") << 1;
        QTest::newRow("a lone CR does not start a line") << QByteArray("a\rabab") << "ab" << "X" << true << false
                                                         << 1 << 3 << QByteArray("a\rXab") << 1;
        // The separator is three bytes in UTF-8 but one column: x is 1, the separator 2, the first
        // ab 3, the space 5 and the second ab 6.
        QTest::newRow("U+2028 does not start a line")
            << QByteArray("x\xe2\x80\xa8" "ab ab") << "ab" << "X" << true << false << 1 << 6
            << QByteArray("x\xe2\x80\xa8" "ab X") << 1;
        QTest::newRow("U+0085 does not start a line")
            << QByteArray("\n\xc2\x85" "ab") << "ab" << "X" << true << false << 2 << 2 << QByteArray("\n\xc2\x85X") << 1;
        // é is one UTF-16 unit and the emoji two, so ab starts at column 4. Counting bytes would
        // give 7, counting code points 3.
        QTest::newRow("columns after é and an emoji count UTF-16 units")
            << QByteArray("\xc3\xa9\xf0\x9f\x98\x80" "ab ab") << "ab" << "X" << true << false << 1 << 4
            << QByteArray("\xc3\xa9\xf0\x9f\x98\x80" "X ab") << 1;
        // The mark is column 1, which puts the matches at 2 and 5. It must also still be there in
        // the written file.
        QTest::newRow("a byte-order mark counts and stays") << QByteArray("\xef\xbb\xbf" "ab ab") << "ab" << "X"
                                                            << true << false << 1 << 5
                                                            << QByteArray("\xef\xbb\xbf" "ab X") << 1;
        // The matches lie at offsets 0, 3 and 6, and each replacement adds two characters, so in
        // the new text they lie at 0, 5 and 10. Old offsets applied to text that has already grown
        // would cut into the wrong places.
        QTest::newRow("longer replacements on one line") << QByteArray("ab-ab-ab\n") << "ab" << "wxyz" << true
                                                         << false << 0 << 0 << QByteArray("wxyz-wxyz-wxyz\n") << 3;
        // The opposite shift: each replacement takes three characters away, and the two spaces
        // between the words are what is left.
        QTest::newRow("shorter replacements on one line") << QByteArray("abc abc abc") << "abc" << "" << true
                                                          << false << 0 << 0 << QByteArray("  ") << 3;
    }

    void replacesInTheFile()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, query);
        QFETCH(QString, replacement);
        QFETCH(bool, caseSensitive);
        QFETCH(bool, wholeWord);
        QFETCH(int, line);
        QFETCH(int, column);
        QFETCH(QByteArray, expected);
        QFETCH(int, count);

        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("a.py"), text);
        const auto model = fixture.makeModel();
        // The one target carries the row's line and column, and target() turns their zeros into
        // "not given".
        const auto result = replace(*model, query, replacement, {target(fixture.url(QStringLiteral("a.py")), line, column)},
                                    caseSensitive, wholeWord);
        QVERIFY2(result, qPrintable(failureText(result)));
        // The cast is needed because QCOMPARE wants the same type on both sides.
        QCOMPARE(*result, qint64(count));
        QCOMPARE(fixture.read(QStringLiteral("a.py")), expected);
    }

    // Each match the project search lists, handed back as a selected-match
    // target, is the one replaced: the n-th occurrence, whatever ends a line.
    void replacesTheMatchTheSearchListed_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("CRLF") << QByteArray("ab\r\nx ab ab\r\n\r\nab");
        QTest::newRow("lone CR") << QByteArray("a\rabab\rab\nab");
        QTest::newRow("U+2028, U+2029, U+0085") << QByteArray("ab\xe2\x80\xa8" "ab\xe2\x80\xa9" "ab\xc2\x85" "ab\nab");
        QTest::newRow("é, emoji, byte-order mark") << QByteArray("\xef\xbb\xbf\xc3\xa9" "ab\xf0\x9f\x98\x80" "ab\nab");
    }

    void replacesTheMatchTheSearchListed()
    {
        QFETCH(QByteArray, text);
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("a.py"), text);
        const auto model = fixture.makeModel();
        const QUrl url = fixture.url(QStringLiteral("a.py"));
        const QList<CorvelFindMatch> listed = CorvelProjectSearchEngine::searchFile(
            url, CorvelProjectSearchEngine::literalExpression(QStringLiteral("ab"), true, false), 40);
        // The loop below pairs the n-th listed match with the n-th occurrence in the bytes, which
        // holds only if both counts agree.
        QCOMPARE(listed.size(), text.count("ab"));
        // Starting at -1 makes the first search begin at offset 0. In the CRLF row the occurrences
        // are then found at 0, 6, 9 and 15.
        qsizetype occurrence = -1;
        for (const CorvelFindMatch& match : listed) {
            occurrence = text.indexOf("ab", occurrence + 1);
            QByteArray expected = text;
            expected.replace(occurrence, 2, "<>");
            // The last round left one match replaced, and the listed places belong to the original
            // text, so the file is put back before each replace.
            fixture.write(QStringLiteral("a.py"), text);
            const auto result = replace(*model, QStringLiteral("ab"), QStringLiteral("<>"), {target(url, match.line, match.column)});
            QVERIFY2(result, qPrintable(failureText(result)));
            // Exactly one match may go. The byte comparison after it tells whether it was the
            // right one.
            QCOMPARE(*result, qint64(1));
            QCOMPARE(fixture.read(QStringLiteral("a.py")), expected);
        }
    }

    // The bad target comes second, behind a good one. A replace that wrote files as it checked
    // them would already have changed good.py when it met the bad one.
    void refusals_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("bad");  // the target listed after a valid one
        QTest::addColumn<QString>("message");

        // The target is one that would be refused too, so the message shows that the query is
        // checked before the target can have its say.
        QTest::newRow("empty query") << "" << "fifo" << "Enter text to find before replacing.";
        QTest::newRow("outside the project") << "ab" << "../outside.py"
                                             << "The replacement target is outside this project.";
        // The trailing slash makes this a folder URL, refused for its place. The same folder
        // without the slash, further down, gets as far as the text check and has another message.
        QTest::newRow("a folder URL") << "ab" << "sub/" << "The replacement target is outside this project.";
        QTest::newRow("the project folder") << "ab" << "" << "The replacement target is outside this project.";
        // The link's own path lies within the project, so the refusal has to come from where the
        // link leads.
        QTest::newRow("a link to a file outside") << "ab" << "outside-link.py"
                                                  << "The replacement target is outside this project.";
        // /dev/zero never ends, so reading it to find out whether it is text would not return.
        QTest::newRow("a link to a device") << "ab" << "zero-link" << "The replacement target is outside this project.";
        // Nothing writes to this FIFO. An ordinary blocking open for reading would wait for a
        // writer and hang the test.
        QTest::newRow("a FIFO") << "ab" << "fifo" << "Could not read fifo as UTF-8 text.";
        QTest::newRow("a folder") << "ab" << "sub" << "Could not read sub as UTF-8 text.";
        QTest::newRow("not UTF-8") << "ab" << "latin.txt" << "Could not read latin.txt as UTF-8 text.";
        QTest::newRow("missing") << "ab" << "gone.py" << "Could not read gone.py as UTF-8 text.";
    }

    void refusals()
    {
        QFETCH(QString, query);
        QFETCH(QString, bad);
        QFETCH(QString, message);

        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("good.py"), "ab\n");
        fixture.write(QStringLiteral("sub/inner.py"), "ab\n");
        // A lone 0xE9 is é in Latin-1. In UTF-8 it would have to be followed by continuation
        // bytes, and a newline is not one.
        fixture.write(QStringLiteral("latin.txt"), "ab caf\xe9\n");
        // This file lies above the project folder, where both the ../ row and the first link lead.
        WorkspaceFixture::writeAt(fixture.root() + QStringLiteral("/outside.py"), "ab\n");
        QVERIFY(QFile::link(fixture.root() + QStringLiteral("/outside.py"), fixture.path(QStringLiteral("outside-link.py"))));
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), fixture.path(QStringLiteral("zero-link"))));
        // mkfifo takes the name as bytes in the file system's encoding, hence encodeName.
        QCOMPARE(::mkfifo(QFile::encodeName(fixture.path(QStringLiteral("fifo"))).constData(), 0600), 0);
        const auto model = fixture.makeModel();

        // An empty name stands for the project folder itself.
        const QUrl badURL = bad.isEmpty() ? fixture.projectURL() : fixture.url(bad);
        const auto result = replace(*model, query, QStringLiteral("X"),
                                    {target(fixture.url(QStringLiteral("good.py"))), target(badURL)});
        QCOMPARE(failureText(result), message);
        // A refusal is for the whole request: the good file keeps its text, even though nothing
        // was wrong with it.
        QCOMPARE(fixture.read(QStringLiteral("good.py")), QByteArray("ab\n"));
        QFile outside(fixture.root() + QStringLiteral("/outside.py"));
        QVERIFY(outside.open(QIODevice::ReadOnly));
        QCOMPARE(outside.readAll(), QByteArray("ab\n"));
        // No version was kept for the good file either, so the refusal came before the first
        // snapshot.
        QVERIFY(historyTexts(*model, fixture.url(QStringLiteral("good.py"))).isEmpty());
    }

    // Two names of one file are one target, written once through its real
    // path: the link stays a link and the file keeps its mode.
    void aLinkedFileIsReplacedOnce()
    {
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("tool.py"), "ab ab\n");
        // The mode has execute bits and nothing for others, so a file created anew with default
        // permissions would not match it.
        QCOMPARE(::chmod(QFile::encodeName(fixture.path(QStringLiteral("tool.py"))).constData(), 0750), 0);
        QVERIFY(QFile::link(fixture.path(QStringLiteral("tool.py")), fixture.path(QStringLiteral("alias.py"))));
        const auto model = fixture.makeModel();

        // The replacement contains the query, which makes a second pass visible. One pass turns ab
        // ab into abab abab with 2 matches; another would find 4 more and double the text again.
        const auto result = replace(*model, QStringLiteral("ab"), QStringLiteral("abab"),
                                    {target(fixture.url(QStringLiteral("alias.py"))),
                                     target(fixture.url(QStringLiteral("tool.py"))),
                                     target(fixture.url(QStringLiteral("./alias.py")))});
        QVERIFY2(result, qPrintable(failureText(result)));
        QCOMPARE(*result, qint64(2));
        QCOMPARE(fixture.read(QStringLiteral("tool.py")), QByteArray("abab abab\n"));
        // A write that renamed a new file over alias.py would have replaced the link by an
        // ordinary file and left tool.py with its old text.
        QVERIFY(QFileInfo(fixture.path(QStringLiteral("alias.py"))).isSymLink());
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(fixture.path(QStringLiteral("tool.py"))).constData(), &info), 0);
        // The mask drops the file type bits and keeps the permissions along with the set-id and
        // sticky bits.
        QCOMPARE(int(info.st_mode & 07777), 0750);
        // The version is filed under the real path, and there is just one.
        QCOMPARE(historyTexts(*model, fixture.url(QStringLiteral("tool.py"))), QList<QByteArray>{"ab ab\n"});
    }

    void replaceAllKeepsEachOldTextInHistory()
    {
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("a.py"), "foo foo\n");
        fixture.write(QStringLiteral("b.py"), "bar\n");
        fixture.write(QStringLiteral("pkg/c.py"), "foo\nfoo foo\nfoo\nfoo\n");
        // The file's time is moved into the past before it is noted, so a rewrite during the test
        // could not end up with the same time by chance.
        WorkspaceFixture::touch(fixture.path(QStringLiteral("b.py")), -100);
        const qint64 untouched = modificationTime(fixture.path(QStringLiteral("b.py")));
        const auto model = fixture.makeModel();

        const auto result =
            replace(*model, QStringLiteral("foo"), QStringLiteral("baz"),
                    {target(fixture.url(QStringLiteral("a.py"))), target(fixture.url(QStringLiteral("b.py"))),
                     target(fixture.url(QStringLiteral("pkg/c.py")))});
        QVERIFY2(result, qPrintable(failureText(result)));
        // Two matches in a.py, none in b.py and 1 + 2 + 1 + 1 = 5 in pkg/c.py.
        QCOMPARE(*result, qint64(7));
        QCOMPARE(fixture.read(QStringLiteral("a.py")), QByteArray("baz baz\n"));
        QCOMPARE(fixture.read(QStringLiteral("pkg/c.py")), QByteArray("baz\nbaz baz\nbaz\nbaz\n"));
        // A target without a match is not an error, but it is not written either, not even with
        // identical text.
        QCOMPARE(modificationTime(fixture.path(QStringLiteral("b.py"))), untouched);
        QCOMPARE(historyTexts(*model, fixture.url(QStringLiteral("a.py"))), QList<QByteArray>{"foo foo\n"});
        QCOMPARE(historyTexts(*model, fixture.url(QStringLiteral("pkg/c.py"))),
                 QList<QByteArray>{"foo\nfoo foo\nfoo\nfoo\n"});
        // No write means no old text to keep.
        QVERIFY(historyTexts(*model, fixture.url(QStringLiteral("b.py"))).isEmpty());
    }

    // Something goes wrong at the second of three files: the first gets its
    // old text back, the third is never written.
    void aFailureAtTheSecondFileRollsBack_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("message");
        QTest::newRow("changed on disk") << "changed" << "b.py changed while Replace was preparing. Search again before replacing it.";
        QTest::newRow("only its normalisation changed")
            << "normalised" << "b.py changed while Replace was preparing. Search again before replacing it.";
        QTest::newRow("removed") << "removed" << "b.py changed while Replace was preparing. Search again before replacing it.";
        // The empty message means that the wording is not compared, just that the replace fails.
        QTest::newRow("its history cannot be kept") << "history" << "";
    }

    void aFailureAtTheSecondFileRollsBack()
    {
        QFETCH(QString, what);
        QFETCH(QString, message);

        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("a.py"), "foo a\n");
        fixture.write(QStringLiteral("b.py"), "foo caf\xc3\xa9\n");
        fixture.write(QStringLiteral("c.py"), "foo c\n");
        // The third file gets an old time so that even a write followed by a rollback would be
        // noticed.
        WorkspaceFixture::touch(fixture.path(QStringLiteral("c.py")), -100);
        const qint64 thirdTime = modificationTime(fixture.path(QStringLiteral("c.py")));
        const auto model = fixture.makeModel();
        const QUrl first = fixture.url(QStringLiteral("a.py"));
        const QUrl second = fixture.url(QStringLiteral("b.py"));
        const auto historyRoot = model->localHistoryStore().rootDirectory();
        QVERIFY(historyRoot);

        // What b.py must hold at the end. The rows that change it from outside set this to their
        // own text, since a rollback must not undo somebody else's edit.
        QByteArray secondAfter = "foo caf\xc3\xa9\n";
        QList<QUrl> snapshotsAsked;
        // Called with the file whose snapshot is about to be kept, which lets a test step in at a
        // known point between checking and writing. It also records the order in which files were
        // reached.
        const SnapshotHook hook([&](const QUrl& url) {
            snapshotsAsked.append(url);
            // This row waits for the second file. Breaking the history at the first would stop the
            // replace before any write, with nothing to roll back.
            if (what == QLatin1String("history")) {
                if (url == second) {
                    // A file where the history's folder belongs: nothing can be kept.
                    QDir(*historyRoot).removeRecursively();
                    WorkspaceFixture::writeAt(*historyRoot, "not a folder");
                }
                return;
            }
            // The remaining rows act at the first file's snapshot, so that b.py is already
            // different when its own turn comes.
            if (url != first) {
                return;
            }
            if (what == QLatin1String("changed")) {
                secondAfter = "foo theirs\n";
            } else if (what == QLatin1String("normalised")) {
                secondAfter = "foo cafe\xcc\x81\n";  // é decomposed: canonically equal, not the same text
            } else {
                // Nothing is expected to be read from the removed file, and the early return keeps
                // the write below from creating it again. A QVERIFY that fails in here leaves the
                // lambda, not the test.
                secondAfter.clear();
                QVERIFY(QFile::remove(fixture.path(QStringLiteral("b.py"))));
                return;
            }
            fixture.write(QStringLiteral("b.py"), secondAfter);
        });
        const auto result = replace(*model, QStringLiteral("foo"), QStringLiteral("bar"),
                                    {target(first), target(second), target(fixture.url(QStringLiteral("c.py")))});
        QVERIFY(!result);
        if (!message.isEmpty()) {
            QCOMPARE(result.error().localizedDescription(), message);
        }
        // Back to the old text, although this file came before the failure.
        QCOMPARE(fixture.read(QStringLiteral("a.py")), QByteArray("foo a\n"));
        QCOMPARE(fixture.read(QStringLiteral("b.py")), secondAfter);
        QCOMPARE(fixture.read(QStringLiteral("c.py")), QByteArray("foo c\n"));
        QCOMPARE(modificationTime(fixture.path(QStringLiteral("c.py"))), thirdTime);
        // The work stopped at b.py, so c.py was not even prepared for a write.
        QVERIFY(!snapshotsAsked.contains(fixture.url(QStringLiteral("c.py"))));
        if (what == QLatin1String("history")) {
            // The versions went with the folder, so there are none to compare. The file in the
            // folder's place is taken away again.
            QFile::remove(*historyRoot);
        } else {
            // The first file's snapshot stays in history.
            QCOMPARE(historyTexts(*model, first), QList<QByteArray>{"foo a\n"});
        }
    }

    // The editor holds foo = 2 while the disk holds foo = 1. Replacing in the disk text would lose
    // the edit or leave the two at odds, so the whole request waits for a save.
    void theOpenFileWithUnsavedChangesIsRefusedUntilSaved()
    {
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("other.py"), "foo\n");
        auto shown = showFile(fixture, QStringLiteral("a.py"), "foo = 1\n", QStringLiteral("foo = 2\n"));
        CorvelNativeWorkspaceModel& model = *shown.model;
        // The open file comes last, so its refusal has to be found before other.py is written.
        const Targets targets{target(fixture.url(QStringLiteral("other.py"))), target(shown.url)};

        const auto refused = replace(model, QStringLiteral("foo"), QStringLiteral("bar"), targets);
        QCOMPARE(failureText(refused),
                 QStringLiteral("Save or discard the unsaved changes in a.py before replacing project matches."));
        QCOMPARE(fixture.read(QStringLiteral("other.py")), QByteArray("foo\n"));

        QCoro::waitFor(model.saveSelectedFile(false));
        QVERIFY(!model.isDirty());
        // Taken after the save, so that the comparison below counts loads caused by the replace
        // alone.
        const int reloadsBefore = shown.editor->loadRequests;
        const auto result = replace(model, QStringLiteral("foo"), QStringLiteral("bar"), targets);
        QVERIFY2(result, qPrintable(failureText(result)));
        // One match in each file. The refused attempt has left both of them to be found.
        QCOMPARE(*result, qint64(2));
        QCOMPARE(fixture.read(QStringLiteral("a.py")), QByteArray("bar = 2\n"));
        // The editor got the text as one undoable replacement, not a reload.
        QCOMPARE(shown.editor->replacedWith, QStringList{QStringLiteral("bar = 2\n")});
        QCOMPARE(shown.editor->loadRequests, reloadsBefore);
        QVERIFY(!model.isDirty());
        // The text that counts as unmodified must be the replaced one. Otherwise the next word
        // from the editor would mark a file as changed that equals the disk.
        QVERIFY(
            !CorvelNativeWorkspaceModelTestAccess::dirtyTracker(model).isDirty(QStringLiteral("bar = 2\n"), shown.url));
        // The replace wrote the file itself, so the model has to note the new time. With the old
        // one, the next save would take this write for a change from outside.
        QCOMPARE(CorvelNativeWorkspaceModelTestAccess::knownModificationDates(model).value(shown.url),
                 modificationTime(shown.url.toLocalFile()));
        QVERIFY(!model.prompts().externalChangeConfirmationURL);
    }

    // Typing into the open file while its snapshot is kept: the buffer keeps
    // the typing and the user is asked about the file changed on disk.
    void typingDuringTheSnapshotIsNotOverwritten()
    {
        WorkspaceFixture fixture;
        // Editor and disk agree at first, so the check for unsaved changes lets the replace start.
        auto shown = showFile(fixture, QStringLiteral("a.py"), "foo = 1\n", QStringLiteral("foo = 1\n"));
        CorvelNativeWorkspaceModel& model = *shown.model;
        QVERIFY(!model.isDirty());
        // The edit arrives after that check and before the write, the one moment when it could be
        // overwritten. Both the editor's content and the model are told, as real typing would do.
        const SnapshotHook hook([&](const QUrl&) {
            shown.editor->content = QStringLiteral("foo = 12\n");
            model.editorContentDidChange(shown.editor->content, shown.url);
        });
        const auto result = replace(model, QStringLiteral("foo"), QStringLiteral("bar"), {target(shown.url)});
        // The replace still succeeds: it works on the text on disk, and foo = 1 becomes bar = 1
        // there.
        QVERIFY2(result, qPrintable(failureText(result)));
        QCOMPARE(*result, qint64(1));
        QCOMPARE(fixture.read(QStringLiteral("a.py")), QByteArray("bar = 1\n"));
        // The new text is not pushed into the editor, since that would wipe out the typed 2.
        QVERIFY(shown.editor->replacedWith.isEmpty());
        QCOMPARE(shown.editor->content, QStringLiteral("foo = 12\n"));
        QVERIFY(model.isDirty());
        // Disk and buffer now differ on purpose, and the prompt leaves the choice between them to
        // the user.
        QCOMPARE(model.prompts().externalChangeConfirmationURL, std::optional<QUrl>(shown.url));
    }
};

// The class with its Q_OBJECT lives in a source file, so moc's output for it has to be included
// after it.
CORVEL_TEST_CLASS(TestWorkspaceReplace)
#include "tst_workspace_replace.moc"
