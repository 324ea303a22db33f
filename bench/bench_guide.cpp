// The guide book, measured side by side in one run:
//   (a) each keystroke of a three-word query typed into the "Learn" window's
//       search field over a generated book of 500 chapters (10 MB): the
//       loader filters and the chapter list is redrawn; against
//       `grep -rliF` of the token being typed over the same files, run as a
//       user runs it (a clean environment: PATH and HOME only). Medians;
//       goal: the keystroke within 0.2x.
//   (b) `show_guide_window` in a fresh process until the first chapter has
//       been drawn, against a bare QWebEngineView in a fresh process loading
//       that chapter already rendered to HTML (same styles) until drawn.
//       Both count from the call to the second animation frame after the
//       content is in the page. Medians; goal: within 1.5x.
//
//   bench_guide [--rounds N]   (default 5 rounds of the query, 7 of each start)
//
// Everything is written to a private temporary folder (the process's home
// and XDG folders too) and removed afterwards.
#include "CorvelBenchSupport.h"
#include "CorvelBenchTool.h"

#include "CorvelBundle.h"
#include "CorvelFileManager.h"
#include "CorvelWebViewHelpers.h"
#include "KoLogger.h"
#include "QXLoader.h"
#include "ZVKGuide.h"
#include "ZVKGuideMarkdownView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

constexpr int kChapters = 500;
constexpr int kChapterBytes = 20 * 1024;
const char* const kQuery = "print loop function";

// Words of a generated chapter: a fixed vocabulary of made-up words, with
// the query's words in some chapters only.
QStringList vocabulary()
{
    QStringList words;
    const char* const syllables[] = {"ka", "lo", "mi", "ne", "su", "ta", "ri", "po", "de", "va", "xe", "zu"};
    for (int a = 0; a < 12; ++a) {
        for (int b = 0; b < 12; ++b) {
            for (int c = 0; c < 12; ++c) {
                words.append(QLatin1String(syllables[a]) + QLatin1String(syllables[b]) + QLatin1String(syllables[c]));
            }
        }
    }
    return words;
}

bool writeBook(const QString& folder)
{
    QDir().mkpath(folder);
    const QStringList words = vocabulary();
    QRandomGenerator random(42);
    for (int chapter = 1; chapter <= kChapters; ++chapter) {
        QString text = QStringLiteral("# Chapter %1 of the generated book\n\n").arg(chapter);
        while (text.size() < kChapterBytes) {
            for (int w = 0; w < 12; ++w) {
                text += words[random.bounded(int(words.size()))] + u' ';
            }
            if (chapter % 3 == 0 && random.bounded(40) == 0) {
                text += QStringLiteral("print ");
            }
            if (chapter % 5 == 0 && random.bounded(40) == 0) {
                text += QStringLiteral("loops ");
            }
            if (chapter % 7 == 0 && random.bounded(40) == 0) {
                text += QStringLiteral("functions ");
            }
            text += QStringLiteral(".\n\n");
        }
        QFile file(folder + QStringLiteral("/Chapter%1.md").arg(chapter));
        if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) <= 0) {
            return false;
        }
    }
    return true;
}

// (a) One keystroke: the field's text, the list filtered and drawn.
double keystroke(QLineEdit* field, QListWidget* list, const QString& text)
{
    QElapsedTimer clock;
    clock.start();
    field->setText(text);
    list->viewport()->repaint();
    return clock.nsecsElapsed() / 1e6;
}

double grepToken(CorvelBenchCleanEnvironment& environment, const QString& token, const QString& folder)
{
    const QByteArray needle = token.toUtf8();
    const QByteArray path = QFile::encodeName(folder);
    QElapsedTimer clock;
    clock.start();
    const qint64 read = corvelBenchRunTool({const_cast<char*>("grep"), const_cast<char*>("-rliF"),
                                            const_cast<char*>(needle.constData()), const_cast<char*>(path.constData())},
                                           environment.variables(), nullptr, 1);
    return read < 0 ? -1 : clock.nsecsElapsed() / 1e6;
}

