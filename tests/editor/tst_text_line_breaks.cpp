// The line breaks of a loaded file, given back on save to the lines the
// user left alone.
#include "CorvelTest.h"

#include "CorvelTextLineBreaks.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

// `count` numbered lines, CR LF after the even ones and LF after the odd ones.
QString alternating(int count, const QString& word = QStringLiteral("line"))
{
    QString text;
    for (int i = 0; i < count; ++i) {
        text += word + QString::number(i) + (i % 2 == 0 ? QStringLiteral("\r\n") : QStringLiteral("\n"));
    }
    return text;
}

}  // namespace

class TestTextLineBreaks : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void viewTextAndRoundTrip_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("status");
        QTest::newRow("empty") << QString() << QString() << "LF";
        QTest::newRow("one line") << "abc" << "abc" << "LF";
        QTest::newRow("blank CR LF lines") << "a\r\n\r\n" << "a\n\n" << "CRLF";
        QTest::newRow("CR only") << "a\rb" << "a\nb" << "LF";
        QTest::newRow("CR then CR LF") << "a\r\r\nb" << "a\n\nb" << "CRLF";
        QTest::newRow("LF then CR") << "a\n\rb" << "a\n\nb" << "LF";
        QTest::newRow("mixed") << "a\r\nb\nc\rd" << "a\nb\nc\nd" << "CRLF";
        QTest::newRow("paragraph separator") << QStringLiteral("a\u2029b\n") << "a\nb\n" << "LF";
        QTest::newRow("frame marks") << QStringLiteral("a\uFDD0b\uFDD1c") << "a\nb\nc" << "LF";
        QTest::newRow("a line separator stays in its line") << QStringLiteral("a\u2028b\n")
                                                            << QStringLiteral("a\u2028b\n") << "LF";
        // Breaks at and across the places where a scan of several characters at once starts
        // again, and characters of a line on both sides of the breaks' code points.
        QTest::newRow("CR LF across eight characters") << "abcdefg\r\nhijklmn\r\r\nopqrstuvwxyzabc\r"
                                                       << "abcdefg\nhijklmn\n\nopqrstuvwxyzabc\n" << "CRLF";
        QTest::newRow("line feeds only, at every place")
            << "\n1\n12\n123\n1234\n12345\n123456\n1234567\n12345678\n\n"
            << "\n1\n12\n123\n1234\n12345\n123456\n1234567\n12345678\n\n" << "LF";
        QTest::newRow("each break alone among letters")
            << QStringLiteral("abcdefgh\u2029ijklmnop\uFDD0qrstuvwx\uFDD1yzabcdef\rghijklmn\nopqrstuvwxyzabcd")
            << QStringLiteral("abcdefgh\nijklmnop\nqrstuvwx\nyzabcdef\nghijklmn\nopqrstuvwxyzabcd") << "LF";
        QTest::newRow("tabs, controls and high characters stay in their lines")
            << QStringLiteral("\t\x0B\x0C\x01 \u2028\u202A\uFDCF\uFDD2\uFFFD\U0001F600x\u2029\t\uFDD1")
            << QStringLiteral("\t\x0B\x0C\x01 \u2028\u202A\uFDCF\uFDD2\uFFFD\U0001F600x\n\t\n") << "LF";
    }

    void viewTextAndRoundTrip()
    {
        QFETCH(QString, file);
        QFETCH(QString, view);
        QFETCH(QString, status);
        const CorvelTextLineBreaks breaks(file);
        QCOMPARE(breaks.viewText(), view);
        QCOMPARE(breaks.fileText(view), file);
        QCOMPARE(breaks.statusEnding().statusName(), status);
    }

    void dominantEnding_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("terminator");
        QTest::newRow("none") << "abc" << "\n";
        QTest::newRow("most CR") << "a\rb\rc\r\nd" << "\r";
        QTest::newRow("a tie goes to the first") << "a\nb\r\nc\r\nd\n" << "\n";
        QTest::newRow("U+2029 is never the ending of new lines") << QStringLiteral("a\u2029b\u2029c\rd") << "\r";
    }

    void dominantEnding()
    {
        QFETCH(QString, file);
        QFETCH(QString, terminator);
        QCOMPARE(CorvelTextLineBreaks(file).dominantEnding().terminator(), terminator);
    }

    // A line inserted near the start and one removed near the end: the
    // lines between moved by one and must keep their own breaks, which a
    // pairing by position would swap.
    void linesBetweenTwoDistantEditsKeepTheirBreaks()
    {
        const QString file = alternating(3000);
        const CorvelTextLineBreaks breaks(file);
        QStringList lines = breaks.viewText().split(u'\n');
        lines.insert(10, QStringLiteral("added"));
        lines.removeAt(2990);
        const QString saved = breaks.fileText(lines.join(u'\n'));

        QString expected = file;
        const QString removed = QStringLiteral("line2989\n");
        expected.remove(expected.indexOf(removed), removed.size());
        expected.insert(expected.indexOf(QStringLiteral("line10\r\n")), QStringLiteral("added\r\n"));
        QCOMPARE(saved, expected);
    }

    // Past the diff's limits the lines left between the common start and end
    // take the breaks by position: a whole rewrite of a mixed file keeps its
    // pattern of breaks and still returns at once.
    void aRewriteBeyondTheDiffLimitPairsByPosition()
    {
        const QString file = alternating(6000);
        const CorvelTextLineBreaks breaks(file);
        const QString rewritten = alternating(6000, QStringLiteral("other")).replace(QStringLiteral("\r\n"), "\n");
        QCOMPARE(breaks.fileText(rewritten), alternating(6000, QStringLiteral("other")));
    }

    void breakSources_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("now");
        QTest::addColumn<QList<qsizetype>>("sources");
        using L = QList<qsizetype>;
        QTest::newRow("same") << QStringList{"a", "b"} << QStringList{"a", "b"} << L{0, 1};
        QTest::newRow("one edited") << QStringList{"a", "b", "c"} << QStringList{"a", "B", "c"} << L{0, 1, 2};
        QTest::newRow("one added") << QStringList{"a", "c"} << QStringList{"a", "b", "c"} << L{0, -1, 1};
        QTest::newRow("split in two") << QStringList{"a", "bc", "d"} << QStringList{"a", "b", "c", "d"}
                                      << L{0, 1, -1, 2};
        QTest::newRow("one gone at the start, one added at the end")
            << QStringList{"x", "a", "b", "c", "y"} << QStringList{"x", "b", "c", "n", "y"} << L{0, 2, 3, -1, 4};
        QTest::newRow("all new") << QStringList{"a"} << QStringList{"p", "q"} << L{0, -1};
        QTest::newRow("all gone") << QStringList{"a", "b"} << QStringList{""} << L{0};
    }

    void breakSources()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, now);
        QFETCH(QList<qsizetype>, sources);
        const auto views = [](const QStringList& lines) {
            QList<QStringView> out;
            for (const QString& line : lines) {
                out.append(line);
            }
            return out;
        };
        QCOMPARE(CorvelTextLineBreaks::breakSources(views(before), views(now)), sources);
    }

    // Texts of every break, line separators, tabs and letters in random
    // places and lengths: each break becomes one line feed in the view, and
    // the view saved untouched gives the file back.
    void randomTextsRoundTrip()
    {
        const QStringList pieces{QStringLiteral("a"),      QStringLiteral("bcdefghij"), QStringLiteral("\n"),
                                 QStringLiteral("\r"),     QStringLiteral("\r\n"),      QStringLiteral("\u2029"),
                                 QStringLiteral("\uFDD0"), QStringLiteral("\uFDD1"),   QStringLiteral("\u2028"),
                                 QStringLiteral("\t"),     QStringLiteral("\uFFFD"),   QStringLiteral("\u202A")};
        QRandomGenerator random(20270102);
        for (int round = 0; round < 500; ++round) {
            QString file;
            const int count = random.bounded(24);
            for (int i = 0; i < count; ++i) {
                file += pieces.at(random.bounded(int(pieces.size())));
            }
            QString view = file;
            view.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            for (const QChar mark : {QChar(u'\r'), QChar(QChar::ParagraphSeparator), QChar(0xFDD0), QChar(0xFDD1)}) {
                view.replace(mark, u'\n');
            }
            const CorvelTextLineBreaks breaks(file);
            QCOMPARE(breaks.viewText(), view);
            QCOMPARE(breaks.fileText(view), file);
        }
    }
};

CORVEL_TEST_CLASS(TestTextLineBreaks)
#include "tst_text_line_breaks.moc"
