#pragma once

// The debugger's tests: a scripted debug adapter (a small Python program laid
// out where corvel-helper looks for debugpy's adapter) run by the real helper
// on a socket of the test's own, and a model talking to it.
#include "CorvelDebugSessionModel.h"
#include "CorvelExternalHelperClient.h"
#include "HelperProgramFixture.h"
#include "ScriptedAdapterPrelude.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <memory>

// The adapter answers each request by a rule of scenario.json, found by
// "command#key" (key: the argument "expression", else "frameId", else
// "variablesReference") and then by "command":
//   {"body": {...}}                  success with that body (the default: {})
//   {"reject": "text" | null}        failure, with or without "message"
//   {"silent": true}                 no response at all
//   {"delay": seconds}               the answer comes that much later
//   {"page": [...]}                  "variables" from that list, sliced by start/count
//   {"after": [message, ...]}        raw messages sent after the answer
//   {"exit": code}                   the adapter ends after the answer
// "atStart" lists messages sent before reading anything. Every request is
// appended to requests.jsonl beside scenario.json.
inline QByteArray scriptedAdapterSource()
{
    return QByteArray(scriptedAdapterPrelude()) + R"PY(
root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
scenario = json.load(open(os.path.join(root, "scenario.json")))
log = open(os.path.join(root, "requests.jsonl"), "a")
defaults = {"launch": {"after": [{"type": "event", "event": "initialized"}]}}
def rule_for(message):
    args = message.get("arguments") or {}
    key = args.get("expression", args.get("frameId", args.get("variablesReference")))
    rules = scenario.get("commands", {})
    command = message.get("command")
    if key is not None and "%s#%s" % (command, key) in rules:
        return rules["%s#%s" % (command, key)]
    return rules.get(command, defaults.get(command, {}))
def answer(message, rule):
    response = {"type": "response", "request_seq": message["seq"], "command": message.get("command")}
    if "reject" in rule:
        response["success"] = False
        if rule["reject"] is not None:
            response["message"] = rule["reject"]
    else:
        response["success"] = True
        body = rule.get("body", {})
        if "page" in rule:
            args = message.get("arguments") or {}
            start = args.get("start", 0)
            count = args.get("count", len(rule["page"]))
            body = {"variables": rule["page"][start:start + count]}
        response["body"] = body
    send(response)
    for extra in rule.get("after", []):
        send(extra)
    if "exit" in rule:
        sys.stdout.flush()
        os._exit(rule["exit"])
for message in scenario.get("atStart", []):
    send(message)
while True:
    message = receive()
    if message is None:
        break
    log.write(json.dumps(message) + "\n")
    log.flush()
    rule = rule_for(message)
    if rule.get("silent"):
        continue
    if rule.get("delay"):
        threading.Timer(rule["delay"], answer, (message, rule)).start()
    else:
        answer(message, rule)
)PY";
}

// A project folder and an adapter folder with the scripted adapter.
struct ScriptedAdapter {
    QTemporaryDir packages;
    QTemporaryDir project;

    explicit ScriptedAdapter(const QJsonObject& scenario = {})
    {
        const QString folder = packages.filePath(QStringLiteral("debugpy/adapter"));
        QDir().mkpath(folder);
        QFile source(folder + QStringLiteral("/__main__.py"));
        if (source.open(QIODevice::WriteOnly)) {
            source.write(scriptedAdapterSource());
        }
        setScenario(scenario);
    }
    void setScenario(const QJsonObject& scenario)
    {
        QFile file(packages.filePath(QStringLiteral("scenario.json")));
        if (file.open(QIODevice::WriteOnly)) {
            file.write(QJsonDocument(scenario).toJson());
        }
    }
    QUrl projectURL() const { return QUrl::fromLocalFile(project.path()); }
    QUrl fileURL(const QString& relative) const { return QUrl::fromLocalFile(project.filePath(relative)); }
    // The requests the adapter received, in order.
    QList<QJsonObject> requests() const
    {
        QList<QJsonObject> list;
        QFile file(packages.filePath(QStringLiteral("requests.jsonl")));
        if (!file.open(QIODevice::ReadOnly)) {
            return list;
        }
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (!line.isEmpty()) {
                list.append(QJsonDocument::fromJson(line).object());
            }
        }
        return list;
    }
    QList<QJsonObject> requests(const QString& command) const
    {
        QList<QJsonObject> list;
        for (const QJsonObject& request : requests()) {
            if (request.value(QStringLiteral("command")).toString() == command) {
                list.append(request);
            }
        }
        return list;
    }
};

// The real helper on a socket of its own and a client of it.
struct DebugHelper {
    HelperProgram program;
    std::unique_ptr<CorvelExternalHelperClient> client;

    explicit DebugHelper(const QString& name)
        : program(name)
    {
    }
    bool start()
    {
        if (!program.start()) {
            return false;
        }
        client = std::make_unique<CorvelExternalHelperClient>(program.socketPath());
        return true;
    }
};

// The start of a model's session on a scripted adapter, as the workspace
// would call it: main.py in the project, no arguments.
inline QCoro::Task<CorvelDebugSessionModel::Result<void>> startOn(CorvelDebugSessionModel& model,
                                                                   const ScriptedAdapter& adapter,
                                                                   QList<CorvelBookmark> breakpoints = {})
{
    return model.start(adapter.projectURL(), adapter.projectURL(), adapter.fileURL(QStringLiteral("main.py")), {},
                       {{QStringLiteral("A"), QStringLiteral("1")}}, std::nullopt, adapter.packages.path(),
                       breakpoints);
}
