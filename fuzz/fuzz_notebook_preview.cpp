// A Jupyter notebook as the read-only preview reads it: the JSON decoded
// into cells and outputs, each output's text, and its PNG or JPEG picture
// decoded (the header's size checked first, never larger than drawn). A
// notebook comes with a cloned repository or a download, so any bytes are
// possible. A cell's kind is what the file says, even an empty one (shown
// as a raw cell); a picture is never larger than the preview draws it.
#include "CorvelFuzzGui.h"
#include "CorvelFuzzInput.h"
#include "CorvelJupyterPreviewView.h"

#include "CorvelInk.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    corvelFuzzEnsureGuiApplication();
    CorvelFuzzInput input(data, size);
    const QByteArray json = input.rest();
    const auto document = CorvelNotebookDocument::decode(json);
    if (!document) {
        CORVEL_FUZZ_CHECK(!document.error().localizedDescription().isEmpty());
        return 0;
    }
    static CorvelJupyterPreviewView* view = new CorvelJupyterPreviewView(CorvelInk{});
    view->renderCache().clear();
    int key = 0;
    for (const CorvelNotebookCell& cell : document->cells) {
        (void)CorvelJupyterPreviewView::codeCellHeaderText(cell.executionCount);
        for (const CorvelNotebookOutput& output : cell.outputs.value_or(QList<CorvelNotebookOutput>())) {
            (void)CorvelJupyterPreviewView::outputText(output);
            if (const auto image = view->decodedImage(output, QString::number(++key))) {
                CORVEL_FUZZ_CHECK(!image->isNull());
                CORVEL_FUZZ_CHECK(image->width() <= CorvelJupyterPreviewView::kImageWidth &&
                                  image->height() <= CorvelJupyterPreviewView::kImageHeight);
            }
        }
    }
    return 0;
}
