// The shell command runner, pip's command lines and outputs, package details
// and the package-name index, against a stand-in helper and files.
#include "CorvelExternalHelperClient.h"
#include "CorvelLoopbackPackageIndex.h"
#include "CorvelPackageIndexNetwork.h"
#include "CorvelPyPIPackageIndex.h"
#include "CorvelTest.h"
#include "CorvelUserDefaults.h"
#include "FakeHelper.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using Client = CorvelExternalHelperClient;
using Index = CorvelPyPIPackageIndex;
using namespace Qt::StringLiterals;

namespace {

QByteArray printedBlock(const QByteArray& output, const QByteArray& status)
{
    return "\r\n__CORVEL_COMMAND_BEGIN__\r\n" + output.toBase64() + "\r\n\r\n__CORVEL_COMMAND_END__:" + status + "\r\n";
}

// The echo of the typed line as a terminal shows it.
QByteArray echoedLine()
{
    return Client::wrappedCommandLine(u"true"_s).toUtf8().replace("\n", "\r\n");
}

// A stand-in helper whose session prints `chunks` one per read, then
// keeps running silently (or ends, with `endsAfterChunks`).
struct ScriptedSession {
    ScriptedSession() = default;
    ScriptedSession(QList<QByteArray> script, bool ends) : chunks(std::move(script)), endsAfterChunks(ends) {}

    QList<QByteArray> chunks;
    bool endsAfterChunks = false;
    int reads = 0;
    QByteArray typed;
    bool closed = false;

    FakeHelper::Handler handler()
    {
        return [this](const CorvelXPCRequestFrame& frame) -> std::optional<FakeReply> {
            const QJsonObject body = QJsonDocument::fromJson(frame.body).object();
            if (frame.path.endsWith("v1/terminal/start"_L1)) {
                return FakeReply{200, jsonText({{"ok", true}, {"sessionID", "S1"}, {"shell", "/bin/bash"},
                                                {"workingDirectory", body.value("projectPath").toString()}})};
            }
            if (frame.path.endsWith("v1/terminal/write"_L1)) {
                typed = QByteArray::fromBase64(body.value("input").toString().toLatin1());
                return FakeReply{200, jsonText({{"ok", true}})};
            }
            if (frame.path.endsWith("v1/terminal/read"_L1)) {
                const int index = reads++;
                const QByteArray data = index < chunks.size() ? chunks.at(index) : QByteArray();
                const bool running = !(endsAfterChunks && index + 1 >= chunks.size());
                return FakeReply{200, jsonText({{"ok", true},
                                                {"output", QString::fromLatin1(data.toBase64())},
                                                {"cursor", index + 1},
                                                {"running", running}})};
            }
            if (frame.path.endsWith("v1/terminal/close"_L1)) {
                closed = true;
                return FakeReply{200, jsonText({{"ok", true}})};
            }
            if (frame.path.endsWith("v1/project/environment"_L1)) {
                return FakeReply{200, jsonText({{"ok", true}, {"projectPath", "/p"}, {"pythonExecutable", python},
                                                {"venvExists", true}})};
            }
            return FakeReply{404, {}};
        };
    }
    QString python = u"/p/.venv/bin/python"_s;
};

QString repeated(const QString& piece, int count)
{
    QString text;
    for (int i = 0; i < count; ++i) {
        text += piece;
    }
    return text;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

void setModified(const QString& path, const QDateTime& when)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
}

}  // namespace

