#include "CorvelConsoleProtocol.h"

#include "CorvelShellText.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <array>

namespace CorvelConsoleProtocol {

namespace {

// The console's program. It reaches modules only through __import__ inside
// its functions and binds no global name but its four functions, so the
// variables list shows only the user's names. The set call prints its
// block in a finally: a failing expression still ends the hidden echo, and
// its traceback shows after the block.
const char* const programText = R"PY(def __corvel_safe_repr(value):
    try:
        return repr(value)[:240]
    except Exception as error:
        return "<%s: %s>" % (type(error).__name__, error)

def __corvel_vars(local_scope=None):
    inspect = __import__("inspect")
    def rows_of(scope, label):
        rows = []
        for name in sorted(scope):
            if name.startswith("__"):
                continue
            value = scope[name]
            if inspect.isroutine(value):
                category = "function"
            elif inspect.isclass(value):
                category = "class"
            elif inspect.ismodule(value):
                category = "module"
            else:
                category = "value"
            rows.append({"name": name, "type": type(value).__name__, "value": __corvel_safe_repr(value), "scope": label, "category": category})
        return rows
    rows = rows_of(globals(), "global")
    if local_scope:
        rows.extend(rows_of(local_scope, "local"))
    print("__CORVEL_VARIABLES_BEGIN__" + __import__("json").dumps(rows, ensure_ascii=False) + "__CORVEL_VARIABLES_END__")

def __corvel_set_var(encoded_payload):
    try:
        payload = __import__("json").loads(__import__("base64").b64decode(encoded_payload).decode("utf-8"))
        globals()[payload["name"]] = eval(payload["expression"], globals(), globals())
    finally:
        __corvel_vars()

def __corvel_run(encoded_payload):
    builtins = __import__("builtins")
    sys = __import__("sys")
    saved_input = builtins.input
    try:
        os = __import__("os")
        payload = __import__("json").loads(__import__("base64").b64decode(encoded_payload).decode("utf-8"))
        os.chdir(payload["workingDirectory"])
        os.environ.update(payload["environment"])
        globals()["__file__"] = payload["path"]
        sys.argv = [payload["path"]] + list(payload["arguments"])
        def __corvel_input(prompt=""):
            try:
                frame = sys._getframe(1)
            except ValueError:
                frame = None
            __corvel_vars(frame.f_locals if frame is not None else None)
            del frame
            return saved_input(prompt)
        builtins.input = __corvel_input
        print("__CORVEL_EXECUTION_BEGIN__")
        with open(payload["path"], "rb") as handle:
            source = handle.read()
        exec(compile(source, payload["path"], "exec"), globals(), globals())
    finally:
        builtins.input = saved_input
        __corvel_vars()
        print("__CORVEL_EXECUTION_END__")

print("__CORVEL_CONSOLE_READY__", flush=True)
)PY";

QString base64Json(const QJsonObject& object)
{
    return QString::fromLatin1(QJsonDocument(object).toJson(QJsonDocument::Compact).toBase64());
}

QByteArray typedCall(const QString& text)
{
    return text.toUtf8() + '\r';
}

// The largest k such that the text ends with the first k characters of one
// of the markers (k below that marker's length).
qsizetype heldBackLength(const QString& text, const QString* const* markers, size_t count)
{
    qsizetype best = 0;
    for (size_t index = 0; index < count; ++index) {
        const QString& marker = *markers[index];
        const qsizetype longest = std::min(marker.size() - 1, text.size());
        for (qsizetype k = longest; k > best; --k) {
            if (QStringView(text).right(k) == QStringView(marker).left(k)) {
                best = k;
                break;
            }
        }
    }
    return best;
}

const std::array<const QString*, 4> echoEndingMarkers{&shellReadyMarker, &consoleReadyMarker, &executionBeginMarker,
                                                      &variablesBeginMarker};
const std::array<const QString*, 6> heldMarkers{&shellReadyMarker,     &bracketedPasteEnable, &consoleReadyMarker,
                                                &variablesBeginMarker, &executionBeginMarker, &executionEndMarker};

bool removeAll(QString& text, const QString& marker)
{
    if (!text.contains(marker)) {
        return false;
    }
    text.remove(marker);
    return true;
}

}  // namespace

QString bootstrapProgram()
{
    return QString::fromUtf8(programText);
}

QString consoleBootstrapCommand()
{
    return QStringLiteral("exec(__import__('base64').b64decode('") +
           QString::fromLatin1(bootstrapProgram().toUtf8().toBase64()) + QStringLiteral("'))");
}

QByteArray bracketedPasteInput(const QString& text)
{
    return QByteArrayLiteral("\x1b[200~") + text.toUtf8() + QByteArrayLiteral("\x1b[201~\r");
}

QString printable(const QString& text)
{
    QString shown;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7f && u <= 0x9f)) {
            shown += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
        } else {
            shown += c;
        }
    }
    return shown;
}

