// The guide window over a real web view: its chapter list, search and page,
// the page bridge, the guide's folders, and how a project window reaches it.
#include "CorvelLogCapture.h"
#include "CorvelTest.h"
#include "LearnTestSupport.h"
#include "StandardEditsTestSupport.h"
#include "WorkspaceTestSupport.h"

#include "CorvelBundle.h"
#include "CorvelFileManager.h"
#include "CorvelLearnPanel.h"
#include "CorvelIconButton.h"
#include "CorvelLearnViews.h"
#include "CorvelNativeLeftPanel.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelWorkspaceWindow.h"
#include "CorvelThemeManager.h"
#include "CorvelUserDefaults.h"
#include "CorvelWebViewHelpers.h"
#include "CorvelWelcomeView.h"
#include "CorvelWorkspaceToolbarHooks.h"
#include "QXLoader.h"
#include "ZVKGuide.h"
#include "ZVKGuideMarkdownView.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineSettings>

#include <QCoro/QCoroTask>

namespace {

// Limit in milliseconds for waits on the web page: loading, rendering and script results. The QTRY
// macros return as soon as their condition holds, so a large value costs time only when a check is
// going to fail. Waits without it use Qt Test's own default of five seconds.
constexpr int kPageTimeout = 60000;

// Creates the missing parent folders, then replaces whatever the file held. The result of mkpath
// is not looked at because the open fails anyway when the folder is absent. The file closes on
// return, so callers can read or copy it at once.
bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Runs the source in the page and keeps the event loop turning until the answer arrives. The
// answer is wrapped twice, and a missing value at either level becomes an invalid QVariant, which
// reads as "" from toString(), 0 from toInt() and false from toBool().
QVariant runJs(QWebEngineView* view, const QString& source)
{
    const auto result = QCoro::waitFor(wk_run_editor_js(view, source));
    return result && *result ? **result : QVariant();
}

// Reads every row in list order, whether or not it is hidden. The search checks therefore require
// chapters that do not match to leave the list, not merely to be hidden in it.
QStringList sidebarTitles(QListWidget* list)
{
    QStringList titles;
    for (int row = 0; row < list->count(); ++row) {
        titles.append(list->item(row)->text());
    }
    return titles;
}

// Gives one entry per mark element, in document order and with the page's own spelling, so a
// search for "don't" is expected as "Don't". A match split over two elements would give two
// entries, which is how the callers see that the whole text was marked as one.
QStringList markTexts(QWebEngineView* view)
{
    return runJs(view, QStringLiteral("Array.from(document.querySelectorAll('mark.corvel-search'))"
                                      ".map(function (m) { return m.textContent; })"))
        .toStringList();
}

// Receives the links the desktop would open.
class LinkCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    // QDesktopServices finds this slot by the name "open" given to setUrlHandler, so the name and
    // the single QUrl parameter have to stay in step with linksAndNavigation().
    void open(const QUrl& url) { opened.append(url); }
};

}  // namespace

// The tests share one guide window, one shared loader and one fixture bundle, and Qt Test runs
// them in the order they are declared. Those that use the window show it first, and those that
// change the chapter or search put back the first chapter and an empty search, because later tests
// wait for "Starting out". foldersAreCopiedOncePerRun() replaces the folder the open page was
// loaded from, so it has to stay after the tests that read that page.
class TestGuideWindow : public QObject {
    Q_OBJECT

private:
    // Takes the place of the application's resource folder: it holds the test chapters, a copy of
    // the real page and a link to the real symbols. It is deleted with the test object, so nothing
    // written below it outlives the run.
    QTemporaryDir m_bundle;
    // Read before initTestCase() points the resource folder at m_bundle, since the page and the
    // symbols are taken from here.
    QString m_realBundle;

    QString chapter(const QString& name) const { return m_bundle.filePath(QStringLiteral("Guide/") + name); }
    // Dereferences existing() unchecked, so show_guide_window() must have run before this or any
    // helper built on it is used.
    static ZVKGuideWindowController* window() { return ZVKGuide::existing()->pref_wc(); }
    // Looked up anew on each call, and null when the window's markdown view is not a ZVKMDVC.
    // waitForChapter() tests for that null before going further; webView() does not.
    static ZVKMDVC* markdown() { return qobject_cast<ZVKMDVC*>(window()->contentViewController()->markdownView()); }
    static QWebEngineView* webView() { return markdown()->editorWebView(); }
    // Follows the shared folder URL, which must hold a value. While pageReadyAndLoading() has it
    // redirected, this names the quiet page's folder and not the guide's.
    static QString markdownCopy() { return ZVKGuideUrlUtility::markdown_folder_url->toLocalFile(); }

