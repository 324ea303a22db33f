/*
 * Drives the navigation palette through a real project window, from the Navigate menu item to the
 * opened file. PaletteWindow builds the project on disk and the window over it; its helpers
 * trigger menu items, wait for loads and find the palette inside the window's view. The tests then
 * send keys and clicks and read the result from the workspace model, the editor and the palette's
 * own model. State that changes through the event loop is polled, while plain comparisons expect
 * it at once. FocusRecorder and KeyCounter listen as event filters and let the events pass.
 */
#include "CorvelInk.h"
#include "CorvelMenuBar.h"
#include "CorvelNativeCodeTextView.h"
#include "CorvelNativeTextEditor.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelNativeWorkspaceView.h"
#include "CorvelNavigationPalette.h"
#include "CorvelNavigationPaletteModel.h"
#include "CorvelTest.h"
#include "CorvelThemeManager.h"
#include "CorvelWorkspaceWindow.h"
#include "PaletteTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <optional>

namespace {

const QByteArray kMainPy = "import os\n\n\nclass Engine:\n    def start(self):\n        pass\n\n\ndef helper(value):\n"
                           "    return value\n";

// A fixture project shown in its own project window, the palette installed.
struct PaletteWindow {
    // A failed QVERIFY in here returns from the constructor alone. The failure is recorded, but
    // the test that made the fixture goes on.
    PaletteWindow()
    {
        CorvelNavigationPalette::install();
        PaletteTest::writeFile(root + QStringLiteral("/main.py"), kMainPy);
        PaletteTest::writeFile(root + QStringLiteral("/pkg/util.py"));
        PaletteTest::writeFile(root + QStringLiteral("/README.md"), "# Read me\n");
        window = new CorvelWorkspaceWindow(QUrl::fromLocalFile(root));
        // One hour in milliseconds, far beyond the 20 seconds that the longest waits allow, so no
        // periodic check for outside changes falls into a test.
        window->setExternalChangeCheckInterval(3600 * 1000);
        window->show();
        // Keyboard focus needs a window that is on screen, so the activation comes after the
        // exposure.
        QVERIFY(CorvelTest::waitForWindowExposed(window));
        window->activateWindow();
        window->model().activate();
    }
    // The QPointer is null if the window has already been deleted, and deleting null does nothing.
    // The body runs before the members go, so the window closes while its project folder is still
    // on disk.
    ~PaletteWindow() { delete window.data(); }

    QString file(const QString& relative) const { return root + u'/' + relative; }
    QUrl url(const QString& relative) const { return QUrl::fromLocalFile(file(relative)); }

    // Runs a Navigate menu item as the user would; fails when it is off.
    void trigger(const QString& id)
    {
        CorvelMenuBar* bar = CorvelMenuBarHost::menuBar(window);
        QVERIFY(bar);
        // Refreshed first, so the enabled check below reads the current state. QAction::trigger()
        // on a disabled action would do nothing, and the test would fail later with less to go on.
        bar->refresh();
        QAction* action = bar->action(id);
        QVERIFY(action);
        QVERIFY2(action->isEnabled(), qPrintable(id));
        action->trigger();
    }

    CorvelNavigationPaletteOverlay* overlay() const
    {
        // Null when the view holds no layer. palette() checks for that; the tests that use the
        // layer directly have opened a palette first.
        return window->view()->findChild<CorvelNavigationPaletteOverlay*>();
    }
    // The palette on screen, or nothing.
    CorvelNavigationPalette* palette() const
    {
        CorvelNavigationPaletteOverlay* layer = overlay();
        CorvelNavigationPalette* shown = layer ? layer->palette() : nullptr;
        return shown && shown->isVisible() ? shown : nullptr;
    }
    // Opens the palette in a mode and waits until its items are in.
    CorvelNavigationPalette* openPalette(const QString& id)
    {
        // A failure in trigger() does not stop this function. What comes back then is null when no
        // palette is on screen, so callers check the result before they use it.
        trigger(id);
        CorvelNavigationPalette* shown = palette();
        if (shown) {
            // The outcome of the wait is dropped: after a timeout the palette comes back still
            // loading, and it is left to the caller's checks on its rows to notice.
            [[maybe_unused]] const bool loaded =
                CorvelTest::waitFor([shown] { return !shown->paletteModel().loading(); }, 20000);
        }
        return shown;
    }
    void openAndWait(const QString& relative)
    {
        window->model().openFile(url(relative));
        // The file may be selected some time after openFile() returns, hence the polling. The
        // expected URL is wrapped in an optional because the model's value is one, empty while no
        // file is selected.
        QTRY_COMPARE_WITH_TIMEOUT(window->model().selectedFileURL(), std::optional(url(relative)), 20000);
    }
    QStringList rowTitles() const
    {
        QStringList titles;
        // Needs a palette on screen: palette() returns null otherwise, and the result is used here
        // without a check.
        for (const CorvelNavigationPaletteItem& item : palette()->paletteModel().filteredItems()) {
            titles.append(item.title);
        }
        return titles;
    }

