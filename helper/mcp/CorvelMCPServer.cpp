/*
 * Answers JSON-RPC messages with project tools for an agent. handle picks the method, initialize
 * opens the session, and callTool asks the helper whether the switch is on before it runs a tool.
 * Tools that take a project look it up among the catalog's bookmarked ones, and paths from the
 * client pass through inside, which compares real paths. Listing, reading and searching happen in
 * this process; tests and analysis go to the helper and block until it replies. Catalog and state
 * files are read afresh on each use, so only the session flag changes between messages.
 */
#include "CorvelMCPServer.h"

#include "CorvelHelperProtocol.h"
#include "CorvelXPCWire.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QStringDecoder>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// JSON-RPC's codes, and the one this server answers while it may not work.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
// Made by refusal. Through initialize it becomes a JSON-RPC error with this code, while callTool
// passes on just the message.
constexpr int kUnavailable = -32001;

// In bytes. The description of read_file tells the agent the same limit as 1 MiB, so the two
// change together.
constexpr qint64 kFileLimit = 1024 * 1024;
constexpr int kListLimit = 2000;
// The description of search_files states this number as well.
constexpr int kMatchLimit = 200;
// Counted in QString's UTF-16 units, not bytes: 65,536 of them, for stdout and stderr each.
constexpr qsizetype kOutputTail = 64 * 1024;

// Builds the object schema a tool's inputSchema takes; "required" is left out when no argument is,
// as for list_projects.
QJsonObject schema(const QJsonObject& properties, const QStringList& required = {})
{
    QJsonObject object{{QStringLiteral("type"), QStringLiteral("object")}, {QStringLiteral("properties"), properties}};
    if (!required.isEmpty())
        object.insert(QStringLiteral("required"), QJsonArray::fromStringList(required));
    return object;
}

QJsonObject property(const QString& type, const QString& description)
{
    return {{QStringLiteral("type"), type}, {QStringLiteral("description"), description}};
}

const QJsonObject& projectProperty()
{
    static const QJsonObject value =
        property(QStringLiteral("string"), QStringLiteral("The project's folder path or name, as list_projects gives it."));
    return value;
}

// An array's schema also names its element type, so "items" is added to what property builds.
QJsonObject pathsProperty()
{
    QJsonObject paths = property(QStringLiteral("array"), QStringLiteral("Files or folders inside the project, relative to it."));
    paths.insert(QStringLiteral("items"), QJsonObject{{QStringLiteral("type"), QStringLiteral("string")}});
    return paths;
}

QJsonObject tool(const QString& name, const QString& description, const QJsonObject& inputSchema)
{
    return {{QStringLiteral("name"), name}, {QStringLiteral("description"), description},
            {QStringLiteral("inputSchema"), inputSchema}};
}

// A tool's answer: the value as text for the agent to read, and as data.
QJsonObject toolResult(const QJsonObject& value)
{
    const QString text = QString::fromUtf8(QJsonDocument(value).toJson(QJsonDocument::Indented));
    return {{QStringLiteral("content"), QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                                               {QStringLiteral("text"), text}}}},
            {QStringLiteral("structuredContent"), value}};
}

// A failed tool is still a JSON-RPC result, marked isError, so that the agent can read the message
// and act on it. Protocol faults go through Failure instead.
QJsonObject toolError(const QString& message)
{
    return {{QStringLiteral("content"), QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                                               {QStringLiteral("text"), message}}}},
            {QStringLiteral("isError"), true}};
}

// An absent, unreadable or malformed file, or one whose root is not an object, gives an empty
// object, which callers take as no projects or no state. Reading stops at 16 MiB, so a larger file
// is cut short before it is parsed.
QJsonObject readJsonFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.read(16 * 1024 * 1024)).object();
}

// Folders a walk of a project never enters.
bool skippedFolder(const QString& name)
{
    static const QStringList skipped{QStringLiteral("node_modules"), QStringLiteral("__pycache__"),
                                     QStringLiteral("site-packages")};
    return name.startsWith(u'.') || skipped.contains(name);
}

