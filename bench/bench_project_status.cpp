// The project status strip of a project window:
//  (a) Refresh of a generated 2,000-file project with a .venv through the
//      status controller, the project store and the real corvel-helper until
//      the strip shows the new snapshot, against that .venv's
//      `python -m pip list --format=json` run as a user runs it (clean
//      environment: PATH and HOME only); goal within 0.5x;
//  (b) one running flag changed and published to the strip and the open
//      Project Overview, against the same texts set on as many bare QLabels
//      in a plain window; goal within 3x.
// The helper is started from the same clean environment. Offscreen unless
// QT_QPA_PLATFORM says otherwise.
//
//   bench_project_status [google benchmark options]
#include "CorvelBenchTool.h"

#include "CorvelExternalHelperClient.h"
#include "CorvelProjectOverviewWindow.h"
#include "CorvelProjectStatusViewController.h"
#include "CorvelProjectStore.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

#include <cstdio>
#include <memory>

namespace {

// A package is 100 files: `__init__.py`, nine test modules (m = 10, 20 ... 90) and 90 plain
// modules. The last package comes out shorter, because the three files at the root count towards
// the 2,000.
constexpr int kPackages = 20;
constexpr int kModulesPerPackage = 100;  // 20 * 100 = 2,000 files

// The project a person keeps: a pyproject with dependencies, a requirements
// file, and packages of modules and tests.
bool generateProject(const QString& root)
{
    // True only if every byte was taken, so a short write fails the generation just as a file that
    // cannot be opened does.
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    // `||` stops at the first failure, and the root folder comes first because QFile creates no
    // missing folders.
    if (!QDir().mkpath(root) ||
        !write(root + QStringLiteral("/pyproject.toml"),
               "[project]\nname = \"bench\"\nversion = \"1.0\"\nrequires-python = \">=3.9\"\n"
               "dependencies = [\"pip\", \"setuptools\"]\n") ||
        !write(root + QStringLiteral("/requirements.txt"), "pip\nsetuptools\n") ||
        !write(root + QStringLiteral("/main.py"), "print('hello')\n")) {
        return false;
    }
    // Starts at the three root files written above. Packages 0 to 18 bring the count to 3 + 19 *
    // 100 = 1,903, and package 19 stops after 97 modules, at exactly 2,000.
    int files = 3;
    for (int p = 0; p < kPackages && files < 2000; ++p) {
        const QString package = root + QStringLiteral("/package_%1").arg(p);
        if (!QDir().mkpath(package)) {
            return false;
        }
        for (int m = 0; m < kModulesPerPackage && files < 2000; ++m, ++files) {
            // `arg(m)` applies to the two numbered patterns only; `__init__.py` has no placeholder
            // to fill.
            const QString name = m == 0 ? QStringLiteral("__init__.py")
                                        : (m % 10 == 0 ? QStringLiteral("test_module_%1.py") : QStringLiteral("module_%1.py")).arg(m);
            if (!write(package + u'/' + name, "import os\n\n\ndef value():\n    return os.sep\n")) {
                return false;
            }
        }
    }
    return true;
}

// What the window lends its controller for a refresh: the project store.
class BenchHost final : public CorvelProjectStatusHost {
public:
    explicit BenchHost(const QUrl& folder) : m_store(folder, false)
    {
        // Set in the constructor, so the first refresh already finds this mode in the store.
        m_store.project.interpreterMode = CorvelInterpreterMode::helperVirtualEnvironment;
    }
    CorvelProjectStore& projectStore() override { return m_store; }
    // The actions below complete at once with an empty result: a refresh needs only the store, and
    // the overrides are there to make the class concrete.
    QCoro::Task<Outcome> performActiveRunConfiguration() override { co_return Outcome{}; }
    void stopActiveRunConfiguration() override {}
    QCoro::Task<Outcome> performProjectTask(CorvelProjectTask) override { co_return Outcome{}; }
    QCoro::Task<bool> stopProjectTask() override { co_return false; }
    QCoro::Task<Outcome> openProjectDiagnostic(CorvelProjectDiagnostic) override { co_return Outcome{}; }
    void openProjectFolder() override {}
    void projectStatusDidChange() override {}
    void openProjectSettings() override {}
    void presentHelperSetup(std::optional<QString>, std::optional<QString>) override {}

private:
    CorvelProjectStore m_store;
};

// The timed functions take no arguments, so what they work on is kept in these globals. `main`
// fills them before the first call that uses them, and the pointers refer to objects that `main`
// owns.
QString g_python;
CorvelBenchCleanEnvironment* g_environment = nullptr;
CorvelProjectStatusViewController* g_controller = nullptr;
QWidget* g_bareWindow = nullptr;
QList<QLabel*> g_bareLabels;
QList<QStringList> g_texts;  // the texts of both flag states, label by label
CorvelProjectStatusState g_states[2];
// Index into both `g_states` and `g_texts`. The publish side and the label side each flip it
// before use, so successive calls alternate between the two states.
int g_turn = 0;

// Refresh until the strip shows what it read.
qint64 refreshThroughTheController()
{
    // The loop is also the context object of both connections and of the timer. They end with it
    // when the function returns, so repeated calls do not pile up handlers.
    QEventLoop loop;
    bool published = false;
    // Connected before `refresh()` is called, so that a signal sent during that call is seen too.
    QObject::connect(g_controller, &CorvelProjectStatusViewController::published, &loop, [&] { published = true; });
    QObject::connect(g_controller, &CorvelProjectStatusViewController::refreshFinished, &loop, &QEventLoop::quit);
    // Gives up after 60 seconds. A timeout leaves the loop the same way as a finished refresh, so
    // the test below tells them apart by what was published.
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    g_controller->refresh();
    loop.exec();
    // A snapshot without a virtual environment counts as a failure as well, since the comparison
    // with that environment's pip would mean nothing.
    if (!published || !g_controller->snapshot() || !g_controller->snapshot()->virtualEnvironmentExists) {
        return -1;
    }
    QCoreApplication::processEvents();  // the strip's layout and paint
    // One more than the packages, so that a refresh which found none is still positive: 2 packages
    // give 3, none gives 1, and only a failure is below zero.
    return g_controller->snapshot()->packageCount + 1;
}

qint64 pipList()
{
    // Holds the encoded path for as long as the argument list points into it. The other arguments
    // are local arrays because the list takes `char*`, not string literals.
    const QByteArray python = QFile::encodeName(g_python);
    char m[] = "-m", pip[] = "pip", list[] = "list", format[] = "--format=json";
    return corvelBenchRunTool({const_cast<char*>(python.constData()), m, pip, list, format}, g_environment->variables());
}

// One flag changes: the controller's publish hands the state to the strip
// and the open overview.
qint64 publishFlagChange()
{
    // Flips 0 and 1, so each publish differs from the one before and the views have a change to
    // show.
    g_turn ^= 1;
    const CorvelProjectStatusState& state = g_states[g_turn];
    g_controller->stripView()->setState(state);
    g_controller->overviewWindow()->setState(state);
    QCoreApplication::processEvents();
    // `processEvents` leaves deferred deletions pending at this loop level. Sending them here
    // charges each step for the objects it discards with `deleteLater` and keeps them from piling
    // up over the iterations.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 1;
}

qint64 setBareLabels()
{
    // Needs `g_texts[g_turn]` to be at least as long as `g_bareLabels`; `main` pads both lists to
    // one length before it creates the labels.
    g_turn ^= 1;
    const QStringList& texts = g_texts[g_turn];
    for (qsizetype i = 0; i < g_bareLabels.size(); ++i) {
        g_bareLabels[i]->setText(texts[i]);
    }
    QCoreApplication::processEvents();
    return 1;
}

QStringList shownTexts()
{
    // The order is fixed: labels then buttons of the strip, then the same of the overview.
    // Position is what pairs a text of one state with that of the other. Button texts count too,
    // and each becomes a bare label.
    QStringList texts;
    for (QWidget* view : {static_cast<QWidget*>(g_controller->stripView()),
                          static_cast<QWidget*>(g_controller->overviewWindow())}) {
        for (const QLabel* label : view->findChildren<QLabel*>()) {
            texts.append(label->text());
        }
        for (const QAbstractButton* button : view->findChildren<QAbstractButton*>()) {
            texts.append(button->text());
        }
    }
    return texts;
}

QStringList cleanEnvironmentList()
{
    // In the `NAME=value` form that QProcess takes, for the venv creation and the helper; the pip
    // side gets its variables from `g_environment` instead.
    return {QStringLiteral("PATH=/usr/local/bin:/usr/bin:/bin"), QStringLiteral("HOME=") + qEnvironmentVariable("HOME")};
}

}  // namespace

