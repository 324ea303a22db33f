// Completion in the project window against a bare language-server client,
// side by side in one run.
//
// A 200-file Python project is generated in a private temporary folder
// (with a private home, so no user setting is read or written; no PYTHON*
// variable of the shell reaches anything measured).
//   Ours: Ctrl+Space at "os.pa" in main.py, sent to the text view of a
//         CorvelWorkspaceWindow whose editors use the application's language
//         service (installed as `corvel` installs it): the toolchain's node
//         --jitless running "lsp-request.js", which starts pyright, until the
//         completion list is shown holding the server's word "path".
//   Bare: the same node starting the same server with the same flags
//         (--jitless, --stdio) from the project folder, in the environment
//         our child gets, driven over standard LSP by a minimal client here:
//         initialize, the same settings, didOpen of the same text and the
//         same completion request, until the answer holding "path" is read;
//         then the server is killed. Once more without --jitless.
//
// The goal: ours costs at most 1.1x the bare client with the same flag.
//
//   QT_QPA_PLATFORM=offscreen bench_language [--runs N]
#include "CorvelBenchLaunch.h"
#include "CorvelBenchSupport.h"
#include "CorvelBundle.h"
#include "CorvelBundledLanguageServerClient.h"
#include "CorvelBundledToolchain.h"
#include "CorvelLanguageIntelligence.h"
#include "CorvelNativeCodeTextView.h"
#include "CorvelNativeTextEditor.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelProcessEnvironment.h"
#include "CorvelWorkspaceWindow.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

using CorvelBench::median;
using CorvelBench::waitFor;

constexpr int kModules = 200;
const QByteArray kMainText = "import os\nfrom app.module_199 import Record199, total_199\n\nrecord = Record199(\"a\")\nos.pa";
constexpr int kCaretLine = 4;
constexpr int kCaretColumn = 5;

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

// ---- the bare client --------------------------------------------------------------

class BareClient {
public:
    BareClient(QString node, QString server, QString project, QProcessEnvironment environment)
        : m_node(std::move(node)), m_server(std::move(server)), m_project(std::move(project)),
          m_environment(std::move(environment))
    {
    }

    // One completion from a fresh server; the number of items holding
    // "path", or -1 on failure.
    qint64 complete(bool jitless)
    {
        QProcess server;
        server.setProcessEnvironment(m_environment);
        server.setWorkingDirectory(m_project);
        QStringList arguments;
        if (jitless) {
            arguments << QStringLiteral("--jitless");
        }
        arguments << m_server << QStringLiteral("--stdio");
        server.start(m_node, arguments);
        if (!server.waitForStarted(10000)) {
            return -1;
        }
        m_buffer.clear();
        const QString root = QUrl::fromLocalFile(m_project).toString();
        const QJsonObject settings{{"extraPaths", QJsonArray{}},
                                   {"diagnosticMode", "openFilesOnly"},
                                   {"autoSearchPaths", true},
                                   {"useLibraryCodeForTypes", true}};
        send(server, QJsonObject{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"},
                                 {"params", QJsonObject{{"processId", int(QCoreApplication::applicationPid())},
                                                        {"rootPath", m_project},
                                                        {"rootUri", root},
                                                        {"workspaceFolders", QJsonArray{QJsonObject{{"uri", root}, {"name", "Project"}}}},
                                                        {"capabilities", capabilities()},
                                                        {"initializationOptions", QJsonObject{}}}}});
        if (!awaitReply(server, 1, settings)) {
            return -1;
        }
        send(server, QJsonObject{{"jsonrpc", "2.0"}, {"method", "initialized"}, {"params", QJsonObject{}}});
        send(server, QJsonObject{{"jsonrpc", "2.0"}, {"method", "workspace/didChangeConfiguration"},
                                 {"params", QJsonObject{{"settings", QJsonObject{{"python", QJsonObject{{"analysis", settings}}}}}}}});
        const QString uri = QUrl::fromLocalFile(m_project + QStringLiteral("/main.py")).toString();
        send(server, QJsonObject{{"jsonrpc", "2.0"}, {"method", "textDocument/didOpen"},
                                 {"params", QJsonObject{{"textDocument", QJsonObject{{"uri", uri}, {"languageId", "python"}, {"version", 1},
                                                                                    {"text", QString::fromUtf8(kMainText)}}}}}});
        send(server, QJsonObject{{"jsonrpc", "2.0"}, {"id", 2}, {"method", "textDocument/completion"},
                                 {"params", QJsonObject{{"textDocument", QJsonObject{{"uri", uri}}},
                                                        {"position", QJsonObject{{"line", kCaretLine}, {"character", kCaretColumn}}}}}});
        const std::optional<QJsonValue> result = awaitReply(server, 2, settings);
        server.kill();
        server.waitForFinished(5000);
        if (!result) {
            return -1;
        }
        const QJsonArray items = result->isArray() ? result->toArray() : result->toObject().value("items").toArray();
        qint64 paths = 0;
        for (const QJsonValue& item : items) {
            paths += item.toObject().value("label").toString() == QLatin1String("path");
        }
        return paths > 0 ? qint64(items.size()) : -1;
    }

private:
    static QJsonObject capabilities()
    {
        return {{"general", QJsonObject{{"positionEncodings", QJsonArray{"utf-16"}}}},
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
    }

    static void send(QProcess& server, const QJsonObject& message)
    {
        const QByteArray body = QJsonDocument(message).toJson(QJsonDocument::Compact);
        server.write("Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    }

    // Reads messages until the reply to `id`, answering the server's own
    // requests (its settings; null for the rest) on the way.
    std::optional<QJsonValue> awaitReply(QProcess& server, int id, const QJsonObject& settings)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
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
                            sections.append(section == QLatin1String("python.analysis") ? QJsonValue(settings)
                                            : section == QLatin1String("python")
                                                ? QJsonValue(QJsonObject{{"analysis", settings}})
                                                : QJsonValue(QJsonObject{}));
                        }
                        result = sections;
                    }
                    send(server, QJsonObject{{"jsonrpc", "2.0"}, {"id", message.value("id")}, {"result", result}});
                } else if (!message.contains("method") && message.value("id").toInt() == id) {
                    if (message.contains("error")) {
                        return std::nullopt;
                    }
                    return message.value("result");
                }
            }
            if (clock.elapsed() > 30000 || server.state() != QProcess::Running) {
                return std::nullopt;
            }
            if (server.waitForReadyRead(1000)) {
                m_buffer += server.readAllStandardOutput();
            }
        }
    }

    QString m_node;
    QString m_server;
    QString m_project;
    QProcessEnvironment m_environment;
    QByteArray m_buffer;
};

