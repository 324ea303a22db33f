/*
 * Answers requests about Docker, Google Cloud, AWS and Azure by running their command line tools
 * and turning what they print into JSON replies. A handler checks its input, builds an argument
 * list and hands it to runTool, which calls back with a ToolResult; the callback then sends the
 * reply through the responder it captured. toolCommand passes a tool's output on as text, toolList
 * converts it into uniform resource records, and toolStatus chains a version run and a list run
 * under one deadline. The Docker status instead starts six runs at once, cuts the long lists on
 * pool threads and joins the results on one thread. Input failures and tool failures go out with
 * status 200 and the reason in the body, so a path that has answered must return without sending
 * again.
 */
#include "CorvelHelperCloudService.h"

#include "CorvelHelperChildEnvironment.h"
#include "CorvelHelperOutputBytes.h"
#include "CorvelHelperProtocol.h"
#include "CorvelHelperRequestBody.h"
#include "CorvelRunTogether.h"
#include "CorvelXPCWireJson.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThreadPool>

#include <algorithm>
#include <cstring>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The exit status a shell gives for a command it cannot find. runTool puts it in the result of a
// program that is not on the PATH, and commandReply sends it on with the matching message below.
constexpr int kMissingExitCode = 127;

const QString dockerMissing = u"Docker CLI was not found. Install Docker Desktop, then click Check Again."_s;
const QString gcloudMissing = u"Google Cloud CLI was not found."_s;
const QString awsMissing = u"AWS CLI was not found."_s;
const QString azureMissing = u"Azure CLI was not found."_s;

// The whole text must match, not a part of it. A leading '-' is refused whatever the pattern
// allows, because these values become arguments of a tool and would be read as options:
// "--profile" fits the characters of a profile name but does not pass.
bool matches(const QString& pattern, const QString& text)
{
    const QRegularExpression expression(QRegularExpression::anchoredPattern(pattern));
    return !text.startsWith(u'-') && expression.match(text).hasMatch();
}

QString trimmed(const QByteArray& bytes)
{
    return QString::fromUtf8(bytes).trimmed();
}

// The first non-blank of stderr and stdout.
QString failureText(const CorvelHelperCloudService::ToolResult& result)
{
    const QString error = trimmed(result.standardError);
    return !error.isEmpty() ? error : trimmed(result.standardOutput);
}

// None means the bytes were not valid JSON; callers then treat the output as absent instead of
// reading an empty document.
std::optional<QJsonDocument> parseJson(const QByteArray& bytes)
{
    QJsonParseError error{};
    QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        return std::nullopt;
    }
    return document;
}

// A JSON value as the text a record field holds: strings as they are,
// numbers and flags written out, anything else (absent, null, objects) "".
QString fieldText(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? u"true"_s : u"false"_s;
    case QJsonValue::Double: {
        // Whole numbers take the integer route because QString::number(double) keeps six
        // significant digits: 1234567 would become "1.23457e+06" there, but is written "1234567"
        // here. 1.5 stays "1.5".
        const double number = value.toDouble();
        return number == double(qint64(number)) ? QString::number(qint64(number)) : QString::number(number);
    }
    default:
        return {};
    }
}

// A value down a path of object keys.
QJsonValue at(const QJsonObject& object, std::initializer_list<const char*> keys)
{
    // A step that is missing or not an object needs no check of its own: toObject() then gives an
    // empty object and the next lookup an undefined value, which fieldText turns into "". So
    // {"State", "Name"} on an instance without "State" ends as empty text.
    QJsonValue value = object;
    for (const char* key : keys) {
        value = value.toObject().value(QLatin1String(key));
    }
    return value;
}

// The one record shape shared by the AWS and Azure lists. All five keys are present even when
// their text is empty; what counts as healthy is decided by the caller, since each service names
// its states differently.
QJsonObject resource(const QString& id, const QString& name, const QString& detail, const QString& state, bool healthy)
{
    return {{"id"_L1, id}, {"name"_L1, name}, {"detail"_L1, detail}, {"state"_L1, state}, {"healthy"_L1, healthy}};
}

// The items of a list a tool printed: the array itself, or the array under
// `key` of the object it printed.
std::optional<QJsonArray> items(const QByteArray& json, const char* key = nullptr)
{
    const auto document = parseJson(json);
    if (!document) {
        return std::nullopt;
    }
    if (key == nullptr) {
        if (!document->isArray()) {
            return std::nullopt;
        }
        return document->array();
    }
    if (!document->isObject()) {
        return std::nullopt;
    }
    const QJsonValue list = document->object().value(QLatin1String(key));
    // An absent or null list means there is nothing to show, while a value of another type means
    // the output is not what was asked for. {} and {"Reservations":null} give an empty array;
    // {"Reservations":"x"} gives none.
    if (list.isUndefined() || list.isNull()) {
        return QJsonArray{};
    }
    if (!list.isArray()) {
        return std::nullopt;
    }
    return list.toArray();
}

QJsonObject commandBody(bool ok, int exitCode, const QString& out, const QString& error)
{
    return {{"ok"_L1, ok}, {"exitCode"_L1, exitCode}, {"stdout"_L1, out}, {"stderr"_L1, error}};
}

// The message is left out when it is absent or empty, so a reader can take the presence of the key
// as a sign that there is something to show.
QJsonObject resourceListBody(bool ok, const QJsonArray& resources, const std::optional<QString>& message)
{
    QJsonObject body{{"ok"_L1, ok}, {"resources"_L1, resources}};
    if (message && !message->isEmpty()) {
        body.insert("message"_L1, *message);
    }
    return body;
}

// An empty text leaves the key out altogether, and a value already stored under that key stays as
// it was.
void putText(QJsonObject& object, const char* key, const QString& text)
{
    if (!text.isEmpty()) {
        object.insert(QLatin1String(key), text);
    }
}

// A failed command reply no exit of a tool gave: -1 and the reason.
QJsonObject commandFailure(const QString& message)
{
    return commandBody(false, -1, {}, message);
}

// The request's string `key` once `acceptable` passed it; none, with the
// request answered, when it is missing or refused.
std::optional<QString> acceptedString(const QJsonObject& object, const char* key,
                                      bool (*acceptable)(const QString&), const QString& refusal,
                                      const CorvelHelperResponder& responder)
{
    const auto read = CorvelHelperRequestBody::read(CorvelHelperRequestBody::textKey(key), object, responder);
    // The reader was given the responder and has already answered a body it could not read, so
    // sending anything here would be a second reply to the same request.
    if (!read) {
        return std::nullopt;
    }
    const QString text = read->text;
    if (!acceptable(text)) {
        responder.send(200, commandFailure(refusal));
        return std::nullopt;
    }
    return text;
}

// The resources `row` makes of each object of a list a tool printed (see
// `items`); none when the output is not such a list.
template <typename Row>
std::optional<QJsonArray> resourcesOf(const QByteArray& json, const char* key, Row row)
{
    const auto list = items(json, key);
    if (!list) {
        return std::nullopt;
    }
    QJsonArray resources;
    for (const QJsonValue& value : *list) {
        // An element that is not an object reaches the row function as an empty one. It still
        // gives a resource, with empty fields, so the result has as many entries as the list.
        resources.append(row(value.toObject()));
    }
    return resources;
}