class TestHelperPackages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup()
    {
        CorvelUserDefaults::standard().remove(Client::kPackageIndexHostKey);
    }
    void cleanupTestCase() { CorvelUserDefaults::waitForPendingWrites(); }

    // ---- The transcript rules -------------------------------------------------

    void transcripts_data()
    {
        QTest::addColumn<QByteArray>("transcript");
        QTest::addColumn<int>("status");  // INT_MIN: none
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<bool>("hasOutput");
        const QByteArray echo = echoedLine();
        QTest::newRow("only the echoed %d") << echo << INT_MIN << QByteArray() << false;
        QTest::newRow("echo, then the printed block")
            << echo + printedBlock("hello\n", "0") << 0 << QByteArray("hello\n") << true;
        QTest::newRow("-1") << echo + printedBlock("x", "-1") << -1 << QByteArray("x") << true;
        QTest::newRow("0 then CR LF") << printedBlock("", "0") << 0 << QByteArray() << true;
        QTest::newRow("partial Base64")
            << echo + "\r\n__CORVEL_COMMAND_BEGIN__\r\naGVsbG8=aGV\r\n__CORVEL_COMMAND_END__:0\r\n" << 0
            << QByteArray() << false;
        QTest::newRow("the last begin marker counts")
            << echo + printedBlock("first", "0") + "\r\n__CORVEL_COMMAND_BEGIN__\r\n" << 0 << QByteArray() << false;
        QTest::newRow("bytes that are not UTF-8 kept")
            << echo + printedBlock(QByteArray("\xff\xfe ok", 5), "3") << 3 << QByteArray("\xff\xfe ok", 5) << true;
        QTest::newRow("status beyond 32 bits") << printedBlock("", "99999999999") << INT_MIN << QByteArray() << true;
    }
    void transcripts()
    {
        QFETCH(QByteArray, transcript);
        QFETCH(int, status);
        QFETCH(QByteArray, output);
        QFETCH(bool, hasOutput);
        const auto parsed = Client::parseCommandExitStatus(transcript, Client::kCommandEndMarker);
        QCOMPARE(parsed.has_value(), status != INT_MIN);
        if (parsed) {
            QCOMPARE(*parsed, status);
        }
        const auto extracted = Client::extractCommandOutput(transcript, Client::kCommandBeginMarker,
                                                            Client::kCommandEndMarker);
        QCOMPARE(extracted.has_value(), hasOutput);
        if (extracted) {
            QCOMPARE(*extracted, output);
        }
    }

    void wrappedLineAndQuoting()
    {
        QCOMPARE(Client::wrappedCommandLine(u"ls"_s),
                 u"__corvel_command_file=$(/usr/bin/mktemp -t corvel-command.XXXXXXXXXX); (ls) > "
                 "\"$__corvel_command_file\" 2>&1; __corvel_command_status=$?; printf '\\n__CORVEL_COMMAND_BEGIN__\\n'; "
                 "/usr/bin/base64 < \"$__corvel_command_file\"; /bin/rm -f \"$__corvel_command_file\"; "
                 "printf '\\n__CORVEL_COMMAND_END__:%d\\n' \"$__corvel_command_status\"\n"_s);
        QCOMPARE(Client::shellQuoted(u"it's"_s), u"'it'\\''s'"_s);
        QCOMPARE(Client::shellQuoted(QString()), u"''"_s);
        QCOMPARE(Client::shellQuoted(u"$(x) `y` \"z\""_s), u"'$(x) `y` \"z\"'"_s);
    }

    // The wrapped line run by a real POSIX shell: the temporary file is made
    // (GNU mktemp wants its X's), the block decodes, and the status arrives.
    void wrappedLineRunsInBash()
    {
        QProcess bash;
        bash.start(u"/bin/bash"_s, {u"--noprofile"_s, u"--norc"_s});
        QVERIFY(bash.waitForStarted(CorvelTest::scaled(30000)));
        bash.write(Client::wrappedCommandLine(u"printf 'a\\nb'; echo err >&2; exit 7"_s).toUtf8());
        bash.closeWriteChannel();
        QVERIFY(bash.waitForFinished(CorvelTest::scaled(20000)));
        const QByteArray transcript = bash.readAllStandardOutput();
        QCOMPARE(Client::parseCommandExitStatus(transcript, Client::kCommandEndMarker), std::optional<qint32>(7));
        QCOMPARE(Client::extractCommandOutput(transcript, Client::kCommandBeginMarker, Client::kCommandEndMarker),
                 std::optional<QByteArray>("a\nberr\n"));
        QVERIFY2(bash.readAllStandardError().isEmpty(), "mktemp or base64 complained");
    }

    // ---- The runner against a stand-in helper -----------------------------------

    void runnerReadsUntilThePrintedEndLine_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<bool>("ends");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("failure");  // empty: success
        QTest::addColumn<int>("reads");
        const QByteArray block = printedBlock("out", "0");
        QTest::newRow("echo first, block later")
            << QList<QByteArray>{echoedLine(), {}, block} << false << 10 << QString() << 3;
        QTest::newRow("end marker split between reads")
            << QList<QByteArray>{echoedLine() + block.left(block.size() - 3), block.right(3)} << false << 10
            << QString() << 2;
        QTest::newRow("limit 0 reads nothing")
            << QList<QByteArray>{block} << false << 0 << u"The Helper command timed out."_s << 0;
        QTest::newRow("limit reached") << QList<QByteArray>{echoedLine()} << false << 3
                                       << u"The Helper command timed out."_s << 3;
        QTest::newRow("shell ended early")
            << QList<QByteArray>{echoedLine(), "\r\n__CORVEL_COMMAND_BEGIN__\r\nb3V0"} << true << 10
            << u"The Helper terminal closed before the command completed."_s << 2;
    }
    void runnerReadsUntilThePrintedEndLine()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(bool, ends);
        QFETCH(int, limit);
        QFETCH(QString, failure);
        QFETCH(int, reads);
        FakeHelper helper;
        QVERIFY(helper.listen());
        ScriptedSession session{chunks, ends};
        helper.setHandler(session.handler());
        Client client(helper.socketPath());
        const auto result = QCoro::waitFor(client.runHelperCommand(QUrl::fromLocalFile(u"/p"_s), u"ls"_s, limit));
        if (failure.isEmpty()) {
            QVERIFY(result);
            QCOMPARE(result->status, 0);
            QCOMPARE(result->output, QByteArray("out"));
        } else {
            QVERIFY(!result);
            QCOMPARE(result.error(), CorvelExternalHelperError::terminalFailed(failure));
        }
        QCOMPARE(session.reads, reads);
        QCOMPARE(session.typed, Client::wrappedCommandLine(u"ls"_s).toUtf8());
        QTRY_VERIFY(session.closed);
    }

    // A transcript past 64 MiB fails with a sentence instead of growing on.
    void runnerBoundsTheTranscript()
    {
        FakeHelper helper;
        QVERIFY(helper.listen());
        // The bound lowered to 1 MiB: eight reads of 128 KiB reach it, the
        // ninth passes it.
        const QByteArray chunk(128 * 1024, 'x');
        ScriptedSession session{QList<QByteArray>(9, chunk), false};
        helper.setHandler(session.handler());
        Client client(helper.socketPath());
        client.setTranscriptLimitForTesting(1024 * 1024);
        const auto result = QCoro::waitFor(client.runHelperCommand(QUrl::fromLocalFile(u"/p"_s), u"yes"_s, 100));
        QVERIFY(!result);
        QCOMPARE(result.error().message(), u"The Helper command printed more than 64 MB, more than Corvel reads."_s);
        QCOMPARE(session.reads, 9);
        QCOMPARE(Client::kTranscriptLimitBytes, 64 * 1024 * 1024);
    }

    // Installs get the long budget, listings the short one.
    void installsOutlastTheListingBudget()
    {
        FakeHelper helper;
        QVERIFY(helper.listen());
        ScriptedSession session{{echoedLine()}, false};
        helper.setHandler(session.handler());
        Client client(helper.socketPath());
        client.setCommandReadLimitsForTesting(2, 5);
        const QUrl project = QUrl::fromLocalFile(u"/p"_s);
        const auto listed = QCoro::waitFor(client.listInstalledPackages(project, false, std::nullopt));
        QCOMPARE(listed.error(), CorvelExternalHelperError::terminalFailed(u"The Helper command timed out."_s));
        QCOMPARE(session.reads, 2);
        session.reads = 0;
        const auto installed = QCoro::waitFor(client.upgradePackage(u"demo"_s, project, std::nullopt, {}));
        QCOMPARE(installed.error(), CorvelExternalHelperError::terminalFailed(u"The Helper command timed out."_s));
        QCOMPARE(session.reads, 5);
        QCOMPARE(Client::kCommandReadLimit, 120);
        QCOMPARE(Client::kInstallReadLimit, 3600);
    }

    // ---- Command lines --------------------------------------------------------------

    void pipCommandLines_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("command");
        QTest::newRow("upgrade") << u"upgrade"_s
                                 << u"'/p/.venv/bin/python' -m pip install --upgrade 'demo' --extra-index-url "
                                    "'https://mirror.example/simple/%20%C3%A9'"_s;
        QTest::newRow("requirement") << u"source"_s
                                     << u"'/p/.venv/bin/python' -m pip install --upgrade '/tmp/it'\\''s.whl' "
                                        "--extra-index-url 'https://mirror.example/simple/%20%C3%A9'"_s;
        QTest::newRow("show") << u"show"_s
                              << u"'/p/.venv/bin/python' -m pip show 'demo' --disable-pip-version-check"_s;
        QTest::newRow("list") << u"list"_s
                              << u"'/p/.venv/bin/python' -m pip list --format=json --disable-pip-version-check"_s;
    }
    void pipCommandLines()
    {
        QFETCH(QString, operation);
        QFETCH(QString, command);
        FakeHelper helper;
        QVERIFY(helper.listen());
        ScriptedSession session{{printedBlock("[]", "0")}, false};
        helper.setHandler(session.handler());
        Client client(helper.socketPath());
        const QUrl project = QUrl::fromLocalFile(u"/p"_s);
        const QStringList indexes{u"https://mirror.example/simple/%20%C3%A9"_s, u"ftp://mirror.example/"_s,
                                  u"https://mirror.example/\u0015"_s};
        if (operation == "upgrade"_L1) {
            QVERIFY(QCoro::waitFor(client.upgradePackage(u"demo"_s, project, std::nullopt, indexes)));
        } else if (operation == "source"_L1) {
            QVERIFY(QCoro::waitFor(client.installPackageSource(u"  /tmp/it's.whl \n"_s, project, std::nullopt, indexes)));
        } else if (operation == "show"_L1) {
            QVERIFY(QCoro::waitFor(client.installedPackageDetails(u"demo"_s, project, std::nullopt)));
        } else {
            QVERIFY(QCoro::waitFor(client.listInstalledPackages(project, false, std::nullopt)));
        }
        QCOMPARE(session.typed, Client::wrappedCommandLine(command).toUtf8());
    }

    void extraIndexSuffix_data()
    {
        QTest::addColumn<QStringList>("urls");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("none") << QStringList{} << QString();
        QTest::newRow("two kept")
            << QStringList{u"https://a.example/simple"_s, u"http://b.example:8080/x"_s}
            << u" --extra-index-url 'https://a.example/simple' --extra-index-url 'http://b.example:8080/x'"_s;
        QTest::newRow("credentials, ftp, file, no host")
            << QStringList{u"https://me:pw@a.example/"_s, u"https://me@a.example/"_s, u"ftp://a.example/"_s,
                           u"file:///srv/index"_s, u"https:///simple"_s, u"a.example/simple"_s}
            << QString();
        QTest::newRow("quote kept quoted, encoded form")
            << QStringList{u"https://a.example/it's%20caf%C3%A9"_s}
            << u" --extra-index-url 'https://a.example/it'\\''s%20caf%C3%A9'"_s;
        QTest::newRow("second of three refused")
            << QStringList{u"https://a.example/one"_s, u"ftp://b.example/"_s, u"http://c.example/three"_s}
            << u" --extra-index-url 'https://a.example/one' --extra-index-url 'http://c.example/three'"_s;
        QTest::newRow("controls left out")
            << QStringList{u"https://a.example/x\u0015y"_s, u"https://a.example/\u007f"_s, u"https://a.example/\u0085"_s}
            << QString();
    }
    void extraIndexSuffix()
    {
        QFETCH(QStringList, urls);
        QFETCH(QString, suffix);
        QCOMPARE(Client::extraIndexURLArguments(urls), suffix);
        QVERIFY(!Client::holdsTerminalControl(Client::extraIndexURLArguments(urls)));
    }

    // One URL text at a time: the scheme as written, a strict parse, the
    // fully encoded form between single quotes.
    void extraIndexArgument_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("argument");  // empty: refused
        QTest::newRow("https with host and path")
            << u"https://pypi.example.org/simple/"_s << u" --extra-index-url 'https://pypi.example.org/simple/'"_s;
        QTest::newRow("http with port") << u"http://b.example:8080/x"_s << u" --extra-index-url 'http://b.example:8080/x'"_s;
        QTest::newRow("user and password") << u"https://me:pw@a.example/"_s << QString();
        QTest::newRow("user only") << u"https://me@a.example/"_s << QString();
        QTest::newRow("ftp") << u"ftp://a.example/"_s << QString();
        QTest::newRow("file") << u"file:///srv/index"_s << QString();
        QTest::newRow("no scheme") << u"a.example/simple"_s << QString();
        QTest::newRow("scheme in capitals") << u"HTTPS://a.example/simple"_s << QString();
        QTest::newRow("mixed-case scheme") << u"Http://a.example/simple"_s << QString();
        QTest::newRow("no host") << u"https:///simple"_s << QString();
        QTest::newRow("single quote in path")
            << u"https://a.example/it's"_s << u" --extra-index-url 'https://a.example/it'\\''s'"_s;
        QTest::newRow("does not parse: blank") << u"https://a.example/a b"_s << QString();
        QTest::newRow("does not parse: bad port") << u"https://a.example:port/"_s << QString();
        QTest::newRow("an option after the host stays inside the quotes")
            << u"https://a.example/';rm -rf ~;'"_s << QString();
        QTest::newRow("line feed") << u"https://a.example/\nx"_s << QString();
    }
    void extraIndexArgument()
    {
        QFETCH(QString, text);
        QFETCH(QString, argument);
        const std::optional<QString> made = Client::ExtraIndexURLArguments::makeArgument(text);
        QCOMPARE(made.value_or(QString()), argument);
        QCOMPARE(made.has_value(), !argument.isEmpty());
    }

    void requirements_data()
    {
        QTest::addColumn<QString>("requirement");
        QTest::addColumn<QString>("accepted");  // empty: refused
        const QString longest = repeated(u"a"_s, 4096);
        QTest::newRow("4,096 characters") << longest << longest;
        QTest::newRow("4,097 characters") << longest + u'a' << QString();
        const QString flags = repeated(u"\U0001F1E9\U0001F1EA"_s, 4096);  // 4,096 characters of two code points
        QTest::newRow("4,096 flags") << flags << flags;
        QTest::newRow("an option behind blanks") << u" -r x"_s << QString();
        QTest::newRow("blank") << u" \n\t"_s << QString();
        QTest::newRow("trimmed") << u"  demo==1.0\n"_s << u"demo==1.0"_s;
        QTest::newRow("Ctrl-U inside a path") << u"/tmp/x\u0015touch ~/p #.whl"_s << QString();
        QTest::newRow("DEL") << u"/tmp/x\u007f.whl"_s << QString();
        QTest::newRow("C1") << u"/tmp/x\u0085.whl"_s << QString();
        QTest::newRow("escape") << u"/tmp/x\u001b[A.whl"_s << QString();
        QTest::newRow("Git URL") << u"git+https://example.com/r.git@v1.0"_s << u"git+https://example.com/r.git@v1.0"_s;
        QTest::newRow("Git host an option") << u"git+ssh://-oProxyCommand=x/r.git"_s << QString();
        QTest::newRow("Git without host") << u"git+https:///r.git"_s << QString();
        QTest::newRow("Git revision an option") << u"git+https://example.com/r.git@--upload-pack=x"_s << QString();
        QTest::newRow("archive path") << u"/home/me/demo-1.0-py3-none-any.whl"_s
                                      << u"/home/me/demo-1.0-py3-none-any.whl"_s;
    }
    void requirements()
    {
        QFETCH(QString, requirement);
        QFETCH(QString, accepted);
        const std::optional<QString> result = Client::acceptedRequirement(requirement);
        QCOMPARE(result.value_or(QString()), accepted);
    }

    // Refused values never reach a terminal: nothing is sent to the helper.
    void refusals_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("upgrade: not a name") << u"upgrade"_s << u"demo; rm"_s << u"Invalid package name."_s;
        QTest::newRow("upgrade: trailing line break") << u"upgrade"_s << u"demo\n"_s << u"Invalid package name."_s;
        QTest::newRow("show: leading dash") << u"show"_s << u"-demo"_s << u"Invalid package name."_s;
        QTest::newRow("source: control") << u"source"_s << u"x\u0015y.whl"_s << u"Invalid package source."_s;
        QTest::newRow("source: option") << u"source"_s << u" -r x"_s << u"Invalid package source."_s;
        QTest::newRow("index: not a name") << u"index"_s << u"de mo"_s << u"Invalid PyPI package name."_s;
        QTest::newRow("exact: not a name") << u"exact"_s << u"_demo"_s << u"Enter an exact PyPI package name."_s;
    }
    void refusals()
    {
        QFETCH(QString, operation);
        QFETCH(QString, value);
        QFETCH(QString, message);
        FakeHelper helper;
        QVERIFY(helper.listen());
        ScriptedSession session;
        helper.setHandler(session.handler());
        Client client(helper.socketPath());
        const QUrl project = QUrl::fromLocalFile(u"/p"_s);
        std::optional<CorvelExternalHelperError> error;
        if (operation == "upgrade"_L1) {
            error = QCoro::waitFor(client.upgradePackage(value, project, std::nullopt, {})).error();
        } else if (operation == "show"_L1) {
            error = QCoro::waitFor(client.installedPackageDetails(value, project, std::nullopt)).error();
        } else if (operation == "source"_L1) {
            error = QCoro::waitFor(client.installPackageSource(value, project, std::nullopt, {})).error();
        } else if (operation == "index"_L1) {
            error = QCoro::waitFor(client.packageIndexDetails(value)).error();
        } else {
            error = QCoro::waitFor(client.exactPackageDetails(value, project, std::nullopt, {})).error();
        }
        QCOMPARE(*error, CorvelExternalHelperError::installFailed(message));
        QVERIFY(helper.received().isEmpty());
    }

    // An interpreter path with a control character is not typed.
    void interpreterPathWithAControlIsRefused()
    {
        FakeHelper helper;
        QVERIFY(helper.listen());
        ScriptedSession session;
        session.python = u"/opt/py\u0015thon"_s;
        helper.setHandler(session.handler());
        Client client(helper.socketPath());
        const auto result =
            QCoro::waitFor(client.upgradePackage(u"demo"_s, QUrl::fromLocalFile(u"/p"_s), u"/opt/py\u0015thon"_s, {}));
        QCOMPARE(result.error().kind(), CorvelExternalHelperError::Kind::installFailed);
        QVERIFY(session.typed.isEmpty());
    }

    // ---- pip's outputs --------------------------------------------------------------

    void metadataLines()
    {
        const QString show =
            u"Name: demo\nVersion: 1.1\nSummary: \nLicense: unknown\nAuthor: Ann\nAuthor-email: UNKNOWN\n"
            "Home-page: https://demo.example\nProject-URL: Source, https://demo.example\n"
            "Project-URL: Docs , https://docs.example/x \nProject-URL: Local, file:///etc/passwd\n"
            "Project-URL: Handler, corvel://open\nProject-URL: Broken\nProject-URL: , https://x.example\n"
            "Name: second\nRequires-Python: >=3.8\nno colon here\r\nLicense-Expression: MIT\u2028Requires: \n"_s;
        const auto details = Client::installedDetailsFromShow(u"Demo"_s, show);
        QCOMPARE(details.name, u"demo"_s);
        QCOMPARE(details.latestVersion, u"1.1"_s);
        QCOMPARE(details.summary, u"Installed in the project environment."_s);
        QCOMPARE(details.license, std::optional<QString>(u"MIT"_s));
        QCOMPARE(details.author, std::optional<QString>(u"Ann"_s));
        QCOMPARE(details.authorEmail, std::nullopt);
        QCOMPARE(details.requiresPython, std::optional<QString>(u">=3.8"_s));
        QCOMPARE(details.packageURL, QUrl(u"https://demo.example"_s));
        QCOMPARE(details.description, QString());
        // Only http(s) links; the home page equal to a link adds none.
        QCOMPARE(details.links.size(), 2);
        QCOMPARE(details.links.at(0).title, u"Source"_s);
        QCOMPARE(details.links.at(1).title, u"Docs"_s);
        QCOMPARE(details.links.at(1).url, QUrl(u"https://docs.example/x"_s));

        const auto bare = Client::installedDetailsFromShow(u"demo"_s, u"Home-page: file:///tmp/x\n"_s);
        QCOMPARE(bare.name, u"demo"_s);
        QCOMPARE(bare.latestVersion, u"Installed"_s);
        QCOMPARE(bare.license, std::nullopt);
        QCOMPARE(bare.packageURL, QUrl(u"https://pypi.org/project/demo/"_s));
        QVERIFY(bare.links.isEmpty());
    }

    void indexVersions_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("name");  // empty: none
        QTest::addColumn<QString>("version");
        QTest::newRow("demo (1.2.0)") << u"demo (1.2.0)\nAvailable versions: 1.2.0, 1.1\n"_s << u"demo"_s << u"demo"_s
                                      << u"1.2.0"_s;
        QTest::newRow("blanks around") << u"WARNING: x\r\n\tdemo \t ( 1.0 )\n"_s << u"demo"_s << u"demo"_s << u"1.0"_s;
        // The warnings of an index that does not answer come first and hold " (".
        QTest::newRow("retry warnings first")
            << u"WARNING: pip index is currently an experimental command.\n"
               "WARNING: Retrying (Retry(total=4, connect=None, read=None, redirect=None, status=None)) after "
               "connection broken by 'NewConnectionError(...)': /simple/demo/\n"
               "demo (1.1)\nAvailable versions: 1.1, 1.0\n"_s
            << u"demo"_s << u"demo"_s << u"1.1"_s;
        QTest::newRow("the name as the index spells it") << u"Demo_Pkg (2.0)\n"_s << u"demo-pkg"_s << u"Demo_Pkg"_s
                                                         << u"2.0"_s;
        QTest::newRow("another package's line") << u"other (2.0)\n"_s << u"demo"_s << QString() << QString();
        QTest::newRow("only warnings")
            << u"WARNING: Retrying (Retry(total=0)) after connection broken\nERROR: No matching distribution found for demo\n"_s
            << u"demo"_s << QString() << QString();
        QTest::newRow("no closing parenthesis") << u"demo (1.0\nother (2.0)\n"_s << u"demo"_s << QString() << QString();
    }
    void indexVersions()
    {
        QFETCH(QString, output);
        QFETCH(QString, asked);
        QFETCH(QString, name);
        QFETCH(QString, version);
        const auto found = Client::parseIndexVersions(output, asked);
        QCOMPARE(found.has_value(), !name.isEmpty());
        if (found) {
            QCOMPARE(found->first, name);
            QCOMPARE(found->second, version);
        }
    }

    void indexDetails_data()
    {
        QTest::addColumn<QJsonObject>("info");
        QTest::addColumn<QString>("check");
        QTest::newRow("30,000 characters whole")
            << QJsonObject{{"name", "demo"}, {"version", "1"}, {"description", repeated(u"e\u0301"_s, 30000)}}
            << u"whole"_s;
        QTest::newRow("30,001 characters cut")
            << QJsonObject{{"name", "demo"}, {"version", "1"}, {"description", repeated(u"e\u0301"_s, 30001)}}
            << u"cut"_s;
        QTest::newRow("link order")
            << QJsonObject{{"name", "demo"},
                           {"version", "1"},
                           {"package_url", "https://pypi.org/project/demo/"},
                           {"home_page", "https://pypi.org/project/demo/"},
                           {"project_urls", QJsonObject{{"Documentation", "https://d.example"},
                                                        {"Changelog", "https://c.example"},
                                                        {"Source 10", "https://s10.example"},
                                                        {"Source 9", "https://s9.example"},
                                                        {"Mail", "mailto:a@b.example"},
                                                        {"Mirror", "ftp://m.example"},
                                                        {"Local", "file:///etc"},
                                                        {"Page", "https://pypi.org/project/demo/"}}}}
            << u"links"_s;
        QTest::newRow("licence fallback")
            << QJsonObject{{"name", "demo"}, {"version", "1"}, {"license_expression", "   "}, {"license", " BSD "},
                           {"author", "  "}, {"summary", "  Short. \n"}, {"package_url", "not a url"}}
            << u"licence"_s;
    }
    void indexDetails()
    {
        QFETCH(QJsonObject, info);
        QFETCH(QString, check);
        const auto decoded = Client::PyPIPackageResponse::fromJson(QJsonObject{{"info", info}});
        QVERIFY(decoded);
        const auto details = Client::detailsFromIndexInfo(decoded->info);
        if (check == "whole"_L1) {
            QCOMPARE(details.description, repeated(u"e\u0301"_s, 30000));
        } else if (check == "cut"_L1) {
            QCOMPARE(details.description, repeated(u"e\u0301"_s, 30000) + u"\n\n\u2026"_s);
        } else if (check == "links"_L1) {
            QStringList titles;
            for (const auto& link : details.links) {
                titles.append(link.title);
            }
            QCOMPARE(titles, (QStringList{u"Changelog"_s, u"Documentation"_s, u"Source 9"_s, u"Source 10"_s}));
        } else {
            QCOMPARE(details.license, std::optional<QString>(u"BSD"_s));
            QCOMPARE(details.author, std::nullopt);
            QCOMPARE(details.summary, u"Short."_s);
            QCOMPARE(details.packageURL, QUrl(u"https://pypi.org/project/demo/"_s));
        }
    }

    // ---- The package-name index -------------------------------------------------------

    void simplePageParse_data()
    {
        QTest::addColumn<QByteArray>("html");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("Foo_Bar, foo.bar, FOO-BAR")
            << QByteArray("<a href=\"/simple/foo-bar/\">Foo_Bar</a>\n<a href=\"x\">foo.bar</a>\n"
                          "<a href=\"y\">FOO-BAR</a>\n")
            << QStringList{u"foo-bar"_s};
        QTest::newRow("no < after the tag, separators only")
            << QByteArray("<a href=\"x\">broken\n<a href=\"y\">._-</a>\n") << QStringList{u"-"_s};
        QTest::newRow("out of order")
            << QByteArray("<a href=\"b\">b</a>\n<a href=\"a\">A</a>\n\n<a href=\"b2\">B</a>\n<a href=\"c\">c</a>\n")
            << QStringList{u"a"_s, u"b"_s, u"c"_s};
    }
    void simplePageParse()
    {
        QFETCH(QByteArray, html);
        QFETCH(QStringList, names);
        QCOMPARE(Index::parseSimpleIndex(html).toStringList(), names);
    }

    void nameQueries_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QStringList>("names");
        QTest::newRow(" Django_R , limit 3") << u" Django_R \n"_s << 3
                                             << QStringList{u"django-rest"_s, u"django-rq"_s, u"django-rss"_s};
        QTest::newRow("limit 0") << u"django"_s << 0 << QStringList{};
        QTest::newRow("blank") << u"  \t"_s << 30 << QStringList{};
        QTest::newRow("past the end") << u"zz"_s << 30 << QStringList{};
        QTest::newRow("exact") << u"Django"_s << 2 << QStringList{u"django"_s, u"django-rest"_s};
    }
    void nameQueries()
    {
        QFETCH(QString, query);
        QFETCH(int, limit);
        QFETCH(QStringList, names);
        const auto list = Index::Names::fromNames({u"a"_s, u"django"_s, u"django-rest"_s, u"django-rq"_s,
                                                    u"django-rss"_s, u"django-rz"_s, u"djangoo"_s, u"zope"_s});
        QCOMPARE(Index::namesMatching(query, list, limit), names);
    }

    void nameFileSplits_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("reads");
        QTest::newRow("line feeds") << QByteArray("a\nb\n") << QStringList{u"a"_s, u"b"_s} << true;
        QTest::newRow("every line break")
            << QByteArray("a\r\nb\rc\vd\fe\xc2\x85" "f\xe2\x80\xa8g\xe2\x80\xa9h\n\n")
            << QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s, u"f"_s, u"g"_s, u"h"_s} << true;
        QTest::newRow("kept as they are") << QByteArray(" B \nA") << QStringList{u" B "_s, u"A"_s} << true;
        QTest::newRow("not UTF-8") << QByteArray("a\n\xff\n") << QStringList{} << false;
        // The plain split reads 64 bytes at a time: line feeds at every
        // offset of a block, and the bytes that need the general split
        // after the first block.
        QByteArray blocks;
        QStringList blockNames;
        for (int length = 1; length <= 70; ++length) {
            const QByteArray name(length, char('a' + length % 26));
            blocks += name + '\n';
            blockNames.append(QString::fromLatin1(name));
        }
        QTest::newRow("names across blocks") << blocks << blockNames << true;
        QTest::newRow("names across blocks, no last line feed") << blocks.chopped(1) << blockNames << true;
        const QByteArray block(64, 'x');
        QTest::newRow("a line feed ending a block")
            << QByteArray(block.chopped(1) + "\nnext\n") << QStringList{QString::fromLatin1(block.chopped(1)), u"next"_s} << true;
        QTest::newRow("empty pieces, no last line feed")
            << QByteArray("\n\na\n\n\n" + block + "\n\nb") << QStringList{u"a"_s, QString::fromLatin1(block), u"b"_s} << true;
        QTest::newRow("nothing") << QByteArray() << QStringList{} << true;
        QTest::newRow("line feeds only") << QByteArray(130, '\n') << QStringList{} << true;
        QTest::newRow("CR LF after the first block")
            << QByteArray(block + "\r\nb\n") << QStringList{QString::fromLatin1(block), u"b"_s} << true;
        QTest::newRow("UTF-8 after the first block")
            << QByteArray(block + "\nd\xc3\xa9j\xc3\xa0\n") << QStringList{QString::fromLatin1(block), u"d\u00e9j\u00e0"_s} << true;
        QTest::newRow("not UTF-8 after the first block")
            << QByteArray(block + block + "\n\xff\n") << QStringList{} << false;
    }
    // From memory and from a file (read through its mapping) alike.
    void nameFileSplits()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, names);
        QFETCH(bool, reads);
        const auto list = CorvelPackageNameList::fromLines(text);
        QCOMPARE(list.has_value(), reads);
        if (list) {
            QCOMPARE(list->toStringList(), names);
        }
        QTemporaryDir folder;
        const QString path = folder.filePath(u"names.txt"_s);
        writeFile(path, text);
        const auto read = CorvelPackageNameList::fromFile(path, Index::kPageLimitBytes);
        QCOMPARE(read.has_value(), reads);
        if (read) {
            QCOMPARE(read->toStringList(), names);
        }
    }

    void staleness()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(u"names.txt"_s);
        QVERIFY(Index::isStale(path, QDateTime::currentDateTimeUtc()));  // missing
        writeFile(path, "a\n");
        const QDateTime modified = QDateTime::currentDateTimeUtc().addDays(-30);
        setModified(path, modified);
        const QDateTime read = QFileInfo(path).lastModified();
        QVERIFY(!Index::isStale(path, read.addSecs(604800)));
        QVERIFY(Index::isStale(path, read.addSecs(604801)));
    }

    // A names file is used as it is, also unsorted; the legacy page, when
    // it is all there is, becomes a fresh names file and nothing is downloaded.
    void cacheFiles()
    {
        QTemporaryDir folder;
        const QString names = folder.filePath(u"cache/Corvel/PyPI/package-names-v1.txt"_s);
        const QString legacy = folder.filePath(u"support/PyPI/pypi_index.html"_s);
        CorvelUserDefaults::standard().setValue(Client::kPackageIndexHostKey, u"localhost:9"_s);
        {
            writeFile(names, "zeta\nalpha\nbeta\n");
            Index index(names, legacy);
            const auto list = QCoro::waitFor(index.packageNames());
            QVERIFY(list);
            QCOMPARE(list->toStringList(), (QStringList{u"zeta"_s, u"alpha"_s, u"beta"_s}));
            // Trusted to be sorted: the binary search misses "alpha".
            QCOMPARE(Index::namesMatching(u"alpha"_s, *list, 30), QStringList());
            QCOMPARE(Index::namesMatching(u"beta"_s, *list, 30), QStringList{u"beta"_s});
            QCOMPARE(index.downloadCount(), 0);
        }
        QVERIFY(QFile::remove(names));
        writeFile(legacy, "<html>\n<a href=\"/simple/b/\">B_b</a>\n<a href=\"/simple/a/\">a</a>\n</html>\n");
        Index index(names, legacy);
        const auto list = QCoro::waitFor(index.packageNames());
        QVERIFY(list);
        QCOMPARE(list->toStringList(), (QStringList{u"a"_s, u"b-b"_s}));
        QFile written(names);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), QByteArray("a\nb-b\n"));
        QVERIFY(!Index::isStale(names, QDateTime::currentDateTimeUtc()));
        QCOMPARE(index.downloadCount(), 0);
        QFile original(legacy);
        QVERIFY(original.exists());
    }

    // A names file that is a FIFO is passed over (reading it would never
    // end); the legacy page answers instead.
    void namesFileThatIsAFifo()
    {
        QTemporaryDir folder;
        const QString names = folder.filePath(u"names.txt"_s);
        const QString legacy = folder.filePath(u"legacy.html"_s);
        QCOMPARE(::mkfifo(QFile::encodeName(names).constData(), 0600), 0);
        writeFile(legacy, "<a href=\"/simple/one/\">one</a>\n");
        CorvelUserDefaults::standard().setValue(Client::kPackageIndexHostKey, u"localhost:9"_s);
        Index index(names, legacy);
        const auto list = QCoro::waitFor(index.packageNames());
        QVERIFY(list);
        QCOMPARE(list->toStringList(), QStringList{u"one"_s});
    }

    // The simple page over TLS from a server whose authority the client
    // adds: fetched once with "Accept: text/html", cached, and served from
    // memory afterwards; a stale file is refreshed in the background.
    void downloadsTheSimplePage()
    {
        CorvelPackageIndexNetwork::setAdditionalCACertificates(CorvelLoopbackPackageIndex::caCertificates());
        CorvelLoopbackPackageIndex server(true);
        QVERIFY(server.listen());
        server.setRoute("/simple/", {200, "text/html",
                                     "<html>\n<a href=\"/simple/demo/\">demo</a>\n<a href=\"/simple/Demo-X/\">Demo_X</a>\n"});
        CorvelUserDefaults::standard().setValue(Client::kPackageIndexHostKey, server.authority());
        QTemporaryDir folder;
        const QString names = folder.filePath(u"Corvel/PyPI/package-names-v1.txt"_s);
        {
            Index index(names, folder.filePath(u"none.html"_s));
            const auto list = QCoro::waitFor(index.packageNames());
            QVERIFY2(list, qPrintable(list ? QString() : list.error().localizedDescription()));
            QCOMPARE(list->toStringList(), (QStringList{u"demo"_s, u"demo-x"_s}));
            QCOMPARE(server.requestPaths(), QList<QByteArray>{"/simple/"});
            QCOMPARE(server.requests().first().headers.value("accept"), QByteArray("text/html"));
            QVERIFY(QCoro::waitFor(index.packageNames()));
            QCOMPARE(index.downloadCount(), 1);
            QFile file(names);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("demo\ndemo-x\n"));
        }
        // A stale file answers at once and is refreshed behind it.
        setModified(names, QDateTime::currentDateTimeUtc().addSecs(-604801 - 60));
        server.setRoute("/simple/", {200, "text/html", "<a href=\"/simple/new/\">new</a>\n"});
        Index index(names, folder.filePath(u"none.html"_s));
        const auto stale = QCoro::waitFor(index.packageNames());
        QVERIFY(stale);
        QCOMPARE(stale->toStringList(), (QStringList{u"demo"_s, u"demo-x"_s}));
        QCOMPARE(index.downloadCount(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!index.isDownloading(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(QCoro::waitFor(index.packageNames())->toStringList(), QStringList{u"new"_s}, 20000);
    }

    void simplePageFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<qint64>("claimedLength");
        QTest::newRow("404") << 404 << QByteArray("<a href=\"x\">x</a>\n") << qint64(-1);
        QTest::newRow("no names") << 200 << QByteArray("<html></html>\n") << qint64(-1);
        QTest::newRow("not UTF-8") << 200 << QByteArray("<a href=\"x\">\xff</a>\n") << qint64(-1);
        QTest::newRow("over 256 MB") << 200 << QByteArray("<a href=\"x\">x</a>\n") << qint64(300'000'000);
    }
    void simplePageFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(qint64, claimedLength);
        CorvelPackageIndexNetwork::setAdditionalCACertificates(CorvelLoopbackPackageIndex::caCertificates());
        CorvelLoopbackPackageIndex server(true);
        QVERIFY(server.listen());
        CorvelLoopbackPackageIndex::Route route{status, "text/html", body};
        route.claimedLength = claimedLength;
        server.setRoute("/simple/", route);
        CorvelUserDefaults::standard().setValue(Client::kPackageIndexHostKey, server.authority());
        QTemporaryDir folder;
        Index index(folder.filePath(u"names.txt"_s), folder.filePath(u"none.html"_s));
        const auto list = QCoro::waitFor(index.packageNames());
        QVERIFY(!list);
        QCOMPARE(list.error(), Index::unavailableError());
        QVERIFY(!QFile::exists(folder.filePath(u"names.txt"_s)));
    }

    // A server whose certificate no trusted authority signed is not used
    // (TLS errors are never ignored).
    void untrustedServerIsRefused()
    {
        CorvelPackageIndexNetwork::setAdditionalCACertificates({});
        CorvelLoopbackPackageIndex server(true);
        QVERIFY(server.listen());
        server.setRoute("/pypi/demo/json", {200, "application/json", R"({"info":{"name":"demo","version":"1"}})"});
        CorvelUserDefaults::standard().setValue(Client::kPackageIndexHostKey, server.authority());
        Client client(CorvelTest::sandboxRoot() + u"/runtime/no-helper.sock"_s);
        const auto details = QCoro::waitFor(client.packageIndexDetails(u"demo"_s));
        QVERIFY(!details);
        QCOMPARE(details.error().kind(), CorvelExternalHelperError::Kind::underlying);
        QCOMPARE(details.error().underlying()->code(), qint64(QNetworkReply::SslHandshakeFailedError));
        QVERIFY(server.requests().isEmpty());
    }

    void packageIndexDetailsOverTLS()
    {
        CorvelPackageIndexNetwork::setAdditionalCACertificates(CorvelLoopbackPackageIndex::caCertificates());
        CorvelLoopbackPackageIndex server(true);
        QVERIFY(server.listen());
        server.setRoute("/pypi/demo/json",
                        {200, "application/json",
                         QJsonDocument(QJsonObject{{"info", QJsonObject{{"name", "Demo"},
                                                                         {"version", "1.1"},
                                                                         {"summary", " The demo "},
                                                                         {"license", "MIT"},
                                                                         {"project_urls", QJsonObject{{"Source", "https://src.example"}}}}},
                                                   {"urls", QJsonArray()}})
                             .toJson()});
        CorvelUserDefaults::standard().setValue(Client::kPackageIndexHostKey, server.authority());
        Client client(CorvelTest::sandboxRoot() + u"/runtime/no-helper.sock"_s);
        const auto details = QCoro::waitFor(client.packageIndexDetails(u"demo"_s));
        QVERIFY2(details, qPrintable(details ? QString() : details.error().message()));
        QCOMPARE(details->name, u"Demo"_s);
        QCOMPARE(details->latestVersion, u"1.1"_s);
        QCOMPARE(details->summary, u"The demo"_s);
        QCOMPARE(details->packageURL, QUrl(u"https://%1/project/Demo/"_s.arg(server.authority())));
        QCOMPARE(details->links.size(), 1);
        const auto missing = QCoro::waitFor(client.packageIndexDetails(u"absent"_s));
        QCOMPARE(missing.error(), CorvelExternalHelperError::installFailed(u"PyPI metadata is unavailable for absent."_s));
    }
};

CORVEL_TEST_CLASS(TestHelperPackages)
#include "tst_helper_packages.moc"
