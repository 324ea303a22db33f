// The framed output stream, the input-prompt marker detector and the output
// sink that writes frames.
#include "CorvelTest.h"

#include "CorvelEmbeddedOutputStream.h"
#include "CorvelInputPromptStream.h"
#include "CorvelRunOutputSink.h"

#include <QTest>

#include <atomic>
#include <optional>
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

// Waits as the run's reader does until the sink has frames (or its end)
// and takes them, joined; empty when no signal came in time. A wake with
// nothing to take (a signal meant for a take that found its frames without
// waiting) waits again, as the reader does.
QByteArray takeWhenReady(CorvelRunOutputSink& sink, bool* ended = nullptr)
{
    QByteArray joined;
    bool end = false;
    while (joined.isEmpty() && !end) {
        if (sink.prepareToWait()) {
            pollfd ready{sink.readyDescriptor(), POLLIN, 0};
            if (::poll(&ready, 1, CorvelTest::scaled(5000)) != 1) {
                return QByteArray();
            }
        }
        end = sink.take([&](std::string_view bytes) { joined.append(bytes.data(), qsizetype(bytes.size())); });
    }
    if (ended) {
        *ended = end;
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

    // A line written alone reaches a waiting reader without a flush and
    // without more output after it, and every write keeps its frame and its
    // place between the two streams.
    void sinkHandsOverPromptlyInOrder()
    {
        CorvelRunOutputSink sink(-1);
        QVERIFY(sink.write(false, "alone\n", 6) == CorvelRunOutputSink::Written::done);
        QCOMPARE(takeWhenReady(sink), QByteArray(CorvelEmbeddedOutputStream::frame(false, "alone\n")));
        QVERIFY(sink.writeFrames(true, "next\n", 5));
        QCOMPARE(takeWhenReady(sink), QByteArray(CorvelEmbeddedOutputStream::frame(true, "next\n")));

        Chunks written;
        for (int index = 0; index < 48; ++index) {
            const bool isStderr = index % 3 == 2;
            const QByteArray line = QByteArray::number(index) + (isStderr ? " err\n" : " out\n");
            QVERIFY(sink.write(isStderr, line.constData(), size_t(line.size())) == CorvelRunOutputSink::Written::done);
            written.append({QString::fromUtf8(line), isStderr});
        }
        QVERIFY(sink.flush());
        CorvelEmbeddedOutputStream decoder;
        QCOMPARE(decoder.consume(takeWhenReady(sink)), written);
    }

    // A reader that asked to be signalled waits with no time limit, so each
    // write must wake it, also one that lands while it is asking: here every
    // write follows the reader's take of the one before at once.
    void sinkWakesAWaitingReaderEveryTime()
    {
        CorvelRunOutputSink sink(-1);
        constexpr int kRounds = 20000;
        std::atomic<int> taken{-1};
        std::atomic<bool> abandoned{false};
        std::thread writer([&] {
            for (int round = 0; round < kRounds && !abandoned; ++round) {
                while (taken.load() != round - 1 && !abandoned) {
                    std::this_thread::yield();
                }
                sink.writeFrames(false, "x", 1);
            }
        });
        const QByteArray frame = CorvelEmbeddedOutputStream::frame(false, "x");
        int round = 0;
        QByteArray got;
        for (; round < kRounds; ++round) {
            got = takeWhenReady(sink);
            if (got != frame) {
                break;
            }
            taken.store(round);
        }
        abandoned = true;
        writer.join();
        QVERIFY2(!got.isEmpty(), qPrintable(QStringLiteral("no signal for write %1").arg(round)));
        QCOMPARE(got, frame);
    }

    // Writes that find the ring full wait for the reader, however they are
    // cut (frames longer than the ring, pieces of lines, both streams), and
    // the reader gets them in order and whole once it takes.
    void sinkKeepsOrderThroughAFullRing()
    {
        CorvelRunOutputSink sink(-1);
        QList<QByteArray> texts;
        qsizetype fitting = 0;
        std::size_t total = 0;
        for (int index = 0; total < 4 * CorvelRunOutputSink::queueLimit; ++index) {
            const qsizetype size = index % 7 == 3 ? 300'000 : index % 5 == 1 ? 2 * 1024 * 1024 : 1 + index % 90;
            texts.append(QByteArray(size, char('a' + index % 26)));
            total += std::size_t(size) + std::size_t(CorvelEmbeddedOutputStream::headerSize);
            if (total <= CorvelRunOutputSink::queueLimit) {
                fitting = texts.size();
            }
        }
        std::atomic<int> done{0};
        std::thread writer([&] {
            for (const QByteArray& text : texts) {
                if (!sink.writeFrames(texts.indexOf(text) % 2 == 1, text.constData(), size_t(text.size()))) {
                    return;
                }
                ++done;
            }
        });
        // Without a reader the writer gets no further than the ring holds.
        const bool filled = QTest::qWaitFor([&] { return done >= fitting; }, CorvelTest::scaled(5000));
        const bool waiting = done < texts.size();
        QByteArray received;
        std::thread reader([&] { received = takeToTheEnd(sink); });
        const bool finished = QTest::qWaitFor([&] { return done == texts.size(); }, CorvelTest::scaled(10000));
        sink.close();
        reader.join();
        writer.join();
        QVERIFY(filled);
        QVERIFY(waiting);
        QVERIFY(finished);

        CorvelEmbeddedOutputStream decoder;
        Chunks read;
        for (const CorvelEmbeddedOutputChunk& chunk : decoder.consume(received)) {
            if (!read.isEmpty() && read.last().isStderr == chunk.isStderr && chunk.text.front() == read.last().text.back()) {
                read.last().text += chunk.text;  // a text longer than a frame
            } else {
                read.append(chunk);
            }
        }
        QCOMPARE(read.size(), texts.size());
        for (qsizetype index = 0; index < texts.size(); ++index) {
            QCOMPARE(read.at(index).isStderr, texts.indexOf(texts.at(index)) % 2 == 1);
            QCOMPARE(read.at(index).text, QString::fromLatin1(texts.at(index)));
        }
    }

    // A reader that has just taken looks again after a while without asking
    // to be signalled; a writer that finds the ring full meanwhile wakes it
    // at once. And a long take frees the ring piece by piece: what the
    // reader was handed first is room for the writer while the reader still
    // uses the rest.
    void sinkFreesTheRingAsTheReaderTakes()
    {
        CorvelRunOutputSink sink(-1);
        const QByteArray text(32 * 1024, 'x');
        const std::size_t frame = std::size_t(text.size() + CorvelEmbeddedOutputStream::headerSize);
        const int fitting = int(CorvelRunOutputSink::queueLimit / frame);
        // Between two looks: taken, and no signal asked for.
        sink.take([](std::string_view) {});
        std::atomic<int> handed{0};
        std::thread writer([&] {
            for (int index = 0; index <= fitting; ++index) {
                if (!sink.writeFrames(false, text.constData(), size_t(text.size())))
                    return;
                ++handed;
            }
        });
        pollfd ready{sink.readyDescriptor(), POLLIN, 0};
        const bool woken = ::poll(&ready, 1, CorvelTest::scaled(5000)) == 1;
        const int handedWhenWoken = handed;
        QByteArray received;
        for (QByteArray taken = takeWhenReady(sink); !taken.isEmpty(); taken = takeWhenReady(sink)) {
            received += taken;
            if (received.size() == qsizetype(frame) * (fitting + 1))
                break;
        }
        sink.close();
        writer.join();
        QVERIFY(woken);
        QCOMPARE(handedWhenWoken, fitting);
        QCOMPARE(received.size(), qsizetype(frame) * (fitting + 1));

        CorvelRunOutputSink longTake(-1);
        for (int index = 0; index < fitting; ++index)
            QVERIFY(longTake.write(false, text.constData(), size_t(text.size())) == CorvelRunOutputSink::Written::done);
        int pieces = 0;
        std::optional<CorvelRunOutputSink::Written> writtenDuringTake;
        longTake.take([&](std::string_view) {
            if (++pieces == 2)
                writtenDuringTake = longTake.write(true, text.constData(), size_t(text.size()));
        });
        QVERIFY(pieces > 2);
        QVERIFY(writtenDuringTake == CorvelRunOutputSink::Written::done);
        QByteArray last;
        longTake.take([&](std::string_view bytes) { last.append(bytes.data(), qsizetype(bytes.size())); });
        QCOMPARE(last, CorvelEmbeddedOutputStream::frame(true, text));
    }

    // A writer whose reader does not keep up waits once the ring holds its
    // limit, instead of filling memory; a detach or a close lets it go on,
    // and what it writes from then on is dropped. A detach drops what waits
    // too; after a close the reader still takes it.
    void sinkLetsAWaitingWriterGo_data()
    {
        QTest::addColumn<bool>("detach");
        QTest::newRow("detach") << true;
        QTest::newRow("close") << false;
    }
    void sinkLetsAWaitingWriterGo()
    {
        QFETCH(bool, detach);
        CorvelRunOutputSink sink(-1);
        const QByteArray text(32 * 1024, 'x');
        constexpr int kTexts = 128;
        std::atomic<int> handed{0};
        std::thread writer([&] {
            for (int index = 0; index < kTexts; ++index) {
                sink.writeFrames(false, text.constData(), size_t(text.size()));
                ++handed;
            }
        });
        const std::size_t limitInTexts = CorvelRunOutputSink::queueLimit / (text.size() + CorvelEmbeddedOutputStream::headerSize);
        const bool filled = QTest::qWaitFor([&] { return handed >= int(limitInTexts); }, CorvelTest::scaled(5000));
        const bool waited = handed < kTexts;
        if (detach) {
            sink.detach();
        } else {
            sink.close();
        }
        writer.join();
        QVERIFY(filled);
        QVERIFY(waited);
        QVERIFY(sink.write(false, "dropped", 7) == CorvelRunOutputSink::Written::dropped);
        QVERIFY(!sink.writeFrames(false, "dropped", 7));
        QVERIFY(!sink.flush());
        sink.close();
        QByteArray rest;
        QVERIFY(sink.take([&](std::string_view bytes) { rest.append(bytes.data(), qsizetype(bytes.size())); }));
        if (detach) {
            QVERIFY(rest.isEmpty());
        } else {
            // The ring's worth, ending in whatever part of the last text fitted.
            QVERIFY2(rest.size() <= qsizetype(CorvelRunOutputSink::queueLimit) &&
                         rest.size() >= qsizetype(limitInTexts) * (text.size() + CorvelEmbeddedOutputStream::headerSize),
                     qPrintable(QString::number(rest.size())));
            QVERIFY(rest.startsWith(CorvelEmbeddedOutputStream::frame(false, text)));
        }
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