// (b) In a child process: milliseconds from the call until drawn, on stdout.
int childGuide()
{
    QElapsedTimer clock;
    bool painted = false;
    const bool trace = qEnvironmentVariableIsSet("CORVEL_BENCH_TRACE");
    ALog.setObserver([&](const KoLogEntry& entry) {
        if (trace) {
            std::fprintf(stderr, "%8.1f ms %s\n", clock.nsecsElapsed() / 1e6, qPrintable(entry.message));
        }
        if (entry.message.startsWith(QLatin1String("WKLOG rendered "))) {
            painted = true;
        }
    });
    clock.start();
    ZVKGuide::show_guide_window();
    if (!CorvelBench::waitFor([&] { return painted; }, 60000)) {
        return 1;
    }
    std::printf("%.3f\n", clock.nsecsElapsed() / 1e6);
    return 0;
}

class PaintedPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;
    bool painted = false;

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int, const QString&) override
    {
        painted = painted || message == QLatin1String("painted");
    }
};

int childBare(const QString& html)
{
    QElapsedTimer clock;
    clock.start();
    QWebEngineView view;
    auto* page = new PaintedPage(&view);
    view.setPage(page);
    view.resize(700, 600);
    view.show();
    view.load(QUrl::fromLocalFile(html));
    if (!CorvelBench::waitFor([&] { return page->painted; }, 60000)) {
        return 1;
    }
    std::printf("%.3f\n", clock.nsecsElapsed() / 1e6);
    return 0;
}

double runChild(const QString& mode, const QString& argument)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {mode, argument});
    if (!child.waitForFinished(120000) || child.exitCode() != 0) {
        return -1;
    }
    return child.readAllStandardOutput().trimmed().toDouble();
}

