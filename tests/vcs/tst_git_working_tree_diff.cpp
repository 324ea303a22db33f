// The line diff: aligned rows, counts, equality of lines and the bounded search.
#include "CorvelTest.h"

#include "CorvelGitWorkingTreeDiff.h"

#include <QRandomGenerator>
#include <QTest>

#include <vector>

using Diff = CorvelGitWorkingTreeDiff;

namespace {

// Rows written as "1 a|1 a", "2 b*|–", "–|2 x*": line number, text, * when changed.
QString side(const std::optional<int>& line, const std::optional<QString>& text, bool changed)
{
    // A missing side is a bare dash, without a star even if its flag were set.
    if (!line) {
        return QStringLiteral("–");
    }
    // An empty line that changed reads "2 *": number, space, no text, star. An absent text would
    // look the same as an empty one here, so checkInvariants compares the presence of line and
    // text separately.
    return QString::number(*line) + u' ' + text.value_or(QString()) + (changed ? QStringLiteral("*") : QString());
}

// Turning rows into strings lets a test state a whole diff as a list, and a mismatch prints in
// readable form.
QStringList written(const Diff& diff)
{
    QStringList out;
    for (const CorvelGitDiffRow& row : diff.rows) {
        out << side(row.originalLine, row.originalText, row.originalChanged) + u'|' +
                   side(row.workingLine, row.workingText, row.workingChanged);
    }
    return out;
}

// No line feed is added at the end, as it would count as one more, empty line. A list holding a
// single empty string becomes the empty text, which has no lines at all.
QString joined(const QStringList& lines)
{
    return lines.join(u'\n');
}

// What holds for any diff: ids in order, sides present as the flags say,
// unchanged rows equal, every line of both texts once and in order, counts.
void checkInvariants(const Diff& diff, const QString& original, const QString& working)
{
    // A failed check returns from this helper alone and the calling test goes on, so a caller that
    // wants to stop has to ask QTest::currentTestFailed().
    const QStringList a = Diff::splitLines(original);
    const QStringList b = Diff::splitLines(working);
    // The line numbers expected next, counted from 1. They advance just when a row has that side,
    // so a skipped, repeated or reordered line shows up as a wrong number.
    int nextA = 1;
    int nextB = 1;
    int removed = 0;
    int added = 0;
    for (qsizetype index = 0; index < diff.rows.size(); ++index) {
        const CorvelGitDiffRow& row = diff.rows[index];
        QCOMPARE(row.id, index);
        QVERIFY(row.originalLine || row.workingLine);
        QCOMPARE(bool(row.originalLine), bool(row.originalText));
        QCOMPARE(bool(row.workingLine), bool(row.workingText));
        // An unchanged row needs both sides. Their texts are compared in composed form, because
        // lines that count as equal may still differ in code points.
        if (!row.originalChanged && !row.workingChanged) {
            QVERIFY(row.originalLine && row.workingLine);
            QCOMPARE(row.originalText->normalized(QString::NormalizationForm_C),
                     row.workingText->normalized(QString::NormalizationForm_C));
        } else {
            // In a changed row the flags match the sides exactly: "2 b*|2 x*" has both, "3 c*|–"
            // has the original one alone. A pair with one side marked is not allowed.
            QCOMPARE(bool(row.originalLine), row.originalChanged);
            QCOMPARE(bool(row.workingLine), row.workingChanged);
        }
        if (row.originalLine) {
            QCOMPARE(*row.originalLine, nextA++);
            QCOMPARE(*row.originalText, a[*row.originalLine - 1]);
        }
        if (row.workingLine) {
            QCOMPARE(*row.workingLine, nextB++);
            QCOMPARE(*row.workingText, b[*row.workingLine - 1]);
        }
        // The flags add as 0 or 1, so a replaced pair counts once as removed and once as added.
        removed += row.originalChanged;
        added += row.workingChanged;
    }
    // The counters end one past the last line seen. This catches lines left out at the end, which
    // the checks inside the loop cannot notice.
    QCOMPARE(nextA - 1, a.size());
    QCOMPARE(nextB - 1, b.size());
    QCOMPARE(diff.removedLines, removed);
    QCOMPARE(diff.addedLines, added);
}

// The length of a longest common subsequence, by the textbook table.
int lcsLength(const QStringList& a, const QStringList& b)
{
    // Two rows of the table are enough, as a cell needs just the row above and the cell to its
    // left. Column 0 stands for an empty prefix of b and stays 0.
    std::vector<int> previous(size_t(b.size() + 1), 0);
    std::vector<int> current(size_t(b.size() + 1), 0);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        for (qsizetype j = 1; j <= b.size(); ++j) {
            // Equal lines extend the diagonal cell, others take the better neighbour. For "a, b"
            // against "b, a" the rows become 0 0 1 and then 0 1 1, so the length is 1.
            current[size_t(j)] = a[i - 1] == b[j - 1] ? previous[size_t(j - 1)] + 1
                                                      : std::max(previous[size_t(j)], current[size_t(j - 1)]);
        }
        // After the swap the finished row is in `previous`, which is why the result is read from
        // there. With an empty `a` the loop never runs and the zeros give 0.
        std::swap(previous, current);
    }
    return previous[size_t(b.size())];
}

