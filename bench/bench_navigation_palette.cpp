// The navigation palette of a project window, one keystroke over 20,000
// file paths, measured side by side in one run with
//   (1) a bare loop of the same matchScore over the same items (goal:
//       the keystroke within 2x), and
//   (2) `fzf --filter` on the same list of relative paths, run as a user
//       runs it: the list on its standard input, a clean environment
//       (PATH and HOME only, no FZF_* settings) (goal: within 1x).
// A keystroke is the search field's text changing: the palette filters,
// sorts and updates its list, which draws its visible rows. Four queries:
// a prefix of file names, a substring of file names, characters in order
// in the paths, and one that matches nothing. Each keystroke alternates
// between the query and the query with a trailing space (the same match,
// all the work again).
//
// The sides take turns (which goes first alternates), so a change in the
// machine's load reaches both; each figure is the median of its turns.
//
//   bench_navigation_palette [--rounds N]   (default 300; fzf runs a tenth as often)
//
// Everything is written to a private temporary folder (the process's home
// and XDG folders too) and removed afterwards; the palette is drawn on the
// offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include "CorvelBenchSupport.h"
#include "CorvelBenchTool.h"
#include "CorvelInk.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelNavigationPalette.h"
#include "CorvelNavigationPaletteModel.h"
#include "CorvelThemeManager.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>


