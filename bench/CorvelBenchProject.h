#pragma once

// The generated project the tree benchmarks read: 20,000 files, Python
// packages with modules, tests and data files in 40 packages of 10
// sub-packages.
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <optional>

namespace CorvelBenchProject {

// The project a benchmark reads: the folder named after "--folder" on the
// command line, else one `generate` writes (`files` files) inside `scratch`;
// none, with a line on standard error, when it cannot be written.
inline std::optional<QString> folderToMeasure(const QStringList& arguments, const QTemporaryDir& scratch, int files,
                                              const std::function<bool(const QString&)>& generate)
{
    const qsizetype named = arguments.indexOf(QStringLiteral("--folder"));
    if (named > 0 && named + 1 < arguments.size()) {
        return arguments.at(named + 1);
    }
    const QString folder = scratch.filePath(QStringLiteral("project"));
    std::fprintf(stderr, "generating %d files in %s\n", files, qPrintable(folder));
    if (!scratch.isValid() || !generate(folder)) {
        std::fprintf(stderr, "cannot write the test project\n");
        return std::nullopt;
    }
    return folder;
}

constexpr int packages = 40;
constexpr int subpackages = 10;
constexpr int filesPerSubpackage = 50;  // 40 * 10 * 50 = 20,000 files
constexpr int files = packages * subpackages * filesPerSubpackage;

// The folder `root/package_P/module_S/file_F.ext`; the relative path of
// each file is appended to `paths` when given.
inline bool generate(const QString& root, QStringList* paths = nullptr)
{
    static const char* const kinds[] = {".py", ".py", ".py", ".txt", ".json"};
    for (int p = 0; p < packages; ++p) {
        for (int s = 0; s < subpackages; ++s) {
            const QString relative = QStringLiteral("package_%1/module_%2").arg(p).arg(s);
            if (!QDir().mkpath(root + u'/' + relative)) {
                return false;
            }
            for (int f = 0; f < filesPerSubpackage; ++f) {
                const QString file = QStringLiteral("%1/file_%2%3").arg(relative).arg(f).arg(QLatin1String(kinds[f % 5]));
                QFile out(root + u'/' + file);
                if (!out.open(QIODevice::WriteOnly) || out.write("x = 1\n") != 6) {
                    return false;
                }
                if (paths) {
                    paths->append(file);
                }
            }
        }
    }
    return true;
}

}  // namespace CorvelBenchProject
