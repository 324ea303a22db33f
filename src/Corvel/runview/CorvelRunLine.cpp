/*
 * Turns run output into the typed rows that the Run surface draws. `lines` reads one of two
 * sources, the segments or the plain text, gives each row an id and a kind through `kindOf`, and
 * then works the duration into the end. The surface matches old and new rows by these ids.
 */
#include "CorvelRunLine.h"

#include "CorvelNativeWorkspaceModel.h"
#include "CorvelRunController.h"

namespace {

const QString kFinished = QStringLiteral("Process finished");

// The order of the tests matters: standard error wins even over a `>>> ` prefix, and `Running `
// marks a status line only in the very first row, so a script's later "Running tests" stays
// standard.
CorvelRunLine::Kind kindOf(const QString& text, bool isStderr, bool isFirst)
{
    if (isStderr) {
        return CorvelRunLine::Kind::error;
    }
    if (text.startsWith(QLatin1String(">>> ")) || text.startsWith(QLatin1String("... "))) {
        return CorvelRunLine::Kind::prompt;
    }
    if (text.startsWith(kFinished)) {
        return CorvelRunLine::Kind::secondary;
    }
    if (isFirst && (text.startsWith(QLatin1String("Running ")) || text.contains(QLatin1String("/bin/python")))) {
        return CorvelRunLine::Kind::secondary;
    }
    return CorvelRunLine::Kind::standard;
}

}  // namespace

QList<CorvelRunLine> CorvelRunLine::lines(const QList<CorvelRunSegment>& segments, const QString& output,
                                          std::optional<double> lastRunDuration)
{
    QList<CorvelRunLine> result;
    if (!segments.isEmpty()) {
        result.reserve(segments.size() + 2);
        if (segments.first().id >= 1) {
            // The oldest lines were cut off.
            QString marker = CorvelRunController::droppedOutputMarker;
            marker.chop(1);
            // Id -1 sets the marker apart from real lines, whose ids start at 0.
            result.append({-1, marker, Kind::secondary});
        }
        for (const CorvelRunSegment& segment : segments) {
            result.append({segment.id, segment.text, kindOf(segment.text, segment.isStderr, segment.id == 0)});
        }
    } else {
        QStringList pieces = output.split(u'\n');
        // Text that ends in a line feed splits into a last empty piece, which is no row.
        if (pieces.size() >= 2 && pieces.last().isEmpty()) {
            pieces.removeLast();
        }
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            result.append({i, pieces.at(i), kindOf(pieces.at(i), false, i == 0)});
        }
    }
    if (lastRunDuration && !result.isEmpty()) {
        const QString duration = QString::asprintf("%.1fs", *lastRunDuration);
        CorvelRunLine& last = result.last();
        // At 2.34 seconds "Process finished" becomes "Process finished · 2.3s"; after any other
        // last row a finish row is added.
        if (last.text.startsWith(kFinished)) {
            last.text += QStringLiteral(" · ") + duration;
            last.kind = Kind::secondary;
        } else {
            result.append({last.id + 1, QStringLiteral("Process finished · ") + duration, Kind::secondary});
        }
    }
    return result;
}
