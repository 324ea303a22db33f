// The web editor and the notebook preview of a project window, against bare
// widgets, side by side in one run.
//
// A project folder is generated in a private temporary folder (with a
// private home, so no user setting is read or written).
//   (a) A generated 10,000-line Python file opened through the workspace
//       model into the window's web editor (CorvelACEWebView over the
//       bundle's "ace" page, the page already up), until the page's first
//       animation frame after its new session holds the text; against a bare
//       QWebEngineView over a page of the same ACE scripts whose editor is
//       handed the same text, until its next animation frame.
//       Goal: ratio <= 1.3.
//   (b) A generated 200-cell notebook opened through the workspace model
//       into the editor column's preview slot (the notebook preview), until
//       its cells are first painted, then scrolled to the end until that is
//       painted; against a bare QScrollArea of QLabels with the same texts
//       (built when the timing starts), first paint and scroll to the end.
//       Goals: first paint <= 2x, scrolled to the end <= 2x.
//
//   QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox --disable-gpu" QT_QPA_PLATFORM=offscreen
//     bench_webeditor [--runs N]
#include "CorvelACEKeyRoutingWebView.h"
#include "CorvelACEWebView.h"
#include "CorvelBundle.h"
#include "CorvelJupyterPreviewView.h"
#include "CorvelProcessMemory.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelWebEditorViews.h"
#include "CorvelWebViewHelpers.h"
#include "QelUrlUtility.h"
#include "CorvelBenchSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMainWindow>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <QCoro/QCoroTask>

#include <cstdio>
#include <vector>

namespace {

using CorvelBench::median;
using CorvelBench::waitFor;

constexpr int kLines = 10000;
constexpr int kCells = 200;
constexpr int kTimeout = 120000;

QVariant pageValue(QWebEngineView* view, const QString& source)
{
    const auto result = QCoro::waitFor(wk_run_editor_js(view, source));
    return result && *result ? **result : QVariant();
}

// Polls the page until `flag` is set (a round trip per turn, the same on both sides).
bool waitForFlag(QWebEngineView* view, const QString& flag)
{
    return waitFor([&] { return pageValue(view, QStringLiteral("window.%1 === true").arg(flag)).toBool(); }, kTimeout);
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

// A notebook of markdown and code cells, the code cells with stream output.
// Its texts, in order, are what the bare side shows.
QByteArray generateNotebook(QStringList& texts)
{
    QJsonArray cells;
    for (int i = 0; i < kCells; ++i) {
        if (i % 3 == 0) {
            const QString source = QStringLiteral("## Step %1\n\nLoad the *samples* of batch %1 and check **their sizes**.\n").arg(i);
            texts.append(source);
            cells.append(QJsonObject{{"cell_type", "markdown"}, {"metadata", QJsonObject{}}, {"source", source}});
            continue;
        }
        const QString source = QStringLiteral("values_%1 = [x * %1 for x in range(10)]\n"
                                              "total_%1 = sum(values_%1)\n"
                                              "print('batch', %1, total_%1)\n")
                                   .arg(i);
        const QString output = QStringLiteral("batch %1 %2\n").arg(i).arg(45 * i);
        texts.append(source);
        texts.append(output);
        cells.append(QJsonObject{{"cell_type", "code"},
                                 {"execution_count", i},
                                 {"metadata", QJsonObject{}},
                                 {"source", source},
                                 {"outputs", QJsonArray{QJsonObject{{"output_type", "stream"}, {"name", "stdout"}, {"text", output}}}}});
    }
    return QJsonDocument(QJsonObject{{"cells", cells}, {"metadata", QJsonObject{}}, {"nbformat", 4}, {"nbformat_minor", 5}})
        .toJson(QJsonDocument::Compact);
}

// Counts the paint events of the widgets inside `root` while it lives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* root) : m_root(root) { qApp->installEventFilter(this); }
    ~PaintCounter() override { qApp->removeEventFilter(this); }
    int paints = 0;
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && object->isWidgetType() && m_root->isAncestorOf(static_cast<QWidget*>(object))) {
            ++paints;
        }
        return false;
    }

private:
    QWidget* m_root;
};

// Until `widget` has painted once more than `before`.
bool waitForPaint(const PaintCounter& counter, int before)
{
    return waitFor([&] { return counter.paints > before; }, kTimeout);
}

void ratioLine(const char* what, double bare, double ours, double goal)
{
    std::printf("  %s: bare %.1f ms, ours %.1f ms, ratio %.2f (goal <= %.1f: %s)\n", what, bare, ours, ours / bare, goal,
                ours <= goal * bare ? "met" : "missed");
    CorvelBench::timeRow(std::string("web editor: ") + what, "a bare page", ours, bare, goal);
}

}  // namespace

