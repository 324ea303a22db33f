// The debug session model's work on a paused program: breakpoints, scopes
// and variables, frame locations, evaluation, execution requests, the
// inspection after a stop, and the console's traceback filter.
#include "CorvelDebugSessionModel.h"

#include "CorvelDebugProtocolValues.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <climits>

using namespace Qt::StringLiterals;

namespace {

using CorvelDebugProtocolValues::integer;
using CorvelDebugProtocolValues::objects;

QString standardizedPath(const QUrl& url)
{
    return QDir::cleanPath(url.toLocalFile());
}

// The path with symbolic links resolved as far as it exists, standardized.
// Tracebacks name the same few files over and over: resolved once each.
QString resolvedPath(const QString& path)
{
    static QHash<QString, QString> cache;
    if (const auto found = cache.constFind(path); found != cache.cend()) {
        return *found;
    }
    // Links are resolved as far as the path exists; the rest is kept as written.
    QString existing = QDir::cleanPath(path);
    QString rest;
    QString resolved = existing;
    while (!existing.isEmpty()) {
        if (char* real = ::realpath(QFile::encodeName(existing).constData(), nullptr)) {
            resolved = QDir::cleanPath(QFile::decodeName(real) + rest);
            std::free(real);
            break;
        }
        const qsizetype slash = existing.lastIndexOf(u'/');
        if (slash <= 0) {
            break;
        }
        rest = existing.mid(slash) + rest;
        existing.truncate(slash);
    }
    if (cache.size() > 4096) {
        cache.clear();
    }
    cache.insert(path, resolved);
    return resolved;
}

}  // namespace

// ---- Breakpoints -----------------------------------------------------------------------

QString CorvelDebugSessionModel::relativePath(const QUrl& fileURL) const
{
    const QString file = standardizedPath(fileURL);
    if (m_projectURL) {
        const QString project = standardizedPath(*m_projectURL);
        if (file.startsWith(project + u'/')) {
            return file.mid(project.size() + 1);
        }
    }
    return QFileInfo(file).fileName();
}

QCoro::Task<CorvelDebugSessionModel::Result<void>> CorvelDebugSessionModel::sendBreakpoints(
    QList<CorvelBookmark> breakpoints)
{
    const Guard self(this);
    if (!m_projectURL) {
        co_return Result<void>{};
    }
    QStringList paths;
    QSet<QString> seen;
    for (const CorvelBookmark& bookmark : breakpoints) {
        const QString normalized = bookmark.relativePath.normalized(QString::NormalizationForm_C);
        if (!seen.contains(normalized)) {
            seen.insert(normalized);
            paths.append(bookmark.relativePath);
        }
    }
    std::sort(paths.begin(), paths.end(), [](const QString& a, const QString& b) {
        return a.normalized(QString::NormalizationForm_C) < b.normalized(QString::NormalizationForm_C);
    });
    for (const QString& path : paths) {
        if (!self || !m_projectURL) {
            co_return tl::unexpected(CorvelDebugSessionError::unavailable());
        }
        QUrl fileURL = QUrl::fromLocalFile(standardizedPath(*m_projectURL) + u'/' + path);
        const Result<void> sent = co_await setBreakpoints(breakpoints, fileURL);
        if (!sent) {
            co_return tl::unexpected(sent.error());
        }
    }
    co_return Result<void>{};
}

QCoro::Task<CorvelDebugSessionModel::Result<void>> CorvelDebugSessionModel::setBreakpoints(
    QList<CorvelBookmark> breakpoints, QUrl fileURL)
{
    if (!m_projectURL) {
        co_return Result<void>{};
    }
    const QString relative = relativePath(fileURL).normalized(QString::NormalizationForm_C);
    QList<CorvelBookmark> matching;
    for (const CorvelBookmark& bookmark : breakpoints) {
        if (bookmark.kind == CorvelBookmark::Kind::breakpoint
            && bookmark.relativePath.normalized(QString::NormalizationForm_C) == relative) {
            matching.append(bookmark);
        }
    }
    std::stable_sort(matching.begin(), matching.end(),
                     [](const CorvelBookmark& a, const CorvelBookmark& b) { return a.line < b.line; });
    QJsonArray lines;
    for (const CorvelBookmark& bookmark : matching) {
        QJsonObject entry{{"line"_L1, bookmark.line}};
        if (bookmark.condition && !bookmark.condition->isEmpty()) {
            entry.insert("condition"_L1, *bookmark.condition);
        }
        lines.append(entry);
    }
    const QString path = standardizedPath(fileURL);
    const QJsonObject arguments{{"source"_L1, QJsonObject{{"name"_L1, QFileInfo(path).fileName()}, {"path"_L1, path}}},
                                {"breakpoints"_L1, lines},
                                {"sourceModified"_L1, false}};
    const Result<QJsonObject> answered = co_await request(u"setBreakpoints"_s, arguments);
    if (!answered) {
        co_return tl::unexpected(answered.error());
    }
    co_return Result<void>{};
}

