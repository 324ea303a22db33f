// Language answers in the project window against a bare client of a warm
// pyright, side by side in one run.
//
// A 200-file Python project is generated in a private temporary folder
// (with a private home, so no user setting is read or written; no PYTHON*
// variable of the shell reaches anything measured).
//   Ours: the objects of a CorvelWorkspaceWindow whose editors use the
//         application's language service (installed as `corvel` installs
//         it), answered by the project's warm server ("lsp-request.js
//         --serve" on the toolchain's node): Ctrl+Space in its editor until
//         the completion list holds pyright's "path"; Quick Documentation,
//         Go to Definition and Find References as the editor's commands,
//         until the popover shows the documentation, the caret stands on the
//         definition's line, the references popover lists the places.
//   Bare: the same node running the same server script with --stdio (with
//         the JIT, as ours), from the project folder, in the environment our
//         child gets, kept running and driven over standard LSP by a minimal
//         client here: initialize with the same settings, didOpen of the
//         same text, then each question until its reply.
// Each feature: the median and the 99th percentile of --runs questions
// (200 unless told) after the first, the two sides in turn; goal: ours at
// most 1.5x the bare client. Of 25, the 99th percentile is the slowest one,
// which is whichever side's question met one of pyright's own collections
// of its young heap (both servers run one about every ten rounds). The
// first answer after the project opens: a new window's first Ctrl+Space
// (its server starts with it) against a bare server started for the
// question; goal at most 1.5x too. Beside them, the old path: one
// `node --jitless lsp-request.js` process per question. And the floor of
// ours: the same window's commands answered by the application's editor
// language service whose toolchain hands back, at the next turn of the
// event loop and without asking, the answers pyright gave to the same
// questions: what showing an answer costs, which no way to the server takes
// off, so the bare client's time plus it is the least ours can be.
//
//   QT_QPA_PLATFORM=offscreen bench_language [--runs N] [--first N] [--old N]
#include "CorvelBenchLaunch.h"
#include "CorvelBenchSupport.h"
#include "CorvelBundle.h"
#include "CorvelBundledLanguageServerClient.h"
#include "CorvelBundledToolchain.h"
#include "CorvelLanguageIntelligence.h"
#include "CorvelLanguageServerSession.h"
#include "CorvelNativeCodeTextView.h"
#include "CorvelNativeEditorLanguageService.h"
#include "CorvelNativeReferencesPopover.h"
#include "CorvelNativeTextEditor.h"
#include "CorvelNativeTextEditorCoordinator.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelProcessEnvironment.h"
#include "CorvelWorkspaceWindow.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QProcess>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

using CorvelBench::median;
using CorvelBench::percentile;
using CorvelBench::waitFor;

constexpr int kModules = 200;
constexpr int kTimeout = 180000;
const QByteArray kMainText =
    "import os\n"
    "from app.module_199 import Record199, total_199\n"
    "\n"
    "\n"
    "def summary(records: list[Record199]) -> int:\n"
    "    \"\"\"The total of every record.\"\"\"\n"
    "    return total_199(records)\n"
    "\n"
    "\n"
    "record = Record199(\"a\")\n"
    "print(summary([record]))\n"
    "os.pa";

// The places asked about (zero-based line and UTF-16 column).
struct Place {
    int line;
    int column;
};
const Place kCompletion{11, 5};   // after `os.pa`
const Place kSummaryCall{10, 8};  // in `summary` of `print(summary([record]))`
const Place kTotalCall{6, 13};    // in `total_199` of `return total_199(records)`
constexpr int kSummaryLine = 5;   // where `summary` is defined (one-based)

enum class Feature { completion, hover, definition, references };
const char* name(Feature feature)
{
    switch (feature) {
    case Feature::completion: return "completion";
    case Feature::hover: return "hover";
    case Feature::definition: return "definition";
    case Feature::references: return "references";
    }
    return "";
}
Place placeOf(Feature feature)
{
    return feature == Feature::completion ? kCompletion : feature == Feature::references ? kTotalCall : kSummaryCall;
}

bool write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
}