// The regular files below `root` in name order, folders reached through
// links not entered, at most `limit`; `truncated` when there were more.
QStringList walk(const QString& root, int limit, bool* truncated)
{
    QStringList files;
    QStringList folders{root};
    while (!folders.isEmpty()) {
        const QDir folder(folders.takeFirst());
        // DirsLast puts a folder's own files ahead of its subfolders.
        const QFileInfoList entries =
            folder.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::DirsLast);
        QStringList below;
        for (const QFileInfo& entry : entries) {
            if (entry.isDir()) {
                // Folder links are passed over even when they lead back into the project, which
                // rules out endless cycles and files listed twice.
                if (!entry.isSymLink() && !skippedFolder(entry.fileName()))
                    below.append(entry.filePath());
                continue;
            }
            if (entry.fileName().startsWith(u'.') || !entry.isFile())
                continue;
            // A link that names a file outside the project is not the project's.
            if (entry.isSymLink() && !entry.canonicalFilePath().startsWith(root + u'/'))
                continue;
            // Tested before the append, so exactly `limit` files do not count as truncated; the
            // next one found sets the flag. The flag is not cleared here, so the caller must start
            // it at false.
            if (files.size() >= limit) {
                *truncated = true;
                return files;
            }
            files.append(entry.filePath());
        }
        // Putting the subfolders in front makes the walk depth first: with a and b waiting, taking
        // a, which holds a/x, leaves a/x and b, so a's whole tree comes before b.
        folders = below + folders;
    }
    return files;
}

// A regular file's bytes (a FIFO or device would hang the read), at most
// the limit; nothing when it is not one or is larger.
std::optional<QByteArray> readRegularFile(const QString& path, qint64 limit, QString* why)
{
    // O_NONBLOCK keeps the open itself from waiting on a FIFO that has no writer. The type is
    // judged afterwards by fstat on the descriptor, so the file tested is the one opened, whatever
    // the path names by then.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *why = QStringLiteral("The file cannot be opened.");
        return std::nullopt;
    }
    struct stat info{};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        *why = QStringLiteral("Only regular files can be read.");
        return std::nullopt;
    }
    // A file of exactly the limit passes. The size also fixes the buffer, so bytes added to the
    // file later are not read.
    if (info.st_size > limit) {
        ::close(fd);
        *why = QStringLiteral("The file is larger than %1 bytes.").arg(limit);
        return std::nullopt;
    }
    QByteArray bytes(qsizetype(info.st_size), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n <= 0)
            break;
        done += n;
    }
    ::close(fd);
    // Drops the uninitialized rest of the buffer when the file shrank after fstat.
    bytes.truncate(done);
    return bytes;
}

// A NUL byte is valid UTF-8 but marks the file as binary here. hasError is asked after the
// conversion to QString, since that is what runs the decoder.
std::optional<QString> utf8Text(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    if (decoder.hasError() || bytes.contains('\0'))
        return std::nullopt;
    return text;
}

// Keeps the end, where pytest prints its summary: of 70,000 units the first 4,464 are dropped.
QString tail(const QString& text)
{
    return text.size() > kOutputTail ? text.right(kOutputTail) : text;
}

}  // namespace

const QStringList& CorvelMCPServer::protocolVersions()
{
    // initialize offers the first entry to a client whose revision is not listed, so a newer
    // revision has to go in front.
    static const QStringList versions{QStringLiteral("2025-11-25"), QStringLiteral("2025-06-18"),
                                      QStringLiteral("2025-03-26"), QStringLiteral("2024-11-05")};
    return versions;
}

CorvelMCPServer::Places CorvelMCPServer::userPlaces()
{
    // The application's folder (QelUrlUtility's): <data>/corvel/RuvuziRedo.
    const QString app = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                        QStringLiteral("/corvel/RuvuziRedo");
    return {app + QStringLiteral("/Projects/catalog.json"), app + QStringLiteral("/mcp-state.json"),
            CorvelXPCWire::defaultSocketPath()};
}

// m_helper takes the socket path from m_places, not from the moved-from parameter. This works
// because m_places is declared before m_helper and so is built first.
CorvelMCPServer::CorvelMCPServer(Places places) : m_places(std::move(places)), m_helper(m_places.helperSocket) {}

