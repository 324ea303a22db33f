// What real programs write to a terminal (less, vi, top and a bash session,
// recorded with script(1) under TERM=corvel, screens/record_screen.py), fed
// to the transcript and compared cell by cell, with the cursor, against the
// screen pyte draws from the same bytes, at every keystroke of the session
// (reference_screen.py).
#include "CorvelTerminalTranscript.h"
#include "CorvelTest.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringDecoder>
#include <QTest>

namespace {

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Row `row` of the transcript's screen as `columns` cells.
QString screenRow(const CorvelTerminalTranscript& transcript, int row)
{
    const CorvelTerminalTranscript::Line& line = transcript.screenLine(row);
    const std::u32string cells = line.substr(0, size_t(transcript.columns()));
    QString text = QString::fromUcs4(cells.data(), qsizetype(cells.size()));
    return text + QString(transcript.columns() - qsizetype(cells.size()), u' ');
}

}  // namespace

class TestTerminalScreens : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void matchesTheReferenceEmulator_data()
    {
        QTest::addColumn<QString>("name");
        // less: a page forward, a search, a page back (reverse index), lines
        // forward and back, the end and the start, then the screen it leaves.
        QTest::newRow("less") << QStringLiteral("less");
        // vi on a taller, wider screen: pages in its scroll region, a line
        // inserted and one deleted, scrolling by one line both ways.
        QTest::newRow("vi") << QStringLiteral("vi");
        // top redraws in place, past the last column, and its last line scrolls.
        QTest::newRow("top") << QStringLiteral("top");
        // A shell's output scrolls the screen, clear homes it, a long line wraps.
        QTest::newRow("bash") << QStringLiteral("shell");
    }

    void matchesTheReferenceEmulator()
    {
        QFETCH(QString, name);
        const QString stream = QStringLiteral(CORVEL_TERMINAL_SCREENS "/") + name + QStringLiteral(".out");
        const QString stopsPath = QStringLiteral(CORVEL_TERMINAL_SCREENS "/") + name + QStringLiteral(".stops");
        QProcess reference;
        reference.start(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral(CORVEL_REFERENCE_SCREEN), stream, stopsPath});
        QVERIFY2(reference.waitForFinished(60000), "the reference emulator did not finish");
        QVERIFY2(reference.exitCode() == 0, reference.readAllStandardError().constData());
        const QJsonArray screens = QJsonDocument::fromJson(reference.readAllStandardOutput()).array();

        const QList<QByteArray> stopLines = fileBytes(stopsPath).trimmed().split('\n');
        const QList<QByteArray> size = stopLines.first().split(' ');
        const int rows = size.at(0).toInt();
        const int columns = size.at(1).toInt();
        QCOMPARE(screens.size(), stopLines.size() - 1);
        const QByteArray bytes = fileBytes(stream);
        QVERIFY(!bytes.isEmpty());

        CorvelTerminalTranscript transcript;
        transcript.setSize(columns, rows);
        // Decoded piece by piece, as the read loop decodes what it reads.
        QStringDecoder decoder(QStringDecoder::Utf8);
        qsizetype at = 0;
        for (qsizetype stop = 1; stop < stopLines.size(); ++stop) {
            const qsizetype end = stopLines.at(stop).toLongLong();
            transcript.feed(decoder.decode(bytes.mid(at, end - at)));
            at = end;
            const QJsonObject screen = screens.at(stop - 1).toObject();
            const QJsonArray expectedRows = screen.value(QStringLiteral("rows")).toArray();
            QCOMPARE(transcript.rows(), int(expectedRows.size()));
            for (int row = 0; row < rows; ++row) {
                const QString expected = expectedRows.at(row).toString();
                const QString shown = screenRow(transcript, row);
                QVERIFY2(shown == expected, qPrintable(QStringLiteral("at byte %1, row %2:\n  shown    \"%3\"\n  expected \"%4\"")
                                                           .arg(end)
                                                           .arg(row)
                                                           .arg(shown, expected)));
            }
            const QJsonArray cursor = screen.value(QStringLiteral("cursor")).toArray();
            QVERIFY2(transcript.cursorRow() == cursor.at(0).toInt() && transcript.cursorColumn() == cursor.at(1).toInt(),
                     qPrintable(QStringLiteral("at byte %1: cursor (%2, %3), expected (%4, %5)")
                                    .arg(end)
                                    .arg(transcript.cursorRow())
                                    .arg(transcript.cursorColumn())
                                    .arg(cursor.at(0).toInt())
                                    .arg(cursor.at(1).toInt())));
        }
        QCOMPARE(at, bytes.size());
    }
};

CORVEL_TEST_CLASS(TestTerminalScreens)
#include "tst_terminal_screens.moc"