// What the gcloud and az statuses share: a failed `version` run is the
// message, its JSON gives "version" under `versionKey`; then the list the
// second run printed, none (the status complete) when there is no list.
std::optional<QJsonArray> statusList(QJsonObject& status, const CorvelHelperCloudService::ToolResult& version,
                                     QLatin1StringView versionKey, const CorvelHelperCloudService::ToolResult& list)
{
    // Nothing is added for a tool that was not found: the caller has already put "installed" false
    // into the status. The list result is a default one whenever the version run did not succeed,
    // which is why both version checks come before it is read.
    if (!version.found) {
        return std::nullopt;
    }
    if (version.exitCode != 0) {
        status.insert("ok"_L1, false);
        putText(status, "message", failureText(version));
        return std::nullopt;
    }
    // Output that cannot be parsed costs the status its "version" and nothing more; the list is
    // still read.
    if (const auto document = parseJson(version.standardOutput); document && document->isObject()) {
        putText(status, "version", fieldText(document->object().value(versionKey)));
    }
    // Unlike a failed version run, a failed list leaves "ok" true: the tool is there and works,
    // and the message says why it could not list, for instance because nobody is signed in.
    if (!list.succeeded()) {
        putText(status, "message", failureText(list));
        return std::nullopt;
    }
    return items(list.standardOutput);
}

// A resource list reply from the run that printed it.
QJsonObject resourceListReply(const CorvelHelperCloudService::ToolResult& result, const QString& missingMessage,
                              CorvelHelperCloudService::Convert convert)
{
    if (!result.found) {
        return resourceListBody(false, {}, missingMessage);
    }
    if (result.exitCode != 0) {
        return resourceListBody(false, {}, failureText(result));
    }
    // When the output cannot be converted the reply is "ok" false with an empty array and no
    // message, which sets it apart from a tool that failed and gave a reason.
    const auto resources = convert(result.standardOutput);
    return resourceListBody(resources.has_value(), resources.value_or(QJsonArray{}), std::nullopt);
}

// The fields kept from each Docker row; others are dropped to keep the reply small. The order here
// is free because CutKeys sorts them, and a field a row lacks is still written, as "".
const QStringList containerKeys{u"ID"_s,         u"Image"_s, u"Command"_s, u"CreatedAt"_s, u"RunningFor"_s,
                                u"Ports"_s,      u"State"_s, u"Status"_s,  u"Names"_s};
const QStringList imageKeys{u"Containers"_s, u"CreatedAt"_s, u"CreatedSince"_s, u"Digest"_s,
                            u"ID"_s,         u"Repository"_s, u"Size"_s,        u"Tag"_s};
const QStringList networkKeys{u"CreatedAt"_s, u"Driver"_s, u"ID"_s,   u"IPv4"_s,
                              u"IPv6"_s,      u"Internal"_s, u"Name"_s, u"Scope"_s};
const QStringList volumeKeys{u"Driver"_s, u"Labels"_s, u"Mountpoint"_s, u"Name"_s, u"Scope"_s, u"Size"_s};

// A Go template that makes Docker print one JSON object per line and no enclosing array. cutLines
// depends on that when it splits the output at newlines.
const QString jsonFormat = u"{{json .}}"_s;

}  // namespace

// The environment is taken once, here, and then serves both the PATH search and the launch in
// runTool, so a later change to the helper's own environment does not reach the tools. It starts
// from the base without the embedded interpreter's settings because gcloud and az are themselves
// Python programs and would pick up a foreign PYTHONHOME.
CorvelHelperCloudService::CorvelHelperCloudService(QObject* parent)
    : QObject(parent)
    , m_environment(CorvelHelperChildEnvironment::base())
{
    // No prompt, no pager, no colour: every tool answers from its files and
    // the network only, and prints what the helper reads.
    m_environment.insert(u"CLOUDSDK_CORE_DISABLE_PROMPTS"_s, u"1"_s);
    m_environment.insert(u"AWS_PAGER"_s, QString());
    m_environment.insert(u"AZURE_CORE_NO_COLOR"_s, u"1"_s);
    // The newer sign-in of az asks in the terminal which subscription to use. Nobody can answer it
    // here, so the older one, which ends by itself, is selected.
    m_environment.insert(u"AZURE_CORE_LOGIN_EXPERIENCE_V2"_s, u"off"_s);
    // A command whose extension is not installed then fails with a message instead of asking
    // whether to install it.
    m_environment.insert(u"AZURE_EXTENSION_USE_DYNAMIC_INSTALL"_s, u"no"_s);
    m_environment.insert(u"DOCKER_CLI_HINTS"_s, u"false"_s);
}

// The tool gets five seconds less than the client waits, so that the reply to a run that was cut
// off can still arrive: 125 gives 120000 ms, 35 gives 30000 ms. The value must be above 5 to leave
// any time; the callers here pass 35 to 605.
int CorvelHelperCloudService::timeLimitMilliseconds(int clientSeconds)
{
    int limit = (clientSeconds - 5) * 1000;
    bool ok = false;
    const int cap = qEnvironmentVariableIntValue("CORVEL_HELPER_CLOUD_TIME_LIMIT_MS", &ok);
    // The variable can shorten the limit but not extend it. Unset, not a number, zero or negative,
    // it changes nothing; 2000 turns the 120000 ms of a list into 2000 ms, and 900000 leaves them
    // as they are.
    if (ok && cap > 0) {
        limit = std::min(limit, cap);
    }
    return limit;
}

// ---- Input checks ------------------------------------------------------------------

bool CorvelHelperCloudService::isContainerID(const QString& text)
{
    // From the 12 digits of Docker's short form up to the full 64. A container name is refused
    // unless it happens to be hexadecimal and long enough.
    return matches(u"[A-Fa-f0-9]{12,64}"_s, text);
}

bool CorvelHelperCloudService::isGCloudProjectID(const QString& text)
{
    // The middle part takes 4 to 28 characters, so with the fixed first and last one an ID has 6
    // to 30. It starts with a letter and cannot end in a hyphen: "my-app-1" passes, "my-app-" does
    // not.
    return matches(u"[a-z][a-z0-9-]{4,28}[a-z0-9]"_s, text);
}

bool CorvelHelperCloudService::isAzureSubscriptionID(const QString& text)
{
    return matches(u"[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}"_s, text);
}

bool CorvelHelperCloudService::isAWSProfile(const QString& text)
{
    // A hyphen is fine inside the name but not in front, where matches refuses it: "team-dev"
    // passes, "-dev" does not. Empty text fails too, because at least one character is needed.
    return matches(u"[A-Za-z0-9_.+@-]+"_s, text);
}

bool CorvelHelperCloudService::isAWSRegion(const QString& text)
{
    return matches(u"[a-z0-9-]+"_s, text);
}

// ---- Running a tool -------------------------------------------------------------------