void CorvelDebugSessionModel::updateBreakpoints(const QList<CorvelBookmark>& breakpoints, const QUrl& fileURL)
{
    using Kind = State::Kind;
    if (!m_sessionID) {
        return;
    }
    if (m_state.kind == Kind::idle || m_state.kind == Kind::finished || m_state.kind == Kind::failed) {
        return;
    }
    m_launchBreakpoints = breakpoints;
    updateBreakpointsTask(breakpoints, fileURL);
}

QCoro::Task<> CorvelDebugSessionModel::updateBreakpointsTask(QList<CorvelBookmark> breakpoints, QUrl fileURL)
{
    const Guard self(this);
    const Result<void> sent = co_await setBreakpoints(breakpoints, fileURL);
    if (!sent && self) {
        appendConsole(u"Could not update breakpoints: "_s + sent.error().description() + u'\n');
    }
}

// ---- Variables and locations ----------------------------------------------------------------

QCoro::Task<> CorvelDebugSessionModel::loadVariables(qint64 frameID)
{
    const Guard self(this);
    const quint64 stop = m_stops;
    // Loaded for a stop: dropped once the program runs again.
    const bool forAStop = stillStopped(stop);
    const auto movedOn = [&] { return forAStop && !stillStopped(stop); };
    const auto failed = [&](const CorvelDebugSessionError& error) {
        if (self) {
            appendConsole(u"Could not load variables: "_s + error.description() + u'\n');
        }
    };
    // Initializer lists inside a co_await expression miscompile with g++ 12.
    const QJsonObject scopeArguments{{"frameId"_L1, frameID}};
    const Result<QJsonObject> scopes = co_await request(u"scopes"_s, scopeArguments);
    if (!self || movedOn()) {
        co_return;
    }
    if (!scopes) {
        failed(scopes.error());
        co_return;
    }
    QList<CorvelDebugVariable> result;
    for (const QJsonObject& scope : objects(scopes->value("scopes"_L1))) {
        const QJsonValue name = scope.value("name"_L1);
        const std::optional<qint64> reference = integer(scope.value("variablesReference"_L1));
        if (!name.isString() || !reference || *reference < 1) {
            continue;
        }
        const QJsonObject arguments{{"variablesReference"_L1, *reference}, {"start"_L1, 0}, {"count"_L1, kVariablesPage}};
        const Result<QJsonObject> page = co_await request(u"variables"_s, arguments);
        if (!self || movedOn()) {
            co_return;
        }
        if (!page) {
            failed(page.error());
            co_return;
        }
        for (const QJsonObject& element : objects(page->value("variables"_L1))) {
            const QJsonValue variableName = element.value("name"_L1);
            const QJsonValue value = element.value("value"_L1);
            if (!variableName.isString() || !value.isString()) {
                continue;
            }
            const QJsonValue type = element.value("type"_L1);
            result.append({name.toString(), variableName.toString(), value.toString(),
                           type.isString() ? std::optional<QString>(type.toString()) : std::nullopt,
                           integer(element.value("variablesReference"_L1)).value_or(0)});
        }
    }
    if (m_selectedFrameID == frameID) {
        setVariables(result);
    }
}

void CorvelDebugSessionModel::reportLocation(const CorvelDebugFrame& frame)
{
    if (!onLocationChange) {
        return;
    }
    if (!frame.sourcePath) {
        callLocationChange(std::nullopt);
        return;
    }
    callLocationChange(CorvelDebugLocation{QUrl::fromLocalFile(*frame.sourcePath), std::max<qint64>(frame.line, 1)});
}

void CorvelDebugSessionModel::selectFrame(const CorvelDebugFrame& frame)
{
    if (m_state.kind != State::Kind::paused) {
        return;
    }
    setSelectedFrame(frame.id);
    reportLocation(frame);
    loadVariables(frame.id);
}

// ---- Evaluation ---------------------------------------------------------------------------

void CorvelDebugSessionModel::evaluate(const QString& expression)
{
    if (m_state.kind != State::Kind::paused || expression.isEmpty()) {
        return;
    }
    evaluationTask(expression, m_selectedFrameID);
}

QCoro::Task<> CorvelDebugSessionModel::evaluationTask(QString expression, std::optional<qint64> frameID)
{
    const Guard self(this);
    QJsonObject arguments{{"expression"_L1, expression}, {"context"_L1, u"repl"_s}};
    if (frameID) {
        arguments.insert("frameId"_L1, *frameID);
    }
    const Result<QJsonObject> answered = co_await request(u"evaluate"_s, arguments);
    if (!self) {
        co_return;
    }
    if (answered) {
        const QJsonValue result = answered->value("result"_L1);
        appendConsole(u"> "_s + expression + u'\n' + (result.isString() ? result.toString() : QString()) + u'\n');
    } else {
        appendConsole(u"> "_s + expression + u'\n' + answered.error().description() + u'\n');
    }
}

// ---- Execution control and inspection ----------------------------------------------------

void CorvelDebugSessionModel::sendExecutionRequest(const QString& command, const QJsonObject& arguments)
{
    setState(State::running());
    setStatusMessage(u"Running"_s);
    m_stoppedThreadID = std::nullopt;
    callLocationChange(std::nullopt);
    executionTask(command, arguments);
}

