#include "CorvelWebEngineModule.h"

#include "CorvelLaunchTrace.h"
#include "CorvelModule.h"

#include <QCoreApplication>
#include <QEvent>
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

void load()
{
    ModuleState& loaded = state();
    loaded.tried = true;
    if (corvelWebEngineViews) {
        loaded.views = corvelWebEngineViews();
        return;
    }
    const tl::expected<void*, QString> entry =
        CorvelModule::load(QStringLiteral("corvel-webengine.so"), "corvelWebEngineViews",
                           QStringLiteral("The web engine's module"), QStringLiteral("has no views"),
                           qEnvironmentVariable("CORVEL_WEBENGINE_MODULE"));
    if (!entry) {
        loaded.error = entry.error();
        return;
    }
    loaded.views = reinterpret_cast<const CorvelWebEngineViews* (*)()>(*entry)();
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
