// The HTML, Markdown and SVG preview (its pages, the page read back from a
// real web view, the scheme that serves project files only) and the
// notebook preview (decoding, the byte limit, the render cache, reloading).
#include "CorvelTest.h"
#include "StandardEditsTestSupport.h"
#include "WebEditorTestSupport.h"
#include "WorkspaceTestSupport.h"

#include "CorvelHTMLPreview.h"
#include "CorvelJupyterPreviewView.h"
#include "CorvelThemeManager.h"
#include "CorvelWebViewHelpers.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollArea>
#include <QScrollBar>
#include <QtEndian>
#include <QJsonArray>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <QWebEngineView>

#include <QCoro/QCoroTask>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The scheme is registered before the test's QApplication, as the application does.
const bool kSchemeRegistered = [] {
    // The lambda runs while the constants of this file are initialized, before main. The value it
    // returns gives previewPageByExtension something to check.
    CorvelPreviewSchemeHandler::registerScheme();
    return true;
}();

constexpr int kPageTimeout = 60000;

// Runs `source` in the page and waits for its value. A failed script and one without a value both
// give an invalid QVariant, which reads as "" or 0, so callers can poll until the page is ready.
QVariant pageValue(QWebEngineView* view, const QString& source)
{
    const auto result = QCoro::waitFor(wk_run_editor_js(view, source));
    return result && *result ? **result : QVariant();
}

QByteArray pngBase64(const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    // A new QImage holds uninitialized pixels, so it is filled before it is saved. The buffer
    // writes straight into `bytes`, which are then encoded as a notebook stores its images.
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toBase64();
}

void writeNotebook(const QString& path, const QJsonArray& cells)
{
    // Format 4 with a top-level "cells" list is what the decoder takes; notebookDecoding shows a
    // format 3 document being refused.
    WorkspaceFixture::writeAt(path, QJsonDocument(QJsonObject{{"cells", cells}, {"nbformat", 4}}).toJson());
}

// `view` shown at `size`, once it has loaded the notebook at `path`.
void showLoaded(CorvelJupyterPreviewView& view, const QString& path, const QSize& size)
{
    view.resize(size);
    view.show();
    // The spy is made before the file is set, so a load that ends at once is still counted.
    QSignalSpy loaded(&view, &CorvelJupyterPreviewView::loaded);
    view.setFileURL(QUrl::fromLocalFile(path));
    // On failure this macro returns from the helper only, not from the test that called it.
    // Callers therefore check QTest::currentTestFailed() before they use the view.
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 10000);
}

// `view` shown with a notebook of one code cell of `source`, written in
// `dir`: the cell's code widget, none when it did not load.
QWidget* showCodeCell(CorvelJupyterPreviewView& view, const QTemporaryDir& dir, const QString& source)
{
    const QString path = dir.filePath(QStringLiteral("code.ipynb"));
    writeNotebook(path, QJsonArray{QJsonObject{{"cell_type", "code"}, {"source", source}}});
    showLoaded(view, path, QSize(500, 300));
    // A failed load gives null rather than a search in a half-filled view, so a QVERIFY on the
    // result is enough for the caller.
    return QTest::currentTestFailed() ? nullptr : view.findChild<QWidget*>(QStringLiteral("codeCellSource"));
}

}  // namespace

