// "v1/project/language-feature" through the real program: pyright from the
// toolchain laid out beside it, against the project's interpreter, with the
// language-feature record as the answer.
#include "CorvelTest.h"
#include "HelperProgramFixture.h"

#include "CorvelHelperLanguageRecords.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Milliseconds a client waits for one language answer; long, because pyright may have to start
// first.
constexpr int kAnswerTimeout = 35000;

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, so a comparison with expected text fails
    // instead of crashing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates missing parent folders and replaces an existing file. QVERIFY returns only from this
// function: a failed open marks the test as failed, but the caller carries on.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A project whose app.py calls helpers.greet, and a running helper.
struct LanguageProject {
    LanguageProject()
    {
        writeBytes(path(QStringLiteral("helpers.py")), "def greet(name: str) -> str:\n    return \"Hi \" + name\n");
        writeBytes(path(QStringLiteral("app.py")), kApp);
    }
    QString path(const QString& name) const { return root + u'/' + name; }
    // Line and column count from zero here, while the places in an answer count from one. The text
    // is sent along with the path, so a test can replace "content" and ask about text that differs
    // from the file on disk.
    QJsonObject request(const QString& feature, int line, int column) const
    {
        return QJsonObject{{"projectPath", root},  {"filePath", path(QStringLiteral("app.py"))},
                           {"content", QString::fromUtf8(kApp)}, {"line", line},
                           {"column", column},    {"feature", feature}};
    }

    // The helper's answer to `body`, which must be a record with "ok" true.
    static CorvelHelperRecords::LanguageFeatureResult answer(HelperClient& client, const QJsonObject& body)
    {
        const HelperReply reply = client.post(QStringLiteral("/v1/project/language-feature"), body, kAnswerTimeout);
        const auto result = CorvelHelperRecords::LanguageFeatureResult::fromJson(reply.body);
        // Any failure is logged with the helper's own explanation and gives back an empty record,
        // so callers check "ok" before they use the rest.
        if (reply.status != 200 || !result || !result->ok) {
            qWarning("no answer: status %lld, %s", reply.status,
                     qPrintable(reply.body.value(QStringLiteral("stderr")).toString()));
            return {};
        }
        return *result;
    }

    static constexpr const char* kApp = "import helpers\n\nprint(helpers.greet(\"you\"))\n";
    QTemporaryDir folder;
    // Initialised from `folder`, so it must stay declared after it. Links are resolved because
    // tests compare paths in the answers with paths built from this root.
    QString root = QDir(folder.path()).canonicalPath();
};

}  // namespace

