#pragma once

#include <QObject>

#include "CorvelACEBridgeModel.h"

// The process's choice of editor engine, observed by the views that differ
// between the engines (coverage marks exist only in the native editor). It
// reports `native` until something chooses otherwise. Main thread only.
class CorvelEditorEngineManager : public QObject {
    Q_OBJECT
public:
    static CorvelEditorEngineManager& shared();

    CorvelEditorEngine selectedEngine() const { return m_selectedEngine; }
    void setSelectedEngine(CorvelEditorEngine engine);

Q_SIGNALS:
    void selectedEngineChanged();

private:
    CorvelEditorEngine m_selectedEngine = CorvelEditorEngine::native;
};