// ---- ours ---------------------------------------------------------------------------

// Ctrl+Space in the window's editor until the list shows the server's
// "path"; milliseconds, or -1.
double completeInTheWindow(CorvelWorkspaceWindow& window)
{
    CorvelNativeCodeTextView* text = window.editor()->textView();
    text->completer()->popup()->hide();
    text->setLanguageCompletionWords({});
    text->setSelectedRange({int(QString::fromUtf8(kMainText).size()), 0});
    CorvelBench::settle();
    QElapsedTimer clock;
    clock.start();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::ControlModifier, QStringLiteral(" "));
    QApplication::sendEvent(text, &press);
    const bool shown = waitFor(
        [&] {
            return text->completer()->popup()->isVisible() &&
                   text->languageCompletionWords().contains(QStringLiteral("path"));
        },
        40000);
    return shown ? double(clock.nsecsElapsed()) / 1e6 : -1;
}

double completeBare(BareClient& client, bool jitless)
{
    QElapsedTimer clock;
    clock.start();
    return client.complete(jitless) > 0 ? double(clock.nsecsElapsed()) / 1e6 : -1;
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
    const int runs = CorvelBench::intOption(app.arguments(), QLatin1String("--runs"), 7);
    CorvelBench::useAppFolders(root);
    CorvelBundle::setResourceDirectory(QStringLiteral(CORVEL_BENCH_RESOURCES));
    CorvelBundledToolchain::reloadForTesting();
    CorvelBench::launchAsCorvel();
    CorvelLanguageIntelligence::install();

    const QString project = root + QStringLiteral("/Project");
    const auto node = CorvelBundledToolchain::toolPath(QStringLiteral("node"));
    const auto server = CorvelBundledToolchain::pyrightServerScriptPath();
    if (!generateProject(project) || !node || !server || !CorvelBundledLanguageServerClient::isAvailable()) {
        std::fprintf(stderr, "no project, or no toolchain node, pyright or lsp-request.js under %s\n",
                     CORVEL_BENCH_RESOURCES);
        return 1;
    }
    // The environment the runner gives our node, for the bare server too.
    BareClient bare(*node, *server, project, CorvelProcessEnvironment::scrubbed());

    CorvelWorkspaceWindow window(QUrl::fromLocalFile(project));
    window.setExternalChangeCheckInterval(3600 * 1000);
    window.resize(1200, 800);
    window.show();
    CorvelNativeWorkspaceModel& model = window.model();
    waitFor([&] { return !model.isTreeReloading() && model.helper().helperStatusChecked; }, 20000);
    const QUrl mainURL = QUrl::fromLocalFile(project + QStringLiteral("/main.py"));
    model.openFile(mainURL);
    if (!waitFor([&] { return window.editor()->textView()->toPlainText() == QString::fromUtf8(kMainText); }, 20000)) {
        std::fprintf(stderr, "main.py did not open\n");
        return 1;
    }
    // Warm-up: file caches and the first start of each.
    if (completeInTheWindow(window) < 0 || completeBare(bare, true) < 0) {
        std::fprintf(stderr, "a warm-up completion failed (window: %s)\n",
                     qPrintable(model.errorMessage().value_or(QStringLiteral("no message"))));
        return 1;
    }

    std::vector<double> ours;
    std::vector<double> jitless;
    std::vector<double> jit;
    bool oursFirst = true;
    for (int i = 0; i < runs; ++i) {
        const auto [mine, theirs] =
            CorvelBench::timeInTurn(oursFirst, [&] { return completeInTheWindow(window); },
                                    [&] { return completeBare(bare, true); });
        const double withJit = completeBare(bare, false);
        if (mine < 0 || theirs < 0 || withJit < 0) {
            std::fprintf(stderr, "run %d failed (ours %.0f, bare --jitless %.0f, bare JIT %.0f)\n", i, mine, theirs,
                         withJit);
            return 1;
        }
        ours.push_back(mine);
        jitless.push_back(theirs);
        jit.push_back(withJit);
    }
    const double oursMedian = median(ours);
    const double jitlessMedian = median(jitless);
    const double jitMedian = median(jit);
    std::printf("completion at os.pa in a %d-file project, median of %d: window Ctrl+Space to the list %.0f ms, "
                "bare client node --jitless %.0f ms, bare client node (JIT) %.0f ms; "
                "window / bare --jitless %.3fx (goal: at most 1.1x), window / bare JIT %.3fx\n",
                kModules, runs, oursMedian, jitlessMedian, jitMedian, oursMedian / jitlessMedian,
                oursMedian / jitMedian);
    return 0;
}
