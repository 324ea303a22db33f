// The web editor's language features end to end: the real page in the real
// web view, its own commands at a caret placed in the page, the toolchain's
// real pyright (a warm server), and what the user then sees in the page,
// the window and the files on disk.
#include "CorvelTest.h"
#include "WorkspaceTestSupport.h"

#include "CorvelACEKeyRoutingWebView.h"
#include "CorvelACEWebView.h"
#include "CorvelBundle.h"
#include "CorvelBundledLanguageServerClient.h"
#include "CorvelLanguageServerSession.h"
#include "CorvelNativeReferencesPopover.h"
#include "CorvelWebViewHelpers.h"
#include "CorvelWorkspaceFileAnalysis.h"
#include "QelACERecords.h"

#include <QAbstractButton>
#include <QDirIterator>
#include <QMainWindow>
#include <QSignalSpy>
#include <QTest>

#include <QCoro/QCoroTask>

namespace {

constexpr int kPageTimeout = 60000;
// The first question starts the server and has it check the project.
constexpr int kAnswerTimeout = 90000;

QVariant pageValue(QWebEngineView* view, const QString& source)
{
    const auto result = QCoro::waitFor(wk_run_editor_js(view, source));
    return result && *result ? **result : QVariant();
}

QCoro::Task<QelACEProjectLanguageIntelligencePayload> languageOn(CorvelNativeWorkspaceModel&)
{
    QelACEProjectLanguageIntelligencePayload payload;
    payload.enabled = true;
    payload.pyrightReady = true;
    co_return payload;
}

// The language tests' fixture project (app.py uses helpers.py; other.py,
// with a byte-order mark and CR LF line ends, imports greet), shown in the
// web editor of a window, the page's language features switched on.
class PyrightPage {
public:
    // `analysis`: the window's model gets the application's analysis of
    // saved and edited files (else the workspace tests' stand-in).
    explicit PyrightPage(bool analysis = false)
    {
        QDirIterator files(QStringLiteral(CORVEL_LANGUAGE_FIXTURES "/pyright-project"), QDir::Files);
        while (files.hasNext()) {
            files.next();
            QFile file(files.filePath());
            file.open(QIODevice::ReadOnly);
            fixture.write(files.fileName(), file.readAll());
        }
        fixture.write(QStringLiteral("paths.py"), "import os\nos.pa\nprint(1)\n");
        fixture.write(QStringLiteral("wrong.py"), "import helpers\n\ncount: int = helpers.greet(\"x\")\n");
        m_savedIntelligence = CorvelACEWebViewCoordinator::languageIntelligence();
        CorvelACEWebViewCoordinator::languageIntelligence() = languageOn;
        if (analysis) {
            CorvelWorkspaceFileAnalysis::install();
        }
        model = fixture.makeModel();
        QelUrlUtility::aceURL = QUrl::fromLocalFile(CorvelBundle::resourceDirectory() + QStringLiteral("/ace"));
        window.resize(1000, 700);
        editor = new CorvelACEWebView(*model);
        coordinator()->scriptObserver = [this](const QString& script) { m_scripts.append(script); };
        window.setCentralWidget(editor);
        window.show();
    }
    ~PyrightPage()
    {
        CorvelACEWebViewCoordinator::languageIntelligence() = m_savedIntelligence;
        CorvelACEWebViewCoordinator::handedOffReveals().clear();
        CorvelLanguageServers::shared().shutDownAll();
    }

    CorvelACEWebViewCoordinator* coordinator() const { return editor->coordinator(); }
    QWebEngineView* view() const { return editor->webView(); }
    QVariant page(const QString& source) const { return pageValue(view(), source); }

    bool open(const QString& name)
    {
        if (!QTest::qWaitFor([&] { return coordinator()->documentReady(); }, kPageTimeout)) {
            return false;
        }
        QSignalSpy started(coordinator(), &CorvelACEWebViewCoordinator::sessionStarted);
        m_scripts.clear();
        model->openFile(fixture.url(name));
        if (!started.wait(kPageTimeout) || !started.last().at(1).toBool()) {
            return false;
        }
        // The session's last call switches the features on; a round trip
        // after it has been sent finds it done (the page runs calls in order).
        const bool pushed = QTest::qWaitFor(
            [&] { return !m_scripts.filter(QStringLiteral("main.set_project_language_intelligence(")).isEmpty(); },
            kPageTimeout);
        return pushed && page(QStringLiteral("1")).toInt() == 1;
    }

    // The caret to `row` and `column`, then `command` as the window's menus
    // send it: the editor command id through the editor bridge, to the page.
    void run(int row, int column, const QString& command) const
    {
        page(QStringLiteral("var e = ace.edit('editor'); e.clearSelection(); e.moveCursorTo(%1, %2); 1")
                 .arg(row)
                 .arg(column));
        model->editorBridge().runEditorCommand(command);
    }

