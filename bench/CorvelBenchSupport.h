#pragma once

// What the benchmarks of the project window share: a private home for the
// run (no user setting is read or written), the event loop run until idle,
// waiting for a condition, the median and percentiles of timings, generated
// Python and placing an editor's caret.
#include "CorvelBenchRow.h"
#include "QelUrlUtility.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTextBlock>
#include <QString>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

extern char** environ;

namespace CorvelBench {

// One timing of each side; which side goes first alternates from call to
// call, so neither always pays for what the other left behind.
template <typename Ours, typename Theirs>
std::pair<double, double> timeInTurn(bool& oursFirst, Ours ours, Theirs theirs)
{
    double oursTime = 0;
    double theirsTime = 0;
    if (oursFirst) {
        oursTime = ours();
        theirsTime = theirs();
    } else {
        theirsTime = theirs();
        oursTime = ours();
    }
    oursFirst = !oursFirst;
    return {oursTime, theirsTime};
}

// Python that looks like a project's code: classes, methods, strings, comments.
inline QByteArray generatePython(int lines)
{
    QStringList out;
    out.reserve(lines);
    int n = 0;
    while (out.size() < lines) {
        out.append(QStringLiteral("class Widget%1(Base):").arg(n));
        out.append(QStringLiteral("    \"\"\"A widget of kind %1.\"\"\"").arg(n));
        out.append(QString());
        out.append(QStringLiteral("    def update(self, value, *, scale=1.5):"));
        out.append(QStringLiteral("        # keep the old value for undo"));
        out.append(QStringLiteral("        previous = self.values.get('key_%1', None)").arg(n));
        out.append(QStringLiteral("        if previous is not None and value > 0x%1:").arg(n % 4096, 0, 16));
        out.append(QStringLiteral("            self.history.append((previous, \"changed\"))"));
        out.append(QStringLiteral("        return value * scale + %1").arg(n));
        out.append(QString());
        ++n;
    }
    out.resize(lines);
    return (out.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
}

// The caret at the end of a line (0-based).
inline void placeCaret(QPlainTextEdit* view, int block)
{
    QTextCursor cursor(view->document()->findBlockByNumber(block));
    cursor.movePosition(QTextCursor::EndOfBlock);
    view->setTextCursor(cursor);
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

inline double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    if (values.empty()) {
        return 0;
    }
    const std::size_t index = std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

// The offscreen platform the benches draw on warns, a line written to
// standard error, at every popup it is asked to raise or to give the
// keyboard, which a desktop's window system does: those warnings are no part
// of what is measured, and are dropped. Every other message goes on.
inline void dropOffscreenPlatformWarnings()
{
    static QtMessageHandler next = nullptr;
    next = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (type == QtWarningMsg && message.startsWith(QLatin1String("This plugin does not support"))) {
            return;
        }
        if (next) {
            next(type, context, message);
        } else {
            std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
        }
    });
}

// Runs the event loop until one pass finds nothing to do.
inline void settle()
{
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    for (int i = 0; i < 50 && dispatcher->processEvents(QEventLoop::AllEvents); ++i) {
    }
}

template <typename Predicate>
bool waitFor(Predicate done, int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > milliseconds) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Until `widget`'s window is exposed: before that a repaint draws nothing, so
// a timing that ends with one would leave the painting out.
inline bool waitExposed(const QWidget& widget, int milliseconds = 10000)
{
    return waitFor(
        [&widget] { return widget.window()->windowHandle() && widget.window()->windowHandle()->isExposed(); },
        milliseconds);
}

// Before the application is made: HOME and the XDG folders inside `root`,
// with `folders` made there too; the offscreen platform unless one is named.
inline void usePrivateHome(const QString& root, const QStringList& folders)
{
    for (const char* sub : {"home", "data", "config", "cache", "state", "runtime", "app/Bookmark", "app/Projects"}) {
        QDir().mkpath(root + u'/' + QLatin1String(sub));
    }
    for (const QString& folder : folders) {
        QDir().mkpath(root + u'/' + folder);
    }
    QFile::setPermissions(root + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("HOME", QFile::encodeName(root + QStringLiteral("/home")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("/data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/config")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(root + QStringLiteral("/cache")));
    qputenv("XDG_STATE_HOME", QFile::encodeName(root + QStringLiteral("/state")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root + QStringLiteral("/runtime")));
    qputenv("CORVEL_LOG_STDERR", "0");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
}

// Drops every inherited PYTHON* variable: what is measured must see the
// environment a user's session gives, not this shell's.
inline void dropPythonVariables()
{
    QList<QByteArray> names;
    for (char** entry = environ; *entry; ++entry) {
        const QByteArray variable(*entry);
        if (variable.startsWith("PYTHON")) {
            names.append(variable.left(variable.indexOf('=')));
        }
    }
    for (const QByteArray& name : names) {
        qunsetenv(name.constData());
    }
}

// The number after `name` on the command line ("--keys 400"), else `fallback`.
inline int intOption(const QStringList& arguments, QLatin1String name, int fallback)
{
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == name) {
            return arguments[i + 1].toInt();
        }
    }
    return fallback;
}

// The application's folders inside `root`/app.
inline void useAppFolders(const QString& root)
{
    QelUrlUtility::appFolderURL = QUrl::fromLocalFile(root + QStringLiteral("/app/"));
    QelUrlUtility::bookmarkURL = QUrl::fromLocalFile(root + QStringLiteral("/app/Bookmark/"));
    QelUrlUtility::projectsURL = QUrl::fromLocalFile(root + QStringLiteral("/app/Projects/"));
}

}  // namespace CorvelBench
