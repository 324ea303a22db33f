// The helper's pure rules: output windows, task commands, what pip may be
// given, which file declares a project's dependencies, and how a run body
// becomes a command.
#include "CorvelHelperChildEnvironment.h"
#include "CorvelHelperOutputBuffer.h"
#include "CorvelHelperPackageService.h"
#include "CorvelHelperPythonEnvironment.h"
#include "CorvelHelperRequestBody.h"
#include "CorvelHelperResponder.h"
#include "CorvelHelperRouter.h"
#include "CorvelHelperRunService.h"
#include "CorvelHelperTerminalService.h"
#include "CorvelTest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

namespace {

void touch(const QString& path, const QByteArray& contents = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// JSON written with single quotes for double ones, to keep the rows short.
QByteArray json(const char* text)
{
    return QByteArray(text).replace('\'', '"');
}

}  // namespace

class TestHelperUnits : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The replies the helper writes, to the byte (keys sorted).
    void repliesAsWritten_data()
    {
        QTest::addColumn<QByteArray>("encoded");
        QTest::addColumn<QByteArray>("expected");
        const CorvelHelperInterpreter venv{"/p", "/p/.venv/bin/python", "/p/.venv", true};
        const CorvelHelperInterpreter system{"/p", "/usr/bin/python3", QString(), false};
        const CorvelHelperInterpreterProbe probe{"3.11.2", "/p/.venv/lib/python3.11/site-packages", QStringList{"pip"}};
        namespace Environment = CorvelHelperPythonEnvironment;
        // The run variables follow this process's environment: compared as
        // the interpreter's own, then left out of the text.
        const auto withoutRunVariables = [](QJsonObject reply, const CorvelHelperInterpreter& interpreter) {
            QJsonObject expected;
            const auto variables = CorvelHelperChildEnvironment::pythonRunVariables(interpreter.virtualEnvironment);
            for (auto it = variables.begin(); it != variables.end(); ++it) {
                expected.insert(it.key(), it.value());
            }
            const bool same = reply.take("runEnvironmentVariables").toObject() == expected;
            return same ? compact(reply) : QByteArray("other run variables");
        };
        QTest::newRow("environment")
            << withoutRunVariables(Environment::environmentReply(venv, probe), venv)
            << json("{'installedPackages':['pip'],'ok':true,'projectPath':'/p','pythonExecutable':'/p/.venv/bin/python',"
                    "'pythonVersion':'3.11.2',"
                    "'sitePackagesPath':'/p/.venv/lib/python3.11/site-packages','venvExists':true,'virtualEnvironment':'/p/.venv'}");
        QTest::newRow("environment without a probe")
            << withoutRunVariables(Environment::environmentReply(system, std::nullopt), system)
            << json("{'ok':true,'projectPath':'/p','pythonExecutable':'/usr/bin/python3','venvExists':false}");
        QTest::newRow("environment failure")
            << compact(Environment::environmentFailure("/p", "no"))
            << json("{'ok':false,'projectPath':'/p','pythonExecutable':'','stderr':'no','venvExists':false}");
        QTest::newRow("failure") << compact(CorvelHelperResponder::failureBody("bad"))
                                 << json("{'ok':false,'stderr':'bad'}");
        QTest::newRow("not started") << compact(CorvelHelperResponder::notStartedBody("bad"))
                                     << json("{'exitCode':-1,'ok':false,'stderr':'bad','stdout':''}");
        CorvelHelperRouter router;
        // The MCP executable is the one built beside this program, switched on.
        const QString mcp = QCoreApplication::applicationDirPath() + QStringLiteral("/corvel-mcp");
        const QByteArray mcpInstalled = QFileInfo(mcp).isExecutable() ? "true" : "false";
        QTest::newRow("status") << compact(router.status())
                                << json("{'authenticated':true,'mcpAvailable':") + mcpInstalled + ",\"mcpEnabled\":" +
                                       mcpInstalled + ",\"mcpExecutablePath\":\"" + mcp.toUtf8() +
                                       "\",\"mcpInstalled\":" + mcpInstalled + json(",'ok':true,'version':'") +
                                       CorvelHelperRouter::version().toUtf8() + '"' + '}';
        QJsonObject technical = router.technicalStatus();
        technical.insert("processIdentifier", 1);
        technical.insert("uptimeSeconds", 2);
        QTest::newRow("technical status")
            << compact(technical)
            << json("{'activeProcessCount':0,'gitCommandChannel':'none','ok':true,'outputLimitBytes':8388608,'processIdentifier':1,"
                    "'queuedCancellationCount':0,'serviceIdentifier':'com.corvel.macOS.helper','terminalSessionCount':0,"
                    "'terminalSessionLimit':32,'transport':'unix-socket','uptimeSeconds':2,'version':'") +
                   CorvelHelperRouter::version().toUtf8() + '"' + '}';
    }
    void repliesAsWritten()
    {
        QFETCH(QByteArray, encoded);
        QFETCH(QByteArray, expected);
        QCOMPARE(encoded, expected);
    }