    QString pageText() const { return page(QStringLiteral("ace.edit('editor').getValue()")).toString(); }
    // What the page's hover box shows, empty while it is hidden.
    QString hover() const
    {
        return page(QStringLiteral("var h = document.getElementById('corvel-hover'); "
                                   "h.style.display === 'block' ? h.textContent : ''"))
            .toString();
    }
    int caretRow() const { return page(QStringLiteral("ace.edit('editor').getCursorPosition().row")).toInt(); }
    // The last text the page was given for its hover box (a reload of the
    // document hides the box again).
    QString hoverGiven() const
    {
        const QString prefix = QStringLiteral("main.show_project_hover('");
        for (auto it = m_scripts.crbegin(); it != m_scripts.crend(); ++it) {
            if (it->startsWith(prefix) && it->endsWith(QStringLiteral("')"))) {
                return QString::fromUtf8(QByteArray::fromBase64(it->mid(prefix.size(), it->size() - prefix.size() - 2).toLatin1()));
            }
        }
        return QString();
    }

    WorkspaceFixture fixture;
    std::unique_ptr<CorvelNativeWorkspaceModel> model;
    QMainWindow window;
    CorvelACEWebView* editor = nullptr;

private:
    QStringList m_scripts;
    std::function<QCoro::Task<QelACEProjectLanguageIntelligencePayload>(CorvelNativeWorkspaceModel&)> m_savedIntelligence;
};

}  // namespace