    QTemporaryDir dir;
    // Made from dir, which must stay declared above it. The last component is fixed, whereas the
    // temporary folder's own name differs from run to run.
    QString root = QDir(dir.path()).canonicalPath() + QStringLiteral("/sample-project");
    QPointer<CorvelWorkspaceWindow> window;
};

// The widgets that take the keyboard focus while it lives, in order.
class FocusRecorder : public QObject {
public:
    // A filter on the application sees an event before the filters and handlers of its receiver
    // do. Qt drops the filter when this object is destroyed, so the recording ends with its life.
    FocusRecorder() { qApp->installEventFilter(this); }
    QStringList taken;  // class and object name of each

    static QString name(const QObject* widget)
    {
        return QString::fromLatin1(widget->metaObject()->className()) + u'#' + widget->objectName();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Qt sends FocusIn to window objects too. Those are not widgets, and they would add
        // entries to a list that closing() compares with a single name.
        if (event->type() == QEvent::FocusIn && watched->isWidgetType()) {
            taken.append(name(watched));
        }
        // False passes the event on, so the focus moves just as it would without the recorder.
        return false;
    }
};

// Counts the presses of one key that reach a widget.
class KeyCounter : public QObject {
public:
    // Installed on the widget itself, so a press that is swallowed on its way there is not
    // counted. Counting begins here, which lets a test type its setup first.
    KeyCounter(QWidget* widget, int key) : m_key(key) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Qt may send a ShortcutOverride event for the same key ahead of the press; testing the
        // type keeps that one out of the count.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == m_key) {
            ++count;
        }
        return false;
    }

private:
    int m_key;
};

}  // namespace

