// The language features as a user reaches them in a project window: Ctrl+Space
// in the editor and the menu items of the editor's four commands.
#include "CorvelMenuBar.h"
#include "CorvelNativeTextEditor.h"
#include "CorvelNativeTextEditorCoordinator.h"
#include "CorvelTest.h"
#include "CorvelWorkspaceWindow.h"
#include "LanguageTestSupport.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct WindowProject {
    WindowProject()
    {
        write(QStringLiteral("a.py"), "import os\nos.pa");
        service.emplace(toolchain.toolchain(), nullptr);
        CorvelEditorLanguageService::install(&*service);
    }
    ~WindowProject() { CorvelEditorLanguageService::install(nullptr); }

    void write(const QString& name, const QByteArray& bytes)
    {
        QFile file(root + u'/' + name);
        if (!file.open(QIODevice::WriteOnly)) {
            qFatal("cannot write %s", qPrintable(name));
        }
        file.write(bytes);
    }
    QUrl file(const QString& name) const { return QUrl::fromLocalFile(root + u'/' + name); }

    // The project window with a.py open; its text view once loaded.
    CorvelNativeCodeTextView* show()
    {
        window = std::make_unique<CorvelWorkspaceWindow>(QUrl::fromLocalFile(root));
        window->setExternalChangeCheckInterval(3600 * 1000);
        window->show();
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window.get())) {
            return nullptr;
        }
        window->model().openFile(file(QStringLiteral("a.py")));
        CorvelNativeCodeTextView* text = window->editor()->textView();
        if (!QTest::qWaitFor([&] { return text->toPlainText() == QStringLiteral("import os\nos.pa"); })) {
            return nullptr;
        }
        text->setFocus();
        return text;
    }

    QTemporaryDir dir;
    QString root = QDir(dir.path()).canonicalPath();
    ScriptedToolchain toolchain;
    std::optional<CorvelNativeEditorLanguageService> service;
    std::unique_ptr<CorvelWorkspaceWindow> window;
};

QStringList listed(const QCompleter& completer)
{
    QStringList words;
    for (int row = 0; row < completer.model()->rowCount(); ++row) {
        words.append(completer.model()->index(row, 0).data().toString());
    }
    return words;
}

}  // namespace

class TestLanguageWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Ctrl+Space in the editor asks the server at the caret and lists its words.
    void controlSpaceListsTheServersWords()
    {
        WindowProject project;
        CorvelNativeCodeTextView* text = project.show();
        QVERIFY(text);
        project.toolchain.answers.append(parsedResult(R"({"ok":true,"completions":[{"label":"path"},{"label":"pathsep"}]})"));
        text->setSelectedRange({15, 0});
        QTest::keyClick(text, Qt::Key_Space, Qt::ControlModifier);
        QTRY_VERIFY(text->completer()->popup()->isVisible());
        QCOMPARE(project.toolchain.asked.size(), 1);
        const CorvelEditorLanguageRequest& asked = project.toolchain.asked.first();
        QCOMPARE(asked.feature, QStringLiteral("completion"));
        QCOMPARE(asked.line, 1);
        QCOMPARE(asked.column, 5);
        QCOMPARE(asked.text, QStringLiteral("import os\nos.pa"));
        // The partial word itself first, the keyword "pass", the server's words.
        QCOMPARE(listed(*text->completer()), (QStringList{QStringLiteral("pa"), QStringLiteral("pass"),
                                                          QStringLiteral("path"), QStringLiteral("pathsep")}));
    }

    void menuItemsAskTheService_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("feature");
        QTest::newRow("Complete Symbol") << "code.completeSymbol" << "completion";
        QTest::newRow("Go to Definition") << "navigate.goToDefinition" << "definition";
        QTest::newRow("Quick Documentation") << "code.quickDocumentation" << "hover";
        QTest::newRow("Find References") << "navigate.findReferences" << "references";
        QTest::newRow("Rename Symbol") << "refactor.renameSymbol" << "rename";
    }

    void menuItemsAskTheService()
    {
        QFETCH(QString, item);
        QFETCH(QString, feature);
        WindowProject project;
        CorvelNativeCodeTextView* text = project.show();
        QVERIFY(text);
        project.window->editor()->coordinator()->renamePrompt = [](const QString&) {
            return std::optional<QString>(QStringLiteral("other"));
        };
        text->setSelectedRange({12, 0});
        QAction* action = CorvelMenuBarHost::menuBar(project.window.get())->action(item);
        QVERIFY(action);
        QTRY_VERIFY(action->isEnabled());
        action->trigger();
        QTRY_COMPARE(project.toolchain.asked.size(), 1);
        QCOMPARE(project.toolchain.asked.first().feature, feature);
        QCOMPARE(project.toolchain.asked.first().column, 2);
        // The scripted server has no answer: the alert says so.
        QTRY_COMPARE(project.window->model().errorMessage().value_or(QString()),
                     QStringLiteral("Language ") + feature +
                         QStringLiteral(" failed: The bundled Pyright language server is unavailable."));
    }
};

CORVEL_TEST_CLASS(TestLanguageWindow)
#include "tst_language_window.moc"
