#include "CorvelHelperSetupController.h"

CorvelHelperSetupController::CorvelHelperSetupController(QObject* parent) : QObject(parent) {}

void CorvelHelperSetupController::present()
{
    update([](CorvelHelperSetupPresentation& state) { state.presented = true; });
}

void CorvelHelperSetupController::presentRequiring(const QString& version)
{
    update([&](CorvelHelperSetupPresentation& state) {
        state.requiredVersion = version;
        state.presented = true;
    });
}

void CorvelHelperSetupController::dismiss()
{
    update([](CorvelHelperSetupPresentation& state) {
        state.presented = false;
        state.requiredVersion = CorvelHelperSetupPresentation::defaultRequiredVersion;
    });
}

void CorvelHelperSetupController::update(const std::function<void(CorvelHelperSetupPresentation&)>& change)
{
    const CorvelHelperSetupPresentation before = m_state;
    change(m_state);
    if (!(before == m_state)) {
        Q_EMIT changed();
    }
}

#include "moc_CorvelHelperSetupController.cpp"
