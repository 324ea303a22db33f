// A font-size change from the preferences reaching six open native editors,
// against the same font set on six bare QPlainTextEdits, in one run.
//
// Six CorvelNativeTextEditors (as the project windows build them) each show
// a generated 10,000-line Python text. Ours: the Editing section's way, a
// new record assigned to ZVKPreferenceWrapper::shared() (stored as
// "settings1", "settings_changed" posted, every editor told), until every
// editor has taken the new font and the event loop is idle again (the
// re-layout and highlighting passes that follow). Theirs: six
// QPlainTextEdits holding the same text given the same QFont, until idle.
// The sides alternate sizes 13 and 15 and take turns going first.
//
//   QT_QPA_PLATFORM=offscreen bench_preferences [--rounds N]
#include "CorvelBenchSupport.h"
#include "CorvelNativeCodeTextView.h"
#include "CorvelNativeTextEditor.h"
#include "CorvelThemeManager.h"
#include "ZVKPreferenceWrapper.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kEditors = 6;
constexpr int kLines = 10000;

void assignFontSize(int size)
{
    ZVKPreferenceWrapper& pref = ZVKPreferenceWrapper::shared();
    ZVKPrefDataModel record = pref.settings();
    record.fontSize = size;
    pref.setSettings(record);
}

}  // namespace

int main(int argc, char* argv[])
{
    QTemporaryDir root;
    if (!root.isValid()) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return 1;
    }
    CorvelBench::usePrivateHome(root.path(), {});
    QApplication app(argc, argv);
    const int rounds = CorvelBench::intOption(app.arguments(), QLatin1String("--rounds"), 20);
    const QString text = QString::fromUtf8(CorvelBench::generatePython(kLines));

    std::vector<std::unique_ptr<CorvelNativeTextEditor>> editors;
    std::vector<std::unique_ptr<QPlainTextEdit>> bares;
    for (int index = 0; index < kEditors; ++index) {
        auto editor = std::make_unique<CorvelNativeTextEditor>(nullptr);
        editor->setDark(true);
        editor->setPalette(CorvelThemeManager::shared().palette());
        editor->resize(900, 700);
        editor->show();
        editor->textView()->setPlainText(text);
        editors.push_back(std::move(editor));
        auto bare = std::make_unique<QPlainTextEdit>();
        bare->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        bare->resize(900, 700);
        bare->show();
        bare->setPlainText(text);
        bares.push_back(std::move(bare));
    }
    CorvelBench::settle();

    // The QFont each size gives the editors, for the bare side.
    const auto editorsShow = [&](const QFont& font) {
        for (const auto& editor : editors)
            if (editor->textView()->font() != font)
                return false;
        return true;
    };
    std::vector<QFont> fonts;
    for (int size : {13, 15}) {
        assignFontSize(size);
        CorvelBench::waitFor([&] { return editors.front()->preferences().fontSize == size; }, 10000);
        CorvelBench::settle();
        fonts.push_back(editors.front()->textView()->font());
    }

    std::vector<double> ours;
    std::vector<double> theirs;
    bool oursFirst = true;
    for (int round = 0; round < rounds; ++round) {
        const int which = round % 2;
        const int size = which == 0 ? 13 : 15;
        const QFont font = fonts[std::size_t(which)];
        const auto [oursTime, theirsTime] = CorvelBench::timeInTurn(
            oursFirst,
            [&] {
                QElapsedTimer clock;
                clock.start();
                assignFontSize(size);
                CorvelBench::waitFor([&] { return editorsShow(font); }, 10000);
                CorvelBench::settle();
                return clock.nsecsElapsed() / 1e6;
            },
            [&] {
                QElapsedTimer clock;
                clock.start();
                for (const auto& bare : bares)
                    bare->setFont(font);
                CorvelBench::settle();
                return clock.nsecsElapsed() / 1e6;
            });
        ours.push_back(oursTime);
        theirs.push_back(theirsTime);
    }
    const double oursMedian = CorvelBench::median(ours);
    const double theirsMedian = CorvelBench::median(theirs);
    std::printf("font-size change reaching %d native editors of %d lines, %d rounds\n", kEditors, kLines, rounds);
    std::printf("  ours (holder, store, notification, editors, re-layout): median %.2f ms\n", oursMedian);
    std::printf("  bare QPlainTextEdit setFont:                          median %.2f ms\n", theirsMedian);
    std::printf("  ratio: %.2fx (goal <= 1.2x)\n", theirsMedian > 0 ? oursMedian / theirsMedian : 0.0);
    CorvelBench::timeRow("font-size change reaching six editors", "six bare QPlainTextEdits", oursMedian, theirsMedian, 1.2);
    return 0;
}
