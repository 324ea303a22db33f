// Analyze of a generated 200-file project through the project-task pipeline
// (helper status, the generated analysis configuration, node --jitless with
// pyright through the bounded runner, diagnostics and the task record),
// measured side by side in one run with pyright's command line run directly
// by the same node, with and without --jitless. Like with like: the direct
// runs are given the configuration the pipeline writes for this project
// ("--project"), in the environment the pipeline gives its child (this
// process's clean one: PATH and HOME only, no PYTHON* variable; PATH then
// the node's folder alone), from the project folder.
//
//   bench_analyze [google benchmark options]
//
// The goal: the pipeline costs at most 1.1x the direct run with the same
// flag (--jitless).
#include "CorvelBenchRatio.h"
#include "CorvelBenchTool.h"
#include "CorvelBundle.h"
#include "CorvelBundledToolchain.h"
#include "CorvelExternalHelperClient.h"
#include "CorvelFileURL.h"
#include "CorvelProcessEnvironment.h"
#include "CorvelProjectStore.h"
#include "CorvelProjectTaskRecordValues.h"
#include "CorvelProjectToolExecutor.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <stdlib.h>

namespace {

constexpr int kModules = 200;

struct Fixture {
    QTemporaryDir project;
    QByteArray node;
    QByteArray pyright;
    QByteArray configuration;  // the pipeline's "pyrightconfig.json" for this project
    std::vector<QByteArray> environment;  // the pipeline's child environment
    std::vector<char*> environmentPointers;
    std::unique_ptr<CorvelExternalHelperClient> helper;  // answers nothing: the toolchain route
    std::unique_ptr<CorvelProjectStore> store;
};
Fixture* fixture = nullptr;

// 200 modules of a package, each importing the one before it, with classes,
// typed functions and a dataclass; no type errors.
bool generateProject(const QString& root)
{
    QDir().mkpath(root + QStringLiteral("/app"));
    QFile init(root + QStringLiteral("/app/__init__.py"));
    if (!init.open(QIODevice::WriteOnly)) {
        return false;
    }
    for (int i = 0; i < kModules; ++i) {
        QString text = QStringLiteral("from __future__ import annotations\n\nfrom dataclasses import dataclass, field\n");
        if (i > 0) {
            text += QStringLiteral("from app.module_%1 import Record%1, total_%1\n").arg(i - 1);
        }
        text += QStringLiteral(
                    "\n\n@dataclass\nclass Record%1:\n    name: str\n    values: list[int] = field(default_factory=list)\n\n"
                    "    def total(self) -> int:\n        return sum(self.values)\n\n"
                    "    def label(self, prefix: str = \"item\") -> str:\n        return f\"{prefix}-{self.name}-{self.total()}\"\n\n\n"
                    "class Store%1:\n    def __init__(self) -> None:\n        self.records: dict[str, Record%1] = {}\n\n"
                    "    def add(self, record: Record%1) -> None:\n        self.records[record.name] = record\n\n"
                    "    def find(self, name: str) -> Record%1 | None:\n        return self.records.get(name)\n\n\n"
                    "def total_%1(records: list[Record%1]) -> int:\n    return sum(record.total() for record in records)\n")
                    .arg(i);
        if (i > 0) {
            text += QStringLiteral("\n\ndef chain_%1(count: int) -> int:\n"
                                   "    previous = [Record%2(str(n), [n, n + 1]) for n in range(count)]\n"
                                   "    return total_%2(previous) + len(Store%1().records)\n")
                        .arg(i)
                        .arg(i - 1);
        }
        QFile file(root + QStringLiteral("/app/module_%1.py").arg(i));
        if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0) {
            return false;
        }
    }
    return true;
}

// The pipeline as the Analyze button runs it, and the record the window shows.
qint64 analyzeThroughThePipeline()
{
    const QUrl projectURL = QUrl::fromLocalFile(fixture->project.path());
    const auto result = QCoro::waitFor(CorvelProjectToolExecutor::runProjectTask(
        CorvelProjectTask::analyze, projectURL, {}, true, std::nullopt, true, true, nullptr, {}, fixture->helper.get()));
    if (!result || !result->ok) {
        return -1;
    }
    const auto diagnostics = fixture->store->parseDiagnostics(CorvelProjectTask::analyze, result->stdoutText, result->stderrText);
    const auto record = CorvelProjectTaskRecordValues::makeRecord(CorvelProjectTask::analyze, {}, *result,
                                                                  QDateTime::currentDateTime(), std::nullopt, diagnostics);
    return record.stdoutPreview ? record.stdoutPreview->size() : -1;
}

// The pipeline's command line with the same configuration and environment.
qint64 directJitless()
{
    return corvelBenchRunTool({fixture->node.data(), const_cast<char*>("--jitless"), fixture->pyright.data(),
                               const_cast<char*>("--project"), fixture->configuration.data(),
                               const_cast<char*>("--outputjson")},
                              fixture->environmentPointers.data());
}