void CorvelHelperCloudService::runTool(const QString& program, const QStringList& arguments,
                                       const QDeadlineTimer& deadline, const QString& workingDirectory, Done done)
{
    // The search uses the PATH the child will get, not the helper's current one, so the program
    // found is the one the tool's own environment would lead to.
    const QString path = QStandardPaths::findExecutable(program, m_environment.value(u"PATH"_s).split(u':'));
    if (path.isEmpty()) {
        ToolResult missing;
        missing.found = false;
        missing.exitCode = kMissingExitCode;
        // For a missing program the callback runs before runTool returns; otherwise it runs later,
        // from the finished signal. Whatever a callback needs must therefore be set up before the
        // call, as dockerStatus does with its counter of pending runs.
        done(missing);
        return;
    }
    CorvelHelperProcess::Launch launch;
    launch.program = path;
    launch.arguments = arguments;
    launch.workingDirectory = workingDirectory.isEmpty() ? QDir::homePath() : workingDirectory;
    launch.environment = m_environment;
    // In a chain of runs the deadline may have passed before the next one starts. The limit is
    // then 1 ms, never zero or a negative number.
    launch.timeLimitMilliseconds = int(std::max<qint64>(1, deadline.remainingTime()));
    // The process belongs to this object until its callback has run. The signal is connected
    // before start, so an end reported during the start itself is not missed.
    auto* process = new CorvelHelperProcess(this);
    ++m_running;
    connect(process, &CorvelHelperProcess::finished, this, [this, process, done = std::move(done)] {
        // Lowered before the callback, which may start the next tool of a chain and raise the
        // count again. Missing programs return earlier and are not counted.
        --m_running;
        ToolResult result;
        // A run without an exit code is reported as -1, which can be told apart from the 127 of a
        // missing program.
        result.exitCode = process->exitCode().value_or(-1);
        result.standardOutput = process->standardOutput().kept();
        result.standardError = process->standardError().kept();
        done(result);
        // The process is the sender of the signal being handled, so it is deleted once control is
        // back in the event loop, not inside its own emission.
        process->deleteLater();
    });
    process->start(launch);
}

// A missing tool gives 127 with the given message in place of stderr. Otherwise both streams are
// passed on untrimmed, and "ok" follows the exit code alone: text on stderr with exit 0 is still a
// success.
QJsonObject CorvelHelperCloudService::commandReply(const ToolResult& result, const QString& missingMessage)
{
    if (!result.found) {
        return commandBody(false, kMissingExitCode, {}, missingMessage);
    }
    return commandBody(result.exitCode == 0, result.exitCode, QString::fromUtf8(result.standardOutput),
                       QString::fromUtf8(result.standardError));
}

// Returns before the tool has ended, except when it is missing. The callback holds its own copies
// of the responder and the message because the caller's references may be gone by then.
void CorvelHelperCloudService::toolCommand(const QString& program, const QStringList& arguments, int clientSeconds,
                                           const QString& workingDirectory, const QString& missingMessage,
                                           const CorvelHelperResponder& responder)
{
    runTool(program, arguments, QDeadlineTimer(timeLimitMilliseconds(clientSeconds)), workingDirectory,
            [responder, missingMessage](const ToolResult& result) {
                responder.send(200, commandReply(result, missingMessage));
            });
}

void CorvelHelperCloudService::toolList(const QString& program, const QStringList& arguments,
                                        const QString& missingMessage, Convert convert,
                                        const CorvelHelperResponder& responder)
{
    // All resource lists share one limit: 125 seconds at the client, 120 for the tool.
    runTool(program, arguments, QDeadlineTimer(timeLimitMilliseconds(125)), {},
            [responder, missingMessage, convert](const ToolResult& result) {
                responder.send(200, resourceListReply(result, missingMessage, convert));
            });
}

void CorvelHelperCloudService::toolStatus(const QString& program, const QStringList& versionArguments,
                                          const QStringList& listArguments, int clientSeconds, StatusReply reply,
                                          const CorvelHelperResponder& responder)
{
    // One deadline covers both runs. With 35 client seconds there are 30 in all, so a version run
    // that takes 10 leaves 20 for the list.
    const QDeadlineTimer deadline(timeLimitMilliseconds(clientSeconds));
    runTool(program, versionArguments, deadline, {},
            [this, program, listArguments, deadline, reply, responder](const ToolResult& version) {
                if (!version.succeeded()) {
                    // Without a working version run the list is not tried. The reply function gets
                    // a default list result and must look at the version first.
                    responder.send(200, reply(version, {}));
                    return;
                }
                // The version result is captured by value: the reference belongs to the callback
                // that is about to return, while the list ends later.
                runTool(program, listArguments, deadline, {}, [version, reply, responder](const ToolResult& list) {
                    responder.send(200, reply(version, list));
                });
            });
}

// ---- Docker ---------------------------------------------------------------------------

