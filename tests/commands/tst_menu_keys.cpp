// The keys of the whole command set: no two items share one, and
// docs/menu-keys.md lists every item's key as the model holds it.
#include "CorvelApplicationCommands.h"
#include "CorvelCommandModel.h"
#include "CorvelNativeTabBar.h"
#include "CorvelRunSurface.h"
#include "CorvelTest.h"

#include <QFile>
#include <QKeySequence>
#include <QTest>

#include <map>

namespace {

// Ends with the table's header rows, so keyList() only has to append item rows. The text is
// compared with docs/menu-keys.md along with the table: a word changed here fails
// keyListFollowsTheCommandSet() until the document is written again.
const char* const kKeyListIntro = R"(# Menu keys

Every item of the menus that has a shortcut, in menu order. "Written" is
the shortcut as the command set writes it (⌘ Command, ⇧ Shift, ⌥ Option,
⌃ Control); on Linux Command is Ctrl and Option is Alt. Control has no key
of its own there: GNOME and KDE keep the Super key for themselves, so each
item written with ⌃ has a key the desktop passes on and no Command item
uses: Ctrl where that is free (Join Lines, Complete Symbol); Ctrl+Alt for
Control with Command or Option (Toggle Sidebar, Run “Configuration”), with
Shift where Ctrl+Alt is taken (Optimize Imports, as Ctrl+Alt+O is Go to
Symbol's; Debug “Configuration”, as Ctrl+Alt+D shows the desktop on Xfce);
Alt+J for Add Selection for Next Occurrence; the desktop's own Back and
Forward (Alt+Left, Alt+Right) and Full Screen (F11); function keys for the
run items whose Ctrl key is taken by Ctrl+R (the window's Run) and Ctrl+D
(Duplicate): Run Current File Ctrl+Shift+F10, Debug Current File
Ctrl+Shift+F9, Resume Program F9. The editor tab bar's view modes (⌃⌘1 to
⌃⌘3) are Ctrl+Alt+1 to Ctrl+Alt+3.

The Linux key is the one the menu shows; the alternatives do the same and
are bound beside it, either for a key the desktop takes before the
application sees it (Ctrl+Alt+F6 switches to a text console, Ctrl+Alt+L
locks the screen, Alt+F8 resizes windows on GNOME, Ctrl+F2 switches
desktops on KDE, Ctrl+Space switches input methods under Fcitx) or for what
a US keyboard sends for a shifted symbol key (Ctrl+Shift+] arrives as
Ctrl+Shift+}).

Ctrl+Z, Ctrl+Shift+Z, Ctrl+X, Ctrl+C, Ctrl+V and Ctrl+A go to the focused
text field or text view first; the Edit items act on the focused text
widget when the key reaches the menu. Ctrl+R (run) and Ctrl+. (stop) are
the project window's own keys, outside the menus.

This list is written by `tst_commands TestMenuKeys` from the command set
(run it with CORVEL_WRITE_KEY_LIST=1 to write it again); the same test
fails when the list and the command set differ.

| Menu | Item | Written | Linux key | Alternatives |
|---|---|---|---|---|
)";

// PortableText gives the same English names, such as "Ctrl+E", on each platform and in each
// language, so the text can serve as a map key and as a line of the document.
QString keyText(const QKeySequence& keys)
{
    return keys.toString(QKeySequence::PortableText);
}

// The actions of the menu at `path` and its fixed submenus, in the order
// the bar shows them.
void collect(const CorvelCommandModel& model, const QStringList& path, QList<CorvelCommandItem>& into)
{
    // Depth first: the items of a submenu land where the submenu stands, between its neighbours,
    // which gives the list its menu order.
    for (const CorvelCommandItem& item : model.itemsIn(path)) {
        // A submenu with `children` set is passed over, so its items take part neither in the key
        // checks nor in the list. Kinds other than action and submenu are dropped.
        if (item.kind == CorvelCommandItem::Kind::action)
            into.append(item);
        else if (item.kind == CorvelCommandItem::Kind::submenu && !item.children)
            collect(model, path + QStringList{item.title}, into);
    }
}

// Fills the shared model before reading it. Each caller gets the install step this way, so a test
// function can be run alone.
QList<CorvelCommandItem> barItems()
{
    CorvelApplicationCommands::installCommandSet();
    QList<CorvelCommandItem> items;
    for (const QString& menu : CorvelMenus::barOrder())
        collect(CorvelCommandModel::shared(), {menu}, items);
    return items;
}

