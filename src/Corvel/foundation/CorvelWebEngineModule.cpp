#include "CorvelWebEngineModule.h"

#include "CorvelLaunchTrace.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLibrary>
#include <QTimer>
#include <QWidget>

// Defined when the program links the views itself (the tests); corvel-app
// finds them in the module instead.
extern "C" const CorvelWebEngineViews* corvelWebEngineViews() __attribute__((weak));

namespace {

struct ModuleState {
    bool tried = false;
    const CorvelWebEngineViews* views = nullptr;
    QString error;
};

ModuleState& state()
{
    static ModuleState loaded;
    return loaded;
}

// Beside the program's folder, as the build tree and the installed tree lay
// it out: <prefix>/bin/corvel-app, <prefix>/lib/corvel/corvel-webengine.so.
QString modulePath()
{
    const QString chosen = qEnvironmentVariable("CORVEL_WEBENGINE_MODULE");
    if (!chosen.isEmpty())
        return chosen;
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/corvel/corvel-webengine.so"));
}

void load()
{
    ModuleState& loaded = state();
    loaded.tried = true;
    if (corvelWebEngineViews) {
        loaded.views = corvelWebEngineViews();
        return;
    }
    const QString path = modulePath();
    if (!QFileInfo(path).isFile()) {
        loaded.error = QStringLiteral("The web engine's module “%1” is missing.").arg(path);
        return;
    }
    // Kept for the life of the process; every symbol bound now, so a module
    // that does not fit the program fails here rather than at a later call.
    static QLibrary library;
    library.setFileName(path);
    library.setLoadHints(QLibrary::ResolveAllSymbolsHint | QLibrary::PreventUnloadHint);
    if (!library.load()) {
        loaded.error = QStringLiteral("The web engine's module could not be loaded: %1").arg(library.errorString());
        return;
    }
    using Entry = const CorvelWebEngineViews* (*)();
    const auto entry = reinterpret_cast<Entry>(library.resolve("corvelWebEngineViews"));
    if (!entry) {
        loaded.error = QStringLiteral("The web engine's module “%1” has no views.").arg(path);
        return;
    }
    loaded.views = entry();
    CorvelLaunchTrace::step("web engine module loaded");
}

// Sees the first frame painted, then loads the module from the event loop.
class FirstFrameLoad : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            QCoreApplication::instance()->removeEventFilter(this);
            // Once this frame is finished and flushed.
            QTimer::singleShot(0, QCoreApplication::instance(), [] { CorvelWebEngineModule::views(); });
            deleteLater();
        }
        return false;
    }
};

}  // namespace

namespace CorvelWebEngineModule {

void prepareApplication()
{
    // The web engine's views share their OpenGL contexts with the windows'.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

const CorvelWebEngineViews* views()
{
    if (!state().tried)
        load();
    return state().views;
}

QString loadError()
{
    return state().error;
}

bool isLoaded()
{
    return state().views || corvelWebEngineViews;
}

void loadAfterFirstFrame()
{
    if (isLoaded() || state().tried)
        return;
    // Installed before any window's own watcher (the start benchmark's end
    // among them), so that it hears a frame after them.
    QCoreApplication::instance()->installEventFilter(new FirstFrameLoad(QCoreApplication::instance()));
}

QString unavailableText()
{
    return QStringLiteral("Corvel could not load its web engine, so this view cannot be shown.");
}

}  // namespace CorvelWebEngineModule
