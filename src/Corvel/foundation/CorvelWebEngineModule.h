#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class CorvelNativeWorkspaceModel;
class QXLoader;
class QWidget;

// What the windows make with Qt WebEngine. The views live in a module of
// their own (corvel-webengine.so), loaded the first time a window needs one,
// so that a start to the launcher does not load the web engine's libraries.
class CorvelWebEngineViews {
public:
    virtual ~CorvelWebEngineViews() = default;

    // The project window's web editor (a CorvelACEWebView).
    virtual QWidget* makeWebEditor(CorvelNativeWorkspaceModel& model) const = 0;
    // The editor column's preview of Markdown, HTML and SVG (a CorvelHTMLPreviewWebView).
    virtual QWidget* makeHTMLPreview(CorvelNativeWorkspaceModel& model) const = 0;
    virtual void setHTMLPreviewFile(QWidget* preview, const std::optional<QUrl>& file) const = 0;
    // The guide window's chapter page (a ZVKMDVC).
    virtual QWidget* makeGuideChapterView(QXLoader* loader, const QUrl& chapter, QWidget* parent) const = 0;
    virtual void setGuideChapterFile(QWidget* view, const QUrl& chapter) const = 0;
    // Starts the next web editor's page ahead of its window and runs
    // `whenUnderWay` once the page has its files on their way
    // (CorvelACEWebViewCoordinator::startPageAhead).
    virtual void startWebEditorPageAhead(std::function<void()> whenUnderWay) const = 0;
};

namespace CorvelWebEngineModule {

// What Qt WebEngine needs set before the application object exists.
void prepareApplication();

// The views: linked into the program, else from the module, loaded on the
// first call (on the UI thread). nullptr when the module could not be
// loaded; `loadError()` then says why.
const CorvelWebEngineViews* views();
QString loadError();

// Whether the views are there without a load (linked, or loaded already).
bool isLoaded();

// Loads the module once the first frame of any window is painted, from the
// event loop, so that opening a project does not wait for it.
void loadAfterFirstFrame();

// The sentence a window shows in place of a web view the module did not give.
QString unavailableText();

}  // namespace CorvelWebEngineModule

// The module's entry: the views, once the module has set itself up.
extern "C" const CorvelWebEngineViews* corvelWebEngineViews();
