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
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Members are destroyed in reverse order once the destructor body is done: the window first, then
// the service, the toolchain it was built on, and the folder last. Declaring window above service
// would let it outlive the service.
struct WindowProject {
    WindowProject()
    {
        write(QStringLiteral("a.py"), "import os\nos.pa");
        service.emplace(toolchain.toolchain(), nullptr);
        CorvelEditorLanguageService::install(&*service);
    }
    // The installed pointer is cleared before the optional destroys the service, so a later test
    // finds no dangling one.
    ~WindowProject() { CorvelEditorLanguageService::install(nullptr); }

    void write(const QString& name, const QByteArray& bytes)
    {
        QFile file(root + u'/' + name);
        if (!file.open(QIODevice::WriteOnly)) {
            // qFatal ends the whole run. A test macro would just return from this function and
            // leave the test going on without its file.
            qFatal("cannot write %s", qPrintable(name));
        }
        file.write(bytes);
    }
    QUrl file(const QString& name) const { return QUrl::fromLocalFile(root + u'/' + name); }

    // The project window with a.py open; its text view once loaded.
    CorvelNativeCodeTextView* show()
    {
        return showProjectWindow(window, root, file(QStringLiteral("a.py")), QStringLiteral("import os\nos.pa"));
    }

    QTemporaryDir dir;
    // Canonical, with symbolic links in the temporary path resolved, so the URLs from file() and
    // the paths in the scripted answers share one spelling. It reads dir, which must stay declared
    // above it.
    QString root = QDir(dir.path()).canonicalPath();
    ScriptedToolchain toolchain;
    std::optional<CorvelNativeEditorLanguageService> service;
    std::unique_ptr<CorvelWorkspaceWindow> window;
};

// The window's picture with a popup painted over it where it lies on screen.
QImage pictureWithPopup(QWidget& window, QWidget& popup)
{
    // grab() renders a widget with its children, so a popup that is a window of its own is missing
    // from the picture. It is grabbed apart and drawn at its global position, mapped into the
    // window.
    QImage picture = window.grab().toImage();
    QPainter painter(&picture);
    painter.drawImage(window.mapFromGlobal(popup.mapToGlobal(QPoint(0, 0))), popup.grab().toImage());
    return picture;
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
        // Queued before the key press, so the answer is there whenever the request comes.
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

    // The completion list, the documentation and the references popover in
    // the window: each hangs below the caret line and shows over the text.
    void popupsBelowTheCaret_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("picture");
        QTest::newRow("completion") << "code.completeSymbol"
                                    << QByteArray(R"({"ok":true,"completions":[{"label":"path"},{"label":"pathsep"},{"label":"pardir"}]})")
                                    << "completion";
        QTest::newRow("hover") << "code.quickDocumentation"
                               << QByteArray(R"({"ok":true,"hover":"(module) path\n\nCommon operations on Posix pathnames."})")
                               << "hover";
        // The empty answer marks a row whose JSON has to name files in the temporary folder;
        // popupsBelowTheCaret() builds it once that folder exists.
        QTest::newRow("references") << "navigate.findReferences" << QByteArray() << "references";
    }

    void popupsBelowTheCaret()
    {
        QFETCH(QString, item);
        QFETCH(QByteArray, answer);
        QFETCH(QString, picture);
        WindowProject project;
        project.write(QStringLiteral("b.py"), "import os\n\nprint(os.path.sep)\n");
        CorvelNativeCodeTextView* text = project.show();
        QVERIFY(text);
        if (answer.isEmpty()) {
            const QString a = project.file(QStringLiteral("a.py")).toLocalFile();
            const QString b = project.file(QStringLiteral("b.py")).toLocalFile();
            answer = QJsonDocument(QJsonObject{
                {"ok", true},
                {"references", QJsonArray{QJsonObject{{"filePath", a}, {"relativePath", "a.py"}, {"line", 1}, {"column", 8}},
                                          QJsonObject{{"filePath", a}, {"relativePath", "a.py"}, {"line", 2}, {"column", 1}},
                                          QJsonObject{{"filePath", b}, {"relativePath", "b.py"}, {"line", 1}, {"column", 8}},
                                          QJsonObject{{"filePath", b}, {"relativePath", "b.py"}, {"line", 3}, {"column", 7}}}}})
                         .toJson(QJsonDocument::Compact);
        }
        project.toolchain.answers.append(parsedResult(answer));
        text->setSelectedRange({15, 0});
        // Taken with the caret already placed but before the action runs, so the pixel count at
        // the end compares the same text with and without the popup.
        const QImage before = project.window->grab().toImage();
        CorvelMenuBarHost::menuBar(project.window.get())->action(item)->trigger();
        QWidget* popup = nullptr;
        // The assignment sits inside the condition because QTRY_VERIFY evaluates it again on each
        // poll: the pointer may be null until the answer has been handled, and null just means
        // waiting on. The cast gives both arms of the choice a common type.
        QTRY_VERIFY((popup = picture == QLatin1String("completion")
                                 ? static_cast<QWidget*>(text->completer()->popup())
                                 : project.window->editor()->coordinator()->languagePopover()) &&
                    popup->isVisible());
        // Both rectangles are in global coordinates, since the popup and the viewport may belong
        // to different windows. With a caret line that ends at 100, popup tops from 99 to 108
        // pass.
        const QRect caret(text->viewport()->mapToGlobal(text->cursorRect().topLeft()), text->cursorRect().size());
        const QRect shown(popup->mapToGlobal(QPoint(0, 0)), popup->size());
        QVERIFY2(shown.top() >= caret.bottom() - 1 && shown.top() <= caret.bottom() + 8,
                 qPrintable(QStringLiteral("popup at %1, caret line ends at %2").arg(shown.top()).arg(caret.bottom())));
        if (picture == QLatin1String("references")) {
            QCOMPARE(popup->size(), QSize(470, 258));  // four places
        } else if (picture == QLatin1String("hover")) {
            // As large as its few lines, within the largest box.
            QVERIFY2(popup->width() <= 500 && popup->height() < 230,
                     qPrintable(QStringLiteral("%1 x %2").arg(popup->width()).arg(popup->height())));
        }
        const QImage composed = pictureWithPopup(*project.window, *popup);
        // The popup covers the text where it lies: its own pixels, not the window's.
        const QPoint inside = project.window->mapFromGlobal(shown.center());
        const QImage own = popup->grab().toImage();
        QCOMPARE(composed.pixelColor(inside), own.pixelColor(shown.center() - shown.topLeft()));
        // Its text changed the picture there.
        const QRect area = QRect(project.window->mapFromGlobal(shown.topLeft()), shown.size()) & composed.rect();
        int changed = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                changed += before.pixel(x, y) != composed.pixel(x, y);
            }
        }
        QVERIFY2(changed > 200, qPrintable(QString::number(changed)));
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
        // Gives the new name at once, so the rename row sends its request without waiting for
        // someone to type one.
        project.window->editor()->coordinator()->renamePrompt = [](const QString&) {
            return std::optional<QString>(QStringLiteral("other"));
        };
        // Position 12 is two characters into the second line, which starts at 10, so the caret
        // stands right after "os" and the request has to carry column 2.
        text->setSelectedRange({12, 0});
        QAction* action = CorvelMenuBarHost::menuBar(project.window.get())->action(item);
        QVERIFY(action);
        // QAction::trigger() does nothing on a disabled action, so the test waits for the item to
        // come on before using it.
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
