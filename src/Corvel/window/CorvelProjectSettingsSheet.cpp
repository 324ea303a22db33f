/*
 * Shows the project settings as a window-modal sheet driven by the project setup state. The host
 * follows the controller's change signal: it opens a sheet when the state says the settings are
 * presented, updates the open one, and dismisses it when the flag clears, taking turns with the
 * workspace alerts. The sheet begins with a loading page, asks for a project snapshot and swaps in
 * the settings view once there is one. What the user does there runs through the callbacks built
 * in makeFields, most of which lead back to the controller.
 */
#include "CorvelProjectSettingsSheet.h"

#include "CorvelNativeWorkspaceModel.h"
#include "CorvelProjectSettingsViewFields.h"
#include "CorvelProjectSetupController.h"
#include "CorvelProjectStore.h"
#include "CorvelWorkspaceAlerts.h"
#include "CorvelWorkspaceViewFactories.h"

#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace {

using HelperStatus = CorvelProjectSettingsHelperStatus;
using InstallResult = tl::expected<HelperStatus, CorvelError>;

// The small turning progress indicator: an arc whose start moves round.
class ProgressSpinner final : public QWidget {
public:
    static constexpr int side = 16;
    static constexpr int steps = 12;

    explicit ProgressSpinner(QWidget* parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("loadingIndicator"));
        setFixedSize(side, side);
        auto* timer = new QTimer(this);
        // Whole-number division gives 83 milliseconds a step, so twelve steps make a turn in just
        // under one second.
        timer->setInterval(1000 / steps);
        connect(timer, &QTimer::timeout, this, [this] {
            m_step = (m_step + 1) % steps;
            QWidget::update();
        });
        timer->start();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(CorvelWhite::at(CorvelWhite::secondary), 2);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        // Qt counts arc angles in sixteenths of a degree, with positive angles running
        // anticlockwise; the minus sign makes the arc turn clockwise. At step 3 the start is -3 *
        // 30 * 16 = -1440, a quarter turn, and the length stays at 270 degrees. The inset of 2
        // keeps the pen, 2 wide, inside the widget.
        painter.drawArc(QRectF(2, 2, side - 4, side - 4), -m_step * (360 / steps) * 16, 270 * 16);
    }

private:
    int m_step = 0;
};

// The answers for a window whose model is gone.
QCoro::Task<HelperStatus> noHelperStatus()
{
    co_return HelperStatus{};
}

QCoro::Task<InstallResult> noInstall()
{
    co_return tl::unexpected(CorvelProjectSetupController::helperNotReady());
}

// Opened from the project status, the sheet names the tool its Install
// button installs when the helper is not ready.
QCoro::Task<InstallResult> installFromProjectStatus(QPointer<CorvelNativeWorkspaceModel> model,
                                                    CorvelInterpreterMode mode, QString path)
{
    // A QCoro task runs at once up to its first suspension, so the caller's null test on the model
    // still holds here. After the co_await the model may be gone and is not used again. The
    // parameters are taken by value because references could dangle across the suspension.
    auto installing = model->projectSetup().installProjectEditorTools(mode, std::move(path));
    InstallResult result = co_await installing;
    const CorvelError notReady = CorvelProjectSetupController::helperNotReady();
    // Only the domain and code identify the error, not its text. Success and every other error are
    // passed on unchanged.
    if (!result && result.error().domain() == notReady.domain() && result.error().code() == notReady.code()) {
        co_return tl::unexpected(CorvelError(notReady.domain(), notReady.code(),
                                             QStringLiteral("Start Corvel Helper before installing Pyright.")));
    }
    co_return result;
}

// The sheet stays open with the user's edits; the alert says why the
// settings were not stored.
void showSaveFailure(QWidget* sheet, const CorvelError& error)
{
    auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Project Settings"),
                                  CorvelProjectSettingsSheet::saveFailedText, QMessageBox::Ok, sheet);
    alert->setObjectName(QStringLiteral("projectSettingsSaveAlert"));
    alert->setTextFormat(Qt::PlainText);
    alert->setInformativeText(error.localizedDescription());
    // The informative text gets its own label when it is set, so this search has to come after
    // that call; otherwise angle brackets in a path could be read as markup.
    for (QLabel* label : alert->findChildren<QLabel*>()) {
        label->setTextFormat(Qt::PlainText);  // a path is shown as written
    }
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // Does not block: the save callback returns while the alert is still up, and the alert deletes
    // itself when closed.
    alert->open();
}

void closeSheet(CorvelNativeWorkspaceModel& model)
{
    // Changes the controller's state and not the dialog; the host takes an open sheet down when it
    // finds the settings no longer presented.
    model.projectSetup().closeProjectSettings();
}

}  // namespace

