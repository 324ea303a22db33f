// The workspace's web editor over the real editor page in QtWebEngine: a
// document opened, edited and saved through the workspace, the gutter and
// reveal calls, the page's messages, its panels and keys, and the faults of
// a failed load and of other pages.
#include "CorvelTest.h"
#include "WorkspaceTestSupport.h"

#include "CorvelACEAppearance.h"
#include "CorvelACEKeyRoutingWebView.h"
#include "CorvelACEWebView.h"
#include "StandardEditsTestSupport.h"
#include "CorvelBreakpointConditionController.h"
#include "CorvelBundle.h"
#include "CorvelEditorBridgeError.h"
#include "CorvelEditorEngineManager.h"
#include "CorvelWebViewHelpers.h"
#include "CorvelThemeManager.h"
#include "CorvelWorkspaceWindow.h"
#include "QelUrlUtility.h"
#include "ZVKPreferenceWrapper.h"

#include <QAction>
#include <QClipboard>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMainWindow>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScopeGuard>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>

#include <QCoro/QCoroTask>

namespace {

constexpr int kPageTimeout = 60000;

// The editor's page and files are the bundle's, as the build lays them out.
void useBundledPage()
{
    QelUrlUtility::aceURL = QUrl::fromLocalFile(CorvelBundle::resourceDirectory() + QStringLiteral("/ace"));
}

QVariant pageValue(QWebEngineView* view, const QString& source)
{
    const auto result = QCoro::waitFor(wk_run_editor_js(view, source));
    return result && *result ? **result : QVariant();
}

// A window with the web editor of a fresh model over the bundle's page.
struct EditorWindow {
    explicit EditorWindow(WorkspaceFixture& fixture) : model(fixture.makeModel())
    {
        useBundledPage();
        window.resize(900, 600);
        editor = new CorvelACEWebView(*model);
        window.setCentralWidget(editor);
        window.show();
    }
    CorvelACEWebViewCoordinator* coordinator() const { return editor->coordinator(); }
    bool waitReady() const
    {
        return CorvelTest::waitFor([&] { return coordinator()->documentReady(); }, kPageTimeout);
    }
    // Opens `url` once the page is ready and waits for its session.
    bool openAndWait(const QUrl& url)
    {
        if (!waitReady()) {
            return false;
        }
        QSignalSpy started(coordinator(), &CorvelACEWebViewCoordinator::sessionStarted);
        model->openFile(url);
        return started.wait(CorvelTest::scaled(kPageTimeout));
    }
    QString pageText() const
    {
        return pageValue(editor->webView(), QStringLiteral("ace.edit('editor').getValue()")).toString();
    }

    std::unique_ptr<CorvelNativeWorkspaceModel> model;
    QMainWindow window;
    CorvelACEWebView* editor = nullptr;
};

// A window over a workspace of a.py and b.py, opened one after the other.
struct TwoFileWindow {
    WorkspaceFixture fixture;
    std::unique_ptr<EditorWindow> shown;
    std::unique_ptr<QSignalSpy> started;

    bool openFirst()
    {
        fixture.write(QStringLiteral("a.py"), "a = 1\n");
        fixture.write(QStringLiteral("b.py"), "b = 2\n");
        shown = std::make_unique<EditorWindow>(fixture);
        if (!shown->waitReady()) {
            return false;
        }
        started = std::make_unique<QSignalSpy>(shown->coordinator(), &CorvelACEWebViewCoordinator::sessionStarted);
        shown->model->openFile(fixture.url(QStringLiteral("a.py")));
        return started->wait(CorvelTest::scaled(kPageTimeout)) && shown->pageText() == QStringLiteral("a = 1\n");
    }
    bool openSecond()
    {
        shown->model->openFile(fixture.url(QStringLiteral("b.py")));
        return CorvelTest::waitFor([&] { return started->size() == 2; }, kPageTimeout) && shown->pageText() == QStringLiteral("b = 2\n");
    }
};

// A window whose page shows `text` as a.py with the project's language
// intelligence on, and the features the page has asked the window for.
struct AskingPage {
    WorkspaceFixture fixture;
    std::unique_ptr<EditorWindow> shown;
    QStringList asked;

    bool open(const QByteArray& text, const QString& name = QStringLiteral("a.py"))
    {
        fixture.write(name, text);
        shown = std::make_unique<EditorWindow>(fixture);
        if (!shown->openAndWait(fixture.url(name))) {
            return false;
        }
        // A session starts in plain text while its file's mode loads; the
        // commands that fold or extend by blocks wait for the mode.
        const QString modeLoaded = QStringLiteral("ace.edit('editor').session.getMode().$id === "
                                                  "ace.require('ace/ext/modelist').getModeForPath('%1').mode")
                                       .arg(name);
        if (!CorvelTest::waitFor([&] { return pageValue(view(), modeLoaded).toBool(); }, kPageTimeout)) {
            return false;
        }
        shown->coordinator()->languageRequestHandler = [this](const QJsonObject& request) {
            asked.append(request.value(QStringLiteral("feature")).toString());
        };
        return pageValue(view(), QStringLiteral("main.set_project_language_intelligence(btoa('{\"enabled\":true}'))")).toBool();
    }
    QWebEngineView* view() const { return shown->editor->webView(); }
    // The focus in the page's editor.
    bool focus() const
    {
        return StandardEditsTest::focusProxyOf(view()) &&
               CorvelTest::waitFor([this] { return pageValue(view(), QStringLiteral("ace.edit('editor').isFocused()")).toBool(); });
    }
};

// ACE's name of a key binding ("ctrl-shift-z", "f2", "alt-left") as a key sequence.
QKeySequence aceKeys(const QString& binding)
{
    static const QList<std::pair<QString, QString>> modifiers{
        {QStringLiteral("ctrl-"), QStringLiteral("Ctrl+")}, {QStringLiteral("alt-"), QStringLiteral("Alt+")},
        {QStringLiteral("shift-"), QStringLiteral("Shift+")}, {QStringLiteral("cmd-"), QStringLiteral("Meta+")},
        {QStringLiteral("super-"), QStringLiteral("Meta+")}};
    static const QMap<QString, QString> names{
        {QStringLiteral("delete"), QStringLiteral("Del")},   {QStringLiteral("pageup"), QStringLiteral("PgUp")},
        {QStringLiteral("pagedown"), QStringLiteral("PgDown")}, {QStringLiteral("esc"), QStringLiteral("Esc")},
        {QStringLiteral("insert"), QStringLiteral("Ins")},   {QStringLiteral("return"), QStringLiteral("Return")}};
    QString rest = binding;
    QString text;
    for (bool found = true; found;) {
        found = false;
        for (const auto& [ace, qt] : modifiers) {
            if (rest.startsWith(ace) && rest.size() > ace.size()) {
                text += qt;
                rest = rest.mid(ace.size());
                found = true;
            }
        }
    }
    const QString key = names.value(rest, rest.size() == 1 ? rest.toUpper() : rest.left(1).toUpper() + rest.mid(1));
    return QKeySequence::fromString(text + key, QKeySequence::PortableText);
}

// Every key the editor page binds (chords aside), with the commands it runs.
QMultiMap<QString, QString> pageBindings(QWebEngineView* view)
{
    const QString json = pageValue(view, QStringLiteral(
        "JSON.stringify((function () {"
        "  var table = ace.edit('editor').commands.commandKeyBinding, out = {};"
        "  Object.keys(table).forEach(function (key) {"
        "    if (key.indexOf(' ') !== -1) return;"
        "    out[key] = [].concat(table[key]).map(function (c) { return typeof c === 'string' ? c : c.name; });"
        "  });"
        "  return out;"
        "})())")).toString();
    QMultiMap<QString, QString> bindings;
    const QJsonObject table = QJsonDocument::fromJson(json.toUtf8()).object();
    for (auto it = table.begin(); it != table.end(); ++it) {
        const QString keys = aceKeys(it.key()).toString(QKeySequence::PortableText);
        for (const QJsonValue& command : it.value().toArray()) {
            bindings.insert(keys, command.toString());
        }
    }
    return bindings;
}

// Every key of a window's actions (its menu bar's, submenus included, and its own), with the actions' titles.
void collectWindowKeys(const QList<QAction*>& actions, QMultiMap<QString, QString>& into)
{
    for (QAction* action : actions) {
        if (QMenu* menu = action->menu()) {
            collectWindowKeys(menu->actions(), into);
        }
        for (const QKeySequence& keys : action->shortcuts()) {
            into.insert(keys.toString(QKeySequence::PortableText), action->text().remove(u'&'));
        }
    }
}

}  // namespace