int main(int argc, char** argv)
{
    // As the application's process starts.
    CorvelProcessMemory::keepFreedBlocksForReuse();
    QTemporaryDir sandbox;
    if (!sandbox.isValid()) {
        std::fprintf(stderr, "cannot create a temporary folder\n");
        return 1;
    }
    const QString root = sandbox.path();
    CorvelBench::usePrivateHome(root, {QStringLiteral("Project")});
    QApplication app(argc, argv);
    CorvelBench::useAppFolders(root);
    // Both sides of the open end at an animation frame, so each time is its
    // work rounded up to a frame of the page's clock, whose phase is the
    // chance of the moment: a median of five lands on either side of a
    // frame as it falls, one of twenty-five on the side the work decides.
    const int runs = std::max(1, CorvelBench::intOption(app.arguments(), QLatin1String("--runs"), 25));
    const QString project = root + QStringLiteral("/Project");
    const QString aceFolder = CorvelBundle::resourceDirectory() + QStringLiteral("/ace");
    QelUrlUtility::aceURL = QUrl::fromLocalFile(aceFolder);

    const QByteArray python = CorvelBench::generatePython(kLines);
    // Two files opened in turn: the page starts a session for each.
    const QStringList pythonFiles{project + QStringLiteral("/first.py"), project + QStringLiteral("/second.py")};
    for (const QString& path : pythonFiles) {
        writeFile(path, python);
    }
    QStringList notebookTexts;
    const QByteArray notebook = generateNotebook(notebookTexts);
    QStringList notebookFiles;
    for (int run = 0; run < runs; ++run) {
        notebookFiles.append(project + QStringLiteral("/notebook%1.ipynb").arg(run));
        writeFile(notebookFiles.last(), notebook);
    }

    CorvelNativeWorkspaceModel model(QUrl::fromLocalFile(project));
    waitFor([&] { return !model.isTreeReloading(); }, kTimeout);

    // (a) The window's web editor against a bare page of the same scripts.
    QMainWindow window;
    window.resize(1000, 700);
    auto* editor = new CorvelACEWebView(model);
    window.setCentralWidget(editor);
    window.show();
    if (!waitFor([&] { return editor->coordinator()->documentReady(); }, kTimeout)) {
        std::fprintf(stderr, "the editor page did not come up\n");
        return 1;
    }
    QWebEngineView* page = editor->webView();
    // The page's frame after a new session is in place.
    pageValue(page, QStringLiteral("ace.edit('editor').on('changeSession', function () {"
                                   " requestAnimationFrame(function () { window.corvelPainted = true; }); }); 1"));

    QWebEngineView bare;
    bare.resize(1000, 700);
    bare.page()->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    const QString barePage = root + QStringLiteral("/bare.html");
    writeFile(barePage, QStringLiteral("<!doctype html><html><head><meta charset='utf-8'>"
                                       "<style>html,body{margin:0;height:100%;overflow:hidden}#editor{position:absolute;inset:0}</style>"
                                       "<script src='%1/src/ace.js'></script></head><body><div id='editor'></div>"
                                       "<script>var editor = ace.edit('editor');</script></body></html>")
                            .arg(QUrl::fromLocalFile(aceFolder).toString())
                            .toUtf8());
    bare.load(QUrl::fromLocalFile(barePage));
    bare.show();
    if (!waitFor([&] { return pageValue(&bare, QStringLiteral("typeof editor === 'object'")).toBool(); }, kTimeout)) {
        std::fprintf(stderr, "the bare page did not come up\n");
        return 1;
    }
    const QString textLiteral = QString::fromUtf8(QJsonDocument(QJsonArray{QString::fromUtf8(python)}).toJson(QJsonDocument::Compact));

    std::vector<double> oursOpen;
    std::vector<double> bareOpen;
    bool oursFirst = true;
    for (int run = 0; run < runs; ++run) {
        const auto [ours, theirs] = CorvelBench::timeInTurn(
            oursFirst,
            [&] {
                pageValue(page, QStringLiteral("window.corvelPainted = false"));
                QElapsedTimer timer;
                timer.start();
                model.openFile(QUrl::fromLocalFile(pythonFiles.at(run % 2)));
                if (!waitForFlag(page, QStringLiteral("corvelPainted"))) {
                    std::fprintf(stderr, "the web editor did not paint\n");
                    std::exit(1);
                }
                return timer.nsecsElapsed() / 1e6;
            },
            [&] {
                pageValue(&bare, QStringLiteral("window.barePainted = false"));
                QElapsedTimer timer;
                timer.start();
                bare.page()->runJavaScript(QStringLiteral("editor.setSession(ace.createEditSession(%1[0], 'ace/mode/python'));"
                                                          "requestAnimationFrame(function () { window.barePainted = true; });")
                                               .arg(textLiteral));
                if (!waitForFlag(&bare, QStringLiteral("barePainted"))) {
                    std::fprintf(stderr, "the bare page did not paint\n");
                    std::exit(1);
                }
                return timer.nsecsElapsed() / 1e6;
            });
        oursOpen.push_back(ours);
        bareOpen.push_back(theirs);
    }
    if (pageValue(page, QStringLiteral("ace.edit('editor').session.getLength()")).toInt() != kLines + 1 ||
        pageValue(&bare, QStringLiteral("editor.session.getLength()")).toInt() != kLines + 1) {
        std::fprintf(stderr, "a page does not hold the whole file\n");
        return 1;
    }
    // The notebook's timings are the preview's alone.
    delete editor;
    bare.hide();

    // (b) The notebook preview in the column's preview slot against labels.
    QWidget* slot = CorvelWebEditorViews::makePreviewView(model);
    slot->resize(1000, 700);
    slot->show();
    auto* notebookView = slot->findChild<CorvelJupyterPreviewView*>();
    int loads = 0;
    QObject::connect(notebookView, &CorvelJupyterPreviewView::loaded, [&] { ++loads; });
    std::vector<double> oursFirstPaint;
    std::vector<double> oursScrolled;
    std::vector<double> bareFirstPaint;
    std::vector<double> bareScrolled;
    for (int run = 0; run < runs; ++run) {
        const auto [ours, theirs] = CorvelBench::timeInTurn(
            oursFirst,
            [&] {
                const int loadsBefore = loads;
                // Counted from the moment the loaded notebook is in place: its
                // first paint may come in the same turn of the event loop.
                auto* scroll = notebookView->findChild<QScrollArea*>(QStringLiteral("notebookScroll"));
                PaintCounter counter(scroll->viewport());
                const QMetaObject::Connection shown =
                    QObject::connect(notebookView, &CorvelJupyterPreviewView::loaded, [&] { counter.paints = 0; });
                QElapsedTimer timer;
                timer.start();
                model.openFile(QUrl::fromLocalFile(notebookFiles.at(run)));
                if (!waitFor([&] { return loads > loadsBefore; }, kTimeout) || !notebookView->document() ||
                    notebookView->document()->cells.size() != kCells || notebookView->currentState() != scroll) {
                    std::fprintf(stderr, "the notebook did not load\n");
                    std::exit(1);
                }
                QObject::disconnect(shown);
                if (!waitForPaint(counter, 0)) {
                    std::fprintf(stderr, "the notebook was not painted\n");
                    std::exit(1);
                }
                const double first = timer.nsecsElapsed() / 1e6;
                timer.restart();
                const int before = counter.paints;
                scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
                waitForPaint(counter, before);
                oursScrolled.push_back(timer.nsecsElapsed() / 1e6);
                return first;
            },
            [&] {
                QScrollArea scroll;
                scroll.resize(1000, 700);
                scroll.setWidgetResizable(true);
                PaintCounter counter(scroll.viewport());
                QElapsedTimer timer;
                timer.start();
                auto* content = new QWidget;
                auto* column = new QVBoxLayout(content);
                for (const QString& text : std::as_const(notebookTexts)) {
                    auto* label = new QLabel(text);
                    label->setWordWrap(true);
                    column->addWidget(label);
                }
                scroll.setWidget(content);
                scroll.show();
                waitForPaint(counter, 0);
                const double first = timer.nsecsElapsed() / 1e6;
                timer.restart();
                const int before = counter.paints;
                scroll.verticalScrollBar()->setValue(scroll.verticalScrollBar()->maximum());
                waitForPaint(counter, before);
                bareScrolled.push_back(timer.nsecsElapsed() / 1e6);
                return first;
            });
        oursFirstPaint.push_back(ours);
        bareFirstPaint.push_back(theirs);
    }

    std::printf("median of %d runs\n", runs);
    std::printf("(a) a %d-line file to the first frame after its text is set\n", kLines);
    ratioLine("open", median(bareOpen), median(oursOpen), 1.3);
    std::printf("(b) a %d-cell notebook\n", kCells);
    ratioLine("first paint", median(bareFirstPaint), median(oursFirstPaint), 2.0);
    ratioLine("scrolled to the end", median(bareScrolled), median(oursScrolled), 2.0);
    delete slot;
    return 0;
}
