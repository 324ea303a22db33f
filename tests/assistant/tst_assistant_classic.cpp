// The classic assistant panel embedded by a test host with its three
// callbacks, against the real providers talking to loopback servers: its
// states and menus, the context switches and request limits, streaming,
// Stop, failure and Retry, the edit and action hand-off, attachments from
// files and drops, key entry against a real Secret Service (in a child
// process of its own, so that the private bus comes first), and the panel's
// tool window in a project window.
#include "CorvelTest.h"

#include "AssistantTestSupport.h"
#include "CorvelAssistantAttachments.h"
#include "CorvelAssistantEndpoints.h"
#include "CorvelAssistantKeyEntry.h"
#include "CorvelAssistantReviewSheet.h"
#include "CorvelAssistantViewController.h"
#include "CorvelClassicAssistantHost.h"
#include "CorvelCommandModel.h"
#include "CorvelDarkAppearance.h"
#include "CorvelEditorEngineManager.h"
#include "CorvelElidedLabel.h"
#include "CorvelLogCapture.h"
#include "CorvelMenuBar.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelTestSecretService.h"
#include "CorvelUserDefaults.h"
#include "CorvelWorkspace.h"
#include "CorvelWorkspaceWindow.h"
#include "LoopbackHttpServer.h"
#include "ProviderTestSupport.h"
#include "WorkspaceTestSupport.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QCoro/QCoroTimer>
#include <QFileDialog>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <sys/stat.h>

namespace {

using Controller = CorvelAssistantViewController;
using State = Controller::ConnectionState;
using Role = CorvelAssistantMessage::Role;
namespace Attachments = CorvelAssistantAttachments;

// Milliseconds, as the QTRY macros count them. They poll and go on as soon as the condition holds,
// so this is a ceiling that costs time only when a test fails, not a delay that each wait pays.
constexpr int kWait = 15000;

// Goes by the prefix alone, so other preferences in the same store survive. An assistant setting
// saved under a name without this prefix would leak from one test into the next.
void clearAssistantDefaults()
{
    CorvelUserDefaults& defaults = CorvelUserDefaults::standard();
    for (const QString& key : defaults.keys()) {
        if (key.startsWith(u"Corvel.Assistant.")) {
            defaults.remove(key);
        }
    }
}

// Builds one line of Ollama's newline-delimited chat stream: chatLine("Hel") gives
// {"done":false,"message":{"content":"Hel","role":"assistant"}}. The compact form matters, because
// indented JSON would spread one object over several lines. A line break inside the piece does no
// harm, since JSON escapes it.
QByteArray chatLine(const QString& piece, bool done = false)
{
    QJsonObject message{{QStringLiteral("role"), QStringLiteral("assistant")}, {QStringLiteral("content"), piece}};
    return QJsonDocument(QJsonObject{{QStringLiteral("message"), message}, {QStringLiteral("done"), done}})
        .toJson(QJsonDocument::Compact);
}

// A local Ollama on loopback: its model list and, per request, the reply
// the test routed last.
struct OllamaFake {
    // Redirects the process-wide Ollama address to this server. The tests that use both declare
    // the fake before the Host, so the address is in place when the panel is built and the panel
    // is destroyed before the server it talks to.
    explicit OllamaFake(const QByteArray& tags = R"({"models":[{"name":"llama3:latest","size":1}]})")
    {
        server.listen();
        server.route("/api/tags", LoopbackHttpServer::json(tags));
        CorvelAssistantEndpoints::current().ollamaBaseURL = server.url();
    }
    // Puts back the whole endpoints object, so a test may also change the address itself while the
    // fake lives; the row in providerStates where nothing listens does so.
    ~OllamaFake() { CorvelAssistantEndpoints::current() = saved; }
    OllamaFake(const OllamaFake&) = delete;
    OllamaFake& operator=(const OllamaFake&) = delete;

    // The pieces, then the closing line; held open after the pieces when asked.
    void reply(const QStringList& pieces, bool hold = false)
    {
        QList<QByteArray> lines;
        for (const QString& piece : pieces) {
            lines.append(chatLine(piece));
        }
        // Without the closing line the panel has no sign that the reply is complete, and holdOpen
        // below keeps the connection from ending it either. A held reply therefore streams until
        // the test stops it or switches the provider.
        if (!hold) {
            lines.append(R"({"done":true})");
        }
        LoopbackHttpServer::Reply answer = LoopbackHttpServer::lines(lines, {}, 5);
        answer.holdOpen = hold;
        server.route("/api/chat", answer);
    }
    // Uses the same route as reply(), so whichever of the two was called last decides the next
    // answer. failureAndRetry relies on that: it calls fail() for the first request and reply()
    // before pressing Retry.
    void fail(int status, const QByteArray& body) { server.route("/api/chat", LoopbackHttpServer::json(body, status)); }

    // Rebuilt on each call from the requests the server recorded. The target has to be filtered,
    // because the model list queries land in the same record. An entry is the messages array of
    // one chat request, with the system text first and the new user message last; a request
    // answered with an error counts as well.
    QList<QJsonArray> chats() const
    {
        QList<QJsonArray> result;
        for (const LoopbackHttpServer::Request& request : server.requests) {
            if (request.target == "/api/chat") {
                result.append(QJsonDocument::fromJson(request.body).object().value(QStringLiteral("messages")).toArray());
            }
        }
        return result;
    }

    LoopbackHttpServer server;
    // The member initialiser runs before the constructor's body, so this holds the endpoints as
    // they were before the redirection. Assigning it in the body after the new address was set
    // would make the destructor restore the fake's own address.
    CorvelAssistantEndpoints saved = CorvelAssistantEndpoints::current();
};

// The embedding host: hands over `context` (held back while `holdContext`),
// records the proposals it is given.
struct Host {
    // The panel reaches the host through these three callbacks. They capture this, so a Host has
    // to stay where it was built; the tests keep it as a local. The fixed size gives the layout a
    // known width and height without a window manager's say.
    Host()
    {
        panel.resize(420, 720);
        panel.onRequestContext = [this] { return provide(); };
        panel.onReviewEdit = [this](const CorvelAssistantEditProposal& proposal) { edits.append(proposal); };
        panel.onReviewProjectAction = [this](const CorvelAssistantProjectActionProposal& proposal) {
            actions.append(proposal);
        };
    }

    QCoro::Task<std::optional<CorvelAssistantContext>> provide()
    {
        // Counted before any waiting, so a request that is still held back shows up too. The tests
        // use the count to prove that a second Send or a Retry did not ask the host again.
        ++contextRequests;
        QTimer timer;
        timer.setSingleShot(true);
        // Each co_await hands control back to the event loop for 5 ms, which is what lets the test
        // run on and clear holdContext. A plain blocking loop here would freeze the very thread
        // that has to clear the flag.
        while (holdContext) {
            timer.start(5);
            co_await timer;
        }
        // A copy: the task's result is moved out of what co_return names.
        co_return std::optional<CorvelAssistantContext>(context);
    }

    // The panel starts its provider check without being shown, so this may be called straight
    // after construction. As with other Qt Test macros in a helper, a timeout records the failure
    // and returns from the helper, not from the test that called it.
    void waitReady() { QTRY_COMPARE_WITH_TIMEOUT(panel.connectionState(), State::ready, kWait); }
    // Both flags are needed. Right after Send the panel is still preparing, waiting for the host's
    // context, and is not streaming yet; a check of isStreaming() alone could pass before the
    // request has even left.
    void waitIdle() { QTRY_VERIFY_WITH_TIMEOUT(!panel.isStreaming() && !panel.isPreparing(), kWait); }
    // Types the text and presses Send, then waits for the turn to end.
    void send(const QString& text)
    {
        // Takes the same way as a user, through the composer field, so the length limit and the
        // trimming apply. A refused message returns as well, since neither flag stays set then.
        // The caller has to route the reply first.
        panel.composerField()->setText(text);
        panel.sendOrStop();
        waitIdle();
    }
    // Reads what the transcript's labels show, which can differ from messages(): edit blocks are
    // replaced by a sentence and placeholders appear. After one turn the user's text is at 0 and
    // the reply at 1. Callers use value(1), which gives an empty string while the reply's bubble
    // does not exist yet.
    QStringList bubbles() const
    {
        QStringList texts;
        const auto labels = panel.transcriptStack()->findChildren<QLabel*>(QStringLiteral("assistantBubbleBody"));
        for (const QLabel* label : labels) {
            texts.append(label->text());
        }
        return texts;
    }
    // Notices carry an object name of their own, so a refusal notice does not shift the indexes
    // that bubbles() returns.
    QStringList notices() const
    {
        QStringList texts;
        for (const QLabel* label : panel.transcriptStack()->findChildren<QLabel*>(QStringLiteral("assistantNotice"))) {
            texts.append(label->text());
        }
        return texts;
    }
    // Finds every push button in the transcript, superseded ones included. Two accepted proposals
    // therefore give two, although the older button is disabled.
    QList<QPushButton*> reviewButtons() const { return panel.transcriptStack()->findChildren<QPushButton*>(); }

