#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>

class CorvelNativeWorkspaceModel;

// Shows the helper set-up sheet (`CorvelWorkspaceViewFactories::helperSetup`)
// over the project window while the model's helper set-up is presented,
// and closes it when it is dismissed. The sheet's `onClose` is `close`.
class CorvelHelperSetupSheetHost : public QObject {
    Q_OBJECT
public:
    CorvelHelperSetupSheetHost(CorvelNativeWorkspaceModel& model, QWidget* window);
    QDialog* current() const { return m_current; }
    // Opens or closes the sheet as the model asks (nothing while the window
    // is hidden).
    void refresh();
    // The window's end of the sheet: no longer presented, the required
    // version back to its default, and the helper and Git read again.
    static void close(CorvelNativeWorkspaceModel& model);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CorvelNativeWorkspaceModel& m_model;
    QWidget* m_window;
    QPointer<QDialog> m_current;
};
