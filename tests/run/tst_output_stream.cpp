// The framed output stream, the input-prompt marker detector and the output
// sink that writes frames.
#include "CorvelTest.h"

#include "CorvelEmbeddedOutputStream.h"
#include "CorvelInputPromptStream.h"
#include "CorvelRunOutputSink.h"

#include <QTest>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>

using Chunks = QList<CorvelEmbeddedOutputChunk>;

namespace {

QByteArray header(char channel, quint64 length)
{
    QByteArray out = CorvelEmbeddedOutputStream::frameHeader(false, length);
    out[4] = channel;
    return out;
}

// A frame stream with both channels, an empty payload, text that takes two
// to four bytes a character, and a payload that begins like a header.
QByteArray sampleStream()
{
    QByteArray stream;
    stream += CorvelEmbeddedOutputStream::frame(false, "hi");
    stream += CorvelEmbeddedOutputStream::frame(false, "\n");
    stream += CorvelEmbeddedOutputStream::frame(false, "");
    stream += CorvelEmbeddedOutputStream::frame(true, QStringLiteral("é€😀").toUtf8());
    stream += CorvelEmbeddedOutputStream::frame(false, "KVRL\x01");
    return stream;
}

Chunks sampleChunks()
{
    return {{QStringLiteral("hi"), false},
            {QStringLiteral("\n"), false},
            {QString(), false},
            {QStringLiteral("é€😀"), true},
            {QStringLiteral("KVRL\x01"), false}};
}

Chunks consumeAll(CorvelEmbeddedOutputStream& stream, const QList<QByteArray>& pieces)
{
    Chunks out;
    for (const QByteArray& piece : pieces) {
        out += stream.consume(piece);
    }
    return out;
}

// Waits until the sink has batches (or its end) for the reader and takes
// them, joined.
QByteArray takeWhenReady(CorvelRunOutputSink& sink, bool* ended = nullptr)
{
    pollfd ready{sink.readyDescriptor(), POLLIN, 0};
    if (::poll(&ready, 1, CorvelTest::scaled(5000)) != 1) {
        return QByteArray();
    }
    std::vector<std::string> batches;
    std::vector<std::string> spent;
    const bool end = sink.takeBatches(batches, spent);
    if (ended) {
        *ended = end;
    }
    QByteArray joined;
    for (const std::string& batch : batches) {
        joined.append(batch.data(), qsizetype(batch.size()));
    }
    return joined;
}

// Everything the sink hands over up to its close.
QByteArray takeToTheEnd(CorvelRunOutputSink& sink)
{
    QByteArray received;
    bool ended = false;
    while (!ended) {
        received += takeWhenReady(sink, &ended);
    }
    return received;
}

}  // namespace

