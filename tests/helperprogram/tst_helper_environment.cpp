// Project environments through the helper: reading, creating the .venv,
// pip installs into it, and what pip is never given.
#include "CorvelTest.h"
#include "HelperProgramFixture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Builds the wheels, serves as the custom interpreter and is also the path the helper is expected
// to find by itself, so it has to be the first python3 on the helper's PATH.
const QString kPython = QStringLiteral("/usr/bin/python3");

// A wheel made by hand, so that installing it needs no package index.
bool buildWheel(const QString& folder, const QString& name)
{
    // A wheel is a zip archive with a dist-info folder. RECORD lists the files with hash and size
    // left empty; its own line is added by hand because the list is made before RECORD joins the
    // files. Hyphens separate the fields of a wheel's file name, so name must not contain one.
    const QString script = QStringLiteral(
        "import sys, zipfile\n"
        "folder, name = sys.argv[1], sys.argv[2]\n"
        "info = name + '-1.0.dist-info/'\n"
        "files = {name + '.py': 'VALUE = 42\\n',\n"
        "         info + 'METADATA': 'Metadata-Version: 2.1\\nName: ' + name + '\\nVersion: 1.0\\n',\n"
        "         info + 'WHEEL': 'Wheel-Version: 1.0\\nGenerator: hand\\nRoot-Is-Purelib: true\\nTag: py3-none-any\\n'}\n"
        "record = ''.join(f + ',,\\n' for f in files) + info + 'RECORD,,\\n'\n"
        "files[info + 'RECORD'] = record\n"
        "with zipfile.ZipFile(folder + '/' + name + '-1.0-py3-none-any.whl', 'w') as wheel:\n"
        "    for path, text in files.items():\n"
        "        wheel.writestr(path, text)\n");
    // Waits for Python to finish. A Python that cannot start or crashes gives a negative result,
    // so comparing with 0 covers these cases too.
    return QProcess::execute(kPython, {QStringLiteral("-c"), script, folder, name}) == 0;
}

}  // namespace

