// The clone sheet of the project windows and the launcher.
#include "CorvelVCSViews.h"

#include "CorvelCloneRepositorySheet.h"
#include "CorvelGitLogSurface.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelWorkspaceToolbarHooks.h"
#include "CorvelWorkspaceViewFactories.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

using CorvelVCSViews::windowInk;

namespace {

// A project window's clone sheet, shown while the model asks for it: an
// invisible layer of the window view that opens the sheet over its window.
class CloneSheetHost : public QWidget {
public:
    explicit CloneSheetHost(CorvelNativeWorkspaceModel& model) : m_model(&model)
    {
        setObjectName(QStringLiteral("cloneSheetHost"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        resize(0, 0);
        QObject::connect(&model, &CorvelNativeWorkspaceModel::projectChanged, this, [this] { follow(); });
    }

    CorvelCloneRepositorySheet* sheet() const { return m_sheet; }

private:
    void follow()
    {
        if (!m_model || !m_model->project().cloneRepositoryPresented || m_sheet) {
            return;
        }
        const QUrl project = m_model->projectURL();
        const QUrl parent = QUrl::fromLocalFile(QFileInfo(QDir::cleanPath(project.toLocalFile())).path());
        m_sheet = new CorvelCloneRepositorySheet(project, parent,
                                                 [](const QUrl& folder) {
                                                     if (const auto& open = CorvelWorkspaceToolbarHooks::installed().openProject) {
                                                         open(folder);
                                                     }
                                                 },
                                                 windowInk(), window());
        QObject::connect(m_sheet, &QDialog::finished, this, [this] {
            if (m_model) {
                m_model->updateProject([](CorvelWorkspaceProjectState& state) { state.cloneRepositoryPresented = false; });
            }
            m_sheet = nullptr;
        });
        m_sheet->setAttribute(Qt::WA_DeleteOnClose);
        m_sheet->open();
    }

    QPointer<CorvelNativeWorkspaceModel> m_model;
    QPointer<CorvelCloneRepositorySheet> m_sheet;
};

}  // namespace

void CorvelVCSViews::installGitViews()
{
    CorvelWorkspaceViewFactories& factories = CorvelWorkspaceViewFactories::installed();
    // The Git log, as a results surface of every project window.
    CorvelWorkspaceViewFactories::addResultsSurface(CorvelResultsSurface::gitLog, [](CorvelNativeWorkspaceModel& model) {
        return new CorvelGitLogSurface(model, windowInk());
    });
    factories.overlays.push_back([](CorvelNativeWorkspaceModel& model) -> QWidget* { return new CloneSheetHost(model); });
    // The launcher's: no project, the folder it supplies, its own open.
    factories.cloneRepository = [](QWidget* parent, const QUrl& destination,
                                   std::function<void(const QUrl&)> openProject) -> QWidget* {
        const QUrl start = destination.isEmpty() ? QUrl::fromLocalFile(QDir::homePath()) : destination;
        // The launcher shows it.
        return new CorvelCloneRepositorySheet(std::nullopt, start, std::move(openProject), windowInk(), parent);
    };
}
