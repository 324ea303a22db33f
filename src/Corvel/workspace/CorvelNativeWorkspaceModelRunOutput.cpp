// Run output: output caps and segments, missing modules, analysis
// summaries, the coverage marks of an open file; and the handlers that fill
// the run output while a run streams. The readers never fail: what they do
// not recognise is skipped. (pytest's and coverage.py's reports are read by
// the testing library's CorvelTestReports.)
#include "CorvelNativeWorkspaceModel.h"

#include "CRVTExe.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

const QString kDroppedMarker = QStringLiteral("… earlier output was dropped …");
const QString kTruncatedMarker = QStringLiteral("… [long line truncated in preview]");

// The units of `text` that are not simple. A simple unit is a user-perceived
// character of its own whatever stands beside it: below U+0300 (where
// combining marks and every other extending character begin, surrogates
// too) and not a carriage return (CR LF is one character). Two simple units
// always have a character boundary between them.
//
// Streaming output is scanned many times a second: the units are tested in
// blocks of a fixed size, which the compilers turn into vector code.
template <typename Test>
qsizetype countUnits(QStringView text, Test test)
{
    const char16_t* units = text.utf16();
    const qsizetype size = text.size();
    constexpr qsizetype block = 64;
    qsizetype count = 0;
    qsizetype index = 0;
    for (; index + block <= size; index += block) {
        unsigned found = 0;
        for (qsizetype offset = 0; offset < block; ++offset) {
            found += unsigned(test(units[index + offset]));
        }
        count += found;
    }
    for (; index < size; ++index) {
        count += unsigned(test(units[index]));
    }
    return count;
}

qsizetype complexUnitCount(QStringView text)
{
    return countUnits(text, [](char16_t unit) { return unsigned(unit >= 0x300) | unsigned(unit == u'\r'); });
}

qsizetype lineFeedCount(QStringView text)
{
    return countUnits(text, [](char16_t unit) { return unit == u'\n'; });
}

// Whether every unit of `text` is a character of its own.
bool hasOneUnitPerCharacter(QStringView text)
{
    return complexUnitCount(text) == 0;
}

// The offset just past the first `count` user-perceived characters of
// `text`; -1 when it has fewer.
qsizetype offsetAfterCharacters(const QString& text, qsizetype count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype seen = 0;
    qsizetype position = 0;
    while (seen < count) {
        position = finder.toNextBoundary();
        if (position < 0) {
            return -1;
        }
        ++seen;
    }
    return position;
}

// The offset where the last `count` user-perceived characters begin (0
// when the text has no more than that).
qsizetype offsetOfLastCharacters(const QString& text, qsizetype count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    qsizetype position = text.size();
    for (qsizetype seen = 0; seen < count; ++seen) {
        const qsizetype previous = finder.toPreviousBoundary();
        if (previous < 0) {
            return 0;
        }
        position = previous;
    }
    return position;
}

// Lines split at every line feed, carriage return, vertical tab, form feed,
// NEL, LINE SEPARATOR and PARAGRAPH SEPARATOR.
QStringList splitIntoLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if ((c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029) {
            lines.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    lines.append(text.mid(start));
    return lines;
}

}  // namespace

// ---- Output --------------------------------------------------------------

QString CorvelNativeWorkspaceModel::capRunOutput(const QString& text)
{
    // Fewer UTF-16 units than the limit means fewer characters too.
    if (text.size() <= runOutputLimit) {
        return text;
    }
    return capRunOutput(text, complexUnitCount(text));
}

qsizetype CorvelNativeWorkspaceModel::cappedTailStart(const QString& text, qsizetype complexUnits)
{
    if (text.size() <= runOutputLimit) {
        return -1;
    }
    // A streaming run caps its output many times a second: the boundary
    // finder runs only where the text needs it. Every character of several
    // units holds a unit that is not simple, so the characters number at
    // least the units less the units that are not simple.
    if (text.size() - complexUnits <= runOutputLimit && offsetAfterCharacters(text, runOutputLimit + 1) < 0) {
        return -1;
    }
    qsizetype start = text.size() - runOutputKeptTail;
    if (complexUnits > 0 && !hasOneUnitPerCharacter(QStringView(text).sliced(start - 1))) {
        start = offsetOfLastCharacters(text, runOutputKeptTail);
    }
    const qsizetype lineFeed = text.indexOf(u'\n', start);
    if (lineFeed >= 0 && lineFeed != text.size() - 1) {
        start = lineFeed + 1;
    }
    return start;
}

