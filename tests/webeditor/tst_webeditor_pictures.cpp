// A picture of the light Markdown preview for the documentation, made when
// CORVEL_WEBEDITOR_PICTURES names a folder (skipped otherwise); the editor
// and the other views are drawn until they settle, their pictures in docs/
// being the end-to-end suite's, of the real window.
#include "CorvelTest.h"
#include "CorvelTestPixels.h"
#include "WorkspaceTestSupport.h"

#include "CorvelACEKeyRoutingWebView.h"
#include "CorvelACEWebView.h"
#include "CorvelBundle.h"
#include "CorvelHTMLPreview.h"
#include "CorvelImageView.h"
#include "CorvelJupyterPreviewView.h"
#include "CorvelThemeManager.h"
#include "CorvelWebViewHelpers.h"
#include "QelACERecords.h"
#include "QelUrlUtility.h"

#include <QBuffer>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <QCoro/QCoroTask>

namespace {

// Milliseconds allowed for a web page to load or answer. Signal waits pass it through
// CorvelTest::scaled, while the QTRY macros take it as it is.
constexpr int kPageTimeout = 60000;

// An unset variable and an empty one both give an empty string, which init() takes as the sign to
// skip.
QString pictureFolder()
{
    return qEnvironmentVariable("CORVEL_WEBEDITOR_PICTURES");
}

// The view drawn and stopped changing, for a state whose picture in docs/
// the end-to-end suite takes of the real window.
QImage settled(QWidget* widget, const QString& name)
{
    // A null image is how steadyGrab reports that the widget did not hold still. It is passed on
    // after the warning, so each caller has to check it. The name serves the warning only.
    const QImage shot = steadyGrab(widget);
    if (shot.isNull()) {
        qWarning("%s never settled", qPrintable(name));
    }
    return shot;
}

// Saved once the view has drawn and stopped changing.
void save(QWidget* widget, const QString& name)
{
    QDir().mkpath(pictureFolder());
    const QImage shot = settled(widget, name);
    // QVERIFY returns from this helper alone: the test is marked as failed, but the calling test
    // function carries on after save().
    QVERIFY(!shot.isNull());
    QVERIFY(shot.save(pictureFolder() + u'/' + name));
}

// Runs a script in the page and blocks until its answer is back, with the event loop still
// turning. Without an answer the result is an invalid QVariant, whose toInt() is 0, so a polling
// caller simply tries again.
QVariant pageValue(QWebEngineView* view, const QString& source)
{
    const auto result = QCoro::waitFor(wk_run_editor_js(view, source));
    // There are two layers to unwrap, and either may be empty, so both are tested before the value
    // is read.
    return result && *result ? **result : QVariant();
}

// Draws a bar chart without any file on disk and returns it as PNG in base64, the form a notebook
// stores its images in. The image view test decodes the same text back to bytes.
QString pngBase64(const QSize& size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(QColor(17, 22, 25));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 12; ++i) {
        painter.setBrush(QColor::fromHsv(i * 30, 160, 230));
        painter.setPen(Qt::NoPen);
        // The remainder varies the heights but bounds them: bar 4 gives 20 + 148 = 168, bar 5
        // gives 20 + 185 % 150 = 55. In a 200 pixel high image the tallest bar starts at y = 200 -
        // 20 - 168 = 12.
        const int h = 20 + (i * 37) % 150;
        // Bars start 38 pixels apart and are 28 wide, so the last runs from 438 to 466 and fits a
        // width of 480. A narrower image would cut bars off.
        painter.drawRect(20 + i * 38, size.height() - 20 - h, 28, h);
    }
    // The painter must let go of the image before it is saved.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

}  // namespace

