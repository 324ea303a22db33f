/*
 * Keeps at most one set-up sheet in step with the presented flag of the model's helper set-up.
 * Changes of that state and the window's show event both end in refresh(), which opens a sheet,
 * ends the current one or does nothing. The model is held by reference, so it must outlive the
 * host, which the window owns.
 */
#include "CorvelHelperSetupSheetHost.h"

#include "CorvelGitController.h"
#include "CorvelHelperSetupController.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelWorkspaceViewFactories.h"

#include <QEvent>
#include <QTimer>

CorvelHelperSetupSheetHost::CorvelHelperSetupSheetHost(CorvelNativeWorkspaceModel& model, QWidget* window)
    : QObject(window), m_model(model), m_window(window)
{
    connect(&model.helperSetup(), &CorvelHelperSetupController::changed, this, &CorvelHelperSetupSheetHost::refresh);
    // A sheet asked for before the window was shown opens with it.
    window->installEventFilter(this);
}

bool CorvelHelperSetupSheetHost::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Show) {
        // Deferred to the event loop, so the window has handled its own show event before a sheet
        // opens over it.
        QTimer::singleShot(0, this, &CorvelHelperSetupSheetHost::refresh);
    }
    return QObject::eventFilter(watched, event);
}

void CorvelHelperSetupSheetHost::refresh()
{
    const bool presented = m_model.helperSetup().state().presented;
    if (m_current) {
        if (!presented) {
            // Ended by the window: the sheet's own close is not asked again.
            QDialog* sheet = m_current;
            // Cleared before done(), so a refresh() triggered by the closing sheet finds nothing
            // left to end.
            m_current = nullptr;
            sheet->done(QDialog::Rejected);
        }
        return;
    }
    if (!presented || !m_window->isVisible()) {
        return;
    }
    const auto& factory = CorvelWorkspaceViewFactories::installed().helperSetup;
    if (!factory) {
        return;
    }
    // The sheet may call back after the model is gone, so the callback holds a guarded pointer
    // rather than the reference.
    const QPointer<CorvelNativeWorkspaceModel> model(&m_model);
    QDialog* sheet = factory(m_model, m_window, [model] {
        if (model) {
            close(*model);
        }
    });
    if (!sheet) {
        return;
    }
    // Stored before open(), so a refresh() during opening sees this sheet and does not make a
    // second one.
    m_current = sheet;
    sheet->open();
}

void CorvelHelperSetupSheetHost::close(CorvelNativeWorkspaceModel& model)
{
    model.helperSetup().dismiss();
    // Reset before the new check starts, so it cannot overwrite that check's result; until then
    // views reading the flag count the helper as unchecked.
    model.updateHelper([](CorvelWorkspaceHelperState& helper) { helper.helperStatusChecked = false; });
    model.refreshHelperStatus();
    model.git().refreshGitStatus();
}

#include "moc_CorvelHelperSetupSheetHost.cpp"
