// The Tester Tickets window's conversations against bare Qt widgets, in one
// run: (a) 1,000 conversations loaded into the window's state and shown by
// its list pane, then one search keystroke in its search field, against a
// bare QListWidget of the same titles filtered by hiding items; (b) a
// conversation of 500 messages opened in the conversation view and shown at
// its bottom, against a bare QScrollArea of 500 QLabels scrolled to its end.
// Each turn builds its side anew and draws it.
//
//   bench_tester_view [google benchmark options]
//
// The views are drawn on the offscreen platform unless QT_QPA_PLATFORM says
// otherwise; the client is a fake that answers at once.
#include "CorvelBenchRatio.h"
#include "CorvelBenchTool.h"
#include "TesterFakeClient.h"
#include "TevraTesterViews.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

// Four turn functions, two per comparison, each build, settle and tear down their widgets and
// return a count that is positive only when something was really shown. main fills the shared
// inputs, runs every turn once untimed, then registers them as benchmarks and works out each ratio
// from the reporter's times.
constexpr int kConversations = 1000;
constexpr int kMessages = 500;
const QSize kSize(960, 660);

// Built once in main, so generating the data stays out of the timed turns. The client's ticket
// list is overwritten by listTurn and conversationTurn before use, so the turns can run in any
// order.
struct Bench {
    TesterFakeClient client;
    QList<TevraTesterTicket> tickets;
    QStringList titles;
    TevraTesterTicket long_;
};

// The turns are registered as plain function pointers without arguments, so they reach their
// inputs here. It points at a local of main and must be set before the first turn.
Bench* g_bench = nullptr;

// Posted layout requests go first, so the geometry is up to date before the other events run.
// repaint() draws at once, which keeps the painting inside the measured turn.
void settle(QWidget* widget)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    widget->repaint();
}

qint64 listTurn()
{
    Bench& bench = *g_bench;
    bench.client.tickets = bench.tickets;
    // Declared before the window, so it is destroyed after the window and the pane that points to
    // it.
    TesterChatModel model(&bench.client, std::nullopt);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* search = new QLineEdit(&window);
    auto* pane = new TevraTesterListPane(&model, &window);
    layout->addWidget(search);
    layout->addWidget(pane);
    QObject::connect(search, &QLineEdit::textChanged, &model, &TesterChatModel::setSearchText);
    window.resize(300, kSize.height());
    window.show();
    model.load();  // the fake answers at once: the load ends here
    settle(&window);
    // Inserting into the empty field emits textChanged with "7", which reaches the model through
    // the connection above.
    search->insert(QStringLiteral("7"));
    settle(&window);
    return pane->rows().size();
}

qint64 bareListTurn()
{
    Bench& bench = *g_bench;
    QListWidget list;
    list.addItems(bench.titles);
    list.resize(300, kSize.height());
    list.show();
    settle(&list);
    // Hidden items still count in list.count(), so the matches are counted here. Of the numbers 0
    // to 999, 1000 - 9 * 9 * 9 = 271 contain a 7.
    int shown = 0;
    for (int row = 0; row < list.count(); ++row) {
        QListWidgetItem* item = list.item(row);
        const bool keep = item->text().contains(QLatin1Char('7'), Qt::CaseInsensitive);
        item->setHidden(!keep);
        shown += keep;
    }
    settle(&list);
    return shown;
}

qint64 conversationTurn()
{
    Bench& bench = *g_bench;
    bench.client.tickets = QList<TevraTesterTicket>{bench.long_};
    TevraTesterConversationView view(&bench.client, bench.long_, false, {}, {});
    view.resize(kSize);
    view.show();
    settle(&view);
    QScrollBar* bar = view.messageList()->verticalScrollBar();
    // A list without a scroll range has value 0 and maximum 0, which would pass for the bottom;
    // hence the second test. Nothing here scrolls, so the view must have reached its end itself.
    return bar->value() == bar->maximum() && bar->maximum() > 0 ? view.messageList()->bubbles().size() : -1;
}

