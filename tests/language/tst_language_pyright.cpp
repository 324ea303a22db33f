// The client with the toolchain the build laid out: its node, its pyright
// and its request script, on a copy of a small fixture project.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

#include <algorithm>

#include "CorvelBoundedProcessRunner.h"
#include "CorvelBundledLanguageServerClient.h"
#include "CorvelLanguageServerSession.h"
#include "CorvelLogCapture.h"
#include "CorvelTest.h"
#include "LanguageClientTestSupport.h"

namespace Client = CorvelBundledLanguageServerClient;
using LanguageClientTest::folderURL;
using LanguageClientTest::readAll;

namespace {

// The fixture project, copied into a folder whose name has a space and a
// letter beyond ASCII (the server spells such paths its own way in URIs).
class FixtureProject {
public:
    FixtureProject()
    {
        m_path = m_folder.filePath(QStringLiteral("fixture project \u00e9"));
        QDir().mkpath(m_path);
        const QDir source(QStringLiteral(CORVEL_LANGUAGE_FIXTURES "/pyright-project"));
        for (const QString& name : source.entryList(QDir::Files)) {
            QFile::copy(source.filePath(name), file(name));
        }
    }

    const QString& path() const { return m_path; }
    QString file(const QString& name) const { return m_path + QLatin1Char('/') + name; }
    QUrl url() const { return folderURL(m_path); }
    QUrl fileURL(const QString& name) const { return QUrl::fromLocalFile(file(name)); }
    QByteArray bytes(const QString& name) const { return readAll(file(name)); }
    QString text(const QString& name) const { return QString::fromUtf8(bytes(name)); }

private:
    QTemporaryDir m_folder;
    QString m_path;
};

using FeatureResult = tl::expected<Client::LanguageFeatureResult, CorvelError>;

FeatureResult ask(const FixtureProject& project, const QString& feature, const QString& content, int line, int column,
                  std::optional<QString> newName = std::nullopt)
{
    return QCoro::waitFor(Client::languageFeature(feature, project.url(), project.fileURL(QStringLiteral("app.py")),
                                                  content, line, column, std::move(newName)));
}

QString describe(const FeatureResult& result)
{
    return result ? result->stderrText : result.error().localizedDescription();
}

// The pid of the project's warm server (the request script serving, pyright
// inside it), 0 while there is none. Asked of the session: pyright moves the
// process into its own folder, so the working folder does not tell.
qint64 serverPid(const FixtureProject& project)
{
    const CorvelLanguageServerSession* session = CorvelLanguageServers::shared().session(project.path());
    const qint64 pid = session ? session->processId() : 0;
    return pid > 0 && !LanguageClientTest::processGone(pid) ? pid : 0;
}

// The resident memory of a process, in kilobytes.
qint64 residentKilobytes(qint64 pid)
{
    const QByteArray status = readAll(QStringLiteral("/proc/%1/status").arg(pid));
    const qsizetype at = status.indexOf("VmRSS:");
    return at < 0 ? -1 : status.mid(at + 6, status.indexOf('\n', at) - at - 6).trimmed().split(' ').first().toLongLong();
}

}  // namespace