QString CorvelNativeWorkspaceModel::capRunOutput(const QString& text, qsizetype complexUnits)
{
    const qsizetype start = cappedTailStart(text, complexUnits);
    if (start < 0) {
        return text;
    }
    QString capped;
    capped.reserve(droppedOutputMarker.size() + text.size() - start);
    capped.append(droppedOutputMarker);
    capped.append(QStringView(text).sliced(start));
    return capped;
}

void CorvelNativeWorkspaceModel::capRunOutputInPlace(QString& text, qsizetype complexUnits)
{
    const qsizetype start = cappedTailStart(text, complexUnits);
    if (start < 0) {
        return;
    }
    // The kept tail stays where it is: the front is let go and the marker
    // goes into the room that frees before the tail, so a streaming run's
    // output is neither copied nor allocated anew per chunk.
    text.remove(0, start);
    text.prepend(droppedOutputMarker);
}

void CorvelNativeWorkspaceModel::appendRunSegments(const QString& text, bool isStderr, QList<CorvelRunSegment>& segments)
{
    if (text.isEmpty()) {
        return;
    }
    QStringList pieces = text.split(u'\n');
    if (pieces.last().isEmpty()) {
        pieces.removeLast();
    }
    for (const QString& piece : pieces) {
        segments.append(CorvelRunSegment{segments.size(), piece, isStderr});
    }
}

void CorvelNativeWorkspaceModel::appendStreamedRunSegments(const QString& chunk, bool isStderr,
                                                           QList<CorvelRunSegment>& segments, bool& lineOpen,
                                                           qsizetype keep)
{
    if (chunk.isEmpty()) {
        return;
    }
    // The chunk's pieces between line feeds: the first continues an open
    // line of the same stream, an empty last one only ends the chunk's line.
    // A fast printer's chunk holds many more lines than are kept: they are
    // counted (for the ids), and only the kept ones are looked for, from
    // the end.
    const qsizetype lineFeeds = lineFeedCount(chunk);
    const bool endsLine = chunk.endsWith(u'\n');
    const qsizetype pieces = lineFeeds + (endsLine ? 0 : 1);
    const qint64 nextID = segments.isEmpty() ? 0 : segments.last().id + 1;
    const bool continues = lineOpen && !segments.isEmpty() && segments.last().isStderr == isStderr;
    const qsizetype first = continues ? 1 : 0;
    if (continues) {
        const qsizetype end = chunk.indexOf(u'\n');
        segments.last().text += QStringView(chunk).first(end < 0 ? chunk.size() : end);
    }
    // Segments beyond `keep` go at once: older ones first, then the first of
    // the new ones, which are never made.
    const qsizetype made = pieces - first;
    const qsizetype skipped = std::max<qsizetype>(0, made - keep);
    segments.remove(0, std::clamp<qsizetype>(segments.size() + made - skipped - keep, 0, segments.size()));
    // Piece k (k >= 1) starts after the k-th line feed, the (lineFeeds - k
    // + 1)-th from the end.
    const qsizetype firstKept = first + skipped;
    qsizetype position = 0;
    if (firstKept > 0) {
        position = chunk.size();
        for (qsizetype found = 0; found < lineFeeds - firstKept + 1; ++found) {
            position = chunk.lastIndexOf(u'\n', position - 1);
        }
        ++position;
    }
    for (qsizetype index = firstKept; index < pieces; ++index) {
        qsizetype end = chunk.indexOf(u'\n', position);
        if (end < 0) {
            end = chunk.size();
        }
        segments.append(CorvelRunSegment{nextID + index - first, chunk.sliced(position, end - position), isStderr});
        position = end + 1;
    }
    lineOpen = !endsLine;
}

std::optional<QString> CorvelNativeWorkspaceModel::missingModuleName(const QString& output)
{
    static const QString kNoModuleNamed = QStringLiteral("no module named");
    const QString lower = output.toLower();
    const qsizetype found = lower.indexOf(kNoModuleNamed);
    if (found < 0) {
        return std::nullopt;  // "modulenotfounderror" alone names nothing
    }
    QString rest = lower.mid(found + kNoModuleNamed.size()).trimmed();
    const auto isQuote = [](QChar c) { return c == u'\'' || c == u'"' || c == u'`'; };
    while (!rest.isEmpty() && isQuote(rest.front())) {
        rest.remove(0, 1);
    }
    while (!rest.isEmpty() && isQuote(rest.back())) {
        rest.chop(1);
    }
    qsizetype length = 0;
    while (length < rest.size()) {
        const QChar c = rest.at(length);
        if (!(c.isLetter() || c.isDigit() || c == u'_' || c == u'-' || c == u'.')) {
            break;
        }
        ++length;
    }
    const QStringList parts = rest.left(length).split(u'.', Qt::SkipEmptyParts);
    return parts.isEmpty() ? std::nullopt : std::optional<QString>(parts.first());
}

