// The keys of the whole command set: no two items share one, and
// docs/menu-keys.md lists every item's key as the model holds it.
#include "CorvelApplicationCommands.h"
#include "CorvelCommandModel.h"
#include "CorvelTest.h"

#include <QFile>
#include <QKeySequence>
#include <QTest>

#include <map>

namespace {

const char* const kKeyListIntro = R"(# Menu keys

Every item of the menus that has a shortcut, in menu order. "Written" is
the shortcut as the command set writes it (⌘ Command, ⇧ Shift, ⌥ Option,
⌃ Control); on Linux Command is Ctrl, Option is Alt and Control is Meta
(the Super key). The Linux key is the one the menu shows; the alternatives
do the same and are bound beside it, either for a key the desktop takes
before the application sees it (Ctrl+Alt+F6 switches to a text console,
Ctrl+Alt+L locks the screen, Alt+F8 resizes windows on GNOME, Ctrl+F2 and
Meta+Ctrl+Left/Right switch desktops on KDE, Meta+D shows the desktop,
Meta+Space switches the input source) or for what a US keyboard sends for
a shifted symbol key (Ctrl+Shift+] arrives as Ctrl+Shift+}).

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

QString keyText(const QKeySequence& keys)
{
    return keys.toString(QKeySequence::PortableText);
}

// The actions of the menu at `path` and its fixed submenus, in the order
// the bar shows them.
void collect(const CorvelCommandModel& model, const QStringList& path, QList<CorvelCommandItem>& into)
{
    for (const CorvelCommandItem& item : model.itemsIn(path)) {
        if (item.kind == CorvelCommandItem::Kind::action)
            into.append(item);
        else if (item.kind == CorvelCommandItem::Kind::submenu && !item.children)
            collect(model, path + QStringList{item.title}, into);
    }
}

QList<CorvelCommandItem> barItems()
{
    CorvelApplicationCommands::installCommandSet();
    QList<CorvelCommandItem> items;
    for (const QString& menu : CorvelMenus::barOrder())
        collect(CorvelCommandModel::shared(), {menu}, items);
    return items;
}

QString keyList()
{
    QString text = QString::fromUtf8(kKeyListIntro);
    for (const CorvelCommandItem& item : barItems()) {
        if (item.writtenShortcut.isEmpty() && item.shortcuts.isEmpty())
            continue;
        QStringList alternatives;
        for (qsizetype i = 1; i < item.shortcuts.size(); ++i)
            alternatives.append(keyText(item.shortcuts.at(i)));
        const QString linux = item.shortcuts.isEmpty() ? QString() : keyText(item.shortcuts.first());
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
        std::map<QString, QString> owners;
        QStringList shared;
        for (const CorvelCommandItem& item : barItems()) {
            for (const QKeySequence& keys : item.shortcuts) {
                QVERIFY2(!keys.isEmpty(), qPrintable(item.id));
                const auto [at, added] = owners.emplace(keyText(keys), item.id);
                if (!added)
                    shared.append(keyText(keys) + QStringLiteral(": ") + at->second + QStringLiteral(" and ") + item.id);
            }
        }
        QCOMPARE(shared, QStringList());
        // Both halves of the bar are there.
        QCOMPARE(owners[QStringLiteral("Ctrl+E")], QStringLiteral("navigate.recentFiles"));
        QCOMPARE(owners[QStringLiteral("Ctrl+N")], QStringLiteral("file.newFile"));
    }

    // docs/menu-keys.md is the list the command set makes.
    void keyListFollowsTheCommandSet()
    {
        const QString path = QStringLiteral(CORVEL_DOCS_DIR "/menu-keys.md");
        const QString made = keyList();
        if (qEnvironmentVariableIsSet("CORVEL_WRITE_KEY_LIST")) {
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(made.toUtf8());
        }
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        const QStringList written = QString::fromUtf8(file.readAll()).split(u'\n');
        const QStringList expected = made.split(u'\n');
        // Line by line, so a failure names the line that differs.
        for (qsizetype i = 0; i < std::min(written.size(), expected.size()); ++i)
            QCOMPARE(written.at(i), expected.at(i));
        QCOMPARE(written.size(), expected.size());
    }
};

CORVEL_TEST_CLASS(TestMenuKeys)
#include "tst_menu_keys.moc"