// Builds the whole document in memory: the intro, then one table row for each item with a
// shortcut, each ending in a newline.
QString keyList()
{
    QString text = QString::fromUtf8(kKeyListIntro);
    for (const CorvelCommandItem& item : barItems()) {
        // An item is left out only when both are missing. One with a written shortcut but no Linux
        // key still gets a row, with an empty key cell.
        if (item.writtenShortcut.isEmpty() && item.shortcuts.isEmpty())
            continue;
        QStringList alternatives;
        // Index 0 is the key the menu shows and has its own column, so the alternatives start at
        // 1. An item with one key gets an empty cell.
        for (qsizetype i = 1; i < item.shortcuts.size(); ++i)
            alternatives.append(keyText(item.shortcuts.at(i)));
        // first() needs a non-empty list, hence the test before it.
        const QString linux = item.shortcuts.isEmpty() ? QString() : keyText(item.shortcuts.first());
        // The empty strings at both ends make join() put a bar there too: {"", "a", "b", ""}
        // becomes " | a | b | ", trimmed to "| a | b |". Trimming covers the joined row only; the
        // newline is added after it and stays.
        text += QStringList{QString(), item.menuPath.join(QStringLiteral(" › ")), item.title, item.writtenShortcut, linux,
                            alternatives.join(QStringLiteral(", ")), QString()}
                    .join(QStringLiteral(" | "))
                    .trimmed() +
                u'\n';
    }
    return text;
}

}  // namespace