class TestACEWebView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void openEditSaveKeepsBytes()
    {
        WorkspaceFixture fixture;
        const QByteArray bytes = "caf\xc3\xa9 = 1\r\nna\xc3\xafve = 2\r\n";
        fixture.write(QStringLiteral("main.py"), bytes);
        EditorWindow shown(fixture);
        QVERIFY(shown.waitReady());
        QCOMPARE(shown.model->editorBridge().activeEngine(), CorvelEditorEngine::ace);
        QSignalSpy sessions(shown.coordinator(), &CorvelACEWebViewCoordinator::sessionStarted);
        shown.model->openFile(fixture.url(QStringLiteral("main.py")));
        QVERIFY(sessions.wait(CorvelTest::scaled(kPageTimeout)));
        QCOMPARE(sessions.first().at(1).toBool(), true);
        QCOMPARE(shown.pageText(), QString::fromUtf8(bytes));
        QVERIFY(!shown.model->isDirty());

        // Typing in the page reaches the workspace; saving writes it with the file's line ends.
        pageValue(shown.editor->webView(), QStringLiteral("ace.edit('editor').navigateFileEnd(); ace.edit('editor').insert('\\u00fc = 3')"));
        QTRY_VERIFY_WITH_TIMEOUT(shown.model->isDirty(), kPageTimeout);
        QCoro::waitFor(shown.model->saveSelectedFile(false));
        QTRY_VERIFY_WITH_TIMEOUT(!shown.model->isDirty(), kPageTimeout);
        QCOMPARE(fixture.read(QStringLiteral("main.py")), bytes + "\xc3\xbc = 3");

        // The bridge reads and replaces the page's text.
        const auto text = QCoro::waitFor(shown.model->editorBridge().editorText());
        QVERIFY(text);
        QCOMPARE(*text, QString::fromUtf8(bytes + "\xc3\xbc = 3"));
        QVERIFY(QCoro::waitFor(shown.model->editorBridge().replaceEditorText(QStringLiteral("x\r\ny"))));
        QCOMPARE(shown.pageText(), QStringLiteral("x\r\ny"));
        pageValue(shown.editor->webView(), QStringLiteral("ace.edit('editor').selection.setRange(new (ace.require('ace/range').Range)(1,0,1,1))"));
        const auto range = QCoro::waitFor(shown.model->editorBridge().selectedRange());
        QVERIFY(range);
        const std::pair<qint64, qint64> expected(3, 1);
        QCOMPARE(*range, expected);
    }

    void lastFileSelectedBeforeReadyLoads()
    {
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("a.py"), "a = 1\n");
        fixture.write(QStringLiteral("b.py"), "b = 2\n");
        EditorWindow shown(fixture);
        QStringList sessions;
        shown.coordinator()->scriptObserver = [&](const QString& script) {
            if (script.startsWith(QStringLiteral("main.new_aces_editor_session("))) {
                sessions.append(script);
            }
        };
        shown.model->openFile(fixture.url(QStringLiteral("a.py")));
        shown.model->openFile(fixture.url(QStringLiteral("b.py")));
        QSignalSpy started(shown.coordinator(), &CorvelACEWebViewCoordinator::sessionStarted);
        QVERIFY(shown.waitReady());
        QVERIFY(started.wait(CorvelTest::scaled(kPageTimeout)));
        QCOMPARE(sessions.size(), 1);
        QCOMPARE(started.first().at(0).toUrl(), fixture.url(QStringLiteral("b.py")));
        QCOMPARE(shown.pageText(), QStringLiteral("b = 2\n"));
    }

    // The page's editor is made at the preferences' default size, before any
    // session; a session takes the size the preferences hold.
    void editorFontSizeBeforeAndWithSessions_data()
    {
        QTest::addColumn<int>("preferred");
        QTest::newRow("the default") << 14;
        QTest::newRow("larger") << 19;
    }

    void editorFontSizeBeforeAndWithSessions()
    {
        QFETCH(int, preferred);
        const ZVKPrefDataModel kept = ZVKPreferenceWrapper::shared().settings();
        const auto restore = qScopeGuard([&] { ZVKPreferenceWrapper::shared().setSettings(kept); });
        ZVKPrefDataModel preferences = kept;
        preferences.fontSize = preferred;
        ZVKPreferenceWrapper::shared().setSettings(preferences);
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("a.py"), "a = 1\n");
        EditorWindow shown(fixture);
        QVERIFY(shown.waitReady());
        const auto pageSize = [&] {
            return pageValue(shown.editor->webView(),
                             QStringLiteral("ace.edit('editor').getFontSize() + ' ' + "
                                            "getComputedStyle(ace.edit('editor').renderer.content).fontSize"))
                .toString();
        };
        QCOMPARE(pageSize(), QStringLiteral("14 14px"));
        QVERIFY(shown.openAndWait(fixture.url(QStringLiteral("a.py"))));
        QCOMPARE(pageSize(), QStringLiteral("%1 %1px").arg(preferred));
    }

    void themeFollowsAppearanceAcrossSessions()
    {
        TwoFileWindow two;
        QVERIFY(two.openFirst());
        EditorWindow& shown = *two.shown;
        const QString dark = CorvelACEAppearance::aceThemeName(true);
        const QString light = CorvelACEAppearance::aceThemeName(false);
        QVERIFY(dark != light);
        QCOMPARE(pageValue(shown.editor->webView(), QStringLiteral("ace.edit('editor').getTheme()")).toString(), dark);
        // The theme in effect once its styles have loaded, and how many times one was.
        QVERIFY(pageValue(shown.editor->webView(),
                          QStringLiteral("window.themeLoads = 0; var e = ace.edit('editor'); e.renderer.on('themeLoaded',"
                                         " function () { window.themeLoads++; window.loadedTheme = e.getTheme(); }); 1"))
                    .isValid());
        const auto pageTheme = [&] { return pageValue(shown.editor->webView(), QStringLiteral("window.loadedTheme")).toString(); };
        const auto themeLoads = [&] { return pageValue(shown.editor->webView(), QStringLiteral("window.themeLoads")).toInt(); };
        shown.editor->setDark(false);
        QTRY_COMPARE_WITH_TIMEOUT(pageTheme(), light, kPageTimeout);
        const int loads = themeLoads();

        // A new session with the theme unchanged does not restyle the editor again.
        QVERIFY(two.openSecond());
        QCOMPARE(themeLoads(), loads);
        // A change still reaches the page after it.
        shown.editor->setDark(true);
        QTRY_COMPARE_WITH_TIMEOUT(pageTheme(), dark, kPageTimeout);
        QCOMPARE(themeLoads(), loads + 1);
    }

    void firstFileIsDrawnInTheWindowsColours()
    {
        // Every frame that shows the file's text: the editor's opacity, its
        // theme and its background. ACE draws the text before it has fetched a
        // theme; shown then, a dark window's first file flashed on white.
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("a.py"), "a = 1\n");
        EditorWindow shown(fixture);
        QVERIFY(shown.waitReady());
        QWebEngineView* view = shown.editor->webView();
        QVERIFY(pageValue(view, QStringLiteral(
                                    "window.frames = []; (function frame() { var e = ace.edit('editor');"
                                    " if (e.getValue()) window.frames.push([getComputedStyle(e.container).opacity,"
                                    " e.renderer.theme ? e.renderer.theme.cssClass : '',"
                                    " getComputedStyle(e.renderer.scroller).backgroundColor].join(' '));"
                                    " requestAnimationFrame(frame); })(); 1"))
                    .isValid());
        QSignalSpy started(shown.coordinator(), &CorvelACEWebViewCoordinator::sessionStarted);
        shown.model->openFile(fixture.url(QStringLiteral("a.py")));
        QVERIFY(started.wait(CorvelTest::scaled(kPageTimeout)));
        const auto frames = [&] { return pageValue(view, QStringLiteral("window.frames")).toStringList(); };
        QTRY_VERIFY_WITH_TIMEOUT(frames().filter(QRegularExpression(QStringLiteral("^1 "))).size() >= 2, kPageTimeout);
        const QString theme = pageValue(view, QStringLiteral("ace.edit('editor').renderer.theme.cssClass")).toString();
        QVERIFY(!theme.isEmpty());
        QCOMPARE(theme == QStringLiteral("ace-tm"), false);
        for (const QString& frame : frames().filter(QRegularExpression(QStringLiteral("^1 ")))) {
            QCOMPARE(frame, QStringLiteral("1 %1 rgb(23, 29, 31)").arg(theme));
        }
    }

    void replacedSessionsAreDestroyed()
    {
        // An old session left alive keeps tokenizing its whole file on the page's thread.
        TwoFileWindow two;
        QVERIFY(two.openFirst());
        QWebEngineView* view = two.shown->editor->webView();
        QVERIFY(pageValue(view, QStringLiteral("window.first = ace.edit('editor').session; 1")).isValid());
        QVERIFY(two.openSecond());
        QCOMPARE(pageValue(view, QStringLiteral("window.first.destroyed === true && !window.first.bgTokenizer.running")).toBool(), true);
        QCOMPARE(pageValue(view, QStringLiteral("ace.edit('editor').session.destroyed === true")).toBool(), false);

        // Blanking the page after a failed load lets go of the file's session as well.
        QVERIFY(pageValue(view, QStringLiteral("window.second = ace.edit('editor').session; 1")).isValid());
        two.shown->coordinator()->requestDocument(two.fixture.url(QStringLiteral("missing.py")), 1, 1);
        QTRY_COMPARE_WITH_TIMEOUT(two.started->size(), 3, kPageTimeout);
        QCOMPARE(two.started->last().at(1).toBool(), false);
        QTRY_COMPARE_WITH_TIMEOUT(pageValue(view, QStringLiteral("window.second.destroyed === true")).toBool(), true, kPageTimeout);
        QCOMPARE(two.shown->pageText(), QString());
    }

    // A session asks the mode of its file's name, Python's the same as the others'.
    void sessionModeFollowsTheFileName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mode");
        QTest::newRow("a Python file") << "tool.py" << "ace/mode/python";
        QTest::newRow("in capitals") << "TOOL.PY" << "ace/mode/python";
        QTest::newRow("a page with py in its extension") << "page.wpy" << "ace/mode/html";
        QTest::newRow("py alone is no extension") << "py" << "ace/mode/text";
        QTest::newRow("a script") << "tool.js" << "ace/mode/javascript";
        QTest::newRow("a file known by its whole name") << "Dockerfile" << "ace/mode/dockerfile";
    }
    void sessionModeFollowsTheFileName()
    {
        QFETCH(QString, name);
        QFETCH(QString, mode);
        WorkspaceFixture fixture;
        fixture.write(name, "x\n");
        EditorWindow shown(fixture);
        QVERIFY(shown.openAndWait(fixture.url(name)));
        // The mode asked for, while its script may still be on its way.
        QCOMPARE(pageValue(shown.editor->webView(), QStringLiteral("ace.edit('editor').session.$modeId")).toString(), mode);
    }

    void failedReadHoldsNoSession()
    {
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("a.py"), "a = 1\n");
        EditorWindow shown(fixture);
        QVERIFY(shown.waitReady());
        QSignalSpy started(shown.coordinator(), &CorvelACEWebViewCoordinator::sessionStarted);
        shown.model->openFile(fixture.url(QStringLiteral("a.py")));
        QVERIFY(started.wait(CorvelTest::scaled(kPageTimeout)));
        // A FIFO cannot be read: the page must not keep a.py's text under its name.
        const QString fifo = fixture.path(QStringLiteral("pipe.py"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        shown.coordinator()->requestDocument(QUrl::fromLocalFile(fifo), 1, 1);
        QTRY_COMPARE_WITH_TIMEOUT(started.size(), 2, kPageTimeout);
        QCOMPARE(started.last().at(1).toBool(), false);
        QVERIFY(shown.model->errorMessage().has_value());
        QVERIFY(!shown.coordinator()->holdsSession());
        const auto text = QCoro::waitFor(shown.coordinator()->fetchContent());
        QVERIFY(!text);
        QVERIFY(CorvelEditorBridgeError::matches(text.error(), CorvelEditorBridgeError::Kind::editorUnavailable));
        QVERIFY(!QCoro::waitFor(shown.coordinator()->replaceContentUndoable(QStringLiteral("x"))));
        QVERIFY(!QCoro::waitFor(shown.coordinator()->fetchSelectionRange()));
        QTRY_COMPARE_WITH_TIMEOUT(shown.pageText(), QString(), kPageTimeout);
    }

    // Clicks on the page's gutter, through the view as a mouse gives them:
    // the primary button toggles a breakpoint, the secondary one never removes
    // it but edits its condition in the popover (adding the breakpoint first).
    void gutterClicksToggleAndEditConditions()
    {
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("a.py"), "a = 1\nb = 2\nc = 3\n");
        EditorWindow shown(fixture);
        QVERIFY(shown.waitReady());
        QSignalSpy started(shown.coordinator(), &CorvelACEWebViewCoordinator::sessionStarted);
        const QUrl a = fixture.url(QStringLiteral("a.py"));
        shown.model->openFile(a);
        QVERIFY(started.wait(kPageTimeout));
        QTRY_VERIFY(shown.editor->webView()->focusProxy());
        QWidget* proxy = shown.editor->webView()->focusProxy();
        // The middle of the gutter cell of a line (1-based), in the view's points.
        const auto cell = [&](int line) {
            const QVariantList box =
                pageValue(shown.editor->webView(),
                          QStringLiteral("(function(){var r=document.querySelectorAll('.ace_gutter-cell')[%1]"
                                         ".getBoundingClientRect();return [r.left+r.width/2,r.top+r.height/2];})()")
                              .arg(line - 1))
                    .toList();
            const qreal zoom = shown.editor->webView()->zoomFactor();
            return box.size() == 2 ? QPoint(int(box.at(0).toDouble() * zoom), int(box.at(1).toDouble() * zoom)) : QPoint();
        };
        // The page lays its gutter out again as the view takes its size and
        // the editor its style: the first cell is clicked once it has stood
        // still for three reads (what a person sees before clicking).
        {
            QList<QPoint> reads;
            QVERIFY(CorvelTest::waitFor(
                [&] {
                    reads.append(cell(2));
                    return reads.size() >= 3 && !reads.last().isNull() &&
                           std::all_of(reads.end() - 3, reads.end(), [&](const QPoint& p) { return p == reads.last(); });
                },
                kPageTimeout));
        }
        const auto lines = [&] {
            QList<qint64> found;
            for (const CorvelBookmark& breakpoint : shown.model->marks().breakpoints()) {
                found.append(breakpoint.line);
            }
            return found;
        };

        // The line of the condition popover shown, 0 for none.
        const auto popoverLine = [&] {
            CorvelBreakpointConditionController* popover = shown.coordinator()->conditionPopover();
            return popover && popover->isVisible() ? popover->line() : 0;
        };

        QTest::mouseClick(proxy, Qt::LeftButton, {}, cell(2));
        QTRY_COMPARE_WITH_TIMEOUT(lines(), (QList<qint64>{2}), kPageTimeout);
        QCOMPARE(popoverLine(), 0);
        // The secondary button on the breakpoint's line keeps it and asks.
        QTest::mouseClick(proxy, Qt::RightButton, {}, cell(2));
        QTRY_COMPARE_WITH_TIMEOUT(popoverLine(), 2, kPageTimeout);
        QCOMPARE(lines(), (QList<qint64>{2}));
        QPointer<CorvelBreakpointConditionController> popover = shown.coordinator()->conditionPopover();
        QVERIFY(popover->conditionField()->text().isEmpty());
        QTest::keyClicks(popover->conditionField(), QStringLiteral("  b > 1 "));
        QTest::keyClick(popover->conditionField(), Qt::Key_Return);
        QTRY_COMPARE(shown.model->marks().breakpointConditions(a), (QMap<qint64, QString>{{2, QStringLiteral("b > 1")}}));
        QTRY_COMPARE(popoverLine(), 0);

        // On a line without one: a breakpoint first, then its condition; the
        // popover shows the condition a line already has.
        QTest::mouseClick(proxy, Qt::RightButton, {}, cell(3));
        QTRY_COMPARE_WITH_TIMEOUT(popoverLine(), 3, kPageTimeout);
        QCOMPARE(lines(), (QList<qint64>{2, 3}));
        popover = shown.coordinator()->conditionPopover();
        popover->save();
        QTRY_COMPARE(popoverLine(), 0);
        QCOMPARE(shown.model->marks().breakpointConditions(a).value(3), QString());
        QTest::mouseClick(proxy, Qt::RightButton, {}, cell(2));
        QTRY_COMPARE_WITH_TIMEOUT(popoverLine(), 2, kPageTimeout);
        popover = shown.coordinator()->conditionPopover();
        QCOMPARE(popover->conditionField()->text(), QStringLiteral("b > 1"));
        popover->clear();
        QTRY_VERIFY(shown.model->marks().breakpointConditions(a).isEmpty());
        QCOMPARE(lines(), (QList<qint64>{2, 3}));
        // The primary button still removes one.
        QTest::mouseClick(proxy, Qt::LeftButton, {}, cell(3));
        QTRY_COMPARE_WITH_TIMEOUT(lines(), (QList<qint64>{2}), kPageTimeout);
    }

    void gutterAndRevealCalls()
    {
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("a.py"), "a = 1\nb = 2\nc = 3\n");
        fixture.write(QStringLiteral("other.py"), "x\n");
        EditorWindow shown(fixture);
        CorvelACEWebViewCoordinator* coordinator = shown.coordinator();
        QStringList scripts;
        coordinator->scriptObserver = [&](const QString& script) { scripts.append(script); };
        coordinator->updateBreakpointLines({5, 0, 5, -2, 3});
        QCOMPARE(coordinator->breakpointText(), QStringLiteral("1,3,5"));
        // Nothing reaches the page before it is ready.
        coordinator->applyTheme(true);
        coordinator->pushPreferences();
        QVERIFY(scripts.isEmpty());

        QVERIFY(shown.waitReady());
        QSignalSpy started(coordinator, &CorvelACEWebViewCoordinator::sessionStarted);
        const QUrl a = fixture.url(QStringLiteral("a.py"));
        shown.model->openFile(a);
        QVERIFY(started.wait(CorvelTest::scaled(kPageTimeout)));
        // The workspace's own breakpoints (none) came with the file, the debug
        // line after the page has taken them; the page gets each change.
        QTRY_VERIFY_WITH_TIMEOUT(scripts.contains(QStringLiteral("main.set_breakpoints([])")), kPageTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(scripts.contains(QStringLiteral("main.set_debug_line(null)")), kPageTimeout);
        shown.model->marks().toggleBreakpoint(a, 3);
        QTRY_VERIFY(scripts.contains(QStringLiteral("main.set_breakpoints([3])")));
        coordinator->updateBreakpointLines({5, 0, 5, -2, 3});
        QTRY_VERIFY(scripts.contains(QStringLiteral("main.set_breakpoints([1,3,5])")));
        QTRY_COMPARE_WITH_TIMEOUT(pageValue(shown.editor->webView(), QStringLiteral(
                                      "Object.keys(ace.edit('editor').session.getBreakpoints()).join(',')")).toString(),
                                  QStringLiteral("0,2,4"), kPageTimeout);
        coordinator->updateDebugLocation(CorvelDebugLocation{fixture.url(QStringLiteral("other.py")), 2});
        QCOMPARE(coordinator->debugLineText(), QStringLiteral("null"));
        coordinator->updateDebugLocation(CorvelDebugLocation{a, 0});
        QCOMPARE(coordinator->debugLineText(), QStringLiteral("1"));
        QTRY_VERIFY(scripts.contains(QStringLiteral("main.set_debug_line(1)")));
        QTRY_VERIFY_WITH_TIMEOUT(pageValue(shown.editor->webView(),
                                           QStringLiteral("document.querySelectorAll('.corvel-debug-line').length")).toInt() > 0,
                                 kPageTimeout);

        // The loaded document reveals at once and clamped, without a new session.
        scripts.clear();
        coordinator->requestDocument(a, 0, -4);
        QVERIFY(!coordinator->pendingRevealPosition());
        QTRY_VERIFY(scripts.contains(QStringLiteral("main.select_line(1, 1)")));
        QVERIFY(!scripts.join(u'\n').contains(QStringLiteral("new_aces_editor_session")));
    }

    void handedOffReveals_data()
    {
        QTest::addColumn<int>("ageMs");
        QTest::addColumn<bool>("otherFile");
        QTest::addColumn<bool>("adopted");
        QTest::addColumn<bool>("kept");
        QTest::newRow("4.9 s") << 4900 << false << true << false;
        QTest::newRow("5.0 s") << 5000 << false << false << false;
        QTest::newRow("other file") << 100 << true << false << true;
    }
    void handedOffReveals()
    {
        QFETCH(int, ageMs);
        QFETCH(bool, otherFile);
        QFETCH(bool, adopted);
        QFETCH(bool, kept);
        WorkspaceFixture fixture;
        auto model = fixture.makeModel();
        const QUrl target = fixture.url(QStringLiteral("t.py"));
        const QUrl stored = otherFile ? fixture.url(QStringLiteral("o.py")) : target;
        auto& reveals = CorvelACEWebViewCoordinator::handedOffReveals();
        reveals.insert(&model->editorBridge(), {stored, 7, 3, QDateTime::currentDateTimeUtc().addMSecs(-ageMs)});
        CorvelACEWebViewCoordinator coordinator(*model);
        coordinator.updateRequestedDocument(target, true);
        QCOMPARE(coordinator.pendingRevealPosition().has_value(), adopted);
        if (adopted) {
            const std::pair<qint64, qint64> expected(7, 3);
            QCOMPARE(*coordinator.pendingRevealPosition(), expected);
        }
        QCOMPARE(reveals.contains(&model->editorBridge()), kept);
        reveals.clear();
    }

    void messagesAndCoalescedEdits()
    {
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("a.py"), "a = 1\n");
        EditorWindow shown(fixture);
        QVERIFY(shown.waitReady());
        CorvelACEWebViewCoordinator* coordinator = shown.coordinator();
        QSignalSpy started(coordinator, &CorvelACEWebViewCoordinator::sessionStarted);
        shown.model->openFile(fixture.url(QStringLiteral("a.py")));
        QVERIFY(started.wait(CorvelTest::scaled(kPageTimeout)));
        int fetches = 0;
        coordinator->scriptObserver = [&](const QString& script) { fetches += script == QStringLiteral("main.get_content()"); };
        const QJsonObject changed{{"changed_content", true}};
        coordinator->receive(QStringLiteral("msg"), changed);
        coordinator->receive(QStringLiteral("msg"), changed);
        QTRY_COMPARE(fetches, 1);
        // Both edits were looked at on the same later turn of the loop.
        QVERIFY(CorvelTest::passTimersDueWithin(0));
        QCOMPARE(fetches, 1);

        // The status lands in the workspace; a malformed one changes nothing.
        coordinator->receive(QStringLiteral("msg"),
                             QJsonObject{{"editor_status", QJsonObject{{"line", 4}, {"column", 2}, {"lineEnding", "LF"},
                                                                        {"usesSpaces", false}, {"tabSize", 8}}}});
        QCOMPARE(shown.model->editor().editorStatus.tabSize, 8);
        coordinator->receive(QStringLiteral("msg"), QJsonObject{{"editor_status", QJsonObject{{"line", 9}}}});
        QCOMPARE(shown.model->editor().editorStatus.line, 4);
        // A breakpoint line the page cannot mean is refused.
        coordinator->receive(QStringLiteral("msg"), QJsonObject{{"breakpoint_toggled", QJsonObject{{"line", 1e300}}}});
        QCOMPARE(shown.model->marks().breakpoints().size(), 0);
        coordinator->receive(QStringLiteral("msg"), QJsonObject{{"breakpoint_toggled", QJsonObject{{"line", 1}}}});
        QCOMPARE(shown.model->marks().breakpoints().size(), 1);
    }

    // A page started ahead of its editor (a launch that opens a project) is
    // the one the next web editor shows, and what it posted before that
    // editor existed ("doc_ready") still reaches it: the first file opens.
    void pageStartedAheadIsTakenWithItsMessages()
    {
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("a.py"), "a = 1\n");
        useBundledPage();
        CorvelACEWebViewCoordinator::startPageAhead();
        const QPointer<CorvelACEPage> ahead = CorvelACEWebViewCoordinator::pageStartedAhead();
        QVERIFY(ahead);
        QVERIFY(CorvelTest::waitFor([&] { return ahead && ahead->heldMessageCount() > 0; }, kPageTimeout));
        EditorWindow shown(fixture);
        QCOMPARE(shown.editor->webView()->page(), ahead.data());
        QVERIFY(!CorvelACEWebViewCoordinator::pageStartedAhead());
        QVERIFY(shown.openAndWait(fixture.url(QStringLiteral("a.py"))));
        QCOMPARE(shown.pageText(), QStringLiteral("a = 1\n"));
    }

    // The launch makes its first windows once the page started ahead has its
    // own files on their way (until then the page waits for the main thread
    // at each request): the step runs once, while the editor's page still
    // runs its scripts (it asks for them well before they have run), at once
    // without the editor's files, and once a page that does not load ends.
    void pageStartedAheadTellsWhenItsFilesAreOnTheirWay_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("atOnce");
        QTest::addColumn<bool>("loads");
        QTest::newRow("the editor's page") << QStringLiteral("bundle") << false << true;
        QTest::newRow("no editor files") << QString() << true << false;
        QTest::newRow("no page in the folder") << QStringLiteral("empty") << false << false;
    }

    void pageStartedAheadTellsWhenItsFilesAreOnTheirWay()
    {
        QFETCH(QString, folder);
        QFETCH(bool, atOnce);
        QFETCH(bool, loads);
        QTemporaryDir empty;
        QVERIFY(empty.isValid());
        QelUrlUtility::aceURL = std::nullopt;
        if (!folder.isEmpty())
            QelUrlUtility::aceURL = QUrl::fromLocalFile(
                folder == QLatin1String("bundle") ? CorvelBundle::resourceDirectory() + QStringLiteral("/ace") : empty.path());
        int steps = 0;
        bool loadedBeforeTheStep = false;
        std::optional<bool> loaded;
        CorvelACEWebViewCoordinator::startPageAhead([&] {
            ++steps;
            loadedBeforeTheStep = loaded.has_value();
        });
        const QPointer<CorvelACEPage> ahead = CorvelACEWebViewCoordinator::pageStartedAhead();
        QVERIFY(ahead);
        const auto dropPage = qScopeGuard([&] { delete ahead.data(); });
        QCOMPARE(steps, atOnce ? 1 : 0);
        if (atOnce)
            return;
        QObject::connect(ahead, &QWebEnginePage::loadFinished, ahead, [&](bool ok) { loaded = ok; });
        QVERIFY(CorvelTest::waitFor([&] { return loaded.has_value() && steps > 0; }, kPageTimeout));
        QCOMPARE(steps, 1);
        QCOMPARE(*loaded, loads);
        if (loads)
            QVERIFY(!loadedBeforeTheStep);
    }

    // The step may hold the main thread as long as making the launch's
    // windows does: by then the browser has answered the page's files, so
    // the page runs its scripts meanwhile rather than after it.
    void pageStartedAheadRunsItsScriptsWhileTheStepHoldsTheMainThread()
    {
        if (!qEnvironmentVariableIsSet("CORVEL_TEST_ALONE"))
            QSKIP("timed: run alone, by tst_webeditor_page_ahead_alone");
        useBundledPage();
        const qint64 holdMilliseconds = qint64(1500 * CorvelTest::timeScale());
        qint64 heldUntil = 0;
        qint64 heldFrom = 0;
        const qint64 started = QDateTime::currentMSecsSinceEpoch();
        CorvelACEWebViewCoordinator::startPageAhead([&] {
            heldFrom = QDateTime::currentMSecsSinceEpoch();
            QElapsedTimer held;
            held.start();
            while (held.elapsed() < holdMilliseconds) {
            }
            heldUntil = QDateTime::currentMSecsSinceEpoch();
        });
        const QPointer<CorvelACEPage> ahead = CorvelACEWebViewCoordinator::pageStartedAhead();
        QVERIFY(ahead);
        const auto dropPage = qScopeGuard([&] { delete ahead.data(); });
        std::optional<bool> loaded;
        QObject::connect(ahead, &QWebEnginePage::loadFinished, ahead, [&](bool ok) { loaded = ok; });
        QVERIFY(CorvelTest::waitFor([&] { return loaded.has_value() && heldUntil > 0; }, kPageTimeout));
        QVERIFY(*loaded);
        // When the parser had run every script of the document, main.js last.
        std::optional<double> scriptsRun;
        ahead->runJavaScript(
            QStringLiteral("performance.timeOrigin + performance.getEntriesByType('navigation')[0].domInteractive"),
            [&](const QVariant& value) { scriptsRun = value.toDouble(); });
        QVERIFY(CorvelTest::waitFor([&] { return scriptsRun.has_value(); }, kPageTimeout));
        // When the page asked for its last script and had it, for the message.
        QString lastScript;
        ahead->runJavaScript(QStringLiteral("(() => { const e = performance.getEntriesByType('resource')"
                                            ".find(r => r.name.endsWith('/main.js'));"
                                            " return e ? [performance.timeOrigin + e.fetchStart,"
                                            " performance.timeOrigin + e.responseEnd] : []; })()"),
                             [&](const QVariant& value) {
                                 const QVariantList times = value.toList();
                                 lastScript = times.size() == 2
                                                  ? QStringLiteral("main.js asked for %1 ms and had %2 ms after the hold began")
                                                        .arg(times.at(0).toDouble() - double(heldFrom))
                                                        .arg(times.at(1).toDouble() - double(heldFrom))
                                                  : QStringLiteral("main.js not among the page's resources");
                             });
        QVERIFY(CorvelTest::waitFor([&] { return !lastScript.isEmpty(); }, kPageTimeout));
        QVERIFY2(*scriptsRun < double(heldUntil),
                 qPrintable(QStringLiteral("the scripts had run %1 ms after the main thread was let go; the hold began "
                                           "%2 ms after the page was started and lasted %3 ms; %4")
                                .arg(*scriptsRun - double(heldUntil))
                                .arg(heldFrom - started)
                                .arg(heldUntil - heldFrom)
                                .arg(lastScript)));
    }

    void otherPagesAreRefused()
    {
        WorkspaceFixture fixture;
        EditorWindow shown(fixture);
        QVERIFY(shown.waitReady());
        QWebEngineView* view = shown.editor->webView();
        const QUrl page = view->url();
        QVERIFY(page.toLocalFile().endsWith(QStringLiteral("/ace/index.html")));
        fixture.write(QStringLiteral("evil.html"),
                      "<script>window.webkit.messageHandlers.msg.postMessage({project_language_request:{}})</script>");
        int requests = 0;
        shown.coordinator()->languageRequestHandler = [&](const QJsonObject&) { ++requests; };
        // The navigation's load ends: stopped when refused.
        const QUrl evil = fixture.url(QStringLiteral("evil.html"));
        std::optional<QWebEngineLoadingInfo::LoadStatus> ended;
        QObject::connect(view->page(), &QWebEnginePage::loadingChanged, view, [&](const QWebEngineLoadingInfo& loading) {
            if (loading.url() == evil && loading.status() != QWebEngineLoadingInfo::LoadStartedStatus) {
                ended = loading.status();
            }
        });
        pageValue(view, QStringLiteral("location.href = '%1'").arg(evil.toString()));
        QTRY_VERIFY_WITH_TIMEOUT(ended.has_value(), kPageTimeout);
        QCOMPARE(*ended, QWebEngineLoadingInfo::LoadStoppedStatus);
        QCOMPARE(view->url(), page);
        QCOMPARE(requests, 0);
        QVERIFY(!shown.editor->webView()->acceptDrops());
    }

    void promptAndAlertPanels()
    {
        WorkspaceFixture fixture;
        EditorWindow shown(fixture);
        QVERIFY(shown.waitReady());
        auto* page = static_cast<CorvelACEPage*>(shown.editor->webView()->page());
        std::optional<QString> answer;
        QString asked;
        page->promptPanel = [&](const QString& prompt, const QString&) {
            asked = prompt;
            return answer;
        };
        QCOMPARE(pageValue(shown.editor->webView(), QStringLiteral("String(prompt('Name?', 'x'))")).toString(),
                 QStringLiteral("null"));
        QCOMPARE(asked, QStringLiteral("Name?"));
        answer = QString();
        QCOMPARE(pageValue(shown.editor->webView(), QStringLiteral("JSON.stringify(prompt('Name?'))")).toString(),
                 QStringLiteral("\"\""));
        QString alerted;
        page->alertPanel = [&](const QString& message) { alerted = message; };
        pageValue(shown.editor->webView(), QStringLiteral("alert('Saved')"));
        QCOMPARE(alerted, QStringLiteral("Saved"));
    }

    // A page with a translucent background makes the web engine draw the view
    // over every widget of its window: the palettes, sheets and tips raised
    // above the editor would be hidden under it.
    void pageStacksBelowRaisedWidgets()
    {
        WorkspaceFixture fixture;
        EditorWindow shown(fixture);
        QVERIFY(shown.waitReady());
        QWebEngineView* view = shown.editor->webView();
        const auto stacksOnTop = [view] {
            QWidget* surface = view->focusProxy();
            return surface && surface->testAttribute(Qt::WA_AlwaysStackOnTop);
        };
        QTRY_VERIFY(view->focusProxy());
        QCOMPARE(view->page()->backgroundColor(), CorvelThemeManager::shared().palette().panel);
        QVERIFY(!stacksOnTop());

        // Another theme gives the page that theme's colour, opaque as well.
        const CorvelAppTheme before = CorvelThemeManager::shared().selectedTheme();
        const auto restore = qScopeGuard([before] { CorvelThemeManager::shared().selectTheme(before); });
        const CorvelAppTheme other =
            before == CorvelAppTheme::obsidian ? CorvelAppTheme::warmGraphite : CorvelAppTheme::obsidian;
        CorvelThemeManager::shared().selectTheme(other);
        QCOMPARE(view->page()->backgroundColor(), CorvelAppThemes::palette(other).panel);
        QCOMPARE(view->page()->backgroundColor().alpha(), 255);
        QVERIFY(!stacksOnTop());
    }

    // Every key the page binds against every key of the project window: a
    // key bound on both sides must mean the same there, else one of the two
    // never runs (Ctrl+Q quit the application instead of showing Quick
    // Documentation).
    void pageKeysMeanWhatTheWindowKeysMean()
    {
        // The page's command and the window's action that share a key because they do the same.
        static const QSet<std::pair<QString, QString>> kSame{
            {QStringLiteral("undo"), QStringLiteral("Undo")},
            {QStringLiteral("redo"), QStringLiteral("Redo")},
            {QStringLiteral("selectall"), QStringLiteral("Select All")},
            {QStringLiteral("find"), QStringLiteral("Find…")},
            {QStringLiteral("replace"), QStringLiteral("Replace…")},
            {QStringLiteral("togglecomment"), QStringLiteral("Toggle Line Comment")},
            {QStringLiteral("startAutocomplete"), QStringLiteral("Complete Symbol")},
        };
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("a.py"), "a = 1\n");
        useBundledPage();
        CorvelEditorEngineManager::shared().setSelectedEngine(CorvelEditorEngine::ace);
        const auto restore = qScopeGuard([] { CorvelEditorEngineManager::shared().setSelectedEngine(CorvelEditorEngine::native); });
        CorvelWorkspaceWindow window(fixture.projectURL());
        window.show();
        auto* web = qobject_cast<CorvelACEWebView*>(window.webEditor());
        QVERIFY(web);
        QVERIFY(CorvelTest::waitFor([&] { return web->coordinator()->documentReady(); }, kPageTimeout));

        QMultiMap<QString, QString> windowKeys;
        collectWindowKeys(window.actions(), windowKeys);
        QVERIFY(window.menuBar());
        collectWindowKeys(window.menuBar()->actions(), windowKeys);
        QVERIFY(windowKeys.contains(QStringLiteral("Ctrl+Q")));
        const QMultiMap<QString, QString> pageKeys = pageBindings(web->webView());
        QVERIFY(pageKeys.contains(QStringLiteral("Ctrl+Z")));

        QStringList clashes;
        for (auto page = pageKeys.begin(); page != pageKeys.end(); ++page) {
            for (const QString& action : windowKeys.values(page.key())) {
                if (!kSame.contains({page.value(), action})) {
                    clashes.append(page.key() + QStringLiteral(": page ") + page.value() + QStringLiteral(", window ") + action);
                }
            }
        }
        clashes.sort();
        QVERIFY2(clashes.isEmpty(), qPrintable(clashes.join(QStringLiteral("; "))));
        window.closeWithoutAsking();
    }

    // The page's own language keys run their requests; none is a key of the window.
    void languageKeysAskTheirFeature_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QString>("feature");
        QTest::newRow("Quick Documentation, F1") << int(Qt::Key_F1) << Qt::KeyboardModifiers() << QStringLiteral("hover");
        QTest::newRow("Go to Definition, F12") << int(Qt::Key_F12) << Qt::KeyboardModifiers() << QStringLiteral("definition");
        QTest::newRow("Find References, Shift+F12") << int(Qt::Key_F12) << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                                   << QStringLiteral("references");
    }
    void languageKeysAskTheirFeature()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QString, feature);
        AskingPage page;
        QVERIFY(page.open("def greeting():\n    return 1\n"));
        QVERIFY(page.focus());
        QTest::keyClick(page.view()->focusProxy(), Qt::Key(key), modifiers);
        QTRY_COMPARE_WITH_TIMEOUT(page.asked, QStringList{feature}, kPageTimeout);
    }

    // The menus' editor commands reach the page by their ids, as the
    // window sends them through the editor bridge: the language ones ask
    // their feature (the page once knew them by names of its own only, and
    // the menus' Go to Definition, Find References, Quick Documentation and
    // Rename Symbol did nothing there), the others act on the page's text.
    void menuCommandsReachThePage_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("feature");
        QTest::addColumn<QString>("probe");
        QTest::addColumn<QString>("expected");
        const QString ranges = QStringLiteral("ace.edit('editor').selection.getAllRanges().length");
        const QString folds = QStringLiteral("ace.edit('editor').session.getAllFolds().length");
        QTest::newRow("Go to Definition") << QStringLiteral("projectGoToDefinition") << QString()
                                          << QStringLiteral("definition") << QString() << QString();
        QTest::newRow("Quick Documentation") << QStringLiteral("projectQuickDocumentation") << QString()
                                             << QStringLiteral("hover") << QString() << QString();
        QTest::newRow("Find References") << QStringLiteral("projectFindReferences") << QString()
                                         << QStringLiteral("references") << QString() << QString();
        // The caret on the first `value`, which the text holds three times.
        QTest::newRow("Add Selection for Next Occurrence") << QStringLiteral("selectNextOccurrence") << QString()
                                                           << QString() << ranges << QStringLiteral("2");
        QTest::newRow("Select All Occurrences") << QStringLiteral("selectAllOccurrences") << QString() << QString()
                                                << ranges << QStringLiteral("3");
        QTest::newRow("Toggle Fold") << QStringLiteral("toggleFold") << QString() << QString() << folds
                                     << QStringLiteral("1");
        QTest::newRow("Unfold All") << QStringLiteral("unfoldAll")
                                    << QStringLiteral("ace.edit('editor').session.toggleFoldWidget()") << QString()
                                    << folds << QStringLiteral("0");
        // The editor's names of its own lacked these four, and they did nothing in the page.
        const QString selected = QStringLiteral("ace.edit('editor').getSelectedText()");
        const QString extend = QStringLiteral("ace.edit('editor').execCommand('extendSelection')");
        QTest::newRow("Toggle Case")
            << QStringLiteral("togglecase") << QString() << QString()
            << QStringLiteral("var e = ace.edit('editor'); e.session.getLine(0) + '|' + e.getSelectedText()")
            << QStringLiteral("def VALUE():|VALUE");
        QTest::newRow("Extend Selection, to the word") << QStringLiteral("extendSelection") << QString() << QString()
                                                       << selected << QStringLiteral("value");
        QTest::newRow("Extend Selection, to the line") << QStringLiteral("extendSelection") << extend << QString()
                                                       << selected << QStringLiteral("def value():\n");
        QTest::newRow("Extend Selection, to the block")
            << QStringLiteral("extendSelection") << extend + QStringLiteral("; ") + extend << QString() << selected
            << QStringLiteral("def value():\n    return 1\n");
        // From the block's last line, whose line break is where the block ends.
        QTest::newRow("Extend Selection, from the last line to its block")
            << QStringLiteral("extendSelection")
            << QStringLiteral("ace.edit('editor').moveCursorTo(1, 6); ") + extend + QStringLiteral("; ") + extend
            << QString() << selected << QStringLiteral("def value():\n    return 1\n");
        QTest::newRow("Shrink Selection") << QStringLiteral("shrinkSelection")
                                          << extend + QStringLiteral("; ") + extend << QString() << selected
                                          << QStringLiteral("value");
        QTest::newRow("Toggle Column Selection")
            << QStringLiteral("toggleBlockSelection")
            << QStringLiteral("ace.edit('editor').selection.setSelectionRange("
                              "new (ace.require('ace/range').Range)(0, 0, 1, 4))")
            << QString() << ranges << QStringLiteral("2");
    }
    void menuCommandsReachThePage()
    {
        QFETCH(QString, command);
        QFETCH(QString, before);
        QFETCH(QString, feature);
        QFETCH(QString, probe);
        QFETCH(QString, expected);
        AskingPage page;
        QVERIFY(page.open("def value():\n    return 1\n\n\nvalue()\nvalue()\n"));
        QVERIFY(pageValue(page.view(), QStringLiteral("ace.edit('editor').moveCursorTo(0, 5); 1")).isValid());
        if (!before.isEmpty()) {
            QVERIFY(pageValue(page.view(), before + QStringLiteral("; 1")).isValid());
        }
        page.shown->model->editorBridge().runEditorCommand(command);
        if (!feature.isEmpty()) {
            QTRY_COMPARE_WITH_TIMEOUT(page.asked, QStringList{feature}, kPageTimeout);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(pageValue(page.view(), probe).toString(), expected, kPageTimeout);
        }
    }

    // Extend Selection in a file whose mode folds nothing (plain text, as
    // every file is while its own mode loads) goes from the word to the line
    // to the whole text: it once asked the session for fold widgets it did
    // not have, and threw.
    void extendSelectionWithoutFolds()
    {
        AskingPage page;
        QVERIFY(page.open("one two\nthree\n", QStringLiteral("notes.txt")));
        QVERIFY(pageValue(page.view(), QStringLiteral("ace.edit('editor').moveCursorTo(0, 1); 1")).isValid());
        const QString selected = QStringLiteral("ace.edit('editor').getSelectedText()");
        for (const QString& expected : {QStringLiteral("one"), QStringLiteral("one two\n"), QStringLiteral("one two\nthree\n")}) {
            page.shown->model->editorBridge().runEditorCommand(QStringLiteral("extendSelection"));
            QTRY_COMPARE_WITH_TIMEOUT(pageValue(page.view(), selected).toString(), expected, kPageTimeout);
        }
    }

    // The Edit menu's standard edits, run as the menu bar runs them, with
    // the focus in the page: they once acted on Qt's own text fields only,
    // and Undo, Redo, Cut, Copy, Paste, Delete and Select All did nothing in the
    // default editor. `before` runs in the page first; `after` is what the
    // page (or, for Copy, the clipboard) then holds.
    void editMenuReachesThePage_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("probe");
        QTest::addColumn<QString>("after");
        const QString text = QStringLiteral("ace.edit('editor').getValue()");
        const QString typed = QStringLiteral("var e = ace.edit('editor'); e.navigateFileEnd(); e.insert('zzz'); "
                                             "e.session.getUndoManager().$syncRev(); 1");
        QTest::newRow("Undo") << QStringLiteral("edit.undo") << typed << text << QStringLiteral("a = 1\n");
        QTest::newRow("Redo") << QStringLiteral("edit.redo") << typed + QStringLiteral("; ace.edit('editor').undo()")
                              << text << QStringLiteral("a = 1\nzzz");
        QTest::newRow("Select All") << QStringLiteral("edit.selectAll") << QString()
                                    << QStringLiteral("ace.edit('editor').getSelectedText()") << QStringLiteral("a = 1\n");
        QTest::newRow("Copy") << QStringLiteral("edit.copy") << QStringLiteral("ace.edit('editor').selectAll()")
                              << QString() << QStringLiteral("a = 1\n");
        QTest::newRow("Cut") << QStringLiteral("edit.cut") << QStringLiteral("ace.edit('editor').selectAll()") << text
                             << QString();
        QTest::newRow("Paste") << QStringLiteral("edit.paste") << QStringLiteral("ace.edit('editor').selectAll()")
                               << text << QStringLiteral("pasted");
        QTest::newRow("Delete") << QStringLiteral("edit.delete")
                                << QStringLiteral("ace.edit('editor').selection.setSelectionRange("
                                                  "new (ace.require('ace/range').Range)(0, 1, 0, 3))")
                                << text << QStringLiteral("a 1\n");
    }
    void editMenuReachesThePage()
    {
        QFETCH(QString, command);
        QFETCH(QString, before);
        QFETCH(QString, probe);
        QFETCH(QString, after);
        QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
        AskingPage page;
        QVERIFY(page.open("a = 1\n"));
        QVERIFY(page.focus());
        if (!before.isEmpty()) {
            QVERIFY(pageValue(page.view(), before + QStringLiteral("; 1")).isValid());
        }
        QVERIFY(StandardEditsTest::run({command}, CorvelCommandContext{&page.shown->window, page.shown->model.get()}));
        if (probe.isEmpty()) {
            QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text(), after, kPageTimeout);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(pageValue(page.view(), probe).toString(), after, kPageTimeout);
        }
    }

    // A save right after typing: the window runs Ctrl+S as the key arrives,
    // while the keys before it may still be on their way to the page. What
    // the save fetches holds every key typed before it.
    // The page's count of the keys it has handled, event by event: a key
    // that types counts once its text is in (its keypress), since a call
    // from the window can run between a keydown and its keypress.
    void pageCountsAKeyOnceItsTextIsIn_data()
    {
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QList<int>>("counts");
        QTest::newRow("a typing key, at its keypress")
            << QStringList{"keydown q", "keypress q", "keyup q"} << QList<int>{0, 1, 1};
        QTest::newRow("Enter, at its keypress") << QStringList{"keydown Enter", "keypress Enter"} << QList<int>{0, 1};
        QTest::newRow("a key that types nothing, at once")
            << QStringList{"keydown ArrowLeft", "keyup ArrowLeft"} << QList<int>{1, 1};
        QTest::newRow("a shortcut, at once") << QStringList{"keydown s ctrl"} << QList<int>{1};
        QTest::newRow("a typing key the editor took, at once")
            << QStringList{"keydown q prevented", "keyup q"} << QList<int>{1, 1};
        QTest::newRow("no keypress, at its keyup") << QStringList{"keydown q", "keyup q"} << QList<int>{0, 1};
        QTest::newRow("no keypress, at the next key")
            << QStringList{"keydown q", "keydown w", "keypress w"} << QList<int>{0, 1, 2};
    }
    void pageCountsAKeyOnceItsTextIsIn()
    {
        QFETCH(QStringList, events);
        QFETCH(QList<int>, counts);
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("a.py"), "x = 1\n");
        EditorWindow shown(fixture);
        QVERIFY(shown.openAndWait(fixture.url(QStringLiteral("a.py"))));
        QWebEngineView* view = shown.editor->webView();
        const int before = pageValue(view, QStringLiteral("main.keys_seen()")).toInt();
        for (qsizetype i = 0; i < events.size(); ++i) {
            const QStringList words = events.at(i).split(u' ');
            const QString script = QStringLiteral(
                "(function () {"
                "  var prevented = %3;"
                "  if (prevented) document.addEventListener('keydown', function (e) { e.preventDefault(); },"
                "                                         { capture: true, once: true });"
                "  document.body.dispatchEvent(new KeyboardEvent('%1', { key: '%2', ctrlKey: %4,"
                "                                                  bubbles: true, cancelable: true }));"
                "  return main.keys_seen();"
                "})()")
                .arg(words.at(0), words.at(1), words.contains(QStringLiteral("prevented")) ? "true" : "false",
                     words.contains(QStringLiteral("ctrl")) ? "true" : "false");
            QCOMPARE(pageValue(view, script).toInt() - before, counts.at(i));
        }
    }

    void textFetchedRightAfterTypingHoldsTheKeys()
    {
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("a.py"), "x = 1\n");
        EditorWindow shown(fixture);
        QVERIFY(shown.openAndWait(fixture.url(QStringLiteral("a.py"))));
        QWebEngineView* view = shown.editor->webView();
        QWidget* proxy = view->focusProxy();
        QVERIFY(proxy);
        shown.window.activateWindow();
        proxy->setFocus();
        QTRY_VERIFY(pageValue(view, QStringLiteral("ace.edit('editor').isFocused()")).toBool());
        pageValue(view, QStringLiteral("ace.edit('editor').navigateFileEnd()"));
        QString typed;
        for (int round = 0; round < 20; ++round) {
            const QString keys = QStringLiteral("ab%1").arg(round % 10);
            QTest::keyClicks(proxy, keys);
            typed += keys;
            const auto text = QCoro::waitFor(shown.model->editorBridge().editorText());
            QVERIFY(text);
            QCOMPARE(*text, QStringLiteral("x = 1\n") + typed);
        }
        // A key let through that the page never sees (here it never leaves
        // the routing) holds the text back once, not for every later read.
        auto* routing = shown.editor->webView();
        const quint64 seen = routing->keysToPage();
        QKeyEvent lost(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier, QStringLiteral("z"));
        QVERIFY(!routing->eventFilter(proxy, &lost));
        QCOMPARE(routing->keysToPage(), seen + 1);
        const auto text = QCoro::waitFor(shown.model->editorBridge().editorText());
        QVERIFY(text);
        QCOMPARE(*text, QStringLiteral("x = 1\n") + typed);
        QCOMPARE(routing->keysToPage(), seen);
    }

    void menuShortcutsOnTheFocusProxy()
    {
        WorkspaceFixture fixture;
        EditorWindow shown(fixture);
        QVERIFY(shown.waitReady());
        auto* menu = shown.window.menuBar()->addMenu(QStringLiteral("Edit"));
        int duplicated = 0;
        QAction* duplicate = menu->addAction(QStringLiteral("Duplicate"));
        duplicate->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
        connect(duplicate, &QAction::triggered, this, [&] { ++duplicated; });
        QTRY_VERIFY(shown.editor->webView()->focusProxy());
        QWidget* proxy = shown.editor->webView()->focusProxy();
        QTest::keyClick(proxy, Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(duplicated, 1);
        duplicate->setEnabled(false);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_D, Qt::ControlModifier, QStringLiteral("d"));
        QKeyEvent blocked(QEvent::KeyPress, Qt::Key_1, Qt::ControlModifier | Qt::AltModifier, QStringLiteral("1"));
        // A disabled item lets the key through to the page; the blocked set never gets there.
        QVERIFY(!shown.editor->webView()->eventFilter(proxy, &press));
        QVERIFY(shown.editor->webView()->eventFilter(proxy, &blocked));
        QCOMPARE(duplicated, 1);
    }
};

CORVEL_TEST_CLASS(TestACEWebView)
#include "tst_ace_web_view.moc"
