// Typing in the native editor as the project window builds it, against a bare
// QPlainTextEdit holding the same text, side by side in one run.
//
// A project folder is generated in a private temporary folder (with a
// private home, so no user setting is read or written) holding a
// 100,000-line and an 8,000-line Python file. A CorvelNativeWorkspaceModel
// opens the folder, a CorvelNativeTextEditor shows its selected file (as
// CorvelWorkspaceWindow does) and the key events go to its text view, so the
// coordinator and the workspace model see every edit as they do in the
// application. For each file:
//   (a) opening it: from selecting the file to the first idle event loop;
//   (b) one keystroke: the key event and everything it sets off in the same
//       turn of the event loop (deferred calls, zero-delay timers, the paint),
//       median and 99th percentile, each side's and their ratio;
//   (c) the pause: after a burst of keys the event loop runs on with a 1 ms
//       timer, and the longest stall (how late the timer fired) is the
//       longest pass the typing left for later on the UI thread.
//
//   QT_QPA_PLATFORM=offscreen bench_editor [--keys N] [--pauses N]
#include "CorvelACEBridgeModel.h"
#include "CorvelNativeCodeTextView.h"
#include "CorvelNativeTextEditor.h"
#include "CorvelNativeTextEditorCoordinator.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelThemeManager.h"
#include "CorvelBenchSupport.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using CorvelBench::generatePython;
using CorvelBench::median;
using CorvelBench::percentile;
using CorvelBench::placeCaret;
using CorvelBench::settle;
using CorvelBench::waitFor;

// Times every event the application dispatches from the event loop (not the
// ones sent from inside another): the paint ones apart, and the longest.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (m_depth > 0) {
            return QApplication::notify(receiver, event);
        }
        const QEvent::Type type = event->type();
        ++m_depth;
        QElapsedTimer timer;
        timer.start();
        const bool result = QApplication::notify(receiver, event);
        const qint64 elapsed = timer.nsecsElapsed();
        --m_depth;
        if (type == QEvent::UpdateRequest || type == QEvent::UpdateLater || type == QEvent::Paint) {
            paintNanoseconds += elapsed;
        }
        longestNanoseconds = std::max(longestNanoseconds, elapsed);
        return result;
    }

    qint64 paintNanoseconds = 0;
    qint64 longestNanoseconds = 0;

private:
    int m_depth = 0;
};

TimedApplication* timedApp()
{
    return static_cast<TimedApplication*>(QCoreApplication::instance());
}

// One key as the window system delivers it, then the rest of that turn of
// the event loop; the microseconds of the key and of the paint it caused.
struct KeyTime {
    double key = 0;
    double event = 0;  // the key event alone
    double paint = 0;
};

KeyTime typeKey(QWidget* target, QChar c)
{
    TimedApplication* app = timedApp();
    const qint64 paintBefore = app->paintNanoseconds;
    QElapsedTimer timer;
    timer.start();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(target, &release);
    const qint64 event = timer.nsecsElapsed();
    settle();
    const qint64 total = timer.nsecsElapsed();
    const qint64 paint = app->paintNanoseconds - paintBefore;
    return {double(total - paint) / 1e3, double(event) / 1e3, double(paint) / 1e3};
}

// Runs the event loop for `milliseconds` with a 1 ms timer. Answers the
// longest single event the loop dispatched meanwhile and the longest time
// the timer waited past its due time (which also counts time the process
// was not scheduled), in milliseconds.
struct Stall {
    double event = 0;
    double lateness = 0;
};

Stall longestStall(int milliseconds)
{
    TimedApplication* app = timedApp();
    app->longestNanoseconds = 0;
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 longest = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last - 1000000);
        last = now;
    });
    probe.start();
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
    return {double(app->longestNanoseconds) / 1e6, double(std::max<qint64>(longest, 0)) / 1e6};
}

struct Figures {
    double openBare = 0;
    double openNative = 0;
    std::vector<double> keysBare;
    std::vector<double> keysNative;
    std::vector<double> eventsBare;
    std::vector<double> eventsNative;
    std::vector<double> paintsBare;
    std::vector<double> paintsNative;
    std::vector<Stall> stallsBare;
    std::vector<Stall> stallsNative;
};