// 200 modules of a package, each importing the one before it, and main.py.
bool generateProject(const QString& root)
{
    if (!write(root + QStringLiteral("/app/__init__.py"), {})) {
        return false;
    }
    for (int i = 0; i < kModules; ++i) {
        QString text = QStringLiteral("from __future__ import annotations\n\nfrom dataclasses import dataclass, field\n");
        if (i > 0) {
            text += QStringLiteral("from app.module_%1 import Record%1, total_%1\n").arg(i - 1);
        }
        text += QStringLiteral("\n\n@dataclass\nclass Record%1:\n    name: str\n    values: list[int] = field(default_factory=list)\n\n"
                               "    def total(self) -> int:\n        return sum(self.values)\n\n\n"
                               "def total_%1(records: list[Record%1]) -> int:\n    return sum(r.total() for r in records)\n")
                    .arg(i);
        if (!write(root + QStringLiteral("/app/module_%1.py").arg(i), text.toUtf8())) {
            return false;
        }
    }
    return write(root + QStringLiteral("/main.py"), kMainText);
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(u' ', 0, 2) : QStringLiteral("?");
}

// The analysis settings lsp-request.js gives pyright.
QJsonObject analysisSettings(const QStringList& extraPaths)
{
    return {{"extraPaths", QJsonArray::fromStringList(extraPaths)},
            {"diagnosticMode", "openFilesOnly"},
            {"autoSearchPaths", true},
            {"useLibraryCodeForTypes", true}};
}

// ---- the bare client --------------------------------------------------------------

class BareServer {
public:
    BareServer(const QString& node, const QString& server, const QString& project, const QStringList& extraPaths)
        : m_project(project), m_settings(analysisSettings(extraPaths))
    {
        m_process.setProcessEnvironment(CorvelProcessEnvironment::scrubbed());
        m_process.setWorkingDirectory(project);
        m_process.start(node, {server, QStringLiteral("--stdio")});
    }
    ~BareServer()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    // initialize, initialized, the settings, didOpen of main.py.
    bool open()
    {
        if (!m_process.waitForStarted(10000)) {
            return false;
        }
        const QString root = QUrl::fromLocalFile(m_project).toString();
        const QJsonObject capabilities{
            {"general", QJsonObject{{"positionEncodings", QJsonArray{"utf-16"}}}},
            {"workspace", QJsonObject{{"configuration", true}, {"workspaceFolders", true},
                                      {"workspaceEdit", QJsonObject{{"documentChanges", false}}}}},
            {"textDocument",
             QJsonObject{{"synchronization", QJsonObject{{"dynamicRegistration", false}}},
                         {"publishDiagnostics", QJsonObject{{"versionSupport", true}, {"relatedInformation", false}}},
                         {"completion", QJsonObject{{"completionItem", QJsonObject{{"snippetSupport", false},
                                                                                   {"documentationFormat", QJsonArray{"plaintext"}}}}}},
                         {"hover", QJsonObject{{"contentFormat", QJsonArray{"plaintext"}}}},
                         {"definition", QJsonObject{{"linkSupport", false}}},
                         {"references", QJsonObject{}},
                         {"rename", QJsonObject{{"prepareSupport", false}}}}}};
        if (!ask("initialize", QJsonObject{{"processId", int(QCoreApplication::applicationPid())},
                                           {"rootPath", m_project},
                                           {"rootUri", root},
                                           {"workspaceFolders", QJsonArray{QJsonObject{{"uri", root}, {"name", "Project"}}}},
                                           {"capabilities", capabilities},
                                           {"initializationOptions", QJsonObject{}}})) {
            return false;
        }
        notify("initialized", QJsonObject{});
        notify("workspace/didChangeConfiguration",
               QJsonObject{{"settings", QJsonObject{{"python", QJsonObject{{"analysis", m_settings}}}}}});
        notify("textDocument/didOpen",
               QJsonObject{{"textDocument", QJsonObject{{"uri", mainURI()}, {"languageId", "python"}, {"version", 1},
                                                        {"text", QString::fromUtf8(kMainText)}}}});
        return true;
    }

    // One question; whether its reply holds what ours waits for.
    bool question(Feature feature)
    {
        const Place at = placeOf(feature);
        QJsonObject params{{"textDocument", QJsonObject{{"uri", mainURI()}}},
                           {"position", QJsonObject{{"line", at.line}, {"character", at.column}}}};
        const char* method = "textDocument/completion";
        switch (feature) {
        case Feature::completion: break;
        case Feature::hover: method = "textDocument/hover"; break;
        case Feature::definition: method = "textDocument/definition"; break;
        case Feature::references:
            method = "textDocument/references";
            params.insert("context", QJsonObject{{"includeDeclaration", true}});
            break;
        }
        const std::optional<QJsonValue> result = ask(method, params);
        if (!result) {
            return false;
        }
        const QByteArray text = QJsonDocument(QJsonObject{{"r", *result}}).toJson(QJsonDocument::Compact);
        switch (feature) {
        case Feature::completion: return text.contains("\"label\":\"path\"");
        case Feature::hover: return text.contains("def summary");
        case Feature::definition: return !result->toArray().isEmpty() || result->isObject();
        case Feature::references: return result->toArray().size() >= 3;
        }
        return false;
    }

private:
    QString mainURI() const { return QUrl::fromLocalFile(m_project + QStringLiteral("/main.py")).toString(); }

