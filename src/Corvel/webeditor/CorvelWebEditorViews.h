#pragma once

#include "CorvelACEBridgeModel.h"
#include "QelACERecords.h"

#include <QCoro/QCoroTask>

#include <functional>

class CorvelNativeWorkspaceModel;
class CorvelUserDefaults;
class QWidget;

// What the application takes from the web editor library at launch.
namespace CorvelWebEditorViews {

// The engine the stored "Corvel.EditorEngine" names: native only for
// exactly "native", the web editor for anything else or nothing.
CorvelEditorEngine storedEngine(CorvelUserDefaults& defaults);

// The image view of a window's editor column, following its selected image.
QWidget* makeImageView(CorvelNativeWorkspaceModel& model);

// The preview of a window's editor column: the web preview of Markdown,
// HTML and SVG, the notebook preview of .ipynb files.
QWidget* makePreviewView(CorvelNativeWorkspaceModel& model);

// What the web editor's page is told about the project's language support:
// no language service until install() puts in the project's.
std::function<QCoro::Task<QelACEProjectLanguageIntelligencePayload>(CorvelNativeWorkspaceModel&)>& languageIntelligence();

// With the web editor as the engine, starts the next web editor's page now
// (loading the web engine's module), so that it loads while the windows of
// a launch that opens a project are made, and runs `whenUnderWay` once the
// page has its files on their way (the main thread is then free to make
// the windows without holding the page back); at once when no page starts.
void startWebEditorPageAhead(std::function<void()> whenUnderWay);
// Selects the stored engine on the shared engine manager and puts the
// previews and the image view into every project window's editor column.
void install();

}  // namespace CorvelWebEditorViews