    // Waits for the page bridge to report ready, then polls the first heading until it equals the
    // given one. The script answers '' while there is no heading, so polling continues instead of
    // failing on a null element. Chapters are told apart by heading alone, which is why every test
    // chapter has a different one.
    void waitForChapter(const QString& heading)
    {
        QTRY_VERIFY_WITH_TIMEOUT(markdown() && markdown()->fs_jsc()->js_ace_loaded, kPageTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(runJs(webView(), QStringLiteral("(function(){var h=document.querySelector('#content h1');"
                                                                  "return h?h.textContent:'';})()"))
                                      .toString(),
                                  heading, kPageTimeout);
    }

    // A page that reports ready only when told, recording the calls it gets.
    QString quietPage()
    {
        const QString folder = m_bundle.filePath(QStringLiteral("quiet/Markdown"));
        if (!QFileInfo::exists(folder + QStringLiteral("/indexmd.html"))) {
            // Provides just the two objects the bridge calls, and never posts doc_ready itself.
            // The arrays are globals so that a test can read them by name. The search function
            // throws before it records the text, so a failed search leaves no entry in searched.
            writeBytes(folder + QStringLiteral("/indexmd.html"),
                       "<!DOCTYPE html><html><body><script>\n"
                       "var loaded = [], searched = [];\n"
                       "var md_helper = { load_content_file: function (n) { loaded.push(n); return true; } };\n"
                       "var highlight_md = { search: function (t) {\n"
                       "  if (t === 'throw') throw new Error('cannot highlight');\n"
                       "  searched.push(t); return 0; } };\n"
                       "</script></body></html>\n");
        }
        return folder;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_realBundle = CorvelBundle::resourceDirectory();
        QVERIFY2(QFileInfo::exists(m_realBundle + QStringLiteral("/Markdown/indexmd.html")), qPrintable(m_realBundle));
        QVERIFY(CorvelFileManager::copyItem(m_realBundle + QStringLiteral("/Markdown"),
                                            m_bundle.filePath(QStringLiteral("Markdown"))));
        // The search tests depend on these exact words. "text" stands here and in Chapter03.md but
        // not in the other two, and "Don't" stands only here, so rewording a chapter changes which
        // titles and marks are expected. The python block supplies the keywords for the
        // highlighting check, and the link is the one linksAndNavigation() clicks.
        QVERIFY(writeBytes(chapter(QStringLiteral("Chapter1.md")),
                           "# Starting out\n\nUse `print` to show text.\n\n```python\nfor i in range(3):\n    print(i)\n```\n\n"
                           "Don't worry about errors.\n\n[Python site](https://www.python.org/)\n"));
        QVERIFY(writeBytes(chapter(QStringLiteral("Chapter2.md")), "# Loops\n\nA loop repeats the work.\n"));
        QVERIFY(writeBytes(chapter(QStringLiteral("Chapter3.md")), "# Functions\n\nA function has a name.\n"));
        // Shares index 3 with Chapter3.md, since 03 and 3 are the same number, and comes before it
        // in the list. The raw tag and the unclosed bracket are there to show that chapter text is
        // not read as HTML and search text is not read as a pattern.
        QVERIFY(writeBytes(chapter(QStringLiteral("Chapter03.md")),
                           "# Functions again\n\nWrite <b>not bold</b> as text, and print( too.\n"));
        // The symbols the views draw come from the build's bundle.
        QVERIFY(QFile::link(m_realBundle + QStringLiteral("/symbols"), m_bundle.filePath(QStringLiteral("symbols"))));
        // Has to come before the first show_guide_window(): the guide copies its folders once per
        // run, so a later change would leave the window with the wrong page.
        CorvelBundle::setResourceDirectory(m_bundle.path());
    }

    void cleanupTestCase()
    {
        // window() dereferences the guide, which does not exist if no test got as far as showing
        // it. The window is closed while the test bundle is still the resource folder.
        if (ZVKGuide::existing()) {
            window()->close();
        }
        CorvelBundle::setResourceDirectory(QString());
    }

    void windowListsAndShowsChapters()
    {
        // Started before the window is first shown, because doc_ready and the first "rendered"
        // message are logged while the page loads. This test therefore has to be the first to show
        // the window; afterwards the page is already loaded and those lines would not come again.
        CorvelLogCapture log;
        ZVKGuide::show_guide_window();
        QVERIFY(ZVKGuide::existing());
        QVERIFY(CorvelTest::waitForWindowExposed(window()));
        QCOMPARE(window()->windowTitle(), QStringLiteral("Learn"));
        QCOMPARE(window()->minimumSize(), QSize(700, 600));
        QCOMPARE(window()->searchItemObj()->objectName(), QStringLiteral("SearchItem"));
        QListWidget* list = window()->contentViewController()->sidebar();
        QCOMPARE(sidebarTitles(list), (QStringList{"Starting out", "Loops", "Functions again", "Functions"}));
        // The selection is the chapter's index from its file name, not its row: Chapter1.md gives
        // 1 in row 0, and rows 2 and 3 both give 3.
        QCOMPARE(window()->contentViewController()->selection(), std::optional<qint64>(1));
        QCOMPARE(list->currentRow(), 0);
        // The window's frame is kept for the next showing.
        window()->move(window()->pos() + QPoint(13, 7));
        // The expected text is built from geometry() after the move, since move() places the frame
        // while geometry() leaves the frame out. A window at 113, 107 must be stored as text
        // starting "113 107 ", and the trailing space keeps 1075 from passing for 107.
        QTRY_VERIFY(CorvelUserDefaults::standard().string(ZVKGuideWindowController::frameKey).value_or(QString()).startsWith(
            QStringLiteral("%1 %2 ").arg(window()->geometry().x()).arg(window()->geometry().y())));
        QCOMPARE(markdownCopy(), ZVKGuideUrlUtility::support_url(QStringLiteral("Guide"))->toLocalFile() +
                                     QStringLiteral("/Markdown"));

        // The page renders the chapter: headings, highlighted code, the style.
        waitForChapter(QStringLiteral("Starting out"));
        // Spans of this class appear only once the highlighter has run over the python block,
        // where "for" and "in" are keywords.
        QVERIFY(runJs(webView(), QStringLiteral("document.querySelectorAll('#content pre code span.hljs-keyword').length"))
                    .toInt() > 0);
        // Browsers give the body a margin of 8px by default, so 18px shows that the page's own
        // style sheet was found and applied.
        QCOMPARE(runJs(webView(), QStringLiteral("getComputedStyle(document.body).marginTop")).toString(),
                 QStringLiteral("18px"));
        // The page, made before the rest of the window, is drawn in the
        // chapter column: it fills the column, and the column's picture shows
        // the chapter's highlighted code in the dark page's colours.
        QWidget* detail = window()->findChild<QWidget*>(QStringLiteral("chapterDetail"));
        QVERIFY(detail);
        QCOMPARE(markdown()->parentWidget(), detail);
        QVERIFY(markdown()->isVisible());
        // The page must fill the column inside the layout's margins. With a 500 by 600 column and
        // margins of 10, that is a 480 by 580 page at 10, 10.
        QCOMPARE(markdown()->geometry(), detail->contentsRect().marginsRemoved(detail->layout()->contentsMargins()));
        // Painting follows some time after the document has changed, so the picture is taken again
        // until the first colour shows up. The second colour can then be checked without waiting.
        QTRY_VERIFY_WITH_TIMEOUT(LearnTest::showsColour(detail->grab().toImage(), QColor(0xff, 0x7b, 0x72)), kPageTimeout);
        QVERIFY(LearnTest::showsColour(detail->grab().toImage(), QColor(0x13, 0x18, 0x19)));
        // waitForChapter() already needed the ready message, so this line must be in the log by
        // now. The rendered message travels from the page on its own and is waited for.
        QVERIFY(log.messages(kolog_level::debug).contains(QStringLiteral("doc_ready")));
        QTRY_VERIFY(log.messages(kolog_level::debug).contains(QStringLiteral("WKLOG rendered Chapter1.md")));
        QVERIFY(QFileInfo::exists(markdownCopy() + QStringLiteral("/content/Chapter1.md")));

        // Two chapters of index 3: the first in the book's order is shown,
        // and its text is never read as HTML.
        list->setCurrentRow(2);
        QCOMPARE(window()->contentViewController()->selection(), std::optional<qint64>(3));
        waitForChapter(QStringLiteral("Functions again"));
        QCOMPARE(runJs(webView(), QStringLiteral("document.querySelectorAll('#content b').length")).toInt(), 0);
        list->setCurrentRow(3);
        // Row 3 is the other chapter of index 3. The index leads to the first chapter that has it,
        // so the view keeps Chapter03.md although the current row has moved.
        QCOMPARE(markdown()->file_url(), QUrl::fromLocalFile(chapter(QStringLiteral("Chapter03.md"))));
        list->setCurrentRow(0);
        waitForChapter(QStringLiteral("Starting out"));
    }

    // The Edit menu's Select All and Copy, run as the menu bar runs them
    // with the focus in the chapter: they once reached the editors only,
    // and did nothing in the guide.
    void editMenuCopiesFromTheChapter()
    {
        ZVKGuide::show_guide_window();
        QVERIFY(CorvelTest::waitForWindowExposed(window()));
        waitForChapter(QStringLiteral("Starting out"));
        QVERIFY(StandardEditsTest::focusProxyOf(webView()));
        // Empties the clipboard so that text left by something else cannot satisfy the wait below.
        // The copy passes through the page's own process and arrives later, hence the polling.
        QGuiApplication::clipboard()->clear();
        QVERIFY(StandardEditsTest::run({QStringLiteral("edit.selectAll"), QStringLiteral("edit.copy")},
                                       CorvelCommandContext{window(), nullptr}));
        QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("Starting out")), kPageTimeout);
    }

    void searchFiltersTheListAndHighlightsThePage()
    {
        ZVKGuide::show_guide_window();
        QLineEdit* search = window()->searchItemObj();
        QListWidget* list = window()->contentViewController()->sidebar();
        QXLoader& loader = QXLoader::shared();
        search->setFocus();
        // The list follows every keystroke.
        const QList<QStringList> afterEachKey{
            {"Starting out", "Loops", "Functions again"},  // "t": to, the, too
            {"Starting out", "Functions again"},           // "te": text
            {"Starting out", "Functions again"},           // "tex"
        };
        // The filter ignores case and matches from the start of a word: "Functions" contains a t,
        // yet it drops out at the first key. "Loops" stays for "t" because of "the" and goes at
        // "te".
        const QString typed = QStringLiteral("tex");
        for (int i = 0; i < typed.size(); ++i) {
            QTest::keyClick(search, typed[i].toLatin1());
            QCOMPARE(loader.search(), typed.left(i + 1));
            QCOMPARE(sidebarTitles(list), afterEachKey[i]);
        }
        // Return applies the same text again and keeps it in the field.
        QSignalSpy searches(&loader, &QXLoader::searchChanged);
        // The spy was created after the typing, so it counts only what Return causes. The signal
        // must be sent although the text has not changed.
        QTest::keyClick(search, Qt::Key_Return);
        QCOMPARE(searches.size(), 1);
        QCOMPARE(searches[0][0].toString(), QStringLiteral("tex"));
        QCOMPARE(search->text(), QStringLiteral("tex"));

        // The clear button shows every chapter again.
        auto* clear = search->findChild<QAction*>(QStringLiteral("_q_qlineeditclearaction"));
        QVERIFY(clear);
        QToolButton* clearButton = nullptr;
        // The clear action is found by Qt's internal object name. The button that displays it has
        // the action as its default action, and it is clicked as a user would click it, not
        // triggered through the action.
        for (auto* button : search->findChildren<QToolButton*>()) {
            if (button->defaultAction() == clear) {
                clearButton = button;
            }
        }
        QVERIFY(clearButton);
        clearButton->click();
        QCOMPARE(search->text(), QString());
        QCOMPARE(list->count(), 4);

        // A chapter the search hides stays shown while it is selected.
        list->setCurrentRow(1);
        waitForChapter(QStringLiteral("Loops"));
        search->setText(QStringLiteral("starting"));
        QCOMPARE(sidebarTitles(list), QStringList{"Starting out"});
        // "starting" leaves only chapter 1 in the list, while chapter 2 remains both selected and
        // shown. Filtering must not be taken for a new choice.
        QCOMPARE(window()->contentViewController()->selection(), std::optional<qint64>(2));
        QCOMPARE(markdown()->file_url(), QUrl::fromLocalFile(chapter(QStringLiteral("Chapter2.md"))));
        // Cleared before a row is chosen because row numbers count only the listed chapters; rows
        // 0 to 3 mean the four test chapters only while the search is empty.
        search->clear();
        list->setCurrentRow(0);
        waitForChapter(QStringLiteral("Starting out"));

        // The page marks the whole search text, read literally.
        search->setText(QStringLiteral("don't"));
        QTRY_COMPARE_WITH_TIMEOUT(markTexts(webView()), QStringList{"Don't"}, kPageTimeout);
        search->setText(QString());
        QTRY_COMPARE_WITH_TIMEOUT(markTexts(webView()), QStringList{}, kPageTimeout);
        list->setCurrentRow(2);
        waitForChapter(QStringLiteral("Functions again"));
        CorvelLogCapture log;
        search->setText(QStringLiteral("<b>"));
        QTRY_COMPARE_WITH_TIMEOUT(markTexts(webView()), QStringList{"<b>"}, kPageTimeout);
        search->setText(QStringLiteral("print("));
        QTRY_COMPARE_WITH_TIMEOUT(markTexts(webView()), QStringList{"print("}, kPageTimeout);
        // An unclosed "(" is an error in a regular expression, so a search that used the text as a
        // pattern would fail in the page. The capture starts just before the two special texts and
        // covers only them.
        QVERIFY2(log.messages(kolog_level::error).isEmpty(), qPrintable(log.messages(kolog_level::error).join(u'\n')));

        search->clear();
        list->setCurrentRow(0);
        waitForChapter(QStringLiteral("Starting out"));
    }

    // The text reaches the page function exactly as typed.
    void callArguments_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("quote") << "don't";
        // The text is a\b\' once C++ has read it. Escaping the quote but not the backslash before
        // it would turn \' into \\', which ends the JavaScript string early.
        QTest::newRow("backslash") << "a\\b\\'";
        QTest::newRow("line breaks") << "one\r\ntwo\rthree\n";
        // U+2028 and U+2029 count as line ends in JavaScript, and older engines reject them raw
        // inside a string literal, just as they do a carriage return or line feed.
        QTest::newRow("separators") << QStringLiteral("a\u2028b\u2029c");
        QTest::newRow("markup") << "</script><b>\"x\"</b>";
        QTest::newRow("controls") << QStringLiteral("tab\there\u0001\u001f");
        // The snake lies outside the 16-bit range and takes two UTF-16 units, which must stay
        // together.
        QTest::newRow("non-ASCII") << QStringLiteral("café 🐍");
    }
    void callArguments()
    {
        QFETCH(QString, text);
        ZVKGuide::show_guide_window();
        QTRY_VERIFY_WITH_TIMEOUT(markdown()->fs_jsc()->js_ace_loaded, kPageTimeout);
        // The function returns its argument unchanged, so the result is exactly the string that
        // JavaScript parsed out of the call expression.
        const QString call = ZVKGuideJSConnector::callExpression(QStringLiteral("(function (x) { return x; })"), text);
        QCOMPARE(runJs(webView(), call).toString(), text);
    }

    // A translucent page would be drawn over the window's other widgets.
    void pageIsOpaque()
    {
        QXLoader book(m_bundle.filePath(QStringLiteral("Guide")));
        // A separate view with its own loader, so neither the guide window's page nor its search
        // is touched.
        ZVKMDVC view(&book, QUrl::fromLocalFile(chapter(QStringLiteral("Chapter1.md"))));
        view.resize(400, 300);
        view.show();
        QWebEngineView* web = view.editorWebView();
        QCOMPARE(web->page()->backgroundColor().alpha(), 255);
        QTRY_VERIFY(web->focusProxy());
        // Qt WebEngine sets this attribute on its inner widget when the page's background is
        // translucent, and the widget is then drawn above its siblings whatever the stacking
        // order. The inner widget may appear only after the view is shown, hence the wait for the
        // focus proxy.
        QVERIFY(!web->focusProxy()->testAttribute(Qt::WA_AlwaysStackOnTop));
    }

    void pageReadyAndLoading()
    {
        CorvelLogCapture log;
        const auto saved = ZVKGuideUrlUtility::markdown_folder_url;
        // The folder URL is shared with the guide window. The guard puts it back even when a
        // failed check returns early, so later tests do not find the quiet page in its place.
        const auto restore = qScopeGuard([saved] { ZVKGuideUrlUtility::markdown_folder_url = saved; });
        const QString quiet = quietPage();
        // Set before the view is made, so that the view loads its page and places its chapter
        // copies here.
        ZVKGuideUrlUtility::markdown_folder_url = QUrl::fromLocalFile(quiet);
        QXLoader book(m_bundle.filePath(QStringLiteral("Guide")));
        ZVKMDVC view(&book, QUrl::fromLocalFile(chapter(QStringLiteral("Chapter1.md"))));
        view.resize(400, 300);
        view.show();
        // Chosen before the page is ready: only the last is loaded, once.
        view.set_file_url(QUrl::fromLocalFile(chapter(QStringLiteral("Chapter2.md"))));
        view.set_file_url(QUrl::fromLocalFile(chapter(QStringLiteral("Chapter3.md"))));
        QWebEngineView* web = view.editorWebView();
        // Waits first for the page's own script and then for the webkit object that the messages
        // below are posted through. The two need not turn up together.
        QTRY_COMPARE_WITH_TIMEOUT(runJs(web, QStringLiteral("typeof md_helper")).toString(), QStringLiteral("object"),
                                  kPageTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(runJs(web, QStringLiteral("typeof webkit")).toString(), QStringLiteral("object"),
                                  kPageTimeout);

        // Neither an empty dictionary nor a string marks the page ready.
        runJs(web, QStringLiteral("webkit.messageHandlers.msg.postMessage({});"
                                  "webkit.messageHandlers.msg.postMessage('doc_ready');"
                                  "webkit.messageHandlers.scriptlog.postMessage(1);"
                                  "webkit.messageHandlers.log.postMessage(42);"
                                  "webkit.messageHandlers.err.postMessage({});"
                                  "webkit.messageHandlers.log.postMessage('after');"
                                  "webkit.messageHandlers.err.postMessage('boom');"));
        // 'after' and 'boom' are posted last on their channels, so once they are logged the
        // malformed messages before them have been dealt with. Only then does it mean something
        // that the page is still not ready, that 42 left no log line and that no content folder
        // exists.
        QTRY_VERIFY(log.messages(kolog_level::debug).contains(QStringLiteral("WKLOG after")));
        QTRY_VERIFY(log.messages(kolog_level::error).contains(QStringLiteral("WKERR boom")));
        QVERIFY(!view.fs_jsc()->js_ace_loaded);
        QCOMPARE(log.messages(kolog_level::debug).filter(QStringLiteral("WKLOG")), QStringList{"WKLOG after"});
        QVERIFY(!QFileInfo::exists(quiet + QStringLiteral("/content")));
        // Page calls before ready are skipped.
        const auto early = QCoro::waitFor(view.fs_jsc()->run_editor_js(QStringLiteral("1")));
        // A skipped call still completes: the outer result is there and the inner one is empty, so
        // the caller can tell it from a script that returned a value.
        QVERIFY(early && !*early);
        QVERIFY(log.messages(kolog_level::warning).contains(QStringLiteral("run_editor_js js_ace_loaded")));

        // A dictionary with the key, whatever its value, does.
        QSignalSpy loaded(&view, &ZVKMDVC::contentLoaded);
        QSignalSpy highlighted(&view, &ZVKMDVC::searchHighlighted);
        runJs(web, QStringLiteral("webkit.messageHandlers.msg.postMessage({doc_ready: false})"));
        QTRY_VERIFY(view.fs_jsc()->js_ace_loaded);
        QTRY_COMPARE(loaded.size(), 1);
        QCOMPARE(loaded[0][0].toString(), QStringLiteral("Chapter3.md"));
        QCOMPARE(runJs(web, QStringLiteral("loaded")).toStringList(), QStringList{"Chapter3.md"});
        // The two chapters chosen earlier were never copied. Only the choice standing when the
        // page became ready reaches the content folder and the page.
        QCOMPARE(QDir(quiet + QStringLiteral("/content")).entryList(QDir::Files), QStringList{"Chapter3.md"});
        // The search follows from shortly after ready, the empty text too.
        QTRY_COMPARE(highlighted.size(), 1);
        QCOMPARE(runJs(web, QStringLiteral("searched")).toStringList(), QStringList{QString()});
        book.setSearch(QStringLiteral("it's"));
        book.setSearch(QStringLiteral("it's"));
        // One search after ready plus two calls with the same text make three. Setting an equal
        // text is not dropped but searched again.
        QTRY_COMPARE(highlighted.size(), 3);
        QCOMPARE(runJs(web, QStringLiteral("searched")).toStringList(), (QStringList{"", "it's", "it's"}));

        // The chapter already shown: nothing copied, nothing asked.
        QVERIFY(QFile::remove(quiet + QStringLiteral("/content/Chapter3.md")));
        // The copy was deleted just before, so copying the chapter again would bring it back. The
        // next wait for two loads in all also depends on this call having added none.
        view.set_file_url(QUrl::fromLocalFile(chapter(QStringLiteral("Chapter3.md"))));
        QVERIFY(!QFileInfo::exists(quiet + QStringLiteral("/content/Chapter3.md")));
        // A link in the content folder is replaced, never written through.
        const QString outside = m_bundle.filePath(QStringLiteral("outside.md"));
        QVERIFY(writeBytes(outside, "outside\n"));
        QVERIFY(QFile::link(outside, quiet + QStringLiteral("/content/Chapter2.md")));
        view.set_file_url(QUrl::fromLocalFile(chapter(QStringLiteral("Chapter2.md"))));
        QTRY_COMPARE(loaded.size(), 2);
        QCOMPARE(runJs(web, QStringLiteral("loaded")).toStringList(), (QStringList{"Chapter3.md", "Chapter2.md"}));
        // The link must have given way to a real file. Had the chapter been written through it,
        // outside.md would now hold the text of Chapter2.md.
        QVERIFY(!QFileInfo(quiet + QStringLiteral("/content/Chapter2.md")).isSymLink());
        QFile kept(outside);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("outside\n"));
        // No load error has been logged so far, so the single one counted below belongs to the
        // missing chapter.
        QVERIFY(log.messages(kolog_level::error).filter(QStringLiteral("data_ready")).isEmpty());

        // Failures are logged and the page stays as it was.
        view.set_file_url(QUrl::fromLocalFile(chapter(QStringLiteral("Chapter99.md"))));
        // contentLoaded is sent for a failed load too, with false as its second argument. The page
        // is never asked for the missing file, so its loaded list still has two entries at the
        // end.
        QTRY_COMPARE(loaded.size(), 3);
        QCOMPARE(loaded[2][1].toBool(), false);
        QCOMPARE(log.messages(kolog_level::error).filter(QStringLiteral("data_ready ")).size(), 1);
        QVERIFY(log.messages(kolog_level::error).filter(QStringLiteral("data_ready ")).first().startsWith(
            QStringLiteral("data_ready ")));
        book.setSearch(QStringLiteral("throw"));
        // One, then two, and now the failing one: searchHighlighted is sent even when the page
        // function throws, and the logged error carries the page's own message.
        QTRY_COMPARE(highlighted.size(), 4);
        const QStringList highlightErrors = log.messages(kolog_level::error).filter(QStringLiteral("listen_search "));
        QCOMPARE(highlightErrors.size(), 1);
        QVERIFY(highlightErrors[0].startsWith(QStringLiteral("listen_search ")));
        QVERIFY(highlightErrors[0].contains(QStringLiteral("cannot highlight")));
        QCOMPARE(runJs(web, QStringLiteral("loaded")).toStringList(), (QStringList{"Chapter3.md", "Chapter2.md"}));
    }

    void linksAndNavigation()
    {
        ZVKGuide::show_guide_window();
        waitForChapter(QStringLiteral("Starting out"));
        const QUrl page = webView()->url();
        LinkCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
        // Files are caught as well as https, so a file link handed to the desktop would turn up in
        // the catcher and spoil the comparison, not open a program on the test machine.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
        // A reload or a change of page would lose this variable, so finding it later shows that
        // the document is still the same one.
        runJs(webView(), QStringLiteral("window.stillHere = true;"
                                        "location.href = 'content/Chapter1.md';"));
        runJs(webView(), QStringLiteral("var a = document.createElement('a'); a.href = 'file:///etc/hostname';"
                                        "document.body.appendChild(a); a.click();"));
        // The chapter's own link goes to the desktop's browser.
        runJs(webView(), QStringLiteral("document.querySelector('#content a[href^=\"https\"]').click()"));
        // The https link is clicked after both local attempts. The list must equal this one
        // address, so it also shows that neither local attempt went to the desktop.
        QTRY_COMPARE_WITH_TIMEOUT(catcher.opened, QList<QUrl>{QUrl(QStringLiteral("https://www.python.org/"))},
                                  kPageTimeout);
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCOMPARE(webView()->url(), page);
        QCOMPARE(runJs(webView(), QStringLiteral("window.stillHere === true")).toBool(), true);
        QCOMPARE(runJs(webView(), QStringLiteral("document.querySelector('#content h1').textContent")).toString(),
                 QStringLiteral("Starting out"));
        QVERIFY(!webView()->page()->settings()->testAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls));
        // The page reads the guide's copy only.
        const QString readOutside = QStringLiteral(
            "(function (url) { var r = new XMLHttpRequest();"
            " try { r.open('GET', url, false); r.send(); return 'read ' + r.status; }"
            " catch (e) { return e.name; } })");
        // The helper is a function expression, and each check appends its argument in brackets.
        // The request is synchronous, so a refused one throws inside send() and the script returns
        // the exception's name.
        QCOMPARE(runJs(webView(), readOutside + QStringLiteral("('content/Chapter1.md')")).toString(),
                 QStringLiteral("read 200"));
        QCOMPARE(runJs(webView(), readOutside + QStringLiteral("('file:///etc/hostname')")).toString(),
                 QStringLiteral("NetworkError"));
        QCOMPARE(runJs(webView(), readOutside + QStringLiteral("('https://www.python.org/')")).toString(),
                 QStringLiteral("NetworkError"));
    }

    void foldersAreCopiedOncePerRun()
    {
        ZVKGuide::show_guide_window();
        ZVKGuide* guide = ZVKGuide::existing();
        const QString copy = markdownCopy();
        // A file that the bundle does not have: it survives for as long as the copy is left alone
        // and disappears when the copy is made anew.
        QVERIFY(writeBytes(copy + QStringLiteral("/marker"), "x"));
        ZVKGuide::show_guide_window();
        QCOMPARE(ZVKGuide::existing(), guide);
        QVERIFY(QFileInfo::exists(copy + QStringLiteral("/marker")));

        // The next run starts from a fresh copy, chapter copies gone.
        QVERIFY(QFileInfo::exists(copy + QStringLiteral("/content/Chapter1.md")));
        // Called directly, this does the copying that a new run would do. The checks below look
        // for a file in a subfolder too, so a copy of the top level alone would not pass.
        QVERIFY(ZVKGuideUrlUtility::setup_guide_folders());
        QVERIFY(!QFileInfo::exists(copy + QStringLiteral("/marker")));
        QVERIFY(!QFileInfo::exists(copy + QStringLiteral("/content")));
        QVERIFY(QFileInfo::exists(copy + QStringLiteral("/indexmd.html")));
        QVERIFY(QFileInfo::exists(copy + QStringLiteral("/vendor/markdown-it.min.js")));

        // A link in the copy's place is removed itself, not what it names.
        QTemporaryDir elsewhere;
        QVERIFY(writeBytes(elsewhere.filePath(QStringLiteral("keep.txt")), "keep"));
        // A link cannot be created where something already exists, so the real copy goes first.
        QVERIFY(CorvelFileManager::removeItem(copy));
        QVERIFY(QFile::link(elsewhere.path(), copy));
        QVERIFY(ZVKGuideUrlUtility::setup_guide_folders());
        QVERIFY(!QFileInfo(copy).isSymLink());
        QVERIFY(QFileInfo::exists(elsewhere.filePath(QStringLiteral("keep.txt"))));
        QVERIFY(QFileInfo::exists(copy + QStringLiteral("/indexmd.html")));
    }

    // A project window: the Learn panel in its learn tool window, the book
    // button showing the one guide window, the welcome page's actions.
    void projectWindowReachesTheLearningViews()
    {
        // Installed before a project window is built, so that the window finds the Learn panel for
        // its tool window.
        CorvelLearnViews::install();
        WorkspaceFixture fixture;
        LearnTest::makeExamples(fixture.root() + QStringLiteral("/Examples"), LearnTest::lessonNames());
        int openPanels = 0;
        // The hook holds a reference to the local counter and has to be emptied before this
        // function ends, which happens between the two windows below.
        CorvelWorkspaceToolbarHooks::installed().showOpenProjectPanel = [&] { ++openPanels; };
        {
            CorvelWorkspaceWindow project(fixture.projectURL());
            project.resize(1200, 800);
            project.show();
            CorvelNativeWorkspaceModel& model = project.model();
            model.showToolWindow(CorvelToolWindowID::learn);
            QTRY_VERIFY(project.findChild<CorvelLearnPanel*>());
            auto* panel = project.findChild<CorvelLearnPanel*>();
            QTRY_VERIFY(panel->isVisible());
            // No lesson finished out of six. This counts on no finished lessons being stored yet;
            // pictures(), which stores two, is declared after this test.
            QCOMPARE(LearnTest::details(*panel).value(0), QStringLiteral("0/6"));

            // The Learn header's book button shows the one guide window.
            ZVKGuide* before = ZVKGuide::existing();
            // Hidden first, so that the window being visible later can only come from the book
            // button. The guide object is compared as well, to show that no second one was made.
            window()->hide();
            CorvelNativeLeftPanel* card = nullptr;
            // Climbs from the panel to the nearest enclosing card, whose header has the book
            // button. The loop also ends at a widget without a parent, and then card stays null
            // and the next check fails.
            for (QWidget* up = panel; up && !card; up = up->parentWidget()) {
                card = qobject_cast<CorvelNativeLeftPanel*>(up);
            }
            QVERIFY(card);
            QVERIFY(card->bookButton()->isVisible());
            card->bookButton()->click();
            QCOMPARE(ZVKGuide::existing(), before);
            QTRY_VERIFY(window()->isVisible());

            // No file open: the welcome page, its actions on the model and
            // the application's open panel.
            auto* welcome = project.findChild<CorvelWelcomeView*>();
            QVERIFY(welcome);
            QTRY_VERIFY(welcome->isVisible());
            welcome->findChild<QPushButton*>(QStringLiteral("selectFolderButton"))->click();
            QCOMPARE(openPanels, 1);
            welcome->findChild<QPushButton*>(QStringLiteral("createFileButton"))->click();
            // The new file must appear on disk in the project's folder and also become the model's
            // selected file. Both are waited for because neither has to be done when click()
            // returns.
            QTRY_VERIFY(QFileInfo::exists(fixture.path(QStringLiteral("untitled.py"))));
            QTRY_COMPARE(model.selectedFileURL().value_or(QUrl()), fixture.url(QStringLiteral("untitled.py")));
        }
        CorvelWorkspaceToolbarHooks::installed().showOpenProjectPanel = {};
        {
            CorvelWorkspaceWindow project(fixture.projectURL());
            auto* welcome = project.findChild<CorvelWelcomeView*>();
            QVERIFY(welcome);
            // Without the application's panel the button does nothing.
            welcome->findChild<QPushButton*>(QStringLiteral("selectFolderButton"))->click();
            // The count is still 1 from the first window: the click with no hook set neither calls
            // the old one nor crashes.
            QCOMPARE(openPanels, 1);
        }
    }

    // Pictures for people: the project window with the Learn panel (the
    // panel's own picture in docs/ is the end-to-end suite's, of the real
    // window).
    void pictures()
    {
        const QString folder = qEnvironmentVariable("CORVEL_LEARN_PICTURES");
        if (folder.isEmpty()) {
            QSKIP("CORVEL_LEARN_PICTURES names no folder");
        }
        QDir().mkpath(folder);

        // The guide's search picture in docs/ is the end-to-end suite's, of the real window.
        WorkspaceFixture fixture;
        const QString examples = fixture.root() + QStringLiteral("/Examples");
        LearnTest::makeExamples(examples, LearnTest::lessonNames() + QStringList{"hello_world.py", "fibonacci.py"});
        // Stored before the window is made, so that the panel in the picture shows two lessons as
        // finished.
        CorvelUserDefaults::standard().setValue(CorvelLearnPanel::completedLessonsKey,
                                                QStringList{"L01_Output_and_Variables.py", "L02_Conditions.py"});

        // A project window with no file open: the Learn panel beside the
        // welcome page.
        CorvelLearnViews::install();
        {
            CorvelWorkspaceWindow project(fixture.projectURL());
            project.resize(1280, 800);
            project.show();
            QVERIFY(CorvelTest::waitForWindowExposed(&project));
            project.model().showToolWindow(CorvelToolWindowID::learn);
            // The lookup is repeated on every poll and tested for null first, because the panel
            // may not exist yet when the waiting starts.
            QTRY_VERIFY(project.findChild<CorvelLearnPanel*>() && project.findChild<CorvelLearnPanel*>()->isVisible());
            QTRY_VERIFY(project.findChild<CorvelWelcomeView*>() && project.findChild<CorvelWelcomeView*>()->isVisible());
            QVERIFY(project.grab().save(folder + QStringLiteral("/learn-project-window.png")));
        }
        // The welcome page's picture in docs/ is the end-to-end suite's, of the real window.
    }
};

// Classes with Q_OBJECT are defined in this source file, so the moc output has to be included
// here, after their definitions.
CORVEL_TEST_CLASS(TestGuideWindow)
#include "tst_guide_window.moc"
