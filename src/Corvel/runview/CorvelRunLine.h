#pragma once

#include <QList>
#include <QString>

#include <optional>

#include "CorvelRunState.h"

// One displayed line of the Run surface.
struct CorvelRunLine {
    // prompt: ">>> " and "... " lines; error: standard error; secondary:
    // the app's own status lines (start, finish, dropped output).
    enum class Kind { prompt, error, secondary, standard };

    qint64 id = 0;
    QString text;
    Kind kind = Kind::standard;

    // The lines of the run output: from the segments when there are any,
    // else from `output`; with `lastRunDuration` (seconds) the finish line.
    static QList<CorvelRunLine> lines(const QList<CorvelRunSegment>& segments, const QString& output,
                                      std::optional<double> lastRunDuration);

    bool operator==(const CorvelRunLine&) const = default;
};
