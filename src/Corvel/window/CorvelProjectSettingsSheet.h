#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>

#include <functional>

#include "CorvelInk.h"

class CorvelNativeWorkspaceModel;
class CorvelWorkspaceAlerts;
struct CorvelProjectSettingsViewFields;
class QLabel;

// What the settings sheet reaches outside the project window. The
// application and the issues that build those parts install each once; a
// missing one does nothing. Main thread only.
struct CorvelProjectSettingsSheetHooks {
    // Shows the project launcher.
    std::function<void()> showLauncher;
    // Downloads Corvel Helper's installer and opens it; the work outlives
    // the sheet.
    std::function<void()> downloadAndOpenHelperInstaller;

    static CorvelProjectSettingsSheetHooks& installed();
};

// The project settings sheet of a project window: window-modal, a short
// loading state while the model has no settings snapshot (it asks the model
// for one as it appears), then the project settings view made by its
// factory (`CorvelWorkspaceViewFactories::projectSettings`; without one the
// sheet stays empty). Escape and the window's close button cancel; the
// sheet deletes itself once closed.
class CorvelProjectSettingsSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int loadingMinimumWidth = 560;
    static constexpr int loadingMinimumHeight = 460;
    static constexpr int loadingSpacing = 10;
    static constexpr qreal loadingTextPoints = 11.5;
    static inline const QString loadingText = QStringLiteral("Reading project interpreter and environment…");

    CorvelProjectSettingsSheet(CorvelNativeWorkspaceModel& model, const CorvelInk& ink, QWidget* parent);

    bool isLoading() const { return m_settings == nullptr; }
    QWidget* loadingState() const { return m_loading; }
    QLabel* loadingLabel() const { return m_loadingLabel; }
    // The settings view (or its empty slot); none while loading.
    QWidget* settingsView() const { return m_settings; }
    // Follows the model's snapshot: back to loading (and a fresh read) when
    // it is gone, the settings view once there is one.
    void update();
    // Closes the sheet without an answer (the model closed it).
    void dismiss();
    // The view's values and its callbacks to the model. A Save the model
    // could not store is explained in an alert on `sheet`, which stays open.
    static CorvelProjectSettingsViewFields makeFields(CorvelNativeWorkspaceModel& model, QWidget* sheet = nullptr);
    static inline const QString saveFailedText = QStringLiteral("The project settings could not be saved.");

public Q_SLOTS:
    // Escape and the close button: the view's Cancel.
    void reject() override;

private:
    void showLoading();
    void showSettings();
    void finish();

    CorvelNativeWorkspaceModel& m_model;
    QWidget* m_loading = nullptr;
    QLabel* m_loadingLabel = nullptr;
    QWidget* m_settings = nullptr;
    // The loading state has asked the model for its snapshot.
    bool m_reading = false;
    bool m_closed = false;
};

// Shows the settings sheet while the window's project set-up says it is
// presented, one sheet or alert at a time: the sheet comes before the
// alerts, and waits for an alert already open.
class CorvelProjectSettingsSheetHost : public QObject {
    Q_OBJECT
public:
    CorvelProjectSettingsSheetHost(CorvelNativeWorkspaceModel& model, const CorvelInk& ink, QWidget* window,
                                   CorvelWorkspaceAlerts* alerts);
    CorvelProjectSettingsSheet* current() const { return m_current; }
    void setInk(const CorvelInk& ink) { m_ink = ink; }
    // Opens, updates or closes the sheet as the model asks (nothing while
    // the window is hidden).
    void refresh();

private:
    CorvelNativeWorkspaceModel& m_model;
    CorvelInk m_ink;
    QWidget* m_window;
    CorvelWorkspaceAlerts* m_alerts;
    QPointer<CorvelProjectSettingsSheet> m_current;
};
