// A 50,000-character Markdown reply streamed in 10-character pieces into the
// real assistant panel (the workspace's assistant model, its transcript and
// the reply's markdown view), against the same pieces appended to a bare
// QPlainTextEdit. Each piece arrives on its own turn of the event loop, as
// a provider delivers them; the longest gap between two pieces is the
// longest stall of the window.
//
//   bench_assistant_panel [--runs N]
#include "CorvelAssistantMarkdownView.h"
#include "CorvelAssistantWorkspace.h"
#include "CorvelNativeAssistantModel.h"
#include "CorvelNativeAssistantView.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelWorkspaceViewFactories.h"
#include "CorvelBenchSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoro/QCoroTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// With a 50,000-character reply this gives 5,000 pieces, so a run takes at least 5,000 turns of
// the event loop.
constexpr int kPieceCharacters = 10;
constexpr int kReplyCharacters = 50000;

// Adds whole numbered sections until the size is reached, then cuts to exactly kReplyCharacters.
// The text is plain ASCII, so characters and QChar units agree, and the same reply comes out on
// every run.
QString markdownReply()
{
    QString text;
    int section = 0;
    while (text.size() < kReplyCharacters) {
        ++section;
        // One arg() call replaces both %1 markers, in the heading and in the link.
        text += QStringLiteral("## Section %1\n\nThe function `f` reads **the file** and returns *its lines*; "
                               "see [the docs](https://example.org/%1) for more.\n\n")
                    .arg(section);
        text += QStringLiteral("- first point about section %1\n- second point with `code`\n1. numbered item\n\n").arg(section);
        text += QStringLiteral("```python\ndef f%1(path):\n    with open(path) as handle:\n        return handle.read()\n```\n\n")
                    .arg(section);
    }
    // The cut can fall inside any construct of the last section, so the final block may be
    // incomplete Markdown.
    text.truncate(kReplyCharacters);
    return text;
}

struct Figures {
    double totalMs = 0;
    double longestGapMs = 0;
    // A zero-based index; it equals the number of pieces when the longest gap came after the last
    // one, while waiting for the drawing.
    qsizetype longestGapBefore = 0;  // the piece handed over after the longest gap
};

// Hands the pieces to `sink` one per event-loop turn, then keeps the loop
// turning until `shown` says the whole text is drawn, and measures both.
Figures feed(const QStringList& pieces, const std::function<void(const QString&)>& sink,
             const std::function<bool()>& shown)
{
    // The lambda below captures these locals by reference, which holds because loop.exec() returns
    // only after the pump has stopped.
    Figures figures;
    QElapsedTimer total;
    QElapsedTimer gap;
    total.start();
    gap.start();
    int next = 0;
    QEventLoop loop;
    QTimer pump;
    // A zero interval fires once per turn of the loop, so layout and paint work queued by one
    // piece can run before the next.
    pump.setInterval(0);
    QObject::connect(&pump, &QTimer::timeout, [&] {
        if (const double gapMs = gap.nsecsElapsed() / 1e6; gapMs > figures.longestGapMs) {
            figures.longestGapMs = gapMs;
            figures.longestGapBefore = next;
        }
        // All pieces are out, so each further turn only polls shown(). The gap clock restarts
        // after the poll, which keeps the cost of the check itself out of the next gap.
        if (next == pieces.size()) {
            if (shown()) {
                pump.stop();
                loop.quit();
            }
            gap.restart();
            return;
        }
        // The clock restarts once the sink has returned: a gap covers the loop's work between
        // turns, while time spent inside the sink enters only totalMs.
        sink(pieces[next++]);
        gap.restart();
    });
    pump.start();
    loop.exec();
    figures.totalMs = total.nsecsElapsed() / 1e6;
    return figures;
}

