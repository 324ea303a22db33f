// The language features with the bundle's own pyright, through a project
// window on a small fixture project, as a user reaches them.
#include "CorvelBundle.h"
#include "CorvelBundledLanguageServerClient.h"
#include "CorvelBundledToolchain.h"
#include "CorvelMenuBar.h"
#include "CorvelNativeEditorLanguageService.h"
#include "CorvelNativeReferencesPopover.h"
#include "CorvelNativeTextEditor.h"
#include "CorvelNativeTextEditorCoordinator.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelTest.h"
#include "CorvelWorkspaceWindow.h"
#include "LanguageTestSupport.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// In milliseconds. The waits that use it end as soon as their condition holds, so the full minute
// is spent only when a test is about to fail.
constexpr int kServerWait = 60000;  // one pyright process per question

const QByteArray kUtil = "import os\n\n\ndef helper_total(values):\n    \"\"\"Adds the values.\"\"\"\n    return sum(values)\n\n\n"
                         "HELPER_NAME = \"helper\"\n";
const QByteArray kMain = "import os\nimport util\n\nprint(util.helper_total([1, 2]))\nos.pa";
// The name occurs twice here. With one occurrence each in the other two files, that makes the 4
// edits the rename test expects.
const QByteArray kOther = "from util import helper_total\n\nprint(helper_total([3]))\n";

// util.py, main.py (open, the caret placed by each test) and other.py, in
// a project window whose editors ask the application's language service.
struct PyrightProject {
    // `dir` and `root` are initialised before this body, so the files can be written here. The
    // service is installed before `show()` creates a window, so the editors find it from the
    // start.
    PyrightProject()
    {
        write(QStringLiteral("util.py"), kUtil);
        write(QStringLiteral("main.py"), kMain);
        write(QStringLiteral("other.py"), kOther);
        CorvelNativeEditorLanguageService::install();
    }
    // The window goes first, while the service its editors use is still installed. Left to the
    // member's own destruction it would go after this body, when the service has already been
    // taken away.
    ~PyrightProject()
    {
        window.reset();
        CorvelEditorLanguageService::install(nullptr);
    }

    // Opening for writing empties an existing file, so a test can also call this later to replace
    // one of the three.
    void write(const QString& name, const QByteArray& bytes)
    {
        QFile file(path(name));
        if (!file.open(QIODevice::WriteOnly)) {
            qFatal("cannot write %s", qPrintable(name));
        }
        file.write(bytes);
    }
    QString path(const QString& name) const { return root + u'/' + name; }
    QUrl file(const QString& name) const { return QUrl::fromLocalFile(path(name)); }

    // The tests check the returned view before going on. `placeCaret`, `run` and `coordinator` all
    // go through `window`, so they must not be called before this.
    CorvelNativeCodeTextView* show()
    {
        return showProjectWindow(window, root, file(QStringLiteral("main.py")), QString::fromUtf8(kMain));
    }

    // The caret just after the first `needle` in main.py (plus `offset`).
    void placeCaret(const QString& needle, int offset = 0)
    {
        // The needle has to occur in the text: `indexOf` gives -1 otherwise, and the caret would
        // land at an unrelated place. "util.helper" starts at offset 29 of main.py and is 11 long,
        // so the caret goes to 40, inside `helper_total`.
        CorvelNativeCodeTextView* text = window->editor()->textView();
        text->setSelectedRange({int(text->toPlainText().indexOf(needle) + needle.size()) + offset, 0});
    }

    // Goes through the window's menu action as a user would, so the wiring of the menu is tested
    // too. Triggering a disabled action does nothing, and the test would then run into its
    // timeout.
    void run(const QString& item)
    {
        CorvelMenuBarHost::menuBar(window.get())->action(item)->trigger();
    }

    CorvelNativeTextEditorCoordinator& coordinator() const { return *window->editor()->coordinator(); }

    QTemporaryDir dir;
    // Must follow `dir`, which it reads while being initialised. The canonical path resolves
    // symbolic links, so where the temporary folder is reached through one, the paths built here
    // still match resolved paths reported for the same files.
    QString root = QDir(dir.path()).canonicalPath();
    std::unique_ptr<CorvelWorkspaceWindow> window;
};

}  // namespace