namespace {

constexpr int kPackages = 40;
constexpr int kModules = 10;
constexpr int kFilesPerModule = 50;  // 20,000 paths

struct Query {
    const char* name;
    const char* text;
};
const Query kQueries[] = {
    {"prefix", "file_4"},
    {"substring", "le_42"},
    {"inOrder", "p12m3f4"},
    {"noMatch", "zqx"},
};

struct Bench {
    QString root;
    QString listPath;
    std::unique_ptr<CorvelNativeWorkspaceModel> model;
    std::unique_ptr<CorvelNavigationPalette> palette;
    CorvelBenchCleanEnvironment environment;  // fzf as a user's shell starts it
    int turn = 0;
};

Bench* g_bench = nullptr;

QStringList generatedPaths()
{
    static const char* const kinds[] = {".py", ".py", ".py", ".txt", ".json"};
    QStringList paths;
    for (int p = 0; p < kPackages; ++p) {
        for (int m = 0; m < kModules; ++m) {
            for (int f = 0; f < kFilesPerModule; ++f) {
                paths.append(QStringLiteral("package_%1/module_%2/file_%3%4").arg(p).arg(m).arg(f).arg(
                    QLatin1String(kinds[f % 5])));
            }
        }
    }
    return paths;
}

// One keystroke through the palette: the field's text changes, the list
// is filtered, sorted and drawn. The rows matched.
qint64 paletteKeystroke(const Query& query)
{
    Bench& bench = *g_bench;
    QString text = QString::fromLatin1(query.text);
    if (bench.turn++ % 2) {
        text += u' ';
    }
    bench.palette->searchField()->setText(text);
    // The palette's window draws what changed: the field, the count and
    // the list's visible rows.
    QCoreApplication::sendPostedEvents();
    return bench.palette->paletteModel().filteredCount() + 1;  // a query matching nothing is no failure
}

// The same matchScore over the same items, nothing else.
qint64 bareLoop(const Query& query)
{
    const auto prepared = CorvelNavigationPaletteModel::PreparedQuery::prepare(QString::fromLatin1(query.text));
    qint64 matched = 0;
    for (const CorvelNavigationPaletteItem& item : g_bench->palette->paletteModel().items()) {
        if (CorvelNavigationPaletteModel::matchScore(item, prepared)) {
            ++matched;
        }
    }
    return matched + 1;
}

// fzf --filter QUERY < list, its output read to the end (fzf exits 1
// when nothing matched).
qint64 fzfFilter(const Query& query)
{
    Bench& bench = *g_bench;
    std::string filter = std::string("--filter=") + query.text;
    char fzf[] = "fzf";
    const QByteArray list = QFile::encodeName(bench.listPath);
    const qint64 read = corvelBenchRunTool({fzf, filter.data()}, bench.environment.variables(), list.constData(), 1);
    return read < 0 ? -1 : read + 1;
}

// Milliseconds one call of `side` takes; negative when it failed.
double timed(qint64 (*side)(const Query&), const Query& query)
{
    QElapsedTimer timer;
    timer.start();
    const qint64 produced = side(query);
    const double milliseconds = double(timer.nsecsElapsed()) / 1e6;
    return produced > 0 ? milliseconds : -1;
}

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!home.isValid()) {
        return 1;
    }
    CorvelBench::usePrivateHome(home.path(), {QStringLiteral("project")});
    QApplication app(argc, argv);
    Bench bench;
    g_bench = &bench;

    // The project folder is empty: the palette's own walk finds nothing,
    // then it is given the 20,000 generated paths as file mode makes items.
    bench.root = home.filePath(QStringLiteral("project"));
    const QStringList paths = generatedPaths();
    bench.listPath = home.filePath(QStringLiteral("paths.txt"));
    QFile list(bench.listPath);
    if (!list.open(QIODevice::WriteOnly) || list.write((paths.join(u'\n') + u'\n').toUtf8()) <= 0) {
        std::fprintf(stderr, "cannot write the path list\n");
        return 1;
    }
    list.close();
    QList<QUrl> urls;
    urls.reserve(paths.size());
    for (const QString& path : paths) {
        urls.append(QUrl::fromLocalFile(bench.root + u'/' + path));
    }

    bench.model = std::make_unique<CorvelNativeWorkspaceModel>(QUrl::fromLocalFile(bench.root));
    bench.palette = std::make_unique<CorvelNavigationPalette>(*bench.model, CorvelNavigationPaletteMode::file,
                                                              CorvelInk{CorvelThemeManager::shared().palette()});
    bench.palette->show();
    while (bench.palette->paletteModel().loading()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    bench.palette->paletteModel().setFileItems(urls);
    std::fprintf(stderr, "%lld paths\n", static_cast<long long>(bench.palette->paletteModel().items().size()));

    // Warm-up: every side once.
    for (const Query& query : kQueries) {
        if (paletteKeystroke(query) <= 0 || bareLoop(query) <= 0 || fzfFilter(query) <= 0) {
            std::fprintf(stderr, "a warm-up run failed (is fzf installed?)\n");
            return 1;
        }
    }

    const int rounds = std::max(10, CorvelBench::intOption(app.arguments(), QLatin1String("--rounds"), 300));
    std::printf("\n");
    for (const Query& query : kQueries) {
        std::vector<double> ours;
        std::vector<double> loop;
        std::vector<double> fzf;
        bool oursFirst = true;
        for (int round = 0; round < rounds; ++round) {
            const auto [keystroke, bare] = CorvelBench::timeInTurn(
                oursFirst, [&] { return timed(paletteKeystroke, query); }, [&] { return timed(bareLoop, query); });
            ours.push_back(keystroke);
            loop.push_back(bare);
            if (round % 10 == 0) {
                fzf.push_back(timed(fzfFilter, query));
            }
        }
        const auto failed = [](const std::vector<double>& times) {
            return std::any_of(times.begin(), times.end(), [](double t) { return t < 0; });
        };
        if (failed(ours) || failed(loop) || failed(fzf)) {
            std::fprintf(stderr, "%s: a run failed\n", query.name);
            return 1;
        }
        const double a = CorvelBench::median(ours);
        const double b = CorvelBench::median(loop);
        const double c = CorvelBench::median(fzf);
        std::printf("%-9s \"%s\" over 20,000 paths: keystroke %.2f ms, bare matchScore loop %.2f ms (%.2fx, goal "
                    "within 2x), fzf --filter %.2f ms (%.2fx, goal within 1x)\n",
                    query.name, query.text, a, b, a / b, c, a / c);
        CorvelBench::timeRow(std::string("palette keystroke, ") + query.name, "fzf --filter", a, c, 1);
        std::fflush(stdout);
    }
    bench.palette.reset();
    return 0;
}
