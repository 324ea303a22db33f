// The Navigate, Code, Refactor, Run, Git and Help menus as data: every
// item's place, title, written shortcut with its Linux keys, and symbol;
// symbols that draw, keys that no two items share, and keys that reach
// their item while a text view has the focus.
#include "CorvelSymbols.h"
#include "CorvelTest.h"
#include "MenusTestSupport.h"

#include <QAction>
#include <QMainWindow>
#include <QPlainTextEdit>

using MenusTest::commands;

namespace {

// A menu as its items show without a project window, the enabled state left out.
QStringList layout(const QStringList& menuPath)
{
    // Asking without a project window gives titles in their neutral form, such as "Run
    // “Configuration”" and "Abort Merge", so the expected tables do not depend on any project.
    QStringList result;
    for (const QString& line : MenusTest::texts(commands().itemsIn(menuPath), MenusTest::focusedOn(nullptr))) {
        QString shown = line;
        // The mark is six characters long, counting its leading space. It is cut only where
        // present, since an item that is on without a window, such as Corvel Help, carries none.
        if (shown.endsWith(QStringLiteral(" (off)")))
            shown.chop(6);
        result.append(shown);
    }
    return result;
}

// Leaves out dividers and submenus, which have no action to trigger. The pointers lead into the
// list returned by commands().items(), so they are good only while that list lives unchanged.
QList<const CorvelCommandItem*> actionItems()
{
    QList<const CorvelCommandItem*> items;
    for (const CorvelCommandItem& item : commands().items()) {
        if (item.kind == CorvelCommandItem::Kind::action)
            items.append(&item);
    }
    return items;
}

}  // namespace