QJsonObject CorvelMCPServer::parseError()
{
    // The id is null because a line that does not parse has none to send back.
    return {{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
            {QStringLiteral("id"), QJsonValue::Null},
            {QStringLiteral("error"),
             QJsonObject{{QStringLiteral("code"), kParseError}, {QStringLiteral("message"), QStringLiteral("Parse error")}}}};
}

// Starts from "method not found" and lets the first branch that fits replace it, so an unknown
// method needs no branch. The order counts: the message's shape is tested before its method, and
// initialize and ping before the session flag, so both work in a fresh session.
std::optional<QJsonObject> CorvelMCPServer::handle(const QJsonObject& message)
{
    const QString method = message.value(QLatin1String("method")).toString();
    // Only a missing id makes a notification; an id of null is present and gets an answer. An
    // initialize without an id is dropped too and does not open the session.
    const bool notification = !message.contains(QLatin1String("id"));
    if (notification)
        return std::nullopt;  // notifications/initialized, cancellations: nothing to answer
    const QJsonObject params = message.value(QLatin1String("params")).toObject();
    Outcome outcome = tl::unexpected(Failure{kMethodNotFound, QStringLiteral("Method not found: ") + method});
    if (message.value(QLatin1String("jsonrpc")).toString() != QLatin1String("2.0") || method.isEmpty())
        outcome = tl::unexpected(Failure{kInvalidRequest, QStringLiteral("Invalid request")});
    else if (method == QLatin1String("initialize"))
        outcome = initialize(params);
    else if (method == QLatin1String("ping"))
        outcome = QJsonObject{};
    else if (!m_initialized && (method == QLatin1String("tools/list") || method == QLatin1String("tools/call")))
        outcome = tl::unexpected(Failure{kInvalidRequest, QStringLiteral("The session is not initialized.")});
    else if (method == QLatin1String("tools/list"))
        outcome = listTools();
    else if (method == QLatin1String("tools/call"))
        outcome = callTool(params);
    // The id goes back as the JSON value it came as, a string as a string and a number as a
    // number, so the client can match it.
    QJsonObject reply{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")}, {QStringLiteral("id"), message.value(QLatin1String("id"))}};
    if (outcome)
        reply.insert(QStringLiteral("result"), *outcome);
    else
        reply.insert(QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), outcome.error().code},
                                                          {QStringLiteral("message"), outcome.error().message}});
    return reply;
}

// Asks the helper each time rather than remembering the answer, so a switch changed in Corvel
// counts from the next tool call. The timeout is three seconds, short because this runs ahead of
// each tool.
std::optional<CorvelMCPServer::Failure> CorvelMCPServer::refusal() const
{
    const auto status = m_helper.send(CorvelHelperProtocol::method(CorvelHelperRoute::status),
                                      CorvelHelperProtocol::path(CorvelHelperRoute::status), {}, 3000);
    if (!status)
        return Failure{kUnavailable, status.error()};
    // Only a JSON true counts as on; a missing field, a string or a number counts as off.
    if (status->body.value(QLatin1String("mcpEnabled")) != QJsonValue(true))
        return Failure{kUnavailable, QStringLiteral("Corvel MCP is turned off. Turn it on in Corvel's Settings, in the MCP "
                                                    "section (Enable MCP), and start the session again.")};
    return std::nullopt;
}

CorvelMCPServer::Outcome CorvelMCPServer::initialize(const QJsonObject& params)
{
    // A refusal returns before m_initialized is set, so in a new session tools/list and tools/call
    // stay closed until an initialize succeeds.
    if (const auto refused = refusal())
        return tl::unexpected(*refused);
    // The client's revision when this server speaks it, else the newest.
    const QString asked = params.value(QLatin1String("protocolVersion")).toString();
    const QString version = protocolVersions().contains(asked) ? asked : protocolVersions().first();
    m_initialized = true;
    return QJsonObject{
        {QStringLiteral("protocolVersion"), version},
        {QStringLiteral("capabilities"), QJsonObject{{QStringLiteral("tools"), QJsonObject{{QStringLiteral("listChanged"), false}}}}},
        {QStringLiteral("serverInfo"), QJsonObject{{QStringLiteral("name"), QStringLiteral("corvel-mcp")},
                                                   {QStringLiteral("version"), QStringLiteral(CORVEL_HELPER_VERSION)}}},
        {QStringLiteral("instructions"),
         QStringLiteral("Works with the Python projects the user opened in Corvel: list them, see the file selected in "
                        "Corvel, list, read and search a project's files, and run its tests and analysis. Paths are "
                        "relative to the project's folder and never leave it.")}};
}

