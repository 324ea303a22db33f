#pragma once

#include "CorvelACEBridgeModel.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <functional>

// The Editing section's way to change the editing engine: ignores the
// engine already selected and any request while a switch runs; otherwise
// marks itself switching, has every live project window save its selected
// file, then selects the engine on the shared engine manager, stores its
// raw value under "Corvel.EditorEngine" and ends the switch. Main thread.
class CorvelEditorEngineSwitch : public QObject {
    Q_OBJECT
public:
    static inline const QString kDefaultsKey = QStringLiteral("Corvel.EditorEngine");

    static CorvelEditorEngineSwitch& shared();

    CorvelEditorEngine selectedEngine() const;
    bool isSwitching() const { return m_isSwitching; }
    void select(CorvelEditorEngine engine);

    // What runs before the engine changes (tests hold the switch open).
    std::function<QCoro::Task<>()> saveOpenDocuments;

Q_SIGNALS:
    void changed();

private:
    CorvelEditorEngineSwitch();
    QCoro::Task<> run(CorvelEditorEngine engine);

    bool m_isSwitching = false;
};
