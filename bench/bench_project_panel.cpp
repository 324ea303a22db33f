// The project panel of a project window, measured side by side with a bare
// Qt view and with `find`, in one run:
//   (a) a search keystroke over a generated 20,000-file project: the model's
//       search text changes, the panel filters and flattens the tree and
//       draws its rows; against a QListView over a QSortFilterProxyModel of
//       the same 20,000 paths, its fixed-string filter changed and drawn.
//       Each keystroke alternates between "file_4" and "file_42".
//   (b) opening a node_modules of 5,000 packages of 10 files each: the
//       click lists it (two levels) and its rows are drawn; against
//       `find <node_modules> -maxdepth 2`. Between openings the collapse
//       token makes the panel forget the listing (not timed).
//
//   bench_project_panel [google benchmark options]
//
// Both projects are generated in a private temporary folder (the process's
// home and XDG folders too) and removed afterwards; the views are drawn on
// the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include "CorvelBenchProject.h"
#include "CorvelBenchRatio.h"
#include "CorvelBenchTool.h"
#include "CorvelInk.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelProjectPanel.h"
#include "CorvelThemeManager.h"

#include <QApplication>
#include <QListView>
#include <QSortFilterProxyModel>
#include <QStringListModel>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int kNodePackages = 5000;
constexpr int kFilesPerNodePackage = 10;
const QSize kViewSize(320, 700);
const QString kKeystrokes[] = {QStringLiteral("file_4"), QStringLiteral("file_42")};

struct Bench {
    QString treeProject;
    QString nodeProject;
    std::unique_ptr<CorvelNativeWorkspaceModel> treeModel;
    std::unique_ptr<CorvelProjectPanel> treePanel;
    std::unique_ptr<QStringListModel> paths;
    std::unique_ptr<QSortFilterProxyModel> proxy;
    std::unique_ptr<QListView> list;
    std::unique_ptr<CorvelNativeWorkspaceModel> nodeModel;
    std::unique_ptr<CorvelProjectPanel> nodePanel;
    int keystroke = 0;
    int proxyKeystroke = 0;
};

Bench* g_bench = nullptr;

bool generateNodeModules(const QString& project)
{
    for (int p = 0; p < kNodePackages; ++p) {
        const QString folder = QStringLiteral("%1/node_modules/package-%2").arg(project).arg(p);
        if (!QDir().mkpath(folder)) {
            return false;
        }
        for (int f = 0; f < kFilesPerNodePackage; ++f) {
            QFile file(QStringLiteral("%1/file%2.js").arg(folder).arg(f));
            if (!file.open(QIODevice::WriteOnly) || file.write("x\n") != 2) {
                return false;
            }
        }
    }
    QFile main(project + QStringLiteral("/main.py"));
    return main.open(QIODevice::WriteOnly) && main.write("x = 1\n") == 6;
}