// A provider that streams what `feed` gives it, one piece per turn.
class PiecesProvider final : public CorvelAssistantProviding {
public:
    PiecesProvider() : CorvelAssistantProviding(CorvelAssistantProviderID::ollama) {}
    QCoro::Task<CorvelAssistantResult<QStringList>> availableModels(CorvelAssistantCancellation) override
    {
        co_return QStringList{QStringLiteral("bench")};
    }
    // Sends no tokens itself: it publishes the handler for main to call, then stays open until
    // main sets the finished flag. The cancellation argument is ignored, so that flag is the only
    // way to end a reply.
    QCoro::Task<CorvelAssistantResult<void>> streamReply(QList<CorvelAssistantMessage>, QString,
                                                          CorvelAssistantTokenHandler onToken,
                                                          CorvelAssistantCancellation) override
    {
        *handler = onToken;
        // Awaiting a 1 ms timer suspends the coroutine and leaves the event loop free to draw; a
        // blocking wait here would freeze the panel being measured.
        while (!*finished) {
            QTimer wait;
            wait.setSingleShot(true);
            wait.start(1);
            co_await wait;
        }
        co_return CorvelAssistantResult<void>{};
    }
    // Static because the factory makes the provider instances and main holds none of them. An
    // empty handler means that no reply is open yet.
    static inline std::shared_ptr<CorvelAssistantTokenHandler> handler = std::make_shared<CorvelAssistantTokenHandler>();
    static inline std::shared_ptr<bool> finished = std::make_shared<bool>(false);
};

}  // namespace