class TestPreviews : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void previewPageByExtension()
    {
        QVERIFY(kSchemeRegistered);
        // The upper-case extension must still be taken as Markdown.
        const QString md = CorvelPreviewHTML::makePreviewHTML(QStringLiteral("# T"), QUrl::fromLocalFile("/p/README.MD"), true);
        QVERIFY(md.contains(QStringLiteral("window.markdownit({ html: true, linkify: true })")));
        // The source is put into the page as base64, so quotes or tags in it cannot end the script
        // around it. "# T" is the bytes 23 20 54 in hexadecimal, which encode to "IyBU".
        QVERIFY(md.contains(QStringLiteral("atob('IyBU')")));
        const QString svg = CorvelPreviewHTML::makePreviewHTML(QStringLiteral("<svg/>"), QUrl::fromLocalFile("/p/a.svg"), false);
        QVERIFY(svg.startsWith(QStringLiteral("<!doctype html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n")));
        // The SVG text goes into the page unescaped, as markup to be drawn. The colours checked
        // next are those of the light appearance, since `dark` is false here.
        QVERIFY(svg.contains(QStringLiteral("<main id=\"content\"><svg/></main>")));
        QVERIFY(svg.contains(QStringLiteral("background: #FFFFFF; color: #202124;")));
        // HTML is handed back unchanged even when the dark appearance is asked for: the page keeps
        // its own style.
        QCOMPARE(CorvelPreviewHTML::makePreviewHTML(QStringLiteral("<p>x</p>"), QUrl::fromLocalFile("/p/a.htm"), true),
                 QStringLiteral("<p>x</p>"));
    }

    void escapedFallbackWithoutMarkdownIt()
    {
        QTemporaryDir empty;
        const QString saved = CorvelPreviewHTML::resourceFolder();
        // resourceFolder returns a reference to a shared setting. An empty folder there means that
        // the markdown-it script cannot be found.
        CorvelPreviewHTML::resourceFolder() = empty.path();
        const QString html = CorvelPreviewHTML::makeMarkdownPreviewHTML(QStringLiteral("<b> & x"), true);
        // Put back before the checks: a failing QVERIFY returns from the method, and the tests
        // after it would then run with the empty folder.
        CorvelPreviewHTML::resourceFolder() = saved;
        QVERIFY(html.contains(QStringLiteral("<pre>&lt;b&gt; &amp; x</pre>")));
        QVERIFY(!html.contains(QStringLiteral("<script")));
    }

    // Shows the preview of `file`, a Markdown file whose first heading is
    // "Title", and waits until its page has rendered it.
    static void showTitled(CorvelHTMLPreviewWebView& preview, QSignalSpy& rendered, const QUrl& file)
    {
        preview.resize(700, 500);
        preview.show();
        preview.setFileURL(file);
        // wait() needs a signal that comes after the call, which holds as long as the signal is
        // sent from the event loop and not from inside setFileURL.
        QVERIFY(rendered.wait(CorvelTest::scaled(kPageTimeout)));
        // The page may build its heading after the signal, so it is polled. While there is no h1
        // the expression is null, which reads as an empty string and is tried again.
        QTRY_COMPARE_WITH_TIMEOUT(pageValue(preview.webView(), QStringLiteral("document.querySelector('h1') && "
                                                                             "document.querySelector('h1').textContent"))
                                      .toString(),
                                  QStringLiteral("Title"), kPageTimeout);
    }

    void markdownRenderedInThePage()
    {
        WorkspaceFixture fixture;
        // The third item has no space after its bracket, so it is no task and must stay plain
        // text. The fenced block gives the highlighter something to colour.
        fixture.write(QStringLiteral("README.md"), "# Title\n\n- [x] done\n- [ ] open\n- [x]b plain\n\n```python\nx = 1\n```\n");
        auto model = fixture.makeModel();
        CorvelHTMLPreviewWebView preview(*model);
        QSignalSpy rendered(&preview, &CorvelHTMLPreviewWebView::rendered);
        showTitled(preview, rendered, fixture.url(QStringLiteral("README.md")));
        QVERIFY(!QTest::currentTestFailed());
        QWebEngineView* view = preview.webView();
        // Each list item becomes one string: the box's state, whether it is disabled, then the
        // text. " done" beside a ticked, disabled box gives "checked disabled: done"; an item
        // without a box starts with "plain:".
        const QVariantList boxes = pageValue(view, QStringLiteral(
            "Array.from(document.querySelectorAll('li')).map(li => { const b = li.querySelector('input'); "
            "return b ? (b.checked ? 'checked' : 'open') + (b.disabled ? ' disabled' : '') + ':' + li.textContent : 'plain:' + li.textContent; })")).toList();
        QCOMPARE(boxes, QVariantList({"checked disabled: done", "open disabled: open", "plain:[x]b plain"}));
        // Spans inside the code block appear once it has been coloured, which may be later than
        // the text.
        QTRY_VERIFY(pageValue(view, QStringLiteral("document.querySelectorAll('pre code span').length")).toInt() > 0);

        // The same key starts nothing; the other appearance renders once more.
        const int generation = preview.renderGeneration();
        preview.update();
        QCOMPARE(preview.renderGeneration(), generation);
        preview.setDark(false);
        // The number goes up within setDark itself, when a render starts, so it can be compared
        // before the signal that reports the end of that render.
        QCOMPARE(preview.renderGeneration(), generation + 1);
        QVERIFY(rendered.wait(CorvelTest::scaled(kPageTimeout)));
        // A computed style gives colours in rgb() form, so the light page's #FFFFFF reads as this
        // text.
        QTRY_COMPARE(pageValue(view, QStringLiteral("getComputedStyle(document.body).backgroundColor")).toString(),
                     QStringLiteral("rgb(255, 255, 255)"));
    }

    // The Edit menu's Select All and Copy, run as the menu bar runs them
    // with the focus in the preview: they once reached the editors only,
    // and did nothing in a preview.
    void editMenuCopiesFromThePreview()
    {
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("README.md"), "# Title\n\nSome words.\n");
        auto model = fixture.makeModel();
        CorvelHTMLPreviewWebView preview(*model);
        QSignalSpy rendered(&preview, &CorvelHTMLPreviewWebView::rendered);
        showTitled(preview, rendered, fixture.url(QStringLiteral("README.md")));
        QVERIFY(!QTest::currentTestFailed());
        QVERIFY(StandardEditsTest::focusProxyOf(preview.webView()));
        // Cleared first, so text left by an earlier test cannot satisfy the comparison below.
        QGuiApplication::clipboard()->clear();
        QVERIFY(StandardEditsTest::run({QStringLiteral("edit.selectAll"), QStringLiteral("edit.copy")},
                                       CorvelCommandContext{&preview, model.get()}));
        // The copy is carried out by the web engine's own process, so the clipboard is polled.
        // simplified() turns the line breaks between heading and paragraph into one space.
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text().simplified(), QStringLiteral("Title Some words."),
                                  kPageTimeout);
    }

    void schemeServesTheProjectFolderOnly()
    {
        WorkspaceFixture fixture;
        QTemporaryDir outside;
        WorkspaceFixture::writeAt(outside.filePath(QStringLiteral("secret.txt")), "id_rsa");
        fixture.write(QStringLiteral("docs/pic.txt"), "inside");
        // The link's own path lies inside the project while its target does not, so a check of the
        // requested path alone would let it through.
        QVERIFY(QFile::link(outside.filePath(QStringLiteral("secret.txt")), fixture.path(QStringLiteral("docs/link.txt"))));
        // The temporary folder's path may itself go through a link. The resolved form is what a
        // resolved file path can be compared with.
        const QString root = QFileInfo(fixture.projectPath()).canonicalFilePath();
        CorvelPreviewSchemeHandler& handler = CorvelPreviewSchemeHandler::shared();
        const QString host = handler.addHost(root);
        // No such file is written: the page is held by the handler and answers for this path
        // beside the files on disk.
        handler.setPage(host, QStringLiteral("/docs/index.html"), "<p>page</p>");
        // Asks the handler directly, with no web view. The result is empty for a refused path, and
        // the MIME type is not looked at here.
        const auto at = [&](const QString& path) {
            QUrl url;
            url.setScheme(QStringLiteral("corvel-preview"));
            url.setHost(host);
            url.setPath(path);
            QByteArray mime;
            return handler.resolve(url, &mime);
        };
        QCOMPARE(at(QStringLiteral("/docs/index.html")).value_or(""), QByteArray("<p>page</p>"));
        QCOMPARE(at(QStringLiteral("/docs/pic.txt")).value_or(""), QByteArray("inside"));
        QVERIFY(!at(QStringLiteral("/docs/link.txt")));
        // Climbs out of the project folder with ".." and names the outside file by the rest of its
        // path.
        QVERIFY(!at(QStringLiteral("/../") + QFileInfo(outside.path()).fileName() + QStringLiteral("/secret.txt")));
        // A folder is no file and gives nothing, not a listing.
        QVERIFY(!at(QStringLiteral("/docs")));
        handler.removeHost(host);
        // The very path that was served above is refused once its host is removed. The handler is
        // shared, so the host would otherwise stay for later tests.
        QVERIFY(!at(QStringLiteral("/docs/pic.txt")));
    }

    void previewPageCannotReadFiles()
    {
        WorkspaceFixture fixture;
        QTemporaryDir outside;
        const QString secret = outside.filePath(QStringLiteral("secret.txt"));
        WorkspaceFixture::writeAt(secret, "id_rsa");
        // The page itself reports the outcome: 'pending' until the fetch ends, the file's text if
        // it was read, 'refused' if the fetch was rejected. An unfinished fetch is thus not
        // mistaken for a refusal.
        fixture.write(QStringLiteral("index.html"),
                      QStringLiteral("<script>window.result = 'pending'; fetch('%1').then(r => r.text())"
                                     ".then(t => window.result = t, e => window.result = 'refused');</script>")
                          .arg(QUrl::fromLocalFile(secret).toString())
                          .toUtf8());
        auto model = fixture.makeModel();
        CorvelHTMLPreviewWebView preview(*model);
        preview.show();
        QSignalSpy rendered(&preview, &CorvelHTMLPreviewWebView::rendered);
        preview.setFileURL(fixture.url(QStringLiteral("index.html")));
        QVERIFY(rendered.wait(CorvelTest::scaled(kPageTimeout)));
        QTRY_COMPARE_WITH_TIMEOUT(pageValue(preview.webView(), QStringLiteral("window.result")).toString(),
                                  QStringLiteral("refused"), kPageTimeout);
        // The page's address has the preview scheme and not file:, so a file URL is foreign to it.
        QCOMPARE(preview.webView()->url().scheme(), QStringLiteral("corvel-preview"));
        // `qt` is the object through which a Qt web channel reaches a page; here there is none.
        // typeof can name an undeclared variable without throwing.
        QVERIFY(pageValue(preview.webView(), QStringLiteral("typeof qt")).toString() == QStringLiteral("undefined"));
    }

    // Qt Test runs notebookDecoding once for each row. Most refused rows spoil one detail of a
    // small notebook: the decoder takes the document whole or not at all, and a single bad cell or
    // output refuses it.
    void notebookDecoding_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("decodes");
        QTest::newRow("minimal") << QByteArray(R"({"cells":[],"nbformat":4})") << true;
        QTest::newRow("format 3 worksheets") << QByteArray(R"({"worksheets":[],"nbformat":3})") << false;
        QTest::newRow("no source") << QByteArray(R"({"cells":[{"cell_type":"code"}],"nbformat":4})") << false;
        QTest::newRow("null source") << QByteArray(R"({"cells":[{"cell_type":"code","source":null}],"nbformat":4})") << false;
        // A source may be a list, but then each item must be a string.
        QTest::newRow("number in source") << QByteArray(R"({"cells":[{"cell_type":"code","source":["a",1]}],"nbformat":4})") << false;
        QTest::newRow("object in data")
            << QByteArray(R"({"cells":[{"cell_type":"code","source":"","outputs":[{"output_type":"display_data","data":{"application/json":{"a":1}}}]}],"nbformat":4})")
            << false;
        QTest::newRow("count as text") << QByteArray(R"({"cells":[{"cell_type":"code","source":"","execution_count":"1"}],"nbformat":4})") << false;
        // The cell type is not limited to the known ones: an unfamiliar type decodes as long as
        // the cell has its source.
        QTest::newRow("other cell type") << QByteArray(R"({"cells":[{"cell_type":"heading","source":"x"}],"nbformat":4})") << true;
        QTest::newRow("output without type") << QByteArray(R"({"cells":[{"cell_type":"code","source":"","outputs":[{}]}],"nbformat":4})") << false;
        QTest::newRow("not JSON") << QByteArray("{") << false;
    }
    void notebookDecoding()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, decodes);
        QCOMPARE(CorvelNotebookDocument::decode(json).has_value(), decodes);
    }

    void notebookValues()
    {
        // A source, a stream's text and a data value may each be a list of strings. The pieces are
        // joined with nothing between them, since they carry their own line breaks: "a = 1\n" and
        // "b" give two lines.
        const auto document = CorvelNotebookDocument::decode(R"({"nbformat":4,"cells":[
            {"cell_type":"code","source":["a = 1\n","b"],"execution_count":null,"outputs":[
                {"output_type":"stream","name":"stdout","text":["x\n","y"]},
                {"output_type":"display_data","data":{"image/png":"iVBO","text/plain":["<Fig","ure>"]},"metadata":{}},
                {"output_type":"error","ename":"ValueError","evalue":"bad"}]},
            {"cell_type":"markdown","source":[]}]})");
        QVERIFY(document);
        const CorvelNotebookCell& code = document->cells.at(0);
        QCOMPARE(code.source.text, QStringLiteral("a = 1\nb"));
        // A null count is accepted and means that the cell has none, whereas a null source refuses
        // the notebook.
        QVERIFY(!code.executionCount);
        QCOMPARE(code.outputs->at(0).text->text, QStringLiteral("x\ny"));
        QCOMPARE(code.outputs->at(0).name, std::optional<QString>(QStringLiteral("stdout")));
        QCOMPARE(code.outputs->at(1).data->value(QStringLiteral("text/plain")).text, QStringLiteral("<Figure>"));
        // The error has no traceback here; its text is made from the name and the value, with a
        // colon between them.
        QCOMPARE(CorvelJupyterPreviewView::outputText(code.outputs->at(2)), std::optional<QString>(QStringLiteral("ValueError: bad")));
        // An empty list is a valid source and gives empty text.
        QCOMPARE(document->cells.at(1).source.text, QString());
        // No outputs at all is kept apart from an empty list, so code must test the optional
        // before it reads it.
        QVERIFY(!document->cells.at(1).outputs);
        QCOMPARE(CorvelJupyterPreviewView::codeCellHeaderText(std::nullopt), QStringLiteral("[ ]"));
        // Zero is a real count and is shown as such; the blank brackets stand for no count.
        QCOMPARE(CorvelJupyterPreviewView::codeCellHeaderText(0), QStringLiteral("[0]"));
    }

    void notebookByteLimit()
    {
        QTemporaryDir dir;
        const QByteArray body = R"({"cells":[],"nbformat":4})";
        // Spaces after the JSON do not change its meaning, so the body can be padded to exactly
        // the limit and still decode. The limit is inclusive: this file loads, and one more space
        // refuses it.
        QByteArray exact = body + QByteArray(CorvelJupyterPreviewView::kSizeLimit - body.size(), ' ');
        const QString fits = dir.filePath(QStringLiteral("fits.ipynb"));
        WorkspaceFixture::writeAt(fits, exact);
        QVERIFY(CorvelJupyterPreviewView::loadNotebook(QUrl::fromLocalFile(fits)));
        const QString over = dir.filePath(QStringLiteral("over.ipynb"));
        WorkspaceFixture::writeAt(over, exact + ' ');
        const auto refused = CorvelJupyterPreviewView::loadNotebook(QUrl::fromLocalFile(over));
        QVERIFY(!refused);
        QCOMPARE(refused.error().localizedDescription(), QStringLiteral("Notebook preview is limited to files of 20 MB or less."));
        // Neither a FIFO nor a link to an endless device is read.
        const QString fifo = dir.filePath(QStringLiteral("pipe.ipynb"));
        // Opening a pipe for reading waits until something writes to it, and nothing does here, so
        // a loader that simply opened it would hang this test.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QVERIFY(!CorvelJupyterPreviewView::loadNotebook(QUrl::fromLocalFile(fifo)));
        const QString zero = dir.filePath(QStringLiteral("zero.ipynb"));
        // The device reports a size of 0 and yet never ends, so comparing the reported size with
        // the limit is not enough to refuse it.
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), zero));
        QVERIFY(!CorvelJupyterPreviewView::loadNotebook(QUrl::fromLocalFile(zero)));
    }

    void renderCache()
    {
        CorvelJupyterPreviewView view(CorvelInk{CorvelThemeManager::shared().palette()});
        // A reference to the view's own cache, so its counters follow the calls made on the view
        // below.
        CorvelNotebookRenderCache& cache = view.renderCache();
        view.setDark(true);
        const CorvelHighlightedCode dark = view.highlightedCode(QStringLiteral("def f():\n    return 1"), 0);
        QCOMPARE(dark.text, QStringLiteral("def f():\n    return 1"));
        view.setDark(false);
        view.highlightedCode(QStringLiteral("def f():\n    return 1"), 0);
        view.setDark(true);
        QCOMPARE(view.highlightedCode(QStringLiteral("def f():\n    return 1"), 0), dark);
        // Dark, light and dark again are three requests but two runs: each appearance keeps its
        // own entry, and the third request is answered from the first.
        QCOMPARE(cache.highlightRuns, 2);
        QCOMPARE(cache.highlightedPython.size(), 2);

        CorvelNotebookOutput output;
        output.outputType = QStringLiteral("display_data");
        QByteArray broken = pngBase64(QSize(2000, 1000));
        // Notebooks may break base64 over several lines. White space inside the text must not
        // spoil the image.
        broken.insert(20, "\n  ");
        // The JPEG entry cannot be decoded, so an image comes out only if the PNG beside it is
        // used.
        output.data = QMap<QString, CorvelNotebookSource>{{QStringLiteral("image/png"), {QString::fromLatin1(broken)}},
                                                          {QStringLiteral("image/jpeg"), {QStringLiteral("!!")}}};
        const auto image = view.decodedImage(output, QStringLiteral("0:0"));
        QVERIFY(image);
        // Decoded at the size it is drawn, not its own.
        QCOMPARE(image->size(), QSize(760, 380));
        // The same key again: the image comes from the cache and the count of decodes stays at 1.
        view.decodedImage(output, QStringLiteral("0:0"));
        QCOMPARE(cache.imageDecodes, 1);
        // The asterisk is not a base64 character. The failed decode must leave no entry under its
        // key.
        output.data = QMap<QString, CorvelNotebookSource>{{QStringLiteral("image/png"), {QStringLiteral("iVBO*")}}};
        QVERIFY(!view.decodedImage(output, QStringLiteral("0:1")));
        QVERIFY(!cache.images.contains(QStringLiteral("0:1")));
        // A few bytes declaring 40,000 × 40,000 pixels are never decoded.
        const QByteArray bomb = WebEditorTestSupport::pngDeclaring(QSize(40000, 40000));
        output.data = QMap<QString, CorvelNotebookSource>{{QStringLiteral("image/png"), {QString::fromLatin1(bomb.toBase64())}}};
        QVERIFY(!view.decodedImage(output, QStringLiteral("0:2")));
    }

    void notebookViewReloadsAfterOutsideSave()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("n.ipynb"));
        const QByteArray first = R"({"nbformat":4,"cells":[{"cell_type":"code","source":"x","execution_count":3,"outputs":[]}]})";
        WorkspaceFixture::writeAt(path, first);
        CorvelJupyterPreviewView view(CorvelInk{CorvelThemeManager::shared().palette()});
        view.resize(800, 600);
        view.show();
        QSignalSpy loaded(&view, &CorvelJupyterPreviewView::loaded);
        // The read may end before the view awaits it (a fast worker): the
        // loaded notebook then shows at once, so only the counts are awaited.
        QCOMPARE(view.findChild<QLabel*>(QStringLiteral("notebookLoading"))->text(), QStringLiteral("Loading notebook…"));
        view.setFileURL(QUrl::fromLocalFile(path));
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 10000);
        QCOMPARE(view.document()->cells.size(), 1);
        QVERIFY(view.findChild<QWidget*>(QStringLiteral("codeCell")));
        WorkspaceFixture::writeAt(path, "not json");
        WorkspaceFixture::touch(path, 5);
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 2, 10000);
        // A reload that fails drops the old document instead of keeping it on view; the error
        // takes its place.
        QVERIFY(!view.document());
        QVERIFY(view.errorMessage());
        QCOMPARE(view.findChild<QLabel*>(QStringLiteral("notebookError"))->text(), *view.errorMessage());
        WorkspaceFixture::writeAt(path, first);
        WorkspaceFixture::touch(path, 10);
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 3, 10000);
        // An error is not final: the next readable save brings the notebook back.
        QVERIFY(view.document());
    }

    // Cards are made as they come into view, with heights the estimates
    // before them got wrong; every cell still gets its card, in order, with
    // no gap or overlap, and the end of the notebook can be reached.
    void notebookCardsAreMadeAsTheyComeIntoView()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("long.ipynb"));
        constexpr int kCells = 60;
        QJsonArray cells;
        for (int i = 0; i < kCells; ++i) {
            // Every third cell is Markdown with 0 to 32 sentences: cell 0 has its heading alone,
            // cell 3 has 24 sentences and cell 9 has 32. Such uneven heights are what a fixed
            // estimate gets wrong.
            if (i % 3 == 0) {
                cells.append(QJsonObject{{"cell_type", "markdown"},
                                         {"source", QStringLiteral("## Chapter %1\n\n%2").arg(i).arg(QStringLiteral("A long sentence to wrap. ").repeated(i % 5 * 8))}});
                continue;
            }
            // repeated() comes before arg(), which fills in every %1 at once. Cell 5 therefore has
            // two lines, both reading "cell_5 = 5".
            const QString source = QStringLiteral("cell_%1 = %1\n").repeated(1 + i % 4).arg(i);
            // The text is repeated 1 to 121 times by the same means: cell 7 has it once, cell 8
            // has it 21 times, and so the output wraps over very different heights.
            const QString output = QStringLiteral("output of cell %1 ").repeated(1 + i % 7 * 20).arg(i);
            cells.append(QJsonObject{{"cell_type", "code"}, {"execution_count", i}, {"source", source},
                                     {"outputs", QJsonArray{QJsonObject{{"output_type", "stream"}, {"name", "stdout"}, {"text", output}}}}});
        }
        writeNotebook(path, cells);
        CorvelJupyterPreviewView view(CorvelInk{CorvelThemeManager::shared().palette()});
        showLoaded(view, path, QSize(700, 500));
        QVERIFY(!QTest::currentTestFailed());
        auto* scroll = view.findChild<QScrollArea*>(QStringLiteral("notebookScroll"));
        QVERIFY(scroll);
        QWidget* column = scroll->widget();
        // Cards are told from the column's other children, such as the header, by their cellIndex
        // property. The map sorts them by cell, whatever order they were made in.
        const auto cards = [&] {
            QMap<int, QWidget*> made;
            for (QWidget* child : column->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (child->property("cellIndex").isValid()) {
                    made.insert(child->property("cellIndex").toInt(), child);
                }
            }
            return made;
        };
        // Checks each card made so far: it has the height its content needs at its present width,
        // and it stands 14 pixels below the card before it. Pairs with a card not yet made between
        // them are not compared.
        const auto checkPlaces = [&] {
            const QMap<int, QWidget*> made = cards();
            for (auto it = made.begin(); it != made.end(); ++it) {
                QWidget* card = *it;
                QVERIFY(card->isVisible());
                const int needed = card->hasHeightForWidth() ? card->heightForWidth(card->width()) : card->sizeHint().height();
                QCOMPARE(card->height(), needed);
                if (made.contains(it.key() + 1)) {
                    // QRect's bottom() is the last row inside the card, so 1 is added before the
                    // gap. A card at y 100 with height 50 has its bottom at 149, and the next one
                    // starts at 164.
                    QCOMPARE(made.value(it.key() + 1)->y(), card->geometry().bottom() + 1 + 14);
                }
            }
        };
        QVERIFY(cards().contains(0));
        // Fewer cards than cells shows that the view did not build the whole notebook at once.
        QVERIFY(cards().size() < kCells);
        checkPlaces();

        QScrollBar* bar = scroll->verticalScrollBar();
        bar->setValue(bar->maximum());
        QTRY_VERIFY(cards().contains(kCells - 1));
        QWidget* last = cards().value(kCells - 1);
        // Making the last cards changes the column's height and with it the bar's maximum. The
        // view must move the bar along, or it would stop short of the new end.
        QCOMPARE(bar->value(), bar->maximum());
        // The last card ends the column, in full view.
        QCOMPARE(last->geometry().bottom() + 1 + 18, column->height());
        // Measured in the viewport, the card's lower edge lies 18 pixels above the bottom, which
        // is the column's margin.
        QCOMPARE(last->mapTo(scroll->viewport(), QPoint(0, last->height())).y(), scroll->viewport()->height() - 18);
        QVERIFY(last->findChild<QWidget*>(QStringLiteral("codeCellSource")));
        checkPlaces();

        // Page by page from the top, every cell gets its card.
        for (bar->setValue(0); bar->value() < bar->maximum(); bar->setValue(bar->value() + bar->pageStep())) {
            checkPlaces();
        }
        // Cards stay once they are made, so after the whole way down their number equals the
        // number of cells.
        QCOMPARE(cards().size(), kCells);
        checkPlaces();
        // The first card keeps its place under the header, so corrected heights further down have
        // not shifted the start of the column.
        QCOMPARE(cards().value(0)->y(), column->findChild<QWidget*>(QStringLiteral("notebookHeader"))->geometry().bottom() + 1 + 14);
    }

    // A card's straight sides are drawn whole however long they are (each is
    // copied in runs from the corner piece's middle line): every row of its
    // left and right sides and every column of its top and bottom match the
    // first one, and the accent bar and the top edge are drawn.
    void notebookCardSidesAreWhole()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tall.ipynb"));
        QStringList paragraphs;
        for (int i = 0; i < 60; ++i) {
            paragraphs.append(QStringLiteral("Paragraph %1").arg(i));
        }
        writeNotebook(path, QJsonArray{QJsonObject{{"cell_type", "markdown"}, {"source", paragraphs.join(QStringLiteral("\n\n"))}}});
        CorvelJupyterPreviewView view(CorvelInk{CorvelThemeManager::shared().palette()});
        showLoaded(view, path, QSize(1000, 600));
        QVERIFY(!QTest::currentTestFailed());
        auto* card = view.findChild<QWidget*>(QStringLiteral("markdownCell"));
        QVERIFY(card);
        // grab() paints the whole card, including the part outside the scroll area's viewport.
        const QImage image = card->grab().toImage();
        // One image pixel must be one widget pixel, or the fixed coordinates below would fall
        // elsewhere.
        QCOMPARE(image.devicePixelRatio(), 1.0);
        // Longer and wider than one run of a side.
        QVERIFY(image.height() > 1100);
        QVERIFY(image.width() > 600);
        // The outer 8 pixels at each end belong to the corners, which differ by nature. The
        // comparisons start and stop short of them.
        constexpr int kEdge = 8;
        const int w = image.width();
        const int h = image.height();
        // A card with nothing drawn would pass the comparisons below, as its pixels are all equal.
        // So the left bar and the top edge must first be seen to hold ink.
        QVERIFY(qAlpha(image.pixel(1, h / 2)) > 0);
        QVERIFY(qAlpha(image.pixel(w / 2, 0)) > 0);
        for (int y = kEdge; y < h - kEdge; ++y) {
            // Columns from the outer edge inwards on both sides; each is compared with its own
            // pixel in row 8, the first one past the corner.
            for (const int x : {0, 1, 2, 3, kEdge - 1, w - kEdge, w - 2, w - 1}) {
                if (image.pixel(x, y) != image.pixel(x, kEdge)) {
                    QFAIL(qPrintable(QStringLiteral("side pixel (%1, %2) differs").arg(x).arg(y)));
                }
            }
        }
        // The same along the top and the bottom, each row against its own pixel in column 8.
        for (int x = kEdge; x < w - kEdge; ++x) {
            for (const int y : {0, 1, kEdge - 1, h - kEdge, h - 2, h - 1}) {
                if (image.pixel(x, y) != image.pixel(kEdge, y)) {
                    QFAIL(qPrintable(QStringLiteral("edge pixel (%1, %2) differs").arg(x).arg(y)));
                }
            }
        }
    }

    // A code card draws each run of the coloured code in its colour: line by
    // line, a run that goes on over a line break on both lines; along a line,
    // tokens apart by spaces (whose own colour nobody sees) each in theirs.
    void notebookCodeColoursFollowTheText_data()
    {
        // Each row names pieces of the source and the direction in which the drawn image is read.
        // The piece's text serves to look up its expected colour, not to check the glyphs.
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("pieces");  // in the order drawn
        QTest::addColumn<bool>("along");          // across a line rather than down the lines
        // The string runs over a line break, so "two" and "lines" share one run and must both come
        // out in its colour.
        QTest::newRow("lines") << QStringLiteral("# note\n'''two\nlines'''\n42")
                               << QStringList{QStringLiteral("# note"), QStringLiteral("two"), QStringLiteral("lines"), QStringLiteral("42")}
                               << false;
        QTest::newRow("tokens") << QStringLiteral("42    'text'    # note")
                                << QStringList{QStringLiteral("42"), QStringLiteral("'text'"), QStringLiteral("# note")} << true;
        QTest::newRow("indented") << QStringLiteral("    return    42    None")
                                  << QStringList{QStringLiteral("return"), QStringLiteral("42"), QStringLiteral("None")} << true;
    }
    void notebookCodeColoursFollowTheText()
    {
        QFETCH(QString, source);
        QFETCH(QStringList, pieces);
        QFETCH(bool, along);
        QTemporaryDir dir;
        CorvelJupyterPreviewView view(CorvelInk{CorvelThemeManager::shared().palette()});
        QWidget* code = showCodeCell(view, dir, source);
        QVERIFY(code);
        // The same source as in the cell, so the runs looked up here are those that the card
        // should draw.
        const CorvelHighlightedCode coloured = view.highlightedCode(source, 0);
        // A run covers its start but not the position at its end. An offset in no run gives an
        // invalid colour.
        const auto colourAt = [&](qsizetype offset) {
            for (const CorvelHighlightedCode::Run& run : coloured.runs) {
                if (offset >= run.start && offset < run.start + run.length) {
                    return run.colour;
                }
            }
            return QColor();
        };
        QList<QColor> expected;
        // The candidates for the nearest-colour search below; two pieces of the same colour need
        // one entry.
        QList<QColor> colours;  // each once
        for (const QString& piece : std::as_const(pieces)) {
            // indexOf finds the first occurrence, so a piece in the data must not appear earlier
            // in its source as part of something else.
            expected.append(colourAt(source.indexOf(piece)));
            if (!colours.contains(expected.last())) {
                colours.append(expected.last());
            }
        }
        // Along a line neighbours differ, so each piece is told from the next.
        for (qsizetype i = 1; along && i < expected.size(); ++i) {
            QVERIFY(expected[i] != expected[i - 1]);
        }

        const QImage image = code->grab().toImage();
        // The corner pixel carries no text, so it gives the background that ink is measured
        // against.
        const QColor paper = image.pixelColor(0, 0);
        // The sum of the differences in red, green, blue and alpha, from 0 for equal colours to
        // 1020 at most.
        const auto distance = [](const QColor& a, const QColor& b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) +
                   std::abs(a.alpha() - b.alpha());
        };
        // A colour as drawn over the paper (the comments' is translucent).
        const auto over = [&](const QColor& colour) {
            const qreal a = colour.alphaF();
            const qreal p = paper.alphaF() * (1 - a);
            const qreal alpha = a + p;
            const auto mix = [&](qreal c, qreal under) { return alpha > 0 ? (c * a + under * p) / alpha : 0; };
            return QColor::fromRgbF(mix(colour.redF(), paper.redF()), mix(colour.greenF(), paper.greenF()),
                                    mix(colour.blueF(), paper.blueF()), alpha);
        };
        // The inked bands of rows (or of columns); each band's most inked
        // pixel is nearest its piece's colour. Along a line the glyphs of one
        // piece make several bands of its colour, counted once.
        const int bands = along ? image.width() : image.height();
        const int across = along ? image.height() : image.width();
        QList<QColor> drawn;
        int inkiest = 0;
        QColor strongest;
        // Goes one step past the last band. That extra band has no pixels and no ink, so it closes
        // a piece that reaches the edge of the image.
        for (int band = 0; band <= bands; ++band) {
            int bandInk = 0;
            for (int i = 0; band < bands && i < across; ++i) {
                const QColor pixel = along ? image.pixelColor(band, i) : image.pixelColor(i, band);
                const int ink = distance(pixel, paper);
                bandInk = std::max(bandInk, ink);
                // The edges of glyphs are blended with the paper. The pixel farthest from the
                // paper is the least blended and the best sample of the colour; it is kept across
                // all rows of one piece.
                if (ink > inkiest) {
                    inkiest = ink;
                    strongest = pixel;
                }
            }
            // A band below 60 counts as a gap. It ends a piece if ink was seen since the last gap;
            // further empty bands add nothing, because inkiest is back at 0.
            if (bandInk < 60 && inkiest >= 60) {
                const QColor nearest = *std::min_element(colours.begin(), colours.end(), [&](const QColor& a, const QColor& b) {
                    // The sample is a drawn pixel, so each candidate is compared as it looks over
                    // the paper, not as it was specified.
                    return distance(over(a), strongest) < distance(over(b), strongest);
                });
                // "42" read along the line gives one band per digit, both of one colour, and is
                // entered once. Read downwards, each line is entered even if its colour repeats.
                if (!along || drawn.isEmpty() || drawn.last() != nearest) {
                    drawn.append(nearest);
                }
                inkiest = 0;
            }
        }
        QCOMPARE(drawn, expected);
    }

    // A code line wider than the card is never wrapped: the code is moved
    // sideways by a sideways wheel, as far as its end and no further.
    void notebookLongCodeLineScrollsSideways()
    {
        QTemporaryDir dir;
        // The line comes to 552 characters, while the view is 500 pixels wide.
        const QString line = QStringLiteral("values = [") + QStringLiteral("1234567, ").repeated(60) + QStringLiteral("0]");
        CorvelJupyterPreviewView view(CorvelInk{CorvelThemeManager::shared().palette()});
        QWidget* code = showCodeCell(view, dir, line);
        QVERIFY(code);
        // The parent is the window on to the code: the code widget keeps its full width and is
        // moved inside it, so its x is 0 at the start and negative after scrolling.
        QWidget* pan = code->parentWidget();
        // One line, as tall as the short cell, far wider than the card.
        QCOMPARE(code->height(), pan->height());
        QVERIFY(code->width() > 3 * pan->width());
        QCOMPARE(code->x(), 0);
        const auto wheel = [&](int dx) {
            // The pixel delta is dx and the angle delta twice that. A code position of -120 after
            // a wheel of -120 shows that the pixel delta was the one followed.
            QWheelEvent event(QPointF(10, 10), pan->mapToGlobal(QPointF(10, 10)), QPoint(dx, 0), QPoint(dx * 2, 0), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(pan, &event);
            return event.isAccepted();
        };
        QVERIFY(wheel(-120));
        QCOMPARE(code->x(), -120);
        QVERIFY(wheel(100000 * -1));
        // At the far end the code's right edge meets the parent's right edge. A parent 400 wide
        // and code 4000 wide would give -3600, however large the wheel's step.
        QCOMPARE(code->x(), pan->width() - code->width());
        QVERIFY(wheel(100000));
        QCOMPARE(code->x(), 0);
        // An up-and-down wheel is left to the notebook.
        QWheelEvent vertical(QPointF(10, 10), pan->mapToGlobal(QPointF(10, 10)), QPoint(0, -120), QPoint(0, -120), Qt::NoButton,
                             Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(pan, &vertical);
        // An event that is not accepted goes on to the widgets around it, so turning the wheel
        // over a code cell still scrolls the notebook.
        QVERIFY(!vertical.isAccepted());
        QCOMPARE(code->x(), 0);
    }

    // A markdown cell is rendered with nothing fetched: an image naming a
    // local file is not read (a pipe would stop the window); its text can be
    // selected and copied.
    void notebookMarkdownFetchesNothingAndCopies()
    {
        QTemporaryDir dir;
        const QString fifo = dir.filePath(QStringLiteral("picture.png"));
        // A pipe makes any read noticeable: opening it would wait for a writer that never comes,
        // and the test would hang instead of passing by chance.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const QString path = dir.filePath(QStringLiteral("m.ipynb"));
        const QString markdown = QStringLiteral("Alpha beta\n\n![picture](%1)\n").arg(QUrl::fromLocalFile(fifo).toString());
        writeNotebook(path, QJsonArray{QJsonObject{{"cell_type", "markdown"}, {"source", markdown}}});
        CorvelJupyterPreviewView view(CorvelInk{CorvelThemeManager::shared().palette()});
        showLoaded(view, path, QSize(600, 400));
        QVERIFY(!QTest::currentTestFailed());
        auto* text = view.findChild<QWidget*>(QStringLiteral("notebookMarkdown"));
        QVERIFY(text);
        // Laying the text out and painting it would wait on the pipe for ever.
        view.grab();
        QGuiApplication::clipboard()->clear();
        // A double click selects the word under the pointer. The point must fall within "Alpha",
        // the first word, just inside the text's inset of 12 pixels.
        QTest::mouseDClick(text, Qt::LeftButton, {}, QPoint(12 + 8, 12 + 6));
        QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
        // One word and not the whole cell, so the copy follows the selection.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Alpha"));
    }
};

CORVEL_TEST_CLASS(TestPreviews)
#include "tst_previews.moc"