int main(int argc, char** argv)
{
    // Must come before the QApplication, which picks its platform plugin while it is constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    CorvelBenchCleanEnvironment environment;
    g_environment = &environment;
    QTemporaryDir runtime;
    QTemporaryDir scratch;
    if (!runtime.isValid() || !scratch.isValid()) {
        std::fprintf(stderr, "bench_project_status: no temporary folder\n");
        return 1;
    }
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Symbolic links are resolved, so the controller, the helper and pip all get the same spelling
    // of the path.
    const QString folder = QDir(scratch.path()).canonicalPath() + QStringLiteral("/project");
    std::fprintf(stderr, "generating 2,000 files and a .venv in %s\n", qPrintable(folder));
    if (!generateProject(folder)) {
        std::fprintf(stderr, "bench_project_status: cannot write the project\n");
        return 1;
    }
    QProcess venv;
    venv.setEnvironment(cleanEnvironmentList());
    venv.start(QStringLiteral("python3"), {QStringLiteral("-m"), QStringLiteral("venv"), folder + QStringLiteral("/.venv")});
    // The exit code is read only after the process has finished; a failed start or more than three
    // minutes already ends the test.
    if (!venv.waitForFinished(180000) || venv.exitCode() != 0) {
        std::fprintf(stderr, "bench_project_status: python3 -m venv failed\n");
        return 1;
    }
    g_python = folder + QStringLiteral("/.venv/bin/python");

    const QString socket = runtime.filePath(QStringLiteral("helper.sock"));
    QProcess helper;
    helper.setProgram(QString::fromUtf8(CORVEL_HELPER_EXECUTABLE));
    helper.setArguments({QStringLiteral("--socket"), socket});
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper.setEnvironment(cleanEnvironmentList());
    helper.start();
    if (!helper.waitForStarted(10000)) {
        std::fprintf(stderr, "bench_project_status: cannot start corvel-helper\n");
        return 1;
    }
    // Held by pointer so that `stopHelper` can drop the client before it ends the process it talks
    // to.
    auto client = std::make_unique<CorvelExternalHelperClient>(socket);
    bool answered = false;
    // A started process may not be listening on its socket yet, so it is asked up to 100 times
    // with 50 ms between, about 5 seconds of pauses in all.
    for (int attempt = 0; attempt < 100 && !answered; ++attempt) {
        answered = QCoro::waitFor(client->fetchStatus()).has_value();
        if (!answered) {
            QThread::msleep(50);
        }
    }
    // Client first, then a polite end with 10 seconds to comply, then a kill. The returns after
    // this point call it, so the helper does not outlive the benchmark.
    const auto stopHelper = [&] {
        client.reset();
        helper.terminate();
        if (!helper.waitForFinished(10000)) {
            helper.kill();
            helper.waitForFinished(5000);
        }
    };
    if (!answered) {
        std::fprintf(stderr, "bench_project_status: corvel-helper does not answer\n");
        stopHelper();
        return 1;
    }

    QWidget window;
    window.resize(1200, 800);
    auto* layout = new QVBoxLayout(&window);
    layout->addStretch(1);
    BenchHost host(QUrl::fromLocalFile(folder));
    auto* controller = new CorvelProjectStatusViewController(&host, *client, &window);
    layout->addWidget(controller);
    g_controller = controller;
    // Shown before the first refresh, because the strip's layout and paint belong to what is
    // timed.
    window.show();
    // Warm: the first refresh, checked to go through the helper's .venv.
    if (refreshThroughTheController() <= 0 || !controller->snapshot()->helperAvailable || pipList() <= 0) {
        std::fprintf(stderr, "bench_project_status: the warm-up refresh or pip list failed\n");
        stopHelper();
        return 1;
    }
    std::fprintf(stderr, "the snapshot: %d packages, %s\n", controller->snapshot()->packageCount,
                 qPrintable(controller->snapshot()->interpreterPath));

    // The overview has to be open from here on: `shownTexts` and `publishFlagChange` use its
    // window without a check.
    controller->openProjectOverview();
    // As the controller publishes a flag change: the snapshot it holds, by
    // its revision, and the new flags.
    g_states[0] = {controller->snapshot(), {}, 1};
    // A copy with a single flag changed, so both states share the snapshot and differ only in what
    // that flag shows.
    g_states[1] = g_states[0];
    g_states[1].flags.isInstallingProjectDependencies = true;
    // State 1 goes first and each list is prepended, so `g_texts[0]` ends up with the texts of
    // state 0. The views are left in state 0 too, which matches `g_turn`, and the first timed
    // publish is a real change.
    for (int turn : {1, 0}) {
        controller->stripView()->setState(g_states[turn]);
        controller->overviewWindow()->setState(g_states[turn]);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        g_texts.prepend(shownTexts());
    }
    // With equal texts the bare labels would have nothing to redraw, and the ratio would compare a
    // publish with no work.
    if (g_texts[0] == g_texts[1]) {
        std::fprintf(stderr, "bench_project_status: the flag changed no text\n");
        stopHelper();
        return 1;
    }
    // A section that shows a row more in one state: its label is empty in the other.
    while (g_texts[0].size() < g_texts[1].size()) {
        g_texts[0].append(QString());
    }
    // At most one of the two loops adds anything: for 40 and 42 texts the first appends two empty
    // strings and this one none.
    while (g_texts[1].size() < g_texts[0].size()) {
        g_texts[1].append(QString());
    }
    QWidget bare;
    bare.resize(1200, 800);
    auto* bareLayout = new QVBoxLayout(&bare);
    // One label for each text, starting in state 0 like the strip and the overview.
    for (const QString& text : g_texts[0]) {
        auto* label = new QLabel(text, &bare);
        bareLayout->addWidget(label);
        g_bareLabels.append(label);
    }
    bare.show();
    g_bareWindow = &bare;

    // Takes the benchmark options out of the arguments, and has to run before the benchmarks do.
    benchmark::Initialize(&argc, argv);
    // The order matters: 0 and 1 are the pair of (a), 2 and 3 the pair of (b). The units below and
    // the results at the end go by these positions.
    const CorvelBenchSide sides[] = {
        {"ProjectStatus/refresh", refreshThroughTheController, "the refresh did not publish"},
        {"ProjectStatus/pip-list", pipList, "pip list failed"},
        {"ProjectStatus/flag-publish", publishFlagChange, "the publish failed"},
        {"ProjectStatus/bare-labels", setBareLabels, "the labels failed"}};
    for (int i = 0; i < 4; ++i) {
        // The side is copied into the lambda, which runs only after this loop has ended.
        auto* registered = benchmark::RegisterBenchmark(sides[i].name, [side = sides[i]](benchmark::State& state) {
            corvelBenchTimeSide(state, side.run, side.failure);
        });
        // Wall-clock time, since the helper and pip work in processes of their own and this
        // process's CPU time would miss them.
        registered->UseRealTime();
        // The two slow sides run for at least 5 seconds each, to gather more than a few
        // iterations.
        if (i < 2) {
            registered->Unit(benchmark::kMillisecond)->MinTime(5.0);
        } else {
            registered->Unit(benchmark::kMicrosecond);
        }
    }
    CorvelBenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // Looked up by name and possibly empty, for instance when a benchmark filter left that side
    // out. A pair is printed only if both of its sides have a time.
    const auto refresh = reporter.milliseconds(sides[0].name);
    const auto pip = reporter.milliseconds(sides[1].name);
    const auto publish = reporter.milliseconds(sides[2].name);
    const auto labels = reporter.milliseconds(sides[3].name);
    if (refresh && pip) {
        // Below 1 means the refresh is faster: 100 ms against 250 ms prints 0.40x, which is within
        // the goal.
        std::printf("\n(a) refresh of a 2,000-file project with a .venv to the strip %.1f ms, pip list %.1f ms, "
                    "ratio %.2fx (goal: within 0.5x)\n",
                    *refresh, *pip, *refresh / *pip);
        CorvelBench::timeRow("project status refresh to the strip", "pip list --format=json", *refresh, *pip, 0.5);
    }
    if (publish && labels) {
        std::printf("(b) one flag change to the strip and the open overview %.3f ms, %lld bare labels %.3f ms, "
                    "ratio %.2fx (goal: within 3x)\n",
                    *publish, static_cast<long long>(g_bareLabels.size()), *labels, *publish / *labels);
        CorvelBench::timeRow("one running flag to the strip and overview", "bare QLabels", *publish, *labels, 3);
    }
    // Deleted by hand while its host and client still exist. Left to its parent window it would go
    // after both, as `window` is declared before `host`.
    delete controller;
    stopHelper();
    return 0;
}