int main(int argc, char** argv)
{
    // Declared first and so destroyed last, after the workspace and panel that work in this
    // folder.
    QTemporaryDir sandbox;
    if (!sandbox.isValid()) {
        std::fprintf(stderr, "cannot create a temporary folder\n");
        return 1;
    }
    const QString root = sandbox.path();
    CorvelBench::usePrivateHome(root, {QStringLiteral("Project")});
    QApplication app(argc, argv);
    CorvelBench::useAppFolders(root);
    const int runs = CorvelBench::intOption(app.arguments(), QLatin1String("--runs"), 3);

    const QString reply = markdownReply();
    QStringList pieces;
    for (qsizetype i = 0; i < reply.size(); i += kPieceCharacters) {
        pieces.append(reply.mid(i, kPieceCharacters));
    }

    // Whatever provider ID is asked for, the answer is a PiecesProvider, so no network or
    // installed model affects the figures.
    CorvelNativeAssistantModel::providerFactory() = [](CorvelAssistantProviderID, const CorvelAssistantCredentialStore&) {
        return std::make_shared<PiecesProvider>();
    };
    CorvelNativeAssistantView::install();
    CorvelNativeWorkspaceModel workspace(QUrl::fromLocalFile(root + QStringLiteral("/Project")));
    // The panel the window's right column makes for the assistant surface.
    std::unique_ptr<QWidget> made(
        CorvelWorkspaceViewFactories::installed().rightColumn(workspace, CorvelRightColumnSurface::assistant));
    // The cast gives null both for a missing widget and for one of another class. Ownership stays
    // with `made`, which is destroyed before the workspace it was built from.
    auto* panel = qobject_cast<CorvelNativeAssistantView*>(made.get());
    if (!panel) {
        std::fprintf(stderr, "the right column made no assistant panel\n");
        return 1;
    }
    panel->resize(360, 900);
    panel->show();
    CorvelNativeAssistantModel& model = panel->model();
    // Loading must be over before the first send, or its work would fall into the measured stream.
    while (model.isLoading()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    QPlainTextEdit bare;
    bare.resize(360, 900);
    bare.show();

    // Totals keep the minimum over the runs, hence the huge start value, but stalls keep the
    // maximum. Runs of 900 ms with a 12 ms stall and 850 ms with a 20 ms stall report 850 and 20.
    Figures best{1e12, 0};
    Figures bestBare{1e12, 0};
    for (int run = 0; run < runs; ++run) {
        *PiecesProvider::finished = false;
        model.startNewConversation();
        model.setPrompt(QStringLiteral("Explain the project"));
        model.send(workspace);
        // The handler is cleared at the end of every run, so a non-empty one here belongs to the
        // reply just requested.
        while (!*PiecesProvider::handler) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        // The previous run's cards go first: clearing a long conversation is
        // not part of streaming the next reply.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        // A copy, so that clearing the shared handler after the stream does not touch the one feed
        // calls.
        const CorvelAssistantTokenHandler onToken = *PiecesProvider::handler;
        // The reply's card draws the whole reply, as one reading of it.
        const QList<CorvelAssistantMarkdownView::Block> whole = CorvelAssistantMarkdownView::parseBlocks(reply.trimmed());
        // Entry 0 is the prompt and entry 1 the reply. The card is looked up on each poll and a
        // missing one counts as not shown; the stream ends when its blocks equal those parsed
        // beforehand from the trimmed reply.
        const Figures panelFigures = feed(pieces, onToken, [&] {
            QWidget* card = model.entries().size() == 2 ? panel->card(model.entries()[1].id) : nullptr;
            auto* view = card ? card->findChild<CorvelAssistantMarkdownView*>() : nullptr;
            return view && view->shownBlocks() == whole;
        });
        *PiecesProvider::finished = true;
        *PiecesProvider::handler = nullptr;
        // The provider notices the flag at its next timer tick. Waiting here lets the model finish
        // before its text is checked and the next run starts a new conversation.
        while (model.isGenerating()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        if (model.entries().size() != 2 || model.entries()[1].text != reply) {
            std::fprintf(stderr, "the panel did not receive the whole reply\n");
            return 1;
        }
        bare.clear();
        // Inserting at the end adds no paragraph break, which appendPlainText would do for every
        // piece. The text is in the document when insertText returns, so the shown test is simply
        // true.
        const Figures bareFigures = feed(pieces, [&](const QString& piece) {
            QTextCursor end(bare.document());
            end.movePosition(QTextCursor::End);
            end.insertText(piece);
        }, [] { return true; });
        if (bare.toPlainText() != reply) {
            std::fprintf(stderr, "the bare editor did not receive the whole reply\n");
            return 1;
        }
        best.totalMs = std::min(best.totalMs, panelFigures.totalMs);
        if (panelFigures.longestGapMs > best.longestGapMs) {
            best.longestGapMs = panelFigures.longestGapMs;
            best.longestGapBefore = panelFigures.longestGapBefore;
        }
        bestBare.totalMs = std::min(bestBare.totalMs, bareFigures.totalMs);
        bestBare.longestGapMs = std::max(bestBare.longestGapMs, bareFigures.longestGapMs);
    }
    std::printf("%lld pieces of %d characters (%lld characters), best of %d runs\n",
                static_cast<long long>(pieces.size()), kPieceCharacters, static_cast<long long>(reply.size()), runs);
    std::printf("  assistant panel:  %8.1f ms total, longest stall %6.1f ms (before piece %lld)\n", best.totalMs,
                best.longestGapMs, static_cast<long long>(best.longestGapBefore));
    std::printf("  bare QPlainTextEdit: %5.1f ms total, longest stall %6.1f ms\n", bestBare.totalMs, bestBare.longestGapMs);
    // Compares the best totals, which may come from different runs. The stall goal is absolute and
    // does not depend on the bare editor.
    const double ratio = best.totalMs / bestBare.totalMs;
    std::printf("  ratio %.2fx; goal: total %s (<= 2x), stall %s (<= 16 ms)\n", ratio, ratio <= 2 ? "met" : "missed",
                best.longestGapMs <= 16 ? "met" : "missed");
    char stall[64];
    std::snprintf(stall, sizeof stall, ", stall %.1f ms", best.longestGapMs);
    CorvelBench::row("50,000-character reply into the assistant panel", "a bare QPlainTextEdit",
                     CorvelBench::milliseconds(best.totalMs) + stall, CorvelBench::milliseconds(bestBare.totalMs), ratio,
                     "<= 2x, stall <= 16 ms", ratio <= 2 && best.longestGapMs <= 16);
    return 0;
}
