// Verifying a downloaded 200 MB helper package the way the installer
// download does (size, SHA-256, the copy written to the chosen destination;
// CorvelHelperPackage::verifyAndCopy, which the download runs on its worker
// thread), against `sha256sum FILE` followed by `cp FILE DEST` of the same
// file, both from a clean environment. The destination is removed between
// turns (untimed), so each side writes a new file.
//
//   bench_helper_package [--file PATH] [google benchmark options]
#include "CorvelBenchTool.h"
#include "CorvelHelperPackage.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Must stay a whole multiple of the 1 MiB chunk, because generate only writes whole chunks: 200 of
// them make 209,715,200 bytes.
constexpr qint64 kPackageBytes = 200LL * 1024 * 1024;

// The two timed functions take no arguments, so main fills these in before the first run of
// either.
QString g_path;
QString g_destination;
QString g_sha256;
qint64 g_size = 0;

// Fills the file from a 64-bit xorshift generator with a fixed seed, so every run gets the same
// bytes. The state carries over from chunk to chunk, so the chunks differ; it must not start at
// zero, since xorshift would then yield only zeros.
bool generate(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    // Compressed packages look random: so does this.
    QByteArray chunk(1024 * 1024, '\0');
    quint64 state = 0x9e3779b97f4a7c15ULL;
    for (qint64 written = 0; written < kPackageBytes; written += chunk.size()) {
        // The chunk size is a multiple of 8, so the last 8-byte copy ends exactly at the buffer's
        // end.
        for (qsizetype i = 0; i < chunk.size(); i += 8) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            std::memcpy(chunk.data() + i, &state, 8);
        }
        if (file.write(chunk) != chunk.size()) {
            return false;
        }
    }
    // QFile buffers writes, so an error may show only here, after every write has reported
    // success.
    return file.flush();
}

qint64 verifyThroughTheDownload()
{
    const auto verified = CorvelHelperPackage::verifyAndCopy(g_path, g_destination, g_sha256, g_size);
    return verified ? g_size : -1;
}

// Points at a local of main; set before sha256sumThenCp first runs.
CorvelBenchCleanEnvironment* g_environment = nullptr;

qint64 sha256sumThenCp()
{
    // Named variables keep the encoded bytes alive while the argument lists point into them.
    const QByteArray path = QFile::encodeName(g_path);
    const QByteArray destination = QFile::encodeName(g_destination);
    char sha256sum[] = "sha256sum";
    // sha256sum prints a line on success, so zero counts as failure here; cp prints nothing, so
    // below only a negative result does.
    if (corvelBenchRunTool({sha256sum, const_cast<char*>(path.constData())}, g_environment->variables()) <= 0) {
        return -1;
    }
    char cp[] = "cp";
    if (corvelBenchRunTool({cp, const_cast<char*>(path.constData()), const_cast<char*>(destination.constData())},
                           g_environment->variables())
        < 0) {
        return -1;
    }
    return QFileInfo(g_destination).size();
}

void removeDestination()
{
    QFile::remove(g_destination);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    CorvelBenchCleanEnvironment environment;
    g_environment = &environment;
    const QStringList args = app.arguments();
    // Index 0 is the program's name and -1 means absent; a trailing --file without a path falls
    // back to generating.
    const qsizetype fileArg = args.indexOf(QStringLiteral("--file"));
    QTemporaryDir folder;
    if (!folder.isValid()) {
        return 1;
    }
    if (fileArg > 0 && fileArg + 1 < args.size()) {
        g_path = args.at(fileArg + 1);
    } else {
        g_path = folder.filePath(QStringLiteral("CorvelHelper-9.9.9.dmg"));
        std::fprintf(stderr, "generating %lld bytes in %s\n", static_cast<long long>(kPackageBytes), qPrintable(g_path));
        if (!generate(g_path)) {
            std::fprintf(stderr, "cannot write the package\n");
            return 1;
        }
    }
    g_destination = folder.filePath(QStringLiteral("saved.dmg"));
    g_size = QFileInfo(g_path).size();
    {
        // The expected digest comes from the file itself, so a file given with --file needs no
        // known checksum.
        QFile file(g_path);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file)) {
            return 1;
        }
        g_sha256 = QString::fromLatin1(hash.result().toHex());
    }
    // Warm the page cache for both sides.
    if (verifyThroughTheDownload() <= 0 || sha256sumThenCp() <= 0) {
        std::fprintf(stderr, "a warm-up run failed\n");
        return 1;
    }
    // The warm-up left a copy behind; without this the first timed turn would overwrite a file
    // instead of creating one.
    removeDestination();

    // Drops --file and its value, which are not Google Benchmark options; the remaining pointers
    // still refer to argv's strings.
    std::vector<char*> benchmarkArgs;
    for (int i = 0; i < argc; ++i) {
        if (std::string(argv[i]) == "--file") {
            ++i;
            continue;
        }
        benchmarkArgs.push_back(argv[i]);
    }
    int benchmarkArgc = int(benchmarkArgs.size());
    benchmark::Initialize(&benchmarkArgc, benchmarkArgs.data());
    const CorvelBenchSide sides[] = {
        {"HelperPackage/verify+save", verifyThroughTheDownload, "the verification failed"},
        {"HelperPackage/sha256sum+cp", sha256sumThenCp, "sha256sum or cp failed"}};
    for (const CorvelBenchSide& side : sides) {
        benchmark::RegisterBenchmark(side.name, [side](benchmark::State& state) {
            corvelBenchTimeSide(state, side.run, side.failure, removeDestination);
        })->Unit(benchmark::kMillisecond)->UseRealTime();
    }
    CorvelBenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto ours = reporter.milliseconds(sides[0].name);
    const auto tools = reporter.milliseconds(sides[1].name);
    // A benchmark filter can leave one side without a time, and then there is no ratio to print.
    if (!ours || !tools) {
        return 0;
    }
    // Decimal megabytes: the generated 209,715,200 bytes print as 210 MB.
    std::printf("\nhelper package (%.0f MB): verify + save %.2f ms, sha256sum + cp %.2f ms, ratio %.2fx (goal: within 1.2x)\n",
                g_size / 1e6, *ours, *tools, *ours / *tools);
    CorvelBench::timeRow("verify and save a 200 MB helper package", "sha256sum + cp", *ours, *tools, 1.2);
    return 0;
}
