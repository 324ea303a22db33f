/*
 * Finds a tool request in an assistant's reply, runs it against the project folder and gives the
 * answer back as text. parse() takes the one fenced JSON block out of the reply; execute() then
 * hands the request to a pool thread, where run() picks readFiles() or search(). Both pass every
 * path through resolveReadableFile() before opening a file, and problems are told in the answer's
 * text. readFiles() also returns the exact texts it showed, keyed by relative path.
 */
#include "CorvelAssistantAgentTools.h"

#include "CorvelAssistantFilePolicy.h"
#include "CorvelAssistantText.h"
#include "CorvelRegularFile.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <algorithm>

namespace {

QString trimmedLines(const QString& text)
{
    return text.trimmed();
}

QString fileErrorBlock(const QString& path, const QString& reason)
{
    return QStringLiteral("\n<file-error path=\"") + path + QStringLiteral("\">") + reason +
           QStringLiteral("</file-error>\n");
}

}  // namespace

// Gives the trimmed text between the opening fence of this label and the next line that starts
// with three backticks, or nothing unless exactly one such fence is present and closed. What
// follows the label on the fence's own line is skipped.
std::optional<QString> CorvelAssistantAgentToolRequest::fencedBlockBody(const QString& label, const QString& text)
{
    const QString fence = QStringLiteral("```") + label;
    const qsizetype start = text.indexOf(fence);
    if (start < 0) {
        return std::nullopt;
    }
    const qsizetype afterFence = start + fence.size();
    // Two blocks would leave open which one counts, so neither is taken; the same fence inside the
    // body refuses the block too.
    if (text.indexOf(fence, afterFence) >= 0) {
        return std::nullopt;
    }
    const qsizetype lineEnd = text.indexOf(u'\n', afterFence);
    if (lineEnd < 0) {
        return std::nullopt;
    }
    const qsizetype bodyStart = lineEnd + 1;
    // The search begins past the line feed that ended the fence's line, so a closing fence
    // directly under the opening one is not seen as the end of an empty body.
    const qsizetype close = text.indexOf(QStringLiteral("\n```"), bodyStart);
    if (close < 0) {
        return std::nullopt;
    }
    return trimmedLines(text.mid(bodyStart, close - bodyStart));
}