QString CorvelNativeWorkspaceModel::analysisFailureSummary(const QString& standardOutput, const QString& standardError)
{
    const QString source = (standardError.trimmed().isEmpty() ? standardOutput : standardError).trimmed();
    for (const QString& line : splitIntoLines(source)) {
        if (!line.isEmpty()) {
            return line;
        }
    }
    return QStringLiteral("Analysis failed. Open Run to see the complete output.");
}

// ---- Text helpers ------------------------------------------------------------

QString CorvelNativeWorkspaceModel::trimmedOrFallback(const QString& text, const QString& fallback)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? fallback : trimmed;
}

QString CorvelNativeWorkspaceModel::previewTruncatingLongLines(const QString& text)
{
    QStringList lines = text.split(u'\n');
    for (QString& line : lines) {
        if (line.size() <= previewLineLimit) {
            continue;  // no more units, no more characters
        }
        const qsizetype cut = offsetAfterCharacters(line, previewLineLimit);
        if (cut >= 0 && cut < line.size()) {
            line = line.left(cut) + kTruncatedMarker;
        }
    }
    return lines.join(u'\n');
}

// ---- The output of a streaming run ---------------------------------------------

namespace {

// User-perceived characters of `text` (the common simple text counted
// without a boundary finder).
qsizetype characterCount(const QString& text)
{
    if (hasOneUnitPerCharacter(text)) {
        return text.size();
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() >= 0) {
        ++count;
    }
    return count;
}

void capRunSegments(QList<CorvelRunSegment>& segments)
{
    if (segments.size() > CorvelNativeWorkspaceModel::runSegmentLimit) {
        segments.remove(0, segments.size() - CorvelNativeWorkspaceModel::runSegmentLimit);
    }
}

}  // namespace

void CorvelNativeWorkspaceModel::publishStreamedRun()
{
    // Output can arrive thousands of times a second: observers hear of it
    // once per turn of the event loop, with every chunk already applied.
    if (m_runPublishPending) {
        return;
    }
    m_runPublishPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_runPublishPending = false;
            Q_EMIT runChanged();
        },
        Qt::QueuedConnection);
}

void CorvelNativeWorkspaceModel::appendRunOutputText(const QString& text, qsizetype complexUnits)
{
    QString& output = m_run.output;
    // The count of the output's units that are not simple is kept from the
    // last chunk: each chunk is scanned once, the output it joins not again.
    // It leaves out the marker in front of a capped output, whose two
    // ellipses are characters of their own, so that a simple tail is known
    // to be simple without a look.
    static const qsizetype markerComplexUnits = complexUnitCount(droppedOutputMarker);
    const auto countOf = [](const QString& counted) {
        return complexUnitCount(counted) - (counted.startsWith(droppedOutputMarker) ? markerComplexUnits : 0);
    };
    qsizetype total = (m_runOutputComplexUnits ? *m_runOutputComplexUnits : countOf(output)) + complexUnits;
    output += text;
    if (output.size() > runOutputLimit) {
        capRunOutputInPlace(output, total);
        if (total > 0) {
            total = countOf(output);
        }
    }
    m_runOutputComplexUnits = total;
}

void CorvelNativeWorkspaceModel::queueRunSegments(const QString& text, bool isStderr, bool& lineOpen)
{
    if (text.isEmpty()) {
        return;
    }
    if (m_pendingRunText.isEmpty()) {
        m_pendingRunLineOpen = lineOpen;
    }
    // Text of one stream splits into the same lines in one piece as in
    // several (an open line continues either way).
    if (!m_pendingRunText.isEmpty() && m_pendingRunText.last().isStderr == isStderr) {
        m_pendingRunText.last().text += text;
    } else {
        m_pendingRunText.append({text, isStderr});
    }
    m_pendingRunTextSize += text.size();
    lineOpen = !text.endsWith(u'\n');
    // Bounds what waits when nobody reads the state for a long time.
    if (m_pendingRunTextSize > 8 * runOutputLimit) {
        makePendingRunSegments();
    }
}