// One table-driven test fixes the wording and order of the menus; the others walk the same command
// list and check a rule that has to hold for each entry. The commands themselves are never run
// here.
class TestMenuItems : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A line reads "title | written shortcut | Linux keys | symbol", with several keys parted by
    // commas and both middle fields left blank when an item has none. A submenu is "title > |
    // symbol" and its contents have a row of their own; a divider is a lone dash.
    void menus_data()
    {
        QTest::addColumn<QStringList>("menuPath");
        QTest::addColumn<QStringList>("expected");
        const QString divider = QStringLiteral("—");
        // The written shortcut and the keys are compared separately because one does not follow
        // from the other: Back is written ⌃⌘← but answers to Alt+Left.
        QTest::newRow("Navigate") << QStringList{QStringLiteral("Navigate")}
                                  << QStringList{
                                         "Go to File… | ⌘⇧O | Ctrl+Shift+O | doc.text.magnifyingglass",
                                         "Go to Symbol… | ⌥⌘O | Ctrl+Alt+O | number.square",
                                         "Recent Files… | ⌘E | Ctrl+E | clock",
                                         divider,
                                         "Back | ⌃⌘← | Alt+Left | chevron.backward",
                                         "Forward | ⌃⌘→ | Alt+Right | chevron.forward",
                                         divider,
                                         "Go to Definition |  |  | arrow.right.to.line",
                                         "Find References |  |  | link",
                                         divider,
                                         "Next Problem | F2 | F2 | arrow.down.circle",
                                         "Previous Problem | ⇧F2 | Shift+F2 | arrow.up.circle",
                                     };
        // Some items answer to two keys, the second with Shift added: Reformat Code takes
        // Ctrl+Alt+L and Ctrl+Alt+Shift+L. Adding Selection for Next Occurrence is written with D
        // but uses Alt+J, as Ctrl+D belongs to Duplicate.
        QTest::newRow("Code") << QStringList{QStringLiteral("Code")}
                              << QStringList{
                                     "Reformat Code | ⌥⌘L | Ctrl+Alt+L, Ctrl+Alt+Shift+L | wand.and.stars",
                                     "Optimize Imports | ⌃⌥O | Ctrl+Alt+Shift+O | list.number",
                                     divider,
                                     "Complete Symbol | ⌃Space | Ctrl+Space, Ctrl+Shift+Space | sparkle",
                                     "Add Selection for Next Occurrence | ⌃⌘D | Alt+J | plus.rectangle.on.rectangle",
                                     "Select All Occurrences |  |  | rectangle.on.rectangle",
                                     divider,
                                     "Quick Documentation |  |  | questionmark.circle",
                                     divider,
                                     "Toggle Fold |  |  | chevron.up.chevron.down",
                                     "Unfold All |  |  | arrow.up.left.and.arrow.down.right",
                                     divider,
                                     "Toggle Line Comment | ⌘/ | Ctrl+/ | text.bubble",
                                     "Duplicate Line or Selection | ⌘D | Ctrl+D | plus.square.on.square",
                                     "Move Line Up |  |  | arrow.up",
                                     "Move Line Down |  |  | arrow.down",
                                 };
        QTest::newRow("Refactor") << QStringList{QStringLiteral("Refactor")}
                                  << QStringList{
                                         "Rename Symbol… |  |  | pencil",
                                         divider,
                                         "Extract Variable… |  |  | arrow.up.right.square",
                                         "Extract Method… |  |  | function",
                                     };
        QTest::newRow("Run") << QStringList{QStringLiteral("Run")}
                             << QStringList{
                                    "Run Current File | ⌃R | Ctrl+Shift+F10 | play.fill",
                                    "Debug Current File | ⌃D | Ctrl+Shift+F9, Shift+F9 | ladybug",
                                    "Run Current File with Coverage |  |  | shield.lefthalf.filled",
                                    "Profile Active Configuration |  |  | speedometer",
                                    "Run File in Python Console |  |  | terminal",
                                    divider,
                                    "Run “Configuration” | ⌃⌥R | Ctrl+Alt+R | play.fill",
                                    "Debug “Configuration” | ⌃⌥D | Ctrl+Alt+Shift+D | ladybug",
                                    "Edit Configurations… |  |  | slider.horizontal.3",
                                    divider,
                                    "Stop | ⌘F2 | Ctrl+F2, Ctrl+Shift+F2 | stop.fill",
                                    "Show Run Panel |  |  | list.bullet.rectangle",
                                    divider,
                                    "Debugging Actions > | ladybug",
                                    "Toggle Breakpoint > | stop.circle",
                                    "View Breakpoints… | ⌘⇧F8 | Ctrl+Shift+F8 | list.bullet.circle",
                                    divider,
                                    "Tests > | checkmark.diamond",
                                    "Show Coverage | ⌥⌘F6 | Ctrl+Alt+F6, Ctrl+Shift+F6 | chart.pie",
                                    divider,
                                    "Clear Run Output |  |  | trash",
                                    "Project Actions > | hammer",
                                };
        // A path of two titles addresses a submenu. F8, F7 and F9 are told apart from their Shift
        // and Alt forms by the modifiers alone, so a changed modifier here can easily collide with
        // a neighbour.
        QTest::newRow("Debugging Actions") << QStringList{QStringLiteral("Run"), QStringLiteral("Debugging Actions")}
                                           << QStringList{
                                                  "Step Over | F8 | F8 | arrow.turn.up.right",
                                                  "Step Into | F7 | F7 | arrow.down.to.line",
                                                  "Step Out | ⇧F8 | Shift+F8 | arrow.up.to.line",
                                                  "Run to Cursor | ⌥F9 | Alt+F9 | arrow.right.to.line",
                                                  divider,
                                                  "Resume Program | ⌃⌘R | F9 | playpause",
                                                  "Evaluate Expression… | ⌥F8 | Alt+F8, Alt+Shift+F8 | equal.square",
                                                  divider,
                                                  "Restart Debugger |  |  | arrow.clockwise",
                                              };
        QTest::newRow("Toggle Breakpoint") << QStringList{QStringLiteral("Run"), QStringLiteral("Toggle Breakpoint")}
                                           << QStringList{"Toggle Line Breakpoint |  |  | circle.fill"};
        QTest::newRow("Tests") << QStringList{QStringLiteral("Run"), QStringLiteral("Tests")}
                               << QStringList{"Run Project Tests |  |  | checkmark.diamond",
                                              "Open Tests |  |  | list.bullet.clipboard"};
        // Five tasks; building a package is not offered here.
        QTest::newRow("Project Actions") << QStringList{QStringLiteral("Run"), QStringLiteral("Project Actions")}
                                         << QStringList{"Compile Project |  |  | hammer", "Run Tests |  |  | hammer",
                                                        "Ruff Check |  |  | hammer", "Mypy Check |  |  | hammer",
                                                        "Analyze Project |  |  | hammer"};
        // Switch Branch and Merge Branch are listed as headings because their entries come from
        // the branches of a focused project. Abort Merge is the title without a conflict; during a
        // rebase the same item reads Abort Rebase.
        QTest::newRow("Git") << QStringList{QStringLiteral("Git")}
                             << QStringList{
                                    "Commit… | ⌘K | Ctrl+K | checkmark.seal",
                                    "Pull | ⌘T | Ctrl+T | arrow.down.circle",
                                    "Pull with Rebase |  |  | arrow.triangle.branch",
                                    "Fetch | ⌘⇧T | Ctrl+Shift+T | arrow.down.to.line",
                                    "Push… | ⌘⇧K | Ctrl+Shift+K | arrow.up.circle",
                                    "Switch Branch > | arrow.triangle.branch",
                                    "Merge Branch > | arrow.triangle.merge",
                                    "New Branch… |  |  | plus.circle",
                                    "Abort Merge |  |  | xmark.circle",
                                    "Refresh Git Status |  |  | arrow.clockwise",
                                    divider,
                                    "Working Tree |  |  | list.bullet.indent",
                                    "Show Git Log |  |  | clock.arrow.circlepath",
                                    divider,
                                    "Clone… |  |  | square.and.arrow.down.on.square",
                                    "Initialize Git Repository… |  |  | plus.square.on.square",
                                };
        // Corvel Help lists its key with and without Shift, since a question mark may be reported
        // either way depending on the keyboard.
        QTest::newRow("Help") << QStringList{QStringLiteral("Help")}
                              << QStringList{
                                     "Corvel Help | ⌘? | Ctrl+?, Ctrl+Shift+? | questionmark.circle",
                                     divider,
                                     "Tester Guide… |  |  | checklist",
                                     "Open Tester Tickets… |  |  | bubble.left.and.text.bubble.right",
                                 };
    }
    void menus()
    {
        QFETCH(QStringList, menuPath);
        QFETCH(QStringList, expected);
        // Comparing whole lists catches a moved, missing or extra item and a misplaced divider as
        // well as a changed text.
        QCOMPARE(layout(menuPath), expected);
    }

    void everySymbolIsDrawn()
    {
        // Misses are collected and compared at the end, so one run names each item whose symbol
        // cannot be drawn. Submenus are included because they show a symbol too.
        QStringList missing;
        for (const CorvelCommandItem& item : commands().items()) {
            if (item.kind != CorvelCommandItem::Kind::divider && !CorvelSymbols::contains(item.symbol))
                missing.append(item.id + QStringLiteral(": ") + item.symbol);
        }
        QCOMPARE(missing, QStringList());
    }

    void noTwoItemsShareAKey()
    {
        // Maps each key to the item that claimed it last. Keys are compared with their modifiers,
        // so Ctrl+T and Ctrl+Shift+T do not clash.
        QHash<QKeySequence, QString> owners;
        QStringList clashes;
        for (const CorvelCommandItem* item : actionItems()) {
            // The written form and the real keys have to come together: an item showing a shortcut
            // that does nothing, or answering to a key it does not show, fails here.
            QCOMPARE(item->writtenShortcut.isEmpty(), item->shortcuts.isEmpty());
            for (const QKeySequence& key : item->shortcuts) {
                // The same key listed twice within one item counts as a clash as well, with that
                // item named on both sides.
                if (owners.contains(key))
                    clashes.append(key.toString() + QStringLiteral(": ") + owners.value(key) + u' ' + item->id);
                owners.insert(key, item->id);
            }
        }
        QCOMPARE(clashes, QStringList());
    }

    // Each key as a US keyboard sends it ("?" arrives as Shift with the
    // question mark), with a text view focused, reaches its own item.
    void keysReachTheirItemFromAFocusedTextView()
    {
        // The actions are children of the window, so they are destroyed with it when the test
        // ends.
        QMainWindow window;
        auto* text = new QPlainTextEdit(&window);
        window.setCentralWidget(text);
        QString triggered;
        for (const CorvelCommandItem* item : actionItems()) {
            if (item->shortcuts.isEmpty())
                continue;
            // Fresh actions are built from each item's keys, and triggering one just notes the
            // item's id. The test can therefore press each key without starting a run or a Git
            // operation.
            auto* action = new QAction(item->title, &window);
            action->setShortcuts(item->shortcuts);
            connect(action, &QAction::triggered, &window, [&triggered, id = item->id] { triggered = id; });
            // Having the window as parent is not enough for a shortcut to work; the action has to
            // be added to a widget. With the default shortcut context it then answers anywhere in
            // the active window, the text view included.
            window.addAction(action);
        }
        window.show();
        window.activateWindow();
        text->setFocus();
        // Window shortcuts work only in the active window, so no key is sent until the window is
        // active and the text view really has the focus.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTRY_VERIFY(text->hasFocus());

        QStringList missed;
        for (const CorvelCommandItem* item : actionItems()) {
            // A focused text view is offered each key first and can claim it for editing, in which
            // case the action never fires. That is why each key of an item is pressed, not just
            // its first.
            for (const QKeySequence& key : item->shortcuts) {
                // Looks at the first combination of the sequence, which is the whole key here
                // because the menus use no multi-step shortcuts.
                const QKeyCombination combination = key[0];
                const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
                // Typed on a US keyboard, "?" always comes with Shift.
                if (combination.key() == Qt::Key_Question && !(modifiers & Qt::ShiftModifier))
                    continue;
                // Without this the id from the previous key would remain. For Reformat Code, a
                // dead Ctrl+Alt+Shift+L would then pass on the strength of the Ctrl+Alt+L pressed
                // just before it.
                triggered.clear();
                // The press is delivered before the call returns, so the noted id can be compared
                // straight away.
                QTest::keyClick(text, combination.key(), modifiers);
                if (triggered != item->id)
                    missed.append(key.toString() + QStringLiteral(" → ") + (triggered.isEmpty() ? "nothing" : triggered));
            }
        }
        // Each entry names the key and what it reached instead, or "nothing", so a failure shows
        // whether the key was swallowed or went to another item.
        QCOMPARE(missed, QStringList());
    }
};

CORVEL_TEST_CLASS(TestMenuItems)
#include "tst_menu_items.moc"