    // Past the limit the oldest bytes go, whole pieces and part of one
    // alike: what is kept is the stream's end, read at its own offsets.
    void outputWindowDropsAcrossPieces()
    {
        const qsizetype piece = CorvelHelperOutputBuffer::kGatherBytes + 10;
        const qsizetype limit = 4 * piece;
        CorvelHelperOutputBuffer buffer(limit);
        QByteArray stream;
        for (int i = 0; i < 11; ++i) {
            const QByteArray bytes(piece, char('a' + i));
            buffer.append(bytes);
            stream += bytes;
            QVERIFY(buffer.endOffset() - buffer.startOffset() <= limit);
            QCOMPARE(buffer.endOffset(), stream.size());
            const auto all = buffer.read(0, stream.size());
            QCOMPARE(all.truncated, buffer.startOffset() > 0);
            QCOMPARE(all.data, stream.mid(buffer.startOffset()));
            // A read that starts inside a piece and ends inside another.
            const qint64 from = buffer.startOffset() + piece / 2;
            const auto part = buffer.read(from, piece);
            QCOMPARE(part.data, stream.mid(from, piece));
        }
        QVERIFY(buffer.startOffset() > 0);
        QCOMPARE(buffer.kept(), stream.mid(buffer.startOffset()));
    }

    void outputWindowKeepsCursorsAbsolute()
    {
        CorvelHelperOutputBuffer buffer(100);
        buffer.append(QByteArray(60, 'a'));
        auto chunk = buffer.read(0, 1000);
        QCOMPARE(chunk.data.size(), 60);
        QCOMPARE(chunk.nextCursor, 60);
        QVERIFY(!chunk.truncated);

        buffer.append(QByteArray(60, 'b'));  // past the limit: the oldest bytes go
        QVERIFY(buffer.kept().size() <= 100);
        QCOMPARE(buffer.endOffset(), 120);
        chunk = buffer.read(0, 1000);
        QVERIFY(chunk.truncated);
        QCOMPARE(chunk.nextCursor, 120);
        QCOMPARE(chunk.data, buffer.kept());

        chunk = buffer.read(60, 10);  // still kept: exact bytes, bounded
        QVERIFY(!chunk.truncated);
        QCOMPARE(chunk.data, QByteArray(10, 'b'));
        QCOMPARE(chunk.nextCursor, 70);

        chunk = buffer.read(500, 10);  // beyond the end: nothing, cursor at the end
        QVERIFY(chunk.data.isEmpty());
        QCOMPARE(chunk.nextCursor, 120);
    }

    // Reads cut by their limit end between characters where they can: every
    // chunk decodes whole, and the chunks in order are the stream, however
    // the stream came in (one piece, small pieces gathered, large pieces
    // kept apart with characters split between them).
    void limitedReadsKeepCharactersWhole_data()
    {
        QTest::addColumn<qsizetype>("maxBytes");
        QTest::addColumn<qsizetype>("pieceBytes");
        QTest::addColumn<int>("repeats");
        for (const qsizetype maxBytes : {1, 2, 3, 4, 5, 7, 64}) {
            QTest::addRow("%lld bytes", static_cast<long long>(maxBytes)) << maxBytes << qsizetype(0) << 9;
            QTest::addRow("%lld bytes, 5-byte pieces", static_cast<long long>(maxBytes)) << maxBytes << qsizetype(5) << 9;
        }
        // Pieces too large to gather, each ending inside a character.
        const qsizetype large = CorvelHelperOutputBuffer::kGatherBytes + 1;
        for (const qsizetype maxBytes : {qsizetype(3), large - 2, large, 3 * large}) {
            QTest::addRow("%lld bytes, large pieces", static_cast<long long>(maxBytes)) << maxBytes << large << 12000;
        }
    }
    void limitedReadsKeepCharactersWhole()
    {
        QFETCH(qsizetype, maxBytes);
        QFETCH(qsizetype, pieceBytes);
        QFETCH(int, repeats);
        const QByteArray text = QStringLiteral("a\u00e9\u20ac\U0001F600b\U0001F600\u00e9\u00e9\u20acz").toUtf8().repeated(repeats);
        CorvelHelperOutputBuffer buffer;
        for (qsizetype at = 0; at < text.size(); at += pieceBytes > 0 ? pieceBytes : text.size()) {
            buffer.append(text.mid(at, pieceBytes > 0 ? pieceBytes : -1));
        }
        QByteArray read;
        qint64 cursor = 0;
        while (cursor < buffer.endOffset()) {
            const auto chunk = buffer.read(cursor, maxBytes);
            QVERIFY(!chunk.data.isEmpty() && chunk.data.size() <= maxBytes);
            QCOMPARE(chunk.nextCursor, cursor + chunk.data.size());
            if (maxBytes >= 4) {
                QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
                const QString decoded = decoder(chunk.data);
                QVERIFY2(!decoder.hasError(), chunk.data.toHex().constData());
                // And no shorter than that: it ends at the last character start within the limit.
                qint64 end = std::min<qint64>(cursor + maxBytes, text.size());
                while (end < text.size() && (static_cast<uchar>(text.at(end)) & 0xc0) == 0x80) {
                    --end;
                }
                QCOMPARE(chunk.nextCursor, end);
            }
            read += chunk.data;
            cursor = chunk.nextCursor;
        }
        QCOMPARE(read, text);
        QCOMPARE(buffer.kept(), text);  // (joins the pieces: only after the reads)
    }

