// The web engine's views behind CorvelWebEngineViews: the module's entry,
// and what a program that links these views finds in its place.
#include "CorvelWebEngineModule.h"

#include "CorvelACEWebView.h"
#include "CorvelHTMLPreview.h"
#include "ZVKGuideMarkdownView.h"

namespace {

class WebEngineViews final : public CorvelWebEngineViews {
public:
    QWidget* makeWebEditor(CorvelNativeWorkspaceModel& model) const override { return new CorvelACEWebView(model); }

    QWidget* makeHTMLPreview(CorvelNativeWorkspaceModel& model) const override
    {
        return new CorvelHTMLPreviewWebView(model);
    }

    void setHTMLPreviewFile(QWidget* preview, const std::optional<QUrl>& file) const override
    {
        // The widget's real class is checked here: null, or a widget that is not the HTML preview,
        // is passed over without a word. The file goes on as an optional, so the preview is told
        // of "no file" as well.
        if (auto* web = qobject_cast<CorvelHTMLPreviewWebView*>(preview))
            web->setFileURL(file);
    }

    QWidget* makeGuideChapterView(QXLoader* loader, const QUrl& chapter, QWidget* parent) const override
    {
        return new ZVKMDVC(loader, chapter, parent);
    }

    void setGuideChapterFile(QWidget* view, const QUrl& chapter) const override
    {
        if (auto* page = qobject_cast<ZVKMDVC*>(view))
            page->set_file_url(chapter);
    }

    void startWebEditorPageAhead(std::function<void()> whenUnderWay) const override
    {
        CorvelACEWebViewCoordinator::startPageAhead(std::move(whenUnderWay));
    }
};

}  // namespace

// C linkage keeps the name plain, so it can be looked up as text. The object is made on the first
// call and lives until the program ends; the caller gets a borrowed pointer and must not delete
// it.
extern "C" Q_DECL_EXPORT const CorvelWebEngineViews* corvelWebEngineViews()
{
    // Before the first profile: the previews' scheme.
    static const WebEngineViews views = [] {
        // Being inside the static's initialiser, this runs once, however often the entry is
        // called.
        CorvelPreviewSchemeHandler::registerScheme();
        return WebEngineViews();
    }();
    return &views;
}
