// "corvel:" links: what each asks for, and what the application does with it.
#include "CorvelTest.h"

#include "ShellTestSupport.h"

#include "CorvelAppURL.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelWorkspaceRegistry.h"

#include <QTemporaryDir>
#include <QTimer>

#include <memory>

// Checks links in two steps: a table pins what CorvelAppURL::parse reads out of each link, and the
// other tests hand links to a CorvelAppURLHandler and look at which hooks it called. A Recorder
// takes the place of the application behind those hooks, noting folders, questions, preference
// sections and switches, and giving the user's answer. The handler tests that open projects use
// real temporary folders, and the last one also a real model that appears only after a delay. The
// declaration here lets the action be a column type of the table.
Q_DECLARE_METATYPE(CorvelAppURL::Action)

namespace {

// The hooks of a handler, recording what they were asked.
struct Recorder {
    QList<QUrl> opened;
    QStringList questions;
    // Starts as a no, so a test that expects something to happen after a question has to say yes
    // itself.
    bool answer = false;
    QList<QUrl> remembered;
    // An empty optional is an entry too: it stands for the window shown without a section.
    QList<std::optional<QString>> preferences;
    int venvSwitches = 0;

    // Has to run before the first link is handled. The hooks keep a pointer to this recorder, so
    // it must stay in place as long as the handler may call them. A test that needs another hook
    // sets it afterwards, or install would overwrite it.
    void install(CorvelAppURLHandler& handler)
    {
        CorvelAppURLHandler::Hooks& hooks = handler.hooks();
        hooks.openProject = [this](const QUrl& folder) { opened.append(folder); };
        // Only the question is kept; the two texts that come with it are ignored.
        hooks.confirm = [this](const QString& question, const QString&, const QString&) {
            questions.append(question);
            return answer;
        };
        // Whole URLs are compared, so a folder counts as remembered only in the very form it was
        // added in. A trailing slash or a path through a symbolic link would not match.
        hooks.isRemembered = [this](const QUrl& folder) { return remembered.contains(folder); };
        hooks.showPreferenceWindow = [this](const std::optional<QString>& section) { preferences.append(section); };
        hooks.useProjectVirtualEnvironment = [this](CorvelNativeWorkspaceModel&) { ++venvSwitches; };
        hooks.activate = [] {};
    }
};

}  // namespace

