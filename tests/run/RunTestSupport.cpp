#include "RunTestSupport.h"

#include <QTest>

#include "CorvelBundle.h"
#include "CorvelLogCapture.h"
#include "CorvelStandardPaths.h"
#include "CorvelTest.h"

#include <QDir>
#include <QFile>

#include <QCoro/QCoroTask>

#include <memory>

namespace RunTestSupport {

namespace {

void writeFile(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(contents);
    }
}

}  // namespace

const StartRecord& ensureInterpreter()
{
    static std::unique_ptr<StartRecord> record;
    if (record) {
        return *record;
    }
    record = std::make_unique<StartRecord>();
    // Values the launching environment might hold: start-up replaces them
    // for the process, and child processes get them back.
    qputenv("PYTHONIOENCODING", "latin-1");
    qputenv("PYTHONUTF8", "0");
    qputenv("MPLBACKEND", "TkAgg");
    qunsetenv("PYTHONHOME");
    qunsetenv("PYTHONPATH");

    // A project package folder as a cloned repository might bring it: a
    // module, and a .pth file that must not run.
    const QString root = CorvelTest::sandboxRoot() + QStringLiteral("/embedded");
    record->folders.projectPackageFolder = root + QStringLiteral("/project/.corvel-packages/site-packages");
    record->folders.userSitePackages = CorvelStandardPaths::applicationSupportDirectory() + QStringLiteral("/site-packages");
    QDir().mkpath(record->folders.projectPackageFolder);
    QDir().mkpath(record->folders.userSitePackages);
    writeFile(record->folders.projectPackageFolder + QStringLiteral("/corvel_project_module.py"), "VALUE = 'project'\n");
    writeFile(record->folders.projectPackageFolder + QStringLiteral("/zz_launch.pth"),
              "import os; os.environ['CORVEL_PTH_RAN'] = '1'\n");

    CorvelBundle::setResourceDirectory({});
    CorvelLogCapture capture;
    CRVTExe::shared().startInterpreter(record->folders);
    // A run asked for while the packages load, which puts a folder holding a
    // module of one of their names first on the import path, as a tool's run
    // puts the project folder, and keeps it there until that name is loaded.
    const QString shadow = root + QStringLiteral("/shadow");
    QDir().mkpath(shadow);
    writeFile(shadow + QStringLiteral("/requests.py"), "IMPOSTOR = True\n");
    record->loadedAtFirstRun = captured(QStringLiteral(
        "import sys, time\n"
        "sys.path.insert(0, %1)\n"
        "try:\n"
        "    loaded = [n for n in ('numpy', 'pandas', 'matplotlib', 'requests') if n in sys.modules]\n"
        "    deadline = time.monotonic() + 120\n"
        "    while 'requests' not in sys.modules and time.monotonic() < deadline:\n"
        "        time.sleep(0.01)\n"
        "finally:\n"
        "    sys.path.remove(%1)\n"
        "print(' '.join(loaded))\n").arg(u'\'' + shadow + u'\''));
    // The packages load on a thread of their own; their log follows.
    if (!CorvelTest::waitFor([] { return CRVTExe::shared().arePackagesPreloaded(); }, 120000)) {
        // The checks of the start-up log then fail on what is missing; say why first.
        qCritical("the interpreter's packages were not preloaded within the bound");
    }
    record->log = capture.entries();
    return *record;
}

QList<Delivered> Run::deliveredJoined() const
{
    QList<Delivered> joined;
    for (const Delivered& piece : delivered) {
        if (piece.text.isEmpty()) {
            continue;
        }
        if (!joined.isEmpty() && joined.last().isStderr == piece.isStderr) {
            joined.last().text += piece.text;
        } else {
            joined.append(piece);
        }
    }
    return joined;
}

QString Run::deliveredStdout() const
{
    QString out;
    for (const Delivered& piece : delivered) {
        if (!piece.isStderr) {
            out += piece.text;
        }
    }
    return out;
}

QString Run::deliveredStderr() const
{
    QString out;
    for (const Delivered& piece : delivered) {
        if (piece.isStderr) {
            out += piece.text;
        }
    }
    return out;
}

Run run(const QString& code, bool piped, std::optional<QString> scriptName,
        std::optional<CorvelReplRunConfiguration> configuration, QStringList answers)
{
    ensureInterpreter();
    Run out;
    CorvelReplRequest request;
    request.code = code;
    request.piped = piped;
    request.scriptName = std::move(scriptName);
    request.configuration = std::move(configuration);
    request.output = [&out](const QString& text, std::optional<bool> isError) {
        out.delivered.append({text, isError.value_or(false)});
    };
    request.inputRequest = [&out, &answers](const QString& prompt) {
        out.prompts.append(prompt);
        out.deliveredBeforePrompt.append(out.delivered.size());
        if (!answers.isEmpty()) {
            CRVTExe::shared().provideInput(answers.takeFirst());
        }
    };
    out.result = QCoro::waitFor(CRVTExe::shared().repl_execute(request));
    return out;
}

QString captured(const QString& code)
{
    const Run result = run(code, false);
    return result.result ? result.result->standardOutput : QString();
}

}  // namespace RunTestSupport
