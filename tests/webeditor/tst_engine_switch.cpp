// The editor-engine choice: every dirty window saved first, a failing save
// keeping the engine, and a project window rebuilding its editor column.
#include "CorvelTest.h"
#include "WorkspaceTestSupport.h"

#include "CorvelACEWebView.h"
#include "CorvelBundle.h"
#include "CorvelEditorBridgeError.h"
#include "CorvelEditorEngineManager.h"
#include "CorvelEditorColumnContent.h"
#include "CorvelEditorEngineSwitch.h"
#include "CorvelHTMLPreview.h"
#include "CorvelImageView.h"
#include "CorvelWebViewHelpers.h"
#include "CorvelWebEditorViews.h"
#include "CorvelWorkspaceViewFactories.h"
#include "WebEditorTestSupport.h"
#include "CorvelNativeCodeTextView.h"
#include "CorvelNativeTextEditor.h"
#include "CorvelWorkspaceRegistry.h"
#include "CorvelWorkspaceWindow.h"

#include <QSignalSpy>
#include <QTest>

// Switches the editor engine while files are open, then checks what reached the disk, the shared
// engine manager and the stored default. The first class starts each test on the ace engine with
// no stored choice; its tests call select(), which finishes later, and poll isSwitching() before
// looking at results. The second class opens a project window with either engine through
// openWindow() and checks what appears beside or in place of the editor. Both classes change
// process-wide state, so each cleanup() sets the engine back to native for the tests that follow.
class TestEngineSwitch : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        CorvelEditorEngineManager::shared().setSelectedEngine(CorvelEditorEngine::ace);
        // A completed switch leaves "native" stored, while failingSaveKeepsTheEngine() expects no
        // stored value at all, so the key has to go before each test.
        CorvelUserDefaults::standard().remove(CorvelEditorEngineSwitch::kDefaultsKey);
    }
    void cleanup() { CorvelEditorEngineManager::shared().setSelectedEngine(CorvelEditorEngine::native); }

    // Each file has one text on disk and another in its editor ("a = 1" against "a = 2"), so the
    // bytes read back at the end show whether that window was saved.
    void savesEveryDirtyWindowThenSwitches()
    {
        WorkspaceFixture fixture;
        ShownFile first = showFile(fixture, QStringLiteral("a.py"), "a = 1\n", QStringLiteral("a = 2\n"));
        ShownFile second = showFile(fixture, QStringLiteral("b.py"), "b = 1\n", QStringLiteral("b = 2\n"));
        // select() takes no model, so both windows are made known through the shared registry
        // before the switch starts.
        CorvelWorkspaceRegistry::shared().activate(first.model.get());
        CorvelWorkspaceRegistry::shared().activate(second.model.get());
        QVERIFY(first.model->isDirty());
        QVERIFY(second.model->isDirty());
        // The spy is attached before select(), so its count covers the whole switch from start to
        // end.
        QSignalSpy changed(&CorvelEditorEngineManager::shared(), &CorvelEditorEngineManager::selectedEngineChanged);
        CorvelEditorEngineSwitch& engines = CorvelEditorEngineSwitch::shared();
        engines.select(CorvelEditorEngine::native);
        // Must hold straight after select() returns: the saves are still running, and only then
        // does the next call count as a request made during a switch.
        QVERIFY(engines.isSwitching());
        // A request meanwhile is dropped, even one going back.
        engines.select(CorvelEditorEngine::ace);
        // The saves and the switch finish on the event loop, so the files and the engine are
        // looked at only after this wait.
        QTRY_VERIFY_WITH_TIMEOUT(!engines.isSwitching(), 10000);
        QCOMPARE(fixture.read(QStringLiteral("a.py")), QByteArray("a = 2\n"));
        QCOMPARE(fixture.read(QStringLiteral("b.py")), QByteArray("b = 2\n"));
        // One signal, for native. Had the ace request been queued instead of dropped, there would
        // be a second signal and the engine compared below would be ace.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(CorvelEditorEngineManager::shared().selectedEngine(), CorvelEditorEngine::native);
        QCOMPARE(CorvelUserDefaults::standard().string(CorvelEditorEngineSwitch::kDefaultsKey),
                 std::optional<QString>(QStringLiteral("native")));
    }

    void failingSaveKeepsTheEngine()
    {
        WorkspaceFixture fixture;
        ShownFile first = showFile(fixture, QStringLiteral("a.py"), "a = 1\n", QStringLiteral("a = 2\n"));
        ShownFile second = showFile(fixture, QStringLiteral("b.py"), "b = 1\n", QStringLiteral("b = 2\n"));
        CorvelWorkspaceRegistry::shared().activate(first.model.get());
        CorvelWorkspaceRegistry::shared().activate(second.model.get());
        // The second window's editor cannot hand over its text: its save fails.
        second.editor->contentError = CorvelEditorBridgeError(CorvelEditorBridgeError::Kind::editorUnavailable).toCorvelError();
        // The error is planted after showFile() has made the window dirty and before select()
        // starts, so it hits the save made by the switch.
        CorvelEditorEngineSwitch& engines = CorvelEditorEngineSwitch::shared();
        engines.select(CorvelEditorEngine::native);
        QTRY_VERIFY_WITH_TIMEOUT(!engines.isSwitching(), 10000);
        // The save that worked is kept: one failing window stops the change of engine but does not
        // undo what was already written for the other.
        QCOMPARE(fixture.read(QStringLiteral("a.py")), QByteArray("a = 2\n"));
        QCOMPARE(fixture.read(QStringLiteral("b.py")), QByteArray("b = 1\n"));
        // The unsaved text is still marked as such, so the user can try again. Together with the
        // old bytes of b.py this shows that nothing was lost or half written.
        QVERIFY(second.model->isDirty());
        QCOMPARE(CorvelEditorEngineManager::shared().selectedEngine(), CorvelEditorEngine::ace);
        // init() removed the key, so any value here would have been written by the failed switch
        // and would outlive the session.
        QVERIFY(!CorvelUserDefaults::standard().string(CorvelEditorEngineSwitch::kDefaultsKey));
    }

    void windowRebuildsItsEditorColumn()
    {
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("a.py"), "a = 1\n");
        // Set before the window is made, because the window builds its web editor, which loads the
        // page from this URL, while it is constructed.
        QelUrlUtility::aceURL = QUrl::fromLocalFile(CorvelBundle::resourceDirectory() + QStringLiteral("/ace"));
        CorvelWorkspaceWindow window(fixture.projectURL());
        window.show();
        // The two accessors exclude each other: exactly one of webEditor() and editor() is
        // non-null, and the pair swaps after the switch below.
        QVERIFY(window.webEditor());
        QVERIFY(!window.editor());
        QCOMPARE(window.model().editorBridge().activeEngine(), CorvelEditorEngine::ace);
        window.model().openFile(fixture.url(QStringLiteral("a.py")));
        // The file must be selected before the switch begins, since the rebuilt column is expected
        // to show it without another openFile().
        QTRY_COMPARE(window.model().selectedFileURL(), std::optional(fixture.url(QStringLiteral("a.py"))));
        CorvelEditorEngineSwitch::shared().select(CorvelEditorEngine::native);
        QTRY_VERIFY_WITH_TIMEOUT(!CorvelEditorEngineSwitch::shared().isSwitching(), 10000);
        QVERIFY(window.editor());
        QVERIFY(!window.webEditor());
        QCOMPARE(window.model().editorBridge().activeEngine(), CorvelEditorEngine::native);
        // Searches the widget tree as well as asking the accessor, so the new editor is known to
        // sit inside this window.
        QVERIFY(window.findChild<CorvelNativeTextEditor*>());
        // The old web view may outlive the switch by some turns of the event loop, so its removal
        // is polled, while the accessors above must be right at once.
        QTRY_VERIFY(!window.findChild<CorvelACEWebView*>());
        // The open file shows in the new editor at once, no other tab chosen.
        QTRY_COMPARE(window.editor()->textView()->toPlainText(), QStringLiteral("a = 1\n"));
        QVERIFY(window.editor()->isVisible());
        window.closeWithoutAsking();
    }

    // The page holds a document whole: a file too large for that is paged by
    // the native editor, for that file only, the engine setting unchanged.
    void largeFileFallsBackToTheNativeEditor()
    {
        // init() chose ace, so this window starts with the web editor; the test then follows one
        // file that the page cannot take and one that it can.
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("a.py"), "a = 1\n");
        const QString large = fixture.path(QStringLiteral("large.log"));
        {
            // The inner block closes the file, and so flushes it, before the window opens it.
            QFile file(large);
            QVERIFY(file.open(QIODevice::WriteOnly));
            const QByteArray chunk = QByteArray("0123456789 large file line\n").repeated(4096);
            // The loop runs while the count is at or below the threshold, so the file ends
            // strictly above it, by at most one chunk. A chunk is 27 bytes times 4096, that is
            // 110592 bytes.
            for (qint64 written = 0; written <= CorvelNativeWorkspaceModel::largeFileThreshold; written += chunk.size()) {
                QCOMPARE(file.write(chunk), chunk.size());
            }
        }
        QelUrlUtility::aceURL = QUrl::fromLocalFile(CorvelBundle::resourceDirectory() + QStringLiteral("/ace"));
        CorvelWorkspaceWindow window(fixture.projectURL());
        window.show();
        auto* web = qobject_cast<CorvelACEWebView*>(window.webEditor());
        QVERIFY(web);
        auto* column = window.findChild<CorvelEditorColumnContent*>();
        QVERIFY(column);
        CorvelNativeWorkspaceModel& model = window.model();
        // Without this wait, the later count of zero sessions could merely mean that the page had
        // not finished loading.
        QVERIFY(CorvelTest::waitFor([&] { return web->coordinator()->documentReady(); }, 60000));
        QSignalSpy sessions(web->coordinator(), &CorvelACEWebViewCoordinator::sessionStarted);

        model.openFile(QUrl::fromLocalFile(large));
        // The paging editor is made only once a large file is opened, so the pointer is fetched
        // after this poll succeeds.
        QTRY_VERIFY(column->largeFileEditor());
        CorvelNativeTextEditor* paging = column->largeFileEditor();
        // The bridge follows the editor that holds the current file, so it reports native here
        // although the manager's setting, checked further down, is still ace.
        QCOMPARE(model.editorBridge().activeEngine(), CorvelEditorEngine::native);
        QTRY_VERIFY(paging->isVisible());
        // The web view is hidden, not destroyed. The last part of the test needs the same view to
        // come back.
        QVERIFY(!web->isVisible());
        QVERIFY(column->largeFileBar()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(paging->textView()->toPlainText().startsWith(QStringLiteral("0123456789 large file line\n")),
                                 30000);
        // Page information arrives separately from the text, so it gets a wait of its own before
        // the error message is checked.
        QTRY_VERIFY_WITH_TIMEOUT(model.documents().largeFilePageInfo.has_value(), 30000);
        QVERIFY(!model.errorMessage());
        // The page never started a session for it.
        QCOMPARE(sessions.size(), 0);
        QCOMPARE(CorvelEditorEngineManager::shared().selectedEngine(), CorvelEditorEngine::ace);
        // The same widget as before, which shows that the column was not rebuilt as it is for a
        // real engine switch.
        QCOMPARE(window.webEditor(), static_cast<QWidget*>(web));

        // A small file goes back to the page.
        model.openFile(fixture.url(QStringLiteral("a.py")));
        // This is the first session the spy sees; its first argument is the URL of the file that
        // the page took over.
        QVERIFY(sessions.wait(CorvelTest::scaled(60000)));
        QCOMPARE(sessions.last().at(0).toUrl(), fixture.url(QStringLiteral("a.py")));
        // Leaving the large file undoes the whole fallback: the paging editor is gone, the bar is
        // hidden and the bridge reports ace again.
        QVERIFY(!column->largeFileEditor());
        QCOMPARE(model.editorBridge().activeEngine(), CorvelEditorEngine::ace);
        QVERIFY(web->isVisible());
        QVERIFY(!column->largeFileBar()->isVisible());
        // Asked through the bridge and not through the web view, so this also proves that requests
        // for text are routed to the page again.
        const auto text = QCoro::waitFor(model.editorBridge().editorText());
        QCOMPARE(text.value_or(QString()), QStringLiteral("a = 1\n"));
        window.closeWithoutAsking();
    }
};