// The names here must match the list and the branches in callTool, and the properties the
// arguments the tools read. The schemas only tell the client what to send; the tools check their
// arguments themselves. The helper is not asked, so an open session gets the list even while the
// switch is off.
CorvelMCPServer::Outcome CorvelMCPServer::listTools() const
{
    const QJsonObject projectOnly = schema({{QStringLiteral("project"), projectProperty()}}, {QStringLiteral("project")});
    QJsonObject analysisTool = property(QStringLiteral("string"), QStringLiteral("ruff (the default), mypy or pyright."));
    analysisTool.insert(QStringLiteral("enum"), QJsonArray{QStringLiteral("ruff"), QStringLiteral("mypy"), QStringLiteral("pyright")});
    const QJsonArray tools{
        tool(QStringLiteral("list_projects"), QStringLiteral("The projects the user opened in Corvel, most recent first."),
             schema({})),
        tool(QStringLiteral("selected_file"),
             QStringLiteral("The project open in Corvel's active window and the file selected there."), schema({})),
        tool(QStringLiteral("list_files"), QStringLiteral("The files of a project (hidden files and folders left out)."),
             projectOnly),
        tool(QStringLiteral("read_file"), QStringLiteral("A text file of a project (UTF-8, at most 1 MiB)."),
             schema({{QStringLiteral("project"), projectProperty()},
                     {QStringLiteral("path"), property(QStringLiteral("string"), QStringLiteral("The file, relative to the project."))}},
                    {QStringLiteral("project"), QStringLiteral("path")})),
        tool(QStringLiteral("search_files"),
             QStringLiteral("The lines of a project's text files that contain a text (at most 200)."),
             schema({{QStringLiteral("project"), projectProperty()},
                     {QStringLiteral("query"), property(QStringLiteral("string"), QStringLiteral("The text to find."))},
                     {QStringLiteral("caseSensitive"), property(QStringLiteral("boolean"), QStringLiteral("Letter case counts (false by default)."))}},
                    {QStringLiteral("project"), QStringLiteral("query")})),
        tool(QStringLiteral("run_tests"), QStringLiteral("Runs the project's tests with pytest through Corvel Helper."),
             schema({{QStringLiteral("project"), projectProperty()}, {QStringLiteral("paths"), pathsProperty()}},
                    {QStringLiteral("project")})),
        tool(QStringLiteral("run_analysis"),
             QStringLiteral("Runs an analysis of the project (ruff, mypy or pyright) through Corvel Helper."),
             schema({{QStringLiteral("project"), projectProperty()}, {QStringLiteral("tool"), analysisTool},
                     {QStringLiteral("paths"), pathsProperty()}},
                    {QStringLiteral("project")}))};
    return QJsonObject{{QStringLiteral("tools"), tools}};
}

// Two kinds of failure leave here. Arguments of the wrong type or an unknown tool become a
// JSON-RPC error; a refusal or a tool's own failure becomes a result marked isError.
CorvelMCPServer::Outcome CorvelMCPServer::callTool(const QJsonObject& params)
{
    const QString name = params.value(QLatin1String("name")).toString();
    const QJsonValue given = params.value(QLatin1String("arguments"));
    // Absent or null arguments count as an empty object; a tool that needs one then says what to
    // give.
    if (!given.isUndefined() && !given.isNull() && !given.isObject())
        return tl::unexpected(Failure{kInvalidParams, QStringLiteral("The arguments must be an object.")});
    const QJsonObject arguments = given.toObject();
    // Keep in step with the branches below: a name listed here without a branch would leave
    // `result` empty, and it is dereferenced at the end.
    static const QStringList names{QStringLiteral("list_projects"), QStringLiteral("selected_file"),
                                   QStringLiteral("list_files"),    QStringLiteral("read_file"),
                                   QStringLiteral("search_files"),  QStringLiteral("run_tests"),
                                   QStringLiteral("run_analysis")};
    if (!names.contains(name))
        return tl::unexpected(Failure{kInvalidParams, QStringLiteral("Unknown tool: ") + name});
    // The switch may have been turned off since the session began.
    if (const auto refused = refusal())
        return toolError(refused->message);
    using Run = tl::expected<QJsonObject, QString>;
    std::optional<Run> result;
    if (name == QLatin1String("list_projects"))
        result = Run(listProjects());
    else if (name == QLatin1String("selected_file"))
        result = Run(selectedFile());
    else if (name == QLatin1String("list_files"))
        result = Run(listFiles(arguments));
    else if (name == QLatin1String("read_file"))
        result = Run(readFile(arguments));
    else if (name == QLatin1String("search_files"))
        result = Run(searchFiles(arguments));
    else if (name == QLatin1String("run_tests"))
        result = Run(runTask(arguments, QStringLiteral("test")));
    else if (name == QLatin1String("run_analysis"))
        result = Run(runTask(arguments, QString()));
    return *result ? toolResult(**result) : toolError(result->error());
}