namespace {

// The keys as QJsonObject orders them, and each member's opening as a cut
// row writes it: a comma after the first, the quoted key and the colon.
struct CutKeys {
    explicit CutKeys(QStringList sorted)
    {
        // Sorted by character code, so "ID" comes before "Image", and "Image" before "Names". The
        // cut rows then have the same key order as the ones QJsonDocument writes. For the volumes
        // the openings begin with "Driver": and go on with ,"Labels": and so forth.
        std::sort(sorted.begin(), sorted.end());
        for (const QString& key : sorted) {
            names.append(key);
            bytes.append(key.toUtf8());
            openings.append((openings.isEmpty() ? QByteArray() : QByteArray(",")) + '"' + bytes.constLast() + "\":");
        }
    }
    // The three lists run in parallel: an index means the same key in each of them.
    QStringList names;
    QList<QByteArray> bytes;
    QList<QByteArray> openings;
};

// One row cut to its keys, written as QJsonDocument writes the QJsonObject
// of the cut; none when the line is not a JSON object. Docker's flat rows
// are read without a parse tree and written straight into their room;
// anything else goes through QJsonDocument.
std::optional<QByteArray> cutRow(QByteArrayView line, const CutKeys& keys)
{
    if (const auto members = CorvelXPCWire::scanFlatObject(line)) {
        QByteArray cut(line.size() + 16, Qt::Uninitialized);
        qsizetype used = 0;
        auto put = [&](QByteArrayView bytes) {
            // A cut row is usually shorter than its line, but absent keys are written too and can
            // make it longer. The room then at least doubles, so repeated small pieces do not each
            // cause a copy.
            if (used + bytes.size() > cut.size()) {
                cut.resize(std::max(used + bytes.size(), cut.size() * 2));
            }
            std::memcpy(cut.data() + used, bytes.data(), size_t(bytes.size()));
            used += bytes.size();
        };
        put("{");
        QByteArray value;
        qsizetype next = 0;  // Docker lists its keys in this order too
        for (qsizetype i = 0; i < keys.bytes.size(); ++i) {
            put(keys.openings.at(i));
            const CorvelXPCWire::JsonMember* member = CorvelXPCWire::findMemberFrom(*members, keys.bytes.at(i), next);
            // These bytes go between the quotes as they stand, without decoding or escaping. That
            // is right only for text marked as plain; everything else takes the slower way below.
            if (member != nullptr && member->isPlainString) {
                put("\"");
                put(member->plainString);
                put("\"");
                continue;
            }
            value.clear();
            // A string that needs escapes is written anew from its decoded text. Any other type is
            // first turned into text, as on the fallback path, so 12 comes out as "12", true as
            // "true" and an absent key as "".
            if (member != nullptr && member->text) {
                CorvelXPCWire::appendJsonUtf8(value, *member->text);
            } else {
                CorvelXPCWire::appendJsonString(value, member != nullptr ? fieldText(member->toValue()) : QString());
            }
            put(value);
        }
        put("}");
        // The buffer was created uninitialised and larger than needed; what lies past the written
        // part must not reach the reply.
        cut.truncate(used);
        return cut;
    }
    const auto document = parseJson(line.toByteArray());
    if (!document || !document->isObject()) {
        return std::nullopt;
    }
    const QJsonObject row = document->object();
    QJsonObject object;
    for (const QString& key : keys.names) {
        // Insertion order does not matter, as QJsonObject keeps its keys sorted. An absent key
        // gives an undefined value and so "", which matches the rows written by hand above.
        object.insert(key, fieldText(row.value(key)));
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The rows of a run of whole lines cut; none when a non-blank line is not
// a JSON object.
std::optional<QByteArray> cutLines(QByteArrayView all, const CutKeys& keys)
{
    QByteArray lines;
    lines.reserve(all.size());
    // Reaching the end exactly is allowed and gives one more, empty line that is skipped. For
    // "a\nb" the starts are 0 and 2, the last end is 3, and the next start, 4, ends the loop
    // whether or not the text closes with a newline.
    for (qsizetype from = 0; from <= all.size();) {
        qsizetype end = all.indexOf('\n', from);
        if (end < 0) {
            end = all.size();
        }
        // Trimming also removes the '\r' of a "\r\n" ending and makes a line of blanks count as
        // empty.
        const QByteArrayView line = all.sliced(from, end - from).trimmed();
        from = end + 1;
        if (line.isEmpty()) {
            continue;
        }
        const auto cut = cutRow(line, keys);
        if (!cut) {
            return std::nullopt;
        }
        // The last row gets its newline too. Slices can therefore be joined with nothing between
        // them, and the next marker starts on a line of its own.
        lines.append(*cut).append('\n');
    }
    return lines;
}

// Thousands of rows are cut in slices side by side, each of at least this
// many bytes, at most this many at once.
constexpr qsizetype kBytesPerSlice = 128 * 1024;
// With 128 KiB as the least size, output must reach 1 MiB before all eight slices can be filled;
// beyond that the slices grow, not their number.
constexpr qsizetype kMostSlices = 8;

// `dockerLines`, written as JSON string content (escaped, no quotes) when
// `escaped`: the reply is then joined from pieces its workers escaped.
std::optional<QByteArray> cutDockerLines(QByteArrayView output, const QStringList& keys, bool escaped)
{
    const CutKeys cutKeys(keys);
    const QList<QByteArrayView> slices = CorvelRunTogether::lineSlices(output, kBytesPerSlice, kMostSlices);
    // One slot per slice, all made before the jobs start. Each job writes to its own element, so
    // no lock is needed, and the vector must not be resized while they run.
    std::vector<std::optional<QByteArray>> cut(size_t(slices.size()));
    std::vector<std::function<void()>> jobs;
    for (qsizetype i = 0; i < slices.size(); ++i) {
        // The jobs refer to this function's locals, and the slots are read right after the run
        // call. Both need every job to have ended by the time that call returns.
        jobs.emplace_back([&, i] {
            std::optional<QByteArray>& rows = cut[size_t(i)];
            rows = cutLines(slices.at(i), cutKeys);
            // Escaping happens slice by slice because escaped pieces can simply be put one after
            // another: a slice ends at a line boundary, so no character is split between two.
            if (rows && escaped) {
                QByteArray content;
                CorvelXPCWire::appendJsonUtf8Content(content, *rows);
                rows = std::move(content);
            }
        });
    }
    CorvelRunTogether::run(std::move(jobs));
    // A single slice is handed over without a copy, and with it the none of a line that was not an
    // object.
    if (cut.size() == 1) {
        return std::move(cut.front());
    }
    qsizetype size = 0;
    for (const auto& rows : cut) {
        // One bad slice makes the whole list invalid; a shortened list would look like a complete
        // one.
        if (!rows) {
            return std::nullopt;
        }
        size += rows->size();
    }
    QByteArray lines;
    lines.reserve(size);
    for (const auto& rows : cut) {
        lines.append(*rows);
    }
    return lines;
}

// What comes before each list in the status text: the context and version
// lines and the containers' marker, then each other list's marker. The
// marker lines hold one line each; the rest of a line is dropped.
std::array<QByteArray, 4> dockerStatusHeads(const QString& context, const QString& version)
{
    // A context or version with a newline in it would otherwise continue on a line of its own,
    // where a reader looks for the next marker or a row.
    auto firstLine = [](const QString& text) { return text.section(u'\n', 0, 0).remove(u'\r').toUtf8(); };
    return {"__CORVEL_DOCKER_CONTEXT__" + firstLine(context) + "\n__CORVEL_DOCKER_VERSION__" + firstLine(version) +
                "\n__CORVEL_DOCKER_CONTAINERS__\n",
            "__CORVEL_DOCKER_IMAGES__\n", "__CORVEL_DOCKER_NETWORKS__\n", "__CORVEL_DOCKER_VOLUMES__\n"};
}

// The status text: each list after its head.
qsizetype statusTextSize(const std::array<QByteArray, 4>& heads, const std::array<QByteArray, 4>& lists)
{
    qsizetype size = 0;
    for (size_t i = 0; i < heads.size(); ++i) {
        size += heads[i].size() + lists[i].size();
    }
    return size;
}

// Head and list are paired by index: containers, images, networks, volumes. The commands in
// dockerStatus store their lists in the same order, so a change to one order needs the same change
// in the other.
void appendStatusText(QByteArray& out, const std::array<QByteArray, 4>& heads, const std::array<QByteArray, 4>& lists)
{
    for (size_t i = 0; i < heads.size(); ++i) {
        out.append(heads[i]).append(lists[i]);
    }
}

// The reply of a status that succeeded, its text as bytes after the JSON.
QByteArray dockerStatusBytes(const std::array<QByteArray, 4>& heads, const std::array<QByteArray, 4>& lists)
{
    CorvelXPCWire::JsonObjectWriter head;
    head.addInteger(u"exitCode"_s, 0);
    head.add(u"ok"_s, true);
    // The size given here must equal the number of bytes appended next. Both functions go over the
    // same heads and lists, and the lists must be the unescaped ones.
    QByteArray body = CorvelHelperRecords::OutputBytes::start(std::move(head), statusTextSize(heads, lists), 0);
    appendStatusText(body, heads, lists);
    return body;
}

}  // namespace

// Rows come back as plain text, one object per line, each closed by a newline. Empty output gives
// an empty result, which is not the same as the none of an invalid line.
std::optional<QByteArray> CorvelHelperCloudService::dockerLines(const QByteArray& output, const QStringList& keys)
{
    return cutDockerLines(output, keys, false);
}

// The lists must already be cut and in the order containers, images, networks, volumes. Nothing is
// escaped here; this is the text itself, not the inside of a JSON string.
QByteArray CorvelHelperCloudService::dockerStatusText(const QString& context, const QString& version,
                                                     const std::array<QByteArray, 4>& cutLists)
{
    const std::array<QByteArray, 4> heads = dockerStatusHeads(context, version);
    QByteArray text;
    text.reserve(statusTextSize(heads, cutLists));
    appendStatusText(text, heads, cutLists);
    return text;
}

// Six Docker runs start together and share one state. Each ends in finishAll, which counts down
// and lets the last one decide on the single reply: a failed version run first, then the first
// failed list, then rows that could not be read, and finally the status text.
void CorvelHelperCloudService::dockerStatus(const QJsonObject& object, const CorvelHelperResponder& responder)
{
    struct Status {
        QString projectPath;
        QString output;  // "bytes": the status text after the reply's JSON (OutputBytes)
    };
    using Body = CorvelHelperRequestBody;
    static const Body::Fields<Status> fields{Body::required("projectPath", &Status::projectPath),
                                             Body::defaulted("output", &Status::output)};
    const auto read = Body::read(fields, object, responder);
    if (!read) {
        return;
    }
    const QString projectPath = read->projectPath;
    // Any other value selects the reply with the text as a JSON string. The same flag later
    // decides whether the workers escape their rows, so both choices have to be made from it.
    const bool outputAsBytes = read->output == "bytes"_L1;
    if (const auto problem = CorvelHelperRequestBody::folderProblem(projectPath, u"project folder"_s)) {
        responder.send(200, commandFailure(*problem));
        return;
    }
    const QString folder = QDir::cleanPath(projectPath);
    // The runs go side by side under one deadline, so the whole status has 60 seconds, not 60 for
    // each command.
    const QDeadlineTimer deadline(timeLimitMilliseconds(65));
    struct State {
        QString version;
        QString context;
        // Each list's rows, as JSON string content escaped by the worker
        // that cut them unless the reply carries the text as bytes.
        std::array<QByteArray, 4> lists;
        // Cleared when a list ran well but held a line that is not a JSON object. It is kept apart
        // from the failures, which carry a tool's own exit code and output.
        bool listsValid = true;
        std::optional<ToolResult> failures[4];
        // Four lists, the version and the context. The count must be complete before the first run
        // starts, because a missing Docker calls back inside runTool; counting up run by run would
        // reach zero after the first and answer too early. Another run needs a higher number here.
        int pending = 6;
    };
    auto state = std::make_shared<State>();
    auto finish = [state, responder, outputAsBytes] {
        // The first list that failed in the lists' order, whichever ended first.
        for (const auto& failure : state->failures) {
            if (failure) {
                responder.send(200, commandReply(*failure, dockerMissing));
                return;
            }
        }
        if (!state->listsValid) {
            responder.send(200, commandFailure(u"Docker returned an invalid service response."_s));
            return;
        }
        // A megabyte of rows goes out as written, not through a QJsonObject
        // of UTF-16 text: {"exitCode":0,"ok":true,…} and the status text
        // after it, or {"exitCode":0,"ok":true,"stderr":"","stdout":…} with
        // the text joined from its escaped pieces.
        const std::array<QByteArray, 4> heads = dockerStatusHeads(state->context, state->version);
        if (outputAsBytes) {
            responder.sendJsonText(200, dockerStatusBytes(heads, state->lists));
            return;
        }
        // The JSON is put together by hand, so the opening quote of "stdout" here and the closing
        // one after the loop belong together, and all that goes between them must be escaped.
        QByteArray reply = R"({"exitCode":0,"ok":true,"stderr":"","stdout":")";
        // The extra 256 bytes leave room for the end of the object and for escapes in the heads.
        // If they do not suffice, the array grows by itself.
        reply.reserve(reply.size() + 256 + statusTextSize(heads, state->lists));
        for (size_t i = 0; i < heads.size(); ++i) {
            CorvelXPCWire::appendJsonUtf8Content(reply, heads[i]);
            // Already escaped by the worker, unlike the head above it. A second pass would double
            // each backslash and show the reader the escapes instead of the rows.
            reply.append(state->lists[i]);
        }
        reply.append("\"}");
        responder.sendJsonText(200, reply);
    };
    // All six at once, the long lists started first: the engine's version
    // decides, then the lists.
    auto versionResult = std::make_shared<std::optional<ToolResult>>();
    auto finishAll = [state, versionResult, responder, finish] {
        // A plain int is enough: results cut on pool threads are posted back before they get here,
        // so the counter is not lowered from two threads.
        if (--state->pending > 0) {
            return;
        }
        // The optional has a value at this point, because the version callback fills it before it
        // counts itself off and the count is now zero.
        const ToolResult& version = **versionResult;
        if (!version.succeeded()) {
            // Checked before the lists, since an engine that is not running makes them fail as
            // well. The user gets one reason instead of whichever list came first.
            responder.send(200, commandReply(version, dockerMissing));
            return;
        }
        state->version = trimmed(version.standardOutput);
        finish();
    };
    // The position in this array is the index for the keys, the rows, the failures and the heads.
    // "-a" includes containers that are stopped.
    const QStringList commands[] = {{u"ps"_s, u"-a"_s, u"--format"_s, jsonFormat},
                                    {u"images"_s, u"--format"_s, jsonFormat},
                                    {u"network"_s, u"ls"_s, u"--format"_s, jsonFormat},
                                    {u"volume"_s, u"ls"_s, u"--format"_s, jsonFormat}};
    // Pointers to the lists at namespace level, which outlive the pool jobs that read them.
    const QStringList* const keys[] = {&containerKeys, &imageKeys, &networkKeys, &volumeKeys};
    for (int index = 0; index < 4; ++index) {
        runTool(u"docker"_s, commands[index], deadline, folder,
                [state, index, keys = keys[index], outputAsBytes, finishAll](const ToolResult& result) {
                    if (!result.succeeded()) {
                        state->failures[index] = result;
                        finishAll();
                        return;
                    }
                    // Each list is cut (and escaped) on workers as it ends,
                    // while this thread reads the others; the outcome comes
                    // back to this thread.
                    QThreadPool::globalInstance()->start([state, index, keys, outputAsBytes,
                                                          output = result.standardOutput, finishAll] {
                        // The job has its own handle on the output, as the result it came from is
                        // gone once the callback returns. Only the rows are worked out here; the
                        // shared state is left to the posted call.
                        std::optional<QByteArray> rows = cutDockerLines(output, *keys, !outputAsBytes);
                        // Queued to the application object, so the rows are stored on its thread,
                        // one list after another. They must be stored before finishAll, which may
                        // build the reply at once.
                        QMetaObject::invokeMethod(
                            QCoreApplication::instance(),
                            [state, index, rows = std::move(rows), finishAll]() mutable {
                                if (rows) {
                                    state->lists[size_t(index)] = std::move(*rows);
                                } else {
                                    state->listsValid = false;
                                }
                                finishAll();
                            },
                            Qt::QueuedConnection);
                    });
                });
    }
    // Asks for the server's version, not the client's, so the run fails when Docker is installed
    // but its engine cannot be reached.
    runTool(u"docker"_s, {u"version"_s, u"--format"_s, u"{{.Server.Version}}"_s}, deadline, folder,
            [versionResult, finishAll](const ToolResult& version) {
                *versionResult = version;
                finishAll();
            });
    runTool(u"docker"_s, {u"context"_s, u"show"_s}, deadline, folder, [state, finishAll](const ToolResult& context) {
        // A CLI without contexts uses its one engine.
        state->context = context.succeeded() ? trimmed(context.standardOutput) : QString();
        finishAll();
    });
}

// The checks go from the body to the folder, the operation and the ID. Each one answers for itself
// and returns, so exactly one reply is sent, and Docker starts only after all of them have passed.
void CorvelHelperCloudService::dockerContainer(const QJsonObject& object, const CorvelHelperResponder& responder)
{
    struct Container {
        QString projectPath;
        QString operation;
        QString containerID;
    };
    using Body = CorvelHelperRequestBody;
    static const Body::Fields<Container> fields{
        Body::required("projectPath", &Container::projectPath),
        Body::required("operation", &Container::operation),
        Body::required("containerID", &Container::containerID)};
    const auto request = Body::read(fields, object, responder);
    if (!request) {
        return;
    }
    const auto& [projectPath, operation, containerID] = *request;
    if (const auto problem = CorvelHelperRequestBody::folderProblem(projectPath, u"project folder"_s)) {
        responder.send(200, commandFailure(*problem));
        return;
    }
    // The operation becomes Docker's subcommand as it stands. Without this check a request could
    // run any other command of the CLI.
    if (!CorvelHelperProtocol::dockerContainerOperation(operation)) {
        responder.send(200, commandFailure(u"The container operation must be start, stop or restart."_s));
        return;
    }
    if (!isContainerID(containerID)) {
        responder.send(200, commandFailure(u"Docker returned an invalid container identifier."_s));
        return;
    }
    toolCommand(u"docker"_s, {operation, containerID}, 125, QDir::cleanPath(projectPath), dockerMissing, responder);
}

// ---- Google Cloud ---------------------------------------------------------------------

QJsonObject CorvelHelperCloudService::gcloudStatusReply(const ToolResult& version, const ToolResult& configurations)
{
    // A missing gcloud keeps "ok" true with "installed" false: the question was answered, the
    // answer being that the tool is not there. "ok" turns false only when the version run itself
    // fails.
    QJsonObject status{{"ok"_L1, true}, {"installed"_L1, version.found}};
    const auto list = statusList(status, version, "Google Cloud SDK"_L1, configurations);
    if (!list) {
        return status;
    }
    for (const QJsonValue& value : *list) {
        const QJsonObject configuration = value.toObject();
        // gcloud keeps several named configurations with one of them active. Only that one is
        // read, then the loop ends; without an active one the three fields are left out.
        if (!configuration.value("is_active"_L1).toBool()) {
            continue;
        }
        putText(status, "activeConfiguration", fieldText(configuration.value("name"_L1)));
        putText(status, "activeAccount", fieldText(at(configuration, {"properties", "core", "account"})));
        putText(status, "activeProject", fieldText(at(configuration, {"properties", "core", "project"})));
        break;
    }
    return status;
}

void CorvelHelperCloudService::gcloudStatus(const QJsonObject&, const CorvelHelperResponder& responder)
{
    toolStatus(u"gcloud"_s, {u"version"_s, u"--format=json"_s, u"--quiet"_s},
               {u"config"_s, u"configurations"_s, u"list"_s, u"--format=json"_s, u"--quiet"_s}, 35, &gcloudStatusReply,
               responder);
}

void CorvelHelperCloudService::gcloudCommand(const QStringList& arguments, int clientSeconds,
                                             const CorvelHelperResponder& responder)
{
    // Added at the end so that no caller can forget it: gcloud projects list --format=json becomes
    // gcloud projects list --format=json --quiet.
    toolCommand(u"gcloud"_s, arguments + QStringList{u"--quiet"_s}, clientSeconds, {}, gcloudMissing, responder);
}

void CorvelHelperCloudService::gcloudProjects(const QJsonObject&, const CorvelHelperResponder& responder)
{
    // gcloud's JSON goes back unchanged as the "stdout" of a command reply. Unlike the AWS and
    // Azure lists, it is not turned into resource records.
    gcloudCommand({u"projects"_s, u"list"_s, u"--format=json"_s}, 125, responder);
}

void CorvelHelperCloudService::gcloudRunServices(const QJsonObject&, const CorvelHelperResponder& responder)
{
    // No project is named, so this and the two lists below use the one set in gcloud's own
    // configuration, which gcloudSelectProject changes.
    gcloudCommand({u"run"_s, u"services"_s, u"list"_s, u"--format=json"_s}, 125, responder);
}

void CorvelHelperCloudService::gcloudComputeInstances(const QJsonObject&, const CorvelHelperResponder& responder)
{
    gcloudCommand({u"compute"_s, u"instances"_s, u"list"_s, u"--format=json"_s}, 125, responder);
}

void CorvelHelperCloudService::gcloudSQLInstances(const QJsonObject&, const CorvelHelperResponder& responder)
{
    gcloudCommand({u"sql"_s, u"instances"_s, u"list"_s, u"--format=json"_s}, 125, responder);
}

void CorvelHelperCloudService::gcloudSelectProject(const QJsonObject& object, const CorvelHelperResponder& responder)
{
    // Nothing is left to do when there is no value: a missing or refused ID has already been
    // answered.
    if (const auto projectID = acceptedString(object, "projectID", &isGCloudProjectID,
                                              u"The Google Cloud project ID is not valid."_s, responder)) {
        gcloudCommand({u"config"_s, u"set"_s, u"project"_s, *projectID}, 65, responder);
    }
}

// 605 client seconds leave the user ten minutes to sign in in the browser before the run is
// stopped.
void CorvelHelperCloudService::gcloudLogin(const QJsonObject&, const CorvelHelperResponder& responder)
{
    // Answered when gcloud exits; the browser it opened keeps running.
    gcloudCommand({u"auth"_s, u"login"_s}, 605, responder);
}

// Without an account in the arguments, gcloud revokes the active one.
void CorvelHelperCloudService::gcloudLogout(const QJsonObject&, const CorvelHelperResponder& responder)
{
    gcloudCommand({u"auth"_s, u"revoke"_s}, 125, responder);
}

// ---- AWS ------------------------------------------------------------------------------

std::optional<QString> CorvelHelperCloudService::awsVersion(const ToolResult& version)
{
    // Version 2 prints its line on stdout, version 1 on stderr.
    for (const QByteArray* stream : {&version.standardOutput, &version.standardError}) {
        // Trimmed twice: first the whole stream, so that leading blank lines do not hide the text,
        // then the line, which may still end in '\r'.
        const QString line = trimmed(*stream).section(u'\n', 0, 0).trimmed();
        if (!line.isEmpty()) {
            return line;
        }
    }
    return std::nullopt;
}

// None means the request has been answered, by the body reader or by the caller's refuse function,
// which exists because the status and the lists have different reply shapes. Without profile and
// region the scope is empty, and aws falls back on its own configuration.
std::optional<QStringList> CorvelHelperCloudService::awsScope(const QJsonObject& object,
                                                              const CorvelHelperResponder& responder,
                                                              const std::function<void(const QString&)>& refuse)
{
    struct Scope {
        std::optional<QString> profile;
        std::optional<QString> region;
    };
    using Body = CorvelHelperRequestBody;
    static const Body::Fields<Scope> fields{Body::optionalText("profile", &Scope::profile),
                                            Body::optionalText("region", &Scope::region)};
    const auto request = Body::read(fields, object, responder);
    if (!request) {
        return std::nullopt;
    }
    const auto& [profile, region] = *request;
    if (profile && !isAWSProfile(*profile)) {
        refuse(u"The AWS profile name is not valid."_s);
        return std::nullopt;
    }
    if (region && !isAWSRegion(*region)) {
        refuse(u"The AWS region is not valid."_s);
        return std::nullopt;
    }
    // Each flag is followed directly by its value: profile "dev" and region "eu-west-1" give
    // --profile dev --region eu-west-1. awsStatus relies on this to find the values again.
    QStringList scope;
    if (profile) {
        scope << u"--profile"_s << *profile;
    }
    if (region) {
        scope << u"--region"_s << *region;
    }
    return scope;
}

// Four runs one after another: version, profiles, region, identity. Each starts in the callback of
// the one before and adds to a shared status, under one deadline of 60 seconds. The steps are
// defined in reverse, because each lambda holds a copy of the one it calls next.
void CorvelHelperCloudService::awsStatus(const QJsonObject& object, const CorvelHelperResponder& responder)
{
    auto refuse = [responder](const QString& message) {
        responder.send(200, QJsonObject{{"ok"_L1, false},
                                        {"installed"_L1, true},
                                        {"profiles"_L1, QJsonArray{}},
                                        {"message"_L1, message}});
    };
    const auto scope = awsScope(object, responder, refuse);
    if (!scope) {
        return;
    }
    // The value is the element after its flag. The search cannot stop at a value instead, since a
    // profile or region that begins with '-' was refused when the scope was built.
    const std::optional<QString> profile =
        scope->indexOf(u"--profile"_s) >= 0 ? std::optional(scope->at(scope->indexOf(u"--profile"_s) + 1)) : std::nullopt;
    const std::optional<QString> region =
        scope->indexOf(u"--region"_s) >= 0 ? std::optional(scope->at(scope->indexOf(u"--region"_s) + 1)) : std::nullopt;
    const QDeadlineTimer deadline(timeLimitMilliseconds(65));
    // Shared because the callbacks run after this function has returned. "ok" stays true from here
    // on; later failures show as missing fields or as a message.
    auto status = std::make_shared<QJsonObject>(
        QJsonObject{{"ok"_L1, true}, {"installed"_L1, true}, {"profiles"_L1, QJsonArray{}}});
    const QStringList quiet{u"--no-cli-pager"_s};

    auto identity = [this, status, deadline, responder, scope, quiet](const std::optional<QString>& resolvedRegion) {
        if (resolvedRegion) {
            status->insert("region"_L1, *resolvedRegion);
        }
        QStringList arguments{u"sts"_s, u"get-caller-identity"_s, u"--output"_s, u"json"_s};
        arguments += quiet;
        // The identity has to be asked for with the requested profile and region, or it would
        // describe the default account.
        arguments += *scope;
        runTool(u"aws"_s, arguments, deadline, {}, [status, responder](const ToolResult& result) {
            if (result.succeeded()) {
                if (const auto document = parseJson(result.standardOutput); document && document->isObject()) {
                    putText(*status, "accountID", fieldText(document->object().value("Account"_L1)));
                    putText(*status, "principalARN", fieldText(document->object().value("Arn"_L1)));
                }
            } else {
                // Being signed out is part of the status, not a failed request: the reply goes out
                // with the profiles and region found so far and the reason as its message.
                putText(*status, "message", failureText(result));
            }
            responder.send(200, *status);
        });
    };
    auto regionStep = [this, status, deadline, profile, region, identity, quiet] {
        // A region given in the request wins, and the configuration is not read at all.
        if (region) {
            identity(region);
            return;
        }
        QStringList arguments{u"configure"_s, u"get"_s, u"region"_s};
        if (profile) {
            arguments << u"--profile"_s << *profile;
        }
        // An unset region makes this run fail or print nothing. Either way the chain goes on, and
        // "region" is left out of the status.
        runTool(u"aws"_s, arguments + quiet, deadline, {}, [identity](const ToolResult& result) {
            const QString configured = result.succeeded() ? trimmed(result.standardOutput) : QString();
            identity(configured.isEmpty() ? std::nullopt : std::optional(configured));
        });
    };
    runTool(u"aws"_s, {u"--version"_s}, deadline, {},
            [this, status, deadline, responder, profile, regionStep, quiet](const ToolResult& version) {
                if (!version.found) {
                    status->insert("installed"_L1, false);
                    responder.send(200, *status);
                    return;
                }
                if (const auto line = awsVersion(version)) {
                    status->insert("version"_L1, *line);
                }
                runTool(u"aws"_s, QStringList{u"configure"_s, u"list-profiles"_s} + quiet, deadline, {},
                        [status, profile, regionStep](const ToolResult& result) {
                            QJsonArray profiles;
                            for (const QString& line : QString::fromUtf8(result.standardOutput).split(u'\n')) {
                                // After a failed run nothing is taken from its output, so the list
                                // is empty and no stray line appears as a profile.
                                if (!line.trimmed().isEmpty() && result.succeeded()) {
                                    profiles.append(line.trimmed());
                                }
                            }
                            status->insert("profiles"_L1, profiles);
                            // The requested profile comes first, then AWS_PROFILE from the
                            // helper's own environment, then "default", but that one only if aws
                            // listed it. With none of them, "activeProfile" is left out.
                            QString active = profile.value_or(qEnvironmentVariable("AWS_PROFILE"));
                            if (active.isEmpty() && profiles.contains(u"default"_s)) {
                                active = u"default"_s;
                            }
                            putText(*status, "activeProfile", active);
                            regionStep();
                        });
            });
}

std::optional<QJsonArray> CorvelHelperCloudService::ec2Resources(const QByteArray& json)
{
    const auto reservations = items(json, "Reservations");
    if (!reservations) {
        return std::nullopt;
    }
    QJsonArray resources;
    // Instances are nested in reservations, and a reservation can hold several. They are flattened
    // into one list, so two reservations with one and three instances give four resources.
    for (const QJsonValue& reservation : *reservations) {
        for (const QJsonValue& value : reservation.toObject().value("Instances"_L1).toArray()) {
            const QJsonObject instance = value.toObject();
            const QString id = fieldText(instance.value("InstanceId"_L1));
            QString name;
            // An instance's name is merely a tag with the key "Name". Without it, or with an empty
            // value, the ID is shown as the name below.
            for (const QJsonValue& tag : instance.value("Tags"_L1).toArray()) {
                if (tag.toObject().value("Key"_L1).toString() == "Name"_L1) {
                    name = fieldText(tag.toObject().value("Value"_L1));
                }
            }
            const QString state = fieldText(at(instance, {"State", "Name"}));
            resources.append(resource(id, name.isEmpty() ? id : name, fieldText(instance.value("InstanceType"_L1)),
                                      state, state == "running"_L1));
        }
    }
    return resources;
}

std::optional<QJsonArray> CorvelHelperCloudService::appRunnerResources(const QByteArray& json)
{
    return resourcesOf(json, "ServiceSummaryList", [](const QJsonObject& service) {
        const QString url = fieldText(service.value("ServiceUrl"_L1));
        const QString status = fieldText(service.value("Status"_L1));
        return resource(fieldText(service.value("ServiceArn"_L1)), fieldText(service.value("ServiceName"_L1)),
                        url.isEmpty() ? QString() : u"https://"_s + url, status, status == "RUNNING"_L1);
    });
}

std::optional<QJsonArray> CorvelHelperCloudService::rdsResources(const QByteArray& json)
{
    return resourcesOf(json, "DBInstances", [](const QJsonObject& database) {
        // Used as both ID and name, because the identifier is the name a database instance goes
        // by. Any status but "available" counts as not healthy, "stopped" for example.
        const QString id = fieldText(database.value("DBInstanceIdentifier"_L1));
        const QString status = fieldText(database.value("DBInstanceStatus"_L1));
        return resource(id, id, fieldText(database.value("Engine"_L1)), status, status == "available"_L1);
    });
}

void CorvelHelperCloudService::awsList(const QJsonObject& body, const QStringList& command, Convert convert,
                                       const CorvelHelperResponder& responder)
{
    auto refuse = [responder](const QString& message) { responder.send(200, resourceListBody(false, {}, message)); };
    const auto scope = awsScope(body, responder, refuse);
    if (!scope) {
        return;
    }
    // The scope goes last, after the command and the output options: aws ec2 describe-instances
    // --output json --no-cli-pager --region eu-west-1. JSON is requested explicitly because the
    // user's configuration may set another format, which the converter could not read.
    toolList(u"aws"_s, command + QStringList{u"--output"_s, u"json"_s, u"--no-cli-pager"_s} + *scope, awsMissing, convert,
             responder);
}

void CorvelHelperCloudService::awsEC2Instances(const QJsonObject& body, const CorvelHelperResponder& responder)
{
    awsList(body, {u"ec2"_s, u"describe-instances"_s}, &ec2Resources, responder);
}

void CorvelHelperCloudService::awsAppRunnerServices(const QJsonObject& body, const CorvelHelperResponder& responder)
{
    awsList(body, {u"apprunner"_s, u"list-services"_s}, &appRunnerResources, responder);
}

void CorvelHelperCloudService::awsRDSInstances(const QJsonObject& body, const CorvelHelperResponder& responder)
{
    awsList(body, {u"rds"_s, u"describe-db-instances"_s}, &rdsResources, responder);
}

// ---- Azure ----------------------------------------------------------------------------

QJsonObject CorvelHelperCloudService::azureStatusReply(const ToolResult& version, const ToolResult& accounts)
{
    // The empty "subscriptions" array is there from the start, so the early return below carries
    // the key too.
    QJsonObject status{{"ok"_L1, true}, {"installed"_L1, version.found}, {"subscriptions"_L1, QJsonArray{}}};
    // Signed out, `az account list` fails asking for `az login`: the message.
    const auto list = statusList(status, version, "azure-cli"_L1, accounts);
    if (!list) {
        return status;
    }
    QJsonArray subscriptions;
    QJsonObject active;
    for (const QJsonValue& value : *list) {
        const QJsonObject account = value.toObject();
        const bool isDefault = account.value("isDefault"_L1).toBool();
        subscriptions.append(QJsonObject{{"id"_L1, fieldText(account.value("id"_L1))},
                                         {"name"_L1, fieldText(account.value("name"_L1))},
                                         {"state"_L1, fieldText(account.value("state"_L1))},
                                         {"isDefault"_L1, isDefault}});
        // The default account wins wherever it stands; until one turns up, the first account holds
        // the place. For A, B (default), C the active one is A, then B, and C does not replace it.
        if (isDefault || active.isEmpty()) {
            active = account;
        }
    }
    status.insert("subscriptions"_L1, subscriptions);
    if (!active.isEmpty()) {
        putText(status, "signedInUser", fieldText(at(active, {"user", "name"})));
        // A first account that is merely standing in tells who is signed in, but it is not
        // reported as the active subscription.
        if (active.value("isDefault"_L1).toBool()) {
            putText(status, "activeSubscriptionID", fieldText(active.value("id"_L1)));
            putText(status, "activeSubscriptionName", fieldText(active.value("name"_L1)));
        }
    }
    return status;
}

void CorvelHelperCloudService::azureStatus(const QJsonObject&, const CorvelHelperResponder& responder)
{
    toolStatus(u"az"_s, {u"version"_s, u"--output"_s, u"json"_s, u"--only-show-errors"_s},
               {u"account"_s, u"list"_s, u"--output"_s, u"json"_s, u"--only-show-errors"_s}, 65, &azureStatusReply,
               responder);
}

std::optional<QJsonArray> CorvelHelperCloudService::azureVMResources(const QByteArray& json)
{
    return resourcesOf(json, nullptr, [](const QJsonObject& machine) {
        // This field exists only because azureVMInstances lists with "-d"; without that option the
        // state would be empty and no machine would count as healthy.
        const QString state = fieldText(machine.value("powerState"_L1));
        return resource(fieldText(machine.value("id"_L1)), fieldText(machine.value("name"_L1)),
                        fieldText(at(machine, {"hardwareProfile", "vmSize"})), state, state == "VM running"_L1);
    });
}

std::optional<QJsonArray> CorvelHelperCloudService::azureContainerAppResources(const QByteArray& json)
{
    return resourcesOf(json, nullptr, [](const QJsonObject& app) {
        QString state = fieldText(at(app, {"properties", "runningStatus"}));
        // When no running status is given, the provisioning state takes its place. That is why
        // "Succeeded" counts as healthy next to "Running": it can only come from a deployment that
        // went through.
        if (state.isEmpty()) {
            state = fieldText(at(app, {"properties", "provisioningState"}));
        }
        return resource(fieldText(app.value("id"_L1)), fieldText(app.value("name"_L1)),
                        fieldText(at(app, {"properties", "configuration", "ingress", "fqdn"})), state,
                        state == "Running"_L1 || state == "Succeeded"_L1);
    });
}

std::optional<QJsonArray> CorvelHelperCloudService::azureSQLResources(const QByteArray& json)
{
    return resourcesOf(json, nullptr, [](const QJsonObject& server) {
        const QString state = fieldText(server.value("state"_L1));
        return resource(fieldText(server.value("id"_L1)), fieldText(server.value("name"_L1)),
                        fieldText(server.value("fullyQualifiedDomainName"_L1)), state, state == "Ready"_L1);
    });
}

void CorvelHelperCloudService::azureList(const QStringList& command, Convert convert, const CorvelHelperResponder& responder)
{
    // Warnings are switched off so that a failed run's stderr, which becomes the message of the
    // reply, holds the error and not notices around it.
    toolList(u"az"_s, command + QStringList{u"--output"_s, u"json"_s, u"--only-show-errors"_s}, azureMissing, convert,
             responder);
}

void CorvelHelperCloudService::azureVMInstances(const QJsonObject&, const CorvelHelperResponder& responder)
{
    azureList({u"vm"_s, u"list"_s, u"-d"_s}, &azureVMResources, responder);
}

void CorvelHelperCloudService::azureContainerApps(const QJsonObject&, const CorvelHelperResponder& responder)
{
    azureList({u"containerapp"_s, u"list"_s}, &azureContainerAppResources, responder);
}

void CorvelHelperCloudService::azureSQLServers(const QJsonObject&, const CorvelHelperResponder& responder)
{
    azureList({u"sql"_s, u"server"_s, u"list"_s}, &azureSQLResources, responder);
}

void CorvelHelperCloudService::azureCommand(const QStringList& arguments, int clientSeconds,
                                            const CorvelHelperResponder& responder)
{
    toolCommand(u"az"_s, arguments + QStringList{u"--only-show-errors"_s}, clientSeconds, {}, azureMissing, responder);
}

void CorvelHelperCloudService::azureLogin(const QJsonObject&, const CorvelHelperResponder& responder)
{
    // Answered when az exits; the browser it opened keeps running.
    azureCommand({u"login"_s, u"--output"_s, u"none"_s}, 605, responder);
}

void CorvelHelperCloudService::azureLogout(const QJsonObject&, const CorvelHelperResponder& responder)
{
    azureCommand({u"logout"_s}, 65, responder);
}

// Changes the default subscription in az's own configuration. The Azure lists name no
// subscription, so they follow this choice, and azureStatus then reports it as the active one.
void CorvelHelperCloudService::azureSelectSubscription(const QJsonObject& object, const CorvelHelperResponder& responder)
{
    if (const auto subscriptionID = acceptedString(object, "subscriptionID", &isAzureSubscriptionID,
                                                   u"The Azure subscription ID is not valid."_s, responder)) {
        azureCommand({u"account"_s, u"set"_s, u"--subscription"_s, *subscriptionID}, 65, responder);
    }
}

#include "moc_CorvelHelperCloudService.cpp"