void CorvelNativeWorkspaceModel::makePendingRunSegments()
{
    bool lineOpen = m_pendingRunLineOpen;
    const QList<PendingRunText> pending = std::exchange(m_pendingRunText, {});
    m_pendingRunTextSize = 0;
    for (const PendingRunText& piece : pending) {
        appendStreamedRunSegments(piece.text, piece.isStderr, m_run.runSegments, lineOpen, runSegmentLimit);
    }
}

void CorvelNativeWorkspaceModel::receiveRunOutput(const QString& chunk, std::optional<bool> isStderr,
                                                  const QUuid& generation, RunBoxes& boxes)
{
    if (m_runGeneration != generation) {
        return;
    }
    CorvelWorkspaceRunState& run = m_run;
    run.runPermissionNotice = std::nullopt;
    const qsizetype chunkComplexUnits = complexUnitCount(chunk);
    appendRunOutputText(chunk, chunkComplexUnits);
    const qsizetype characters = chunkComplexUnits == 0 ? chunk.size() : characterCount(chunk);
    if (characters > runOutputLimit) {
        run.runSegments.clear();
        m_pendingRunText.clear();
        m_pendingRunTextSize = 0;
        boxes.lineOpen = false;
    }
    queueRunSegments(characters > runOutputLimit ? capRunOutput(chunk) : chunk, isStderr.value_or(false),
                     boxes.lineOpen);
    if (isStderr || boxes.recordsHelperStream) {
        boxes.chunks.append({chunk, isStderr.value_or(false), characters});
        boxes.chunkCharacters += characters;
        while (boxes.chunkCharacters > runOutputLimit) {
            boxes.outputDropped = true;
            if (boxes.chunks.size() == 1) {
                RunBoxes::Chunk& only = boxes.chunks.first();
                only.text = only.text.mid(hasOneUnitPerCharacter(only.text)
                                              ? only.text.size() - runOutputKeptTail
                                              : offsetOfLastCharacters(only.text, runOutputKeptTail));
                only.characters = characterCount(only.text);
                boxes.chunkCharacters = only.characters;
                break;
            }
            boxes.chunkCharacters -= boxes.chunks.first().characters;
            boxes.chunks.removeFirst();
        }
    }
    publishStreamedRun();
}

void CorvelNativeWorkspaceModel::appendRunTranscript(const QString& text, const QUuid& generation, RunBoxes& boxes)
{
    if (m_runGeneration != generation) {
        return;
    }
    const qsizetype complexUnits = complexUnitCount(text);
    appendRunOutputText(text, complexUnits);
    queueRunSegments(text, false, boxes.lineOpen);
    const qsizetype characters = complexUnits == 0 ? text.size() : characterCount(text);
    boxes.chunks.append({text, false, characters});
    boxes.chunkCharacters += characters;  // the next output chunk trims
    publishStreamedRun();
}

void CorvelNativeWorkspaceModel::receiveRunInputPrompt(const QString& prompt, const QUuid& generation)
{
    if (m_runGeneration != generation) {
        return;
    }
    if (prompt.isEmpty()) {
        updateRun([](CorvelWorkspaceRunState& run) { run.runInputPrompt = defaultRunInputPrompt; });
        return;
    }
    updateRun([&](CorvelWorkspaceRunState& run) { run.runInputPrompt = prompt; });
    if (m_runInputTranscriptHandler) {
        m_runInputTranscriptHandler(prompt + u' ');
    }
}

void CorvelNativeWorkspaceModel::setRunInput(const QString& text)
{
    updateRun([&](CorvelWorkspaceRunState& run) { run.runInput = text; });
}

void CorvelNativeWorkspaceModel::submitRunInput()
{
    if (!m_run.isRunning || !m_run.runInputPrompt) {
        return;
    }
    const QString line = m_run.runInput;
    updateRun([](CorvelWorkspaceRunState& run) {
        run.runInput.clear();
        run.runInputPrompt = std::nullopt;
    });
    if (m_runInputTranscriptHandler) {
        m_runInputTranscriptHandler(line + u'\n');
    } else {
        updateRun([&](CorvelWorkspaceRunState& run) { run.output += line + u'\n'; });
    }
    CRVTExe::shared().provideInput(line);
}