class TestWebEditorPyright : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        if (!CorvelBundledLanguageServerClient::isAvailable()) {
            QSKIP("the build laid out no toolchain with pyright");
        }
    }

    // Shift+F6 with the caret on the call of greet: pyright renames the
    // function where it is defined, called and imported, and the files say so.
    void renameFromTheCaretInEveryFile()
    {
        PyrightPage shown;
        QVERIFY(shown.open(QStringLiteral("app.py")));
        static_cast<CorvelACEPage*>(shown.view()->page())->promptPanel = [](const QString&, const QString& word) {
            return word == QLatin1String("greet") ? std::optional<QString>(QStringLiteral("salute")) : std::nullopt;
        };
        const QByteArray app = shown.fixture.read(QStringLiteral("app.py"));
        const QByteArray helpers = shown.fixture.read(QStringLiteral("helpers.py"));
        const QByteArray other = shown.fixture.read(QStringLiteral("other.py"));
        const QByteArray wrong = shown.fixture.read(QStringLiteral("wrong.py"));
        // Row 5 is `    print(helpers.greet("world") + greeter.punctuation)`.
        shown.run(5, 20, QStringLiteral("projectRenameSymbol"));

        QTRY_COMPARE_WITH_TIMEOUT(shown.hoverGiven(), QStringLiteral("Renamed to salute\n5 edits across 4 files"),
                                  kAnswerTimeout);
        QCOMPARE(shown.fixture.read(QStringLiteral("app.py")), QByteArray(app).replace("helpers.greet(", "helpers.salute("));
        QCOMPARE(shown.fixture.read(QStringLiteral("helpers.py")), QByteArray(helpers).replace("def greet(", "def salute("));
        QCOMPARE(shown.fixture.read(QStringLiteral("other.py")), QByteArray(other).replace("greet", "salute"));
        QCOMPARE(shown.fixture.read(QStringLiteral("wrong.py")), QByteArray(wrong).replace("greet", "salute"));
        QCOMPARE(shown.fixture.read(QStringLiteral("paths.py")), QByteArray("import os\nos.pa\nprint(1)\n"));
        // The unchanged buffer is loaded again from disk.
        QTRY_COMPARE_WITH_TIMEOUT(shown.pageText(), QString::fromUtf8(shown.fixture.read(QStringLiteral("app.py"))),
                                  kPageTimeout);
        QVERIFY(!shown.model->isDirty());
    }

    // Quick Documentation, Go to Definition and Find References at known places.
    void answersAtTheCaret_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("expected");
        // Row 5: `    print(helpers.greet("world") + greeter.punctuation)`; row 4: `    greeter = helpers.Greeter()`.
        QTest::newRow("documentation of greet")
            << 5 << 20 << QStringLiteral("projectQuickDocumentation")
            << QStringList{QStringLiteral("def greet(name: str) -> str"), QStringLiteral("Return a friendly greeting.")};
        QTest::newRow("definition of greet") << 5 << 20 << QStringLiteral("projectGoToDefinition")
                                             << QStringList{QStringLiteral("helpers.py"), QStringLiteral("3")};
        QTest::newRow("references of Greeter")
            << 4 << 24 << QStringLiteral("projectFindReferences")
            << QStringList{QStringLiteral("Open app.py, line 5"), QStringLiteral("Open helpers.py, line 9")};
    }
    void answersAtTheCaret()
    {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QString, command);
        QFETCH(QStringList, expected);
        PyrightPage shown;
        QVERIFY(shown.open(QStringLiteral("app.py")));
        shown.run(row, column, command);

        if (command == QLatin1String("projectQuickDocumentation")) {
            QTRY_VERIFY_WITH_TIMEOUT(!shown.hover().isEmpty(), kAnswerTimeout);
            for (const QString& part : expected) {
                QVERIFY2(shown.hover().contains(part), qPrintable(shown.hover()));
            }
        } else if (command == QLatin1String("projectGoToDefinition")) {
            const QUrl target = shown.fixture.url(expected.at(0));
            QTRY_COMPARE_WITH_TIMEOUT(shown.model->selectedFileURL(), std::optional<QUrl>(target), kAnswerTimeout);
            QTRY_COMPARE_WITH_TIMEOUT(shown.coordinator()->loadedURL(), std::optional<QUrl>(target), kPageTimeout);
            QTRY_COMPARE_WITH_TIMEOUT(shown.caretRow(), expected.at(1).toInt(), kPageTimeout);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(shown.coordinator()->referencesPopover(), kAnswerTimeout);
            auto* list = shown.coordinator()->referencesPopover()->findChild<CorvelNativeReferencesPopover*>();
            QVERIFY(list);
            QStringList rows;
            for (const QAbstractButton* button : list->rows()) {
                rows << button->accessibleName();
            }
            rows.sort();
            QCOMPARE(rows, expected);
        }
    }

    // The analysis that runs when a file is opened and saved fills the
    // Problems list; the page marks the same problems at their lines.
    void savedFileProblemsMarkThePage()
    {
        PyrightPage shown(true);
        QVERIFY(shown.open(QStringLiteral("wrong.py")));
        const QString annotations = QStringLiteral(
            "JSON.stringify(ace.edit('editor').session.getAnnotations().map(function (a) { "
            "return [a.row, a.column, a.type, a.text.split('\\n')[0]]; }))");
        const QString expected =
            QStringLiteral("[[2,13,\"error\",\"Type \\\"str\\\" is not assignable to declared type \\\"int\\\"\"]]");
        QTRY_COMPARE_WITH_TIMEOUT(shown.page(annotations).toString(), expected, kAnswerTimeout);
        QCOMPARE(shown.model->diagnostics().diagnostics.size(), 1);

        // Fixed and saved: the mark goes.
        shown.page(QStringLiteral("var e = ace.edit('editor'); e.session.replace(e.find('int'), 'str'); 1"));
        QTRY_VERIFY_WITH_TIMEOUT(shown.model->isDirty(), kPageTimeout);
        QCoro::waitFor(shown.model->saveSelectedFile(false));
        QTRY_COMPARE_WITH_TIMEOUT(shown.page(annotations).toString(), QStringLiteral("[]"), kAnswerTimeout);
        // Another file's problems never mark this page; one recorded under
        // its relative path does.
        CorvelProjectDiagnostic mine;
        mine.id = QStringLiteral("mine");
        mine.filePath = QStringLiteral("/elsewhere/wrong.py");
        mine.relativePath = QStringLiteral("wrong.py");
        mine.line = 1;
        mine.column = 8;
        mine.severity = QStringLiteral("warning");
        mine.message = QStringLiteral("mine");
        CorvelProjectDiagnostic elsewhere = mine;
        elsewhere.id = QStringLiteral("elsewhere");
        elsewhere.filePath = shown.fixture.path(QStringLiteral("app.py"));
        elsewhere.relativePath = QStringLiteral("app.py");
        elsewhere.message = QStringLiteral("not here");
        shown.model->updateDiagnostics([&](CorvelWorkspaceDiagnosticsState& state) { state.diagnostics = {elsewhere, mine}; });
        QTRY_COMPARE_WITH_TIMEOUT(shown.page(annotations).toString(), QStringLiteral("[[0,7,\"warning\",\"mine\"]]"),
                                  kPageTimeout);
    }

    // Ctrl+Space after `os.pa`: the page's list holds pyright's "path",
    // which no word of the document offers.
    void completionAtTheCaret()
    {
        PyrightPage shown;
        QVERIFY(shown.open(QStringLiteral("paths.py")));
        shown.run(1, 5, QStringLiteral("startAutocomplete"));
        const QString offered = QStringLiteral(
            "(function(){ var c = ace.edit('editor').completer; if (!c || !c.completions) return []; "
            "return c.completions.filtered.map(function (item) { return item.caption + '|' + item.meta; }); })()");
        QTRY_VERIFY_WITH_TIMEOUT(shown.page(offered).toStringList().filter(QStringLiteral("path|")).size() > 0,
                                 kAnswerTimeout);
        // Nothing was typed or written.
        QCOMPARE(shown.pageText(), QStringLiteral("import os\nos.pa\nprint(1)\n"));
    }
};

CORVEL_TEST_CLASS(TestWebEditorPyright)
#include "tst_web_editor_pyright.moc"
