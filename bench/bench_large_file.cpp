// Opening a 200 MB file in large-file mode and showing its last page,
// measured side by side with `tail -n 1000` on the same file in one run.
//
//   bench_large_file [--file PATH] [google benchmark options]
//
// Without --file, a 200 MB file of source-like lines is generated in a
// private temporary folder (and removed afterwards). Both sides read the
// file from the page cache: one warm-up pass of each runs before timing.
#include "CorvelBenchRatio.h"
#include "CorvelBenchTool.h"
#include "CorvelLargeFileDocument.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <optional>

namespace {

constexpr qint64 kFileBytes = 200LL * 1000 * 1000;
constexpr int kTailLines = 1000;

QString g_path;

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

// What the editor does to show a file's end: build the document (read and
// index the whole file), then cut and decode the page of its last lines.
qint64 openAndShowLastPage()
{
    const auto document = CorvelLargeFileDocument::open(QUrl::fromLocalFile(g_path));
    if (!document) {
        return -1;
    }
    const qint64 firstLine = std::max<qint64>(1, (*document)->lineCount() - kTailLines);
    const auto page = (*document)->page((*document)->byteOffset(firstLine));
    return page ? page->text.size() : -1;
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
    QCoreApplication app(argc, argv);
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
    // Warm the page cache for both sides.
    if (openAndShowLastPage() <= 0 || runTail() <= 0) {
        std::fprintf(stderr, "a warm-up run failed\n");
        return 1;
    }

    const auto times = corvelBenchRunSideBySide(
        argc, argv, "--file",
        {"LargeFile/open+lastPage", openAndShowLastPage, "the large-file document could not show the last page"},
        {"LargeFile/tail -n 1000", runTail, "tail failed"});
    if (!times) {
        return 0;
    }
    const auto [ours, tail] = *times;
    std::printf("\nlarge file (%.0f MB): open + last page %.2f ms, tail -n 1000 %.2f ms, ratio %.2fx (goal: within 2x)\n",
                QFileInfo(g_path).size() / 1e6, ours, tail, ours / tail);
    CorvelBench::timeRow("open a 200 MB file and show its last page", "tail -n 1000", ours, tail, 2);
    return 0;
}