// The three modes from the Navigate menu of a real project window.
class TestNavigationPaletteWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fileModeOpensTheChosenFile()
    {
        PaletteWindow project;
        CorvelNavigationPalette* palette = project.openPalette(QStringLiteral("navigate.goToFile"));
        QVERIFY(palette);
        QCOMPARE(palette->mode(), CorvelNavigationPaletteMode::file);
        // Over the whole view, the palette centred 82 from the top.
        QCOMPARE(project.overlay()->geometry(), project.window->view()->rect());
        QCOMPARE(palette->geometry().top(), CorvelNavigationPaletteOverlay::topPadding);
        QCOMPARE(palette->geometry().center().x(), project.window->view()->rect().center().x());
        QCOMPARE(palette->size(), QSize(620, 391));
        QCOMPARE(palette->searchField()->placeholderText(), QStringLiteral("Go to File"));
        QVERIFY(palette->searchField()->hasFocus());
        // The order goes by path with case ignored, not by title: main.py, pkg/util.py, README.md.
        // That is why util.py stands before README.md.
        QCOMPARE(project.rowTitles(), (QStringList{"main.py", "util.py", "README.md"}));
        QCOMPARE(palette->countLabel()->text(), QStringLiteral("3"));

        QTest::keyClicks(palette->searchField(), QStringLiteral("util"));
        QCOMPARE(project.rowTitles(), QStringList{"util.py"});
        QCOMPARE(palette->countLabel()->text(), QStringLiteral("1"));
        QTest::keyClick(palette->searchField(), Qt::Key_Return);
        // The mode has to be cleared within the key press, so this is a plain comparison. The
        // file's selection and the palette's removal may take turns of the event loop and are
        // polled.
        QCOMPARE(project.window->model().documents().navigationPaletteMode, std::nullopt);
        QTRY_COMPARE_WITH_TIMEOUT(project.window->model().selectedFileURL(), std::optional(project.url("pkg/util.py")),
                                  20000);
        QTRY_VERIFY(!project.overlay()->palette());
        // The layer outlives its palette: it stays in the view, hidden and empty.
        QVERIFY(!project.overlay()->isVisible());
    }

    void symbolModeOutlinesTheEditorsText()
    {
        PaletteWindow project;
        project.openAndWait(QStringLiteral("main.py"));
        CorvelNativeCodeTextView* text = project.window->editor()->textView();
        // The text is waited for as well as the URL, since the keys below have to go in after the
        // loaded content.
        QTRY_COMPARE_WITH_TIMEOUT(text->toPlainText(), QString::fromUtf8(kMainPy), 20000);
        // Unsaved: the palette outlines what the editor holds.
        text->moveCursor(QTextCursor::End);
        QTest::keyClick(text, Qt::Key_Return);
        QTest::keyClicks(text, QStringLiteral("def unsaved_one():"));
        QTRY_VERIFY(project.window->model().isDirty());

        CorvelNavigationPalette* palette = project.openPalette(QStringLiteral("navigate.goToSymbol"));
        QVERIFY(palette);
        QCOMPARE(palette->searchField()->placeholderText(), QStringLiteral("Go to Symbol in Current File"));
        QVERIFY(project.rowTitles().contains(QStringLiteral("unsaved_one")));
        QVERIFY(project.rowTitles().contains(QStringLiteral("Engine")));
        QTest::keyClicks(palette->searchField(), QStringLiteral("helper"));
        QCOMPARE(project.rowTitles().value(0), QStringLiteral("helper"));
        // The item's line counts from one, and helper is on the ninth line of kMainPy. The
        // editor's blockNumber() counts from zero, hence the + 1 where the caret is checked.
        QCOMPARE(palette->paletteModel().filteredItems().first().line, std::optional(9));
        QTest::keyClick(palette->searchField(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(text->textCursor().blockNumber() + 1, 9, 20000);
        QCOMPARE(project.window->model().documents().navigationPaletteMode, std::nullopt);
    }

    void recentModeKeepsTheModelsOrder()
    {
        PaletteWindow project;
        project.openAndWait(QStringLiteral("README.md"));
        project.openAndWait(QStringLiteral("pkg/util.py"));
        project.openAndWait(QStringLiteral("main.py"));
        const QList<QUrl> recent = project.window->model().documents().recentFiles;
        // With the three files opened above in the list, the comparison of the order below covers
        // more than one entry.
        QVERIFY(recent.size() >= 3);
        CorvelNavigationPalette* palette = project.openPalette(QStringLiteral("navigate.recentFiles"));
        QVERIFY(palette);
        QCOMPARE(palette->searchField()->placeholderText(), QStringLiteral("Recent Files"));
        QList<QUrl> shown;
        for (const CorvelNavigationPaletteItem& item : palette->paletteModel().filteredItems()) {
            shown.append(item.url);
        }
        QCOMPARE(shown, recent);
        // A click opens its row, whatever is selected.
        const int row = int(recent.indexOf(project.url("README.md")));
        QListView* list = palette->listView();
        // Item views take their mouse events on the viewport, and visualRect() is in viewport
        // coordinates, so the click goes there and not to the list widget itself.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(row, 0)).center());
        QTRY_COMPARE_WITH_TIMEOUT(project.window->model().selectedFileURL(), std::optional(project.url("README.md")),
                                  20000);
        QCOMPARE(project.window->model().documents().navigationPaletteMode, std::nullopt);
    }

    void closing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("escape") << "escape";
        QTest::newRow("click on the layer") << "layer";
    }

    // Escape and a click outside close the palette; a click on the panel
    // does not. Afterwards the arrows reach the editor again.
    void closing()
    {
        QFETCH(QString, how);
        PaletteWindow project;
        project.openAndWait(QStringLiteral("main.py"));
        CorvelNativeCodeTextView* text = project.window->editor()->textView();
        // The opened file's editor takes the focus at the next turn of the
        // event loop, before a person's next key: before the palette opens.
        QCoreApplication::sendPostedEvents();
        QVERIFY(text->hasFocus());
        CorvelNavigationPalette* palette = project.openPalette(QStringLiteral("navigate.goToFile"));
        QVERIFY(palette);
        QVERIFY(palette->hasKeyMonitor());
        // The panel is 620 by 391, so this point lies 6 pixels above its lower edge: still on the
        // panel, not on the layer behind it.
        QTest::mouseClick(palette, Qt::LeftButton, {}, QPoint(300, 385));
        QVERIFY(project.palette());
        QVERIFY(palette->searchField()->hasFocus());
        // Starts after the click on the panel, so it records what closing does to the focus and
        // nothing earlier. It is built in place because a QObject can be neither copied nor moved.
        std::optional<FocusRecorder> focus(std::in_place);
        if (how == u"escape") {
            QTest::keyClick(palette->searchField(), Qt::Key_Escape);
        } else {
            // Below the panel and to its left: the panel starts 82 from the top and is 391 high,
            // so it ends at 473, well above 600.
            QTest::mouseClick(project.overlay(), Qt::LeftButton, {}, QPoint(20, 600));
        }
        QCOMPARE(project.window->model().documents().navigationPaletteMode, std::nullopt);
        QTRY_VERIFY(!project.overlay()->palette());
        QVERIFY(text->hasFocus());
        // Straight back: a widget given the focus on the way (a web editor)
        // would show its caret and could take the focus back later.
        QCOMPARE(focus->taken.join(u" "), FocusRecorder::name(text));
        focus.reset();
        text->moveCursor(QTextCursor::Start);
        // The caret goes from the first line to the second, which is block 1. A key monitor still
        // at work after closing would have taken this arrow.
        QTest::keyClick(text, Qt::Key_Down);
        QCOMPARE(text->textCursor().blockNumber(), 1);
    }

    void anotherModeBuildsAFreshPalette()
    {
        PaletteWindow project;
        project.openAndWait(QStringLiteral("main.py"));
        // A QPointer turns null when its object is deleted, so the last check can tell that the
        // first palette is really gone and not just hidden. That check polls, since the deletion
        // may come later than the second palette.
        QPointer<CorvelNavigationPalette> first = project.openPalette(QStringLiteral("navigate.goToFile"));
        QVERIFY(first);
        QTest::keyClicks(first->searchField(), QStringLiteral("util"));
        CorvelNavigationPalette* second = project.openPalette(QStringLiteral("navigate.recentFiles"));
        QVERIFY(second);
        QVERIFY(second != first);
        QCOMPARE(second->mode(), CorvelNavigationPaletteMode::recent);
        // The "util" typed into the first palette must not carry over.
        QCOMPARE(second->searchField()->text(), QString());
        QTRY_VERIFY(!first);
    }

    void emptyTexts_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("openFile");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");
        QTest::newRow("no match") << "navigate.goToFile" << false << "zzz" << "No matches for “zzz”.";
        // The message quotes the text as it was typed: spaces around a query are ignored in
        // matching but kept between the quotation marks.
        QTest::newRow("spaces over nothing") << "navigate.goToFile" << false << "   " << "No matches for “   ”.";
        QTest::newRow("plain text has no symbols") << "navigate.goToSymbol" << true << "" << "No items available.";
    }

    void emptyTexts()
    {
        QFETCH(QString, id);
        QFETCH(bool, openFile);
        QFETCH(QString, typed);
        QFETCH(QString, text);
        PaletteWindow project;
        if (openFile) {
            // The line looks like Python, so the empty outline has to come from the kind of file
            // and not from a lack of definitions.
            PaletteTest::writeFile(project.file(QStringLiteral("notes.txt")), "def not_python():\n");
            project.openAndWait(QStringLiteral("notes.txt"));
        } else {
            // Nothing to list: the files are gone before the palette walks.
            for (const char* name : {"main.py", "pkg/util.py", "README.md"}) {
                QVERIFY(QFile::remove(project.file(QString::fromLatin1(name))));
            }
        }
        CorvelNavigationPalette* palette = project.openPalette(id);
        QVERIFY(palette);
        // For the symbol row the string is empty and no key is sent, so the message is the one for
        // a palette without a query.
        QTest::keyClicks(palette->searchField(), typed);
        QVERIFY(palette->emptyLabel()->isVisible());
        QVERIFY(!palette->listView()->isVisible());
        QCOMPARE(palette->emptyLabel()->text(), text);
        QCOMPARE(palette->countLabel()->text(), QStringLiteral("0"));
        // Return with nothing listed leaves the palette open.
        QTest::keyClick(palette->searchField(), Qt::Key_Return);
        QVERIFY(project.palette());
    }
};