class TestHelperLanguage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each feature answers as the record says, with the interpreter it used.
    void answersEachFeature_data()
    {
        QTest::addColumn<QString>("feature");
        // Read by kind of feature: the exact, sorted list of places for definition and references,
        // a part of the text for hover, one complete label for completion.
        QTest::addColumn<QString>("expected");
        QTest::newRow("definition") << "definition" << "helpers.py:1:5";
        QTest::newRow("hover") << "hover" << "def greet(name: str) -> str";
        // Includes the definition itself. In app.py, "print(" and "helpers." take 14 characters,
        // so "greet" starts at column 15 counted from one.
        QTest::newRow("references") << "references" << "app.py:3:15 helpers.py:1:5";
        QTest::newRow("completion, as the native editor names it") << "completion" << "greet";
        QTest::newRow("completions, as the web editor names it") << "completions" << "greet";
    }
    void answersEachFeature()
    {
        QFETCH(QString, feature);
        QFETCH(QString, expected);
        LanguageProject project;
        HelperProgram helper(QStringLiteral("language"));
        QVERIFY(helper.start());
        HelperClient client(helper.socketPath());
        // `print(helpers.greet("you"))`: the caret in "greet", or just after "helpers.gr".
        const bool completing = feature.startsWith(QLatin1String("completion"));
        QJsonObject body = project.request(feature, 2, 16);
        if (completing) {
            // Only the text sent is cut short; app.py on disk keeps the complete call.
            body.insert(QStringLiteral("content"), QStringLiteral("import helpers\n\nprint(helpers.gr\n"));
        }
        const auto result = std::optional(LanguageProject::answer(client, body));
        QVERIFY(result->ok);
        QVERIFY(result->pythonExecutable);
        // The project has no .venv, so an interpreter is named but no environment.
        QVERIFY(!result->virtualEnvironment);
        QStringList found;
        if (feature == QLatin1String("hover")) {
            found << result->hover.value_or(QString());
        }
        // Both lists are gathered whichever was asked for, so a stray entry in the other one
        // breaks the exact comparison for definition and references.
        for (const auto& place : result->definitions + result->references) {
            found << QStringLiteral("%1:%2:%3").arg(place.relativePath.value_or(QString())).arg(place.line).arg(place.column);
        }
        for (const auto& completion : result->completions) {
            found << completion.label;
        }
        // Sorting makes the comparison independent of the order in which places are reported.
        found.sort();
        if (feature == QLatin1String("hover")) {
            QVERIFY2(found.join(u' ').contains(expected), qPrintable(found.join(u' ')));
        } else if (completing) {
            // Looks for a whole label, not a part of one; other suggestions may be present too.
            QVERIFY2(found.contains(expected), qPrintable(found.join(u' ')));
        } else {
            QCOMPARE(found.join(u' '), expected);
        }
    }

    // A rename is written to the project's files and listed.
    void renameWritesTheFiles()
    {
        LanguageProject project;
        HelperProgram helper(QStringLiteral("language"));
        QVERIFY(helper.start());
        HelperClient client(helper.socketPath());
        QJsonObject body = project.request(QStringLiteral("rename"), 2, 16);
        body.insert(QStringLiteral("newName"), QStringLiteral("salute"));
        const auto result = std::optional(LanguageProject::answer(client, body));
        QVERIFY(result->ok);
        QStringList changed;
        for (const auto& file : result->changedFiles) {
            changed << QStringLiteral("%1 %2").arg(file.relativePath.value_or(QString())).arg(file.editCount);
        }
        changed.sort();
        // One edit in each file: the call in app.py and the definition in helpers.py. The import
        // line names only the module, so it does not count.
        QCOMPARE(changed, (QStringList{QStringLiteral("app.py 1"), QStringLiteral("helpers.py 1")}));
        QCOMPARE(readBytes(project.path(QStringLiteral("app.py"))), QByteArray("import helpers\n\nprint(helpers.salute(\"you\"))\n"));
        QVERIFY(readBytes(project.path(QStringLiteral("helpers.py"))).startsWith("def salute(name: str)"));
    }

    // Answered, a question leaves nothing in the temporary folder: the
    // folder pyright made there goes with the server the answer ended.
    void anAnswerLeavesNoTemporaryFolder()
    {
        LanguageProject project;
        HelperProgram helper(QStringLiteral("language"));
        QVERIFY(helper.start());
        HelperClient client(helper.socketPath());
        // Other programs' pyright folders may already be here, so the test compares with this list
        // rather than expecting none. entryList sorts by name by default, which makes the two
        // lists comparable.
        const QStringList before = QDir(QDir::tempPath()).entryList({QStringLiteral("pyright-*")}, QDir::Dirs);
        const auto result = std::optional(LanguageProject::answer(client, project.request(QStringLiteral("hover"), 2, 16)));
        QVERIFY(result->ok);
        QCOMPARE(QDir(QDir::tempPath()).entryList({QStringLiteral("pyright-*")}, QDir::Dirs), before);
    }

    // The project's .venv is the interpreter: its packages resolve, and the
    // answer names it.
    void theProjectEnvironmentResolvesImports()
    {
        LanguageProject project;
        QProcess venv;
        // Without pip, the environment can be made on systems whose Python lacks the bundled
        // installer.
        venv.start(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral("-m"), QStringLiteral("venv"), QStringLiteral("--without-pip"), project.path(QStringLiteral(".venv"))});
        QVERIFY(venv.waitForFinished(60000));
        QCOMPARE(venv.exitCode(), 0);
        // The folder name carries the interpreter's minor version, as in python3.12, so it is
        // looked up. The size check below also guards first() against an empty list.
        const QStringList versions =
            QDir(project.path(QStringLiteral(".venv/lib"))).entryList({QStringLiteral("python3*")}, QDir::Dirs);
        QCOMPARE(versions.size(), 1);
        // The module exists only inside this environment, so its signature can appear in the hover
        // only if the environment was searched.
        writeBytes(project.path(QStringLiteral(".venv/lib/") + versions.first() + QStringLiteral("/site-packages/envonly.py")),
                   "def only_here() -> int:\n    return 1\n");
        HelperProgram helper(QStringLiteral("language"));
        QVERIFY(helper.start());
        HelperClient client(helper.socketPath());
        QJsonObject body = project.request(QStringLiteral("hover"), 1, 10);
        body.insert(QStringLiteral("content"), QStringLiteral("import envonly\nenvonly.only_here()\n"));
        const auto result = std::optional(LanguageProject::answer(client, body));
        QVERIFY(result->ok);
        QVERIFY2(result->hover.value_or(QString()).contains(QStringLiteral("def only_here() -> int")),
                 qPrintable(result->hover.value_or(QString())));
        QCOMPARE(result->virtualEnvironment, std::optional<QString>(project.path(QStringLiteral(".venv"))));
        // The path inside .venv is expected as it stands. On Linux that file is normally a link to
        // the system's interpreter, and following it would lose the environment.
        QCOMPARE(result->pythonExecutable, std::optional<QString>(project.path(QStringLiteral(".venv/bin/python"))));
    }

    // Requests it cannot answer: a malformed one is refused (400), one it
    // understands but cannot serve says why in the record (200, ok false).
    void refusals_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("status");
        // The start of the expected message. The empty one matches any text, so that row leaves
        // the wording open.
        QTest::addColumn<QString>("stderr");
        QTest::newRow("unknown feature") << "feature" << 400 << "\"format\" is not a language feature.";
        QTest::newRow("negative column") << "column" << 400 << "The line and column must be zero or more.";
        QTest::newRow("line not a number") << "line" << 400 << "";
        QTest::newRow("relative project") << "project" << 200 << "The project folder \"p\" is not an absolute path.";
        QTest::newRow("rename without a name") << "rename" << 200 << "The rename request has no new name.";
        QTest::newRow("no toolchain beside it") << "toolchain" << 200 << "Corvel Helper has no Pyright language server";
    }
    void refusals()
    {
        QFETCH(QString, change);
        QFETCH(int, status);
        QFETCH(QString, stderr);
        LanguageProject project;
        // Declared before the helper, so the folder outlives the process that is pointed at it.
        QTemporaryDir empty;
        HelperProgram helper(QStringLiteral("language"));
        // The variable has to be set before start(), since a running process keeps the environment
        // it was given.
        if (change == QLatin1String("toolchain")) {
            helper.setEnvironmentVariable(QStringLiteral("CORVEL_HELPER_TOOLCHAIN"), empty.path());
        }
        QVERIFY(helper.start());
        HelperClient client(helper.socketPath());
        // A valid hover request in which each row spoils one thing, so the refusal can be traced
        // to it. The toolchain row leaves the request as it is.
        QJsonObject body = project.request(QStringLiteral("hover"), 2, 16);
        if (change == QLatin1String("feature")) {
            body.insert(QStringLiteral("feature"), QStringLiteral("format"));
        } else if (change == QLatin1String("column")) {
            body.insert(QStringLiteral("column"), -1);
        } else if (change == QLatin1String("line")) {
            // The text "2" would be a valid line if it were converted; it must be refused instead.
            body.insert(QStringLiteral("line"), QStringLiteral("2"));
        } else if (change == QLatin1String("project")) {
            body.insert(QStringLiteral("projectPath"), QStringLiteral("p"));
        } else if (change == QLatin1String("rename")) {
            // Only the feature changes, so the request reaches the rename without "newName".
            body.insert(QStringLiteral("feature"), QStringLiteral("rename"));
        }
        const HelperReply reply = client.post(QStringLiteral("/v1/project/language-feature"), body, kAnswerTimeout);
        QCOMPARE(reply.status, status);
        // The default is true, so an answer without "ok" fails here instead of passing as a
        // refusal.
        QCOMPARE(reply.body.value(QStringLiteral("ok")).toBool(true), false);
        QVERIFY2(reply.body.value(QStringLiteral("stderr")).toString().startsWith(stderr),
                 qPrintable(reply.body.value(QStringLiteral("stderr")).toString()));
        // A 200 answer must still parse as a record when "ok" is false; a 400 body need not.
        if (status == 200) {
            QVERIFY(CorvelHelperRecords::LanguageFeatureResult::fromJson(reply.body));
        }
        // No refused request may touch the project, which matters most for the rename row.
        QCOMPARE(readBytes(project.path(QStringLiteral("app.py"))), QByteArray(LanguageProject::kApp));
    }
};

CORVEL_TEST_CLASS(TestHelperLanguage)
#include "tst_helper_language.moc"