// Each test writes its own sample files, shows a view, waits for the view's signal that the
// content has arrived, and then grabs the widget until the picture stops changing. Signal spies
// are created before the call that triggers the load, since a signal sent earlier would be missed
// and the wait would run out. Only the light Markdown preview is written to the folder; for the
// other views a steady picture is the whole check.
class TestWebEditorPictures : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        // init() runs before each test function, so without a folder all of them are skipped,
        // including those that save nothing.
        if (pictureFolder().isEmpty()) {
            QSKIP("CORVEL_WEBEDITOR_PICTURES names no folder");
        }
        // As the application: every window dark.
        CorvelThemeManager::applyDarkAppearance();
    }

    void editorWithMarksAndHover()
    {
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("greet.py"),
                      "def greet(name: str) -> str:\n"
                      "    \"\"\"Say hello.\"\"\"\n"
                      "    message = f\"Hello, {name}!\"\n"
                      "    return message\n\n\n"
                      "for person in [\"Ada\", \"Grace\"]:\n"
                      "    print(greet(person))\n");
        auto model = fixture.makeModel();
        // The page's location is a static, set before the editor is constructed.
        QelUrlUtility::aceURL = QUrl::fromLocalFile(CorvelBundle::resourceDirectory() + QStringLiteral("/ace"));
        QMainWindow window;
        window.resize(900, 420);
        // The window takes ownership of the editor. It is declared after the fixture and the
        // model, so it is destroyed, editor included, before the model the editor was given.
        auto* editor = new CorvelACEWebView(*model);
        window.setCentralWidget(editor);
        window.show();
        // The page has to be ready before a file is opened in it.
        QTRY_VERIFY_WITH_TIMEOUT(editor->coordinator()->documentReady(), kPageTimeout);
        QSignalSpy sessions(editor->coordinator(), &CorvelACEWebViewCoordinator::sessionStarted);
        const QUrl file = fixture.url(QStringLiteral("greet.py"));
        model->openFile(file);
        QVERIFY(sessions.wait(CorvelTest::scaled(kPageTimeout)));
        editor->coordinator()->updateBreakpointLines({3, 8});
        editor->coordinator()->updateDebugLocation(CorvelDebugLocation{file, 3});
        // Ace counts lines from 1 and columns from 0, so (8, 10) is the start of greet in "
        // print(greet(person))".
        pageValue(editor->webView(), QStringLiteral("ace.edit('editor').gotoLine(8, 10)"));
        // Base64 keeps the line breaks in the hover text from breaking the quoted script argument.
        pageValue(editor->webView(), QStringLiteral("main.show_project_hover('%1')")
                                         .arg(QelACE::toBase64(QStringLiteral("greet(name: str) -> str\n\nSay hello."))));
        // The mark is looked up in the page itself and polled, because the picture is worth taking
        // only once the line is really drawn.
        QTRY_VERIFY_WITH_TIMEOUT(pageValue(editor->webView(), QStringLiteral("document.querySelectorAll('.corvel-debug-line').length")).toInt() > 0,
                                 kPageTimeout);
        QVERIFY(!settled(&window, QStringLiteral("the editor")).isNull());

        CorvelHelperRecords::LanguageDefinition first{file.toLocalFile(), QStringLiteral("greet.py"), 1, 5};
        CorvelHelperRecords::LanguageDefinition second{file.toLocalFile(), QStringLiteral("greet.py"), 8, 11};
        QCoro::waitFor(editor->coordinator()->showReferences({first, second}));
        // Checked first because the next line grabs the popup through this pointer.
        QVERIFY(editor->coordinator()->referencesPopover());
        QVERIFY(!settled(editor->coordinator()->referencesPopover(), QStringLiteral("the references popup")).isNull());
    }

    void markdownAndSvg()
    {
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("README.md"),
                      "# Greeter\n\nA *tiny* project.\n\n- [x] say hello\n- [ ] say goodbye\n\n"
                      "> Quoted advice.\n\n```python\ndef greet(name):\n    return f\"Hello, {name}!\"\n```\n\n"
                      "| name | greeting |\n|---|---|\n| Ada | Hello |\n");
        fixture.write(QStringLiteral("logo.svg"),
                      "<svg xmlns='http://www.w3.org/2000/svg' width='240' height='160'>"
                      "<rect width='240' height='160' rx='18' fill='#1d2527'/>"
                      "<circle cx='80' cy='80' r='46' fill='#FABA33'/><circle cx='160' cy='80' r='46' fill='#2997ff' "
                      "fill-opacity='.8'/></svg>");
        auto model = fixture.makeModel();
        // Each appearance gets a new preview, with dark or light set before the file is loaded, so
        // nothing carries over from the other pass.
        for (bool dark : {true, false}) {
            CorvelHTMLPreviewWebView preview(*model);
            preview.resize(700, 560);
            preview.setDark(dark);
            preview.show();
            QSignalSpy rendered(&preview, &CorvelHTMLPreviewWebView::rendered);
            preview.setFileURL(fixture.url(QStringLiteral("README.md")));
            QVERIFY(rendered.wait(CorvelTest::scaled(kPageTimeout)));
            if (dark) {
                QVERIFY(!settled(&preview, QStringLiteral("the dark Markdown preview")).isNull());
            } else {
                save(&preview, QStringLiteral("preview-markdown-light.png"));
            }
        }
        CorvelHTMLPreviewWebView svg(*model);
        svg.resize(500, 320);
        svg.show();
        QSignalSpy rendered(&svg, &CorvelHTMLPreviewWebView::rendered);
        svg.setFileURL(fixture.url(QStringLiteral("logo.svg")));
        QVERIFY(rendered.wait(CorvelTest::scaled(kPageTimeout)));
        QVERIFY(!settled(&svg, QStringLiteral("the SVG preview")).isNull());
    }

    void notebookAndImage()
    {
        QTemporaryDir dir;
        const QString notebook = dir.filePath(QStringLiteral("analysis.ipynb"));
        // The cells cover a text stream, an image and an error as outputs, and source given both
        // as a list of lines and as one string. The %1 is filled with the PNG; base64 has no
        // percent sign, so it cannot add a marker.
        const QString json =
            QString::fromUtf8(
                "{\"nbformat\":4,\"nbformat_minor\":5,\"cells\":[\n"
                "{\"cell_type\":\"markdown\",\"source\":[\"# Sales analysis\\n\",\"A **short** look at the numbers.\\n\"]},\n"
                "{\"cell_type\":\"code\",\"execution_count\":1,\"source\":[\"import math\\n\",\"values = [math.sqrt(n) for n in range(5)]\\n\",\"print(values)\"],\n"
                " \"outputs\":[{\"output_type\":\"stream\",\"name\":\"stdout\",\"text\":[\"[0.0, 1.0, 1.41, 1.73, 2.0]\\n\"]}]},\n"
                "{\"cell_type\":\"code\",\"execution_count\":2,\"source\":\"plot(values)\",\"outputs\":[{\"output_type\":\"display_data\",\"data\":{\"image/png\":\"%1\",\"text/plain\":[\"<Figure size 480x200>\"]},\"metadata\":{}}]},\n"
                "{\"cell_type\":\"code\",\"execution_count\":3,\"source\":\"1 / 0\",\"outputs\":[{\"output_type\":\"error\",\"ename\":\"ZeroDivisionError\",\"evalue\":\"division by zero\",\"traceback\":[\"Traceback (most recent call last):\",\"  Cell In[3], line 1\",\"ZeroDivisionError: division by zero\"]}]}\n"
                "]}")
                .arg(pngBase64(QSize(480, 200)));
        WorkspaceFixture::writeAt(notebook, json.toUtf8());
        CorvelJupyterPreviewView view(CorvelInk{CorvelThemeManager::shared().palette()});
        view.resize(820, 900);
        view.show();
        QSignalSpy loaded(&view, &CorvelJupyterPreviewView::loaded);
        view.setFileURL(QUrl::fromLocalFile(notebook));
        QVERIFY(loaded.wait(CorvelTest::scaled(10000)));
        QVERIFY(view.document());
        QVERIFY(!settled(&view, QStringLiteral("the notebook preview")).isNull());

        const QString image = dir.filePath(QStringLiteral("chart.png"));
        WorkspaceFixture::writeAt(image, QByteArray::fromBase64(pngBase64(QSize(480, 200)).toLatin1()));
        CorvelImageView imageView;
        imageView.resize(640, 360);
        QPalette dark = imageView.palette();
        dark.setColor(QPalette::Window, CorvelThemeManager::shared().palette().canvas);
        // A plain widget paints its Window colour only with autoFillBackground on, so the palette
        // and the flag below go together.
        imageView.setPalette(dark);
        imageView.setAutoFillBackground(true);
        imageView.show();
        QSignalSpy shown(&imageView, &CorvelImageView::imageLoaded);
        imageView.setFileURL(QUrl::fromLocalFile(image));
        QVERIFY(shown.wait(CorvelTest::scaled(10000)));
        // The picture's label is laid out on a later turn of the event loop.
        auto* picture = imageView.findChild<QLabel*>(QStringLiteral("imagePicture"));
        QVERIFY(picture);
        // The view is 640 by 360, larger than the image, so the label is expected at the image's
        // own 480 by 200.
        QTRY_COMPARE(picture->size(), QSize(480, 200));
        QVERIFY(!settled(&imageView, QStringLiteral("the image view")).isNull());
    }
};

CORVEL_TEST_CLASS(TestWebEditorPictures)
#include "tst_webeditor_pictures.moc"