// Keeps the bookmarked records whose folder still exists and replaces the recorded path with the
// real one. inside and walk rely on that, as they compare real paths with it by prefix.
QList<CorvelMCPServer::Project> CorvelMCPServer::openedProjects() const
{
    QList<Project> projects;
    QStringList seen;
    for (const QJsonValue& value : readJsonFile(m_places.catalogFile).value(QLatin1String("projects")).toArray()) {
        const QJsonObject record = value.toObject();
        if (!record.value(QLatin1String("isBookmarked")).toBool())
            continue;
        const QFileInfo folder(record.value(QLatin1String("lastKnownPath")).toString());
        const QString real = folder.canonicalFilePath();
        // A folder that is gone has an empty canonical path. Two records that lead to one folder,
        // say through a link, count once, and the first in the catalog wins.
        if (real.isEmpty() || !folder.isDir() || seen.contains(real))
            continue;
        seen.append(real);
        projects.append({record.value(QLatin1String("displayName")).toString(), real,
                         record.value(QLatin1String("lastOpenedAt")).toString()});
    }
    // The stamps are compared as text, so the order is by time only if the catalog writes them in
    // a form that sorts that way. Equal stamps keep the catalog's order.
    std::stable_sort(projects.begin(), projects.end(),
                     [](const Project& a, const Project& b) { return a.lastOpenedAt > b.lastOpenedAt; });
    return projects;
}

tl::expected<CorvelMCPServer::Project, QString> CorvelMCPServer::project(const QJsonObject& arguments) const
{
    const QString given = arguments.value(QLatin1String("project")).toString();
    if (given.isEmpty())
        return tl::unexpected(QStringLiteral("Name a project (its folder path or name, as list_projects gives it)."));
    // Empty when `given` is not an existing path, as with a plain name. openedProjects returns no
    // empty path, so that cannot match by accident.
    const QString real = QFileInfo(given).canonicalFilePath();
    // The list is sorted by lastOpenedAt, latest first, so of two projects with the same name the
    // first is chosen; the other can be reached by its path.
    for (const Project& project : openedProjects())
        if (project.path == real || project.path == given || project.name == given)
            return project;
    return tl::unexpected(QStringLiteral("“%1” is not a project the user opened in Corvel.").arg(given));
}

tl::expected<QString, QString> CorvelMCPServer::inside(const Project& project, const QString& relative)
{
    if (relative.isEmpty() || QDir::isAbsolutePath(relative))
        return tl::unexpected(QStringLiteral("Give a path relative to the project's folder."));
    // Judged by real path: a link that leads out of the folder is refused.
    const QString real = QFileInfo(project.path + u'/' + relative).canonicalFilePath();
    // canonicalFilePath is empty for what does not exist, so a path cannot name a file yet to be
    // made.
    if (real.isEmpty())
        return tl::unexpected(QStringLiteral("“%1” does not exist in the project.").arg(relative));
    // The added slash keeps out neighbours whose names begin alike: for /home/u/app, ../app2/x
    // becomes /home/u/app2/x, which starts with /home/u/app but not with /home/u/app/. The
    // equality lets "." name the project itself.
    if (real != project.path && !real.startsWith(project.path + u'/'))
        return tl::unexpected(QStringLiteral("“%1” lies outside the project's folder.").arg(relative));
    return real;
}