    // A live stream is read up to its last whole character, wherever the
    // pieces split the one still arriving.
    void completeEndStopsBeforeAPartCharacter_data()
    {
        QTest::addColumn<QByteArrayList>("pieces");
        QTest::addColumn<qint64>("expected");
        const QByteArray large(CorvelHelperOutputBuffer::kGatherBytes, 'x');
        const QByteArray euro = QStringLiteral("\u20ac").toUtf8();
        const QByteArray face = QStringLiteral("\U0001F600").toUtf8();
        QTest::newRow("empty") << QByteArrayList{} << qint64(0);
        QTest::newRow("whole") << QByteArrayList{"ab" + euro} << qint64(5);
        QTest::newRow("lead only") << QByteArrayList{"ab" + euro.left(1)} << qint64(2);
        QTest::newRow("two of three") << QByteArrayList{"ab" + euro.left(2)} << qint64(2);
        QTest::newRow("three of four") << QByteArrayList{face.left(3)} << qint64(0);
        QTest::newRow("split over pieces, whole") << QByteArrayList{large + face.left(2), face.mid(2)} << qint64(large.size() + 4);
        QTest::newRow("split over pieces, part") << QByteArrayList{large + face.left(1), face.mid(1, 2)} << qint64(large.size());
        QTest::newRow("stray continuation bytes") << QByteArrayList{"a\x80\x80\x80\x80"} << qint64(5);
        QTest::newRow("no UTF-8") << QByteArrayList{"a\xff"} << qint64(2);
    }
    void completeEndStopsBeforeAPartCharacter()
    {
        QFETCH(QByteArrayList, pieces);
        QFETCH(qint64, expected);
        CorvelHelperOutputBuffer buffer;
        for (const QByteArray& piece : pieces) {
            buffer.append(piece);
        }
        QCOMPARE(buffer.completeEnd(), expected);
    }

    void projectTaskArguments_data()
    {
        QTest::addColumn<QString>("task");
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("compile") << "compile" << QStringList{"src"}
                                 << QStringList{"-m", "compileall", "-q", "-x", "\\.venv|\\.git|__pycache__", ".", "src"};
        QTest::newRow("test") << "test" << QStringList{"-k", "slow"} << QStringList{"-m", "pytest", "-k", "slow"};
        QTest::newRow("ruff on the project") << "ruff" << QStringList{} << QStringList{"-m", "ruff", "check", "."};
        QTest::newRow("mypy on src") << "mypy" << QStringList{"src"} << QStringList{"-m", "mypy", "src"};
        QTest::newRow("analyze") << "analyze" << QStringList{} << QStringList{"-m", "pyright", "--outputjson", "."};
        QTest::newRow("package") << "package" << QStringList{} << QStringList{"-m", "build"};
    }
    void projectTaskArguments()
    {
        QFETCH(QString, task);
        QFETCH(QStringList, extra);
        QFETCH(QStringList, expected);
        QCOMPARE(CorvelHelperRunService::projectTaskArguments(task, extra).value_or(QStringList{"none"}), expected);
        QVERIFY(!CorvelHelperRunService::projectTaskArguments(QStringLiteral("deploy"), {}));
    }

