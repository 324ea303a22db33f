// The coverage tool's reports as the Coverage surface reads them: the text
// report (rows, then the missing-line ranges of each row) and the JSON
// report. The output comes from running the user's project, so any text is
// possible; a file a report names must stay inside the project, and no
// range may mark a line past the end of its file.
#include "CorvelFuzzInput.h"
#include "CorvelTestReports.h"

#include <QDir>

namespace {

const QUrl kProject = QUrl::fromLocalFile(QStringLiteral("/home/user/project"));

void checkInsideProject(const QString& relative)
{
    const QString cleaned = QDir::cleanPath(relative);
    CORVEL_FUZZ_CHECK(!relative.isEmpty() && !relative.startsWith(u'/'));
    CORVEL_FUZZ_CHECK(cleaned != QStringLiteral("..") && !cleaned.startsWith(QStringLiteral("../")));
}

void readTextReport(std::uint8_t lines, const QString& report)
{
    const QList<CorvelCoverageEntry> entries = CorvelTestReports::parseCoverageReport(report, kProject);
    __int128 statements = 0;
    __int128 missed = 0;
    for (qsizetype i = 0; i + 1 < entries.size(); ++i) {
        checkInsideProject(entries.at(i).name);
        statements += entries.at(i).statements;
        missed += entries.at(i).missed;
    }
    if (!entries.isEmpty()) {
        CORVEL_FUZZ_CHECK(entries.last().statements == statements && entries.last().missed == missed);
    }
    // A file of `lines * 16` lines; for 0 one whose lines cannot be counted,
    // which gets no marks.
    const qint64 lastLine = qint64(lines) * 16;
    const auto counter = [lines](const QString&) -> std::optional<qint64> {
        return lines == 0 ? std::nullopt : std::optional<qint64>(qint64(lines) * 16);
    };
    const QHash<QString, CorvelCoverageLineData> data = CorvelTestReports::coverageLineDataFromReport(entries, counter);
    for (auto it = data.constBegin(); it != data.constEnd(); ++it) {
        for (const qint64 line : it->uncovered) {
            CORVEL_FUZZ_CHECK(line >= 1 && line <= lastLine);
        }
    }
}

void readJSONReport(const QString& json)
{
    const auto data = CorvelTestReports::decodeCoverageLineData(json, kProject);
    if (!data) {
        return;
    }
    for (auto it = data->constBegin(); it != data->constEnd(); ++it) {
        checkInsideProject(it.key());
        CORVEL_FUZZ_CHECK(!it->covered.intersects(it->partial) && !it->uncovered.intersects(it->partial));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CorvelFuzzInput input(data, size);
    const std::uint8_t mode = input.byte();
    const QString text = input.restAsText();
    if (mode & 1) {
        readJSONReport(text);
    } else {
        readTextReport(mode >> 1, text);
    }
    return 0;
}