class TestEmbeddedOutputStream : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everySplitGivesTheSameChunks()
    {
        const QByteArray stream = sampleStream();
        for (qsizetype cut = 0; cut <= stream.size(); ++cut) {
            CorvelEmbeddedOutputStream decoder;
            const Chunks before = decoder.consume(stream.first(cut));
            const Chunks after = decoder.consume(stream.sliced(cut));
            QCOMPARE(before + after, sampleChunks());
            QCOMPARE(decoder.pendingSize(), 0);
        }
        // Two cuts: every header byte may arrive on its own.
        const QByteArray frame = CorvelEmbeddedOutputStream::frame(true, "abc");
        for (qsizetype first = 0; first <= frame.size(); ++first) {
            for (qsizetype second = first; second <= frame.size(); ++second) {
                CorvelEmbeddedOutputStream decoder;
                const Chunks chunks = consumeAll(
                    decoder, {frame.first(first), frame.sliced(first, second - first), frame.sliced(second)});
                QCOMPARE(chunks, Chunks({{QStringLiteral("abc"), true}}));
            }
        }
    }

    void byteByByte()
    {
        CorvelEmbeddedOutputStream decoder;
        Chunks chunks;
        const QByteArray stream = sampleStream();
        for (char byte : stream) {
            chunks += decoder.consume(QByteArrayView(&byte, 1));
        }
        QCOMPARE(chunks, sampleChunks());
    }

    void damagedInput_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Chunks>("expected");
        QTest::addColumn<qsizetype>("pending");

        const QByteArray ok = CorvelEmbeddedOutputStream::frame(false, "ok");
        QTest::newRow("garbage before a frame") << QByteArray("garbage!") + ok << Chunks{{QStringLiteral("ok"), false}}
                                                << qsizetype(0);
        QTest::newRow("no magic: the last three bytes stay") << QByteArray("0123456789abcdefKVR") << Chunks{}
                                                             << qsizetype(3);
        QTest::newRow("channel other than 1 is standard output")
            << header(7, 1) + "x" << Chunks{{QStringLiteral("x"), false}} << qsizetype(0);
        QTest::newRow("invalid UTF-8 becomes U+FFFD")
            << CorvelEmbeddedOutputStream::frame(true, "a\xff" "b") << Chunks{{QStringLiteral("a\uFFFDb"), true}}
            << qsizetype(0);
        QTest::newRow("incomplete frame waits") << ok.first(ok.size() - 1) << Chunks{} << ok.size() - 1;
        // A stray header that declares more than any frame may hold is
        // stepped over instead of stalling the stream.
        QTest::newRow("declared length above the cap")
            << header(0, CorvelEmbeddedOutputStream::maximumPayloadLength + 1) + ok << Chunks{{QStringLiteral("ok"), false}}
            << qsizetype(0);
        QTest::newRow("declared length 2^64-1")
            << header(1, ~quint64(0)) + "tail" + ok << Chunks{{QStringLiteral("ok"), false}} << qsizetype(0);
        QTest::newRow("length at the cap waits for its payload")
            << header(0, CorvelEmbeddedOutputStream::maximumPayloadLength) + ok << Chunks{}
            << CorvelEmbeddedOutputStream::headerSize + ok.size();
    }

    void damagedInput()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(Chunks, expected);
        QFETCH(qsizetype, pending);
        CorvelEmbeddedOutputStream decoder;
        QCOMPARE(decoder.consume(bytes), expected);
        QCOMPARE(decoder.pendingSize(), pending);
        decoder.reset();
        QCOMPARE(decoder.pendingSize(), 0);
    }

    // The sink splits a write longer than a frame may be between characters,
    // so each frame decodes cleanly and the pieces join to the text.
    void sinkSplitsLongWritesBetweenCharacters()
    {
        // "é" is two bytes: with an odd cap a cut at the cap lands inside one.
        const QByteArray text = "x" + QStringLiteral("é").repeated(700'000).toUtf8();
        QByteArray received;
        {
            CorvelRunOutputSink sink(-1);
            std::thread reader([&] { received = takeToTheEnd(sink); });
            const bool written = sink.writeFrames(true, text.constData(), size_t(text.size()));
            sink.close();
            reader.join();
            QVERIFY(written);
            QVERIFY(!sink.writeFrames(true, "late", 4));
        }

        CorvelEmbeddedOutputStream decoder;
        const Chunks chunks = decoder.consume(received);
        QVERIFY(chunks.size() >= 2);
        QString joined;
        for (const CorvelEmbeddedOutputChunk& chunk : chunks) {
            QVERIFY(chunk.isStderr);
            QVERIFY(!chunk.text.contains(QChar(0xFFFD)));
            joined += chunk.text;
        }
        QCOMPARE(joined, QString::fromUtf8(text));
    }

    // A line written alone reaches the reader without a flush and without
    // more output after it, and the writes of both streams keep their order:
    // only neighbouring writes to standard output share a frame.
    void sinkHandsOverPromptlyInOrder()
    {
        CorvelRunOutputSink sink(-1);
        bool full = false;
        QVERIFY(sink.queueFrame(false, "alone\n", 6, full));
        QVERIFY(!full);
        QCOMPARE(takeWhenReady(sink), QByteArray(CorvelEmbeddedOutputStream::frame(false, "alone\n")));

        Chunks written;
        for (int index = 0; index < 3 * CorvelRunOutputSink::joinFramesAfter; ++index) {
            const bool isStderr = index % 3 == 2;
            const QByteArray line = QByteArray::number(index) + (isStderr ? " err\n" : " out\n");
            QVERIFY(sink.queueFrame(isStderr, line.constData(), size_t(line.size()), full));
            if (!written.isEmpty() && !isStderr && !written.last().isStderr) {
                written.last().text += QString::fromUtf8(line);
            } else {
                written.append({QString::fromUtf8(line), isStderr});
            }
        }
        QVERIFY(sink.flush());
        CorvelEmbeddedOutputStream decoder;
        Chunks read;
        for (const CorvelEmbeddedOutputChunk& chunk : decoder.consume(takeWhenReady(sink))) {
            if (!read.isEmpty() && !chunk.isStderr && !read.last().isStderr) {
                read.last().text += chunk.text;
            } else {
                read.append(chunk);
            }
        }
        QCOMPARE(read, written);
    }

    // A writer whose reader does not keep up waits once the queue holds its
    // limit, instead of filling memory; a detach lets it go on, and what it
    // writes from then on is dropped.
    void sinkWaitsForTheReaderUntilDetached()
    {
        CorvelRunOutputSink sink(-1);
        const QByteArray text(int(CorvelRunOutputSink::batchSize), 'x');
        constexpr int kTexts = 4 * int(CorvelRunOutputSink::queueLimit / CorvelRunOutputSink::batchSize);
        std::atomic<int> handed{0};
        std::thread writer([&] {
            for (int index = 0; index < kTexts; ++index) {
                sink.writeFrames(false, text.constData(), size_t(text.size()));
                ++handed;
            }
        });
        const std::size_t limitInTexts = CorvelRunOutputSink::queueLimit / (text.size() + CorvelEmbeddedOutputStream::headerSize);
        const bool filled = QTest::qWaitFor([&] { return handed >= int(limitInTexts); }, CorvelTest::scaled(5000));
        // The writer cannot be further than the queue's limit and the text
        // it waits to hand over.
        const QByteArray first = takeWhenReady(sink);
        const bool waited = handed < kTexts;
        sink.detach();
        writer.join();
        QVERIFY(filled);
        QVERIFY(waited);
        QVERIFY2(first.size() <= qsizetype(CorvelRunOutputSink::queueLimit) + text.size() + CorvelEmbeddedOutputStream::headerSize,
                 qPrintable(QString::number(first.size())));
        bool full = false;
        QVERIFY(!sink.queueFrame(false, "dropped", 7, full));
        sink.flush();
        sink.close();
        std::vector<std::string> batches;
        std::vector<std::string> spent;
        QVERIFY(sink.takeBatches(batches, spent));
        QVERIFY(batches.empty());
    }
};