// The up and down arrows: the palette's monitor takes those of its own
// window unless a modifier is held; other windows keep theirs.
class TestNavigationPaletteKeys : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The fixture has three files, so the rows run from 0 to 2. An arrow that the monitor takes
    // does not reach the target even when the selection is at an end and cannot move, which is why
    // the "stays" rows expect no delivery.
    void arrows_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("target");  // field, paletteWindow, dialog, otherProject
        QTest::addColumn<int>("selected");
        QTest::addColumn<bool>("delivered");  // the target widget received the key
        const int none = Qt::NoModifier;
        QTest::newRow("down moves") << "" << 0 << int(Qt::Key_Down) << none << "field" << 1 << false;
        QTest::newRow("up moves") << "" << 2 << int(Qt::Key_Up) << none << "field" << 1 << false;
        QTest::newRow("down on the last row stays") << "" << 2 << int(Qt::Key_Down) << none << "field" << 2 << false;
        QTest::newRow("up on the first row stays") << "" << 0 << int(Qt::Key_Up) << none << "field" << 0 << false;
        QTest::newRow("down on an empty list stays") << "zzz" << 0 << int(Qt::Key_Down) << none << "field" << 0 << false;
        // Qt sets this flag on the arrow keys of macOS keyboards, so it must not count as a held
        // modifier, or plain arrows would stop working there.
        QTest::newRow("keypad flag does not count")
            << "" << 0 << int(Qt::Key_Down) << int(Qt::KeypadModifier) << "field" << 1 << false;
        QTest::newRow("through the platform window") << "" << 0 << int(Qt::Key_Down) << none << "paletteWindow" << 1
                                                     << false;
        QTest::newRow("shift goes to the field") << "" << 0 << int(Qt::Key_Down) << int(Qt::ShiftModifier) << "field"
                                                 << 0 << true;
        QTest::newRow("ctrl goes to the field") << "" << 2 << int(Qt::Key_Up) << int(Qt::ControlModifier) << "field"
                                                << 2 << true;
        QTest::newRow("alt goes to the field") << "" << 0 << int(Qt::Key_Down) << int(Qt::AltModifier) << "field" << 0
                                               << true;
        QTest::newRow("meta goes to the field") << "" << 0 << int(Qt::Key_Down) << int(Qt::MetaModifier) << "field"
                                                << 0 << true;
        QTest::newRow("left goes to the field") << "" << 0 << int(Qt::Key_Left) << none << "field" << 0 << true;
        QTest::newRow("page down goes to the field") << "" << 0 << int(Qt::Key_PageDown) << none << "field" << 0
                                                     << true;
        QTest::newRow("a dialog keeps its arrows") << "" << 0 << int(Qt::Key_Down) << none << "dialog" << 0 << true;
        QTest::newRow("another project window keeps its arrows")
            << "" << 0 << int(Qt::Key_Down) << none << "otherProject" << 0 << true;
    }

    void arrows()
    {
        QFETCH(QString, query);
        QFETCH(int, start);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, target);
        QFETCH(int, selected);
        QFETCH(bool, delivered);
        PaletteWindow project;
        CorvelNavigationPalette* palette = project.openPalette(QStringLiteral("navigate.goToFile"));
        QVERIFY(palette);
        QTest::keyClicks(palette->searchField(), query);
        // Comes after the query, since typing returns the selection to the first row.
        palette->paletteModel().setSelectedIndex(start);

        // Both are declared after project and so destroyed before it. For the dialog this matters:
        // it is a child of project.window, which would otherwise delete it first and leave the
        // unique_ptr with a dangling pointer.
        std::unique_ptr<QDialog> dialog;
        std::unique_ptr<PaletteWindow> other;
        QWidget* receiver = palette->searchField();
        if (target == u"dialog") {
            dialog = std::make_unique<QDialog>(project.window);
            auto* field = new QLineEdit(dialog.get());
            (new QVBoxLayout(dialog.get()))->addWidget(field);
            dialog->show();
            QVERIFY(CorvelTest::waitForWindowExposed(dialog.get()));
            receiver = field;
        } else if (target == u"otherProject") {
            // A second fixture in the same process, with no palette opened in it. Its view has to
            // receive the arrow while the selection in the first window's palette stays where it
            // is.
            other = std::make_unique<PaletteWindow>();
            receiver = other->window->view();
        }
        KeyCounter counter(receiver, key);
        if (target == u"paletteWindow") {
            // Sent to the QWindow, the key goes in at the window level and Qt hands it on to the
            // widget with the focus. The other branch sends it straight to the receiver. The
            // counter sits on the search field in this case.
            QTest::keyClick(project.window->windowHandle(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        } else {
            QTest::keyClick(receiver, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        }
        QCOMPARE(palette->paletteModel().selectedIndex(), selected);
        QCOMPARE(counter.count > 0, delivered);
    }

    // Moving below the visible rows scrolls the selected row to the centre.
    void selectionScrollsIntoView()
    {
        PaletteWindow project;
        for (int i = 0; i < 40; ++i) {
            // With the three fixture files this makes 43 rows, more than fit into the panel. They
            // are written before the palette opens, because that is when the folder is listed.
            PaletteTest::writeFile(project.file(QStringLiteral("many/m%1.py").arg(i)));
        }
        CorvelNavigationPalette* palette = project.openPalette(QStringLiteral("navigate.goToFile"));
        QVERIFY(palette);
        QListView* list = palette->listView();
        QCOMPARE(list->verticalScrollBar()->value(), 0);
        for (int i = 0; i < 20; ++i) {
            // Each press moves the selection by one from row 0, so twenty presses end on row 20,
            // well before the last row.
            QTest::keyClick(palette->searchField(), Qt::Key_Down);
        }
        QCOMPARE(palette->paletteModel().selectedIndex(), 20);
        // visualRect() takes the scroll position into account, so this is where the row lies in
        // the viewport now. Within one row height of the middle counts as centred.
        const QRect row = list->visualRect(list->model()->index(20, 0));
        QVERIFY(list->verticalScrollBar()->value() > 0);
        QVERIFY2(qAbs(row.center().y() - list->viewport()->height() / 2) <= row.height(),
                 qPrintable(QString::number(row.center().y())));
    }
};

// The palette in its three modes over a real project window, with the
// second row selected. Saved as language-palette-<mode>.png when
// CORVEL_LANGUAGE_PICTURES names a folder.
class TestNavigationPalettePictures : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void modes_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::newRow("file") << "navigate.goToFile" << "file";
        QTest::newRow("symbol") << "navigate.goToSymbol" << "symbol";
        QTest::newRow("recent") << "navigate.recentFiles" << "recent";
    }

    void modes()
    {
        QFETCH(QString, id);
        QFETCH(QString, name);
        PaletteWindow project;
        // Enough files for the list to scroll.
        for (const char* name : {"app/__init__.py", "app/models.py", "app/views.py", "app/settings.json", "docs/guide.md",
                                 "docs/changes.md", "tests/test_models.py", "tests/test_views.py", "tools/build.py",
                                 "tools/release_notes.txt"}) {
            PaletteTest::writeFile(project.file(QString::fromLatin1(name)));
        }
        // Three files opened in turn give the recent list enough rows. main.py comes last, because
        // symbol mode outlines the file that is in the editor.
        project.openAndWait(QStringLiteral("README.md"));
        project.openAndWait(QStringLiteral("pkg/util.py"));
        project.openAndWait(QStringLiteral("main.py"));
        // The text has to be in before the first picture is taken; a load that finished between
        // the two pictures could change pixels outside the panel as well.
        QTRY_COMPARE_WITH_TIMEOUT(project.window->editor()->textView()->toPlainText(), QString::fromUtf8(kMainPy), 20000);
        CorvelNativeWorkspaceView* view = project.window->view();
        // A point near the left edge, beside the centred panel, where the dimming is the one
        // change to expect.
        const QPoint outside(20, view->height() - 140);
        const QImage before = view->grab().toImage();

        CorvelNavigationPalette* palette = project.openPalette(id);
        QVERIFY(palette);
        // The Down key below needs a second row to go to.
        QVERIFY(palette->paletteModel().filteredCount() >= 2);
        QTest::keyClick(palette->searchField(), Qt::Key_Down);
        // The layer is inside the view, so one grab shows the window, the dimming and the panel
        // together.
        const QImage after = view->grab().toImage();
        if (const QString folder = qEnvironmentVariable("CORVEL_LANGUAGE_PICTURES"); !folder.isEmpty()) {
            QVERIFY(after.save(folder + QStringLiteral("/language-palette-") + name + QStringLiteral(".png")));
        }

        // Outside the panel: the window under black at 0.22.
        const QColor under = before.pixelColor(outside);
        const QColor dimmed = after.pixelColor(outside);
        // Black at 0.22 leaves 0.78 of each channel, so 200 becomes 156. A difference of 2 is
        // allowed for rounding.
        for (const auto& [was, is] : {std::pair{under.red(), dimmed.red()}, std::pair{under.green(), dimmed.green()},
                                      std::pair{under.blue(), dimmed.blue()}}) {
            QVERIFY2(qAbs(is - qRound(was * 0.78)) <= 2, qPrintable(QStringLiteral("%1 -> %2").arg(was).arg(is)));
        }
        // The selected row: blue at 0.72 over the panel; the first row not.
        const CorvelPalette colours = CorvelThemeManager::shared().palette();
        // With a panel channel of 40 and a blue one of 200 this gives 11.2 + 144, rounded to 155.
        const auto blend = [&](int panel, int blue) { return qRound(panel * 0.28 + blue * 0.72); };
        QListView* list = palette->listView();
        // The point lies 3 pixels in from the row's left edge and half a row down. It is mapped
        // from the list's viewport into the view, because the pictures were taken of the view.
        const auto rowPoint = [&](int row) {
            const QRect rect = list->visualRect(list->model()->index(row, 0));
            return list->viewport()->mapTo(view, QPoint(rect.left() + 3, rect.top() + CorvelNavigationPalette::rowHeight / 2));
        };
        const QColor selected = after.pixelColor(rowPoint(1));
        QVERIFY2(qAbs(selected.red() - blend(colours.panel.red(), colours.blue.red())) <= 3 &&
                     qAbs(selected.green() - blend(colours.panel.green(), colours.blue.green())) <= 3 &&
                     qAbs(selected.blue() - blend(colours.panel.blue(), colours.blue.blue())) <= 3,
                 qPrintable(selected.name()));
        // The first row is the selected one until the Down key is pressed, so the plain panel
        // colour here shows that the highlight has moved on.
        const QColor first = after.pixelColor(rowPoint(0));
        QVERIFY2(qAbs(first.red() - colours.panel.red()) <= 3 && qAbs(first.blue() - colours.panel.blue()) <= 3,
                 qPrintable(first.name()));
    }
};

// The generated moc file included below holds the meta-objects of the Q_OBJECT classes defined
// here, so its include has to come after their definitions.
CORVEL_TEST_CLASS(TestNavigationPaletteWindow)
CORVEL_TEST_CLASS(TestNavigationPalettePictures)
CORVEL_TEST_CLASS(TestNavigationPaletteKeys)
#include "tst_navigation_palette_window.moc"
