#include "CorvelWebEditorViews.h"


#include "CorvelEditorEngineManager.h"
#include "CorvelBundledLanguageServerClient.h"
#include "CorvelExternalHelperClient.h"
#include "CorvelProjectStore.h"
#include "CorvelImageView.h"
#include "CorvelWebEngineModule.h"
#include "CorvelJupyterPreviewView.h"
#include "CorvelThemeManager.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelWorkspaceViewFactories.h"
#include "CorvelUserDefaults.h"

#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>

namespace CorvelWebEditorViews {

CorvelEditorEngine storedEngine(CorvelUserDefaults& defaults)
{
    const QString stored = defaults.string(QString::fromUtf8("Corvel.EditorEngine")).value_or(QString());
    return stored == QLatin1String("native") ? CorvelEditorEngine::native : CorvelEditorEngine::ace;
}

QWidget* makeImageView(CorvelNativeWorkspaceModel& model)
{
    auto* view = new CorvelImageView;
    const auto follow = [view, &model] {
        const std::optional<QUrl>& selected = model.selectedFileURL();
        if (model.documentKind(selected) == CorvelDocumentKind::image) {
            view->setFileURL(selected);
        }
    };
    QObject::connect(&model, &CorvelNativeWorkspaceModel::documentsChanged, view, follow);
    follow();
    return view;
}

QWidget* makePreviewView(CorvelNativeWorkspaceModel& model)
{
    // The web preview is made when a file first needs it.
    auto* slot = new QStackedWidget;
    auto* notebook = new CorvelJupyterPreviewView(CorvelInk{CorvelThemeManager::shared().palette()});
    slot->addWidget(notebook);
    // The web preview, or the sentence saying why there is none.
    auto web = std::make_shared<QPointer<QWidget>>();
    const auto follow = [slot, notebook, web, &model] {
        std::optional<QUrl> selected = model.selectedFileURL();
        const QString extension = selected ? QFileInfo(selected->path()).suffix().toLower() : QString();
        static const QStringList kWeb{QString::fromUtf8("md"), QString::fromUtf8("markdown"), QString::fromUtf8("html"),
                                      QString::fromUtf8("htm"), QString::fromUtf8("svg")};
        const CorvelWebEngineViews* views = *web ? CorvelWebEngineModule::views() : nullptr;
        if (extension == QLatin1String("ipynb")) {
            notebook->setFileURL(selected);
            slot->setCurrentWidget(notebook);
            if (views) {
                views->setHTMLPreviewFile(*web, std::nullopt);
            }
            return;
        }
        notebook->setFileURL(std::nullopt);
        if (!kWeb.contains(extension)) {
            if (views) {
                views->setHTMLPreviewFile(*web, std::nullopt);
            }
            return;
        }
        if (!*web) {
            views = CorvelWebEngineModule::views();
            if (views) {
                *web = views->makeHTMLPreview(model);
            } else {
                auto* unavailable = new QLabel(CorvelWebEngineModule::unavailableText());
                unavailable->setObjectName(QString::fromUtf8("webPreviewUnavailable"));
                unavailable->setAlignment(Qt::AlignCenter);
                unavailable->setWordWrap(true);
                *web = unavailable;
            }
            slot->addWidget(*web);
        }
        slot->setCurrentWidget(*web);
        if (views) {
            views->setHTMLPreviewFile(*web, selected);
        }
    };
    QObject::connect(&model, &CorvelNativeWorkspaceModel::documentsChanged, slot, follow);
    follow();
    return slot;
}

// What the page is told about the project's language support, from the
// helper's status and the project's environment.
QCoro::Task<QelACEProjectLanguageIntelligencePayload> projectLanguageIntelligence(CorvelNativeWorkspaceModel& workspace)
{
    QPointer<CorvelNativeWorkspaceModel> model(&workspace);
    CorvelExternalHelperClient& client = CorvelExternalHelperClient::shared();
    const auto status = co_await client.fetchStatus();
    QelACEProjectLanguageIntelligencePayload payload;
    payload.interpreterPath = QString::fromUtf8("Bundled Python 3.11");
    if (!model) {
        co_return payload;
    }
    const QUrl projectURL = model->projectURL();
    const std::optional<QString> custom = model->projectStore().selectedCustomInterpreterPath();
    auto environment = co_await client.projectEnvironment(projectURL, false, custom);
    if (!model) {
        co_return payload;
    }
    const CorvelProjectSnapshot snapshot = model->projectStore().makeSnapshot(
        status, environment ? std::optional(*environment) : std::nullopt);
    payload.enabled = snapshot.languageServerEnabled;
    if (snapshot.helperAvailable) {
        payload.interpreterPath = snapshot.interpreterPath;
    }
    payload.pyrightReady = payload.enabled && CorvelBundledLanguageServerClient::isAvailable();
    payload.completionWords = snapshot.languageCompletionWords;
    co_return payload;
}

std::function<QCoro::Task<QelACEProjectLanguageIntelligencePayload>(CorvelNativeWorkspaceModel&)>& languageIntelligence()
{
    static std::function<QCoro::Task<QelACEProjectLanguageIntelligencePayload>(CorvelNativeWorkspaceModel&)> source =
        [](CorvelNativeWorkspaceModel&) -> QCoro::Task<QelACEProjectLanguageIntelligencePayload> {
        QelACEProjectLanguageIntelligencePayload payload;
        payload.interpreterPath = QString::fromUtf8("Bundled Python 3.11");
        co_return payload;
    };
    return source;
}

void startWebEditorPageAhead(std::function<void()> whenUnderWay)
{
    const CorvelWebEngineViews* views = CorvelEditorEngineManager::shared().selectedEngine() == CorvelEditorEngine::ace
                                            ? CorvelWebEngineModule::views()
                                            : nullptr;
    if (views) {
        views->startWebEditorPageAhead(std::move(whenUnderWay));
    } else if (whenUnderWay) {
        whenUnderWay();
    }
}

void install()
{
    languageIntelligence() = projectLanguageIntelligence;
    CorvelEditorEngineManager::shared().setSelectedEngine(storedEngine(CorvelUserDefaults::standard()));
    CorvelWorkspaceViewFactories::installed().image = makeImageView;
    CorvelWorkspaceViewFactories::installed().preview = makePreviewView;
}

}  // namespace CorvelWebEditorViews