qint64 bareConversationTurn()
{
    Bench& bench = *g_bench;
    QScrollArea area;
    // Has no parent until setWidget() below, which hands it to the scroll area to delete.
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    for (const TevraTesterMessage& message : *bench.long_.messages) {
        auto* label = new QLabel(message.text, holder);
        label->setWordWrap(true);
        column->addWidget(label);
    }
    area.setWidget(holder);
    area.setWidgetResizable(true);
    area.resize(kSize);
    area.show();
    settle(&area);
    // The maximum is right only once settle() has laid out the labels; the extra repaint then
    // draws the end of the conversation.
    area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
    area.viewport()->repaint();
    return column->count();
}

}  // namespace

int main(int argc, char** argv)
{
    // Must come before QApplication, which picks its platform plugin on construction.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Bench bench;
    g_bench = &bench;
    for (int i = 0; i < kConversations; ++i) {
        auto ticket = testerTicket(QStringLiteral("Conversation %1 about the editor").arg(i));
        ticket.textPreview = QStringLiteral("What happened in case %1, in a sentence or two.").arg(i);
        bench.tickets.append(ticket);
        bench.titles.append(ticket.title);
    }
    bench.long_ = testerTicket(QStringLiteral("A long conversation"));
    QList<TevraTesterMessage> messages;
    // Even messages come from the operator and odd ones from the tester, 600 seconds apart: the
    // last, number 499, is 299,400 seconds after the ticket's creation.
    for (int i = 0; i < kMessages; ++i)
        messages.append({QUuid::createUuid(),
                         i % 2 ? TevraTesterMessage::Author::tester : TevraTesterMessage::Author::operator_,
                         QStringLiteral("Message %1: a reply of a line or so about what was tried.").arg(i), {},
                         bench.long_.createdAt.addSecs(600 * i)});
    bench.long_.messages = messages;

    if (listTurn() <= 0 || bareListTurn() <= 0 || conversationTurn() <= 0 || bareConversationTurn() <= 0) {
        std::fprintf(stderr, "a warm-up turn showed nothing\n");
        return 1;
    }
    // Initialize() lowers the count as it removes its own options; QApplication keeps a reference
    // to argc, so it gets a copy.
    int benchmarkArgc = argc;
    benchmark::Initialize(&benchmarkArgc, argv);
    // The names given here must match those looked up in the reporter below. UseRealTime() makes
    // wall time, not CPU time, decide the number of iterations.
    const auto add = [](const char* name, qint64 (*side)(), const char* failure) {
        benchmark::RegisterBenchmark(name, [=](benchmark::State& state) { corvelBenchTimeSide(state, side, failure); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    };
    add("TesterList/listPane", listTurn, "the list pane showed no rows");
    add("TesterList/bareListWidget", bareListTurn, "the bare list showed nothing");
    add("TesterConversation/conversationView", conversationTurn, "the conversation was not at its bottom");
    add("TesterConversation/bareScrollArea", bareConversationTurn, "the bare scroll area showed nothing");
    CorvelBenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto list = reporter.milliseconds("TesterList/listPane");
    const auto bareList = reporter.milliseconds("TesterList/bareListWidget");
    // A benchmark filter can leave one side out, and then there is no ratio to print.
    if (list && bareList)
        std::printf("\n1,000 conversations and one search keystroke: list pane %.2f ms, bare QListWidget %.2f ms, "
                    "ratio %.2fx (goal: within 2x)\n",
                    *list, *bareList, *list / *bareList);
    if (list && bareList)
        CorvelBench::timeRow("1,000 tester conversations and a search keystroke", "a bare QListWidget", *list, *bareList, 2);
    const auto conversation = reporter.milliseconds("TesterConversation/conversationView");
    const auto bareConversation = reporter.milliseconds("TesterConversation/bareScrollArea");
    if (conversation && bareConversation)
        std::printf("a 500-message conversation at its bottom: conversation view %.2f ms, bare QScrollArea %.2f ms, "
                    "ratio %.2fx (goal: within 2x)\n",
                    *conversation, *bareConversation, *conversation / *bareConversation);
    if (conversation && bareConversation)
        CorvelBench::timeRow("a 500-message conversation at its bottom", "a bare QScrollArea", *conversation,
                             *bareConversation, 2);
    return 0;
}