    Controller panel;
    std::optional<CorvelAssistantContext> context;
    // Set before Send to freeze the panel in its preparing state, and cleared to let provide()
    // finish within about 5 ms.
    bool holdContext = false;
    int contextRequests = 0;
    QList<CorvelAssistantEditProposal> edits;
    QList<CorvelAssistantProjectActionProposal> actions;
};

// A project folder with one Python file and a blocked one.
struct Project {
    // main.py is a file that may be sent. The .env file is there for the rows in which the panel
    // has to keep the current file out of the request because of its name.
    Project()
    {
        write(QStringLiteral("main.py"), "print(1)\n");
        write(QStringLiteral(".env"), "KEY=1\n");
    }
    void write(const QString& name, const QByteArray& bytes)
    {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Without a name this is the project folder itself. The path has no trailing slash, so
    // fileName() of the URL yields the folder's own name, and contextOptions compares the panel's
    // project label with that.
    QUrl url(const QString& name = {}) const
    {
        return QUrl::fromLocalFile(name.isEmpty() ? dir.path() : dir.filePath(name));
    }
    // The text is what the editor would hold and need not match the file on disk: tests pass
    // 30,000 characters for a main.py that holds one line. Overview and selection stay unset, and
    // a test that wants them adds them to the returned value.
    CorvelAssistantContext context(const QString& file, const QString& text) const
    {
        CorvelAssistantContext context;
        context.projectURL = url();
        context.currentFileURL = url(file);
        context.currentFileText = text;
        return context;
    }
    // Built before the constructor's body runs, so write() already has a folder there. The folder
    // and its files are deleted when the Project goes out of scope.
    QTemporaryDir dir;
};

// A vault whose every call fails with the message given.
class FailingVault final : public CorvelAssistantSecretVault {
public:
    // The message comes from the test because what the user sees depends on its wording: the panel
    // recognises the missing entitlement in the text and shows a sentence of its own instead.
    explicit FailingVault(QString message) : m_message(std::move(message)) {}
    QCoro::Task<Outcome> read(QString, QString) override { co_return failed(); }
    QCoro::Task<Outcome> write(QString, QString, QByteArray) override { co_return failed(); }
    QCoro::Task<Outcome> remove(QString, QString) override { co_return failed(); }

private:
    // One outcome for reading, writing and removing. None of the three awaits anything before it
    // returns, so the panel meets the failure without a round trip through the event loop in the
    // vault.
    Outcome failed() const { return {Outcome::Code::failed, -34018, m_message, {}}; }
    QString m_message;
};

// Installs a vault for a test and puts the previous one back.
struct VaultSeam {
    // The initialiser list reads the current vault before the body replaces it. Seams can be
    // nested as long as they are destroyed in reverse order: the one in credentialStorageErrors
    // lies over the in-memory vault of initTestCase and puts that one back.
    explicit VaultSeam(std::shared_ptr<CorvelAssistantSecretVault> vault)
        : saved(CorvelAssistantCredentialStore::defaultVault())
    {
        CorvelAssistantCredentialStore::setDefaultVault(std::move(vault));
    }
    ~VaultSeam() { CorvelAssistantCredentialStore::setDefaultVault(saved); }
    VaultSeam(const VaultSeam&) = delete;
    VaultSeam& operator=(const VaultSeam&) = delete;
    std::shared_ptr<CorvelAssistantSecretVault> saved;
};

// The bitwise CRC-32 that PNG chunks use, written out because the checksum of a patched header has
// to be right. It starts from all ones and returns the inverted register, and both steps are part
// of the format's definition.
quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        // The cast matters where char is signed: a byte of 0xff would otherwise widen to
        // 0xffffffff and flip the upper 24 bits of the register too.
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit) {
            // The subtraction turns the low bit into a mask. A low bit of 1 gives 0xffffffff, so
            // the polynomial is applied after the shift; a low bit of 0 gives 0, and the step is a
            // plain shift.
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// A tiny PNG whose header claims an enormous picture.
QByteArray imageBomb()
{
    // Starts from a genuine 8 by 8 PNG, so that only the size and its checksum have to be changed.
    // The pixel data stays that of the small picture; a decoder that trusted the header would
    // reserve about 40 GB at four bytes a pixel.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImage(8, 8, QImage::Format_RGB32).save(&buffer, "PNG");
    // The IHDR chunk: width and height at 16, its CRC over type and data at 29.
    for (const int offset : {16, 20}) {
        // PNG stores numbers with the highest byte first: 0x000186a0 is 65,536 + 134 * 256 + 160 =
        // 100,000. The loop writes it twice, as the width at offset 16 and as the height at 20.
        png[offset] = char(0x00);
        png[offset + 1] = char(0x01);
        png[offset + 2] = char(0x86);
        png[offset + 3] = char(0xa0);  // 100,000 pixels
    }
    // The checksum covers the 4 bytes of the chunk type and the 13 bytes of data, offsets 12 to
    // 28, and leaves out the length field before them. With a stale checksum a decoder could
    // refuse the file as damaged, and the test would no longer reach the size check.
    const quint32 crc = crc32(png.mid(12, 17));
    for (int i = 0; i < 4; ++i) {
        png[29 + i] = char((crc >> (24 - 8 * i)) & 0xff);
    }
    return png;
}

// Random pixels hardly compress, so the file's size can be chosen by the side: 1000 by 1000 at
// three bytes of colour comes to about 3 MB. The fixed seed yields the same picture on each run.
QByteArray noisePNG(int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < side; ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < side; ++x) {
            // A Format_RGB32 pixel is one 32-bit word whose top byte is expected to be 0xff. Only
            // the lower 24 bits are random.
            line[x] = 0xff000000u | (random.generate() & 0xffffffu);
        }
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

}  // namespace

// Each test builds its own fake server and Host, or a real project window, and drives the panel
// through its widgets or its public methods. Appearance, locale, vault and the opener for links
// are set once for the class; preferences and the record of opened links start afresh for each
// data row.
class TestAssistantClassic : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        m_appearance = std::make_unique<DarkAppearance>();
        // The default locale is read before it is replaced, so that cleanupTestCase can put it
        // back. The expected texts contain grouped numbers such as 24,000 of 30,000, which a
        // machine with another locale could write differently.
        m_locale = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // Starts out without any key, which the rows for Anthropic and Gemini rely on, and keeps
        // the tests away from the keyring of whoever runs them.
        m_vault = std::make_unique<VaultSeam>(CorvelAssistantSecretVault::inMemory());
        // Records the link and reports success instead of starting a browser. The handler captures
        // this, so cleanupTestCase has to remove it before the object is gone.
        CorvelWorkspace::setOpenURLHandlerForTesting([this](const QUrl& url) {
            m_opened.append(url);
            return true;
        });
    }
    void cleanupTestCase()
    {
        CorvelWorkspace::setOpenURLHandlerForTesting({});
        // Resetting the pointer runs the seam's destructor, which reinstalls the previous vault at
        // this point and not at some later time when the test object is destroyed.
        m_vault.reset();
        QLocale::setDefault(m_locale);
        m_appearance.reset();
    }
    // Qt Test calls this before each data row too, not just before each function, so a provider or
    // model saved by one row cannot preselect anything in the next. Emptying m_opened lets a test
    // compare the whole list.
    void init()
    {
        clearAssistantDefaults();
        m_opened.clear();
    }

    // The provider check in each outcome: the status line, the dot, the
    // model menu, the detail line and which controls can be used.
    void providerStates_data()
    {
        QTest::addColumn<QString>("savedProvider");
        QTest::addColumn<QByteArray>("tags");  // empty: nothing listens
        QTest::addColumn<QString>("ollamaModel");
        QTest::addColumn<QString>("savedModel");
        // The expected side begins here. A detail of "*" stands for some text that is not empty,
        // used where the wording comes from the failed connection.
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("menu");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("setup");  // empty: hidden
        const QByteArray two = R"({"models":[{"name":"llama3:latest","size":1},{"name":"qwen:7b","size":2}]})";
        QTest::newRow("connected, first model") << "" << two << "" << "" << "Connected locally"
                                                << QStringList{"llama3:latest", "qwen:7b"} << "llama3:latest" << ""
                                                << "";
        QTest::newRow("the surface's choice preselected") << "ollama" << two << "qwen:7b" << "" << "Connected locally"
                                                          << QStringList{"llama3:latest", "qwen:7b"} << "qwen:7b" << ""
                                                          << "";
        // The saved model wins over the surface's choice only if it is still offered, but its
        // presence already sets that choice aside: with gone:1 saved and qwen:7b chosen on the
        // surface, the first model in the list is selected, not qwen:7b.
        QTest::newRow("a saved model no longer offered") << "ollama" << two << "qwen:7b" << "gone:1"
                                                         << "Connected locally"
                                                         << QStringList{"llama3:latest", "qwen:7b"} << "llama3:latest"
                                                         << "" << "";
        QTest::newRow("an unknown saved provider is Ollama") << "openai" << two << "" << "" << "Connected locally"
                                                             << QStringList{"llama3:latest", "qwen:7b"}
                                                             << "llama3:latest" << "" << "";
        QTest::newRow("no models") << "" << QByteArray(R"({"models":[]})") << "" << "" << "No models installed"
                                   << QStringList{"No Models"} << "No Models"
                                   << "Install a chat model with Ollama, then refresh this panel." << "Get Ollama";
        QTest::newRow("not running") << "" << QByteArray() << "" << "" << "Ollama unavailable"
                                     << QStringList{"No Models"} << "No Models" << "*" << "Get Ollama";
        QTest::newRow("Anthropic without a key") << "anthropic" << two << "" << "" << "API key required"
                                                 << QStringList{"No Models"} << "No Models"
                                                 << "Add an Anthropic API key to use this provider." << "Set API Key…";
        QTest::newRow("Gemini without a key") << "gemini" << two << "" << "" << "API key required"
                                              << QStringList{"No Models"} << "No Models"
                                              << "Add a Gemini API key to use this provider." << "Set API Key…";
    }
    void providerStates()
    {
        QFETCH(QString, savedProvider);
        QFETCH(QByteArray, tags);
        QFETCH(QString, ollamaModel);
        QFETCH(QString, savedModel);
        QFETCH(QString, status);
        QFETCH(QStringList, menu);
        QFETCH(QString, selected);
        QFETCH(QString, detail);
        QFETCH(QString, setup);
        CorvelUserDefaults& defaults = CorvelUserDefaults::standard();
        // An empty column leaves its setting absent. Storing an empty string would be a different
        // case from a user who has not chosen yet.
        if (!savedProvider.isEmpty()) {
            defaults.setValue(Controller::selectedProviderKey, savedProvider);
        }
        if (!ollamaModel.isEmpty()) {
            defaults.setValue(Controller::ollamaSelectedModelKey, ollamaModel);
        }
        if (!savedModel.isEmpty()) {
            defaults.setValue(Controller::selectedModelKey(CorvelAssistantProviderID::ollama), savedModel);
        }
        OllamaFake ollama(tags.isEmpty() ? QByteArray("{}") : tags);
        // The fake is created even for the row where nothing listens, since its destructor
        // restores the endpoints. The address then moves to a closed port, and this has to happen
        // before the Host is built, because the panel checks its provider by itself.
        if (tags.isEmpty()) {
            CorvelAssistantEndpoints::current().ollamaBaseURL = ProviderTestSupport::closedPort();
        }
        Host host;
        // isVisible() is true only for a widget whose window is shown, so the checks of the error
        // line and the setup button below need the panel on screen.
        host.panel.show();
        // Waits for the status text, as the rows end in different connection states. Once it has
        // settled, the other widgets are read without further waiting, so the panel has to update
        // them together with the status.
        QTRY_COMPARE_WITH_TIMEOUT(host.panel.statusLabel()->text(), status, kWait);
        QComboBox* models = host.panel.modelPopUp();
        QStringList titles;
        for (int i = 0; i < models->count(); ++i) {
            titles.append(models->itemText(i));
        }
        QCOMPARE(titles, menu);
        QCOMPARE(models->currentText(), selected);
        const bool usable = host.panel.connectionState() == State::ready;
        QCOMPARE(models->isEnabled(), usable);
        QCOMPARE(host.panel.composerField()->isEnabled(), usable);
        QCOMPARE(host.panel.errorLabel()->isVisible(), !detail.isEmpty());
        if (detail == u"*") {
            QVERIFY(!host.panel.errorLabel()->text().isEmpty());
        } else {
            QCOMPARE(host.panel.errorLabel()->text(), detail);
        }
        QCOMPARE(host.panel.setupButton()->isVisible(), !setup.isEmpty());
        if (!setup.isEmpty()) {
            QCOMPARE(host.panel.setupButton()->text(), setup);
        }
        QCOMPARE(host.panel.providerPopUp()->currentText(), host.panel.providerID().displayName());
        // The stored choice changes only when the user picks a model.
        QCOMPARE(defaults.string(Controller::selectedModelKey(CorvelAssistantProviderID::ollama)).value_or(QString()),
                 savedModel);
        // Every row that becomes ready offers two models, so index 1 exists and is qwen:7b. A
        // combo box sends activated only for a user's pick, not for setCurrentIndex(), so the
        // signal is sent by hand to stand for one.
        if (usable) {
            QCOMPARE(host.panel.statusDot()->property("dotColour").value<QColor>(), QColor::fromRgb(50, 215, 75));
            models->setCurrentIndex(1);
            Q_EMIT models->activated(1);
            QCOMPARE(defaults.string(Controller::selectedModelKey(CorvelAssistantProviderID::ollama)),
                     std::optional<QString>(QStringLiteral("qwen:7b")));
        }
    }

    // The provider menu switches, saves the choice, clears the chat and
    // checks the new provider; the setup button opens the setup page of a
    // local provider.
    void switchingProviders()
    {
        OllamaFake ollama;
        ollama.reply({QStringLiteral("Hi")});
        Host host;
        host.waitReady();
        QCOMPARE(host.panel.setupButton()->isVisible(), false);
        host.send(QStringLiteral("hello"));
        // The question and its reply. The system text that goes with a request is not part of the
        // history.
        QCOMPARE(host.panel.messages().size(), 2);
        QVERIFY(host.panel.newChatButton()->isEnabled());

        const int gemini = host.panel.providerPopUp()->findData(QStringLiteral("gemini"));
        // Changing the index from code does not count as a user's choice for a combo box, so the
        // test calls the panel's handler itself afterwards. The handler reads the selected entry,
        // which is why the index has to be set first.
        host.panel.providerPopUp()->setCurrentIndex(gemini);
        host.panel.providerChanged();
        QCOMPARE(host.panel.providerID(), CorvelAssistantProviderID(CorvelAssistantProviderID::gemini));
        QCOMPARE(CorvelUserDefaults::standard().string(Controller::selectedProviderKey),
                 std::optional<QString>(QStringLiteral("gemini")));
        // Checked without waiting: the chat is emptied within providerChanged(), before the check
        // of the new provider has come to an end.
        QVERIFY(host.panel.messages().isEmpty());
        QVERIFY(!host.panel.emptyTranscriptLabel()->isHidden());
        QVERIFY(host.bubbles().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(host.panel.connectionState(), State::needsAPIKey, kWait);
        QVERIFY(host.panel.rootView()->toolTip().contains(QStringLiteral("Google Gemini")));

        host.panel.providerPopUp()->setCurrentIndex(host.panel.providerPopUp()->findData(QStringLiteral("ollama")));
        host.panel.providerChanged();
        host.waitReady();
        QCOMPARE(host.panel.rootView()->toolTip(),
                 QStringLiteral("Requests go to Ollama at ") + ollama.server.url().toString() +
                     QStringLiteral(". Only enabled context is included. Ollama decides where the selected model runs."));
        // With models the local setup button hides; without, it opens the page.
        ollama.server.route("/api/tags", LoopbackHttpServer::json(R"({"models":[]})"));
        // The panel does not notice a changed model list by itself; the new route takes effect
        // when Refresh asks for the list again.
        QTest::mouseClick(host.panel.refreshButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(host.panel.connectionState(), State::noModels, kWait);
        host.panel.show();
        QVERIFY(host.panel.setupButton()->isVisible());
        QTest::mouseClick(host.panel.setupButton(), Qt::LeftButton);
        QCOMPARE(m_opened, QList<QUrl>{CorvelAssistantProviderID(CorvelAssistantProviderID::ollama).setupURL()});
    }

    // The switches and their titles for the context the host hands over,
    // and the one-line summary.
    void contextOptions_data()
    {
        QTest::addColumn<QString>("file");        // empty: none
        QTest::addColumn<int>("fileCharacters");  // -1: no text
        QTest::addColumn<QString>("selection");
        QTest::addColumn<QString>("overview");
        QTest::addColumn<QStringList>("titles");  // project, overview, file, selection
        QTest::addColumn<QString>("states");      // on/off and enabled/disabled: "1e 0d 1e"
        QTest::addColumn<QString>("summary");
        // Too long for one request, yet still usable: the box stays on and enabled, and its title
        // says how much goes out. Since the model would see 24,000 of 30,000 characters, an edit
        // that replaces the complete file is ruled out.
        QTest::newRow("a file over the limit")
            << "main.py" << 30000 << "" << ""
            << QStringList{"Project overview unavailable",
                           "Include main.py (24,000 of 30,000 characters) — edit review unavailable", "No editor selection"}
            << "0d 1e 0d" << "main.py";
        // A file with zero characters is named in its title, but the box is off and disabled,
        // because there is nothing to attach. That differs from having no file, where the title
        // reads "No current file".
        QTest::newRow("an empty file") << "main.py" << 0 << "" << ""
                                       << QStringList{"Project overview unavailable", "Include main.py (0 characters)",
                                                      "No editor selection"}
                                       << "0d 0d 0d" << "Nothing attached";
        // The block covers the selection too. "KEY" is selected in the .env file, yet the panel
        // reports no selection, so text from a blocked file does not get out by that way.
        QTest::newRow("a blocked file") << ".env" << 6 << "KEY" << "A project"
                                        << QStringList{"Include project overview (9 characters)",
                                                       "Current file blocked from AI context", "No editor selection"}
                                        << "1e 0d 0d" << "project";
        // Selection and overview are trimmed before they are counted: "  print  \n" becomes the 5
        // characters of print, and "  Files: main.py\n" becomes 14. An overview made of white
        // space alone, as in the last row, counts as none.
        QTest::newRow("everything") << "main.py" << 9 << "  print  \n" << "  Files: main.py\n"
                                    << QStringList{"Include project overview (14 characters)",
                                                   "Include main.py (9 characters)", "Include selection (5 characters)"}
                                    << "1e 1e 1e" << "project · main.py · selection";
        QTest::newRow("a blank overview") << "" << -1 << "" << " \n "
                                          << QStringList{"Project overview unavailable", "No current file",
                                                         "No editor selection"}
                                          << "0d 0d 0d" << "Nothing attached";
    }
    void contextOptions()
    {
        QFETCH(QString, file);
        QFETCH(int, fileCharacters);
        QFETCH(QString, selection);
        QFETCH(QString, overview);
        QFETCH(QStringList, titles);
        QFETCH(QString, states);
        QFETCH(QString, summary);
        OllamaFake ollama;
        Project project;
        Host host;
        host.waitReady();
        // Before the host has been asked for the first time the panel knows no project at all, not
        // even the name.
        QCOMPARE(host.panel.contextSummaryLabel()->text(), QStringLiteral("Nothing attached"));
        QCOMPARE(host.panel.projectNameLabel()->text(), QStringLiteral("No Project"));
        CorvelAssistantContext context;
        context.projectURL = project.url();
        if (!file.isEmpty()) {
            context.currentFileURL = project.url(file);
        }
        // Keeps two cases apart: 0 gives a text that is set but empty, while -1 leaves the text
        // unset, as for an editor without a file.
        if (fileCharacters >= 0) {
            context.currentFileText = QString(fileCharacters, u'x');
        }
        if (!selection.isEmpty()) {
            context.selectedText = selection;
        }
        if (!overview.isEmpty()) {
            context.projectOverview = overview;
        }
        host.context = context;
        // Send with nothing typed: the host is asked, nothing is sent.
        host.panel.sendOrStop();
        host.waitIdle();
        QCOMPARE(host.contextRequests, 1);
        QVERIFY(host.panel.messages().isEmpty());
        QCOMPARE(host.panel.context(), context);
        QCOMPARE(host.panel.projectNameLabel()->text(), project.url().fileName());
        const QList<QCheckBox*> boxes{host.panel.projectOverviewBox(), host.panel.currentFileBox(),
                                      host.panel.selectionBox()};
        QStringList shown;
        QStringList shownStates;
        for (QCheckBox* box : boxes) {
            shown.append(box->text());
            // One token for each box, checked or not and then enabled or not, so that "0d" is an
            // empty, greyed-out switch. A single string compares all three at once and shows them
            // all when it fails.
            shownStates.append(QString(box->isChecked() ? u'1' : u'0') + (box->isEnabled() ? u'e' : u'd'));
        }
        QCOMPARE(shown, titles);
        QCOMPARE(shownStates.join(u' '), states);
        QCOMPARE(host.panel.contextSummaryLabel()->text(), summary);
        // The disclosure shows and hides the switches.
        host.panel.show();
        QVERIFY(!host.panel.contextStack()->isVisible());
        QTest::mouseClick(host.panel.contextDisclosureButton(), Qt::LeftButton);
        QVERIFY(host.panel.contextStack()->isVisible());
        QCOMPARE(host.panel.contextDisclosureButton()->toolTip(), QStringLiteral("Hide context options"));
        QTest::mouseClick(host.panel.contextDisclosureButton(), Qt::LeftButton);
        QVERIFY(!host.panel.contextStack()->isVisible());
    }

    // What goes to the provider: the fixed system text, the context blocks
    // cut to their limits, and the switches leaving blocks out.
    void requestCarriesTheEnabledContext()
    {
        OllamaFake ollama;
        ollama.reply({QStringLiteral("ok")});
        Project project;
        Host host;
        host.waitReady();
        // All three texts exceed their limits of 24,000, 8,000 and 8,000 characters, and each is
        // filled with a letter of its own, so a block cut at the wrong place or put in the wrong
        // spot shows up in the comparison.
        CorvelAssistantContext context = project.context(QStringLiteral("main.py"), QString(30000, u'f'));
        context.projectOverview = QString(9000, u'o');
        context.selectedText = QString(9000, u's');
        host.context = context;
        host.send(QStringLiteral("  Explain this  "));
        QCOMPARE(ollama.chats().size(), 1);
        const QJsonArray sent = ollama.chats().constLast();
        QCOMPARE(sent.size(), 2);
        const QString system = sent[0].toObject().value(QStringLiteral("content")).toString();
        QCOMPARE(sent[0].toObject().value(QStringLiteral("role")).toString(), QStringLiteral("system"));
        // The system text is checked by line position. Adding or removing one line moves the
        // action examples, so a change of the wording in the panel has to be followed by new
        // indexes here.
        const QStringList lines = system.split(u'\n');
        QCOMPARE(lines.size(), 17);
        QVERIFY(lines[0].startsWith(QStringLiteral("You are the AI Assistant inside Corvel. Always respond in English.")));
        QCOMPARE(lines[1], QString());
        QCOMPARE(lines[5], QStringLiteral("```corvel-action"));
        QCOMPARE(lines[6], QStringLiteral(R"({"action":"run-project-task","task":"test"})"));
        QCOMPARE(lines[7], QStringLiteral("```"));
        QCOMPARE(lines[10], QStringLiteral(R"({"action":"run-active-configuration"})"));
        QCOMPARE(lines[14], QStringLiteral(R"({"action":"install-project-dependencies"})"));
        QVERIFY(lines[16].endsWith(QStringLiteral("interpreter, manifest, and readiness checks.")));
        const QString user = sent[1].toObject().value(QStringLiteral("content")).toString();
        // The order is fixed: request, overview, file, selection, with a blank line between them.
        // The request is trimmed, and the blocks name the file without its folder.
        QCOMPARE(user, QStringLiteral("User request:\nExplain this\n\n<corvel-project-overview>\n") + QString(8000, u'o') +
                           QStringLiteral("\n</corvel-project-overview>\n\n<corvel-current-file name=\"main.py\">\n") +
                           QString(24000, u'f') +
                           QStringLiteral("\n</corvel-current-file>\n\n<corvel-selection file=\"main.py\">\n") +
                           QString(8000, u's') + QStringLiteral("\n</corvel-selection>"));
        // The history keeps the typed text only; the bubble shows it trimmed.
        QCOMPARE(host.panel.messages()[0].content, QStringLiteral("Explain this"));
        QCOMPARE(host.bubbles(), (QStringList{QStringLiteral("Explain this"), QStringLiteral("ok")}));

        // Switched off, the blocks stay out; the summary follows.
        host.panel.projectOverviewBox()->click();
        host.panel.currentFileBox()->click();
        host.panel.selectionBox()->click();
        QVERIFY(!host.panel.includeProjectOverview() && !host.panel.includeCurrentFile() && !host.panel.includeSelection());
        QCOMPARE(host.panel.contextSummaryLabel()->text(), QStringLiteral("Nothing attached"));
        // The host hands over the same full context again, so the blocks can only be missing
        // because of the switches. It also shows that a fresh context does not turn a switched-off
        // box back on.
        host.send(QStringLiteral("again"));
        const QJsonArray second = ollama.chats().constLast();
        QCOMPARE(second.last().toObject().value(QStringLiteral("content")).toString(), QStringLiteral("User request:\nagain"));
    }

    void messageLimit_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("sent");
        QTest::newRow("4,000 characters") << 4000 << true;
        QTest::newRow("4,001 characters") << 4001 << false;
        // The thumb and its skin tone are two code points and four UTF-16 units but one character
        // to the reader. 4,000 of them are 16,000 units long and still pass, so the limit counts
        // visible characters and not QString::size().
        QTest::newRow("4,000 emoji with skin tones") << -4000 << true;
        QTest::newRow("4,001 emoji with skin tones") << -4001 << false;
    }
    void messageLimit()
    {
        QFETCH(int, length);
        QFETCH(bool, sent);
        OllamaFake ollama;
        ollama.reply({QStringLiteral("ok")});
        Host host;
        host.waitReady();
        // Negative: as many two-code-point characters.
        const QString text = length > 0 ? QString(length, u'a') : QStringLiteral("\U0001F44D\U0001F3FD").repeated(-length);
        host.send(text);
        // The refusal comes before any request goes out. The typed text then stays in the composer
        // for the user to shorten, whereas an accepted message empties it.
        QCOMPARE(ollama.chats().size(), sent ? 1 : 0);
        if (sent) {
            QCOMPARE(host.panel.messages().size(), 2);
            QVERIFY(host.panel.composerField()->text().isEmpty());
        } else {
            QCOMPARE(host.panel.connectionState(), State::failed);
            QCOMPARE(host.panel.errorLabel()->text(), QStringLiteral("Messages are limited to 4,000 characters."));
            QVERIFY(host.panel.messages().isEmpty());
            QCOMPARE(host.panel.composerField()->text(), text);
            QVERIFY(host.bubbles().isEmpty());
            // The panel is not shown in this test, so isVisible() would be false anyway.
            // isVisibleTo() answers whether the button would appear if the panel were shown. There
            // is nothing to retry, as no request was made.
            QVERIFY(!host.panel.retryButton()->isVisibleTo(&host.panel));
        }
    }

    // Twenty earlier messages: the request carries the last twelve, each cut
    // to 8,000 characters, while the history keeps them whole.
    void historyWindow()
    {
        OllamaFake ollama;
        Host host;
        host.waitReady();
        for (int turn = 1; turn <= 10; ++turn) {
            // Each reply has to be routed before its question is sent. The tenth is longer than
            // the 8,000 characters that one history entry may take up in a request.
            ollama.reply({turn == 10 ? QString(10000, u'r') : QStringLiteral("reply %1").arg(turn)});
            host.send(QStringLiteral("question %1").arg(turn));
        }
        QCOMPARE(host.panel.messages().size(), 20);
        QCOMPARE(host.panel.messages()[19].content.size(), 10000);
        ollama.reply({QStringLiteral("last")});
        host.send(QStringLiteral("question 11"));
        const QJsonArray sent = ollama.chats().constLast();
        // The system text, twelve earlier messages and the new question make 14. Of the 20 stored
        // messages the first 8 are dropped, which are questions 1 to 4 and their replies, so the
        // window opens with question 5. Index 12 is then the long tenth reply, cut to 8,000
        // characters.
        QCOMPARE(sent.size(), 14);
        QCOMPARE(sent[1].toObject().value(QStringLiteral("content")).toString(), QStringLiteral("question 5"));
        QCOMPARE(sent[12].toObject().value(QStringLiteral("content")).toString(), QString(8000, u'r'));
        QCOMPARE(sent[12].toObject().value(QStringLiteral("role")).toString(), QStringLiteral("assistant"));
        QCOMPARE(sent[13].toObject().value(QStringLiteral("content")).toString(), QStringLiteral("User request:\nquestion 11"));
    }

    // A reply streams into its bubble; Send turns into Stop; a new chat
    // waits; Stop keeps the text with the stop note, before any text too.
    void streamingAndStop_data()
    {
        QTest::addColumn<QStringList>("pieces");
        QTest::addColumn<QString>("stopped");
        QTest::newRow("after some text") << QStringList{"Hel", "lo"} << "Hello\n\nResponse stopped.";
        QTest::newRow("before any text") << QStringList{} << "Response stopped.";
    }
    void streamingAndStop()
    {
        QFETCH(QStringList, pieces);
        QFETCH(QString, stopped);
        OllamaFake ollama;
        // Held open, so that the reply cannot end by itself and the turn is certain to be running
        // until the test presses Stop.
        ollama.reply(pieces, true);
        Host host;
        host.panel.show();
        host.waitReady();
        host.panel.composerField()->setText(QStringLiteral("hi"));
        QTest::mouseClick(host.panel.sendButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(host.panel.isStreaming(), kWait);
        QCOMPARE(host.panel.statusLabel()->text(), QStringLiteral("Generating…"));
        QCOMPARE(host.panel.sendButton()->text(), QStringLiteral("Stop"));
        QCOMPARE(host.panel.sendButton()->toolTip(), QStringLiteral("Stop generating"));
        QVERIFY(host.panel.sendButton()->isEnabled());
        QVERIFY(!host.panel.providerPopUp()->isEnabled());
        QVERIFY(!host.panel.newChatButton()->isEnabled());
        // Before the first piece arrives the bubble shows a placeholder. This belongs to the
        // display only: stopping at that point leaves just the stop note in the history, without
        // "Thinking…".
        QTRY_COMPARE_WITH_TIMEOUT(host.bubbles().value(1), pieces.isEmpty() ? QStringLiteral("Thinking…") : pieces.join(QString()),
                                  kWait);
        // Ignored while a reply is streaming, as the two bubbles that remain show. The call
        // matters besides the disabled button, because code can reach the method without a click.
        host.panel.startNewChat();
        QCOMPARE(host.bubbles().size(), 2);
        // The same button that sent the message; while streaming, a press means Stop. The note is
        // set off from the text by a blank line and becomes part of the stored message.
        QTest::mouseClick(host.panel.sendButton(), Qt::LeftButton);
        host.waitIdle();
        QCOMPARE(host.bubbles().value(1), stopped);
        QCOMPARE(host.panel.messages().constLast().content, stopped);
        QCOMPARE(host.panel.messages().constLast().role, Role::assistant);
        QCOMPARE(host.panel.connectionState(), State::ready);
        QCOMPARE(host.panel.sendButton()->text(), QStringLiteral("Send"));
        QVERIFY(!host.panel.errorLabel()->isVisible());
        // A new chat now clears everything.
        host.panel.startNewChat();
        QVERIFY(host.panel.messages().isEmpty());
        QVERIFY(host.bubbles().isEmpty());
        QVERIFY(host.panel.emptyTranscriptLabel()->isVisible());
    }

    // Failures end the turn with the provider's text, keep a partial reply
    // in the history, and Retry sends the same text again without asking
    // the host.
    void failureAndRetry_data()
    {
        QTest::addColumn<bool>("afterText");
        QTest::newRow("before any text") << false;
        QTest::newRow("after some text") << true;
    }
    void failureAndRetry()
    {
        QFETCH(bool, afterText);
        OllamaFake ollama;
        Project project;
        Host host;
        host.panel.show();
        host.waitReady();
        host.context = project.context(QStringLiteral("main.py"), QStringLiteral("print(1)\n"));
        QString expected;
        if (afterText) {
            // The failure comes in the middle of a reply that began well. The user sees the
            // general text for an invalid response and not the server's "model crashed", so the
            // expected string is taken from the same error class.
            LoopbackHttpServer::Reply reply =
                LoopbackHttpServer::lines({chatLine(QStringLiteral("Partial")), R"({"error":"model crashed"})"});
            ollama.server.route("/api/chat", reply);
            expected = CorvelAssistantProviderError::invalidResponse(QStringLiteral("Ollama")).errorDescription();
        } else {
            ollama.fail(500, R"({"error":"model not loaded"})");
        }
        host.send(QStringLiteral("Why?"));
        QCOMPARE(host.panel.connectionState(), State::failed);
        QCOMPARE(host.panel.statusLabel()->text(), QStringLiteral("Request failed"));
        QVERIFY(host.panel.errorLabel()->isVisible());
        if (afterText) {
            QCOMPARE(host.panel.errorLabel()->text(), expected);
            QCOMPARE(host.bubbles().value(1), QStringLiteral("Partial"));
            QCOMPARE(host.panel.messages().size(), 2);
            QCOMPARE(host.panel.messages()[1].content, QStringLiteral("Partial"));
        } else {
            // "No response received." stands in the bubble but not in the history, which holds
            // just the question. A partial reply is different: it was really said, so it stays as
            // the second message and goes out with later requests.
            QVERIFY(host.panel.errorLabel()->text().contains(QStringLiteral("500")));
            QCOMPARE(host.bubbles().value(1), QStringLiteral("No response received."));
            QCOMPARE(host.panel.messages().size(), 1);
        }
        QVERIFY(host.panel.retryButton()->isVisible());
        QVERIFY(host.panel.composerField()->isEnabled());

        ollama.reply({QStringLiteral("Because.")});
        QTest::mouseClick(host.panel.retryButton(), Qt::LeftButton);
        host.waitIdle();
        // Still one, though two requests went out: Retry reuses the text prepared for the first.
        // The comparison below shows it, since the last message of both requests is the same,
        // context blocks included.
        QCOMPARE(host.contextRequests, 1);
        QCOMPARE(host.panel.connectionState(), State::ready);
        QVERIFY(!host.panel.retryButton()->isVisible());
        const QJsonArray sent = ollama.chats().constLast();
        QCOMPARE(sent.last().toObject().value(QStringLiteral("content")).toString(),
                 ollama.chats().constFirst().last().toObject().value(QStringLiteral("content")).toString());
        // The earlier turn stays in the history: the question goes twice.
        QCOMPARE(sent[1].toObject().value(QStringLiteral("content")).toString(), QStringLiteral("Why?"));
        QCOMPARE(host.bubbles().constLast(), QStringLiteral("Because."));
    }

    // A reply without text says so; a send while the host prepares the
    // context does nothing; a missing model is refused.
    void emptyRepliesAndPreparing()
    {
        OllamaFake ollama;
        ollama.reply({});
        Host host;
        host.panel.show();
        host.waitReady();
        // Set before Send, so that the preparing state lasts long enough to be examined. Otherwise
        // the context could be there before the checks run.
        host.holdContext = true;
        host.panel.composerField()->setText(QStringLiteral("one"));
        host.panel.sendOrStop();
        QVERIFY(host.panel.isPreparing());
        QCOMPARE(host.panel.sendButton()->text(), QStringLiteral("Preparing…"));
        QVERIFY(!host.panel.sendButton()->isEnabled());
        QVERIFY(!host.panel.composerField()->isEnabled());
        // In this state the call has to do nothing. Were it taken as a second Send,
        // contextRequests would reach 2; were it taken as Stop, the message would not arrive at
        // the server.
        host.panel.sendOrStop();
        host.holdContext = false;
        host.waitIdle();
        QCOMPARE(host.contextRequests, 1);
        QCOMPARE(ollama.chats().size(), 1);
        QCOMPARE(host.bubbles().value(1), QStringLiteral("Ollama completed the request without returning text."));
        // Unlike the placeholder after a failure, this sentence is stored as the reply, so the
        // history keeps its order of question and answer.
        QCOMPARE(host.panel.messages().value(1).content, QStringLiteral("Ollama completed the request without returning text."));

        // The chosen model is gone from the menu: refused, text kept.
        host.panel.modelPopUp()->clear();
        host.send(QStringLiteral("two"));
        QCOMPARE(host.panel.errorLabel()->text(), QStringLiteral("Select an available Ollama model before sending."));
        QCOMPARE(host.panel.composerField()->text(), QStringLiteral("two"));
        QCOMPARE(ollama.chats().size(), 1);
    }

    // A provider switch during a reply cancels it; its late end must not
    // reach the new conversation.
    void switchingDuringAReplyLeavesTheNewChatClean()
    {
        OllamaFake ollama;
        ollama.reply({QStringLiteral("partial")}, true);
        Host host;
        host.waitReady();
        host.panel.composerField()->setText(QStringLiteral("hi"));
        host.panel.sendOrStop();
        // The switch has to hit a reply that is under way, and the text in the bubble proves that
        // pieces are arriving. The held connection means that nothing but the switch can end it.
        QTRY_COMPARE_WITH_TIMEOUT(host.bubbles().value(1), QStringLiteral("partial"), kWait);
        host.panel.providerPopUp()->setCurrentIndex(host.panel.providerPopUp()->findData(QStringLiteral("anthropic")));
        host.panel.providerChanged();
        QTRY_COMPARE_WITH_TIMEOUT(host.panel.connectionState(), State::needsAPIKey, kWait);
        // The server has seen the cancelled request go: its end has been handled.
        QTRY_VERIFY_WITH_TIMEOUT(ollama.server.findChildren<QTcpSocket*>().isEmpty(), kWait);
        // Checked after the old connection is gone, which is the point at which a late ending
        // could have added its text, its stop note or its ready state to the new chat.
        QVERIFY(host.panel.messages().isEmpty());
        QVERIFY(host.bubbles().isEmpty());
        QCOMPARE(host.panel.connectionState(), State::needsAPIKey);
    }

    // An edit block for the complete current file goes to the host at once
    // and leaves a review button; a newer one supersedes it. A refused
    // block still reads as a change in the bubble, with no button.
    void editProposals()
    {
        OllamaFake ollama;
        Project project;
        Host host;
        host.waitReady();
        host.context = project.context(QStringLiteral("main.py"), QStringLiteral("print(1)\n"));
        // The marker is split between two pieces of the stream, so it has to be recognised in the
        // joined text and not within one piece.
        ollama.reply({QStringLiteral("Here it is.\n```corvel-"), QStringLiteral("edit\nprint(2)\n```\nDone.")});
        host.send(QStringLiteral("make it print 2"));
        // The host is called as soon as the reply ends, without a press of the button. The button
        // below serves to open the same proposal again.
        QCOMPARE(host.edits.size(), 1);
        const CorvelAssistantEditProposal first = host.edits[0];
        QCOMPARE(first.fileURL, project.url(QStringLiteral("main.py")));
        QCOMPARE(first.originalContent, QStringLiteral("print(1)\n"));
        QCOMPARE(first.replacementContent, QStringLiteral("print(2)\n"));
        QCOMPARE(host.bubbles().value(1), QStringLiteral("Here it is.\n\n\nA local file change is ready for review.\nDone."));
        // The history keeps the block as the model wrote it, while the bubble replaces it with a
        // sentence. Later requests therefore still show the model its own edit.
        QVERIFY(host.panel.messages().value(1).content.contains(QStringLiteral("```corvel-edit\nprint(2)\n```")));
        QPushButton* firstButton = host.panel.pendingEditButton();
        QVERIFY(firstButton);
        // A button's text treats a single ampersand as the mark of a shortcut, so two are needed
        // to show one. The accessible name is read out and has no such rule.
        QCOMPARE(firstButton->text(), QStringLiteral("Review && Apply Change"));
        QCOMPARE(firstButton->accessibleName(), QStringLiteral("Review and Apply Change"));
        QVERIFY(host.actions.isEmpty());

        ollama.reply({QStringLiteral("```corvel-edit\nprint(3)\n```")});
        host.send(QStringLiteral("no, 3"));
        QCOMPARE(host.edits.size(), 2);
        QCOMPARE(host.edits[1].replacementContent, QStringLiteral("print(3)\n"));
        // The older button stays in the transcript but is disabled. It belongs to a proposal that
        // the newer one has replaced, and pressing it would hand over an outdated text.
        QVERIFY(!firstButton->isEnabled());
        QCOMPARE(firstButton->text(), QStringLiteral("Edit Superseded"));
        // The press hands over the pending proposal once more, which makes the third call; it does
        // not create another proposal, so the last two entries are equal.
        QTest::mouseClick(host.panel.pendingEditButton(), Qt::LeftButton);
        QCOMPARE(host.edits.size(), 3);
        QCOMPARE(host.edits[2], host.edits[1]);

        // A fence with a path is not the classic form: no proposal, the
        // pending one stays.
        ollama.reply({QStringLiteral("```corvel-edit:main.py\nprint(4)\n```")});
        host.send(QStringLiteral("4"));
        QCOMPARE(host.edits.size(), 3);
        QCOMPARE(host.bubbles().constLast(), QStringLiteral("A local file change is ready for review."));
        QCOMPARE(host.panel.pendingEditProposal(), std::optional<CorvelAssistantEditProposal>(host.edits[1]));

        // A file over the limit went in part: no proposal.
        host.context = project.context(QStringLiteral("main.py"), QString(30000, u'x'));
        ollama.reply({QStringLiteral("```corvel-edit\nprint(5)\n```")});
        host.send(QStringLiteral("5"));
        // The count is unchanged: two accepted replies and one press. The model saw 24,000 of
        // 30,000 characters, and replacing the whole file with its answer would lose the rest.
        QCOMPARE(host.edits.size(), 3);
        QCOMPARE(host.reviewButtons().size(), 2);
    }

    // An action block becomes a review button that calls the host only when
    // pressed; anything outside the vocabulary gives the refusal notice.
    void projectActions_data()
    {
        QTest::addColumn<QString>("block");
        QTest::addColumn<QString>("title");  // empty: refused
        QTest::newRow("a test run") << R"({"action":"run-project-task","task":"test"})" << "Review Run Tests";
        QTest::newRow("compile") << R"({"action":"run-project-task","task":"compile"})" << "Review Compile Project";
        QTest::newRow("analyze") << R"({"action":"run-project-task","task":"analyze"})" << "Review Analyze Project";
        QTest::newRow("the active configuration") << R"({"action":"run-active-configuration"})"
                                                  << "Review Run Active Configuration";
        QTest::newRow("the declared dependencies") << R"({"action":"install-project-dependencies"})"
                                                   << "Review Install Project Dependencies";
        // An unknown key makes the whole block invalid; it is not dropped with the rest being
        // accepted. The user thus does not get a button for an action that differs from what the
        // model wrote. The next row applies the same rule to a list of packages.
        QTest::newRow("an extra key") << R"({"action":"run-active-configuration","command":"rm -rf /"})" << "";
        QTest::newRow("packages to install") << R"({"action":"install-project-dependencies","packages":["x"]})" << "";
        // The shape is right here and only the value is refused, so the task name is checked
        // against a list of its own.
        QTest::newRow("the package task") << R"({"action":"run-project-task","task":"package"})" << "";
    }
    void projectActions()
    {
        QFETCH(QString, block);
        QFETCH(QString, title);
        OllamaFake ollama;
        Project project;
        Host host;
        host.waitReady();
        host.context = project.context(QStringLiteral("main.py"), QStringLiteral("print(1)\n"));
        ollama.reply({QStringLiteral("Sure.\n```corvel-action\n") + block + QStringLiteral("\n```\n")});
        host.send(QStringLiteral("do it"));
        // The difference from an edit: an action waits for the press of its button before the host
        // hears of it.
        QVERIFY(host.actions.isEmpty());
        if (title.isEmpty()) {
            QCOMPARE(host.notices(),
                     QStringList{QStringLiteral(
                         "Unsafe or unsupported project action ignored. Corvel accepts only one standard project task, "
                         "the active run configuration, or the project's declared dependencies, without model-provided "
                         "commands, packages, paths, or arguments.")});
            QVERIFY(host.reviewButtons().isEmpty());
            QVERIFY(!host.panel.pendingProjectActionProposal());
            return;
        }
        QVERIFY(host.notices().isEmpty());
        QPushButton* button = host.panel.pendingProjectActionButton();
        QVERIFY(button);
        QCOMPARE(button->text(), title);
        QCOMPARE(button->accessibleName(), title);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(host.actions.size(), 1);
        QCOMPARE(host.actions[0].projectURL, project.url());
        QCOMPARE(QStringLiteral("Review ") + Controller::projectActionTitle(host.actions[0].action), title);
        // A second proposal supersedes the first button.
        ollama.reply({QStringLiteral("```corvel-action\n{\"action\":\"run-active-configuration\"}\n```")});
        host.send(QStringLiteral("and run"));
        QVERIFY(!button->isEnabled());
        QCOMPARE(button->text(), QStringLiteral("Action Superseded"));
        // Superseding the first proposal does not call the host, and the new one has not been
        // pressed, so the count stays at the single press above.
        QCOMPARE(host.actions.size(), 1);
    }

    // Files one by one: what is attached and what is refused, with which text.
    void attachmentFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");  // empty: attached
        QTest::addColumn<QString>("attachedName");
        QTest::addColumn<QString>("mediaType");
        QTest::addColumn<int>("characters");  // text: kept characters; image: width
        const QString unsupported = QStringLiteral("Only text, source-code, and image files are supported.");
        const QString tooLarge = QStringLiteral("The attachment is too large.");
        const QString sensitive = QStringLiteral("Potential credential files cannot be attached.");
        // Folder and ending do not hide the name: a file called .env with any such suffix is
        // matched by its own name. The next two rows mark the edges of the rule, with capitals
        // still matching and .environment, which merely begins with the same letters, let through.
        QTest::newRow("an env file in a folder") << "config/.env.production" << QByteArray("KEY=1\n") << sensitive << ""
                                                 << "" << 0;
        QTest::newRow("a key file in capitals") << "server.PEM" << QByteArray("-----BEGIN-----\n") << sensitive << "" << ""
                                                << 0;
        QTest::newRow(".environment is not one") << ".environment" << QByteArray("notes\n") << "" << ".environment"
                                                 << "text/plain" << 6;
        QTest::newRow("a Python file of 200,000 bytes") << "big.py" << QByteArray(200000, 'a') << unsupported << "" << ""
                                                        << 0;
        // The size check and the cut are separate steps. At two bytes each, 50,000 letters take
        // 100,000 bytes, which is accepted, and then 32,000 characters are kept. The 200,000 bytes
        // of the row above are refused outright instead of being cut.
        QTest::newRow("50,000 characters in 100,000 bytes")
            << "notes.txt" << QStringLiteral("é").repeated(50000).toUtf8() << "" << "notes.txt" << "text/plain" << 32000;
        QTest::newRow("not UTF-8 but named as text") << "bad.txt" << QByteArray("ab\xff\xfe") << unsupported << "" << ""
                                                     << 0;
        // Images are encoded anew as JPEG, and the name follows: shot.png goes out as shot.jpg.
        // The 1000 by 1000 pixels are kept.
        QTest::newRow("a PNG of 3 MB") << "shot.png" << noisePNG(1000) << "" << "shot.jpg" << "image/jpeg" << 1000;
        // A valid 8 by 8 picture padded with zero bytes to one byte over the limit, so the size of
        // the file is the sole reason to refuse it.
        QTest::newRow("an image over 5,000,000 bytes") << "huge.png" << (noisePNG(8).leftJustified(5000001, '\0'))
                                                       << tooLarge << "" << "" << 0;
        QTest::newRow("an image that cannot be decoded") << "broken.png" << QByteArray("\x89PNG\r\n\x1a\nrubbish")
                                                         << tooLarge << "" << "" << 0;
        QTest::newRow("a small picture claiming 100,000 pixels square") << "bomb.png" << imageBomb() << tooLarge << ""
                                                                        << "" << 0;
        // The length is given because the data begins with a zero byte. Without it the constructor
        // would stop there and the file would be empty.
        QTest::newRow("binary data") << "data.bin" << QByteArray("\x00\x01\x02\x03\xff", 5) << unsupported << "" << ""
                                     << 0;
    }
    void attachmentFiles()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        QFETCH(QString, attachedName);
        QFETCH(QString, mediaType);
        QFETCH(int, characters);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Closing writes out what is still buffered. Otherwise makeAttachment() could read a file
        // that is shorter than the row says.
        file.close();
        const auto attachment = Attachments::makeAttachment(QUrl::fromLocalFile(path));
        if (!error.isEmpty()) {
            QVERIFY(!attachment);
            QCOMPARE(attachment.error(), error);
            return;
        }
        QVERIFY2(attachment, qPrintable(attachment ? QString() : attachment.error()));
        QCOMPARE(attachment->name, attachedName);
        QCOMPARE(attachment->mediaType, mediaType);
        if (mediaType == u"text/plain") {
            // Counts UTF-16 units, which equals characters for the texts used here, since é takes
            // one unit though two bytes in the file.
            QCOMPARE(QString::fromUtf8(attachment->data).size(), characters);
        } else {
            const QImage image = QImage::fromData(attachment->data, "JPEG");
            QCOMPARE(image.size(), QSize(characters, characters));
            // A JPEG stream begins with these two bytes, so this confirms the data itself and not
            // just the media type.
            QVERIFY(attachment->data.startsWith("\xff\xd8"));
        }
    }

    // A FIFO is refused without being opened for a blocking read.
    void attachingAFifoDoesNotHang()
    {
        // Opening a FIFO to read waits until someone opens it to write, and nobody does here. The
        // .txt ending makes sure that the name is not what gets it refused; the kind of file has
        // to be looked at first.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("pipe.txt"));
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        const auto attachment = Attachments::makeAttachment(QUrl::fromLocalFile(path));
        QVERIFY(!attachment);
        QCOMPARE(attachment.error(), Attachments::errorText(Attachments::Error::unsupported));
    }

    // The panel's side: four at most, the errors line by line, drops of
    // files before images, chips, removal, and what a message carries.
    void attachmentsInThePanel()
    {
        OllamaFake ollama;
        ollama.reply({QStringLiteral("Seen.")});
        QTemporaryDir dir;
        QList<QUrl> files;
        // The order matters below, where the tests pick by index: 0 to 4 can be attached and 5 is
        // the credential file. The angle brackets in the first name check that names are shown as
        // plain text and do not break the request's tags.
        for (const QString& name : {QStringLiteral("a<b>.txt"), QStringLiteral("b.py"), QStringLiteral("c.md"),
                                    QStringLiteral("d.txt"), QStringLiteral("e.txt"), QStringLiteral(".env")}) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("text of " + name.toUtf8() + '\n');
            files.append(QUrl::fromLocalFile(file.fileName()));
        }
        Host host;
        host.panel.show();
        host.waitReady();
        QVERIFY(!host.panel.attachmentStack()->isVisible());

        // The refused file comes first, yet the second is still attached: one bad file does not
        // stop the others. The message begins with the name, so the user can tell which one was
        // meant.
        host.panel.addAttachments({files[5], files[0]}, {});
        QCOMPARE(host.panel.pendingAttachments().size(), 1);
        QCOMPARE(host.panel.attachmentError(),
                 std::optional<QString>(QStringLiteral(".env: Potential credential files cannot be attached.")));
        QCOMPARE(host.panel.errorLabel()->text(), QStringLiteral(".env: Potential credential files cannot be attached."));
        // Five when one is pending: three more, and the limit is named.
        host.panel.addAttachments(files.mid(1, 5), {});
        // Indexes 1 to 5 are offered and three places are free, so b.py, c.md and d.txt go in. The
        // credential file at the end gets no line of its own; the text about the limit is the
        // whole message.
        QCOMPARE(host.panel.pendingAttachments().size(), 4);
        QCOMPARE(host.panel.attachmentError(), std::optional<QString>(Attachments::tooManyText));
        QCOMPARE(host.panel.contextSummaryLabel()->text(), QStringLiteral("4 attachments"));
        const auto chips = host.panel.attachmentStack()->findChildren<QWidget*>(QStringLiteral("assistantAttachmentChip"));
        QCOMPARE(chips.size(), 4);
        QCOMPARE(chips[0]->findChild<CorvelElidedLabel*>()->text(), QStringLiteral("a<b>.txt"));
        QCOMPARE(chips[0]->findChild<QToolButton*>()->toolTip(), QStringLiteral("Remove a<b>.txt"));
        // The layout gives new chips their size in a later pass of the event loop, so their height
        // is awaited.
        QTRY_VERIFY_WITH_TIMEOUT(chips[3]->isVisible() && chips[3]->height() > 0, kWait);

        // Removing clears the error; three pending and two more: one taken, silently.
        QTest::mouseClick(chips[3]->findChild<QToolButton*>(), Qt::LeftButton);
        QCOMPARE(host.panel.pendingAttachments().size(), 3);
        QVERIFY(!host.panel.attachmentError());
        host.panel.addAttachments(files.mid(3, 2), {});
        QCOMPARE(host.panel.pendingAttachments().size(), 4);
        QVERIFY(!host.panel.attachmentError());
        QVERIFY(!host.panel.errorLabel()->isVisible());
        // An index outside the list is ignored.
        host.panel.removeAttachment(9);
        QCOMPARE(host.panel.pendingAttachments().size(), 4);
        // Each removal moves the rest down by one, so taking index 1 three times empties all
        // places but the first and leaves a<b>.txt.
        for (int i = 0; i < 3; ++i) {
            host.panel.removeAttachment(1);
        }
        QCOMPARE(host.panel.contextSummaryLabel()->text(), QStringLiteral("1 attachment"));

        // A drop of a picture that brings no file.
        QMimeData picture;
        QImage red(40, 30, QImage::Format_RGB32);
        red.fill(Qt::red);
        picture.setImageData(red);
        // The drag enters first: it makes the view the drop's target.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &picture, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(host.panel.rootView(), &enter);
        QVERIFY(enter.isAccepted());
        QVERIFY(host.panel.rootView()->isHighlighted());
        // The mime data is passed by pointer and stays owned by the test, so it has to outlive
        // both events. The drop also has to end the highlight that the enter event began.
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &picture, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(host.panel.rootView(), &drop);
        QVERIFY(!host.panel.rootView()->isHighlighted());
        QCOMPARE(host.panel.attachmentError(), std::nullopt);
        QCOMPARE(host.panel.pendingAttachments().size(), 2);
        QCOMPARE(host.panel.pendingAttachments()[1].name, QStringLiteral("Dropped Image.jpg"));
        QCOMPARE(QImage::fromData(host.panel.pendingAttachments()[1].data).size(), QSize(40, 30));
        // Files and a picture in one drag: only the files.
        QMimeData both;
        both.setUrls({files[1]});
        both.setImageData(red);
        QList<QUrl> urls;
        QList<QImage> images;
        // A file manager often adds a preview picture to the files it drags. Taking both would
        // attach the same thing twice, so the list of images stays empty once there are files.
        QVERIFY(CorvelAssistantDropView::dropItems(&both, urls, images));
        QCOMPARE(urls, QList<QUrl>{files[1]});
        QVERIFY(images.isEmpty());
        QMimeData remote;
        // Only local files can be read as attachments, so a drag with nothing but a web address is
        // turned away before it can be dropped.
        remote.setUrls({QUrl(QStringLiteral("https://example.invalid/a.txt"))});
        QVERIFY(!CorvelAssistantDropView::canAcceptDrag(&remote));

        // A blank message with a text and an image attachment.
        host.panel.composerField()->setText(QStringLiteral("   "));
        // White space alone cannot normally be sent. With attachments pending it can, and the
        // panel then supplies the request's sentence itself.
        QVERIFY(host.panel.sendButton()->isEnabled());
        host.panel.sendOrStop();
        host.waitIdle();
        QCOMPARE(host.bubbles().value(0),
                 QStringLiteral("Analyze the attached files.\n\nAttached: a<b>.txt, Dropped Image.jpg"));
        const QJsonObject user = ollama.chats().constLast().last().toObject();
        // The brackets in the name become underscores, because they would otherwise end the tag
        // early. The file's content goes in unchanged. The two line breaks are the file's own and
        // the one that the block adds.
        QCOMPARE(user.value(QStringLiteral("content")).toString(),
                 QStringLiteral("User request:\nAnalyze the attached files.\n\n<corvel-attachment name=\"a_b_.txt\">\n"
                                "text of a<b>.txt\n\n</corvel-attachment>"));
        QCOMPARE(user.value(QStringLiteral("images")).toArray().size(), 1);
        // Text attachments become part of the stored message, so later requests still carry them.
        // The picture cannot be written into the text and stays as the one attachment of the
        // message.
        QCOMPARE(host.panel.messages()[0].content,
                 QStringLiteral("Analyze the attached files.\n\n<corvel-attachment name=\"a_b_.txt\">\ntext of "
                                "a<b>.txt\n\n</corvel-attachment>"));
        QCOMPARE(host.panel.messages()[0].attachments.size(), 1);
        QCOMPARE(host.panel.messages()[0].attachments[0].mediaType, QStringLiteral("image/jpeg"));
        QVERIFY(host.panel.pendingAttachments().isEmpty());
        QVERIFY(!host.panel.attachmentStack()->isVisible());
    }

    // The chooser opens on the panel's window and attaches what is chosen
    // and accepted in it (Qt's own dialog here, as on a desktop without one).
    void fileChooser()
    {
        OllamaFake ollama;
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("notes.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("hello\n");
        file.close();
        Host host;
        host.panel.show();
        host.waitReady();
        QTest::mouseClick(host.panel.attachmentButton(), Qt::LeftButton);
        // The chooser is available straight after the click, so it is opened without a nested
        // event loop. A blocking exec() would keep mouseClick() from returning.
        QFileDialog* chooser = host.panel.fileChooser();
        QVERIFY(chooser);
        QCOMPARE(chooser->windowTitle(), QStringLiteral("Choose up to four text, code, or image files."));
        QCOMPARE(chooser->fileMode(), QFileDialog::ExistingFiles);
        chooser->setDirectory(dir.path());
        chooser->selectFile(QStringLiteral("notes.txt"));
        // QFileDialog declares accept() as protected, while the base class has it public. The call
        // is virtual, so the file dialog's own version still runs and reports the selected file.
        static_cast<QDialog*>(chooser)->accept();  // its Open button
        QCOMPARE(host.panel.pendingAttachments().size(), 1);
        QCOMPARE(host.panel.pendingAttachments()[0].name, QStringLiteral("notes.txt"));
    }

    // A key store refusing for want of an entitlement reads as one plain
    // sentence in the error line; the alert opened on a refused read shows
    // the store's own text.
    void credentialStorageErrors()
    {
        VaultSeam vault(std::make_shared<FailingVault>(QStringLiteral("A required entitlement isn't present.")));
        CorvelUserDefaults::standard().setValue(Controller::selectedProviderKey, QStringLiteral("anthropic"));
        Host host;
        host.panel.show();
        // A store that cannot be read is not the same as a store without a key: the state is
        // unavailable, not needsAPIKey, so the user is not led to believe that the key is gone.
        QTRY_COMPARE_WITH_TIMEOUT(host.panel.connectionState(), State::unavailable, kWait);
        QCOMPARE(host.panel.statusLabel()->text(), QStringLiteral("Anthropic unavailable"));
        QCOMPARE(host.panel.errorLabel()->text(), CorvelAssistantKeyEntry::credentialStorageText);
        QCOMPARE(host.panel.setupButton()->text(), QStringLiteral("Set API Key…"));
        // The store's own text is kept beside the plain sentence of the error line, and the alert
        // below shows that text.
        QVERIFY(host.panel.connectionMessage().contains(QStringLiteral("required entitlement")));
        // The click first reads the store, to learn whether a key exists. As the read fails, the
        // alert about the failure opens and the one for entering a key does not.
        QTest::mouseClick(host.panel.setupButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(host.panel.notSavedAlert(), kWait);
        QCOMPARE(host.panel.notSavedAlert()->windowTitle(), QStringLiteral("API Key Not Saved"));
        QCOMPARE(host.panel.notSavedAlert()->text(), host.panel.connectionMessage());
        QVERIFY(!host.panel.keyAlert());
        host.panel.notSavedAlert()->accept();

        // The text is recognised by either of two phrases, in capitals or not. Any other message
        // passes through unchanged, as the last of these checks shows.
        QCOMPARE(CorvelAssistantKeyEntry::displayableErrorText(QStringLiteral("status errSecMissingEntitlement")),
                 CorvelAssistantKeyEntry::credentialStorageText);
        QCOMPARE(CorvelAssistantKeyEntry::displayableErrorText(QStringLiteral("REQUIRED ENTITLEMENT")),
                 CorvelAssistantKeyEntry::credentialStorageText);
        QCOMPARE(CorvelAssistantKeyEntry::displayableErrorText(QStringLiteral("Access denied")), QStringLiteral("Access denied"));
    }

    // The panel in its tool window of a project window: the View menu's
    // command shows it, a request carries the editor's file and the
    // project overview, the edit opens the review sheet and Apply writes it
    // with its previous text in Local History; an action asks first.
    void inTheProjectWindow()
    {
        WorkspaceFixture fixture;
        fixture.write("app/main.py", "print(1)\n");
        OllamaFake ollama;
        // The native editor for this window; the engine is put back after it.
        struct EngineSeam {
            EngineSeam() { CorvelEditorEngineManager::shared().setSelectedEngine(CorvelEditorEngine::native); }
            ~EngineSeam() { CorvelEditorEngineManager::shared().setSelectedEngine(saved); }
            // Read before the constructor's body selects the native engine. The seam is declared
            // before the window, so the window is destroyed while the native engine is still
            // selected.
            CorvelEditorEngine saved = CorvelEditorEngineManager::shared().selectedEngine();
        } engine;
        CorvelClassicAssistantWindow::install();
        CorvelWorkspaceWindow window(fixture.projectURL());
        window.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&window));
        CorvelNativeWorkspaceModel& workspace = window.model();
        workspace.openFile(fixture.url("app/main.py"));
        QTRY_COMPARE_WITH_TIMEOUT(workspace.selectedFileURL(), std::optional<QUrl>(fixture.url("app/main.py")), kWait);

        CorvelMenuBar* bar = CorvelMenuBarHost::menuBar(&window);
        QVERIFY(bar);
        QAction* command = bar->action(CorvelClassicAssistantWindow::commandID);
        QVERIFY(command);
        QCOMPARE(command->text(), QStringLiteral("Classic Assistant"));
        command->trigger();
        CorvelClassicAssistantWindow* tool = nullptr;
        // The tool window does not have to exist when the command returns, so the search is
        // repeated until it does. The assignment is part of the condition, which leaves the
        // pointer set for the lines that follow.
        QTRY_VERIFY_WITH_TIMEOUT((tool = window.findChild<CorvelClassicAssistantWindow*>()) != nullptr, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(tool->isVisible(), kWait);
        // A child of the project window as an object, which is how it was found, but a top-level
        // window of its own on screen.
        QVERIFY(tool->isWindow());
        Controller* panel = tool->panel();
        QTRY_COMPARE_WITH_TIMEOUT(panel->connectionState(), State::ready, kWait);

        ollama.reply({QStringLiteral("Changed.\n```corvel-edit\nprint(2)\n```")});
        panel->composerField()->setText(QStringLiteral("print 2"));
        panel->sendOrStop();
        QTRY_VERIFY_WITH_TIMEOUT(!panel->isStreaming() && !panel->isPreparing() && panel->messages().size() == 2, kWait);
        const QString user = ollama.chats().constLast().last().toObject().value(QStringLiteral("content")).toString();
        // The blank line before the closing tag comes from the file's own line break followed by
        // the one that the block adds.
        QVERIFY2(user.contains(QStringLiteral("<corvel-current-file name=\"main.py\">\nprint(1)\n\n</corvel-current-file>")),
                 qPrintable(user));
        QVERIFY2(user.contains(QStringLiteral("<corvel-project-overview>\nProject: ")), qPrintable(user));
        QCOMPARE(panel->contextSummaryLabel()->text(), QStringLiteral("project · main.py"));
        CorvelAssistantReviewSheet* sheet = tool->reviewSheet();
        QVERIFY(sheet);
        QTRY_VERIFY_WITH_TIMEOUT(sheet->isVisible(), kWait);
        QCOMPARE(sheet->texts().title, QStringLiteral("Review AI Edit"));
        QVERIFY(sheet->texts().diffText.contains(QStringLiteral("+ print(2)")));
        QTest::mouseClick(sheet->applyButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(fixture.read("app/main.py"), QByteArray("print(2)\n"), kWait);
        // The file changes on disk before the whole operation is over. Waiting for its end makes
        // sure that the Local History entry is looked for after the apply has finished.
        QTRY_VERIFY_WITH_TIMEOUT(!tool->isApplying(), kWait);
        const auto versions =
            QCoro::waitFor(workspace.localHistoryStore().snapshots(fixture.url("app/main.py"), workspace.projectURL()));
        // One snapshot: the first apply stores the text that it replaces, and this file had no
        // history before.
        QVERIFY(versions && versions->size() == 1);

        // An action is asked about; Cancel runs nothing.
        ollama.reply({QStringLiteral("```corvel-action\n{\"action\":\"run-project-task\",\"task\":\"ruff\"}\n```")});
        panel->composerField()->setText(QStringLiteral("run ruff"));
        panel->sendOrStop();
        QTRY_VERIFY_WITH_TIMEOUT(panel->pendingProjectActionButton() != nullptr, kWait);
        QCOMPARE(panel->pendingProjectActionButton()->text(), QStringLiteral("Review Ruff Check"));
        QTest::mouseClick(panel->pendingProjectActionButton(), Qt::LeftButton);
        QMessageBox* approval = tool->actionApproval();
        QVERIFY(approval);
        QVERIFY(approval->text().contains(QStringLiteral("Ruff Check")));
        QCOMPARE(approval->defaultButton()->text(), QStringLiteral("Ruff Check"));
        approval->button(QMessageBox::Cancel)->click();
        QTRY_VERIFY_WITH_TIMEOUT(!tool->actionApproval(), kWait);
        // Cancel has to leave the proposal in place too, because the same button is pressed again
        // below and has to ask a second time.
        QVERIFY(fixture.analysis->tasks.isEmpty());
        // Approved, the workspace runs the task.
        QTest::mouseClick(panel->pendingProjectActionButton(), Qt::LeftButton);
        QVERIFY(tool->actionApproval());
        tool->actionApproval()->defaultButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(fixture.analysis->tasks, QList<CorvelProjectTask>{CorvelProjectTask::ruff}, kWait);
    }

private:
    std::unique_ptr<DarkAppearance> m_appearance;
    // Held by a pointer so that cleanupTestCase decides when the previous vault returns, and in
    // which order with the rest.
    std::unique_ptr<VaultSeam> m_vault;
    QLocale m_locale;
    QList<QUrl> m_opened;
};

CORVEL_TEST_CLASS(TestAssistantClassic)

// Key entry against gnome-keyring on a private bus. The bus must be the
// first one the process reaches for, so the tests run in a child process
// of this executable that starts it first.
class TestAssistantClassicKeys : public QObject {
    Q_OBJECT

    static bool isChild() { return !qEnvironmentVariableIsEmpty("CORVEL_TEST_CLASSIC_KEYS_CHILD"); }

private Q_SLOTS:
    // Runs in the parent as well, where it does nothing, so no part of the setup there touches a
    // bus. In the child a failed start of the service fails this function, and Qt Test then does
    // not run the tests that depend on it.
    void initTestCase()
    {
        if (!isChild()) {
            return;
        }
        // The service has to be running before the vault that speaks to it is installed; nothing
        // in the child may use the session bus ahead of this line.
        QVERIFY2(m_secrets.start(), qPrintable(m_secrets.error()));
        CorvelAssistantCredentialStore::setDefaultVault(CorvelAssistantSecretVault::secretService());
        CorvelAssistantCredentialStore::clearMemoryFallback();
        m_appearance = std::make_unique<DarkAppearance>();
        CorvelWorkspace::setOpenURLHandlerForTesting([this](const QUrl& url) {
            m_opened.append(url);
            return true;
        });
    }
    // The parent set up neither the handler nor the service, so it has nothing to take down.
    void cleanupTestCase()
    {
        if (isChild()) {
            CorvelWorkspace::setOpenURLHandlerForTesting({});
            m_secrets.stop();
        }
    }

    void inAChildProcess()
    {
        // Without this the child, which runs the same class, would start a child of its own, and
        // so on without end.
        if (isChild()) {
            QSKIP("this is the child");
        }
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Added to a copy of the parent's environment, so the child keeps its paths and display
        // settings. isChild() tests only whether the variable is non-empty.
        environment.insert(QStringLiteral("CORVEL_TEST_CLASSIC_KEYS_CHILD"), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        // Both streams arrive in one, so a failure report contains the test results and the
        // warnings in the order in which they came.
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("TestAssistantClassicKeys")});
        QVERIFY(child.waitForFinished(CorvelTest::scaled(300'000)));
        const QByteArray output = child.readAll();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 CorvelTest::childFailures(output).constData());
        // An exit code of 0 is not enough: a skipped or filtered-out test ends that way too. The
        // line with PASS proves that the key test really ran in the child.
        QVERIFY2(output.contains("PASS   : TestAssistantClassicKeys::enterReplaceAndRemoveAKey()"), output.constData());
    }

    // Set, replace and remove a Gemini key through the alert; the store
    // holds the trimmed key, the status follows, an empty field saves
    // nothing, and the key is in no log line and no file in clear.
    void enterReplaceAndRemoveAKey()
    {
        if (!isChild()) {
            QSKIP("runs in the child");
        }
        // Two made-up keys that share only their first letters and occur nowhere else, so a match
        // in a log or a file at the end can come from nothing but this test.
        const QString key = QStringLiteral("gk-test-4d1f8a2b9c");
        const QString replacement = QStringLiteral("gk-test-replaced-77e0");
        // Created before a key is typed, so that it sees the log lines of the whole exchange.
        CorvelLogCapture log;
        clearAssistantDefaults();
        CorvelUserDefaults::standard().setValue(Controller::selectedProviderKey, QStringLiteral("gemini"));
        LoopbackHttpServer server;
        QVERIFY(server.listen(true));
        // The query is part of the route, so the request has to ask for exactly this page size.
        // The name comes with the prefix models/, which the panel removes before it offers
        // gemini-test.
        server.route("/v1beta/models?pageSize=1000",
                     LoopbackHttpServer::json(R"({"models":[{"name":"models/gemini-test","supportedGenerationMethods":["generateContent"]}]})"));
        const CorvelAssistantEndpoints saved = CorvelAssistantEndpoints::current();
        CorvelAssistantEndpoints::current().geminiBaseURL = server.url();
        CorvelAssistantEndpoints::current().extraCACertificates = LoopbackHttpServer::caCertificates();
        // A store of the test's own, used to read the key back from the service instead of relying
        // on what the panel says it saved.
        const CorvelAssistantCredentialStore store;

        Host host;
        host.panel.show();
        QTRY_COMPARE_WITH_TIMEOUT(host.panel.connectionState(), State::needsAPIKey, kWait);
        QCOMPARE(host.panel.errorLabel()->text(), QStringLiteral("Add a Gemini API key to use this provider."));
        QCOMPARE(host.panel.setupButton()->text(), QStringLiteral("Set API Key…"));

        // A new key, with white space around it.
        QTest::mouseClick(host.panel.setupButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(host.panel.keyAlert() && host.panel.keyAlert()->isVisible(), kWait);
        // Tracked: a closed alert is deleted, and a new one may take its address.
        QPointer<CorvelAssistantKeyAlert> alert = host.panel.keyAlert();
        QCOMPARE(alert->windowTitle(), QStringLiteral("Gemini API Key"));
        QCOMPARE(alert->message(),
                 QStringLiteral("Paste your API key. Corvel stores it in your keyring (Secret Service) and sends it only to Gemini."));
        QCOMPARE(alert->keyField()->echoMode(), QLineEdit::Password);
        QCOMPARE(alert->keyField()->placeholderText(), QStringLiteral("Paste API key"));
        QCOMPARE(alert->keyField()->accessibleName(), QStringLiteral("Gemini API Key"));
        QCOMPARE(alert->keyField()->width(), 320);
        // There is nothing to remove yet, so the alert has no such button; the accessor returns
        // null. The second alert, opened with a key stored, has it.
        QVERIFY(!alert->removeButton());
        QCOMPARE(alert->windowModality(), Qt::WindowModal);
        QTest::mouseClick(alert->linkButton(), Qt::LeftButton);
        QCOMPARE(m_opened, QList<QUrl>{CorvelAssistantProviderID(CorvelAssistantProviderID::gemini).setupURL()});
        QTest::keyClicks(alert->keyField(), QStringLiteral("  ") + key + QStringLiteral("   "));
        QTest::mouseClick(alert->saveButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(host.panel.connectionState(), State::ready, kWait);
        QCOMPARE(host.panel.statusLabel()->text(), QStringLiteral("API key verified"));
        QCOMPARE(host.panel.setupButton()->text(), QStringLiteral("API Key…"));
        QVERIFY(host.panel.setupButton()->isVisible());
        QCOMPARE(host.panel.availableModels(), QStringList{QStringLiteral("gemini-test")});
        QCOMPARE(QCoro::waitFor(store.readAPIKey(CorvelAssistantProviderID::gemini)).value(), std::optional<QString>(key));
        // The key reaches the provider trimmed as well: the spaces typed around it are absent from
        // the header of the verifying request.
        QCOMPARE(server.requests.constLast().headers.value("x-goog-api-key"), key.toUtf8());

        // With a key stored: the other text, Remove Key, and an empty field saves nothing.
        QTest::mouseClick(host.panel.setupButton(), Qt::LeftButton);
        // Waiting for some alert is not enough, since the closed one may still be held. The
        // comparison demands another one. If the old alert has been deleted, the tracked pointer
        // is null and any new alert passes.
        QTRY_VERIFY2_WITH_TIMEOUT(host.panel.keyAlert() && host.panel.keyAlert() != alert.data(),
                                  host.panel.keyAlert() ? "the panel still holds the closed alert"
                                                        : "no alert came (the stored key's read did not answer)",
                                  kWait);
        alert = host.panel.keyAlert();
        QCOMPARE(alert->message(), QStringLiteral("A key is stored securely in your keyring (Secret Service). Enter a "
                                                  "new key to replace it, or remove the stored key."));
        QCOMPARE(alert->keyField()->placeholderText(), QStringLiteral("Paste a replacement key"));
        QVERIFY(alert->removeButton());
        QCOMPARE(alert->removeButton()->text(), QStringLiteral("Remove Key"));
        // Three spaces trim to nothing, so this counts as an empty field. Saving is refused and
        // the stored key stays, which the read after the alert confirms.
        QTest::keyClicks(alert->keyField(), QStringLiteral("   "));
        QTest::mouseClick(alert->saveButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(host.panel.notSavedAlert(), kWait);
        QCOMPARE(host.panel.notSavedAlert()->text(), QStringLiteral("Enter an API key before saving."));
        QCOMPARE(host.panel.notSavedAlert()->windowTitle(), QStringLiteral("API Key Not Saved"));
        host.panel.notSavedAlert()->accept();
        QCOMPARE(QCoro::waitFor(store.readAPIKey(CorvelAssistantProviderID::gemini)).value(), std::optional<QString>(key));

        // A replacement.
        QTest::mouseClick(host.panel.setupButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(host.panel.keyAlert() && host.panel.keyAlert()->isVisible(), kWait);
        QTest::keyClicks(host.panel.keyAlert()->keyField(), replacement);
        QTest::mouseClick(host.panel.keyAlert()->saveButton(), Qt::LeftButton);
        // Saving ends some time after the click. The macro evaluates the expression anew at each
        // attempt, so the store is read again until the replacement is there.
        QTRY_COMPARE_WITH_TIMEOUT(QCoro::waitFor(store.readAPIKey(CorvelAssistantProviderID::gemini)).value(),
                                  std::optional<QString>(replacement), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(host.panel.connectionState(), State::ready, kWait);

        // Cancel changes nothing; Remove Key empties the store and the menu.
        QTest::mouseClick(host.panel.setupButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(host.panel.keyAlert() && host.panel.keyAlert()->isVisible(), kWait);
        QTest::mouseClick(host.panel.keyAlert()->cancelButton(), Qt::LeftButton);
        QCOMPARE(host.panel.connectionState(), State::ready);
        QTest::mouseClick(host.panel.setupButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(host.panel.keyAlert() && host.panel.keyAlert()->isVisible(), kWait);
        QTest::mouseClick(host.panel.keyAlert()->removeButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(host.panel.connectionState(), State::needsAPIKey, kWait);
        QCOMPARE(host.panel.statusLabel()->text(), QStringLiteral("API key required"));
        QCOMPARE(host.panel.setupButton()->text(), QStringLiteral("Set API Key…"));
        QCOMPARE(host.panel.modelPopUp()->itemText(0), QStringLiteral("No Models"));
        // A missing key is a successful read with no value, not an error; value() would not be
        // available for a failed one.
        QCOMPARE(QCoro::waitFor(store.readAPIKey(CorvelAssistantProviderID::gemini)).value(), std::nullopt);
        CorvelAssistantEndpoints::current() = saved;

        // Makes sure that the capture recorded something. With an empty log the search for the
        // keys on the next line would succeed without having examined anything.
        QVERIFY(!log.entries().isEmpty());
        QCOMPARE(log.messagesHolding({key, replacement}), QStringList());
        // Covers the sandbox of the test and the folder of the keyring itself. The keyring holds
        // the key on disk, but in a form in which its plain text cannot be found.
        QCOMPARE(CorvelTestSecretService::filesHolding({CorvelTest::sandboxRoot(), m_secrets.keyringFolder()},
                                                       {key, replacement}),
                 QStringList());
    }

private:
    // Exists in the parent too, since both processes build the same class, but is started in the
    // child only.
    CorvelTestSecretService m_secrets;
    std::unique_ptr<DarkAppearance> m_appearance;
    QList<QUrl> m_opened;
};

CORVEL_TEST_CLASS(TestAssistantClassicKeys)

#include "tst_assistant_classic.moc"
