/*
 * Keeps the process-wide engine choice in one object, created on first use and not deleted here,
 * and signals only real changes.
 */
#include "CorvelEditorEngineManager.h"

CorvelEditorEngineManager& CorvelEditorEngineManager::shared()
{
    static CorvelEditorEngineManager* manager = new CorvelEditorEngineManager;
    return *manager;
}

void CorvelEditorEngineManager::setSelectedEngine(CorvelEditorEngine engine)
{
    if (m_selectedEngine == engine) {
        return;
    }
    m_selectedEngine = engine;
    Q_EMIT selectedEngineChanged();
}

#include "moc_CorvelEditorEngineManager.cpp"
