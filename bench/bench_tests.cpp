// (a) The project tests of a generated 2,000-test project through the
// project window's Run of the Tests surface (the workspace model's
// runTests: the helper status, the toolchain's Python as a bounded child
// with its live output hopping to the main thread, the rows parsed and
// published, the run recorded and saved), from the call to the published
// rows, against the same pytest command run directly by the same
// interpreter in the environment the run gives its child (the scrubbed
// environment of a clean session, no inherited PYTHON*, plus the
// toolchain's own PYTHONHOME and PYTHONPATH), from the project folder.
//
//   bench_tests [--rounds 5]
//
// The goal: at most 1.1x the direct run.
#include "CorvelBenchSupport.h"
#include "CorvelBenchTool.h"
#include "CorvelBundle.h"
#include "CorvelBundledToolchain.h"
#include "CorvelExternalHelperClient.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelProcessEnvironment.h"
#include "CorvelProjectToolExecutor.h"
#include "CorvelWorkspaceTestRuns.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kFiles = 20;
constexpr int kTestsPerFile = 100;
constexpr int kTests = kFiles * kTestsPerFile;

bool generateProject(const QString& root)
{
    QDir().mkpath(root + QStringLiteral("/tests"));
    for (int file = 0; file < kFiles; ++file) {
        QByteArray text = "import math\n\n\n";
        for (int test = 0; test < kTestsPerFile; ++test) {
            const QByteArray n = QByteArray::number(file * kTestsPerFile + test);
            text += "def test_value_" + n + "():\n    assert math.isqrt(" + n + " * " + n + ") == " + n + "\n\n\n";
        }
        QFile out(root + QStringLiteral("/tests/test_generated_%1.py").arg(file));
        if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size()) {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir sandbox;
    if (!sandbox.isValid()) {
        std::fprintf(stderr, "cannot create a temporary folder\n");
        return 1;
    }
    const QString root = sandbox.path();
    CorvelBench::usePrivateHome(root, {QStringLiteral("Project")});
    CorvelBench::dropPythonVariables();
    QApplication app(argc, argv);
    const int rounds = CorvelBench::intOption(app.arguments(), QLatin1String("--rounds"), 5);
    CorvelBench::useAppFolders(root);
    CorvelBundle::setResourceDirectory(QStringLiteral(CORVEL_BENCH_RESOURCES));
    CorvelBundledToolchain::reloadForTesting();

    const QString project = root + QStringLiteral("/Project");
    if (!generateProject(project)) {
        std::fprintf(stderr, "cannot write the project\n");
        return 1;
    }
    // No helper answers: an embedded-mode project runs the toolchain's pytest.
    auto noHelper = std::make_unique<CorvelExternalHelperClient>(root + QStringLiteral("/runtime/no-helper.sock"));
    CorvelWorkspaceSubsystems::installed().tests = [client = noHelper.get()](CorvelNativeWorkspaceModel& model) {
        return std::make_unique<CorvelWorkspaceTestRuns>(model, client);
    };
    CorvelNativeWorkspaceModel model(QUrl::fromLocalFile(project));
    CorvelBench::waitFor([&] { return !model.isTreeReloading() && model.helper().helperStatusChecked; }, 20000);

    // The direct side: the same interpreter, module and arguments.
    const QString python = CorvelBundle::resourceDirectory() + QStringLiteral("/python-stdlib/bin/python3.11");
    QProcessEnvironment environment = CorvelProcessEnvironment::scrubbed();
    const auto bundled = CorvelProjectToolExecutor::bundledPythonEnvironment(project);
    for (auto it = bundled.cbegin(); it != bundled.cend(); ++it) {
        environment.insert(it.key(), it.value());
    }
    std::vector<QByteArray> entries;
    for (const QString& entry : environment.toStringList()) {
        entries.push_back(entry.toLocal8Bit());
    }
    std::vector<char*> variables;
    for (QByteArray& entry : entries) {
        variables.push_back(entry.data());
    }
    variables.push_back(nullptr);
    QByteArray pythonPath = python.toLocal8Bit();
    QByteArray m = "-m", pytest = "pytest", vv = "-vv", tb = "--tb=short", durations = "--durations=0";
    if (!QDir::setCurrent(project)) {
        return 1;
    }

    qsizetype publishedRows = 0;
    const auto throughTheModel = [&]() -> double {
        QElapsedTimer clock;
        clock.start();
        // The event loop waits as the application's does, not spinning.
        QEventLoop loop;
        QObject::connect(&model.testing(), &CorvelTestingController::changed, &loop, [&] {
            if (!model.testing().state().testsRunning) {
                loop.quit();
            }
        });
        model.testing().runProjectTests();
        if (model.testing().state().testsRunning) {
            loop.exec();
        }
        const double elapsed = double(clock.nsecsElapsed()) / 1e6;
        publishedRows = model.testing().state().testResults.size();
        return publishedRows == kTests && model.testing().state().testExitCode == 0 ? elapsed : -1;
    };
    const auto direct = [&]() -> double {
        QElapsedTimer clock;
        clock.start();
        const qint64 bytes =
            corvelBenchRunTool({pythonPath.data(), m.data(), pytest.data(), vv.data(), tb.data(), durations.data()},
                               variables.data());
        return bytes > 0 ? double(clock.nsecsElapsed()) / 1e6 : -1;
    };
    // Warm-up: both read the project and the toolchain once.
    if (throughTheModel() < 0 || direct() < 0) {
        std::fprintf(stderr, "a warm-up run failed (rows published: %lld)\n%s\n", qlonglong(publishedRows),
                     qPrintable(model.testing().state().testOutput.right(2000)));
        return 1;
    }
    std::vector<double> ours;
    std::vector<double> theirs;
    bool oursFirst = true;
    for (int round = 0; round < rounds; ++round) {
        const auto [model, bare] = CorvelBench::timeInTurn(oursFirst, throughTheModel, direct);
        if (model < 0 || bare < 0) {
            std::fprintf(stderr, "round %d failed\n", round);
            return 1;
        }
        ours.push_back(model);
        theirs.push_back(bare);
    }
    const double oursMedian = CorvelBench::median(ours);
    const double theirsMedian = CorvelBench::median(theirs);
    std::printf("(a) %d tests, median of %d rounds: runTests to published rows %.0f ms, "
                "python -m pytest -vv --tb=short --durations=0 directly %.0f ms; ratio %.3fx (goal: at most 1.1x, %s)\n",
                kTests, rounds, oursMedian, theirsMedian, oursMedian / theirsMedian,
                oursMedian <= 1.1 * theirsMedian ? "met" : "missed");
    CorvelBench::timeRow("2,000 tests run to published rows", "pytest directly", oursMedian, theirsMedian, 1.1);
    return 0;
}
