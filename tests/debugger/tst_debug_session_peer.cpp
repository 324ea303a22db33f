// Read replies the real helper never gives, from a scripted peer: error
// output resent whole (no "stderrCursor"), and the truncation flags.
#include "CorvelTest.h"
#include "DebuggerTestSupport.h"
#include "FakeHelper.h"

#include <QJsonArray>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A helper that acts as the adapter too: every request succeeds, "launch"
// is followed by "initialized", and each read hands out the next scripted
// chunk fields (error output, flags) with the adapter messages waiting.
class ScriptedPeer {
public:
    explicit ScriptedPeer(QList<QJsonObject> chunks)
        : m_chunks(std::move(chunks))
    {
        // The handler holds this, so the peer has to stay at the address where it was built.
        m_fake.setHandler([this](const CorvelXPCRequestFrame& frame) { return answer(frame); });
    }
    bool listen() { return m_fake.listen(); }
    QString socketPath() const { return m_fake.socketPath(); }
    // True as soon as the last chunk has been put into a reply, which is before the model has
    // handled it. Tests therefore add one more request after waiting for this.
    bool allRead() const { return m_chunks.isEmpty(); }
    // The adapter messages written so far, and the paths asked for.
    const QList<QJsonObject>& written() const { return m_written; }
    QStringList paths() const { return m_fake.receivedPaths(); }

private:
    std::optional<FakeReply> answer(const CorvelXPCRequestFrame& frame)
    {
        const QJsonObject body = QJsonDocument::fromJson(frame.body).object();
        if (frame.path == u"/v1/status"_s) {
            return FakeReply{200, R"({"ok":true,"version":"0.5.1","authenticated":true})"};
        }
        if (frame.path == u"/v1/debug/start"_s) {
            return FakeReply{200, R"({"ok":true,"sessionID":"s1","pythonExecutable":"/py","workingDirectory":"/w"})"};
        }
        if (frame.path == u"/v1/debug/write"_s) {
            // The adapter message arrives as base64 of its JSON inside the request's own JSON
            // body, so it is unwrapped twice.
            const QJsonObject message =
                QJsonDocument::fromJson(QByteArray::fromBase64(body.value("message"_L1).toString().toLatin1())).object();
            m_written.append(message);
            // The response is queued, not returned: the write is merely acknowledged, and the
            // adapter's answer goes out with the next read. The request's seq is copied because
            // the model matches answers by it.
            m_waiting.append(QJsonObject{{"type"_L1, u"response"_s},
                                         {"request_seq"_L1, message.value("seq"_L1)},
                                         {"success"_L1, true},
                                         {"body"_L1, QJsonObject()}});
            // Queued after the launch response, so a read hands the two out in that order.
            if (message.value("command"_L1).toString() == u"launch"_s) {
                m_waiting.append(QJsonObject{{"type"_L1, u"event"_s}, {"event"_L1, u"initialized"_s}});
            }
            return FakeReply{200, R"({"ok":true})"};
        }
        if (frame.path == u"/v1/debug/read"_s) {
            QJsonObject reply{{"ok"_L1, true}, {"running"_L1, true}};
            QJsonArray messages;
            // std::exchange empties the queue while taking it, so each message is delivered once.
            for (const QJsonObject& message : std::exchange(m_waiting, {})) {
                messages.append(QString::fromLatin1(QJsonDocument(message).toJson(QJsonDocument::Compact).toBase64()));
            }
            // Counts the messages handed out so far: a read that delivers two moves it from, say,
            // 3 to 5, and an empty read leaves it alone.
            m_cursor += messages.size();
            reply.insert("messages"_L1, messages);
            reply.insert("cursor"_L1, m_cursor);
            if (!m_chunks.isEmpty()) {
                const QJsonObject chunk = m_chunks.takeFirst();
                // Inserted last, so a scripted field would replace a standard one of the same
                // name. Once the chunks run out, reads carry the standard fields alone.
                for (auto it = chunk.begin(); it != chunk.end(); ++it) {
                    reply.insert(it.key(), it.value());
                }
            }
            return FakeReply{200, QJsonDocument(reply).toJson(QJsonDocument::Compact)};
        }
        // Other paths, such as the close at the end of a session, just succeed.
        return FakeReply{200, R"({"ok":true})"};
    }

    FakeHelper m_fake;
    QList<QJsonObject> m_chunks;
    QList<QJsonObject> m_waiting;
    QList<QJsonObject> m_written;
    qint64 m_cursor = 0;
};

}  // namespace