tl::expected<QJsonObject, QString> CorvelMCPServer::listProjects() const
{
    QJsonArray projects;
    for (const Project& project : openedProjects())
        projects.append(QJsonObject{{QStringLiteral("name"), project.name},
                                    {QStringLiteral("path"), project.path},
                                    {QStringLiteral("lastOpenedAt"), project.lastOpenedAt}});
    return QJsonObject{{QStringLiteral("projects"), projects}};
}

tl::expected<QJsonObject, QString> CorvelMCPServer::selectedFile() const
{
    const QJsonObject state = readJsonFile(m_places.stateFile);
    // Covers a missing state file as well, since readJsonFile gives an empty object for it.
    if (state.isEmpty())
        return tl::unexpected(QStringLiteral("Corvel has not opened a project yet."));
    QJsonObject answer;
    // Copies these three keys and nothing else. One that is absent or not a string is left out, so
    // an answer may come without selectedFilePath.
    for (const char* key : {"projectPath", "selectedFilePath", "updatedAt"})
        if (state.value(QLatin1String(key)).isString())
            answer.insert(QLatin1String(key), state.value(QLatin1String(key)));
    return answer;
}

tl::expected<QJsonObject, QString> CorvelMCPServer::listFiles(const QJsonObject& arguments) const
{
    const auto chosen = project(arguments);
    if (!chosen)
        return tl::unexpected(chosen.error());
    bool truncated = false;
    QJsonArray files;
    // walk gives full paths; the agent gets them relative to the project, the form that read_file
    // takes.
    for (const QString& file : walk(chosen->path, kListLimit, &truncated))
        files.append(QDir(chosen->path).relativeFilePath(file));
    return QJsonObject{{QStringLiteral("project"), chosen->path}, {QStringLiteral("files"), files},
                       {QStringLiteral("truncated"), truncated}};
}

tl::expected<QJsonObject, QString> CorvelMCPServer::readFile(const QJsonObject& arguments) const
{
    const auto chosen = project(arguments);
    if (!chosen)
        return tl::unexpected(chosen.error());
    const QString relative = arguments.value(QLatin1String("path")).toString();
    const auto real = inside(*chosen, relative);
    if (!real)
        return tl::unexpected(real.error());
    QString why;
    // inside accepts a folder, since it exists; here it is turned down as not a regular file.
    const std::optional<QByteArray> bytes = readRegularFile(*real, kFileLimit, &why);
    if (!bytes)
        return tl::unexpected(QStringLiteral("“%1”: ").arg(relative) + why);
    const std::optional<QString> text = utf8Text(*bytes);
    if (!text)
        return tl::unexpected(QStringLiteral("“%1” is not UTF-8 text.").arg(relative));
    // Names the file that was read: for a link within the project this is its target, not the path
    // asked for.
    return QJsonObject{{QStringLiteral("path"), QDir(chosen->path).relativeFilePath(*real)}, {QStringLiteral("text"), *text}};
}

tl::expected<QJsonObject, QString> CorvelMCPServer::searchFiles(const QJsonObject& arguments) const
{
    const auto chosen = project(arguments);
    if (!chosen)
        return tl::unexpected(chosen.error());
    const QString query = arguments.value(QLatin1String("query")).toString();
    if (query.isEmpty())
        return tl::unexpected(QStringLiteral("Give a text to find."));
    const Qt::CaseSensitivity sensitivity =
        arguments.value(QLatin1String("caseSensitive")).toBool() ? Qt::CaseSensitive : Qt::CaseInsensitive;
    bool truncated = false;
    QJsonArray matches;
    // Looks through up to 20,000 files, ten times what list_files returns. `truncated` then has
    // two causes: more files than that, or more matches than kMatchLimit.
    for (const QString& file : walk(chosen->path, 20000, &truncated)) {
        QString why;
        const auto bytes = readRegularFile(file, kFileLimit, &why);
        // Files that are too large, unreadable or not text are passed over and `why` is dropped,
        // so that one of them does not fail the whole search.
        const auto text = bytes ? utf8Text(*bytes) : std::nullopt;
        if (!text)
            continue;
        // Matching goes line by line, so a query that holds a line break finds nothing.
        const QStringList lines = text->split(u'\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (!lines.at(i).contains(query, sensitivity))
                continue;
            // The 201st matching line is not added but sets the flag; exactly 200 leave it as walk
            // set it.
            if (matches.size() >= kMatchLimit) {
                truncated = true;
                break;
            }
            // Lines count from 1, and a long line is cut to its first 400 characters to bound the
            // size of the answer.
            matches.append(QJsonObject{{QStringLiteral("path"), QDir(chosen->path).relativeFilePath(file)},
                                       {QStringLiteral("line"), qint64(i + 1)},
                                       {QStringLiteral("text"), lines.at(i).left(400)}});
        }
    }
    return QJsonObject{{QStringLiteral("matches"), matches}, {QStringLiteral("truncated"), truncated}};
}