class TestMenuKeys : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Over every menu of the bar, fixed submenus included: each key
    // belongs to one item.
    void noTwoItemsShareAKey()
    {
        // From key text to the id of the first item that has the key.
        std::map<QString, QString> owners;
        QStringList shared;
        for (const CorvelCommandItem& item : barItems()) {
            for (const QKeySequence& keys : item.shortcuts) {
                // An empty sequence is no key at all, and two of them would be reported as a clash
                // over an empty text.
                QVERIFY2(!keys.isEmpty(), qPrintable(item.id));
                // emplace() leaves an existing entry alone, so on a clash `at` points to the
                // earlier owner and both ids can be named. A key listed twice within one item is
                // caught as well.
                const auto [at, added] = owners.emplace(keyText(keys), item.id);
                if (!added)
                    shared.append(keyText(keys) + QStringLiteral(": ") + at->second + QStringLiteral(" and ") + item.id);
            }
        }
        QCOMPARE(shared, QStringList());
        // Both halves of the bar are there.
        QCOMPARE(owners[QStringLiteral("Ctrl+E")], QStringLiteral("navigate.recentFiles"));
        // operator[] gives an empty id for a key nobody has, so a missing item fails here. Without
        // these two checks an empty model would pass the test.
        QCOMPARE(owners[QStringLiteral("Ctrl+N")], QStringLiteral("file.newFile"));
    }

    // Keys a Linux desktop keeps for itself (GNOME, KDE, Xfce defaults and
    // the console switch): an item written with Control must not need one.
    void controlItemsHaveKeysTheDesktopPassesOn_data()
    {
        // The test runs once for each row, with one key the shown keys must not equal.
        QTest::addColumn<QKeySequence>("taken");
        QTest::newRow("workspace left (GNOME)") << QKeySequence(QStringLiteral("Ctrl+Alt+Left"));
        QTest::newRow("workspace right (GNOME)") << QKeySequence(QStringLiteral("Ctrl+Alt+Right"));
        QTest::newRow("window to workspace left") << QKeySequence(QStringLiteral("Ctrl+Alt+Shift+Left"));
        QTest::newRow("workspace up") << QKeySequence(QStringLiteral("Ctrl+Alt+Up"));
        QTest::newRow("workspace down") << QKeySequence(QStringLiteral("Ctrl+Alt+Down"));
        QTest::newRow("show desktop (Xfce)") << QKeySequence(QStringLiteral("Ctrl+Alt+D"));
        QTest::newRow("lock screen") << QKeySequence(QStringLiteral("Ctrl+Alt+L"));
        QTest::newRow("terminal (Ubuntu)") << QKeySequence(QStringLiteral("Ctrl+Alt+T"));
        QTest::newRow("log out") << QKeySequence(QStringLiteral("Ctrl+Alt+Del"));
        QTest::newRow("text console") << QKeySequence(QStringLiteral("Ctrl+Alt+F2"));
        QTest::newRow("desktop 2 (KDE)") << QKeySequence(QStringLiteral("Ctrl+F2"));
        QTest::newRow("run dialog") << QKeySequence(QStringLiteral("Alt+F2"));
        QTest::newRow("window menu") << QKeySequence(QStringLiteral("Alt+Space"));
        QTest::newRow("switch windows") << QKeySequence(QStringLiteral("Alt+Tab"));
        QTest::newRow("kill window (KDE)") << QKeySequence(QStringLiteral("Ctrl+Alt+Esc"));
    }

    // Every item written with ⌃, and the tab bar's view modes, have a first
    // (shown) key without Super, not one the desktop keeps, and not the
    // project window's own Run or Stop.
    void controlItemsHaveKeysTheDesktopPassesOn()
    {
        QFETCH(QKeySequence, taken);
        // Item id, or button title, with its first key; the text is used only in failure messages.
        QList<std::pair<QString, QKeySequence>> shown;
        for (const CorvelCommandItem& item : barItems()) {
            // Covers the alternatives too, and items written without ⌃: no menu key may need
            // Super.
            for (const QKeySequence& keys : item.shortcuts)
                QVERIFY2(!(keys[0].keyboardModifiers() & Qt::MetaModifier), qPrintable(item.id + u' ' + keyText(keys)));
            if (item.writtenShortcut.contains(u'⌃')) {
                QVERIFY2(!item.shortcuts.isEmpty(), qPrintable(item.id));
                // Only the shown key is held against the desktop's keys. An alternative may be one
                // of them, since the item can still be reached by its first key.
                shown.append({item.id, item.shortcuts.first()});
            }
        }
        // The view mode buttons do not come from barItems(), so they are added here to go through
        // the same checks.
        for (const CorvelTabBarRules::ModeButton& button : CorvelTabBarRules::modeButtons(std::nullopt, CorvelEditorViewMode::editor))
            shown.append({button.title, button.shortcut});
        // Keeps the loop below from passing on too little: with the three view modes alone the
        // size is 3, so at least one menu item must have been found.
        QVERIFY(shown.size() > 3);
        const QList<QKeySequence> windowKeys{CorvelRunSurface::runShortcut(), QKeySequence(Qt::CTRL | Qt::Key_Period)};
        for (const auto& [id, keys] : shown) {
            // Needed for the view mode buttons, which the loop over the menu items did not see.
            QVERIFY2(!(keys[0].keyboardModifiers() & Qt::MetaModifier), qPrintable(id + u' ' + keyText(keys)));
            // Whole sequences are compared, so a modifier more makes a different key; that is why
            // Ctrl+Alt+Left and Ctrl+Alt+Shift+Left have a row each.
            QVERIFY2(keys != taken, qPrintable(id + u' ' + keyText(keys)));
            QVERIFY2(!windowKeys.contains(keys), qPrintable(id + u' ' + keyText(keys)));
        }
    }

    // docs/menu-keys.md is the list the command set makes.
    void keyListFollowsTheCommandSet()
    {
        const QString path = QStringLiteral(CORVEL_DOCS_DIR "/menu-keys.md");
        const QString made = keyList();
        // Any value counts, even "0" or an empty one. The comparison below still runs after
        // writing and reads back what was written.
        if (qEnvironmentVariableIsSet("CORVEL_WRITE_KEY_LIST")) {
            // `out` is closed at the end of this block, which flushes it before the same path is
            // opened for reading.
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(made.toUtf8());
        }
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        // A final newline leaves an empty last entry ("a\n" gives two, "a" gives one), so a
        // missing one shows up in the sizes. The file is read as bytes, so a carriage return at a
        // line's end counts as a difference.
        const QStringList written = QString::fromUtf8(file.readAll()).split(u'\n');
        const QStringList expected = made.split(u'\n');
        // Line by line, so a failure names the line that differs.
        for (qsizetype i = 0; i < std::min(written.size(), expected.size()); ++i)
            QCOMPARE(written.at(i), expected.at(i));
        // The loop stops at the shorter list; this catches rows missing or left over at the end.
        QCOMPARE(written.size(), expected.size());
    }
};

CORVEL_TEST_CLASS(TestMenuKeys)
#include "tst_menu_keys.moc"