namespace {

// Rows shared by the data functions below, so each test runs once with the page and once with the
// native editor.
void addEngineRows()
{
    QTest::addColumn<bool>("web");
    QTest::newRow("web editor") << true;
    QTest::newRow("native editor") << false;
}

// A shown project window of `fixture`'s project with the web or the native
// editor, its page (for the web editor) ready.
std::unique_ptr<CorvelWorkspaceWindow> openWindow(WorkspaceFixture& fixture, bool web)
{
    QelUrlUtility::aceURL = QUrl::fromLocalFile(CorvelBundle::resourceDirectory() + QStringLiteral("/ace"));
    // The engine has to be chosen before the window is constructed, because the window picks its
    // editor then.
    CorvelEditorEngineManager::shared().setSelectedEngine(web ? CorvelEditorEngine::ace : CorvelEditorEngine::native);
    auto window = std::make_unique<CorvelWorkspaceWindow>(fixture.projectURL());
    window->resize(1200, 700);
    window->show();
    // Only the page loads in the background; the native editor is usable at once. The cast relies
    // on the engine set above, which makes webEditor() a CorvelACEWebView.
    if (web && !QTest::qWaitFor([&] { return qobject_cast<CorvelACEWebView*>(window->webEditor())->coordinator()->documentReady(); }, 60000)) {
        // A helper function cannot fail the test by itself, so it warns and still returns the
        // window; the caller's own checks then time out.
        qWarning("the editor page did not load");
    }
    return window;
}

}  // namespace