class TestLanguageEditorPyright : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // The resource folder is set before the toolchain is reloaded, so that the reload looks in
        // the built resources. The availability check below depends on both steps.
        CorvelBundle::setResourceDirectory(QStringLiteral(CORVEL_BUILT_RESOURCES));
        CorvelBundledToolchain::reloadForTesting();
        // A failure here makes Qt Test skip the test functions of this class, so a missing server
        // is reported once instead of as a timeout in each test.
        QVERIFY2(CorvelBundledLanguageServerClient::isAvailable(),
                 "the built toolchain has no pyright with lsp-request.js");
    }

    // Ctrl+Space lists the server's words: "path" after "os.pa", and a
    // sibling module's names after "util.".
    void completion_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("os.pa") << "" << QStringList{QStringLiteral("path")};
        // The leading newline stands for the Return key. `util.` then sits on a line of its own
        // after `os.pa`, with nothing typed after the dot.
        QTest::newRow("a sibling module") << "\nutil." << QStringList{QStringLiteral("helper_total"), QStringLiteral("HELPER_NAME")};
    }

    void completion()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, expected);
        PyrightProject project;
        CorvelNativeCodeTextView* text = project.show();
        QVERIFY(text);
        // `kMain` is plain ASCII, so its size in bytes is also its length in characters, and the
        // caret lands at the very end.
        text->setSelectedRange({int(kMain.size()), 0});
        if (!typed.isEmpty()) {
            // Return is sent as a key of its own, and `mid(1)` drops the newline that stood for it
            // before the rest is typed.
            QTest::keyClick(text, Qt::Key_Return);
            QTest::keyClicks(text, typed.mid(1));
        }
        QTest::keyClick(text, Qt::Key_Space, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(text->completer()->popup()->isVisible(), kServerWait);
        for (const QString& word : expected) {
            // The server may offer many more words, so only the presence of the expected ones is
            // checked.
            QVERIFY2(text->languageCompletionWords().contains(word), qPrintable(word));
        }
        // The prefix `pa` is already typed in this row, so the word must also be in the list the
        // completer presents, not just among the words received.
        if (typed.isEmpty()) {
            QVERIFY(listed(*text->completer()).contains(QStringLiteral("path")));
        }
        QVERIFY(!project.window->model().errorMessage());
    }

    // A definition in another file opens there at its line and the place
    // left is on the Back stack.
    void definitionInAnotherFile()
    {
        PyrightProject project;
        QVERIFY(project.show());
        project.placeCaret(QStringLiteral("util.helper"));
        project.run(QStringLiteral("navigate.goToDefinition"));
        QTRY_COMPARE_WITH_TIMEOUT(project.coordinator().loadedURL(), std::optional<QUrl>(project.file(QStringLiteral("util.py"))),
                                  kServerWait);
        QTRY_COMPARE(project.window->model().editor().editorStatus.line, qint64(4));
        const auto& back = project.window->model().navigationBackStack();
        QCOMPARE(back.size(), 1);
        QCOMPARE(back.first().relativePath, QStringLiteral("main.py"));
        QCOMPARE(back.first().line, 4);
    }

    void hover()
    {
        PyrightProject project;
        QVERIFY(project.show());
        project.placeCaret(QStringLiteral("util.helper"));
        project.run(QStringLiteral("code.quickDocumentation"));
        QTRY_VERIFY_WITH_TIMEOUT(project.coordinator().languagePopoverText().contains(QStringLiteral("helper_total")),
                                 kServerWait);
        // Read without another wait, since the signature and the docstring have to be in the same
        // message.
        QVERIFY(project.coordinator().languagePopoverText().contains(QStringLiteral("Adds the values.")));
    }

    // References in two files; a row opens its place.
    void referencesInTwoFiles()
    {
        PyrightProject project;
        QVERIFY(project.show());
        project.write(QStringLiteral("other.py"), "print(1)\n");  // the function's uses: util.py and main.py only
        project.placeCaret(QStringLiteral("util.helper"));
        project.run(QStringLiteral("navigate.findReferences"));
        CorvelNativeReferencesPopover* list = nullptr;
        // The condition is evaluated again at each poll, and the assignment inside it keeps the
        // list once it is there. The popover is tested first because `findChild` must not be
        // called on null.
        QTRY_VERIFY_WITH_TIMEOUT(project.coordinator().languagePopover() &&
                                     (list = project.coordinator().languagePopover()->findChild<CorvelNativeReferencesPopover*>()),
                                 kServerWait);
        QStringList files;
        for (QAbstractButton* row : list->rows()) {
            files.append(row->accessibleName());
        }
        // Sorted because the order in which the server reports files does not matter here. The
        // definition in util.py is listed along with the call in main.py.
        files.sort();
        QCOMPARE(files, (QStringList{QStringLiteral("Open main.py, line 4"), QStringLiteral("Open util.py, line 4")}));
        QCOMPARE(list->size(), QSize(470, 162));
    }

    // Rename across three files; typing while the server works keeps the
    // typing and puts the outside-change question instead of reloading.
    void renameAcrossThreeFiles_data()
    {
        QTest::addColumn<bool>("typeDuringRequest");
        QTest::newRow("still") << false;
        QTest::newRow("typing during the request") << true;
    }

    void renameAcrossThreeFiles()
    {
        QFETCH(bool, typeDuringRequest);
        PyrightProject project;
        CorvelNativeCodeTextView* text = project.show();
        QVERIFY(text);
        // The prompt accepts only the full name as the proposal, although the caret stands in the
        // middle of it. Any other proposal returns no name, so no rename follows and the wait
        // below fails.
        project.coordinator().renamePrompt = [](const QString& proposed) {
            return proposed == QLatin1String("helper_total") ? std::optional<QString>(QStringLiteral("grand_total"))
                                                             : std::nullopt;
        };
        project.placeCaret(QStringLiteral("util.helper"));
        project.run(QStringLiteral("refactor.renameSymbol"));
        // The keys follow the command directly, with no wait between them. The request carries the
        // text without "typed ", as the expected contents of main.py on disk confirm.
        if (typeDuringRequest) {
            text->setSelectedRange({0, 0});
            QTest::keyClicks(text, QStringLiteral("typed "));
        }
        QString main = QString::fromUtf8(kMain);
        main.replace(QStringLiteral("helper_total"), QStringLiteral("grand_total"));
        CorvelNativeWorkspaceModel& model = project.window->model();
        if (typeDuringRequest) {
            // The question's alert takes the place of the summary popover.
            QTRY_COMPARE_WITH_TIMEOUT(model.prompts().externalChangeConfirmationURL,
                                      std::optional<QUrl>(project.file(QStringLiteral("main.py"))), kServerWait);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(project.coordinator().languagePopoverText(),
                                      QStringLiteral("Renamed to grand_total\n4 edits across 3 files"), kServerWait);
        }
        // The three files are compared in both rows: typing in the editor must not keep the rename
        // from reaching the disk, not even for the open file.
        QCOMPARE(readText(project.path(QStringLiteral("main.py"))), main);
        QCOMPARE(readText(project.path(QStringLiteral("util.py"))),
                 QString::fromUtf8(kUtil).replace(QStringLiteral("helper_total"), QStringLiteral("grand_total")));
        QCOMPARE(readText(project.path(QStringLiteral("other.py"))),
                 QString::fromUtf8(kOther).replace(QStringLiteral("helper_total"), QStringLiteral("grand_total")));
        if (typeDuringRequest) {
            // Nothing lost: the typing in the editor, the rename on disk.
            QCOMPARE(text->toPlainText(), QStringLiteral("typed ") + QString::fromUtf8(kMain));
            // The editor still holds unsaved typing over the old names, so it has to stay marked
            // as changed until the user answers the question.
            QVERIFY(model.editor().isDirty);
        } else {
            QCOMPARE(text->toPlainText(), main);
            QVERIFY(!model.editor().isDirty);
            QVERIFY(!model.prompts().externalChangeConfirmationURL);
        }
    }
};

CORVEL_TEST_CLASS(TestLanguageEditorPyright)
#include "tst_language_editor_pyright.moc"