// Each test makes its own handler and recorder, so counts and answers start afresh. Only parse
// runs on a table; the others go through several links in a fixed order, with totals that build
// up.
class TestAppURL : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // In the text columns an empty string stands for a value the link does not give. The panel
    // column carries a prefix, "tool:" or "surface:", that tells which of the two fields was set.
    void parse_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<CorvelAppURL::Action>("action");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("projectPath");
        QTest::addColumn<bool>("venv");
        QTest::addColumn<QString>("panel");
        // Tells a link turned down for its path from one that simply asks for nothing: both have
        // the action none.
        QTest::addColumn<bool>("refused");
        using A = CorvelAppURL::Action;
        const QString none;
        QTest::newRow("settings") << "corvel://settings" << A::showPreferences << none << none << false << none << false;
        QTest::newRow("settings section") << "corvel://settings?section=helper" << A::showPreferences << "helper" << none << false << none << false;
        // An unknown section doesn't make the link fail; the window is still asked for, just
        // without a section. The next row shows that names are matched with their case.
        QTest::newRow("settings unknown section") << "corvel://settings?section=unknown" << A::showPreferences << none << none << false << none << false;
        QTest::newRow("settings section case") << "corvel://settings?section=Helper" << A::showPreferences << none << none << false << none << false;
        // The path is dropped here, because settings links use it only together with
        // scope=project. Two rows further down it is kept, and the order of the items makes no
        // difference.
        QTest::newRow("settings path without scope") << "corvel://settings?section=editor&projectPath=/p" << A::showPreferences << "editor" << none << false << none << false;
        QTest::newRow("project settings") << "corvel://settings?scope=project" << A::projectSettings << none << none << false << none << false;
        QTest::newRow("project settings of P") << "corvel://settings?projectPath=/p&scope=project" << A::projectSettings << none << "/p" << false << none << false;
        QTest::newRow("other scope") << "corvel://settings?scope=app" << A::showPreferences << none << none << false << none << false;
        QTest::newRow("open") << "corvel://workspace/open?projectPath=/work/demo" << A::openProject << none << "/work/demo" << false << none << false;
        QTest::newRow("open venv") << "corvel://workspace/open?projectPath=/d&interpreter=projectVenv" << A::openProject << none << "/d" << true << none << false;
        // Only the exact value projectVenv asks for the switch. Any other interpreter is passed
        // over and the project still opens.
        QTest::newRow("open other interpreter") << "corvel://workspace/open?projectPath=/d&interpreter=system" << A::openProject << none << "/d" << false << none << false;
        // The path is decoded once: %2F becomes a slash and %20 a space, which makes it absolute
        // and so acceptable.
        QTest::newRow("encoded path") << "corvel://workspace/open?projectPath=%2Fa%20b%2Fc" << A::openProject << none << "/a b/c" << false << none << false;
        QTest::newRow("panel terminal") << "corvel://workspace/panel?name=terminal" << A::showPanel << none << none << false << "surface:terminal" << false;
        QTest::newRow("panel project") << "corvel://workspace/panel?name=project" << A::showPanel << none << none << false << "tool:project" << false;
        QTest::newRow("panel run is a surface") << "corvel://workspace/panel?name=run" << A::showPanel << none << none << false << "surface:run" << false;
        // This name leads to no action at all, which the row with the repeated name relies on
        // further down.
        QTest::newRow("panel preview") << "corvel://workspace/panel?name=preview" << A::none << none << none << false << none << false;
        QTest::newRow("panel without name") << "corvel://workspace/panel" << A::none << none << none << false << none << false;
        QTest::newRow("panel in P") << "corvel://workspace/panel?name=gitLog&projectPath=/p" << A::showPanel << none << "/p" << false << "surface:gitLog" << false;
        // A link that isn't understood but names a project still opens it. Without a path, as two
        // rows further down, nothing is left to do.
        QTest::newRow("unknown path with P") << "corvel://workspace/close?projectPath=/p" << A::openOnly << none << "/p" << false << none << false;
        QTest::newRow("other host with P") << "corvel://files?projectPath=/p" << A::openOnly << none << "/p" << false << none << false;
        QTest::newRow("other host") << "corvel://files" << A::none << none << none << false << none << false;
        // URL rules fold a host's letter case; a path's stays.
        QTest::newRow("host case") << "corvel://Workspace/open?projectPath=/p" << A::openProject << none << "/p" << false << none << false;
        QTest::newRow("path case") << "corvel://workspace/Open?projectPath=/p" << A::openOnly << none << "/p" << false << none << false;
        // The first value alone would give no action, so the result shows that the last one was
        // taken.
        QTest::newRow("repeated name, last counts") << "corvel://workspace/panel?name=preview&name=tests" << A::showPanel << none << none << false << "surface:tests" << false;
        QTest::newRow("item without value") << "corvel://workspace/panel?name" << A::none << none << none << false << none << false;
        QTest::newRow("relative path") << "corvel://workspace/open?projectPath=demo" << A::none << none << none << false << none << true;
        // The panel name is valid, yet the relative path turns down the whole link: neither panel
        // nor path is left in the result.
        QTest::newRow("dot path") << "corvel://workspace/panel?name=terminal&projectPath=../x" << A::none << none << none << false << none << true;
        QTest::newRow("other scheme") << "https://workspace/open?projectPath=/p" << A::none << none << none << false << none << false;
    }
    void parse()
    {
        QFETCH(QString, url);
        QFETCH(CorvelAppURL::Action, action);
        QFETCH(QString, section);
        QFETCH(QString, projectPath);
        QFETCH(bool, venv);
        QFETCH(QString, panel);
        QFETCH(bool, refused);
        const CorvelAppURL request = CorvelAppURL::parse(QUrl(url));
        QCOMPARE(request.action, action);
        // value_or folds a missing value and an empty one together, so the table can't tell the
        // two apart.
        QCOMPARE(request.section.value_or(QString()), section);
        QCOMPARE(request.projectPath.value_or(QString()), projectPath);
        QCOMPARE(request.useProjectVirtualEnvironment, venv);
        // The tool window is looked at first; a request with both fields set would show only that
        // one.
        const QString shown = request.toolWindow ? QStringLiteral("tool:") + request.toolWindow->rawValue()
                              : request.resultsSurface ? QStringLiteral("surface:") + request.resultsSurface->rawValue()
                                                       : QString();
        QCOMPARE(shown, panel);
        QCOMPARE(request.refused, refused);
    }

    void preferenceLinksShowTheWindowOnTheirSection()
    {
        CorvelAppURLHandler handler;
        Recorder recorder;
        recorder.install(handler);
        handler.handleAppURL(QUrl(QStringLiteral("corvel://settings?section=helper")));
        handler.handleAppURL(QUrl(QStringLiteral("corvel://settings?section=unknown")));
        // Two entries, in order: the unknown section still brings up the window, with no section
        // given.
        QCOMPARE(recorder.preferences, (QList<std::optional<QString>>{QStringLiteral("helper"), std::nullopt}));
        QVERIFY(recorder.opened.isEmpty());
    }

    // A link may name only an existing folder by an absolute path, and one the
    // user never opened only after asking.
    void linksOpenOnlyExistingFoldersAndAskForUnknownOnes()
    {
        QTemporaryDir dir;
        // makeFolder answers the canonical path. The temporary folder may itself lie behind a
        // link, and the URLs compared below have to be in resolved form.
        const QString known = makeFolder(dir.filePath(QStringLiteral("known")));
        const QString stranger = makeFolder(dir.filePath(QStringLiteral("stranger")));
        QVERIFY(writeTestFile(dir.filePath(QStringLiteral("file.py")), "x = 1\n"));
        CorvelAppURLHandler handler;
        Recorder recorder;
        recorder.install(handler);
        recorder.remembered.append(QUrl::fromLocalFile(known));

        const auto open = [&](const QString& path) {
            // The encoding covers slashes as well, so characters such as & or # in a path can't
            // end the value early.
            handler.handleAppURL(QUrl(QStringLiteral("corvel://workspace/open?projectPath=") +
                                      QString::fromUtf8(QUrl::toPercentEncoding(path))));
        };
        // Three ways to fail: a folder that doesn't exist, a path that exists but is a file, and a
        // relative path. None may even lead to a question, so these checks come before the user is
        // asked.
        open(dir.filePath(QStringLiteral("missing")));
        open(dir.filePath(QStringLiteral("file.py")));
        open(QStringLiteral("known"));
        QVERIFY(recorder.opened.isEmpty());
        QVERIFY(recorder.questions.isEmpty());

        open(known);
        QCOMPARE(recorder.opened, QList<QUrl>{QUrl::fromLocalFile(known)});
        QVERIFY(recorder.questions.isEmpty());

        recorder.answer = false;
        open(stranger);
        // The question names just the last part of the path. The count after it still includes the
        // known folder, so 1 means that nothing was opened after the no.
        QCOMPARE(recorder.questions, QStringList{QStringLiteral("Open “stranger” in Corvel?")});
        QCOMPARE(recorder.opened.size(), 1);

        recorder.answer = true;
        // The path is cleaned before use: with "/." at its end it still opens as the plain folder.
        // The second question shows that the earlier no was not taken as a lasting answer.
        open(stranger + QStringLiteral("/."));
        QCOMPARE(recorder.questions.size(), 2);
        QCOMPARE(recorder.opened.last(), QUrl::fromLocalFile(stranger));
    }

    // Follows one project from a link that arrives before its window to links that find it open.
    // The model made in the first part serves all later ones, so the order matters.
    void panelAndVenvLinksActOnTheProjectWindowOnceItIsThere()
    {
        QTemporaryDir dir;
        const QString root = makeFolder(dir.filePath(QStringLiteral("demo")));
        makeFolder(root + QStringLiteral("/.venv/bin"));
        const QString link = dir.filePath(QStringLiteral("link"));
        // Gives the folder a second name. The panel links below use it, while the checks expect
        // the resolved root.
        QVERIFY(QFile::link(root, link));
        CorvelAppURLHandler handler;
        Recorder recorder;
        recorder.install(handler);
        recorder.remembered.append(QUrl::fromLocalFile(root));

        // The window opens after the link arrived: the retries find it.
        std::unique_ptr<CorvelNativeWorkspaceModel> model;
        // Replaces the hook that install has just set, so it has to come after it. It still
        // records the folder, but makes the model itself 400 ms later.
        handler.hooks().openProject = [&](const QUrl& folder) {
            recorder.opened.append(folder);
            // The timer's function refers to locals of this test. It runs while the wait below
            // keeps the event loop going, when they are all still there.
            QTimer::singleShot(400, [&] {
                model = std::make_unique<CorvelNativeWorkspaceModel>(QUrl::fromLocalFile(root));
                model->activate();
            });
        };
        handler.handleAppURL(QUrl(QStringLiteral("corvel://workspace/panel?name=terminal&projectPath=") + link));
        // Can be checked at once, as the folder is opened while the link is being handled; only
        // the panel has to wait for the model.
        QCOMPARE(recorder.opened, QList<QUrl>{QUrl::fromLocalFile(root)});
        // The model is null until the timer fires, so it is tested first in each try.
        QTRY_VERIFY_WITH_TIMEOUT(model && model->layout().resultsSurface == CorvelResultsSurface::terminal, 5000);

        // The same project through its link is the active one: nothing opens again.
        handler.handleAppURL(QUrl(QStringLiteral("corvel://workspace/panel?name=project&projectPath=") + link));
        QCOMPARE(recorder.opened.size(), 1);

        // The .venv switch waits for the user's word.
        recorder.answer = false;
        handler.handleAppURL(QUrl(QStringLiteral("corvel://workspace/open?interpreter=projectVenv&projectPath=") + root));
        // This is the only question so far: neither panel link asked anything, because the folder
        // is remembered.
        QCOMPARE(recorder.questions, QStringList{QStringLiteral("Use the project’s virtual environment?")});
        QCOMPARE(recorder.venvSwitches, 0);
        recorder.answer = true;
        // The same link with a yes makes exactly one switch, and the open project is used again
        // instead of being opened a second time.
        handler.handleAppURL(QUrl(QStringLiteral("corvel://workspace/open?interpreter=projectVenv&projectPath=") + root));
        QCOMPARE(recorder.venvSwitches, 1);
        QCOMPARE(recorder.opened.size(), 1);
        // Ends the model's work explicitly before the pointer destroys it at the end of the test.
        model->tearDown();
    }
};

CORVEL_TEST_CLASS(TestAppURL)
#include "tst_app_url.moc"
