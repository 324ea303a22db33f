// The project window over a real temporary project folder.
#include "CorvelTest.h"

#include "AppTestSupport.h"
#include "CorvelPixelTestSupport.h"

#include "CorvelApplicationLaunch.h"
#include "CorvelDetachedPanelManager.h"
#include "CorvelIconButton.h"
#include "CorvelNativeWorkspaceView.h"
#include "CorvelNativeCodeTextView.h"
#include "CorvelNativeTextEditor.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelProjectLaunch.h"
#include "CorvelProjectPanel.h"
#include "CorvelRunSurface.h"
#include "CorvelWorkspacePanelSurface.h"
#include "CorvelThemeManager.h"
#include "CorvelWorkspaceRunner.h"
#include "CorvelWorkspaceAlerts.h"
#include "CorvelWorkspaceToolbar.h"
#include "CorvelWorkspaceWindow.h"

#include <QAction>
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPlainTextEdit>

#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QTextCursor>
#include <QFile>
#include <QTemporaryDir>
#include <QProxyStyle>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QListView>

#include <optional>

namespace {

// The panel's row of a file or folder, by its path.
QRect rowOf(CorvelProjectPanel* panel, const QString& path)
{
    return panel->rowRect(path);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The text a text view held when its viewport was first painted.
class FirstPaintText : public QObject {
public:
    explicit FirstPaintText(QPlainTextEdit* view) : m_view(view) {}
    std::optional<QString> text;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !text)
            text = m_view->toPlainText();
        return false;
    }

private:
    QPlainTextEdit* m_view;
};

// A project folder whose main.py holds "X = 1\n".
struct MainFileProject {
    MainFileProject() { writeFile(path, "X = 1\n"); }
    QTemporaryDir dir;
    QString root = QDir(dir.path()).canonicalPath();
    QString path = root + QStringLiteral("/main.py");
    QUrl url() const { return QUrl::fromLocalFile(root); }
};

// Shows the window with main.py open and loaded, active as the user's keys
// find it; its text view.
CorvelNativeCodeTextView* showMainFile(CorvelWorkspaceWindow& window, const MainFileProject& project)
{
    window.show();
    if (!QTest::qWaitForWindowActive(&window))
        return nullptr;
    window.model().openFile(QUrl::fromLocalFile(project.path));
    CorvelNativeCodeTextView* text = window.editor()->textView();
    const bool loaded = CorvelTest::waitFor([&] { return text->toPlainText() == QStringLiteral("X = 1\n"); });
    return loaded ? text : nullptr;
}

// The window's alert titled `title`, once it is shown.
CorvelAlertDialog* shownAlert(QWidget& window, const QString& title)
{
    CorvelAlertDialog* alert = nullptr;
    const bool shown = CorvelTest::waitFor([&] {
        alert = nullptr;
        for (CorvelAlertDialog* candidate : window.findChildren<CorvelAlertDialog*>()) {
            if (candidate->isVisible() && candidate->windowTitle() == title) {
                alert = candidate;
            }
        }
        return alert != nullptr;
    });
    return shown ? alert : nullptr;
}

CorvelAlertDialog* unsavedChangesQuestion(QWidget& window)
{
    return shownAlert(window, QStringLiteral("Save Changes?"));
}

QString alertMessage(CorvelAlertDialog* alert)
{
    return alert->findChild<QLabel*>(QStringLiteral("alertMessage"))->text();
}

// The first line of a text view, in window coordinates.
QRect lineArea(QPlainTextEdit* view, QWidget* window)
{
    QTextCursor start(view->document());
    const QRect caret = view->cursorRect(start);
    const QPoint origin = view->viewport()->mapTo(window, QPoint(0, 0));
    return QRect(origin.x(), origin.y() + caret.top(), view->viewport()->width() / 2, caret.height());
}

// Pixels of `area` far from `ground`: drawn glyphs.
int inkedPixels(const QImage& image, const QRect& area, const QColor& ground)
{
    const QList<int> distances = channelDistances(image, area, ground);
    return int(std::count_if(distances.begin(), distances.end(), [](int distance) { return distance > 80; }));
}

}  // namespace

class TestWorkspaceWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void navigatorShowsTheProjectAndOpensFiles()
    {
        QTemporaryDir dir;
        const QString root = QDir(dir.path()).canonicalPath();
        writeFile(root + QStringLiteral("/main.py"), "print('hi')\n");
        writeFile(root + QStringLiteral("/pkg/util.py"), "X = 1\n");

        CorvelWorkspaceWindow window(QUrl::fromLocalFile(root));
        window.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&window));
        // The project panel fills the left panel: the project folder open,
        // its folders closed.
        CorvelProjectPanel* panel = window.navigator();
        QVERIFY(panel->isVisible());
        QTRY_VERIFY(rowOf(panel, root + QStringLiteral("/pkg")).isValid());
        QVERIFY(!rowOf(panel, root + QStringLiteral("/pkg/util.py")).isValid());

        QWidget* rows = panel->listView()->viewport();
        QTest::mouseClick(rows, Qt::LeftButton, {}, rowOf(panel, root + QStringLiteral("/pkg")).center());
        QTRY_VERIFY(rowOf(panel, root + QStringLiteral("/pkg/util.py")).isValid());
        QTest::mouseClick(rows, Qt::LeftButton, {}, rowOf(panel, root + QStringLiteral("/pkg/util.py")).center());
        QTRY_COMPARE(window.model().selectedFileURL().value_or(QUrl()),
                     QUrl::fromLocalFile(root + QStringLiteral("/pkg/util.py")));
        // The title is the project folder's name, whatever file is open.
        QCOMPARE(window.windowTitle(), QFileInfo(root).fileName());

        // A file made outside shows up after the folder is read again.
        writeFile(root + QStringLiteral("/added.py"), "");
        window.model().applicationDidBecomeActive();
        QTRY_VERIFY(rowOf(panel, root + QStringLiteral("/added.py")).isValid());
    }

    // The selected file shows in the editor, and Run shows its output in
    // the run surface below it.
    void runShowsTheScriptsOutput()
    {
        CorvelWorkspaceRunner::install();
        QVERIFY(CorvelProjectLaunch::prepare());
        CorvelApplicationLaunch::startEmbeddedInterpreter();
        QTemporaryDir dir;
        const QString root = QDir(dir.path()).canonicalPath();
        // Each run counts itself in a file beside the script.
        writeFile(root + QStringLiteral("/main.py"),
                  "import pathlib\n"
                  "runs = pathlib.Path(__file__).with_name('runs.txt')\n"
                  "count = int(runs.read_text()) + 1 if runs.exists() else 1\n"
                  "runs.write_text(str(count))\n"
                  "print('hello from corvel', count)\n");

        CorvelWorkspaceWindow window(QUrl::fromLocalFile(root));
        window.show();
        window.model().openFile(QUrl::fromLocalFile(root + QStringLiteral("/main.py")));
        QTRY_VERIFY(window.editor()->textView()->toPlainText().contains(QStringLiteral("hello from corvel")));
        QTRY_VERIFY(window.runAction()->isEnabled());
        window.runAction()->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(
            window.runSurface()->outputView()->toPlainText().contains(QStringLiteral("hello from corvel")), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!window.stopAction()->isEnabled(), 30000);

        // As drawn: the editor's dark ground, the script's line on it, and
        // the output line in the run surface.
        const QImage shot = window.grab().toImage();
        // A picture of the window for a person to look at, when asked for.
        if (const QByteArray path = qgetenv("CORVEL_APP_SHOT"); !path.isEmpty())
            QVERIFY(shot.save(QString::fromLocal8Bit(path)));
        QPlainTextEdit* editor = window.editor()->textView();
        const QColor ground = editor->palette().color(QPalette::Base);
        QVERIFY2(ground.lightness() < 100, qPrintable(ground.name()));
        const QRect editorArea(editor->viewport()->mapTo(&window, QPoint(0, 0)), editor->viewport()->size());
        QCOMPARE(shot.pixelColor(editorArea.bottomRight() - QPoint(20, 20)), ground);  // below the only line
        QVERIFY(inkedPixels(shot, lineArea(editor, &window), ground) > 20);
        QPlainTextEdit* output = window.runSurface()->outputView();
        const QColor outputGround = shot.pixelColor(output->viewport()->mapTo(&window, QPoint(0, 0)) +
                                                    QPoint(output->viewport()->width() - 10, output->viewport()->height() - 10));
        QVERIFY(inkedPixels(shot, lineArea(output, &window), outputGround) > 20);
        // An empty editor line has no ink.
        const QRect firstLine = lineArea(editor, &window);
        QCOMPARE(inkedPixels(shot, firstLine.translated(0, firstLine.height() * 6), ground), 0);

        // The toolbar across the window's top runs it again.
        auto* toolbar = window.findChild<CorvelWorkspaceToolbar*>();
        QVERIFY(toolbar);
        QVERIFY(toolbar->isVisible());
        // Right under the menu bar.
        QCOMPARE(toolbar->mapTo(window.view(), QPoint(0, 0)).y(), 0);
        QTRY_VERIFY(toolbar->runButton()->isEnabled());
        toolbar->runButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(
            window.runSurface()->outputView()->toPlainText().contains(QStringLiteral("hello from corvel 2")), 30000);
    }

    // Closing the window with unsaved edits asks first: Cancel keeps the
    // window and the edits, Save writes them, Don't Save drops them.
    void closingWithUnsavedEditsAsksFirst_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QByteArray>("onDisk");
        QTest::newRow("cancel") << QStringLiteral("Cancel") << false << QByteArray("X = 1\n");
        QTest::newRow("save") << QStringLiteral("Save") << true << QByteArray("edited X = 1\n");
        QTest::newRow("don't save") << QStringLiteral("Don't Save") << true << QByteArray("X = 1\n");
    }

    void closingWithUnsavedEditsAsksFirst()
    {
        QFETCH(QString, answer);
        QFETCH(bool, closes);
        QFETCH(QByteArray, onDisk);
        const MainFileProject project;
        const QString& path = project.path;
        QPointer<CorvelWorkspaceWindow> window = new CorvelWorkspaceWindow(project.url());
        window->setAttribute(Qt::WA_DeleteOnClose);
        CorvelNativeCodeTextView* text = showMainFile(*window, project);
        QVERIFY(text);
        text->moveCursor(QTextCursor::Start);
        QTest::keyClicks(text, QStringLiteral("edited "));
        QTRY_VERIFY(window->model().isDirty());

        QVERIFY(!window->close());
        CorvelAlertDialog* question = unsavedChangesQuestion(*window);
        QVERIFY(question);
        QCOMPARE(alertMessage(question),
                 QStringLiteral("main.py has unsaved changes. If you don't save, your changes will be lost."));
        QVERIFY(window->isVisible());
        QCOMPARE(readFile(path), QByteArray("X = 1\n"));  // nothing is written before the answer
        clickButton(question, answer);

        if (closes) {
            QTRY_VERIFY(window.isNull());
        } else {
            QTRY_VERIFY(!window->model().prompts().unsavedChangesConfirmationURL);
            QVERIFY(window->isVisible());
            QVERIFY(window->model().isDirty());
            QCOMPARE(text->toPlainText(), QStringLiteral("edited X = 1\n"));
            // Asked again on the next close; this time the edits are dropped.
            QVERIFY(!window->close());
            CorvelAlertDialog* again = unsavedChangesQuestion(*window);
            QVERIFY(again);
            clickButton(again, QStringLiteral("Don't Save"));
            QTRY_VERIFY(window.isNull());
        }
        QCOMPARE(readFile(path), onDisk);
    }

    // The window's view: the canvas around rounded panel surfaces, the
    // navigator in the left column, the editor column and the docked Run
    // surface; it cannot be made smaller than 640 × 600 (below the menu bar).
    void windowPicture()
    {
        const MainFileProject project;
        CorvelWorkspaceWindow window(project.url());
        window.model().showResultsSurface(CorvelResultsSurface::run);
        QVERIFY(showMainFile(window, project));
        window.resize(100, 100);
        QTRY_COMPARE(window.view()->size(), QSize(640, 600));
        window.resize(1200, 800);
        QTRY_COMPARE(window.size(), QSize(1200, 800));
        CorvelNativeWorkspaceView* view = window.view();
        QVERIFY(window.navigator()->isVisible());
        QVERIFY(window.runSurface()->isVisible());
        const QImage shot = window.grab().toImage();
        const CorvelPalette palette = CorvelThemeManager::shared().palette();
        const auto at = [&](QWidget* widget, QPoint point) { return shot.pixelColor(widget->mapTo(&window, point)); };
        // Canvas in the padding left of the left rail, the panel colour in
        // the middle of the rail, the canvas at its rounded corner.
        QCOMPARE(channelDistance(at(view, QPoint(3, CorvelNativeWorkspaceView::toolbarHeight + 100)), palette.canvas), 0);
        QWidget* rail = view->leftToolRail();
        QVERIFY(channelDistance(at(rail, rail->rect().center()), palette.panel) <= 3);
        QVERIFY(channelDistance(at(rail, QPoint(0, 0)), palette.canvas) <= 3);
        QCOMPARE(rail->width(), 56);
        const QString folder = qEnvironmentVariable("CORVEL_WINDOW_PICTURES");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            QVERIFY(shot.save(folder + QStringLiteral("/window-project.png")));
        }
    }

    // Closing a project window closes and deletes its panel windows: none
    // outlives the model the project window owns.
    void closingTheWindowClosesItsPanelWindows()
    {
        const MainFileProject project;
        QPointer<CorvelWorkspaceWindow> window = new CorvelWorkspaceWindow(project.url());
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
        const std::shared_ptr<CorvelDetachedPanelManager> manager = CorvelDetachedPanelManager::shared();
        const QUuid workspace = window->model().id();
        window->model().detachPanel(CorvelWorkspacePanelID::terminal);
        QPointer<CorvelDetachedPanelWindow> terminal = manager->show(CorvelWorkspacePanelID::terminal, window->model());
        QPointer<CorvelDetachedPanelWindow> search = manager->show(CorvelWorkspacePanelID::search, window->model());
        QVERIFY(window->close());
        QTRY_VERIFY(window.isNull());
        QTRY_VERIFY(terminal.isNull() && search.isNull());
        QVERIFY(!manager->window(workspace, CorvelWorkspacePanelID::terminal));
        QVERIFY(!manager->window(workspace, CorvelWorkspacePanelID::search));
    }

    // The window's first frame shows the project's main.py in the editor,
    // not an empty editor that fills a turn later.
    void firstFrameShowsTheDefaultFile()
    {
        const MainFileProject project;
        CorvelWorkspaceWindow window(project.url());
        QWidget* viewport = window.editor()->textView()->viewport();
        FirstPaintText firstPaint(window.editor()->textView());
        viewport->installEventFilter(&firstPaint);
        window.show();
        QTRY_VERIFY(firstPaint.text.has_value());
        QCOMPARE(*firstPaint.text, QStringLiteral("X = 1\n"));
    }

    // The window's Save writes the editor's text.
    void saveWritesTheEditorText()
    {
        const MainFileProject project;
        const QString& path = project.path;
        CorvelWorkspaceWindow window(project.url());
        CorvelNativeCodeTextView* text = showMainFile(window, project);
        QVERIFY(text);
        text->moveCursor(QTextCursor::End);
        QTest::keyClicks(text, QStringLiteral("Y = 2"));
        QTRY_VERIFY(window.model().isDirty());
        QTest::keySequence(&window, QKeySequence::Save);
        QTRY_VERIFY(!window.model().isDirty());
        QCOMPARE(readFile(path), QByteArray("X = 1\nY = 2"));
        QVERIFY(!window.view()->alerts()->current());
    }

    // The desktop's find keys open the editor's find bar, with the replace
    // field for Replace.
    void findKeysOpenTheFindBar_data()
    {
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<bool>("replaceShown");
        QTest::newRow("find") << QKeySequence(QKeySequence::Find) << false;
        QTest::newRow("replace") << QKeySequence(QKeySequence::Replace) << true;
    }

    void findKeysOpenTheFindBar()
    {
        QFETCH(QKeySequence, keys);
        QFETCH(bool, replaceShown);
        const MainFileProject project;
        CorvelWorkspaceWindow window(project.url());
        CorvelNativeCodeTextView* text = showMainFile(window, project);
        QVERIFY(text);
        QVERIFY(!window.editor()->findBar()->isVisible());
        QTest::keySequence(&window, keys);
        QTRY_VERIFY(window.editor()->findBar()->isVisible());
        const QList<QLineEdit*> fields = window.editor()->findBar()->findChildren<QLineEdit*>();
        QCOMPARE(fields.size(), 2);
        QCOMPARE(fields.at(1)->isVisible(), replaceShown);
    }

    // Nothing watches the open file: a change made outside shows when the
    // application becomes active again.
    void outsideChangesShowWhenTheApplicationBecomesActive()
    {
        CorvelApplicationLaunch::postApplicationActivation();
        const MainFileProject project;
        const QString& path = project.path;
        CorvelWorkspaceWindow window(project.url());
        // Only the activation may notice the change here, not the poll.
        window.setExternalChangeCheckInterval(3600 * 1000);
        CorvelNativeCodeTextView* text = showMainFile(window, project);
        QVERIFY(text);

        writeFile(path, "X = 2\n");
        QFile changed(path);
        QVERIFY(changed.open(QIODevice::ReadWrite));
        QVERIFY(changed.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
        changed.close();
        // The offscreen platform turns active only once, with its first
        // window; the platform's signal is sent as a return to the
        // application sends it.
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        QTRY_COMPARE(text->toPlainText(), QStringLiteral("X = 2\n"));
        QVERIFY(!window.model().isDirty());
    }

    // A file changed on disk while its buffer has edits is asked about, found
    // by the window's own poll: Overwrite writes the edits, Reload from Disk
    // takes the disk's text, Cancel keeps both and is not asked again for
    // the same change.
    void outsideChangeToAnEditedFileIsAsked_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QByteArray>("onDisk");
        QTest::addColumn<bool>("dirty");
        QTest::newRow("overwrite") << QStringLiteral("Overwrite") << QStringLiteral("edited X = 1\n")
                                   << QByteArray("edited X = 1\n") << false;
        QTest::newRow("reload") << QStringLiteral("Reload from Disk") << QStringLiteral("X = 2\n") << QByteArray("X = 2\n")
                                << false;
        QTest::newRow("cancel") << QStringLiteral("Cancel") << QStringLiteral("edited X = 1\n") << QByteArray("X = 2\n")
                                << true;
    }

    void outsideChangeToAnEditedFileIsAsked()
    {
        QFETCH(QString, answer);
        QFETCH(QString, shown);
        QFETCH(QByteArray, onDisk);
        QFETCH(bool, dirty);
        const MainFileProject project;
        const QString& path = project.path;
        CorvelWorkspaceWindow window(project.url());
        window.setExternalChangeCheckInterval(50);
        CorvelNativeCodeTextView* text = showMainFile(window, project);
        QVERIFY(text);
        text->moveCursor(QTextCursor::Start);
        QTest::keyClicks(text, QStringLiteral("edited "));
        QTRY_VERIFY(window.model().isDirty());

        writeFile(path, "X = 2\n");
        QFile changed(path);
        QVERIFY(changed.open(QIODevice::ReadWrite));
        QVERIFY(changed.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
        changed.close();

        CorvelAlertDialog* question = shownAlert(window, QStringLiteral("File Changed on Disk"));
        QVERIFY(question);
        QVERIFY2(alertMessage(question).startsWith(QStringLiteral("main.py changed on disk after it was opened.")),
                 qPrintable(alertMessage(question)));
        clickButton(question, answer);

        QTRY_VERIFY(!window.model().prompts().externalChangeConfirmationURL);
        QTRY_COMPARE(readFile(path), onDisk);
        QTRY_COMPARE(text->toPlainText(), shown);
        QTRY_COMPARE(window.model().isDirty(), dirty);
        // The poll goes on (a few more checks, each started before the spy
        // sees its tick); the same change is not asked about again.
        auto* poll = window.findChild<QTimer*>(QStringLiteral("externalChangeTimer"));
        QVERIFY(poll);
        QSignalSpy polled(poll, &QTimer::timeout);
        QTRY_VERIFY(polled.count() >= 4);
        QVERIFY(!window.model().prompts().externalChangeConfirmationURL);
        QVERIFY(!window.view()->alerts()->current());
    }
};

CORVEL_TEST_CLASS(TestWorkspaceWindow)
#include "tst_workspace_window.moc"
