// The display lines of the run output and the model's streaming handlers.
#include "CorvelControllerTestAccess.h"
#include "CorvelRunLine.h"
#include "CorvelTest.h"
#include "RunViewTestSupport.h"

#include <QTest>

using Kind = CorvelRunLine::Kind;
using Lines = QList<CorvelRunLine>;
using Segments = QList<CorvelRunSegment>;
// The `duration` column is stored and fetched by this type, so the meta-type system has to know
// it. The macro belongs at global scope, ahead of the class that uses the type.
Q_DECLARE_METATYPE(std::optional<double>)

class TestRunLines : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs `lines` once for each row here. Values are streamed in column order, so a new
    // column needs a value at the same place in every row.
    void lines_data()
    {
        QTest::addColumn<Segments>("segments");
        QTest::addColumn<QString>("output");
        QTest::addColumn<std::optional<double>>("duration");
        QTest::addColumn<Lines>("expected");
        // With segments given, lines keep the segments' ids and texts, and `output` may stay
        // empty. The error flag decides "boom", the text decides ">>> x". Without a duration no
        // finish line is added.
        QTest::newRow("kinds from segments")
            << Segments{{0, "Running a.py…", false}, {1, ">>> x", false}, {2, "boom", true}, {3, "plain", false}}
            << QString() << std::optional<double>()
            << Lines{{0, "Running a.py…", Kind::secondary}, {1, ">>> x", Kind::prompt}, {2, "boom", Kind::error},
                     {3, "plain", Kind::standard}};
        // Place and text both count: "x" stands first but is no start line, and "Running late" has
        // the text but stands second.
        QTest::newRow("only the first line is a start line")
            << Segments{{0, "x", false}, {1, "Running late", false}, {2, "/usr/bin/python3", false}} << QString()
            << std::optional<double>()
            << Lines{{0, "x", Kind::standard}, {1, "Running late", Kind::standard}, {2, "/usr/bin/python3", Kind::standard}};
        // Ids count from 0, so a first id of 500 means that 500 segments were cut. The marker
        // takes -1, an id that no counted line can have.
        QTest::newRow("cut segments get the marker")
            << Segments{{500, "a", false}} << QString() << std::optional<double>()
            << Lines{{-1, "… earlier output was dropped …", Kind::secondary}, {500, "a", Kind::standard}};
        // Without segments the output is split and numbered from 0. The finish line takes the next
        // id, 2, and 2.24 is shown with one decimal as "2.2s".
        QTest::newRow("from output, trailing newline dropped")
            << Segments{} << QStringLiteral("Running x.py…\nhi\n") << std::optional<double>(2.24)
            << Lines{{0, "Running x.py…", Kind::secondary}, {1, "hi", Kind::standard},
                     {2, "Process finished · 2.2s", Kind::secondary}};
        // The output already ends with a finish line, so the time is joined to it instead of a
        // second finish line being added.
        QTest::newRow("finish line gets the time")
            << Segments{} << QStringLiteral("Process finished without output.\n") << std::optional<double>(0.2)
            << Lines{{0, "Process finished without output. · 0.2s", Kind::secondary}};
        // Empty output still gives one empty line with id 0, which is why the finish line gets id
        // 1.
        QTest::newRow("nothing, no finish line") << Segments{} << QString() << std::optional<double>(1.0)
                                                 << Lines{{0, "", Kind::standard}, {1, "Process finished · 1.0s", Kind::secondary}};
    }

    void lines()
    {
        QFETCH(Segments, segments);
        QFETCH(QString, output);
        QFETCH(std::optional<double>, duration);
        QFETCH(Lines, expected);
        QCOMPARE(CorvelRunLine::lines(segments, output, duration), expected);
    }

    // The handlers of a streaming run, driven by hand.
    void streamedOutputAndCaps()
    {
        RunFixture fixture;
        const auto model = fixture.makeModel();
        const QUuid generation = model->runs().runGeneration();
        CorvelRunController::RunBoxes boxes;
        model->runs().receiveRunOutput(QStringLiteral("a\nb"), false, generation, boxes);
        // "b" was left open by the chunk before, so "c" continues it as "bc" under the same id 1,
        // and the line feed closes it.
        model->runs().receiveRunOutput(QStringLiteral("c\n"), false, generation, boxes);
        QCOMPARE(model->runs().state().runSegments, (Segments{{0, "a", false}, {1, "bc", false}}));
        QVERIFY(!boxes.lineOpen);
        // A stream change inside an open line starts a new segment.
        model->runs().receiveRunOutput(QStringLiteral("x"), false, generation, boxes);
        // "x" is open as segment 2 of standard output. The error text "y" may not join it and
        // becomes segment 3, which makes four.
        model->runs().receiveRunOutput(QStringLiteral("y"), true, generation, boxes);
        QCOMPARE(model->runs().state().runSegments.size(), 4);
        QCOMPARE(model->runs().state().runSegments.last(), (CorvelRunSegment{3, "y", true}));
        // A stale generation changes nothing.
        model->runs().receiveRunOutput(QStringLiteral("late"), false, QUuid::createUuid(), boxes);
        QVERIFY(!model->runs().state().output.contains(QStringLiteral("late")));

        // 2,500 lines keep the last 2,000 segments.
        CorvelRunController::RunBoxes many;
        model->runs().clearRunOutput();
        for (int i = 0; i < 2500; ++i) {
            model->runs().receiveRunOutput(QString::number(i) + u'\n', false, generation, many);
        }
        QCOMPARE(model->runs().state().runSegments.size(), 2000);
        QCOMPARE(model->runs().state().runSegments.first().id, 500);
        QCOMPARE(CorvelRunLine::lines(model->runs().state().runSegments, model->runs().state().output, std::nullopt).first().id, -1);

        // One chunk over the cap clears the segments and is shown capped; the
        // assembled output starts with the marker.
        CorvelRunController::RunBoxes huge;
        model->runs().clearRunOutput();
        const QString big = QString(199999, u'x') + u'\n';
        model->runs().receiveRunOutput(big, false, generation, huge);
        QVERIFY(model->runs().state().output.startsWith(CorvelRunController::droppedOutputMarker));
        QVERIFY(model->runs().state().output.size() < 140000);
        QVERIFY(huge.outputDropped);
        // Of the 200,000 characters in the chunk, the boxes count only the kept tail.
        QCOMPARE(huge.chunkCharacters, 65536);
        // Both result texts are empty, so the output is put together from the chunks in the boxes.
        // `outputDropped` carries over that text is missing from them.
        model->runs().assembleFinishedRun(QString(), QString(), huge);
        QVERIFY(model->runs().state().output.startsWith(CorvelRunController::droppedOutputMarker));
        // Here the marker is a segment of its own with id -1. After the 2,500 lines above it was
        // added only for display, by `CorvelRunLine::lines`.
        QCOMPARE(model->runs().state().runSegments.first().id, -1);
    }

    // The lines of streamed output are made when the state is read, of
    // whatever waited since in one go: what is read is what appending each
    // chunk at once and cutting to the segment cap gives, ids included, however
    // the chunks come and however often the state is read.
    void streamedSegmentsWhenRead_data()
    {
        // Each step: "o" output, "e" error output, "t" an echo of input,
        // followed by its text; "r" reads the state.
        QTest::addColumn<QStringList>("steps");
        // Thirty of these make 3,000 lines, 1,000 more than are kept, so ids 1000 to 2999 remain.
        const QString hundred = QStringLiteral("line\n").repeated(100);
        QStringList oneStream;
        for (int i = 0; i < 30; ++i) {
            oneStream << u'o' + hundred;
        }
        QTest::newRow("more lines than kept, read once") << oneStream;
        QStringList readOften;
        for (int i = 0; i < 30; ++i) {
            // Turns 0, 7, 14, 21 and 28 read the state. The others leave "open " unfinished, and
            // the next hundred continues it as "open line".
            readOften << u'o' + hundred << (i % 7 == 0 ? QStringLiteral("r") : QStringLiteral("oopen "));
        }
        QTest::newRow("open lines, read now and then") << readOften;
        QStringList alternating;
        for (int i = 0; i < 1500; ++i) {
            // Each turn makes three segments: "out " is cut short by the other stream, "err"
            // closes itself, and the number starts anew. The 4,500 in all pass the cap while lines
            // are being broken.
            alternating << QStringLiteral("oout ") << QStringLiteral("eerr\n") << QStringLiteral("o") + QString::number(i) + u'\n';
        }
        QTest::newRow("streams alternating inside lines") << alternating;
        // The echo counts as standard output and continues the open line, even across the read:
        // "Name? Name? Ada" is one segment. "partial" and " error" join in the same way.
        QTest::newRow("an echo between output")
            << QStringList{QStringLiteral("oName? "), QStringLiteral("tName? "), QStringLiteral("r"), QStringLiteral("tAda\n"),
                           QStringLiteral("oHello Ada\n"), QStringLiteral("epartial"), QStringLiteral("e error\n")};
        // The big chunk discards "a", "b" and "c" though they were never read, and numbering
        // starts again at 0.
        QTest::newRow("a chunk over the cap after waiting text")
            << QStringList{QStringLiteral("oa\nb"), QStringLiteral("ec\n"), u'o' + QString(140000, u'x') + u'\n',
                           QStringLiteral("otail\n")};
        // The second chunk begins with a combining mark that belongs to the character before it.
        // Both chunks still form one line, and the emoji after the line feed opens the next.
        QTest::newRow("multi-unit characters across chunks")
            << QStringList{QStringLiteral("oe\u0301\U0001F600"), QStringLiteral("o\u0301\n\U0001F600"), QStringLiteral("o\n")};
    }

    void streamedSegmentsWhenRead()
    {
        QFETCH(QStringList, steps);
        RunFixture fixture;
        const auto model = fixture.makeModel();
        const QUuid generation = model->runs().runGeneration();
        CorvelRunController::RunBoxes boxes;
        Segments expected;
        bool expectedOpen = false;
        for (const QString& step : steps) {
            const QString text = step.mid(1);
            if (step.startsWith(u'r')) {
                QCOMPARE(model->runs().state().runSegments, expected);
                continue;
            }
            const bool isStderr = step.startsWith(u'e');
            if (step.startsWith(u't')) {
                // The transcript call takes no stream. `isStderr` is false for a "t" step, so the
                // reference below treats the echo as standard output.
                model->runs().appendRunTranscript(text, generation, boxes);
            } else {
                model->runs().receiveRunOutput(text, isStderr, generation, boxes);
            }
            // An oversized chunk replaces all that came before, so the reference also forgets its
            // open line. Otherwise the capped text would be expected to continue it.
            if (text.size() > CorvelRunController::runOutputLimit) {
                expected.clear();
                expectedOpen = false;
            }
            const QString shown = text.size() > CorvelRunController::runOutputLimit
                                      ? CorvelRunController::capRunOutput(text)
                                      : text;
            // The reference takes the plain way: append everything without a limit, then cut the
            // oldest.
            CorvelRunController::appendStreamedRunSegments(shown, isStderr, expected, expectedOpen);
            expected = expected.mid(std::max<qsizetype>(0, expected.size() - CorvelRunController::runSegmentLimit));
            // `lineOpen` must be right as soon as a chunk arrives, before its lines are made.
            // Reading the state here instead would split the waiting text at every step and defeat
            // the rows that read only once.
            QCOMPARE(boxes.lineOpen, expectedOpen);
        }
        QCOMPARE(model->runs().state().runSegments, expected);
        // What was read stays: the next turn of the event loop changes nothing.
        QCoreApplication::processEvents();
        QCOMPARE(model->runs().state().runSegments, expected);
    }

    // Streamed output is capped chunk by chunk as the whole text would be:
    // after each chunk `output` is the cap of the output before it and the
    // chunk, whatever characters of several units stand where.
    void streamedOutputIsCappedAsAWhole_data()
    {
        // Each step: a chunk, or "clear" for clearing the output.
        QTest::addColumn<QStringList>("steps");
        // One block is 44,000 characters, so five of them make 220,000 and pass the cap on the
        // way.
        const QString lines = QStringLiteral("0123456789\n").repeated(4000);
        QTest::newRow("simple text") << QStringList{lines, lines, lines, lines, lines};
        QTest::newRow("combining marks in one chunk")
            << QStringList{lines, QStringLiteral("e\u0301").repeated(30000) + u'\n', lines, lines, lines};
        // A carriage return and the line feed after it count as one character, even when they
        // arrive in different chunks. Adding up counts made for each chunk alone would give one
        // too many.
        QTest::newRow("a carriage return before a line feed across chunks")
            << QStringList{lines + u'\r', u'\n' + lines, QStringLiteral("\r"), QStringLiteral("\n") + lines, lines};
        QTest::newRow("a combining mark starting a chunk")
            << QStringList{lines + u'e', QStringLiteral("\u0301") + lines, lines, lines};
        QTest::newRow("one chunk just over the limit in units, not in characters")
            << QStringList{QStringLiteral("e\u0301").repeated(CorvelRunController::runOutputLimit / 2 + 10), lines};
        // A count of characters kept from before the clearing would cap the later chunks too
        // early.
        QTest::newRow("cleared between chunks")
            << QStringList{lines, lines, lines, QStringLiteral("clear"), QStringLiteral("a\u0301\n"), lines, lines};
    }

    void streamedOutputIsCappedAsAWhole()
    {
        QFETCH(QStringList, steps);
        RunFixture fixture;
        const auto model = fixture.makeModel();
        const QUuid generation = model->runs().runGeneration();
        CorvelRunController::RunBoxes boxes;
        model->runs().clearRunOutput();
        QString expected;
        for (const QString& step : steps) {
            if (step == QStringLiteral("clear")) {
                model->runs().clearRunOutput();
                expected.clear();
                continue;
            }
            model->runs().receiveRunOutput(step, false, generation, boxes);
            // The cap is applied to the output already capped, marker included, not to everything
            // ever sent. After a cut the text therefore grows again from the kept tail until it
            // passes the limit once more.
            expected = CorvelRunController::capRunOutput(expected + step);
            QVERIFY(model->runs().state().output == expected);
        }
    }

    void helperOutputIsReplacedByTheResult()
    {
        RunFixture fixture;
        const auto model = fixture.makeModel();
        const QUuid generation = model->runs().runGeneration();
        CorvelRunController::RunBoxes boxes;
        // Output without a stream (`std::nullopt`) is not collected in the boxes. With no chunks
        // there, `assembleFinishedRun` uses the two result texts.
        model->runs().receiveRunOutput(QStringLiteral("partial"), std::nullopt, generation, boxes);
        QVERIFY(boxes.chunks.isEmpty());
        model->runs().assembleFinishedRun(QStringLiteral("out\n"), QStringLiteral("Traceback\nError"), boxes);
        // Standard output comes first and the error text follows directly. "partial" is gone, and
        // the segments are numbered anew from 0.
        QCOMPARE(model->runs().state().output, QStringLiteral("out\nTraceback\nError"));
        QCOMPARE(model->runs().state().runSegments,
                 (Segments{{0, "out", false}, {1, "Traceback", true}, {2, "Error", true}}));
    }
};

CORVEL_TEST_CLASS(TestRunLines)
#include "tst_run_lines.moc"