// What a project window shows beside or instead of its editor, with either
// engine: an image's view, and the preview of the selected file.
class TestEditorColumnViews : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        // Both hooks are copied before install() replaces them. In the other order cleanup() would
        // put back the replacements.
        m_factories = CorvelWorkspaceViewFactories::installed();
        m_intelligence = CorvelACEWebViewCoordinator::languageIntelligence();
        CorvelWebEditorViews::install();
    }
    void cleanup()
    {
        // installed() and languageIntelligence() return references to process-wide values, so
        // assigning to them restores the hooks for later test classes.
        CorvelWorkspaceViewFactories::installed() = m_factories;
        CorvelACEWebViewCoordinator::languageIntelligence() = m_intelligence;
        CorvelEditorEngineManager::shared().setSelectedEngine(CorvelEditorEngine::native);
    }

    // An image opened in the window: its view shows it, and the editor does
    // not try to read it as text (which failed with an alert).
    void noTextSessionForAnImage_data() { addEngineRows(); }
    void noTextSessionForAnImage()
    {
        QFETCH(bool, web);
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("a.py"), "a = 1\n");
        fixture.write(QStringLiteral("photo.png"), WebEditorTestSupport::png(QSize(64, 48)));
        const auto shown = openWindow(fixture, web);
        CorvelWorkspaceWindow& window = *shown;
        CorvelNativeWorkspaceModel& model = window.model();
        // Confirms that the window was built with the row's engine before the test branches on it.
        QCOMPARE(bool(window.webEditor()), web);
        // Reads the text from wherever it is really shown. The page answers asynchronously, so the
        // web branch waits for its reply; no reply counts as not shown yet, and the caller polls
        // again.
        const auto textShown = [&](const QString& text) {
            if (web) {
                const auto content = QCoro::waitFor(qobject_cast<CorvelACEWebView*>(window.webEditor())->coordinator()->fetchContent());
                return content && *content == text;
            }
            return window.editor()->textView()->toPlainText() == text;
        };
        model.openFile(fixture.url(QStringLiteral("a.py")));
        QTRY_VERIFY_WITH_TIMEOUT(textShown(QStringLiteral("a = 1\n")), 60000);

        model.openFile(fixture.url(QStringLiteral("photo.png")));
        // The view can exist before its picture has been read, so both the widget and its image
        // are needed before the size is compared.
        QTRY_VERIFY_WITH_TIMEOUT(window.findChild<CorvelImageView*>() && window.findChild<CorvelImageView*>()->image(), 30000);
        QCOMPARE(window.findChild<CorvelImageView*>()->image()->size(), QSize(64, 48));
        // The editor has let go of a.py and holds nothing for the picture.
        if (web) {
            CorvelACEWebViewCoordinator* coordinator = qobject_cast<CorvelACEWebView*>(window.webEditor())->coordinator();
            // Letting go of a.py takes a round of events; after that there is no loaded URL and
            // the bridge has no text to give, so a.py's text cannot be taken for the picture's.
            QTRY_VERIFY(!coordinator->holdsSession());
            QCOMPARE(coordinator->loadedURL(), std::nullopt);
            QVERIFY(!QCoro::waitFor(model.editorBridge().editorText()));
        } else {
            QTRY_COMPARE(window.editor()->textView()->toPlainText(), QString());
            // Empty alone is not enough: a writable view would accept typing that belongs to no
            // document.
            QVERIFY(window.editor()->textView()->isReadOnly());
        }
        QCOMPARE(model.errorMessage(), std::nullopt);

        // Back to the text file, which loads again.
        model.openFile(fixture.url(QStringLiteral("a.py")));
        // Loading the same file a second time shows that the editor was only emptied for the
        // picture and still works.
        QTRY_VERIFY_WITH_TIMEOUT(textShown(QStringLiteral("a = 1\n")), 60000);
        QCOMPARE(model.errorMessage(), std::nullopt);
        window.closeWithoutAsking();
    }

    // page.html with its preview beside it, then README.md: the preview
    // shows README.md at once, not page.html's text until something is typed.
    void thePreviewFollowsTheSelectedFile_data() { addEngineRows(); }
    void thePreviewFollowsTheSelectedFile()
    {
        QFETCH(bool, web);
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("page.html"), "<h1>Page</h1>\n");
        fixture.write(QStringLiteral("README.md"), "# Readme\n");
        const auto shown = openWindow(fixture, web);
        CorvelWorkspaceWindow& window = *shown;
        CorvelNativeWorkspaceModel& model = window.model();
        // Split view is set for each file by its URL before either is opened, so the change of
        // selection is the only thing that can bring up the second preview.
        for (const QString& name : {QStringLiteral("page.html"), QStringLiteral("README.md")}) {
            model.setViewMode(CorvelEditorViewMode::split, fixture.url(name));
        }
        // The heading the shown preview's page has.
        const auto heading = [&]() -> QString {
            // The window may hold more than one preview widget, so only the visible one counts.
            for (CorvelHTMLPreviewWebView* preview : window.findChildren<CorvelHTMLPreviewWebView*>()) {
                if (preview->isVisible()) {
                    const auto value = QCoro::waitFor(wk_run_editor_js(
                        preview->webView(), QStringLiteral("document.querySelector('h1') ? document.querySelector('h1').textContent : ''")));
                    // A failed script, no value and a page without a heading all give an empty
                    // string, which the polling comparison below treats as not ready yet.
                    return value && *value ? (*value)->toString() : QString();
                }
            }
            return QString();
        };
        model.openFile(fixture.url(QStringLiteral("page.html")));
        QTRY_COMPARE_WITH_TIMEOUT(heading(), QStringLiteral("Page"), 60000);
        model.openFile(fixture.url(QStringLiteral("README.md")));
        // Nothing is typed between the two files, so the new heading can come only from the change
        // of selection.
        QTRY_COMPARE_WITH_TIMEOUT(heading(), QStringLiteral("Readme"), 60000);
        window.closeWithoutAsking();
    }

private:
    CorvelWorkspaceViewFactories m_factories;
    std::function<QCoro::Task<QelACEProjectLanguageIntelligencePayload>(CorvelNativeWorkspaceModel&)> m_intelligence;
};

CORVEL_TEST_CLASS(TestEngineSwitch)
CORVEL_TEST_CLASS(TestEditorColumnViews)
#include "tst_engine_switch.moc"