QString randomText(QRandomGenerator& random, int maxLines)
{
    // Four values for up to twelve lines make repeats and ties frequent, and the empty string
    // brings in blank lines.
    static const QStringList alphabet{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QString()};
    // bounded() excludes its upper end, so the + 1 lets the count reach maxLines.
    const int count = random.bounded(maxLines + 1);
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        lines << alphabet[random.bounded(alphabet.size())];
    }
    return count == 0 && random.bounded(2) ? QString() : joined(lines);
}

}  // namespace

class TestGitWorkingTreeDiff : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rows_data();
    void rows();
    void keepsFieldsAndCountsCharacters();
    void randomPairsAreShortest();
    void canonicalEquivalence();
    void budgetGivesValidCheaperScript();
    void budgetKeepsSmallDiffsExact();
};

// `rows` uses the notation of written(), and `longest` is the longest line of either side in
// characters as a reader sees them.
void TestGitWorkingTreeDiff::rows_data()
{
    QTest::addColumn<QString>("original");
    QTest::addColumn<QString>("working");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("removed");
    QTest::addColumn<int>("added");
    QTest::addColumn<int>("longest");

    QTest::newRow("one replaced") << "a\nb\nc" << "a\nx\nc" << QStringList{"1 a|1 a", "2 b*|2 x*", "3 c|3 c"} << 1 << 1
                                  << 1;
    // Two removed lines meet one added line: they pair from the top, b with X, and c is left with
    // a dash. From there on the line numbers differ, 4 against 3.
    QTest::newRow("longer removed run")
        << "a\nb\nc\nd" << "a\nX\nd" << QStringList{"1 a|1 a", "2 b*|2 X*", "3 c*|–", "4 d|3 d"} << 2 << 1 << 1;
    // Keeping a or keeping b would both take two edits. The expected rows fix which tie is taken,
    // with the removal ahead of the insertion.
    QTest::newRow("swap keeps b") << "a\nb" << "b\na" << QStringList{"1 a*|–", "2 b|1 b", "–|2 a*"} << 1 << 1 << 1;
    QTest::newRow("insert at start") << "x\ny" << "y\nx\ny" << QStringList{"–|1 y*", "1 x|2 x", "2 y|3 y"} << 0 << 1
                                     << 1;
    // Unchanged lines separate the blocks, so b, d with X, and Y stay where they occur and are not
    // gathered into one block.
    QTest::newRow("separate blocks in walk order")
        << "a\nb\nc\nd\ne" << "a\nc\nX\ne\nY"
        << QStringList{"1 a|1 a", "2 b*|–", "3 c|2 c", "4 d*|3 X*", "5 e|4 e", "–|5 Y*"} << 2 << 2 << 1;
    // An empty text has no lines, so x is an added line and not the replacement of an empty one.
    QTest::newRow("empty against line") << "" << "x" << QStringList{"–|1 x*"} << 0 << 1 << 1;
    QTest::newRow("line against empty") << "x" << "" << QStringList{"1 x*|–"} << 1 << 0 << 1;
    QTest::newRow("both empty") << "" << "" << QStringList{} << 0 << 0 << 0;
    QTest::newRow("final line feed dropped") << "a\n" << "a" << QStringList{"1 a|1 a", "2 *|–"} << 1 << 0 << 1;
    QTest::newRow("single line feed") << "\n" << "" << QStringList{"1 *|–", "2 *|–"} << 2 << 0 << 0;
    // Splitting happens at the line feed alone. The carriage return stays in the line, makes it
    // differ, and counts as a character, giving 2.
    QTest::newRow("carriage return before line feed")
        << "a\r\nb" << "a\nb" << QStringList{"1 a\r*|1 a*", "2 b|2 b"} << 1 << 1 << 2;
    QTest::newRow("lone carriage return is a character")
        << "a\rb" << "a\rb" << QStringList{"1 a\rb|1 a\rb"} << 0 << 0 << 3;
    QTest::newRow("nothing in common")
        << "a\nb" << "c\nd\ne" << QStringList{"1 a*|1 c*", "2 b*|2 d*", "–|3 e*"} << 2 << 3 << 1;
    // Nothing is folded or trimmed before comparing. The longest line is on the working side: "x =
    // 1" with two spaces has 6 characters.
    QTest::newRow("white space and case count")
        << "x = 1\nY" << "x =  1\ny" << QStringList{"1 x = 1*|1 x =  1*", "2 Y*|2 y*"} << 2 << 2 << 6;
}

