#include "CorvelEditorEngineSwitch.h"

#include "CorvelEditorEngineManager.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelUserDefaults.h"
#include "CorvelWorkspaceRegistry.h"

#include <QPointer>

namespace {

QCoro::Task<> saveEverySelectedFile()
{
    for (CorvelNativeWorkspaceModel* model : CorvelWorkspaceRegistry::shared().liveWorkspaces()) {
        QPointer<CorvelNativeWorkspaceModel> held = model;
        if (!held || !held->selectedFileURL())
            continue;
        auto saving = held->saveSelectedFile(false);
        co_await saving;
    }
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
    CorvelEditorEngineManager::shared().setSelectedEngine(engine);
    CorvelUserDefaults::standard().setValue(kDefaultsKey, corvelEditorEngineRawValue(engine));
    m_isSwitching = false;
    Q_EMIT changed();
}

#include "moc_CorvelEditorEngineSwitch.cpp"
