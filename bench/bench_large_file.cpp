// Opening a 200 MB file in large-file mode and showing its last page,
// measured side by side with `tail -n 1000` on the same file in one run.
//
// The editor shows the end of a file in two steps, and both are timed:
//  - the last page's text, read back from the end of the file on a worker and
//    put in the editor's text view, scrolled to its end and painted
//    (what the user sees first: the goal row); the worker's part alone is
//    printed too;
//  - its line numbers, which the gutter shows when the worker has indexed
//    the whole file and numbered that same page (the worker's calls, from
//    opening the file to the numbered page).
// For reference, the floor of the first step: the same page's text, already
// read, set in a bare QPlainTextEdit of the same size and font, scrolled to
// its end and painted (`tail` lays nothing out and paints nothing).
//
//   bench_large_file [--file PATH] [google benchmark options]
//
// Without --file, a 200 MB file of source-like lines is generated in a
// private temporary folder (and removed afterwards). Both sides read the
// file from the page cache: one warm-up pass of each runs before timing.
#include "CorvelBenchRatio.h"
#include "CorvelBenchSupport.h"
#include "CorvelBenchTool.h"
#include "CorvelLargeFileDocument.h"
#include "CorvelNativeCodeTextView.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr qint64 kFileBytes = 200LL * 1000 * 1000;

QString g_path;
CorvelNativeCodeTextView* g_view = nullptr;

// Counts the paints of the view's viewport: a turn that painted nothing
// showed nothing.
class PaintCount : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return QObject::eventFilter(watched, event);
    }
};
PaintCount* g_paints = nullptr;

// Lines of 20 to 120 bytes that look like code, from a fixed seed.
bool generate(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    quint64 state = 0x9E3779B97F4A7C15ULL;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    static const char* const words[] = {"def ", "return ", "self.", "value", " = ", "(", ")", "items", ", ", "for ",
                                        " in ", "if ", "None", "print", "x", "_total", "+ 1", "[i]", "\"text\"", "# note"};
    QByteArray chunk;
    qint64 written = 0;
    while (written < kFileBytes) {
        chunk.clear();
        while (chunk.size() < 8 * 1024 * 1024) {
            const int length = 20 + int(next() % 100);
            QByteArray line(int(next() % 4) * 4, ' ');
            while (line.size() < length) {
                line += words[next() % (sizeof(words) / sizeof(words[0]))];
            }
            line += '\n';
            chunk += line;
        }
        const qint64 take = std::min<qint64>(chunk.size(), kFileBytes - written);
        if (file.write(chunk.constData(), take) != take) {
            return false;
        }
        written += take;
    }
    return file.flush();
}

// What the editor's worker does before the view shows a file's end: open
// it and cut its last page from the bytes read back from the end.
qint64 showLastPageText()
{
    const auto end = CorvelLargeFileDocument::lastPage(QUrl::fromLocalFile(g_path));
    return end ? end->page.text.size() : -1;
}

// The same on a worker, as the editor runs it, then the page in the
// editor's text view, scrolled to its end and painted.
qint64 showLastPageInTheView()
{
    QFuture<CorvelLargeFileDocument::Result<CorvelLargeFileDocument::EndPage>> reading =
        QtConcurrent::run([] { return CorvelLargeFileDocument::lastPage(QUrl::fromLocalFile(g_path)); });
    const auto end = reading.result();
    if (!end) {
        return -1;
    }
    // The editor's steps: the text in (a large file's page, laid out without
    // the optional shaping), the font applied, then straight to the end with
    // the viewport's updates held (the caret follows in a later turn, after
    // the paint), and the visible lines painted.
    g_view->setPlainShaping(true);
    g_view->loadText(end->page.text);
    g_view->applyFont(g_view->font(), Qt::white);
    g_view->viewport()->setUpdatesEnabled(false);
    g_view->verticalScrollBar()->setValue(g_view->verticalScrollBar()->maximum());
    g_view->horizontalScrollBar()->setValue(0);
    g_view->viewport()->setUpdatesEnabled(true);
    const int paintsBefore = g_paints->paints;
    g_view->viewport()->repaint();
    return g_paints->paints > paintsBefore ? g_view->textLength() : -1;
}

// What it does before the gutter numbers that page: the same, then index the
// whole file and number the page.
qint64 showLastPageNumbered()
{
    const QUrl url = QUrl::fromLocalFile(g_path);
    const auto end = CorvelLargeFileDocument::lastPage(url);
    if (!end) {
        return -1;
    }
    const auto document = CorvelLargeFileDocument::open(url);
    if (!document) {
        return -1;
    }
    const auto page = (*document)->numbered(*end);
    return page && page->startLine > 1 ? page->text.size() : -1;
}