QCoro::Task<> CorvelDebugSessionModel::executionTask(QString command, QJsonObject arguments)
{
    const Guard self(this);
    const Result<QJsonObject> answered = co_await request(command, arguments);
    if (!answered && self) {
        failSession(answered.error().description());
    }
}

std::optional<CorvelDebugFrame> CorvelDebugSessionModel::frame(const QJsonObject& object)
{
    const std::optional<qint64> id = integer(object.value("id"_L1));
    const QJsonValue name = object.value("name"_L1);
    const std::optional<qint64> line = integer(object.value("line"_L1));
    if (!id || !name.isString() || !line) {
        return std::nullopt;
    }
    CorvelDebugFrame frame;
    frame.id = *id;
    frame.name = name.toString();
    const QJsonValue source = object.value("source"_L1);
    if (source.isObject() && source.toObject().value("path"_L1).isString()) {
        frame.sourcePath = source.toObject().value("path"_L1).toString();
    }
    frame.line = *line;
    frame.column = integer(object.value("column"_L1)).value_or(1);
    return frame;
}

QCoro::Task<> CorvelDebugSessionModel::inspectPausedProcess()
{
    const Guard self(this);
    const quint64 stop = m_stops;
    if (!stillStopped(stop)) {
        co_return;
    }
    const auto failed = [&](const CorvelDebugSessionError& error) {
        appendConsole(u"Could not inspect the paused process: "_s + error.description() + u'\n');
    };
    const Result<QJsonObject> threads = co_await request(u"threads"_s, QJsonObject());
    if (!self || !stillStopped(stop)) {
        co_return;
    }
    if (!threads) {
        failed(threads.error());
        co_return;
    }
    std::optional<qint64> thread = m_stoppedThreadID;
    if (!thread) {
        const QList<QJsonObject> list = objects(threads->value("threads"_L1));
        if (!list.isEmpty()) {
            thread = integer(list.first().value("id"_L1));
        }
        if (!thread) {
            co_return;
        }
        m_stoppedThreadID = thread;
    }
    const QJsonObject arguments{{"threadId"_L1, *thread}, {"startFrame"_L1, 0}, {"levels"_L1, 100}};
    const Result<QJsonObject> stack = co_await request(u"stackTrace"_s, arguments);
    if (!self || !stillStopped(stop)) {
        co_return;
    }
    if (!stack) {
        failed(stack.error());
        co_return;
    }
    QList<CorvelDebugFrame> frames;
    for (const QJsonObject& element : objects(stack->value("stackFrames"_L1))) {
        if (const auto parsed = frame(element)) {
            frames.append(*parsed);
        }
    }
    setFrames(frames);
    if (frames.isEmpty()) {
        setVariables({});
        co_return;
    }
    const CorvelDebugFrame top = frames.first();
    setSelectedFrame(top.id);
    reportLocation(top);
    QCoro::Task<> loading = loadVariables(top.id);
    co_await loading;
}

// ---- Traceback filter ------------------------------------------------------------------------

QString CorvelDebugSessionModel::displayConsoleOutput() const
{
    return filterTracebacks(m_consoleOutput, m_projectURL);
}

QString CorvelDebugSessionModel::filterTracebacks(const QString& console, const std::optional<QUrl>& projectURL)
{
    if (!projectURL) {
        return console;
    }
    static const QString header = u"Traceback (most recent call last):"_s;
    if (!console.contains(header)) {
        return console;
    }
    static const QString framePrefix = u"  File \""_s;
    static const QString indent = u"    "_s;
    const QString projectPrefix = resolvedPath(projectURL->toLocalFile()) + u'/';
    const QStringList lines = console.split(u'\n');
    QStringList out;
    out.reserve(lines.size());
    qsizetype i = 0;
    while (i < lines.size()) {
        out.append(lines[i]);
        if (lines[i] != header) {
            ++i;
            continue;
        }
        bool skipped = false;
        std::optional<qsizetype> projectFrame;
        for (qsizetype k = i + 1; k < lines.size(); ++k) {
            const QString& line = lines[k];
            if (line.startsWith(framePrefix)) {
                // The first non-empty text between double quotes after the prefix.
                const QStringList quoted = line.mid(framePrefix.size()).split(u'"');
                QString path;
                for (const QString& text : quoted) {
                    if (!text.isEmpty()) {
                        path = text;
                        break;
                    }
                }
                if (!path.isEmpty()) {
                    const QString resolved = resolvedPath(path);
                    if (resolved.startsWith(projectPrefix)) {
                        projectFrame = k;
                        break;
                    }
                    if (resolved.contains("/debugpy/"_L1) || QFileInfo(path).fileName() == "runpy.py"_L1) {
                        skipped = true;
                        continue;
                    }
                    break;
                }
                // No path: an unknown line ends the scan.
                break;
            }
            if (line.startsWith(indent) || line.isEmpty()) {
                continue;
            }
            break;
        }
        if (projectFrame && skipped) {
            i = *projectFrame;
        } else {
            ++i;
        }
    }
    return out.join(u'\n');
}
#include "moc_CorvelDebugPendingResponse.cpp"