void CorvelNativeWorkspaceModel::assembleFinishedRun(const std::optional<QString>& standardOutput,
                                                     const std::optional<QString>& standardError, const RunBoxes& boxes)
{
    // A helper run's streamed record holds both streams as one; unless the
    // user typed into it, the returned texts (the streams apart) are shown.
    QList<RunBoxes::Chunk> recorded = boxes.chunks;
    if (boxes.recordsHelperStream && boxes.typedInput) {
        // The error text the helper adds at the end (an exit status) was
        // never streamed.
        const QString err = standardError.value_or(QString());
        QString streamed;
        for (const RunBoxes::Chunk& chunk : recorded) {
            streamed += chunk.text;
        }
        if (!err.isEmpty() && !streamed.contains(err)) {
            const QString separated = streamed.isEmpty() || streamed.endsWith(u'\n') ? err : u'\n' + err;
            recorded.append({separated, true, characterCount(separated)});
        }
    } else if (boxes.recordsHelperStream) {
        recorded.clear();
    }
    updateRun([&](CorvelWorkspaceRunState& run) {
        if (recorded.isEmpty()) {
            // Nothing was recorded while streaming (a helper run): the
            // returned texts are the output.
            const QString out = capRunOutput(standardOutput.value_or(QString()));
            const QString err = capRunOutput(standardError.value_or(QString()));
            QList<CorvelRunSegment> segments;
            appendRunSegments(out, false, segments);
            appendRunSegments(err, true, segments);
            capRunSegments(segments);
            run.runSegments = segments;
            run.output = out;
            if (!err.isEmpty()) {
                if (!run.output.isEmpty() && !run.output.endsWith(u'\n')) {
                    run.output += u'\n';
                }
                run.output += err;
            }
            return;
        }
        // Neighbouring chunks of one stream as one: the same lines, split
        // once rather than once per printed piece.
        QList<RunBoxes::Chunk> merged;
        for (const RunBoxes::Chunk& chunk : recorded) {
            if (chunk.text.isEmpty()) {
                continue;
            }
            if (!merged.isEmpty() && merged.last().isStderr == chunk.isStderr) {
                merged.last().text += chunk.text;
            } else {
                merged.append(chunk);
            }
        }
        // Chunks of alternating streams each end their lines: a chunk gives
        // one segment per line feed, and one more for an unfinished line.
        // Only the last runSegmentLimit segments are kept, so the chunks
        // before them are counted, not split.
        const auto segmentCount = [](const QString& text) -> qsizetype {
            return text.count(u'\n') + (text.endsWith(u'\n') ? 0 : 1);
        };
        qsizetype total = 0;
        for (const RunBoxes::Chunk& chunk : merged) {
            total += segmentCount(chunk.text);
        }
        qsizetype skipped = 0;
        qsizetype first = 0;
        while (first < merged.size() && total - skipped - segmentCount(merged.at(first).text) >= runSegmentLimit) {
            skipped += segmentCount(merged.at(first).text);
            ++first;
        }
        merged = merged.mid(first);
        if (!merged.isEmpty() && total - skipped > runSegmentLimit) {
            // The first chunk left still has lines before the kept ones.
            QString& text = merged.first().text;
            qsizetype cut = 0;
            for (qsizetype excess = total - skipped - runSegmentLimit; excess > 0; --excess) {
                cut = text.indexOf(u'\n', cut) + 1;
                ++skipped;
            }
            text.remove(0, cut);
        }
        run.runSegments = makeRunSegments(merged);
        for (CorvelRunSegment& segment : run.runSegments) {
            segment.id += skipped;
        }
        capRunSegments(run.runSegments);
        if (boxes.outputDropped && !run.runSegments.isEmpty() && run.runSegments.first().id == 0) {
            run.runSegments.insert(0, CorvelRunSegment{-1, kDroppedMarker, false});
        }
        QString output = boxes.outputDropped ? droppedOutputMarker : QString();
        for (const RunBoxes::Chunk& chunk : recorded) {
            output += chunk.text;
        }
        run.output = output;
    });
}

void CorvelNativeWorkspaceModel::finishRun(const QUuid& generation, qint64 elapsedMilliseconds)
{
    if (m_runGeneration != generation) {
        return;
    }
    m_runInputTranscriptHandler = nullptr;
    updateRun([&](CorvelWorkspaceRunState& run) {
        run.lastRunDuration = double(elapsedMilliseconds) / 1000.0;
        run.runInputPrompt = std::nullopt;
        run.runPermissionNotice = std::nullopt;
        run.isRunning = false;
        run.runningFileName = std::nullopt;
    });
}

void CorvelNativeWorkspaceModel::clearRunOutput()
{
    updateRun([](CorvelWorkspaceRunState& run) {
        run.output.clear();
        run.runSegments.clear();
        run.lastRunDuration = std::nullopt;
    });
}