LaunchLine launchLine(const CorvelHelperRecords::ProjectEnvironment& environment,
                      const QMap<QString, QString>& executionVariables)
{
    QMap<QString, QString> variables = environment.runEnvironmentVariables.value_or(QMap<QString, QString>{});
    for (auto it = executionVariables.begin(); it != executionVariables.end(); ++it) {
        variables.insert(it.key(), it.value());
    }
    // Names are typed unquoted: one check for every shell line the
    // application types, and nothing typed when it refuses.
    const tl::expected<QString, QString> assignments = CorvelShellText::environmentAssignments(variables);
    if (!assignments) {
        return {std::nullopt, assignments.error()};
    }
    if (CorvelShellText::hasControlCharacter(environment.pythonExecutable)) {
        return {std::nullopt, QStringLiteral("Python Console was not started: the interpreter path \"") +
                                  printable(environment.pythonExecutable) +
                                  QStringLiteral("\" holds a control character.\n")};
    }
    QStringList words{QStringLiteral("env"), *assignments,
                      environment.pythonExecutable.isEmpty() ? QString()
                                                             : CorvelShellText::quoted(environment.pythonExecutable),
                      QStringLiteral("-i")};
    words.removeAll(QString());
    return {words.join(QLatin1Char(' ')) + QStringLiteral(" -c ") + CorvelShellText::quoted(consoleBootstrapCommand()),
            std::nullopt};
}

QByteArray refreshCall()
{
    return typedCall(QStringLiteral("__corvel_vars()"));
}

QByteArray setVariableCall(const QString& name, const QString& expression)
{
    const QJsonObject payload{{QStringLiteral("name"), name}, {QStringLiteral("expression"), expression}};
    return typedCall(QStringLiteral("__corvel_set_var('") + base64Json(payload) + QStringLiteral("')"));
}

QJsonObject runPayload(const CorvelConfiguredExecution& execution, const QString& projectPath)
{
    QJsonObject environment;
    const QMap<QString, QString>& variables = execution.configuration.environmentVariables;
    for (auto it = variables.begin(); it != variables.end(); ++it) {
        environment.insert(it.key(), it.value());
    }
    return QJsonObject{
        {QStringLiteral("path"), execution.targetURL.toLocalFile()},
        {QStringLiteral("workingDirectory"), execution.configuration.workingDirectoryPath.value_or(projectPath)},
        {QStringLiteral("arguments"), QJsonArray::fromStringList(execution.configuration.arguments)},
        {QStringLiteral("environment"), environment}};
}

QByteArray runCall(const QJsonObject& payload)
{
    return typedCall(QStringLiteral("__corvel_run('") + base64Json(payload) + QStringLiteral("')"));
}

QString variablesStatus(qsizetype count, const std::optional<QUrl>& loadedFileURL)
{
    const QString suffix = loadedFileURL ? QStringLiteral(" in ") + loadedFileURL->fileName() : QString();
    if (count == 0) {
        return QStringLiteral("No user variables are defined") + suffix + QLatin1Char('.');
    }
    return QString::number(count) + (count == 1 ? QStringLiteral(" variable") : QStringLiteral(" variables")) + suffix;
}

void applyVariablesBlock(CorvelTerminalModeState& state, const QString& json)
{
    std::optional<QList<CorvelConsoleVariable>> variables = CorvelConsoleVariable::decodeBlock(json);
    if (!variables) {
        state.variablesStatus = QStringLiteral("Variables could not be decoded. Try Refresh.");
        return;
    }
    state.variables = std::move(*variables);
    if (state.pendingFileURL) {
        state.loadedFileURL = state.pendingFileURL;
        state.pendingFileURL = std::nullopt;
    }
    state.variablesStatus = variablesStatus(state.variables.size(), state.loadedFileURL);
}

QString consumeConsoleOutput(CorvelTerminalModeState& state, const QString& chunk,
                             const std::function<void(const QString& json)>& decodeBlock, FilterEffects& effects)
{
    QString& tail = state.parserTail;
    tail += chunk;
    QString shown;

    if (state.suppressesCommandEcho) {
        qsizetype earliest = -1;
        for (const QString* marker : echoEndingMarkers) {
            const qsizetype at = tail.indexOf(*marker);
            if (at >= 0 && (earliest < 0 || at < earliest)) {
                earliest = at;
            }
        }
        if (earliest < 0) {
            tail = tail.right(heldBackLength(tail, echoEndingMarkers.data(), echoEndingMarkers.size()));
            return QString();
        }
        tail.remove(0, earliest);
        state.suppressesCommandEcho = false;
    }

    if (removeAll(tail, shellReadyMarker)) {
        state.shellReady = true;
    }
    if (removeAll(tail, bracketedPasteEnable)) {
        state.lineEditorReady = true;
    }
    if (removeAll(tail, consoleReadyMarker)) {
        state.bootstrapReady = true;
        state.variablesStatus = QStringLiteral("Python Console ready. Run a Python file to inspect its globals.");
        effects.bumped = true;
    }
    tail.remove(executionBeginMarker);

    for (;;) {
        const qsizetype begin = tail.indexOf(variablesBeginMarker);
        if (begin < 0) {
            break;
        }
        shown += QStringView(tail).left(begin);
        const qsizetype jsonStart = begin + variablesBeginMarker.size();
        const qsizetype end = tail.indexOf(variablesEndMarker, jsonStart);
        if (end < 0) {
            tail.remove(0, begin);
            if (tail.size() > parserTailLimit) {
                // A begin marker whose end never came (a program printed
                // it): show what waited instead of holding it forever.
                shown += tail;
                tail.clear();
            }
            return shown;
        }
        decodeBlock(tail.mid(jsonStart, end - jsonStart));
        effects.bumped = true;
        tail.remove(0, end + variablesEndMarker.size());
    }

    if (removeAll(tail, executionEndMarker)) {
        state.executionRunning = false;
        effects.bumped = true;
    }

    const qsizetype held = heldBackLength(tail, heldMarkers.data(), heldMarkers.size());
    shown += QStringView(tail).left(tail.size() - held);
    tail = tail.right(held);
    return shown;
}

}  // namespace CorvelConsoleProtocol