Figures measure(CorvelNativeWorkspaceModel& model, CorvelNativeTextEditor& editor, QPlainTextEdit& bare,
                const QUrl& url, const QByteArray& bytes, int keys, int pauses)
{
    Figures figures;
    QElapsedTimer timer;

    timer.start();
    bare.setPlainText(QString::fromUtf8(bytes));
    settle();
    figures.openBare = double(timer.nsecsElapsed()) / 1e6;

    timer.start();
    model.openFile(url);
    if (!waitFor([&] { return editor.coordinator()->loadedURL() == url; }, 60000)) {
        std::fprintf(stderr, "the editor did not show %s\n", qPrintable(url.toLocalFile()));
        std::exit(1);
    }
    settle();
    figures.openNative = double(timer.nsecsElapsed()) / 1e6;
    // What the open left for later (the first folds of a long text, ...).
    longestStall(400);

    // Inside a method body near the top, where the view shows it.
    placeCaret(&bare, 25);
    placeCaret(editor.textView(), 25);
    settle();

    // Warm-up, and the passes the first keys set off.
    for (int i = 0; i < 20; ++i) {
        typeKey(&bare, QLatin1Char('x'));
        typeKey(editor.textView(), QLatin1Char('x'));
    }
    longestStall(400);

    // Keystrokes in bursts, each burst followed by a pause; the sides alternate.
    const int burst = std::max(1, keys / std::max(1, pauses));
    for (int pause = 0; pause < pauses; ++pause) {
        for (int i = 0; i < burst; ++i) {
            const KeyTime time = typeKey(&bare, QLatin1Char('x'));
            figures.keysBare.push_back(time.key);
            figures.eventsBare.push_back(time.event);
            figures.paintsBare.push_back(time.paint);
        }
        figures.stallsBare.push_back(longestStall(400));
        for (int i = 0; i < burst; ++i) {
            const KeyTime time = typeKey(editor.textView(), QLatin1Char('x'));
            figures.keysNative.push_back(time.key);
            figures.eventsNative.push_back(time.event);
            figures.paintsNative.push_back(time.paint);
        }
        figures.stallsNative.push_back(longestStall(400));
    }
    return figures;
}

std::vector<double> events(const std::vector<Stall>& stalls)
{
    std::vector<double> values;
    for (const Stall& stall : stalls) {
        values.push_back(stall.event);
    }
    return values;
}

std::vector<double> lateness(const std::vector<Stall>& stalls)
{
    std::vector<double> values;
    for (const Stall& stall : stalls) {
        values.push_back(stall.lateness);
    }
    return values;
}

void report(const char* name, const Figures& figures)
{
    const double keyBare = median(figures.keysBare);
    const double keyNative = median(figures.keysNative);
    const double p99Bare = percentile(figures.keysBare, 0.99);
    const double p99Native = percentile(figures.keysNative, 0.99);
    const double stallBare = percentile(events(figures.stallsBare), 1.0);
    const double stallNative = percentile(events(figures.stallsNative), 1.0);
    std::printf("%s\n", name);
    std::printf("  (a) open:             bare %.1f ms, native %.1f ms\n", figures.openBare, figures.openNative);
    std::printf("  (b) keystroke median: bare %.0f us, native %.0f us, ratio %.2f\n", keyBare, keyNative,
                keyNative / keyBare);
    std::printf("      keystroke p99:    bare %.0f us, native %.0f us, ratio %.2f\n", p99Bare, p99Native,
                p99Native / p99Bare);
    std::printf("      the key event alone (median): bare %.0f us, native %.0f us\n", median(figures.eventsBare),
                median(figures.eventsNative));
    std::printf("      the paint that follows (median): bare %.0f us, native with gutter %.0f us\n",
                median(figures.paintsBare), median(figures.paintsNative));
    std::printf("  (c) longest event after a pause: bare %.1f ms, native %.1f ms (median over the pauses %.1f ms)\n",
                stallBare, stallNative, median(events(figures.stallsNative)));
    std::printf("      longest timer lateness:     bare %.1f ms, native %.1f ms (median over the pauses %.1f ms)\n",
                percentile(lateness(figures.stallsBare), 1.0), percentile(lateness(figures.stallsNative), 1.0),
                median(lateness(figures.stallsNative)));
    std::printf("  goal: keystroke median %s, p99 %s (<= 2x); pause %s (<= 8 ms)\n",
                keyNative <= 2 * keyBare ? "met" : "missed", p99Native <= 2 * p99Bare ? "met" : "missed",
                stallNative <= 8 ? "met" : "missed");
    char stall[64];
    std::snprintf(stall, sizeof stall, ", pause %.1f ms", stallNative);
    CorvelBench::row(std::string("keystroke median, ") + name, "a bare QPlainTextEdit",
                     CorvelBench::figure(keyNative, "us") + stall, CorvelBench::figure(keyBare, "us"),
                     keyNative / keyBare, "<= 2x (p99 too), pause <= 8 ms",
                     keyNative <= 2 * keyBare && p99Native <= 2 * p99Bare && stallNative <= 8);
}

}  // namespace