// Serves run_tests, which passes "test", and run_analysis, which passes an empty task and leaves
// the choice to the "tool" argument. It returns only when the helper has answered or the wait has
// failed, and handle answers nothing else meanwhile.
tl::expected<QJsonObject, QString> CorvelMCPServer::runTask(const QJsonObject& arguments, const QString& task) const
{
    const auto chosen = project(arguments);
    if (!chosen)
        return tl::unexpected(chosen.error());
    QString helperTask = task;
    if (helperTask.isEmpty()) {
        // The default also stands in for a value that is not a string; a string other than the
        // three is refused. The helper knows pyright's task as "analyze".
        const QString analysis = arguments.value(QLatin1String("tool")).toString(QStringLiteral("ruff"));
        if (analysis == QLatin1String("ruff") || analysis == QLatin1String("mypy"))
            helperTask = analysis;
        else if (analysis == QLatin1String("pyright"))
            helperTask = QStringLiteral("analyze");
        else
            return tl::unexpected(QStringLiteral("The analysis is ruff, mypy or pyright, not “%1”.").arg(analysis));
    }
    QJsonArray paths;
    // One path that is missing, leads outside or is not a string refuses the whole task before
    // anything is sent. The helper gets real, absolute paths, and an empty array when none were
    // given.
    for (const QJsonValue& value : arguments.value(QLatin1String("paths")).toArray()) {
        const auto real = inside(*chosen, value.toString());
        if (!real)
            return tl::unexpected(real.error());
        paths.append(*real);
    }
    const QJsonObject body{{QStringLiteral("projectPath"), chosen->path}, {QStringLiteral("task"), helperTask},
                           {QStringLiteral("arguments"), paths}};
    // 1800 * 1000 ms is 30 minutes, which covers the whole run, as the reply read below carries
    // the finished task's exit code and output.
    const auto reply = m_helper.send(CorvelHelperProtocol::method(CorvelHelperRoute::projectTask),
                                     CorvelHelperProtocol::path(CorvelHelperRoute::projectTask), body, 1800 * 1000);
    if (!reply)
        return tl::unexpected(reply.error());
    // The helper's own stderr text explains the refusal when there is one; the status number is
    // the fallback.
    if (reply->status != 200)
        return tl::unexpected(reply->body.value(QLatin1String("stderr")).toString(
            QStringLiteral("Corvel Helper refused the task (status %1).").arg(reply->status)));
    const QJsonObject& run = reply->body;
    // Even with status 200, a reply without an exit code is reported as a failure, with stderr as
    // the reason if it is there.
    if (!run.contains(QLatin1String("exitCode")))
        return tl::unexpected(run.value(QLatin1String("stderr")).toString(QStringLiteral("The task did not start.")));
    // A run whose tests failed is still a result, not an error. `passed` comes from the helper's
    // "ok", not from the exit code, and is false when that field is missing.
    return QJsonObject{{QStringLiteral("task"), helperTask},
                       {QStringLiteral("exitCode"), run.value(QLatin1String("exitCode"))},
                       {QStringLiteral("passed"), run.value(QLatin1String("ok")).toBool()},
                       {QStringLiteral("stdout"), tail(run.value(QLatin1String("stdout")).toString())},
                       {QStringLiteral("stderr"), tail(run.value(QLatin1String("stderr")).toString())}};
}