void TestGitWorkingTreeDiff::rows()
{
    QFETCH(QString, original);
    QFETCH(QString, working);
    QFETCH(QStringList, rows);
    QFETCH(int, removed);
    QFETCH(int, added);
    QFETCH(int, longest);
    const Diff diff(QUrl::fromLocalFile("/p/f.py"), "f.py", "f.py", original, working);
    QCOMPARE(written(diff), rows);
    QCOMPARE(diff.removedLines, removed);
    QCOMPARE(diff.addedLines, added);
    QCOMPARE(diff.longestLineLength, longest);
    // written() leaves out the row ids and cannot tell an absent text from an empty one; these
    // checks cover both.
    checkInvariants(diff, original, working);
}

void TestGitWorkingTreeDiff::keepsFieldsAndCountsCharacters()
{
    // A flag of two code points and an accent on a separate code point are
    // one character each.
    const QString original = QStringLiteral("\U0001F1EB\U0001F1F7e\u0301\nplain");
    const Diff diff(QUrl::fromLocalFile("/p/new name.py"), "new name.py", "old.py", original, "ab");
    QCOMPARE(diff.fileURL, QUrl::fromLocalFile("/p/new name.py"));
    QCOMPARE(diff.path, QStringLiteral("new name.py"));
    QCOMPARE(diff.originalPath, QStringLiteral("old.py"));
    // The first line is 2 characters but 6 UTF-16 units, four for the flag and two for the
    // accented e. Counting units would give 6 here.
    QCOMPARE(diff.longestLineLength, 5);  // "plain"
    QCOMPARE(Diff::userPerceivedLength(QStringLiteral("\U0001F1EB\U0001F1F7e\u0301x")), 3);
    QCOMPARE(Diff::userPerceivedLength(QString()), 0);
}

// Against an independent longest common subsequence: the script is a
// shortest one, whatever tie it picks.
void TestGitWorkingTreeDiff::randomPairsAreShortest()
{
    // A fixed seed gives the same 600 pairs in each run, so a failure can be repeated.
    QRandomGenerator random(20261218);
    for (int round = 0; round < 600; ++round) {
        const QString original = randomText(random, 12);
        const QString working = randomText(random, 12);
        const Diff diff({}, {}, {}, original, working);
        checkInvariants(diff, original, working);
        const QStringList a = Diff::splitLines(original);
        const QStringList b = Diff::splitLines(working);
        // Lines outside a longest common subsequence must be removed or added, so no script can be
        // shorter than this. For "a, b" against "b, a" it is 2 + 2 - 2 * 1 = 2.
        QCOMPARE(diff.removedLines + diff.addedLines, a.size() + b.size() - 2 * lcsLength(a, b));
        // A failure inside checkInvariants does not end this function, so the loop looks for it
        // here, prints the pair and stops.
        if (QTest::currentTestFailed()) {
            qWarning() << "original" << original << "working" << working;
            return;
        }
    }
}

