// The project window's tab bar and status bar, live, against bare widgets,
// side by side in one run.
//
// A project folder is generated in a private temporary folder (with a
// private home, so no user setting is read or written).
//   (a) Caret moves through a 100,000-line Python file: the Down key sent to
//       the text view of a CorvelWorkspaceWindow (tab bar, status bar,
//       toolbar and every slot live), against the same key sent to a
//       CorvelNativeTextEditor alone in a bare window over its own model.
//       Each move is the key event and the rest of that turn of the event
//       loop (the paint included). Goal: median ratio <= 1.1.
//   (b) Switching among 500 open files: a click on the next tab of the
//       window's tab bar until the editor shows that file (editor column,
//       tab bar and status bar follow), against a bare QTabBar over a
//       QPlainTextEdit whose current-tab change reads the same file from
//       disk into the text edit. Goal: median ratio <= 2.
//
// The profile is fresh: the tester tip lies over the lower right corner.
//
//   QT_QPA_PLATFORM=offscreen bench_window_chrome [--moves N] [--switches N]
#include "CorvelACEBridgeModel.h"
#include "CorvelNativeCodeTextView.h"
#include "CorvelNativeStatusBar.h"
#include "CorvelNativeTabBar.h"
#include "CorvelNativeTextEditor.h"
#include "CorvelNativeTextEditorCoordinator.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelThemeManager.h"
#include "CorvelWorkspaceWindow.h"
#include "CorvelBenchSupport.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using CorvelBench::generatePython;
using CorvelBench::median;
using CorvelBench::percentile;
using CorvelBench::settle;
using CorvelBench::waitFor;

// One key and the rest of its turn of the event loop, in microseconds.
double moveCaret(QWidget* target, Qt::Key key)
{
    QElapsedTimer timer;
    timer.start();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
    settle();
    return double(timer.nsecsElapsed()) / 1e3;
}

bool shows(CorvelNativeTextEditor* editor, const QUrl& url)
{
    return editor->coordinator() && editor->coordinator()->loadedURL() == url;
}