qint64 directWithJit()
{
    return corvelBenchRunTool({fixture->node.data(), fixture->pyright.data(), const_cast<char*>("--project"),
                               fixture->configuration.data(), const_cast<char*>("--outputjson")},
                              fixture->environmentPointers.data());
}

// What a user's login shell would start with: only PATH and HOME.
void useCleanEnvironment()
{
    const QByteArray home = qgetenv("HOME");
    ::clearenv();
    ::setenv("PATH", "/usr/bin:/bin", 1);
    ::setenv("HOME", home.constData(), 1);
}

void BM_Pipeline(benchmark::State& state)
{
    corvelBenchTimeSide(state, analyzeThroughThePipeline, "the pipeline's analysis failed");
}
void BM_DirectJitless(benchmark::State& state)
{
    corvelBenchTimeSide(state, directJitless, "node --jitless pyright failed");
}
void BM_DirectJit(benchmark::State& state)
{
    corvelBenchTimeSide(state, directWithJit, "node pyright failed");
}

}  // namespace

int main(int argc, char** argv)
{
    useCleanEnvironment();
    QCoreApplication app(argc, argv);
    CorvelBundle::setResourceDirectory(QStringLiteral(CORVEL_BENCH_RESOURCES));
    CorvelBundledToolchain::reloadForTesting();
    Fixture data;
    fixture = &data;
    const auto node = CorvelBundledToolchain::toolPath(QStringLiteral("node"));
    const auto pyright = CorvelBundledToolchain::pyrightCommandLineScriptPath();
    if (!node || !pyright || !data.project.isValid() || !generateProject(data.project.path())) {
        std::fprintf(stderr, "no toolchain node or pyright under %s, or the project could not be made\n", CORVEL_BENCH_RESOURCES);
        return 1;
    }
    data.node = node->toLocal8Bit();
    data.pyright = pyright->toLocal8Bit();
    // The configuration the pipeline writes for each run, written once for
    // the direct runs, and the environment it starts node in.
    const auto configuration =
        CorvelProjectToolExecutor::writeAnalysisConfiguration(QUrl::fromLocalFile(data.project.path()), {});
    if (!configuration || !*configuration) {
        std::fprintf(stderr, "the analysis configuration could not be written\n");
        return 1;
    }
    data.configuration = CorvelFileURL::path(**configuration).toLocal8Bit();
    QProcessEnvironment environment = CorvelProcessEnvironment::scrubbed();
    environment.insert(QStringLiteral("PATH"), QFileInfo(*node).path());
    for (const QString& entry : environment.toStringList()) {
        data.environment.push_back(entry.toLocal8Bit());
    }
    for (QByteArray& entry : data.environment) {
        data.environmentPointers.push_back(entry.data());
    }
    data.environmentPointers.push_back(nullptr);
    data.helper = std::make_unique<CorvelExternalHelperClient>(data.project.path() + QStringLiteral("/no-helper.sock"));
    data.store = std::make_unique<CorvelProjectStore>(QUrl::fromLocalFile(data.project.path()));
    data.store->setProjectRoot(QUrl::fromLocalFile(data.project.path()));
    // Both direct runs start in the project folder, as the pipeline's child does.
    if (!QDir::setCurrent(data.project.path()) || analyzeThroughThePipeline() <= 0 || directJitless() <= 0) {
        std::fprintf(stderr, "a warm-up run failed\n");
        return 1;
    }

    benchmark::Initialize(&argc, argv);
    using Side = void (*)(benchmark::State&);
    const std::pair<const char*, Side> sides[] = {{"Analyze/pipeline (--jitless)", BM_Pipeline},
                                                  {"Analyze/node --jitless pyright", BM_DirectJitless},
                                                  {"Analyze/node pyright (JIT)", BM_DirectJit}};
    for (const auto& [name, function] : sides) {
        benchmark::RegisterBenchmark(name, function)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
    }
    CorvelBenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    CorvelProjectToolExecutor::removeAnalysisConfiguration(*configuration);

    const auto pipeline = reporter.milliseconds("Analyze/pipeline");
    const auto jitless = reporter.milliseconds("Analyze/node --jitless");
    const auto jit = reporter.milliseconds("Analyze/node pyright (JIT)");
    if (!pipeline || !jitless || !jit) {
        return 0;  // filtered out, or a side failed (reported above)
    }
    std::printf("\nanalyze of %d files: pipeline %.0f ms, node --jitless pyright %.0f ms, node pyright %.0f ms; "
                "pipeline / direct --jitless %.3fx (goal: at most 1.1x)\n",
                kModules, *pipeline, *jitless, *jit, *pipeline / *jitless);
    CorvelBench::timeRow("analyze of a 200-file project", "node pyright --jitless", *pipeline, *jitless, 1.1);
    return 0;
}