class TestInputPromptStream : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void prompts_data()
    {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("whole marker") << QList<QByteArray>{"__HOSTAPP_INPUT_PROMPT__Name? __END__\n"}
                                      << QStringList{QStringLiteral("Name? ")};
        QTest::newRow("two markers and text around them")
            << QList<QByteArray>{"x__HOSTAPP_INPUT_PROMPT__a__END__\ny__HOSTAPP_INPUT_PROMPT____END__\n"}
            << QStringList{QStringLiteral("a"), QString()};
        QTest::newRow("marker in two writes") << QList<QByteArray>{"__HOSTAPP_INPUT_PROMPT__Na", "me__END__\n"}
                                              << QStringList{QStringLiteral("Name")};
        QTest::newRow("prompt with a line break") << QList<QByteArray>{"__HOSTAPP_INPUT_PROMPT__a\nb__END__\n"}
                                                  << QStringList{QStringLiteral("a\nb")};
        QTest::newRow("no end marker yet") << QList<QByteArray>{"__HOSTAPP_INPUT_PROMPT__waiting"} << QStringList{};
        QTest::newRow("non-ASCII prompt") << QList<QByteArray>{QStringLiteral("__HOSTAPP_INPUT_PROMPT__Größe?__END__\n").toUtf8()}
                                          << QStringList{QStringLiteral("Größe?")};
    }

    void prompts()
    {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(QStringList, expected);
        CorvelInputPromptStream stream;
        QStringList found;
        for (const QByteArray& piece : pieces) {
            found += stream.consume(piece);
        }
        QCOMPARE(found, expected);
    }

    void everySplitOfAMarker()
    {
        const QByteArray marker = "ab__HOSTAPP_INPUT_PROMPT__Name?__END__\ncd";
        for (qsizetype cut = 0; cut <= marker.size(); ++cut) {
            CorvelInputPromptStream stream;
            QStringList found = stream.consume(marker.first(cut));
            found += stream.consume(marker.sliced(cut));
            QCOMPARE(found, QStringList{QStringLiteral("Name?")});
        }
    }

    void removingMarkers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("marker removed") << QStringLiteral("a__HOSTAPP_INPUT_PROMPT__Name? __END__\nb") << QStringLiteral("ab");
        QTest::newRow("line break keeps the marker") << QStringLiteral("__HOSTAPP_INPUT_PROMPT__a\nb__END__\n")
                                                     << QStringLiteral("__HOSTAPP_INPUT_PROMPT__a\nb__END__\n");
        QTest::newRow("half a marker stays") << QStringLiteral("__HOSTAPP_INPUT_PROMPT__Na")
                                             << QStringLiteral("__HOSTAPP_INPUT_PROMPT__Na");
        QTest::newRow("plain text") << QStringLiteral("Traceback\n") << QStringLiteral("Traceback\n");
    }

    void removingMarkers()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(CorvelInputPromptStream::removingMarkers(text), expected);
    }
};

CORVEL_TEST_CLASS(TestEmbeddedOutputStream)
CORVEL_TEST_CLASS(TestInputPromptStream)
#include "tst_output_stream.moc"
