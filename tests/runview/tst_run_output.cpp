// Run output: its caps and segments.
#include "CorvelRunController.h"
#include "CorvelTest.h"

#include <QTest>

using Runs = CorvelRunController;

namespace {

struct Chunk {
    QString text;
    bool isStderr = false;
};

QStringList texts(const QList<CorvelRunSegment>& segments)
{
    QStringList result;
    for (const CorvelRunSegment& segment : segments) {
        result.append(segment.text);
    }
    return result;
}

}  // namespace

class TestRunOutput : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void capRunOutput()
    {
        const QString exact(Runs::runOutputLimit, u'x');
        QCOMPARE(Runs::capRunOutput(exact), exact);

        // One character more: the last 65,536 characters, from their first line start.
        QString longer = QString(Runs::runOutputLimit - Runs::runOutputKeptTail, u'a') + QStringLiteral("b\nc") +
                         QString(Runs::runOutputKeptTail - 2, u'd');
        QCOMPARE(longer.size(), Runs::runOutputLimit + 1);
        const QString capped = Runs::capRunOutput(longer);
        QCOMPARE(capped, QStringLiteral("… earlier output was dropped …\nc") + QString(Runs::runOutputKeptTail - 2, u'd'));

        // Characters, not UTF-16 units: a CR LF pair counts once.
        const QString pairs = QString(QStringLiteral("\r\n")).repeated(Runs::runOutputLimit);
        QCOMPARE(Runs::capRunOutput(pairs), pairs);
        // A few combining marks among plain text: counted as characters
        // wherever they stand (the marker itself is not plain).
        const QString accent = QStringLiteral("e\u0301");
        QString mixed = QStringLiteral("… earlier output was dropped …\n") + QString(Runs::runOutputLimit - 40, u'a') + u'\n' +
                        accent + QString(Runs::runOutputKeptTail - 2, u'z');
        const QString mixedCapped = Runs::capRunOutput(mixed);
        QCOMPARE(mixedCapped, QStringLiteral("… earlier output was dropped …\n") + accent +
                                  QString(Runs::runOutputKeptTail - 2, u'z'));
        // Just under the limit in characters, over it in units: kept whole.
        const QString marks = QString(Runs::runOutputLimit - 10, u'a') + accent.repeated(10);
        QCOMPARE(Runs::capRunOutput(marks), marks);
    }

    void runSegmentsFromChunks()
    {
        const QList<Chunk> chunks{{QStringLiteral("a"), false}, {QStringLiteral("b\nc"), false},
                                  {QStringLiteral("d\n"), true}, {QString(), true}};
        const QList<CorvelRunSegment> segments = Runs::makeRunSegments(chunks);
        QCOMPARE(segments, (QList<CorvelRunSegment>{{0, QStringLiteral("ab"), false},
                                                    {1, QStringLiteral("c"), false},
                                                    {2, QStringLiteral("d"), true}}));
    }

    void streamedSegments()
    {
        QList<CorvelRunSegment> segments;
        bool lineOpen = false;
        Runs::appendStreamedRunSegments(QStringLiteral("x"), false, segments, lineOpen);
        QVERIFY(lineOpen);
        Runs::appendStreamedRunSegments(QStringLiteral("y\n"), false, segments, lineOpen);
        QCOMPARE(segments, (QList<CorvelRunSegment>{{0, QStringLiteral("xy"), false}}));
        QVERIFY(!lineOpen);

        Runs::appendStreamedRunSegments(QStringLiteral("p"), false, segments, lineOpen);
        Runs::appendStreamedRunSegments(QStringLiteral("q\n\nr"), true, segments, lineOpen);  // another stream
        QCOMPARE(texts(segments), (QStringList{QStringLiteral("xy"), QStringLiteral("p"), QStringLiteral("q"), QString(),
                                               QStringLiteral("r")}));
        QCOMPARE(segments.last().id, 4);
        Runs::appendStreamedRunSegments(QString(), true, segments, lineOpen);
        QVERIFY(lineOpen);
    }

    // Keeping only the last segments gives what appending everything and
    // then cutting the oldest gives, ids included, without making the lines
    // that are cut at once.
    void streamedSegmentsKeepTheLast_data()
    {
        QTest::addColumn<QList<Chunk>>("chunks");
        QTest::addColumn<qsizetype>("keep");
        const QString manyLines = QStringLiteral("line\n").repeated(9);
        QTest::newRow("fewer than kept") << QList<Chunk>{{QStringLiteral("a\nb\n"), false}} << qsizetype(5);
        QTest::newRow("one chunk of more lines than kept") << QList<Chunk>{{manyLines, false}} << qsizetype(4);
        QTest::newRow("old lines cut by new ones")
            << QList<Chunk>{{QStringLiteral("a\nb\nc\n"), false}, {QStringLiteral("d\ne\n"), true}} << qsizetype(4);
        QTest::newRow("an open line continued, then cut")
            << QList<Chunk>{{QStringLiteral("open"), false}, {QStringLiteral(" more\n") + manyLines, false}} << qsizetype(3);
        QTest::newRow("an open line continued and kept")
            << QList<Chunk>{{QStringLiteral("x\nopen"), false}, {QStringLiteral(" more\nlast"), false}} << qsizetype(2);
        QTest::newRow("an open line of the other stream")
            << QList<Chunk>{{QStringLiteral("open"), true}, {QStringLiteral("a\nb\nc"), false}} << qsizetype(2);
        QTest::newRow("exactly as many as kept") << QList<Chunk>{{QStringLiteral("1\n2\n3\n"), false}} << qsizetype(3);
        QTest::newRow("only line feeds") << QList<Chunk>{{QStringLiteral("\n\n\n\n"), false}} << qsizetype(2);
        QTest::newRow("nothing kept") << QList<Chunk>{{QStringLiteral("a\nb"), false}} << qsizetype(0);
    }

    void streamedSegmentsKeepTheLast()
    {
        QFETCH(QList<Chunk>, chunks);
        QFETCH(qsizetype, keep);
        QList<CorvelRunSegment> all;
        QList<CorvelRunSegment> kept;
        bool allOpen = false;
        bool keptOpen = false;
        for (const Chunk& chunk : chunks) {
            Runs::appendStreamedRunSegments(chunk.text, chunk.isStderr, all, allOpen);
            Runs::appendStreamedRunSegments(chunk.text, chunk.isStderr, kept, keptOpen, keep);
            QCOMPARE(kept, all.mid(std::max<qsizetype>(0, all.size() - keep)));
            QCOMPARE(keptOpen, allOpen);
            // What the full list still holds is what the next chunk sees.
            all = all.mid(std::max<qsizetype>(0, all.size() - keep));
        }
    }

    // Characters are counted wherever a character of several units stands:
    // at the start, across the blocks the count is made in, at the end.
    void capRunOutputCountsEveryCharacter_data()
    {
        QTest::addColumn<qsizetype>("position");
        QTest::newRow("start") << qsizetype(0);
        QTest::newRow("end of the first block") << qsizetype(60);
        QTest::newRow("across two blocks") << qsizetype(63);
        QTest::newRow("start of a block") << qsizetype(64);
        QTest::newRow("middle") << Runs::runOutputLimit / 2;
        QTest::newRow("end") << Runs::runOutputLimit - 10;
    }

    void capRunOutputCountsEveryCharacter()
    {
        QFETCH(qsizetype, position);
        for (const QString& character : {QStringLiteral("e\u0301"), QStringLiteral("\r\n")}) {
            // As many characters as the limit, in more units: kept whole.
            QString text(Runs::runOutputLimit - 10, u'a');
            text.insert(position, character.repeated(10));
            QCOMPARE(Runs::capRunOutput(text), text);
            // One character more: capped.
            text.append(u'b');
            QVERIFY(Runs::capRunOutput(text).startsWith(Runs::droppedOutputMarker));
        }
    }
};

CORVEL_TEST_CLASS(TestRunOutput)
#include "tst_run_output.moc"