// For reference, the floor under the view's side: the same page's text,
// already read, in a bare QPlainTextEdit of the same size and font, scrolled
// to its end and painted.
QPlainTextEdit* g_bareView = nullptr;
PaintCount* g_barePaints = nullptr;
QString g_pageText;

qint64 showPageInABareView()
{
    g_bareView->setPlainText(g_pageText);
    g_bareView->verticalScrollBar()->setValue(g_bareView->verticalScrollBar()->maximum());
    const int paintsBefore = g_barePaints->paints;
    g_bareView->viewport()->repaint();
    return g_barePaints->paints > paintsBefore ? g_bareView->document()->characterCount() : -1;
}

// `tail -n 1000 FILE`, its output read to the end through a pipe.
qint64 runTail()
{
    const QByteArray path = QFile::encodeName(g_path);
    char tail[] = "tail", n[] = "-n", count[] = "1000";
    return corvelBenchRunTool({tail, n, count, const_cast<char*>(path.constData())});
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    CorvelNativeCodeTextView view;
    view.resize(1200, 800);
    view.show();
    if (!CorvelBench::waitExposed(view)) {
        std::fprintf(stderr, "the view's window was never exposed\n");
        return 1;
    }
    g_view = &view;
    PaintCount paints;
    view.viewport()->installEventFilter(&paints);
    g_paints = &paints;
    QStringList args = app.arguments();
    const qsizetype fileArg = args.indexOf(QStringLiteral("--file"));

    QTemporaryDir folder;
    if (fileArg > 0 && fileArg + 1 < args.size()) {
        g_path = args.at(fileArg + 1);
    } else {
        g_path = folder.filePath(QStringLiteral("large.py"));
        std::fprintf(stderr, "generating %lld bytes in %s\n", static_cast<long long>(kFileBytes), qPrintable(g_path));
        if (!folder.isValid() || !generate(g_path)) {
            std::fprintf(stderr, "cannot write the test file\n");
            return 1;
        }
    }
    const auto page = CorvelLargeFileDocument::lastPage(QUrl::fromLocalFile(g_path));
    if (!page) {
        std::fprintf(stderr, "the large-file document could not read the last page\n");
        return 1;
    }
    g_pageText = page->page.text;
    QPlainTextEdit bareView;
    bareView.setLineWrapMode(view.lineWrapMode());
    bareView.setFont(view.font());
    bareView.resize(view.size());
    bareView.show();
    if (!CorvelBench::waitExposed(bareView)) {
        std::fprintf(stderr, "the bare view's window was never exposed\n");
        return 1;
    }
    PaintCount barePaints;
    bareView.viewport()->installEventFilter(&barePaints);
    g_bareView = &bareView;
    g_barePaints = &barePaints;
    // Warm the page cache for every side.
    if (showLastPageInTheView() <= 0 || showLastPageNumbered() <= 0 || runTail() <= 0 || showPageInABareView() <= 0) {
        std::fprintf(stderr, "a warm-up run failed\n");
        return 1;
    }

    const auto times = corvelBenchRunSides(
        argc, argv, "--file",
        {{"LargeFile/end shown in the view", showLastPageInTheView, "the last page could not be shown"},
         {"LargeFile/end text read", showLastPageText, "the large-file document could not read the last page"},
         {"LargeFile/end numbered", showLastPageNumbered, "the large-file document could not number the last page"},
         {"LargeFile/tail -n 1000", runTail, "tail failed"},
         {"LargeFile/the page in a bare QPlainTextEdit", showPageInABareView, "the bare view painted nothing"}});
    if (!times) {
        return 0;
    }
    const double shown = times->at(0);
    const double read = times->at(1);
    const double numbered = times->at(2);
    const double tail = times->at(3);
    std::printf("\nlarge file (%.0f MB): last page shown %.2f ms (read %.2f ms of it), its line numbers %.2f ms, "
                "tail -n 1000 %.2f ms, ratios %.2fx and %.2fx (goal: the page shown within 2x)\n",
                QFileInfo(g_path).size() / 1e6, shown, read, numbered, tail, shown / tail, numbered / tail);
    CorvelBench::timeRow("open a 200 MB file and show its last page", "tail -n 1000", shown, tail, 2);
    std::printf("then its line numbers: %.2f ms, %.2fx tail -n 1000 (no goal)\n", numbered, numbered / tail);
    const double bare = times->at(4);
    std::printf("for reference, the same page already read, in a bare QPlainTextEdit: %.2f ms; the view's side is %.2fx "
                "that (no goal)\n",
                bare, shown / bare);
    return 0;
}
