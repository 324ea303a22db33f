// The bare side of bench_app_start: a QApplication that shows an empty
// window of the launcher's size and, once its first frame is painted,
// prints "shown" and ends, as corvel does with CORVEL_EXIT_WHEN_SHOWN (the
// same Qt-only watcher).
//
// With --launcher-texts the window shows, in plain labels, the texts of the
// launcher's first frame in the launcher's fonts (the system font at the
// sizes and weights the launcher sets, and the fixed font for its key
// hint): what bare Qt pays to load those fonts, measure the texts and draw
// them, a floor of the launcher's start.
#include "CorvelExitWhenShown.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <cstring>

namespace {

struct Text {
    const char* text;
    qreal points;
    QFont::Weight weight;
    QFontDatabase::SystemFont role;
};

constexpr QFontDatabase::SystemFont kSystem = QFontDatabase::GeneralFont;

// The launcher's header, search row, buttons and list caption, then its
// six starter projects' rows (name, then description).
const Text kLauncherTexts[] = {
    {"Corvel", 23, QFont::Bold, kSystem},
    {"0.1.0", 9, QFont::DemiBold, kSystem},
    {"Code, run, and understand Python locally.", 12, QFont::Normal, kSystem},
    {"Search your projects\u2026", 14, QFont::Normal, kSystem},
    {"Ctrl+K", 10, QFont::Normal, QFontDatabase::FixedFont},
    {"New Python Project", 12, QFont::DemiBold, kSystem},
    {"Clone Repository", 12, QFont::DemiBold, kSystem},
    {"Open Project", 12, QFont::DemiBold, kSystem},
    {"RECENTLY OPENED", 10, QFont::Bold, kSystem},
    {"6 projects", 10, QFont::Normal, kSystem},
    {"06_AI_Neural_Network", 12.5, QFont::DemiBold, kSystem},
    {"A beginner PyTorch network that learns to tell digits apart", 10.5, QFont::Normal, kSystem},
    {"05_Grade_Analyzer", 12.5, QFont::DemiBold, kSystem},
    {"Statistics and letter grades for a class", 10.5, QFont::Normal, kSystem},
    {"04_Expense_Tracker", 12.5, QFont::DemiBold, kSystem},
    {"Records expenses in a file and sums them by category", 10.5, QFont::Normal, kSystem},
    {"03_Python_Quiz", 12.5, QFont::DemiBold, kSystem},
    {"A multiple-choice quiz that keeps the score", 10.5, QFont::Normal, kSystem},
    {"02_Guess_the_Number", 12.5, QFont::DemiBold, kSystem},
    {"The computer picks a number and gives hints", 10.5, QFont::Normal, kSystem},
    {"01_Personal_Greeting", 12.5, QFont::DemiBold, kSystem},
    {"Asks for your name and greets you", 10.5, QFont::Normal, kSystem},
};

}  // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(840, 700);
    if (argc > 1 && std::strcmp(argv[1], "--launcher-texts") == 0) {
        auto* column = new QVBoxLayout(&window);
        for (const Text& text : kLauncherTexts) {
            auto* label = new QLabel(QString::fromUtf8(text.text), &window);
            QFont font = QFontDatabase::systemFont(text.role);
            // As the launcher sets them: Qt points are 1/72 inch at 96 pixels per inch.
            font.setPointSizeF(text.points * 0.75);
            font.setWeight(text.weight);
            label->setFont(font);
            column->addWidget(label);
        }
    }
    new CorvelExitWhenShown(&window);
    window.show();
    return QApplication::exec();
}