// The first chapter rendered by the guide page itself, as a plain page with
// the same styles, for the bare side.
bool writeBarePage(const QString& bundle, const QString& folder)
{
    QWebEngineView view;
    view.resize(700, 600);
    view.show();
    const QString markdown = bundle + QStringLiteral("/Guide/Chapter1.md");
    const QString copy = folder + QStringLiteral("/Markdown");
    if (!CorvelFileManager::copyItem(bundle + QStringLiteral("/Markdown"), copy)) {
        return false;
    }
    QDir().mkpath(copy + QStringLiteral("/content"));
    if (!CorvelFileManager::copyItem(markdown, copy + QStringLiteral("/content/Chapter1.md"))) {
        return false;
    }
    bool loaded = false;
    bool loadOk = false;
    QObject::connect(&view, &QWebEngineView::loadFinished, [&](bool ok) {
        loaded = true;
        loadOk = ok;
    });
    view.load(QUrl::fromLocalFile(copy + QStringLiteral("/indexmd.html")));
    if (!CorvelBench::waitFor([&] { return loaded; }, 30000) || !loadOk) {
        std::fprintf(stderr, "the guide page did not load\n");
        return false;
    }
    view.page()->runJavaScript(QStringLiteral("md_helper.load_content_file('Chapter1.md')"));
    // One question at a time, each answered before the next: an answer still
    // due when the view goes is delivered by the page's destructor, after the
    // locals it would write to.
    QString body;
    const bool rendered = CorvelBench::waitFor(
        [&] {
            const auto value =
                QCoro::waitFor(wk_run_editor_js(&view, QStringLiteral("document.getElementById('content').innerHTML")));
            body = value && *value ? (*value)->toString() : QString();
            return body.contains(QLatin1String("<h1"));
        },
        30000);
    if (!rendered) {
        return false;
    }
    const QString page = QStringLiteral(
                             "<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
                             "<link rel=\"stylesheet\" href=\"Markdown/vendor/highlight-light.css\">"
                             "<link rel=\"stylesheet\" href=\"Markdown/md.css\">"
                             "<style>body { margin: 18px; font: 1rem system-ui; line-height: 1.5; }</style></head>"
                             "<body><main id=\"content\">%1</main><script>requestAnimationFrame(function () {"
                             " requestAnimationFrame(function () { console.log('painted'); }); });</script>"
                             "</body></html>")
                             .arg(body);
    QFile file(folder + QStringLiteral("/bare.html"));
    return file.open(QIODevice::WriteOnly) && file.write(page.toUtf8()) > 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!home.isValid()) {
        return 1;
    }
    const bool child = argc == 3 && (std::string(argv[1]) == "--guide" || std::string(argv[1]) == "--bare");
    if (!child) {
        CorvelBench::usePrivateHome(home.path(), {QStringLiteral("bundle")});
    } else if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const QString realBundle = CorvelBundle::resourceDirectory();
    if (child) {
        const QString mode = app.arguments().at(1);
        if (mode == QLatin1String("--guide")) {
            return childGuide();
        }
        return childBare(app.arguments().at(2));
    }

    // (a) The generated book in a bundle of its own.
    const QString bundle = home.filePath(QStringLiteral("bundle"));
    if (!CorvelFileManager::copyItem(realBundle + QStringLiteral("/Markdown"), bundle + QStringLiteral("/Markdown")) ||
        !writeBook(bundle + QStringLiteral("/Guide"))) {
        std::fprintf(stderr, "cannot write the book (is the build's bundle there?)\n");
        return 1;
    }
    CorvelBundle::setResourceDirectory(bundle);
    QElapsedTimer loading;
    loading.start();
    ZVKGuide::show_guide_window();
    const double loadMs = loading.nsecsElapsed() / 1e6;
    ZVKGuideWindowController* window = ZVKGuide::existing()->pref_wc();
    QLineEdit* field = window->searchItemObj();
    QListWidget* list = window->contentViewController()->sidebar();
    if (QXLoader::shared().loaded_chapters().size() != kChapters) {
        std::fprintf(stderr, "the book has %lld chapters\n",
                     static_cast<long long>(QXLoader::shared().loaded_chapters().size()));
        return 1;
    }
    CorvelBench::settle();
    std::fprintf(stderr, "500 chapters read and the window shown in %.0f ms\n", loadMs);

    const int rounds = std::max(1, CorvelBench::intOption(app.arguments(), QLatin1String("--rounds"), 5));
    CorvelBenchCleanEnvironment environment;
    const QString query = QString::fromLatin1(kQuery);
    const QString guideFolder = bundle + QStringLiteral("/Guide");
    std::vector<double> ours;
    std::vector<double> grep;
    bool oursFirst = true;
    qsizetype matched = 0;
    for (int round = 0; round < rounds; ++round) {
        field->clear();
        for (qsizetype length = 1; length <= query.size(); ++length) {
            const QString typed = query.left(length);
            const QStringList tokens = typed.split(u' ', Qt::SkipEmptyParts);
            const auto [keyMs, grepMs] = CorvelBench::timeInTurn(
                oursFirst, [&] { return keystroke(field, list, typed); },
                [&] { return grepToken(environment, tokens.last(), guideFolder); });
            if (grepMs < 0) {
                std::fprintf(stderr, "grep failed\n");
                return 1;
            }
            ours.push_back(keyMs);
            grep.push_back(grepMs);
            matched = list->count();
        }
    }
    const double a = CorvelBench::median(ours);
    const double b = CorvelBench::median(grep);
    std::printf("\n(a) \"%s\" typed over 500 chapters (10 MB): keystroke %.2f ms (median of %zu), grep -rliF %.2f ms: "
                "%.3fx (goal within 0.2x); %lld chapters match the whole query\n",
                kQuery, a, ours.size(), b, a / b, static_cast<long long>(matched));
    CorvelBench::timeRow("guide search keystroke over 500 chapters", "grep -rliF", a, b, 0.2);
    std::fflush(stdout);
    window->close();

    // (b) Fresh processes: the guide of the shipped book, and the bare view.
    if (!writeBarePage(realBundle, home.path())) {
        std::fprintf(stderr, "cannot render the bare page\n");
        return 1;
    }
    const int starts = std::max(3, CorvelBench::intOption(app.arguments(), QLatin1String("--starts"), 7));
    std::vector<double> guide;
    std::vector<double> bare;
    for (int round = 0; round < starts; ++round) {
        const auto [g, v] = CorvelBench::timeInTurn(
            oursFirst, [&] { return runChild(QStringLiteral("--guide"), QStringLiteral("-")); },
            [&] { return runChild(QStringLiteral("--bare"), home.filePath(QStringLiteral("bare.html"))); });
        if (g < 0 || v < 0) {
            std::fprintf(stderr, "a start failed\n");
            return 1;
        }
        guide.push_back(g);
        bare.push_back(v);
    }
    const double c = CorvelBench::median(guide);
    const double d = CorvelBench::median(bare);
    std::printf("(b) show_guide_window to the first chapter drawn %.1f ms, bare QWebEngineView with the chapter as "
                "HTML %.1f ms (medians of %d fresh processes): %.2fx (goal within 1.5x)\n",
                c, d, starts, c / d);
    CorvelBench::timeRow("guide window to the first chapter drawn", "a bare QWebEngineView of the chapter", c, d, 1.5);
    return 0;
}