// Strict about types, lenient about absence: paths or a query left out or null stay unset, while a
// wrong type, even of one entry in paths, refuses the whole request. The tool's name is not
// checked here; run() answers an unknown one.
std::optional<CorvelAssistantAgentToolRequest> CorvelAssistantAgentToolRequest::parse(const QString& reply)
{
    const std::optional<QString> body = fencedBlockBody(QStringLiteral("corvel-tool"), reply);
    if (!body) {
        return std::nullopt;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    const QJsonValue tool = object.value(QStringLiteral("tool"));
    if (!tool.isString()) {
        return std::nullopt;
    }
    CorvelAssistantAgentToolRequest request;
    request.tool = tool.toString();
    const QJsonValue paths = object.value(QStringLiteral("paths"));
    if (paths.isArray()) {
        QStringList list;
        for (const QJsonValue& path : paths.toArray()) {
            if (!path.isString()) {
                return std::nullopt;
            }
            list.append(path.toString());
        }
        request.paths = list;
    } else if (!paths.isUndefined() && !paths.isNull()) {
        return std::nullopt;
    }
    const QJsonValue query = object.value(QStringLiteral("query"));
    if (query.isString()) {
        request.query = query.toString();
    } else if (!query.isUndefined() && !query.isNull()) {
        return std::nullopt;
    }
    return request;
}

QString CorvelAssistantAgentToolRequest::visibleText(const QString& reply)
{
    const qsizetype tool = reply.indexOf(QStringLiteral("```corvel-tool"));
    const qsizetype edit = reply.indexOf(QStringLiteral("```corvel-edit:"));
    qsizetype cut = -1;
    // With both fences present the earlier one cuts: tool at 40 and edit at 12 give 12. With one
    // absent its -1 loses to the other in max(), and with neither the cut stays -1 and the reply
    // is kept whole.
    if (tool >= 0 && edit >= 0) {
        cut = std::min(tool, edit);
    } else {
        cut = std::max(tool, edit);
    }
    return trimmedLines(cut >= 0 ? reply.left(cut) : reply);
}

// The parameters are taken by value because the coroutine goes on after its caller's arguments may
// be gone; the lambda copies them once more for the pool thread.
QCoro::Task<CorvelAssistantAgentFileService::ToolResult> CorvelAssistantAgentFileService::execute(
    CorvelAssistantAgentToolRequest request, QUrl projectURL, EditorTexts editorTexts)
{
    // Made and awaited in statements of their own: g++ 12 destroys the
    // captures of a lambda inside a co_await expression, and a temporary
    // awaited inside co_return, twice.
    QFuture<ToolResult> future = QtConcurrent::run([request, projectURL, editorTexts] {
        return run(request, projectURL, editorTexts);
    });
    ToolResult result = co_await future;
    co_return result;
}

CorvelAssistantAgentFileService::ToolResult CorvelAssistantAgentFileService::run(
    const CorvelAssistantAgentToolRequest& request, const QUrl& projectURL, const EditorTexts& editorTexts)
{
    if (request.tool == u"read_files") {
        return readFiles(request.paths.value_or(QStringList()), projectURL, editorTexts);
    }
    if (request.tool == u"search") {
        return {search(request.query.value_or(QString()), projectURL), {}};
    }
    return {QStringLiteral("Tool error: unsupported tool."), {}};
}

std::optional<QString> CorvelAssistantAgentFileService::readText(const QString& path, qint64 maximumBytes)
{
    const auto bytes = CorvelRegularFile::contents(path, maximumBytes);
    if (!bytes) {
        return std::nullopt;
    }
    return CorvelRegularFile::utf8Text(*bytes);
}

// Turns a path relative to the project into a file URL, or gives nothing if any test on the way
// fails. Callers pass the result through resolvedPath() themselves before opening the file.
std::optional<QUrl> CorvelAssistantAgentFileService::resolveReadableFile(const QString& path, const QUrl& projectURL)
{
    if (path.startsWith(u'/')) {
        return std::nullopt;
    }
    const QStringList pieces = path.split(u'/', Qt::SkipEmptyParts);
    // Whole pieces are compared, so a..b.txt passes while src/../x does not, even where the result
    // would stay inside the project.
    if (pieces.contains(QStringLiteral(".."))) {
        return std::nullopt;
    }
    const QString standardized =
        CorvelAssistantFilePolicy::standardizedPath(CorvelAssistantFilePolicy::standardizedPath(projectURL) + u'/' + path);
    const QFileInfo info(standardized);  // links followed
    if (!info.exists()) {
        return std::nullopt;
    }
    const QUrl url = QUrl::fromLocalFile(standardized);
    if (!CorvelAssistantFilePolicy::isActionable(url, projectURL)) {
        return std::nullopt;
    }
    if (!info.isFile() || info.size() > maximumFileBytes) {
        return std::nullopt;
    }
    return url;
}

CorvelAssistantAgentFileService::ToolResult CorvelAssistantAgentFileService::readFiles(const QStringList& paths,
                                                                                       const QUrl& projectURL,
                                                                                       const EditorTexts& editorTexts)
{
    if (paths.isEmpty() || paths.size() > maximumPaths) {
        return {QStringLiteral("Tool error: request between one and eight paths."), {}};
    }
    // One wording for every cause, so the answer does not tell a blocked file from a missing one.
    const QString unavailable = QStringLiteral("Unavailable or blocked.");
    ToolResult result;
    qsizetype contentCharacters = 0;
    for (const QString& path : paths) {
        const std::optional<QUrl> url = resolveReadableFile(path, projectURL);
        if (!url) {
            const QString block = fileErrorBlock(path, unavailable);
            result.content += block;
            contentCharacters += CorvelAssistantText::characterCount(block);
            continue;
        }
        const QString absolute = CorvelAssistantFilePolicy::standardizedPath(*url);
        std::optional<QString> text;
        // A text handed in for this path is used instead of the file on disk; its key must be the
        // standardized absolute path, or it is not found here.
        if (auto live = editorTexts.constFind(absolute); live != editorTexts.cend()) {
            text = *live;
        } else {
            // The real file: the size was checked on a name that a link
            // could point elsewhere by now, so the open checks it again.
            text = readText(CorvelAssistantFilePolicy::resolvedPath(absolute), maximumFileBytes);
        }
        const std::optional<QString> relative = CorvelAssistantFilePolicy::relativePath(*url, projectURL);
        if (!text || CorvelAssistantText::exceeds(*text, maximumFileCharacters) || !relative) {
            const QString block = fileErrorBlock(path, unavailable);
            result.content += block;
            contentCharacters += CorvelAssistantText::characterCount(block);
            continue;
        }
        const QString block = QStringLiteral("\n<project-file path=\"") + *relative + QStringLiteral("\">\n") + *text +
                              QStringLiteral("\n</project-file>\n");
        const qsizetype blockCharacters = CorvelAssistantText::characterCount(block);
        // The whole block counts, tags included, and earlier error blocks too. If the limit were
        // 100 with 90 used, a block of 10 would fit, and one of 11 would end the reading, leaving
        // the paths after it unanswered.
        if (contentCharacters + blockCharacters > maximumAnswerCharacters) {
            result.content += fileErrorBlock(*relative, QStringLiteral("Combined read limit reached."));
            break;
        }
        // Recorded only once the text is sure to be in the answer, so no snapshot exists for a
        // text that was not shown.
        result.fileSnapshots.insert(*relative, *text);
        result.content += block;
        contentCharacters += blockCharacters;
    }
    return result;
}

QStringList CorvelAssistantAgentFileService::projectFilePaths(const QUrl& projectURL)
{
    QStringList paths;
    QSet<QString> seen;
    const QString root = CorvelAssistantFilePolicy::standardizedPath(projectURL);
    if (root.isEmpty() || !QFileInfo(root).isDir()) {
        return paths;
    }
    // Depth first in name order; folder links are not entered (a link may
    // lead out of the project or round in a circle).
    QStringList folders{root};
    bool full = false;
    while (!folders.isEmpty() && !full) {
        // Folders are taken from the end of the list, so the reversed listing brings them out in
        // name order: a and b are appended as b, a, and a is taken first.
        const QString folder = folders.takeLast();
        const QFileInfoList entries = QDir(folder).entryInfoList(
            QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name | QDir::Reversed);
        for (const QFileInfo& entry : entries) {
            if (paths.size() >= maximumListedFiles) {
                // The break leaves only this folder's loop; the flag ends the outer one.
                full = true;
                break;
            }
            if (entry.fileName().startsWith(u'.')) {
                continue;
            }
            const QUrl url = QUrl::fromLocalFile(entry.filePath());
            if (entry.isDir()) {
                if (!entry.isSymLink() && CorvelAssistantFilePolicy::isActionable(url, projectURL)) {
                    folders.append(entry.filePath());
                }
                continue;
            }
            if (!entry.isFile() || !CorvelAssistantFilePolicy::isActionable(url, projectURL)) {
                continue;
            }
            if (auto relative = CorvelAssistantFilePolicy::relativePath(url, projectURL)) {
                // A link and its target are one file.
                if (!seen.contains(*relative)) {
                    seen.insert(*relative);
                    paths.append(*relative);
                }
            }
        }
    }
    // Plain code unit order, so Z comes before a whatever the locale. The cap above has already
    // cut by walk order, before this sort.
    std::sort(paths.begin(), paths.end(), [](const QString& a, const QString& b) {
        return QStringView(a).compare(QStringView(b), Qt::CaseSensitive) < 0;
    });
    return paths;
}

// Looks for the query in each line, ignoring case, until maximumSearchResults lines are found. It
// reads the files on disk; the texts handed to readFiles() play no part.
QString CorvelAssistantAgentFileService::search(const QString& query, const QUrl& projectURL)
{
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty() || CorvelAssistantText::exceeds(trimmed, maximumQueryCharacters)) {
        return QStringLiteral("Tool error: provide a search query of at most 120 characters.");
    }
    QStringList results;
    const QStringList paths = projectFilePaths(projectURL);
    const qsizetype scanned = std::min<qsizetype>(paths.size(), maximumSearchedFiles);
    for (qsizetype index = 0; index < scanned && results.size() < maximumSearchResults; ++index) {
        const QString& path = paths[index];
        // A file may have gone or changed since the listing, so each path is checked again, now
        // with the size limit; one that fails is passed over silently.
        const std::optional<QUrl> url = resolveReadableFile(path, projectURL);
        if (!url) {
            continue;
        }
        const std::optional<QString> text =
            readText(CorvelAssistantFilePolicy::resolvedPath(*url), maximumFileBytes);
        if (!text) {
            continue;
        }
        const QStringList lines = CorvelAssistantText::lines(*text);
        for (qsizetype number = 0; number < lines.size(); ++number) {
            if (!CorvelAssistantText::containsIgnoringCase(lines[number], trimmed)) {
                continue;
            }
            // Lines count from one, so a hit in the third line of src/a.cpp starts with
            // src/a.cpp:3: and then the line, cut to maximumResultLineCharacters. A line with
            // several hits is listed once.
            results.append(path + u':' + QString::number(number + 1) + QStringLiteral(": ") +
                           CorvelAssistantText::prefix(lines[number], maximumResultLineCharacters));
            if (results.size() >= maximumSearchResults) {
                break;
            }
        }
    }
    return results.isEmpty() ? QStringLiteral("No matches.") : results.join(u'\n');
}