void ratioLine(const char* section, const char* what, double bare, double full, double goal, const char* unit)
{
    std::printf("  %s: bare %.1f %s, window %.1f %s, ratio %.2f (goal <= %.1f: %s)\n", what, bare, unit, full, unit,
                full / bare, goal, full <= goal * bare ? "met" : "missed");
    char goalText[32];
    std::snprintf(goalText, sizeof goalText, "<= %gx", goal);
    CorvelBench::row(std::string(section) + ", " + what, "bare Qt", CorvelBench::figure(full, unit),
                     CorvelBench::figure(bare, unit), full / bare, goalText, full <= goal * bare);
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
    CorvelBench::usePrivateHome(root, {QStringLiteral("Project"), QStringLiteral("Project/many")});

    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const int moves = CorvelBench::intOption(arguments, QLatin1String("--moves"), 2000);
    const int switches = CorvelBench::intOption(arguments, QLatin1String("--switches"), 1000);
    CorvelBench::useAppFolders(root);

    const QString project = root + QStringLiteral("/Project");
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            std::exit(1);
        }
    };
    const QString longFile = project + QStringLiteral("/long_module.py");
    write(longFile, generatePython(100000));
    QList<QUrl> many;
    for (int i = 0; i < 500; ++i) {
        const QString path = project + QStringLiteral("/many/module_%1.py").arg(i, 3, 10, QLatin1Char('0'));
        write(path, generatePython(60 + i % 40));
        many.append(QUrl::fromLocalFile(path));
    }

    // The full window, as `corvel` shows it.
    CorvelWorkspaceWindow window(QUrl::fromLocalFile(project));
    window.setExternalChangeCheckInterval(3600 * 1000);
    window.resize(1200, 800);
    window.show();
    CorvelNativeWorkspaceModel& model = window.model();
    waitFor([&] { return !model.isTreeReloading() && model.helper().helperStatusChecked; }, 20000);

    // The native editor alone in a bare window, over a model of its own.
    CorvelNativeWorkspaceModel bareModel(QUrl::fromLocalFile(project));
    waitFor([&] { return !bareModel.isTreeReloading() && bareModel.helper().helperStatusChecked; }, 20000);
    bareModel.editorBridge().setActiveEngine(CorvelEditorEngine::native);
    QWidget bareWindow;
    auto* bareLayout = new QVBoxLayout(&bareWindow);
    bareLayout->setContentsMargins(0, 0, 0, 0);
    auto* bareEditor = new CorvelNativeTextEditor(&bareModel);
    bareEditor->setDark(true);
    bareEditor->setPalette(CorvelThemeManager::shared().palette());
    bareLayout->addWidget(bareEditor);
    bareWindow.resize(1200, 800);
    bareWindow.show();
    settle();

    // ---- (a) caret moves --------------------------------------------------
    const QUrl longURL = QUrl::fromLocalFile(longFile);
    model.openFile(longURL);
    bareModel.openFile(longURL);
    if (!waitFor([&] { return shows(window.editor(), longURL) && shows(bareEditor, longURL); }, 60000)) {
        std::fprintf(stderr, "the editors did not show the long file\n");
        return 1;
    }
    settle();
    CorvelNativeCodeTextView* fullView = window.editor()->textView();
    CorvelNativeCodeTextView* bareView = bareEditor->textView();
    std::vector<double> fullMoves;
    std::vector<double> bareMoves;
    // Warm-up, then bursts of 50 moves down (and back up after a screen's
    // worth), the sides alternating.
    for (int i = 0; i < 100; ++i) {
        moveCaret(bareView, Qt::Key_Down);
        moveCaret(fullView, Qt::Key_Down);
    }
    const int burst = 50;
    for (int done = 0; done < moves; done += burst) {
        const Qt::Key key = (done / 1000) % 2 == 0 ? Qt::Key_Down : Qt::Key_Up;
        for (int i = 0; i < burst; ++i) {
            bareMoves.push_back(moveCaret(bareView, key));
        }
        for (int i = 0; i < burst; ++i) {
            fullMoves.push_back(moveCaret(fullView, key));
        }
    }
    const QString caretText = window.nativeStatusBar()->caretButton()->text();
    std::printf("(a) caret moves through a 100,000-line file (%zu each; the window's status bar reads %s)\n",
                fullMoves.size(), qPrintable(caretText));
    ratioLine("caret move through 100,000 lines", "median", median(bareMoves), median(fullMoves), 1.1, "us");
    ratioLine("caret move through 100,000 lines", "p90", percentile(bareMoves, 0.9), percentile(fullMoves, 0.9), 1.1, "us");
    std::fflush(stdout);

    // ---- (b) switching among 500 open files ---------------------------------
    for (const QUrl& url : many) {
        model.openFile(url);
        if (!waitFor([&] { return shows(window.editor(), url); }, 20000)) {
            std::fprintf(stderr, "the window did not open %s\n", qPrintable(url.toLocalFile()));
            return 1;
        }
    }
    settle();
    CorvelNativeTabBar* tabBar = window.tabBar();
    QWidget bareSwitcher;
    auto* switcherLayout = new QVBoxLayout(&bareSwitcher);
    auto* bareTabs = new QTabBar;
    auto* bareText = new QPlainTextEdit;
    bareText->setLineWrapMode(QPlainTextEdit::NoWrap);
    switcherLayout->addWidget(bareTabs);
    switcherLayout->addWidget(bareText, 1);
    for (const QUrl& url : many) {
        bareTabs->addTab(url.fileName());
    }
    QObject::connect(bareTabs, &QTabBar::currentChanged, bareText, [&](int index) {
        QFile file(many.value(index).toLocalFile());
        if (file.open(QIODevice::ReadOnly)) {
            bareText->setPlainText(QString::fromUtf8(file.readAll()));
        }
    });
    bareSwitcher.resize(1200, 800);
    bareSwitcher.show();
    settle();

    const auto tabIndex = [&](const QUrl& url) {
        const QList<CorvelEditorTab*> tabs = tabBar->tabWidgets();
        for (int i = 0; i < tabs.size(); ++i) {
            if (tabs[i]->tab().url == url) {
                return i;
            }
        }
        return -1;
    };
    std::vector<double> fullSwitches;
    std::vector<double> bareSwitches;
    QElapsedTimer timer;
    for (int step = 0; step < switches; ++step) {
        // A stride through the tabs, so each switch goes to a file not shown just before.
        const int index = int((qint64(step) * 37 + 1) % many.size());
        const QUrl url = many[index];
        timer.start();
        bareTabs->setCurrentIndex(index);
        settle();
        bareSwitches.push_back(double(timer.nsecsElapsed()) / 1e3);

        const int tab = tabIndex(url);
        timer.start();
        tabBar->tabWidgets().at(tab)->click();
        if (!waitFor([&] { return shows(window.editor(), url); }, 20000)) {
            std::fprintf(stderr, "the window did not switch to %s\n", qPrintable(url.toLocalFile()));
            return 1;
        }
        settle();
        fullSwitches.push_back(double(timer.nsecsElapsed()) / 1e3);
        if (!tabBar->shown().tabs.at(tab).selected) {
            std::fprintf(stderr, "the tab bar did not follow the switch\n");
            return 1;
        }
    }
    std::printf("(b) switching among 500 open files (%zu switches each)\n", fullSwitches.size());
    ratioLine("switch among 500 open files", "median", median(bareSwitches), median(fullSwitches), 2.0, "us");
    ratioLine("switch among 500 open files", "p90", percentile(bareSwitches, 0.9), percentile(fullSwitches, 0.9), 2.0, "us");
    return 0;
}