std::unique_ptr<CorvelNativeWorkspaceModel> openModel(const QString& project)
{
    auto model = std::make_unique<CorvelNativeWorkspaceModel>(QUrl::fromLocalFile(project));
    while (model->isTreeReloading() || model->tree().roots.isEmpty()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return model;
}

// Draws what is due now: the layout the change asked for, then the rows.
void draw(QAbstractItemView* view)
{
    QCoreApplication::sendPostedEvents();
    view->viewport()->repaint();
}

qint64 panelKeystroke()
{
    Bench& bench = *g_bench;
    const QString text = kKeystrokes[bench.keystroke++ % 2];
    bench.treeModel->updateTree([&text](CorvelWorkspaceTreeState& tree) { tree.searchText = text; });
    draw(bench.treePanel->listView());
    return bench.treePanel->rows().size();
}

qint64 proxyKeystroke()
{
    Bench& bench = *g_bench;
    bench.proxy->setFilterFixedString(kKeystrokes[bench.proxyKeystroke++ % 2]);
    draw(bench.list.get());
    return bench.proxy->rowCount();
}

qint64 openNodeModules()
{
    Bench& bench = *g_bench;
    CorvelProjectPanel& panel = *bench.nodePanel;
    const QString folder = bench.nodeProject + QStringLiteral("/node_modules");
    for (const CorvelProjectPanel::Row& row : panel.rows()) {
        if (row.kind == CorvelProjectPanel::Row::Kind::node && row.node.path == folder) {
            const CorvelFileNode node = row.node;
            panel.activate(node, row.isOpen);
            draw(panel.listView());
            return panel.rows().size();
        }
    }
    return -1;
}

qint64 findNodeModules()
{
    const QByteArray folder = QFile::encodeName(g_bench->nodeProject + QStringLiteral("/node_modules"));
    char find[] = "find";
    char depth[] = "-maxdepth";
    char two[] = "2";
    return corvelBenchRunTool({find, const_cast<char*>(folder.constData()), depth, two});
}

void forgetNodeModules()
{
    g_bench->nodeModel->updateTree([](CorvelWorkspaceTreeState& tree) { ++tree.treeCollapseToken; });
}

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!home.isValid()) {
        return 1;
    }
    // The model keeps its settings and history under the user's folders:
    // private ones, removed with the run.
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        qputenv(name, QFile::encodeName(home.path() + u'/' + QString::fromLatin1(name)));
        QDir().mkpath(home.path() + u'/' + QString::fromLatin1(name));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    Bench bench;
    g_bench = &bench;
    bench.treeProject = home.filePath(QStringLiteral("tree"));
    bench.nodeProject = home.filePath(QStringLiteral("node"));
    QStringList paths;
    std::fprintf(stderr, "generating %d files and a node_modules of %d packages in %s\n", CorvelBenchProject::files,
                 kNodePackages, qPrintable(home.path()));
    if (!CorvelBenchProject::generate(bench.treeProject, &paths) || !generateNodeModules(bench.nodeProject)) {
        std::fprintf(stderr, "cannot write the test projects\n");
        return 1;
    }

    const CorvelInk ink{CorvelThemeManager::shared().palette()};
    bench.treeModel = openModel(bench.treeProject);
    bench.treePanel = std::make_unique<CorvelProjectPanel>(*bench.treeModel, ink);
    bench.treePanel->resize(kViewSize);
    bench.treePanel->show();

    bench.paths = std::make_unique<QStringListModel>(paths);
    bench.proxy = std::make_unique<QSortFilterProxyModel>();
    bench.proxy->setSourceModel(bench.paths.get());
    bench.proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    bench.list = std::make_unique<QListView>();
    bench.list->setUniformItemSizes(true);  // as the panel's rows are
    bench.list->setModel(bench.proxy.get());
    bench.list->resize(kViewSize);
    bench.list->show();

    bench.nodeModel = openModel(bench.nodeProject);
    bench.nodePanel = std::make_unique<CorvelProjectPanel>(*bench.nodeModel, ink);
    bench.nodePanel->resize(kViewSize);
    bench.nodePanel->show();

    // Warm-up: both sides once, the folders in the dentry cache.
    if (panelKeystroke() <= 0 || proxyKeystroke() <= 0 || openNodeModules() <= kNodePackages ||
        findNodeModules() <= 0) {
        std::fprintf(stderr, "a warm-up run failed\n");
        return 1;
    }
    forgetNodeModules();

    int benchmarkArgc = argc;
    benchmark::Initialize(&benchmarkArgc, argv);
    const auto add = [](const char* name, qint64 (*side)(), const char* failure, void (*between)()) {
        benchmark::RegisterBenchmark(name, [=](benchmark::State& state) { corvelBenchTimeSide(state, side, failure, between); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    };
    add("ProjectPanel/searchKeystroke", panelKeystroke, "the panel drew no rows", nullptr);
    add("ProjectPanel/proxyKeystroke", proxyKeystroke, "the proxy kept no rows", nullptr);
    add("ProjectPanel/openNodeModules", openNodeModules, "node_modules did not open", forgetNodeModules);
    add("ProjectPanel/findNodeModules", findNodeModules, "find failed", nullptr);
    CorvelBenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto ratio = [&](const char* what, const char* ours, const char* theirs, const char* theirName, double goal) {
        const auto a = reporter.milliseconds(ours);
        const auto b = reporter.milliseconds(theirs);
        if (a && b) {
            std::printf("%s: panel %.2f ms, %s %.2f ms, ratio %.2fx (goal: within %.0fx)\n", what, *a, theirName, *b,
                        *a / *b, goal);
            CorvelBench::timeRow(std::string("project panel ") + what, theirName, *a, *b, goal);
        }
    };
    std::printf("\n");
    ratio("search keystroke over 20,000 files", "ProjectPanel/searchKeystroke", "ProjectPanel/proxyKeystroke",
          "QListView over QSortFilterProxyModel", 2);
    ratio("opening node_modules (5,000 packages x 10 files)", "ProjectPanel/openNodeModules",
          "ProjectPanel/findNodeModules", "find -maxdepth 2", 3);
    bench.treePanel.reset();
    bench.nodePanel.reset();
    return 0;
}