void TestGitWorkingTreeDiff::canonicalEquivalence()
{
    // The three lines differ in code points on the two sides but have the same composed form. The
    // last one carries two marks, so a single composition step is not enough.
    const QString composed = QStringLiteral("caf\u00e9\nna\u00efve\n\u1e69");
    const QString decomposed = QStringLiteral("cafe\u0301\nnai\u0308ve\ns\u0323\u0307");
    const Diff diff({}, {}, {}, composed, decomposed);
    QCOMPARE(diff.removedLines, 0);
    QCOMPARE(diff.addedLines, 0);
    QCOMPARE(diff.rows.size(), 3);
    // Each side keeps its own text.
    QCOMPARE(*diff.rows[0].originalText, QStringLiteral("caf\u00e9"));
    QCOMPARE(*diff.rows[0].workingText, QStringLiteral("cafe\u0301"));
    // "naïve" is 5 characters on both sides, though the decomposed spelling has 6 code points.
    QCOMPARE(diff.longestLineLength, 5);
    // Compatibility forms are not canonical ones.
    const Diff ligature({}, {}, {}, QStringLiteral("\ufb01"), QStringLiteral("fi"));
    // Canonical composition leaves the ligature U+FB01 alone, so it does not equal the two letters
    // and the lines form a replaced pair.
    QCOMPARE(written(ligature), (QStringList{QStringLiteral("1 \ufb01*|1 fi*")}));
}

// Past the budget the script is cheaper but still a valid one: common
// start and end stay unchanged, unique lines anchor the rest.
void TestGitWorkingTreeDiff::budgetGivesValidCheaperScript()
{
    QStringList a;
    QStringList b;
    for (int i = 0; i < 400; ++i) {
        a << QStringLiteral("head %1").arg(i);
        b << QStringLiteral("head %1").arg(i);
    }
    for (int i = 0; i < 300; ++i) {
        a << QStringLiteral("old %1").arg(i);
        b << QStringLiteral("new %1").arg(i);
        // True for 0, 50, 100, 150, 200 and 250, which makes six anchors. Each text then has 400 +
        // 300 + 6 + 1 = 707 lines.
        if (i % 50 == 0) {  // unique lines both sides keep
            a << QStringLiteral("anchor %1").arg(i);
            b << QStringLiteral("anchor %1").arg(i);
        }
    }
    a << QStringLiteral("tail");
    b << QStringLiteral("tail");
    const QString original = joined(a);
    const QString working = joined(b);
    const Diff exact({}, {}, {}, original, working);
    // The last argument sets the budget; the diff above is the same one with the default.
    const Diff bounded({}, {}, {}, original, working, 1000);
    checkInvariants(bounded, original, working);
    QCOMPARE(exact.removedLines, 300);
    QCOMPARE(exact.addedLines, 300);
    // 300 and not 306: the six anchors were still matched. One replaced block for the whole middle
    // would count them as removed and added too.
    QCOMPARE(bounded.removedLines, 300);
    QCOMPARE(bounded.addedLines, 300);
    QCOMPARE(written(bounded).first(), QStringLiteral("1 head 0|1 head 0"));
    QCOMPARE(written(bounded).last(), QStringLiteral("707 tail|707 tail"));

    // Unrelated texts of many lines: one replaced block, at once.
    QStringList unrelatedA;
    QStringList unrelatedB;
    for (int i = 0; i < 20000; ++i) {
        unrelatedA << QStringLiteral("left %1").arg(i);
        unrelatedB << QStringLiteral("right %1").arg(i);
    }
    const Diff unrelated({}, {}, {}, joined(unrelatedA), joined(unrelatedB), 100000);
    QCOMPARE(unrelated.removedLines, 20000);
    QCOMPARE(unrelated.addedLines, 20000);
    // Left line i and right line i share a row, so 40,000 edits take 20,000 rows.
    QCOMPARE(unrelated.rows.size(), 20000);
    checkInvariants(unrelated, joined(unrelatedA), joined(unrelatedB));
}

// A few thousand edits stay within the default budget and give the exact
// shortest script.
void TestGitWorkingTreeDiff::budgetKeepsSmallDiffsExact()
{
    QStringList a;
    QStringList b;
    for (int i = 0; i < 20000; ++i) {
        a << QStringLiteral("line %1").arg(i);
        b << (i % 10 == 3 ? QStringLiteral("changed %1").arg(i) : QStringLiteral("line %1").arg(i));
    }
    const Diff diff({}, {}, {}, joined(a), joined(b));
    QCOMPARE(diff.removedLines, 2000);
    QCOMPARE(diff.addedLines, 2000);
    QCOMPARE(diff.rows.size(), 20000);
    QCOMPARE(written(diff)[3], QStringLiteral("4 line 3*|4 changed 3*"));
}

CORVEL_TEST_CLASS(TestGitWorkingTreeDiff)
#include "tst_git_working_tree_diff.moc"
