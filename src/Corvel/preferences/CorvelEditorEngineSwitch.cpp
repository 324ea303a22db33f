#include "CorvelEditorEngineSwitch.h"

#include "CorvelEditorEngineManager.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelUserDefaults.h"
#include "CorvelWorkspaceRegistry.h"

#include <QPointer>

namespace {

// Saves each dirty window in registry order; a save that leaves its window
// dirty (it failed, and the window said so) ends the round.
QCoro::Task<> saveEverySelectedFile()
{
    for (CorvelNativeWorkspaceModel* model : CorvelWorkspaceRegistry::shared().liveWorkspaces()) {
        QPointer<CorvelNativeWorkspaceModel> held = model;
        if (!held || !held->isDirty())
            continue;
        auto saving = held->saveSelectedFile(false);
        co_await saving;
        if (held && held->isDirty())
            co_return;
    }
}

// Unsaved text in any window keeps the engine: the other engine would
// start from the file on disk and the edits would be lost.
bool anyWindowDirty()
{
    for (CorvelNativeWorkspaceModel* model : CorvelWorkspaceRegistry::shared().liveWorkspaces()) {
        if (model && model->isDirty())
            return true;
    }
    return false;
}

}  // namespace

CorvelEditorEngineSwitch& CorvelEditorEngineSwitch::shared()
{
    static CorvelEditorEngineSwitch* engineSwitch = new CorvelEditorEngineSwitch;
    return *engineSwitch;
}

CorvelEditorEngineSwitch::CorvelEditorEngineSwitch() : saveOpenDocuments(saveEverySelectedFile)
{
    connect(&CorvelEditorEngineManager::shared(), &CorvelEditorEngineManager::selectedEngineChanged, this,
            &CorvelEditorEngineSwitch::changed);
}

CorvelEditorEngine CorvelEditorEngineSwitch::selectedEngine() const
{
    return CorvelEditorEngineManager::shared().selectedEngine();
}

void CorvelEditorEngineSwitch::select(CorvelEditorEngine engine)
{
    if (engine == selectedEngine() || m_isSwitching)
        return;
    m_isSwitching = true;
    Q_EMIT changed();
    run(engine);
}

QCoro::Task<> CorvelEditorEngineSwitch::run(CorvelEditorEngine engine)
{
    if (saveOpenDocuments) {
        auto saving = saveOpenDocuments();
        co_await saving;
    }
    if (anyWindowDirty()) {
        m_isSwitching = false;
        Q_EMIT changed();
        co_return;
    }
    CorvelUserDefaults::standard().setValue(kDefaultsKey, corvelEditorEngineRawValue(engine));
    CorvelEditorEngineManager::shared().setSelectedEngine(engine);
    m_isSwitching = false;
    Q_EMIT changed();
}

#include "moc_CorvelEditorEngineSwitch.cpp"