// Each test starts a real model against the scripted peer. The peer is listening before the client
// is made, and the model is declared after the client it points to, so it is destroyed first.
class TestDebugSessionPeer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void errorOutputAndTruncation_data()
    {
        QTest::addColumn<QList<QJsonObject>>("chunks");
        QTest::addColumn<QString>("console");
        // Without a cursor the text is all error output so far, and the model has to work out what
        // is new. With one, as in the next helper, the text is new by definition.
        const auto whole = [](const QString& text) { return QJsonObject{{"stderr"_L1, text}}; };
        const auto part = [](const QString& text, qint64 cursor) {
            return QJsonObject{{"stderr"_L1, text}, {"stderrCursor"_L1, cursor}};
        };
        // The three replies add "A", nothing and "B": the text already seen is a prefix of the new
        // one and is skipped.
        QTest::newRow("resent whole: only what is new")
            << QList<QJsonObject>{whole(u"A"_s), whole(u"A"_s), whole(u"AB"_s)} << u"AB"_s;
        // "X" does not begin with "AB", so it counts as fresh output and is added whole. It then
        // becomes the text to compare with, and "XY" adds just "Y".
        QTest::newRow("resent whole: another text is appended whole")
            << QList<QJsonObject>{whole(u"AB"_s), whole(u"X"_s), whole(u"XY"_s)} << u"ABXY"_s;
        // The known prefix is five bytes but two code units; mixing the two measures would skip
        // too much or split a character.
        QTest::newRow("resent whole: multi-byte prefix")
            << QList<QJsonObject>{whole(u"\u00e9\u20ac"_s), whole(u"\u00e9\u20ac\U0001F600"_s)}
            << u"\u00e9\u20ac\U0001F600"_s;
        QTest::newRow("with a cursor: the same text twice is appended twice")
            << QList<QJsonObject>{part(u"E"_s, 1), part(u"E"_s, 2)} << u"EE"_s;
        QTest::newRow("messages truncated")
            << QList<QJsonObject>{QJsonObject{{"truncated"_L1, true}}}
            << u"Debugger output was truncated by the Helper.\n"_s;
        // The notice comes before the text, since what was lost preceded it.
        QTest::newRow("error output truncated")
            << QList<QJsonObject>{QJsonObject{{"stderr"_L1, u"z"_s}, {"stderrCursor"_L1, 9}, {"stderrTruncated"_L1, true}}}
            << u"Debugger error output was truncated by the Helper.\nz"_s;
        QTest::newRow("truncation of resent output is not looked at")
            << QList<QJsonObject>{QJsonObject{{"stderr"_L1, u"z"_s}, {"stderrTruncated"_L1, true}}} << u"z"_s;
    }
    void errorOutputAndTruncation()
    {
        QFETCH(QList<QJsonObject>, chunks);
        QFETCH(QString, console);
        ScriptedAdapter project;
        ScriptedPeer peer(chunks);
        QVERIFY(peer.listen());
        CorvelExternalHelperClient client(peer.socketPath());
        CorvelDebugSessionModel model(&client);
        // The start clears the console first; the chunks may arrive during it.
        QVERIFY(QCoro::waitFor(startOn(model, project)));
        QTRY_VERIFY_WITH_TIMEOUT(peer.allRead(), 10000);
        // One more round trip: the last chunk has been handled.
        QVERIFY(QCoro::waitFor(model.request(u"threads"_s, {})));
        // An exact comparison: neither the start nor the threads request may leave text of its
        // own.
        QCOMPARE(model.consoleOutput(), console);
        QCoro::waitFor(model.stop());
    }

    void stopSendsDisconnectOnlyToALiveProgram()
    {
        ScriptedAdapter project;
        ScriptedPeer peer({});
        QVERIFY(peer.listen());
        CorvelExternalHelperClient client(peer.socketPath());
        CorvelDebugSessionModel model(&client);
        // Nothing to end: nothing is sent.
        QCoro::waitFor(model.stop());
        QVERIFY(peer.paths().isEmpty());
        QCOMPARE(model.statusMessage(), u"Debugger ready"_s);

        QVERIFY(QCoro::waitFor(startOn(model, project)));
        QCoro::waitFor(model.stop());
        // The disconnect is the last adapter message, and closing the helper's session is the last
        // request, so the adapter hears of the end while its session still exists.
        const QJsonObject disconnect = peer.written().last();
        QCOMPARE(disconnect.value("command"_L1).toString(), u"disconnect"_s);
        QCOMPARE(disconnect.value("arguments"_L1).toObject(), QJsonObject({{"terminateDebuggee"_L1, true}}));
        QCOMPARE(peer.paths().last(), u"/v1/debug/close"_s);
        QCOMPARE(model.statusMessage(), u"Debugger stopped"_s);

        // After the end, a second stop sends nothing more.
        const qsizetype asked = peer.paths().size();
        QCoro::waitFor(model.stop());
        QCOMPARE(peer.paths().size(), asked);
        // The second stop finds no session and resets the text from "Debugger stopped" to
        // "Debugger ready" without a request.
        QCOMPARE(model.statusMessage(), u"Debugger ready"_s);
    }
};

CORVEL_TEST_CLASS(TestDebugSessionPeer)
#include "tst_debug_session_peer.moc"
