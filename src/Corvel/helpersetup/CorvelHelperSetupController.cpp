/*
 * Keeps one window's sheet presentation and passes its edits through `update`, the one place that
 * emits `changed`.
 */
#include "CorvelHelperSetupController.h"

#include "CorvelStateChange.h"

CorvelHelperSetupController::CorvelHelperSetupController(QObject* parent) : QObject(parent) {}

void CorvelHelperSetupController::present()
{
    update([](CorvelHelperSetupPresentation& state) { state.presented = true; });
}

void CorvelHelperSetupController::presentRequiring(const QString& version)
{
    // Both fields change in one edit, so listeners never see the sheet presented with the previous
    // version.
    update([&](CorvelHelperSetupPresentation& state) {
        state.requiredVersion = version;
        state.presented = true;
    });
}

void CorvelHelperSetupController::dismiss()
{
    update([](CorvelHelperSetupPresentation& state) {
        // The version is reset with the flag, otherwise a later `present()` would still ask for
        // the newer helper.
        state.presented = false;
        state.requiredVersion = CorvelHelperSetupPresentation::defaultRequiredVersion;
    });
}

void CorvelHelperSetupController::update(const std::function<void(CorvelHelperSetupPresentation&)>& change)
{
    if (corvelChangeState(m_state, change)) {
        Q_EMIT changed();
    }
}

#include "moc_CorvelHelperSetupController.cpp"