// The tests share one project folder and depend on their order: ensureVenvThenEnvironment creates
// the .venv that the later ones install into and run from.
class TestHelperEnvironment : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        m_helper = std::make_unique<HelperProgram>(QStringLiteral("environment"));
        // pip, started by the helper, finds packages among the test's wheels only.
        m_helper->setEnvironmentVariable(QStringLiteral("PIP_NO_INDEX"), QStringLiteral("1"));
        // pip reads its options from PIP_ variables as well. They must be set before start(),
        // since a process gets its environment when it is launched.
        m_helper->setEnvironmentVariable(QStringLiteral("PIP_FIND_LINKS"), m_wheels.path());
        QVERIFY2(m_helper->start(), qPrintable(m_helper->log()));
        QVERIFY(m_project.isValid());
        // The helper may already be running, as pip looks into the folder only when it installs.
        QVERIFY(buildWheel(m_wheels.path(), QStringLiteral("corvel_probe")));
        QVERIFY(buildWheel(m_wheels.path(), QStringLiteral("corvel_declared")));
    }
    // Ends the helper's lifetime before the members are destroyed, so it is gone when the project
    // and wheel folders are removed.
    void cleanupTestCase() { m_helper.reset(); }

    // Follows one project from having no environment to running code in its own, and checks at
    // each stage that the paths the helper reports agree.
    void ensureVenvThenEnvironment()
    {
        HelperClient client(m_helper->socketPath());
        const QJsonObject project{{QStringLiteral("projectPath"), m_project.path()}};
        const HelperReply before = client.post(QStringLiteral("v1/project/environment"), project, 5000);
        QCOMPARE(before.status, 200);
        QCOMPARE(before.body.value(QStringLiteral("ok")), QJsonValue(true));
        QCOMPARE(before.body.value(QStringLiteral("venvExists")), QJsonValue(false));
        QVERIFY(!before.body.contains(QStringLiteral("virtualEnvironment")));
        // No .venv and no custom interpreter: the python3 on the helper's PATH.
        QCOMPARE(before.body.value(QStringLiteral("pythonExecutable")).toString(), kPython);
        QVERIFY(before.body.value(QStringLiteral("pythonVersion")).toString().startsWith(QStringLiteral("3.")));

        // Installing needs the project's environment first.
        const HelperReply early = client.post(QStringLiteral("v1/pip/install"),
                                              {{QStringLiteral("package"), QStringLiteral("corvel_probe")},
                                               {QStringLiteral("projectPath"), m_project.path()}});
        // The refusal names .venv, so the package is not quietly installed into the system's
        // Python instead.
        QCOMPARE(early.body.value(QStringLiteral("ok")), QJsonValue(false));
        QVERIFY(early.body.value(QStringLiteral("stderr")).toString().contains(QStringLiteral(".venv")));

        // The replies are compared with this as text, so it needs the same cleaned form.
        const QString venv = QDir::cleanPath(m_project.filePath(QStringLiteral(".venv")));
        // Creating an environment also puts pip into it, which can take long on a slow machine,
        // hence two minutes where a plain reading gets five seconds.
        const HelperReply created = client.post(QStringLiteral("v1/project/ensure-venv"),
                                                {{QStringLiteral("projectPath"), m_project.path()},
                                                 {QStringLiteral("customInterpreterPath"), kPython}},
                                                120000);
        QCOMPARE(created.status, 200);
        QVERIFY2(created.body.value(QStringLiteral("ok")).toBool(), qPrintable(created.body.value(QStringLiteral("stderr")).toString()));
        QCOMPARE(created.body.value(QStringLiteral("venvExists")), QJsonValue(true));
        QCOMPARE(created.body.value(QStringLiteral("virtualEnvironment")).toString(), venv);
        // The custom interpreter only creates the environment; from then on the one inside it is
        // reported.
        QCOMPARE(created.body.value(QStringLiteral("pythonExecutable")).toString(), venv + QStringLiteral("/bin/python"));
        QVERIFY(created.body.value(QStringLiteral("sitePackagesPath")).toString().startsWith(venv));
        QVERIFY(created.body.value(QStringLiteral("installedPackages")).toArray().contains(QJsonValue(QStringLiteral("pip"))));
        const QJsonObject variables = created.body.value(QStringLiteral("runEnvironmentVariables")).toObject();
        QCOMPARE(variables.value(QStringLiteral("VIRTUAL_ENV")).toString(), venv);
        // The colon makes sure that the whole first entry is the environment's bin folder, and
        // that more entries follow it.
        QVERIFY(variables.value(QStringLiteral("PATH")).toString().startsWith(venv + QStringLiteral("/bin:")));
        // Keeps packages from the user's own site folder out of the project's runs.
        QCOMPARE(variables.value(QStringLiteral("PYTHONNOUSERSITE")).toString(), QStringLiteral("1"));

        // Reading again (without the custom interpreter) finds the .venv; a
        // second ensure leaves it as it is.
        const HelperReply after = client.post(QStringLiteral("v1/project/environment"), project, 5000);
        QCOMPARE(after.body.value(QStringLiteral("virtualEnvironment")).toString(), venv);
        QCOMPARE(client.post(QStringLiteral("v1/project/ensure-venv"), project, 30000).body.value(QStringLiteral("virtualEnvironment")).toString(), venv);

        // Runs of the project now use it.
        const HelperReply run = client.post(QStringLiteral("v1/python/run"),
                                            {{QStringLiteral("code"), QStringLiteral("import os, sys; print(sys.prefix); print(os.environ['VIRTUAL_ENV'])")},
                                             {QStringLiteral("projectPath"), m_project.path()},
                                             {QStringLiteral("requestID"), QStringLiteral("VENV-RUN")}});
        // sys.prefix comes from the interpreter that ran and VIRTUAL_ENV from the variables it was
        // given. Both must name the .venv, so neither can be right by accident of the other.
        QCOMPARE(run.body.value(QStringLiteral("stdout")).toString(), venv + u'\n' + venv + u'\n');
        QCOMPARE(run.body.value(QStringLiteral("virtualEnvironment")).toString(), venv);
    }

    void pipInstallsIntoTheVenv()
    {
        HelperClient client(m_helper->socketPath());
        // The version is part of the package text, so the check that refuses options must let a
        // specifier such as ==1.0 through.
        const HelperReply installed = client.post(QStringLiteral("v1/pip/install"),
                                                  {{QStringLiteral("package"), QStringLiteral("corvel_probe==1.0")},
                                                   {QStringLiteral("projectPath"), m_project.path()}},
                                                  120000);
        QCOMPARE(installed.status, 200);
        QVERIFY2(installed.body.value(QStringLiteral("ok")).toBool(), qPrintable(installed.body.value(QStringLiteral("stderr")).toString()));
        QCOMPARE(installed.body.value(QStringLiteral("exitCode")).toInt(), 0);
        QVERIFY(installed.body.value(QStringLiteral("stdout")).toString().contains(QStringLiteral("corvel_probe")));
        QVERIFY(installed.body.value(QStringLiteral("virtualEnvironment")).toString().endsWith(QStringLiteral("/.venv")));

        const HelperReply environment = client.post(QStringLiteral("v1/project/environment"),
                                                    {{QStringLiteral("projectPath"), m_project.path()}}, 5000);
        // Asked for in a new request, so the list has to reflect the install and not an earlier
        // reading.
        QVERIFY(environment.body.value(QStringLiteral("installedPackages")).toArray().contains(QJsonValue(QStringLiteral("corvel_probe"))));
    }

    void installDependenciesReadsRequirements()
    {
        HelperClient client(m_helper->socketPath());
        const QJsonObject project{{QStringLiteral("projectPath"), m_project.path()}};
        // The project folder holds no requirements file yet, and this must be refused with a
        // sentence instead of counting as an install of nothing.
        const HelperReply nothing = client.post(QStringLiteral("v1/project/install-dependencies"), project);
        QCOMPARE(nothing.body.value(QStringLiteral("ok")), QJsonValue(false));
        QVERIFY(nothing.body.value(QStringLiteral("stderr")).toString().contains(QStringLiteral("declares no dependencies")));

        QFile requirements(m_project.filePath(QStringLiteral("requirements.txt")));
        QVERIFY(requirements.open(QIODevice::WriteOnly));
        // A requirements file may name a wheel by its path, while the same kind of path is refused
        // as a package in pipIsNeverGivenAnOption.
        requirements.write(QFile::encodeName(m_wheels.filePath(QStringLiteral("corvel_declared-1.0-py3-none-any.whl"))) + '\n');
        // Closing writes out the buffered line; without it the helper could read an empty file.
        requirements.close();
        const HelperReply installed = client.post(QStringLiteral("v1/project/install-dependencies"), project, 120000);
        QVERIFY2(installed.body.value(QStringLiteral("ok")).toBool(), qPrintable(installed.body.value(QStringLiteral("stderr")).toString()));
        const HelperReply run = client.post(QStringLiteral("v1/python/run"),
                                            {{QStringLiteral("code"), QStringLiteral("import corvel_declared; print(corvel_declared.VALUE)")},
                                             {QStringLiteral("projectPath"), m_project.path()}});
        // 42 is the VALUE buildWheel put into the module, so the import shows that the package
        // really landed in the environment used for runs.
        QCOMPARE(run.body.value(QStringLiteral("stdout")).toString(), QStringLiteral("42\n"));
        // The folder is shared, and a file left behind would give the project dependencies again.
        QVERIFY(QFile::remove(requirements.fileName()));
    }

    // Qt Test calls this after initTestCase, so m_wheels already holds the wheel named in the last
    // row.
    void pipIsNeverGivenAnOption_data()
    {
        QTest::addColumn<QString>("package");
        QTest::newRow("requirements file") << "-r x";
        // Leading blanks must not hide the dash from a check of the first character.
        QTest::newRow("editable behind blanks") << "   -e /";
        QTest::newRow("index option") << "--index-url=http://127.0.0.1:9/simple";
        QTest::newRow("empty") << "";
        // The first line alone would be a valid name; the option sits on the second.
        QTest::newRow("two lines") << "pip\n-r x";
        // The file exists and pip could install it, so a refusal can only come from the check on
        // the name.
        QTest::newRow("wheel path") << m_wheels.filePath(QStringLiteral("corvel_probe-1.0-py3-none-any.whl"));
    }
    void pipIsNeverGivenAnOption()
    {
        QFETCH(QString, package);
        HelperClient client(m_helper->socketPath());
        // Earlier tests did install packages, so the log is cut at its present length and only
        // what this request adds is searched.
        const QString logBefore = m_helper->log();
        const HelperReply refused = client.post(QStringLiteral("v1/pip/install"),
                                                {{QStringLiteral("package"), package}, {QStringLiteral("projectPath"), m_project.path()}});
        QCOMPARE(refused.status, 200);
        QCOMPARE(refused.body.value(QStringLiteral("ok")), QJsonValue(false));
        QCOMPARE(refused.body.value(QStringLiteral("stderr")).toString(), QStringLiteral("Invalid package name."));
        // A refusal has the same fields as a finished install, so a client can read stdout and
        // exitCode without asking first whether pip ran.
        QVERIFY(refused.body.value(QStringLiteral("stdout")).isString());
        QVERIFY(refused.body.value(QStringLiteral("exitCode")).isDouble());
        QVERIFY(!m_helper->log().mid(logBefore.size()).contains(QStringLiteral("pip install")));  // pip never started
    }

private:
    std::unique_ptr<HelperProgram> m_helper;
    // One project for all tests; its .venv carries over from one to the next.
    QTemporaryDir m_project;
    QTemporaryDir m_wheels;
};

CORVEL_TEST_CLASS(TestHelperEnvironment)
#include "tst_helper_environment.moc"