int main(int argc, char** argv)
{
    // A private home before anything reads a path: the model keeps its state
    // in the user's settings, and those must not be touched.
    QTemporaryDir sandbox;
    if (!sandbox.isValid()) {
        std::fprintf(stderr, "cannot create a temporary folder\n");
        return 1;
    }
    const QString root = sandbox.path();
    CorvelBench::usePrivateHome(root, {QStringLiteral("Project")});

    TimedApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const int keys = CorvelBench::intOption(arguments, QLatin1String("--keys"), 400);
    const int pauses = CorvelBench::intOption(arguments, QLatin1String("--pauses"), 10);
    CorvelBench::useAppFolders(root);

    const QString project = root + QStringLiteral("/Project");
    struct File {
        const char* title;
        QString name;
        QByteArray bytes;
    };
    const std::vector<File> files = {
        {"100,000 lines", QStringLiteral("long_module.py"), generatePython(100000)},
        {"8,000 lines", QStringLiteral("module.py"), generatePython(8000)},
    };
    for (const File& file : files) {
        QFile out(project + u'/' + file.name);
        if (!out.open(QIODevice::WriteOnly) || out.write(file.bytes) != file.bytes.size()) {
            std::fprintf(stderr, "cannot write the project\n");
            return 1;
        }
    }

    CorvelNativeWorkspaceModel model(QUrl::fromLocalFile(project));
    waitFor([&] { return !model.isTreeReloading() && model.helper().helperStatusChecked; }, 20000);
    // As the project window builds its editor.
    model.editorBridge().setActiveEngine(CorvelEditorEngine::native);
    CorvelNativeTextEditor editor(&model);
    editor.setDark(true);
    editor.setPalette(CorvelThemeManager::shared().palette());
    editor.resize(1000, 800);
    editor.show();

    QPlainTextEdit bare;
    bare.setLineWrapMode(QPlainTextEdit::NoWrap);
    bare.resize(1000, 800);
    bare.show();
    settle();

    for (const File& file : files) {
        const QUrl url = QUrl::fromLocalFile(project + u'/' + file.name);
        const Figures figures = measure(model, editor, bare, url, file.bytes, keys, pauses);
        report(file.title, figures);
        std::fflush(stdout);
        // Saved through the workspace as the user would, so the next file
        // opens without a question; the file must hold every typed key.
        model.saveSelectedFile(false);
        if (!waitFor([&] { return !model.editor().isDirty; }, 20000)) {
            std::fprintf(stderr, "the edits to %s were not saved\n", qPrintable(file.name));
            return 1;
        }
        QFile saved(url.toLocalFile());
        const qsizetype typed = 20 + qsizetype(figures.keysNative.size());
        if (!saved.open(QIODevice::ReadOnly) || saved.readAll().size() != file.bytes.size() + typed) {
            std::fprintf(stderr, "the saved %s does not hold the typed text\n", qPrintable(file.name));
            return 1;
        }
    }
    return 0;
}