class TestLanguageClientPyright : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { ToolsTest::useBuiltBundle(); }

    void cleanup()
    {
        CorvelLanguageServers::shared().shutDownAll();
        CorvelBundle::setResourceDirectory(QString());
        CorvelBundledToolchain::reloadForTesting();
    }

    void availableInTheBuiltTree()
    {
        QVERIFY(Client::isAvailable());
        QVERIFY(Client::extraPaths().contains(*CorvelBundledToolchain::pythonPackagesPath()));
    }

    // The sent text is checked, not the file on disk; lines and columns are
    // one-based, columns in UTF-16 code units (the emoji counts two).
    void diagnosticsOfUnsavedContent()
    {
        FixtureProject project;
        const QString content = QStringLiteral("import helpers\n\ncount: int = helpers.greet(\"\U0001F600\")\n"
                                               "label: str = \"\U0001F600\"; total: int = \"s\"\n");
        // Each diagnostic carries the path as it was sent, not as the server spells it.
        const QString filePath = project.path() + QStringLiteral("/./app.py");
        const auto result =
            QCoro::waitFor(Client::diagnostics(project.url(), QUrl::fromLocalFile(filePath), content));
        QVERIFY2(result, qPrintable(result ? QString() : result.error().localizedDescription()));
        QStringList found;
        QStringList ids;
        for (const CorvelProjectDiagnostic& diagnostic : *result) {
            found << QStringLiteral("%1:%2 %3 %4").arg(diagnostic.line).arg(diagnostic.column).arg(diagnostic.severity,
                                                                                                  *diagnostic.rule);
            QCOMPARE(diagnostic.filePath, filePath);
            QCOMPARE(diagnostic.relativePath, std::optional<QString>(QStringLiteral("app.py")));
            QVERIFY(diagnostic.message.contains(QStringLiteral("is not assignable")));
            ids << diagnostic.id;
        }
        QCOMPARE(found, (QStringList{QStringLiteral("3:14 error reportAssignmentType"),
                                     QStringLiteral("4:33 error reportAssignmentType")}));
        QVERIFY(!ids.first().isEmpty() && ids.first() != ids.last());
    }

    void completion_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("column");
        QTest::addColumn<QStringList>("expected");
        // The caret's column counts the emoji as two UTF-16 code units.
        QTest::newRow("a module attribute") << QStringLiteral("import os\nx = \"\U0001F600\"; os.pa\n") << 1 << 15
                                            << QStringList{QStringLiteral("path")};
        QTest::newRow("a sibling module's names") << QStringLiteral("import helpers\nhelpers.\n") << 1 << 8
                                                  << QStringList{QStringLiteral("greet"), QStringLiteral("Greeter")};
    }

    void completion()
    {
        QFETCH(QString, content);
        QFETCH(int, line);
        QFETCH(int, column);
        QFETCH(QStringList, expected);
        FixtureProject project;
        const auto result = ask(project, QStringLiteral("completion"), content, line, column);
        QVERIFY2(result && result->ok, qPrintable(describe(result)));
        QCOMPARE(result->feature, QStringLiteral("completion"));
        QStringList labels;
        for (const auto& completion : result->completions) {
            labels << completion.label;
        }
        for (const QString& label : expected) {
            QVERIFY2(labels.contains(label), qPrintable(label));
        }
    }

    void definitionInAnotherFile()
    {
        FixtureProject project;
        // The caret inside "greet" of `helpers.greet("world")`.
        const auto result = ask(project, QStringLiteral("definition"), project.text(QStringLiteral("app.py")), 5, 20);
        QVERIFY2(result && result->ok, qPrintable(describe(result)));
        QCOMPARE(result->definitions.size(), 1);
        const auto& definition = result->definitions.first();
        QCOMPARE(definition.filePath, project.file(QStringLiteral("helpers.py")));
        QCOMPARE(definition.relativePath, std::optional<QString>(QStringLiteral("helpers.py")));
        QCOMPARE(definition.line, 4);
        QCOMPARE(definition.column, 5);
        // The server stays for the next question.
        CorvelLanguageServerSession* session = CorvelLanguageServers::shared().session(project.path());
        QVERIFY(session);
        const qint64 pid = session->processId();
        QVERIFY(!LanguageClientTest::processGone(pid));
        QVERIFY(ask(project, QStringLiteral("hover"), project.text(QStringLiteral("app.py")), 5, 20));
        QCOMPARE(CorvelLanguageServers::shared().session(project.path())->processId(), pid);
    }

    void hover()
    {
        FixtureProject project;
        const auto result = ask(project, QStringLiteral("hover"), project.text(QStringLiteral("app.py")), 5, 20);
        QVERIFY2(result && result->ok, qPrintable(describe(result)));
        QVERIFY(result->hover);
        QVERIFY2(result->hover->contains(QStringLiteral("def greet(name: str) -> str")), qPrintable(*result->hover));
        QVERIFY2(result->hover->contains(QStringLiteral("Return a friendly greeting.")), qPrintable(*result->hover));
    }

    void referencesInTwoFiles()
    {
        FixtureProject project;
        // The caret inside "Greeter" of `helpers.Greeter()`.
        const auto result = ask(project, QStringLiteral("references"), project.text(QStringLiteral("app.py")), 4, 24);
        QVERIFY2(result && result->ok, qPrintable(describe(result)));
        QStringList found;
        for (const auto& reference : result->references) {
            QCOMPARE(reference.filePath, project.file(*reference.relativePath));
            found << QStringLiteral("%1:%2:%3").arg(*reference.relativePath).arg(reference.line).arg(reference.column);
        }
        found.sort();
        QCOMPARE(found, (QStringList{QStringLiteral("app.py:5:23"), QStringLiteral("helpers.py:9:7")}));
    }

    // The open file's edits apply to the text the editor sent (a line typed
    // after the last save included); the others' to their disk text, whose
    // CR LF line endings and byte-order mark stay (the mark counts on the
    // server's first line, where one of the edits is).
    void renameAcrossThreeFiles()
    {
        FixtureProject project;
        const QString typed = QStringLiteral("# typed while the rename ran\n") + project.text(QStringLiteral("app.py"));
        const QByteArray helpers = project.bytes(QStringLiteral("helpers.py"));
        const auto result = ask(project, QStringLiteral("rename"), typed, 6, 20, QStringLiteral("salute"));
        QVERIFY2(result && result->ok, qPrintable(describe(result)));
        QStringList changed;
        for (const auto& file : result->changedFiles) {
            QCOMPARE(file.filePath, project.file(*file.relativePath));
            changed << QStringLiteral("%1 %2").arg(*file.relativePath).arg(file.editCount);
        }
        changed.sort();
        QCOMPARE(changed, (QStringList{QStringLiteral("app.py 1"), QStringLiteral("helpers.py 1"),
                                       QStringLiteral("other.py 2")}));

        QCOMPARE(project.text(QStringLiteral("app.py")),
                 QString(typed).replace(QStringLiteral("helpers.greet("), QStringLiteral("helpers.salute(")));
        QCOMPARE(project.bytes(QStringLiteral("helpers.py")), QByteArray(helpers).replace("def greet(", "def salute("));
        QCOMPARE(project.bytes(QStringLiteral("other.py")),
                 QByteArray("\xef\xbb\xbf" "from helpers import salute\r\n\r\nprint(salute(\"again\"))\r\n"));
        // Nothing left beside them.
        QCOMPARE(QDir(project.path()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{QStringLiteral("app.py"), QStringLiteral("helpers.py"), QStringLiteral("other.py")}));
    }

    // A module linked in from outside the project: the rename would edit it,
    // so nothing at all is written.
    void renameRefusedOutsideTheProject()
    {
        FixtureProject project;
        QTemporaryDir outside;
        const QString module = outside.filePath(QStringLiteral("outside_mod.py"));
        ToolsTest::writeFile(module, "def shout() -> str:\n    return \"HEY\"\n");
        QVERIFY(QFile::link(module, project.file(QStringLiteral("outside_mod.py"))));
        const QByteArray app = project.bytes(QStringLiteral("app.py"));

        const QString content = QStringLiteral("import outside_mod\n\nprint(outside_mod.shout())\n");
        const auto result = ask(project, QStringLiteral("rename"), content, 2, 20, QStringLiteral("yell"));
        QVERIFY2(result, qPrintable(describe(result)));
        QVERIFY(!result->ok);
        QVERIFY(result->changedFiles.isEmpty());
        QVERIFY2(result->stderrText.contains(QStringLiteral("outside the project folder; nothing was changed.")),
                 qPrintable(result->stderrText));
        QVERIFY(result->stderrText.contains(module));
        QCOMPARE(project.bytes(QStringLiteral("app.py")), app);
        QCOMPARE(readAll(module), QByteArray("def shout() -> str:\n    return \"HEY\"\n"));
    }

    // A warm server shut down (its window closed) leaves nothing in the
    // temporary folder: pyright's own folder there goes with it.
    void shutDownLeavesNoTemporaryFolder()
    {
        FixtureProject project;
        const auto result = ask(project, QStringLiteral("hover"), project.text(QStringLiteral("app.py")), 5, 20);
        QVERIFY2(result && result->ok, qPrintable(describe(result)));
        // pyright runs inside the request script's process and names its
        // folder for it, in the temporary folder this test's run set.
        const qint64 pid = serverPid(project);
        QVERIFY(pid != 0);
        const QDir temporary(QDir::tempPath());
        const QStringList pyrightFolders{QStringLiteral("pyright-%1-*").arg(pid)};
        QCOMPARE(temporary.entryList(pyrightFolders, QDir::Dirs).size(), 1);
        CorvelLanguageServers::shared().shutDownAll();
        QTRY_VERIFY_WITH_TIMEOUT(LanguageClientTest::processGone(pid), 10000);
        QCOMPARE(temporary.entryList(pyrightFolders, QDir::Dirs), QStringList());
    }

    // Stopping a request gives it up at once; the warm server stays and
    // answers the next one.
    void cancellationLeavesTheServer()
    {
        FixtureProject project;
        auto cancellation = std::make_shared<CorvelProcessCancellation>();
        std::optional<tl::expected<QList<CorvelProjectDiagnostic>, CorvelError>> result;
        // Parameters, not captures: the coroutine outlives the lambda object.
        auto task = [](auto* out, QUrl folder, QUrl file, QString text, auto stop) -> QCoro::Task<> {
            *out = co_await Client::diagnostics(folder, file, text, stop);
        }(&result, project.url(), project.fileURL(QStringLiteral("app.py")), project.text(QStringLiteral("app.py")),
          cancellation);
        const auto serverRuns = [&] { return serverPid(project) != 0; };
        QTRY_VERIFY_WITH_TIMEOUT(serverRuns(), 20000);
        cancellation->cancel();
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 5000);
        QVERIFY(!*result);
        QCOMPARE(result->error(), CorvelBoundedProcessError::cancelled().toCorvelError());
        QVERIFY(serverRuns());
        const auto next = QCoro::waitFor(
            Client::diagnostics(project.url(), project.fileURL(QStringLiteral("app.py")), project.text(QStringLiteral("app.py"))));
        QVERIFY2(next, qPrintable(next ? QString() : next.error().localizedDescription()));
        QVERIFY(next->isEmpty());
    }

    // Files changed on disk after the server started (a save, a checkout)
    // are what it answers about, without a restart.
    void answersFollowTheFilesOnDisk()
    {
        FixtureProject project;
        const QString content = QStringLiteral("import helpers\nhelpers.\n");
        const auto labels = [&] {
            QStringList found;
            const auto result = ask(project, QStringLiteral("completion"), content, 1, 8);
            for (const auto& completion : result.value_or(Client::LanguageFeatureResult{}).completions) {
                found << completion.label;
            }
            return found;
        };
        QVERIFY(labels().contains(QStringLiteral("greet")));
        QVERIFY(!labels().contains(QStringLiteral("farewell")));
        const qint64 pid = CorvelLanguageServers::shared().session(project.path())->processId();
        QFile helpers(project.file(QStringLiteral("helpers.py")));
        QVERIFY(helpers.open(QIODevice::Append));
        helpers.write("\n\ndef farewell(name: str) -> str:\n    return \"Bye, \" + name\n");
        helpers.close();
        QTRY_VERIFY_WITH_TIMEOUT(labels().contains(QStringLiteral("farewell")), 20000);
        // A module made afterwards is found too.
        ToolsTest::writeFile(project.file(QStringLiteral("later.py")), "LATE = 1\n");
        const auto later = [&] {
            const auto result = ask(project, QStringLiteral("hover"), QStringLiteral("import later\nlater.LATE\n"), 1, 7);
            return result ? result->hover.value_or(QString()) : QString();
        };
        QTRY_VERIFY_WITH_TIMEOUT(later().contains(QStringLiteral("LATE: Literal[1]")), 20000);
        QCOMPARE(CorvelLanguageServers::shared().session(project.path())->processId(), pid);
    }

    // After a rename the server knows the new name in every file.
    void aRenameIsKnownToTheNextQuestion()
    {
        FixtureProject project;
        const QString app = project.text(QStringLiteral("app.py"));
        const auto renamed = ask(project, QStringLiteral("rename"), app, 5, 20, QStringLiteral("salute"));
        QVERIFY2(renamed && renamed->ok, qPrintable(describe(renamed)));
        const QString now = project.text(QStringLiteral("app.py"));
        QVERIFY(now.contains(QStringLiteral("helpers.salute(")));
        const auto references = ask(project, QStringLiteral("references"), now, 5, 20);
        QVERIFY2(references && references->ok, qPrintable(describe(references)));
        QStringList found;
        for (const auto& reference : references->references) {
            found << QStringLiteral("%1:%2").arg(*reference.relativePath).arg(reference.line);
        }
        found.sort();
        QCOMPARE(found, (QStringList{QStringLiteral("app.py:6"), QStringLiteral("helpers.py:4"),
                                     QStringLiteral("other.py:1"), QStringLiteral("other.py:3")}));
    }

    // Texts larger than a pipe holds go both ways whole: a document of some
    // 400 KB to the server (its caret on the last line), and a completion
    // list of 4000 names back.
    void largeTextsBothWays()
    {
        FixtureProject project;
        QByteArray module;
        for (int i = 0; i < 4000; ++i) {
            module += QByteArray("def name_%1() -> int:\n    return %1\n").replace("%1", QByteArray::number(i).rightJustified(4, '0'));
        }
        ToolsTest::writeFile(project.file(QStringLiteral("big.py")), module);
        QString content = QStringLiteral("import big\n");
        for (int i = 0; i < 5000; ++i) {
            content += QStringLiteral("# padding line %1 of the document, long enough to fill the pipe\n").arg(i);
        }
        const int lastLine = 5001;
        const auto completion = ask(project, QStringLiteral("completion"), content + QStringLiteral("big.name_"), lastLine, 9);
        QVERIFY2(completion && completion->ok, qPrintable(describe(completion)));
        QStringList labels;
        for (const auto& item : completion->completions) {
            labels << item.label;
        }
        QVERIFY2(labels.size() >= 4000, qPrintable(QString::number(labels.size())));
        QVERIFY(labels.contains(QStringLiteral("name_0000")));
        QVERIFY(labels.contains(QStringLiteral("name_3999")));
        const auto hover = ask(project, QStringLiteral("hover"), content + QStringLiteral("big.name_3999()\n"), lastLine, 6);
        QVERIFY2(hover && hover->ok, qPrintable(describe(hover)));
        QVERIFY2(hover->hover.value_or(QString()).contains(QStringLiteral("def name_3999() -> int")),
                 qPrintable(hover->hover.value_or(QString())));
    }

    // Questions asked together are answered one after another by the one
    // server, each with its own answer.
    void questionsAskedTogether()
    {
        FixtureProject project;
        const QString app = project.text(QStringLiteral("app.py"));
        auto references = Client::languageFeature(QStringLiteral("references"), project.url(),
                                                  project.fileURL(QStringLiteral("app.py")), app, 4, 24, std::nullopt);
        auto hover = Client::languageFeature(QStringLiteral("hover"), project.url(), project.fileURL(QStringLiteral("app.py")),
                                             app, 5, 20, std::nullopt);
        auto definition = Client::languageFeature(QStringLiteral("definition"), project.url(),
                                                  project.fileURL(QStringLiteral("app.py")), app, 5, 20, std::nullopt);
        auto completion = Client::languageFeature(QStringLiteral("completion"), project.url(),
                                                  project.fileURL(QStringLiteral("app.py")),
                                                  QStringLiteral("import helpers\nhelpers.\n"), 1, 8, std::nullopt);
        const auto referencesAnswer = QCoro::waitFor(std::move(references));
        const auto hoverAnswer = QCoro::waitFor(std::move(hover));
        const auto definitionAnswer = QCoro::waitFor(std::move(definition));
        const auto completionAnswer = QCoro::waitFor(std::move(completion));
        QVERIFY2(referencesAnswer && referencesAnswer->ok, qPrintable(describe(referencesAnswer)));
        QCOMPARE(referencesAnswer->references.size(), 2);
        QVERIFY2(hoverAnswer && hoverAnswer->hover.value_or(QString()).contains(QStringLiteral("def greet(name: str) -> str")),
                 qPrintable(describe(hoverAnswer)));
        QVERIFY2(definitionAnswer && definitionAnswer->definitions.size() == 1, qPrintable(describe(definitionAnswer)));
        QCOMPARE(definitionAnswer->definitions.first().relativePath, std::optional<QString>(QStringLiteral("helpers.py")));
        QVERIFY2(completionAnswer && completionAnswer->ok, qPrintable(describe(completionAnswer)));
        QStringList labels;
        for (const auto& item : completionAnswer->completions) {
            labels << item.label;
        }
        QVERIFY(labels.contains(QStringLiteral("Greeter")));
    }

    // The warm server keeps no answer once it is given: a day of typing asks
    // it thousands of times. Two thousand completions of a module's names
    // (tens of kilobytes each in the server) leave its memory near where
    // the first hundred left it.
    void answersGivenAreNotKept()
    {
        FixtureProject project;
        const QString content = QStringLiteral("import os\nos.\n");
        const auto completeOs = [&] {
            const auto result = ask(project, QStringLiteral("completion"), content, 1, 3);
            return result && result->ok && result->completions.size() > 100;
        };
        for (int i = 0; i < 100; ++i) {
            QVERIFY(completeOs());
        }
        const qint64 pid = serverPid(project);
        QVERIFY(pid > 0);
        const qint64 before = residentKilobytes(pid);
        for (int i = 0; i < 2000; ++i) {
            QVERIFY(completeOs());
        }
        QCOMPARE(serverPid(project), pid);
        const qint64 grown = residentKilobytes(pid) - before;
        QVERIFY2(grown < 24 * 1024, qPrintable(QStringLiteral("the server grew by %1 kB").arg(grown)));
    }

    // A server that dies while a question waits for it: the question fails
    // as an invalid answer, the next one starts another server and is
    // answered, and the log tells the end and the restart.
    void aServerThatDiesMidQuestion()
    {
        FixtureProject project;
        CorvelLogCapture log;
        // The first references question of a server waits for its first check of the file.
        auto pending = Client::languageFeature(QStringLiteral("references"), project.url(),
                                               project.fileURL(QStringLiteral("app.py")),
                                               project.text(QStringLiteral("app.py")), 4, 24, std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(serverPid(project) != 0, 20000);
        const qint64 first = serverPid(project);
        QCOMPARE(::kill(pid_t(first), SIGKILL), 0);
        const auto failed = QCoro::waitFor(std::move(pending));
        QVERIFY(!failed);
        QCOMPARE(failed.error().domain(), CorvelBundledLanguageServerError::kDomain);
        QCOMPARE(failed.error().code(), qint64(CorvelBundledLanguageServerError::Kind::invalidResponse));
        QVERIFY(!CorvelLanguageServers::shared().session(project.path()));
        const auto next = ask(project, QStringLiteral("hover"), project.text(QStringLiteral("app.py")), 5, 20);
        QVERIFY2(next && next->hover.value_or(QString()).contains(QStringLiteral("def greet(name: str) -> str")),
                 qPrintable(describe(next)));
        QVERIFY(serverPid(project) != first);
        const QString joined = log.messages(kolog_level::base).join(u'\n') + u'\n' +
                               log.messages(kolog_level::warning).join(u'\n');
        QVERIFY2(joined.contains(QStringLiteral("The language server of %1 was ended by a signal").arg(project.path())),
                 qPrintable(joined));
        QVERIFY2(joined.contains(QStringLiteral("Restarting the language server of %1 after it ended").arg(project.path())),
                 qPrintable(joined));
    }

    // The interpreter a window names resolves imports: a package only the
    // project's environment has is found through it.
    void theProjectInterpreterResolvesImports()
    {
        FixtureProject project;
        QTemporaryDir environment;
        QProcess venv;
        venv.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-m"), QStringLiteral("venv"), QStringLiteral("--without-pip"),
                                                        environment.path()});
        QVERIFY(venv.waitForFinished(60000));
        QCOMPARE(venv.exitCode(), 0);
        const QStringList sitePackages = QDir(environment.path() + QStringLiteral("/lib"))
                                             .entryList({QStringLiteral("python3*")}, QDir::Dirs);
        QCOMPARE(sitePackages.size(), 1);
        ToolsTest::writeFile(environment.path() + QStringLiteral("/lib/") + sitePackages.first() +
                                 QStringLiteral("/site-packages/envonly.py"),
                             "def only_here() -> int:\n    return 1\n");
        std::optional<QString> interpreter;
        const auto hold = CorvelLanguageServers::shared().hold(project.path(), [&interpreter] { return interpreter; });
        const QString content = QStringLiteral("import envonly\nenvonly.only_here()\n");
        const auto hover = [&] {
            const auto result = ask(project, QStringLiteral("hover"), content, 1, 10);
            return result ? result->hover.value_or(QString()) : QString();
        };
        QVERIFY(!hover().contains(QStringLiteral("def only_here() -> int")));
        interpreter = environment.path() + QStringLiteral("/bin/python");
        QVERIFY2(hover().contains(QStringLiteral("def only_here() -> int")), qPrintable(hover()));
    }
};

CORVEL_TEST_CLASS(TestLanguageClientPyright)
#include "tst_language_pyright.moc"