    void packageRequirement_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");  // empty: refused
        QTest::newRow("name") << "requests" << "requests";
        QTest::newRow("pinned") << "requests==2.31" << "requests==2.31";
        QTest::newRow("extras and range") << "requests[socks, security] >=2,<3" << "requests[socks, security] >=2,<3";
        // Taken as given: blanks around the name are not trimmed away.
        QTest::newRow("blanks around") << "  requests==2.31 " << "";
        QTest::newRow("url") << "git+https://example.org/p.git" << "";
        QTest::newRow("file url") << "file:///etc" << "";
        QTest::newRow("relative path") << "../../etc" << "";
        QTest::newRow("name at url") << "pkg @ https://example.org/pkg.whl" << "";
        QTest::newRow("environment marker") << "pkg; python_version<'3'" << "";
        QTest::newRow("line break after") << "requests\n" << "";
        QTest::newRow("carriage return and line break after") << "requests\r\n" << "";
        QTest::newRow("left-to-right mark") << QStringLiteral("requests\u200E") << "";
        QTest::newRow("requirements file option") << "-r x" << "";
        QTest::newRow("option behind blanks") << "  -e ." << "";
        QTest::newRow("long option") << "--index-url=http://evil.example" << "";
        QTest::newRow("empty") << "   " << "";
        QTest::newRow("line break") << "a\nb" << "";
        QTest::newRow("4096 characters") << QString(4096, u'a') << QString(4096, u'a');
        QTest::newRow("4097 characters") << QString(4097, u'a') << "";
    }
    void packageRequirement()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(CorvelHelperRequestBody::packageRequirement(text).value_or(QString()), expected);
    }

    void dependencyInstallArguments_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("expectedTail");  // empty: nothing to install
        QTest::newRow("requirements.txt wins over pyproject") << QStringList{"requirements.txt", "pyproject.toml"}
                                                               << QStringList{"-r", "requirements.txt"};
        QTest::newRow("pyproject: the project itself") << QStringList{"pyproject.toml"} << QStringList{"-e", "."};
        QTest::newRow("setup.cfg") << QStringList{"setup.cfg"} << QStringList{"-e", "."};
        QTest::newRow("requirements folder") << QStringList{"requirements/dev.txt", "requirements/base.txt"}
                                             << QStringList{"-r", "requirements/base.txt"};
        QTest::newRow("nothing declared") << QStringList{"main.py"} << QStringList{};
    }
    void dependencyInstallArguments()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, expectedTail);
        QTemporaryDir project;
        for (const QString& file : files) {
            touch(project.filePath(file));
        }
        const auto arguments = CorvelHelperPackageService::dependencyInstallArguments(project.path());
        if (expectedTail.isEmpty()) {
            QVERIFY(!arguments);
            return;
        }
        QVERIFY(arguments);
        QCOMPARE(arguments->mid(0, 4), (QStringList{"-m", "pip", "install", "--disable-pip-version-check"}));
        QCOMPARE(arguments->at(4), expectedTail.at(0));
        QCOMPARE(QDir::cleanPath(arguments->at(5)), QDir::cleanPath(project.filePath(expectedTail.at(1))));
    }

    void runTarget_data()
    {
        QTest::addColumn<QJsonObject>("extra");
        QTest::addColumn<QStringList>("expectedArguments");  // {"<script>"} stands for the script's path
        QTest::addColumn<QString>("error");
        QTest::newRow("code") << QJsonObject{{"code", "print(1)"}, {"arguments", QJsonArray{"a"}}}
                              << QStringList{"-c", "print(1)", "a"} << "";
        QTest::newRow("module") << QJsonObject{{"code", ""}, {"moduleName", "pytest"}, {"arguments", QJsonArray{"-q"}}}
                                << QStringList{"-m", "pytest", "-q"} << "";
        QTest::newRow("empty texts are not given")
            << QJsonObject{{"code", "print(3)"}, {"moduleName", ""}, {"scriptRelativePath", ""}, {"workingDirectoryPath", ""}}
            << QStringList{"-c", "print(3)"} << "";
        QTest::newRow("script on disk") << QJsonObject{{"code", "ignored"}, {"scriptRelativePath", "app/main.py"}}
                                        << QStringList{"<script>"} << "";
        QTest::newRow("missing script, code") << QJsonObject{{"code", "print(2)"}, {"scriptRelativePath", "gone.py"}}
                                              << QStringList{"-c", "print(2)"} << "";
        QTest::newRow("missing script, no code") << QJsonObject{{"code", ""}, {"scriptRelativePath", "gone.py"}}
                                                 << QStringList{} << "The script gone.py does not exist.";
        QTest::newRow("module name that is an option") << QJsonObject{{"code", ""}, {"moduleName", "-c"}}
                                                       << QStringList{} << "The module name \"-c\" is not valid.";
        QTest::newRow("environment name") << QJsonObject{{"code", "x"}, {"environmentVariables", QJsonObject{{"A=B", "1"}}}}
                                          << QStringList{} << "The environment variable name \"A=B\" is not valid.";
        QTest::newRow("environment name with a line break after")
            << QJsonObject{{"code", "x"}, {"environmentVariables", QJsonObject{{"A\n", "1"}}}} << QStringList{}
            << "The environment variable name \"A\n\" is not valid.";
        QTest::newRow("module name with a line break after") << QJsonObject{{"code", ""}, {"moduleName", "pytest\n"}}
                                                             << QStringList{} << "The module name \"pytest\n\" is not valid.";
        QTest::newRow("relative custom interpreter") << QJsonObject{{"code", "x"}, {"customInterpreterPath", "python3"}}
                                                     << QStringList{}
                                                     << "The custom interpreter path \"python3\" is not an absolute path.";
    }
    void runTarget()
    {
        QFETCH(QJsonObject, extra);
        QFETCH(QStringList, expectedArguments);
        QFETCH(QString, error);
        QTemporaryDir project;
        touch(project.filePath(QStringLiteral("app/main.py")), "print('main')\n");
        QJsonObject body = extra;
        body.insert(QStringLiteral("projectPath"), project.path());
        body.insert(QStringLiteral("customInterpreterPath"), extra.value(QStringLiteral("customInterpreterPath")).toString(QStringLiteral("/usr/bin/python3")));
        const auto plan = CorvelHelperRunService::planPythonRun(body);
        if (!error.isEmpty()) {
            QVERIFY(!plan);
            QVERIFY(!plan.error().malformed);
            QCOMPARE(plan.error().message, error);
            return;
        }
        QVERIFY2(plan, plan ? "" : qPrintable(plan.error().message));
        if (expectedArguments == QStringList{"<script>"}) {
            expectedArguments = {project.filePath(QStringLiteral("app/main.py"))};
        }
        QCOMPARE(plan->launch.arguments, expectedArguments);
        QCOMPARE(plan->launch.program, QStringLiteral("/usr/bin/python3"));
        QCOMPARE(plan->launch.workingDirectory, QDir::cleanPath(project.path()));
    }

    void malformedRunBodies_data()
    {
        QTest::addColumn<QJsonObject>("body");
        QTest::newRow("no code") << QJsonObject{{"projectPath", "/tmp"}};
        QTest::newRow("arguments not texts") << QJsonObject{{"code", "x"}, {"projectPath", "/tmp"}, {"arguments", QJsonArray{1}}};
        QTest::newRow("environment not texts")
            << QJsonObject{{"code", "x"}, {"projectPath", "/tmp"}, {"environmentVariables", QJsonObject{{"A", 1}}}};
    }
    void malformedRunBodies()
    {
        QFETCH(QJsonObject, body);
        const auto plan = CorvelHelperRunService::planPythonRun(body);
        QVERIFY(!plan);
        QVERIFY(plan.error().malformed);
    }

    // Sessions read the client's wrapped commands, which are POSIX shell:
    // a user shell of another language is replaced by bash.
    void sessionShells_data()
    {
        QTest::addColumn<QString>("shell");
        QTest::addColumn<QString>("session");
        QTest::newRow("bash") << QStringLiteral("/bin/bash") << QStringLiteral("/bin/bash");
        QTest::newRow("zsh") << QStringLiteral("/usr/bin/zsh") << QStringLiteral("/usr/bin/zsh");
        QTest::newRow("dash") << QStringLiteral("/bin/dash") << QStringLiteral("/bin/dash");
        QTest::newRow("fish") << QStringLiteral("/usr/bin/fish") << QStringLiteral("/bin/bash");
        QTest::newRow("nushell") << QStringLiteral("/home/me/.cargo/bin/nu") << QStringLiteral("/bin/bash");
    }
    void sessionShells()
    {
        QFETCH(QString, shell);
        QFETCH(QString, session);
        QCOMPARE(CorvelHelperTerminalService::sessionShell(shell), session);
    }
};

CORVEL_TEST_CLASS(TestHelperUnits)
#include "tst_helper_units.moc"