// One instance for the whole process, made on the first call. The callbacks in makeFields skip a
// hook that is empty.
CorvelProjectSettingsSheetHooks& CorvelProjectSettingsSheetHooks::installed()
{
    static CorvelProjectSettingsSheetHooks hooks;
    return hooks;
}

CorvelProjectSettingsSheet::CorvelProjectSettingsSheet(CorvelNativeWorkspaceModel& model, const CorvelInk& ink,
                                                       QWidget* parent)
    : QDialog(parent), m_model(model)
{
    setObjectName(QStringLiteral("projectSettingsSheet"));
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, ink.palette.canvas);
    colours.setColor(QPalette::WindowText, CorvelWhite::at(CorvelWhite::primary));
    setPalette(colours);
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_loading = new QWidget;
    m_loading->setObjectName(QStringLiteral("projectSettingsLoading"));
    m_loading->setMinimumSize(loadingMinimumWidth, loadingMinimumHeight);
    auto* stack = new QVBoxLayout(m_loading);
    stack->setSpacing(loadingSpacing);
    stack->addStretch(1);
    stack->addWidget(new ProgressSpinner, 0, Qt::AlignHCenter);
    m_loadingLabel = new QLabel(loadingText);
    m_loadingLabel->setObjectName(QStringLiteral("projectSettingsLoadingText"));
    m_loadingLabel->setTextFormat(Qt::PlainText);
    m_loadingLabel->setFont(CorvelChromeFonts::system(loadingTextPoints));
    QPalette faded = m_loadingLabel->palette();
    faded.setColor(QPalette::WindowText, CorvelWhite::at(CorvelWhite::secondary));
    m_loadingLabel->setPalette(faded);
    stack->addWidget(m_loadingLabel, 0, Qt::AlignHCenter);
    stack->addStretch(1);
    // This page stays in the layout as long as the sheet lives and is only hidden, so showLoading
    // can bring it back.
    layout->addWidget(m_loading);
}

// Picks the page to show; it hides QWidget::update(), which would repaint. With a snapshot the
// settings view is built once and then left alone, so later changes do not wipe the user's edits.
// Without one, loading starts if a view is on show or nothing was asked for yet; while m_reading
// is true, further change signals do not start another read.
void CorvelProjectSettingsSheet::update()
{
    if (m_model.projectSetup().state().projectSettingsSnapshot) {
        if (!m_settings) {
            showSettings();
        }
    } else if (m_settings || !m_reading) {
        showLoading();
    }
}

void CorvelProjectSettingsSheet::showLoading()
{
    if (m_settings) {
        // Hidden at once so that it does not share the sheet with the loading page, and deleted
        // later because this call may come from inside one of the view's own callbacks.
        m_settings->hide();
        m_settings->deleteLater();
        m_settings = nullptr;
    }
    m_loading->show();
    // Set before the refresh below: a change signalled during that call enters update() again,
    // which would otherwise start a second read.
    m_reading = true;
    // The loading state reads the snapshot it waits for; publishing it
    // brings the settings.
    m_model.projectSetup().refreshProjectSnapshots();
}

void CorvelProjectSettingsSheet::showSettings()
{
    const auto& factory = CorvelWorkspaceViewFactories::installed().projectSettings;
    m_settings = factory ? factory(m_model, makeFields(m_model, this)) : nullptr;
    // With no factory, or one that returns null, an empty widget takes the place. m_settings must
    // not stay null, or each update() would try to build the view again.
    if (!m_settings) {
        m_settings = new QWidget;
    }
    m_settings->setObjectName(QStringLiteral("projectSettingsView"));
    m_reading = false;
    m_loading->hide();
    layout()->addWidget(m_settings);
    // Shown at once: a layout shows a widget added to a visible sheet only
    // on its next turn, and a frame painted meanwhile would show neither.
    m_settings->show();
}