    void send(const QJsonObject& message)
    {
        const QByteArray body = QJsonDocument(message).toJson(QJsonDocument::Compact);
        m_process.write("Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    }
    void notify(const char* method, const QJsonObject& params)
    {
        send({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
    }

    // Sends a request and reads messages until its reply, answering the
    // server's own requests (its settings; null for the rest) on the way.
    std::optional<QJsonValue> ask(const char* method, const QJsonObject& params)
    {
        const int id = ++m_nextID;
        send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            // What the event loop read meanwhile (while the window's side ran) is in the process's buffer.
            m_buffer += m_process.readAllStandardOutput();
            for (;;) {
                const qsizetype headerEnd = m_buffer.indexOf("\r\n\r\n");
                if (headerEnd < 0) {
                    break;
                }
                const QByteArray header = m_buffer.left(headerEnd);
                const qsizetype at = header.toLower().indexOf("content-length:");
                const qsizetype length = at < 0 ? -1 : header.mid(at + 15).trimmed().split('\r').first().toLongLong();
                if (length < 0 || m_buffer.size() < headerEnd + 4 + length) {
                    break;
                }
                const QJsonObject message = QJsonDocument::fromJson(m_buffer.mid(headerEnd + 4, length)).object();
                m_buffer.remove(0, headerEnd + 4 + length);
                if (message.contains("method") && message.contains("id")) {
                    QJsonValue result;
                    if (message.value("method").toString() == QLatin1String("workspace/configuration")) {
                        QJsonArray sections;
                        for (const QJsonValue& item : message.value("params").toObject().value("items").toArray()) {
                            const QString section = item.toObject().value("section").toString();
                            sections.append(section == QLatin1String("python.analysis") ? QJsonValue(m_settings)
                                            : section == QLatin1String("python")
                                                ? QJsonValue(QJsonObject{{"analysis", m_settings}})
                                                : QJsonValue(QJsonObject{}));
                        }
                        result = sections;
                    }
                    send({{"jsonrpc", "2.0"}, {"id", message.value("id")}, {"result", result}});
                } else if (!message.contains("method") && message.value("id").toInt() == id) {
                    if (message.contains("error")) {
                        return std::nullopt;
                    }
                    return message.value("result");
                }
            }
            if (clock.elapsed() > kTimeout || m_process.state() != QProcess::Running) {
                return std::nullopt;
            }
            m_process.waitForReadyRead(1000);
        }
    }

    QString m_project;
    QJsonObject m_settings;
    QProcess m_process;
    QByteArray m_buffer;
    int m_nextID = 0;
};

double elapsedMs(const QElapsedTimer& clock)
{
    return double(clock.nsecsElapsed()) / 1e6;
}

// ---- ours ---------------------------------------------------------------------------

class WindowSide {
public:
    explicit WindowSide(const QString& project) : m_window(QUrl::fromLocalFile(project)), m_project(project)
    {
        m_window.setExternalChangeCheckInterval(3600 * 1000);
        m_window.resize(1200, 800);
        m_window.show();
    }

    CorvelNativeWorkspaceModel& model() { return m_window.model(); }
    CorvelNativeTextEditorCoordinator& coordinator() { return *m_window.editor()->coordinator(); }

    bool openMain()
    {
        CorvelNativeWorkspaceModel& model = m_window.model();
        waitFor([&] { return !model.isTreeReloading() && model.helper().helperStatusChecked; }, 20000);
        model.openFile(QUrl::fromLocalFile(m_project + QStringLiteral("/main.py")));
        return waitFor([&] { return text()->toPlainText() == QString::fromUtf8(kMainText); }, 20000);
    }

    // One question through the window's editor, until its answer shows; ms, or -1.
    double question(Feature feature)
    {
        CorvelNativeCodeTextView* view = text();
        CorvelNativeTextEditorCoordinator* coordinator = m_window.editor()->coordinator();
        view->completer()->popup()->hide();
        view->setLanguageCompletionWords({});
        if (QFrame* popover = coordinator->languagePopover()) {
            popover->close();
        }
        placeCaret(placeOf(feature));
        CorvelBench::settle();
        QElapsedTimer clock;
        clock.start();
        std::function<bool()> answered;
        switch (feature) {
        case Feature::completion: {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::ControlModifier, QStringLiteral(" "));
            QApplication::sendEvent(view, &press);
            answered = [view] {
                return view->completer()->popup()->isVisible() && view->languageCompletionWords().contains(QStringLiteral("path"));
            };
            break;
        }
        case Feature::hover:
            m_window.model().editorBridge().runEditorCommand(QStringLiteral("projectQuickDocumentation"));
            answered = [coordinator] {
                return coordinator->languagePopover() && coordinator->languagePopover()->isVisible() &&
                       coordinator->languagePopoverText().contains(QStringLiteral("def summary"));
            };
            break;
        case Feature::definition:
            m_window.model().editorBridge().runEditorCommand(QStringLiteral("projectGoToDefinition"));
            answered = [view] { return view->textCursor().blockNumber() + 1 == kSummaryLine; };
            break;
        case Feature::references:
            m_window.model().editorBridge().runEditorCommand(QStringLiteral("projectFindReferences"));
            answered = [coordinator] {
                QFrame* popover = coordinator->languagePopover();
                auto* list = popover && popover->isVisible() ? popover->findChild<CorvelNativeReferencesPopover*>() : nullptr;
                return list && list->rows().size() >= 3;
            };
            break;
        }
        return waitFor(answered, kTimeout) ? elapsedMs(clock) : -1;
    }

    QString failure()
    {
        CorvelNativeCodeTextView* view = text();
        return m_window.model().errorMessage().value_or(QStringLiteral("no message")) +
               QStringLiteral("; %1 completion words, list %2, popover \"%3\"")
                   .arg(view->languageCompletionWords().mid(0, 12).join(u' '))
                   .arg(view->completer()->popup()->isVisible() ? QStringLiteral("shown") : QStringLiteral("hidden"))
                   .arg(m_window.editor()->coordinator()->languagePopoverText().left(80));
    }

private:
    CorvelNativeCodeTextView* text() { return m_window.editor()->textView(); }

    void placeCaret(const Place& at)
    {
        const QStringList lines = QString::fromUtf8(kMainText).split(u'\n');
        int offset = 0;
        for (int i = 0; i < at.line; ++i) {
            offset += int(lines.at(i).size()) + 1;
        }
        text()->setSelectedRange({offset + at.column, 0});
    }

    CorvelWorkspaceWindow m_window;
    QString m_project;
};

// The old path: one `node --jitless lsp-request.js` for the question; ms, or -1.
double oldQuestion(const QString& node, const QString& script, const QString& server, const QString& project,
                   const QStringList& extraPaths)
{
    CorvelBundledLanguageServerClient::Request request;
    request.projectPath = project;
    request.filePath = project + QStringLiteral("/main.py");
    request.content = QString::fromUtf8(kMainText);
    request.line = kCompletion.line;
    request.column = kCompletion.column;
    request.feature = QStringLiteral("completion");
    request.serverPath = server;
    request.extraPaths = extraPaths;
    QProcess process;
    process.setProcessEnvironment(CorvelProcessEnvironment::scrubbed());
    process.setWorkingDirectory(project);
    QElapsedTimer clock;
    clock.start();
    process.start(node, {QStringLiteral("--jitless"), script});
    process.write(request.encoded());
    process.closeWriteChannel();
    if (!process.waitForFinished(kTimeout) || !process.readAllStandardOutput().contains("\"label\":\"path\"")) {
        return -1;
    }
    return elapsedMs(clock);
}

// The recorded answers, one a feature, handed back at the next turn of the
// event loop (where a server's reply is read).
CorvelNativeEditorLanguageService::Toolchain recordedAnswers(
    std::shared_ptr<QHash<QString, CorvelNativeEditorLanguageService::Answer>> answers)
{
    return {[] { return true; },
            [answers](CorvelEditorLanguageRequest request) -> QCoro::Task<CorvelNativeEditorLanguageService::Answer> {
                co_await QCoro::sleepFor(std::chrono::milliseconds(0));
                co_return answers->value(request.feature);
            }};
}

struct Figures {
    std::vector<double> ours;
    std::vector<double> bare;
};

void ratioLine(const char* what, const Figures& figures, double goal)
{
    const double oursMedian = median(figures.ours);
    const double bareMedian = median(figures.bare);
    const double oursP99 = percentile(figures.ours, 0.99);
    const double bareP99 = percentile(figures.bare, 0.99);
    std::printf("  %s (%zu each): bare median %.1f ms, p99 %.1f ms; ours median %.1f ms, p99 %.1f ms; "
                "ratio median %.2f, p99 %.2f (goal: both <= %.1f, %s)\n",
                what, figures.ours.size(), bareMedian, bareP99, oursMedian, oursP99, oursMedian / bareMedian,
                oursP99 / bareP99, goal, oursMedian <= goal * bareMedian && oursP99 <= goal * bareP99 ? "met" : "missed");
    char goalText[48];
    std::snprintf(goalText, sizeof goalText, "<= %gx (p99 too)", goal);
    CorvelBench::row(std::string("language: ") + what, "a bare LSP client of a warm pyright",
                     CorvelBench::milliseconds(oursMedian), CorvelBench::milliseconds(bareMedian), oursMedian / bareMedian,
                     goalText, oursMedian <= goal * bareMedian && oursP99 <= goal * bareP99);
}

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir sandbox;
    if (!sandbox.isValid()) {
        std::fprintf(stderr, "cannot create a temporary folder\n");
        return 1;
    }
    const QString root = sandbox.path();
    CorvelBench::usePrivateHome(root, {QStringLiteral("Project")});
    CorvelBench::dropPythonVariables();

    QApplication app(argc, argv);
    CorvelBench::dropOffscreenPlatformWarnings();
    const int runs = CorvelBench::intOption(app.arguments(), QLatin1String("--runs"), 200);
    const int firsts = CorvelBench::intOption(app.arguments(), QLatin1String("--first"), 3);
    const int olds = CorvelBench::intOption(app.arguments(), QLatin1String("--old"), 3);
    CorvelBench::useAppFolders(root);
    CorvelBundle::setResourceDirectory(QStringLiteral(CORVEL_BENCH_RESOURCES));
    CorvelBundledToolchain::reloadForTesting();
    CorvelBench::launchAsCorvel();
    CorvelLanguageIntelligence::install();

    const QString project = root + QStringLiteral("/Project");
    const auto node = CorvelBundledToolchain::toolPath(QStringLiteral("node"));
    const auto server = CorvelBundledToolchain::pyrightServerScriptPath();
    const QString script = CorvelBundledToolchain::rootURL()->toLocalFile() + QStringLiteral("/lsp-request.js");
    const QStringList extraPaths = CorvelBundledLanguageServerClient::extraPaths();
    if (!generateProject(project) || !node || !server || !CorvelBundledLanguageServerClient::isAvailable()) {
        std::fprintf(stderr, "no project, or no toolchain node, pyright or lsp-request.js under %s\n",
                     CORVEL_BENCH_RESOURCES);
        return 1;
    }
    const QString loadBefore = loadAverage();

    // The first answer after the project opens, each time from nothing.
    Figures first;
    bool oursFirst = true;
    for (int i = 0; i < firsts; ++i) {
        const auto [mine, theirs] = CorvelBench::timeInTurn(
            oursFirst,
            [&] {
                WindowSide window(project);
                if (!window.openMain()) {
                    return -1.0;
                }
                const double ms = window.question(Feature::completion);
                if (ms < 0) {
                    std::fprintf(stderr, "the window's first completion failed: %s\n", qPrintable(window.failure()));
                }
                return ms;
            },
            [&] {
                QElapsedTimer clock;
                clock.start();
                BareServer bare(*node, *server, project, extraPaths);
                return bare.open() && bare.question(Feature::completion) ? elapsedMs(clock) : -1.0;
            });
        if (mine < 0 || theirs < 0) {
            std::fprintf(stderr, "first answer %d failed (ours %.0f, bare %.0f)\n", i, mine, theirs);
            return 1;
        }
        first.ours.push_back(mine);
        first.bare.push_back(theirs);
        // The window closed with its project's server; the next window starts another.
        CorvelBench::settle();
    }

    // Warm: one window and one bare server for every question.
    WindowSide window(project);
    BareServer bare(*node, *server, project, extraPaths);
    if (!window.openMain() || !bare.open()) {
        std::fprintf(stderr, "the window or the bare server did not open main.py\n");
        return 1;
    }
    const std::vector<Feature> features{Feature::completion, Feature::hover, Feature::definition, Feature::references};
    std::vector<Figures> warm(features.size());
    for (std::size_t f = 0; f < features.size(); ++f) {
        // The first question of each side: not counted.
        if (window.question(features[f]) < 0) {
            std::fprintf(stderr, "the window's first %s failed: %s\n", name(features[f]), qPrintable(window.failure()));
            return 1;
        }
        if (!bare.question(features[f])) {
            std::fprintf(stderr, "the bare client's first %s failed\n", name(features[f]));
            return 1;
        }
    }
    // The sides take turns question by question, and each round starts with
    // the side the last one did not: every feature is asked first by each
    // side in every other round. One flag carried across the four features
    // gave each feature the same order in every round, and the server that
    // had been idle longer (a millisecond against thirty microseconds) is
    // slower to wake.
    for (int i = 0; i < runs; ++i) {
        for (std::size_t f = 0; f < features.size(); ++f) {
            const Feature feature = features[f];
            bool inTurn = i % 2 == 0;
            const auto [mine, theirs] = CorvelBench::timeInTurn(
                inTurn, [&] { return window.question(feature); },
                [&] {
                    QElapsedTimer clock;
                    clock.start();
                    return bare.question(feature) ? elapsedMs(clock) : -1.0;
                });
            if (mine < 0 || theirs < 0) {
                std::fprintf(stderr, "%s run %d failed (ours %.1f, bare %.1f; window: %s)\n", name(feature), i, mine,
                             theirs, qPrintable(window.failure()));
                return 1;
            }
            warm[f].ours.push_back(mine);
            warm[f].bare.push_back(theirs);
        }
    }

    // The floor: the same window's commands with pyright's answers at hand.
    auto recorded = std::make_shared<QHash<QString, CorvelNativeEditorLanguageService::Answer>>();
    for (const Feature feature : features) {
        const Place at = placeOf(feature);
        recorded->insert(name(feature), QCoro::waitFor(CorvelBundledLanguageServerClient::languageFeature(
                                            name(feature), QUrl::fromLocalFile(project),
                                            QUrl::fromLocalFile(project + QStringLiteral("/main.py")),
                                            QString::fromUtf8(kMainText), at.line, at.column, std::nullopt)));
    }
    CorvelNativeEditorLanguageService atHand(recordedAnswers(recorded));
    window.coordinator().setLanguageService(&atHand);
    std::vector<std::vector<double>> showing(features.size());
    for (int i = 0; i <= runs; ++i) {
        for (std::size_t f = 0; f < features.size(); ++f) {
            const double ms = window.question(features[f]);
            if (ms < 0) {
                std::fprintf(stderr, "the window did not show the recorded %s: %s\n", name(features[f]),
                             qPrintable(window.failure()));
                return 1;
            }
            if (i > 0) {
                showing[f].push_back(ms);
            }
        }
    }
    window.coordinator().setLanguageService(CorvelEditorLanguageService::installed());

    // The old path, one process per question.
    std::vector<double> old;
    for (int i = 0; i < olds; ++i) {
        const double ms = oldQuestion(*node, script, *server, project, extraPaths);
        if (ms < 0) {
            std::fprintf(stderr, "the old one-process completion failed\n");
            return 1;
        }
        old.push_back(ms);
    }

    std::printf("language answers in a %d-file project (load average %s before, %s after):\n", kModules,
                qPrintable(loadBefore), qPrintable(loadAverage()));
    for (std::size_t f = 0; f < features.size(); ++f) {
        ratioLine(name(features[f]), warm[f], 1.5);
    }
    for (std::size_t f = 0; f < features.size(); ++f) {
        const double bareMedian = median(warm[f].bare);
        const double bareP99 = percentile(warm[f].bare, 0.99);
        const double floorMedian = bareMedian + median(showing[f]);
        const double floorP99 = bareP99 + percentile(showing[f], 0.99);
        std::printf("  %s floor: the window showing pyright's answer at hand, median %.3f ms, p99 %.3f ms; "
                    "so ours takes at least %.1f ms (median) and %.1f ms (p99): ratio median %.2f, p99 %.2f\n",
                    name(features[f]), median(showing[f]), percentile(showing[f], 0.99), floorMedian, floorP99,
                    floorMedian / bareMedian, floorP99 / bareP99);
    }
    ratioLine("first completion after the project opens", first, 1.5);
    std::printf("  old path, one node --jitless lsp-request.js per completion (%zu): median %.0f ms "
                "(%.0fx the warm window's median)\n",
                old.size(), median(old), median(old) / median(warm[0].ours));
    return 0;
}