CorvelProjectSettingsViewFields CorvelProjectSettingsSheet::makeFields(CorvelNativeWorkspaceModel& model, QWidget* sheet)
{
    const CorvelProjectSettingsState& state = model.projectSetup().state();
    CorvelProjectSettingsViewFields fields =
        CorvelProjectSettingsViewFields::make(model.projectStore().project, model.projectURL(),
                                              state.projectSettingsSnapshot.value_or(CorvelProjectSnapshot{}),
                                              state.projectSettingsInitialSection);
    // The view may outlive the window's model by a moment; then its
    // callbacks do nothing.
    const QPointer<CorvelNativeWorkspaceModel> weak(&model);
    fields.onOpenProject = [weak] {
        if (weak) {
            closeSheet(*weak);
        }
        // The launcher does not depend on the model, so it is shown even when the model is gone.
        if (const auto& show = CorvelProjectSettingsSheetHooks::installed().showLauncher) {
            show();
        }
    };
    fields.onOpenHelperDownload = [] {
        if (const auto& download = CorvelProjectSettingsSheetHooks::installed().downloadAndOpenHelperInstaller) {
            download();
        }
    };
    fields.onRefreshHelperStatus = [weak]() -> QCoro::Task<HelperStatus> {
        // The lambda is no coroutine itself and only hands on a task, so nothing it captured has
        // to live until that task ends.
        return weak ? weak->projectSetup().refreshProjectSnapshots() : noHelperStatus();
    };
    // How the sheet was opened is copied now, so a later change of the state does not alter which
    // message an install from this view gives.
    fields.onInstallPyright = [weak, fromStatus = state.projectSettingsFromStatus](
                                  CorvelInterpreterMode mode, QString path) -> QCoro::Task<InstallResult> {
        if (!weak) {
            return noInstall();
        }
        return fromStatus ? installFromProjectStatus(weak, mode, std::move(path))
                          : weak->projectSetup().installProjectEditorTools(mode, std::move(path));
    };
    fields.onSave = [weak, owner = QPointer<QWidget>(sheet)](const CorvelProjectSettingsResult& result) {
        if (!weak) {
            return;
        }
        const auto applied = weak->projectSetup().applyProjectSettings(result);
        // The sheet may be gone by the time the settings were applied, so its pointer is tested
        // after the call. Success needs nothing more here.
        if (!applied && owner) {
            showSaveFailure(owner, applied.error());
        }
    };
    fields.onCancel = [weak] {
        if (weak) {
            closeSheet(*weak);
        }
    };
    return fields;
}

// Escape and the window's close button arrive here as well. Closing in the model may make the host
// call dismiss() before closeSheet returns; the finish() that follows then finds m_closed set and
// does nothing.
void CorvelProjectSettingsSheet::reject()
{
    if (m_closed) {
        return;
    }
    closeSheet(m_model);
    finish();
}

void CorvelProjectSettingsSheet::dismiss()
{
    // Called by the host once the state is already closed, so unlike reject() this leaves the
    // model alone.
    finish();
}

void CorvelProjectSettingsSheet::finish()
{
    if (m_closed) {
        return;
    }
    // Set before done(), which emits finished and closes the dialog; a call that comes back during
    // that time stops at the test above.
    m_closed = true;
    done(QDialog::Rejected);
}

CorvelProjectSettingsSheetHost::CorvelProjectSettingsSheetHost(CorvelNativeWorkspaceModel& model, const CorvelInk& ink,
                                                               QWidget* window, CorvelWorkspaceAlerts* alerts)
    : QObject(window), m_model(model), m_ink(ink), m_window(window), m_alerts(alerts)
{
    connect(&model.projectSetup(), &CorvelProjectSetupController::changed, this, &CorvelProjectSettingsSheetHost::refresh);
    // The sheet comes before the alerts; an alert already open goes first.
    alerts->setHeldBack([this] { return m_current || m_model.projectSetup().state().projectSettingsPresented; });
    // Brings back settings that refresh turned away because an alert was open. The wait for the
    // event loop keeps the sheet from opening while the alert is still closing.
    connect(alerts, &CorvelWorkspaceAlerts::closed, this,
            [this] { QTimer::singleShot(0, this, &CorvelProjectSettingsSheetHost::refresh); });
    refresh();
}

void CorvelProjectSettingsSheetHost::refresh()
{
    // Nothing is lost by returning: the workspace view queues another refresh when it is shown.
    if (!m_window->isVisible()) {
        return;
    }
    const bool presented = m_model.projectSetup().state().projectSettingsPresented;
    if (m_current) {
        if (presented) {
            m_current->update();
            return;
        }
        // Emits finished before it returns, so the handler connected below has already cleared
        // m_current and queued one more refresh.
        m_current->dismiss();
        m_current = nullptr;
    }
    if (!presented) {
        // With no sheet wanted the alerts are no longer held back, so any that waited get their
        // turn.
        m_alerts->refresh();
        return;
    }
    if (m_alerts->current()) {
        return;
    }
    auto* sheet = new CorvelProjectSettingsSheet(m_model, m_ink, m_window);
    // Set before open() and update(), since a change signalled by either enters refresh again and
    // would otherwise create a second sheet.
    m_current = sheet;
    // A sheet closed by its own Cancel hands over to the alerts waiting.
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        // By now m_current may already be null or point to a newer sheet, which must not be
        // cleared.
        if (m_current == sheet) {
            m_current = nullptr;
        }
        QTimer::singleShot(0, this, &CorvelProjectSettingsSheetHost::refresh);
    });
    sheet->open();
    // Comes after open() and either starts the snapshot read or, when a snapshot is already there,
    // goes straight to the settings.
    sheet->update();
}

#include "moc_CorvelProjectSettingsSheet.cpp"
