// The sections: Editing writing the record that a real native editor
// follows, the engine switch, Appearance's cards and previews, Tool
// Windows' stored list, General's autostart entry, Support's removal states.
#include "CorvelTest.h"

#include "PreferenceTestSupport.h"

#include "CorvelDarkAppearance.h"
#include "CorvelEditorFonts.h"
#include "CorvelEditorEngineManager.h"
#include "CorvelEditorEngineSwitch.h"
#include "CorvelLaunchAtLogin.h"
#include "CorvelLineNumberRulerView.h"
#include "CorvelNativeCodeTextView.h"
#include "CorvelNativeTextEditor.h"
#include "CorvelNotificationCenter.h"
#include "CorvelPreferenceForm.h"
#include "CorvelPreferenceSeams.h"
#include "CorvelThemeManager.h"
#include "CorvelUserDefaults.h"
#include "CorvelWorkspacePanelVisibilityStore.h"
#include "KoNextSignal.h"
#include "ZVKPreferenceAppearanceView.h"
#include "ZVKPreferenceDefaultView.h"
#include "ZVKPreferenceGeneralView.h"
#include "ZVKPreferenceSupportView.h"
#include "ZVKPreferenceWorkspaceView.h"
#include "ZVKPreferenceWrapper.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>

#include <memory>

namespace {

// Parses the shared defaults afresh on each call, so a check sees what has really been stored. A
// missing or unreadable document gives an empty object, and a lookup then returns its fallback.
// That is why the boolean checks pass the opposite of the value they expect: toBool(true) compared
// with false fails when the key is absent.
QJsonObject stored()
{
    return QJsonDocument::fromJson(
               CorvelUserDefaults::standard().value(ZVKPreferenceWrapper::kSettingsKey).toByteArray())
        .object();
}

// Stands in for a user picking a row, found by the data it carries and not by its text. The check
// inside returns from this helper only: when no row matches, the failure is recorded but the
// calling test carries on.
void choose(QComboBox* box, const QVariant& data)
{
    const int index = box->findData(data);
    QVERIFY2(index >= 0, qPrintable(data.toString()));
    box->setCurrentIndex(index);
    // QComboBox emits activated for a user's choice, not for setCurrentIndex(), so it is emitted
    // by hand. It goes out even when the row was already current, which engineSwitch() relies on
    // when it picks the native engine again.
    Q_EMIT box->activated(index);
}

// Something a test opens when it is done.
class Gate : public QObject {
    Q_OBJECT
public:
    // The signal is not remembered: opening wakes only a wait that has already begun. One gate can
    // therefore serve several waits in turn, as removalStates() does.
    void open() { Q_EMIT opened(); }
Q_SIGNALS:
    void opened();
};

// Keeps a fake operation suspended until the test opens the gate, so the state in between can be
// checked. The gate is held by pointer and must outlive the wait. The limit of 30 seconds is well
// beyond the five seconds a QTRY check waits by default.
QCoro::Task<> waitFor(Gate* gate)
{
    co_await nextSignal(gate, &Gate::opened, std::chrono::milliseconds(30000));
}

}  // namespace

// The tests work on process-wide objects: the preference record, the defaults, the theme and
// engine managers, and the seams. Only the record is reset for each test; whatever else a test
// changes it has to set up and put back itself, above all closures that refer to its locals.
class TestPreferenceSections : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { m_appearance = std::make_unique<DarkAppearance>(); }
    void cleanupTestCase() { m_appearance.reset(); }
    // Runs before each test function and each data row, so every one starts from the default
    // record. A SettingsChangedPosts made inside a test is created later and does not count this
    // write.
    void init() { ZVKPreferenceWrapper::shared().setSettings(ZVKPrefDataModel()); }

    // Each control stores its field in "settings1" at once, with one
    // announcement, and a native editor takes the new value.
    void editingReachesTheRecordAndTheEditor()
    {
        ZVKPreferenceDefaultView view;
        CorvelNativeTextEditor editor(nullptr);
        editor.resize(600, 400);
        editor.show();
        // Applied by hand once, to bring the editor to the default record. The later changes must
        // reach it without this call; they may arrive through the event loop, hence the QTRY
        // checks on the editor beside plain checks on the stored document.
        editor.updateEditor();
        QCOMPARE(editor.textView()->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QVERIFY(editor.ruler()->showsLineNumbers());
        SettingsChangedPosts posts;

        // 21 is one of the sizes offered and differs from the default of 14, so the choice is a
        // real change.
        choose(view.fontSizePicker(), 21);
        QCOMPARE(stored().value(QStringLiteral("fontSize")).toInt(), 21);
        QCOMPARE(posts.count, 1);
        QTRY_COMPARE(editor.preferences().fontSize, 21);

        // An installed family, as the picker offers them.
        const QString family = CorvelEditorFonts::systemMonospacedFamily();
        choose(view.fontNamePicker(), family);
        QCOMPARE(stored().value(QStringLiteral("fontFamily")).toString(), family);
        QTRY_COMPARE(editor.preferences().fontFamily, family);

        view.softWrapToggle()->click();
        QCOMPARE(stored().value(QStringLiteral("soft_wrapx")).toBool(true), false);
        QTRY_COMPARE(editor.textView()->lineWrapMode(), QPlainTextEdit::NoWrap);

        view.lineNumbersToggle()->click();
        QCOMPARE(stored().value(QStringLiteral("lineNumbersx")).toBool(true), false);
        QTRY_VERIFY(!editor.ruler()->showsLineNumbers());

        view.invisiblesToggle()->click();
        QCOMPARE(stored().value(QStringLiteral("showInvisibles")).toBool(false), true);
        QTRY_VERIFY(editor.textView()->document()->defaultTextOption().flags() & QTextOption::ShowTabsAndSpaces);

        choose(view.lightThemePicker(), QStringLiteral("ace/theme/dawn"));
        choose(view.darkThemePicker(), QStringLiteral("ace/theme/tomorrow_night_eighties"));
        // Read after both choices: the two paths share one nested object, and the second write
        // must not lose the light path set by the first.
        const QJsonObject themes = stored().value(QStringLiteral("theme_pref")).toObject();
        QCOMPARE(themes.value(QStringLiteral("theme_css_light")).toString(), QStringLiteral("ace/theme/dawn"));
        QCOMPARE(themes.value(QStringLiteral("theme_css_dark")).toString(),
                 QStringLiteral("ace/theme/tomorrow_night_eighties"));
        QTRY_COMPARE(editor.preferences().darkTheme, QStringLiteral("ace/theme/tomorrow_night_eighties"));

        choose(view.keymapPicker(), QStringLiteral("ace/keyboard/vim"));
        QCOMPARE(stored().value(QStringLiteral("keybinding_path")).toString(), QStringLiteral("ace/keyboard/vim"));
        choose(view.keymapPicker(), QString());
        // The fallback "x" comes back when the key is missing or is not a string, so the check
        // passes only if an empty path was actually stored.
        QCOMPARE(stored().value(QStringLiteral("keybinding_path")).toString(QStringLiteral("x")), QString());

        QCOMPARE(view.autoSaveCaption()->text(), QStringLiteral("Files are saved automatically when you switch to another file."));
        view.autoSaveToggle()->click();
        QCOMPARE(stored().value(QStringLiteral("autoSave")).toBool(true), false);
        QCOMPARE(view.autoSaveCaption()->text(),
                 QStringLiteral("Corvel asks whether to save before switching away from or closing an edited file."));
        // One announcement for each change: size, family, wrapping, line numbers, invisibles,
        // light theme, dark theme, the key map twice and auto save make 10. A control that wrote
        // twice, or not at all, would shift the total.
        QCOMPARE(posts.count, 10);
        QCOMPARE(stored().size(), 15);
        // Fields no control edits keep their values.
        QCOMPARE(stored().value(QStringLiteral("soft_wrap_custom_value")).toInt(), 80);
    }

    // Values the pickers do not offer leave them without a row; nothing is
    // written by merely showing the section.
    void unknownStoredValuesSelectNoRow()
    {
        ZVKPrefDataModel record;
        // 16 is a valid size in the record but not one the picker lists, which goes from 15 to 21.
        record.fontSize = 16;
        record.fontFamily = QStringLiteral("Fira Code");
        record.theme_pref.theme_css_dark = QStringLiteral("ace/theme/somewhere");
        ZVKPreferenceWrapper::shared().setSettings(record);
        // Created after the record is set, so the count covers only what building the view does.
        SettingsChangedPosts posts;
        ZVKPreferenceDefaultView view;
        // An index of -1 is an empty selection. Falling back to the first row would show the user
        // a value that is not the stored one.
        QCOMPARE(view.fontSizePicker()->currentIndex(), -1);
        QCOMPARE(view.fontNamePicker()->currentIndex(), -1);
        QCOMPARE(view.darkThemePicker()->currentIndex(), -1);
        QCOMPARE(view.lightThemePicker()->currentData().toString(), QStringLiteral("ace/theme/chrome"));
        QCOMPARE(posts.count, 0);
        QCOMPARE(view.lightThemePicker()->count(), 15);
        QCOMPARE(view.darkThemePicker()->count(), 24);
        QCOMPARE(view.fontSizePicker()->count(), 9);
    }

    // The engine: the one selected changes nothing; a switch disables the
    // picker, which keeps the old engine until the documents are saved; the
    // key map section follows the engine.
    void engineSwitch()
    {
        CorvelEditorEngineSwitch& engines = CorvelEditorEngineSwitch::shared();
        // Set on the manager directly and not through the switch, so the test starts from native
        // whatever was selected before.
        CorvelEditorEngineManager::shared().setSelectedEngine(CorvelEditorEngine::native);
        Gate gate;
        int saves = 0;
        // An ordinary function that hands on the task of waitFor(), not a coroutine itself: the
        // count goes up at the moment of the call, and the pending task holds only the gate's
        // pointer.
        engines.saveOpenDocuments = [&gate, &saves]() -> QCoro::Task<> {
            ++saves;
            return waitFor(&gate);
        };
        ZVKPreferenceDefaultView view;
        view.show();
        QVERIFY(view.shortcutsSection()->isHidden());
        QCOMPARE(view.engineCaption()->text(),
                 QStringLiteral("A native Qt editor with the desktop's text input, accessibility, undo, and line numbers."));

        // The row is already current, yet activated is still emitted. The view has to recognise
        // the same engine and start neither a switch nor a save.
        choose(view.enginePicker(), int(CorvelEditorEngine::native));
        QVERIFY(!engines.isSwitching());
        QVERIFY(view.switchingLabel()->isHidden());
        QCOMPARE(saves, 0);

        choose(view.enginePicker(), int(CorvelEditorEngine::ace));
        QVERIFY(engines.isSwitching());
        QVERIFY(!view.enginePicker()->isEnabled());
        QVERIFY(!view.switchingLabel()->isHidden());
        // choose() had moved the picker to the other row, so the view must have put it back while
        // the save is pending.
        QCOMPARE(view.enginePicker()->currentData().toInt(), int(CorvelEditorEngine::native));
        // A second request during a switch must not start another save; the count stays at 1.
        engines.select(CorvelEditorEngine::ace);
        QCOMPARE(saves, 1);

        // Lets the pending save finish. The rest of the switch may need the event loop, so the
        // test waits for isSwitching() to clear before it checks the manager, the stored name and
        // the view.
        gate.open();
        QTRY_VERIFY(!engines.isSwitching());
        QCOMPARE(CorvelEditorEngineManager::shared().selectedEngine(), CorvelEditorEngine::ace);
        QCOMPARE(CorvelUserDefaults::standard().string(CorvelEditorEngineSwitch::kDefaultsKey),
                 std::optional<QString>(QStringLiteral("ace")));
        QCOMPARE(view.enginePicker()->currentData().toInt(), int(CorvelEditorEngine::ace));
        QVERIFY(view.enginePicker()->isEnabled());
        QVERIFY(view.switchingLabel()->isHidden());
        QVERIFY(!view.shortcutsSection()->isHidden());
        QCOMPARE(view.engineCaption()->text(),
                 QStringLiteral("The established web editor with completion, folding, and multiple cursors."));

        // The switch object is shared and outlives this test, while the closure refers to the
        // local gate and counter, so it is removed before they go out of scope.
        engines.saveOpenDocuments = nullptr;
        CorvelEditorEngineManager::shared().setSelectedEngine(CorvelEditorEngine::native);
    }

    // Four cards in order, one marked; the placeholders until the samples are
    // built; a click moves the mark; a new dark editor theme rebuilds only
    // what Midnight shows.
    void appearanceCards()
    {
        // Gives the mark a known starting card, one other than the card clicked later.
        CorvelThemeManager::shared().selectTheme(CorvelAppTheme::obsidian);
        ZVKPreferenceAppearanceView view;
        QList<CorvelAppTheme> order;
        for (ZVKAppearanceThemeCard* card : view.cards())
            order.append(card->theme());
        QCOMPARE(order, CorvelAppThemes::allCases());
        for (ZVKAppearanceThemeCard* card : view.cards()) {
            QCOMPARE(card->isSelectedCard(), card->theme() == CorvelAppTheme::obsidian);
            QVERIFY(!card->showsPreview());
        }
        // The constructor returns with placeholders, and the samples are built once the event loop
        // runs. The count is of passes, not cards: one pass fills all the cards.
        QTRY_COMPARE(view.sampleBuilds(), 1);
        for (ZVKAppearanceThemeCard* card : view.cards())
            QVERIFY2(card->showsPreview(), qPrintable(ZVKAppearanceThemeCard::displayName(card->theme())));

        QTest::mouseClick(view.card(CorvelAppTheme::pythonBlue), Qt::LeftButton);
        QCOMPARE(CorvelThemeManager::shared().selectedTheme(), CorvelAppTheme::pythonBlue);
        // A mark left behind on the old card would make the sum 2.
        int marked = 0;
        for (ZVKAppearanceThemeCard* card : view.cards())
            marked += card->isSelectedCard() ? 1 : 0;
        QCOMPARE(marked, 1);

        // Holds copies of the colours, so a rebuild cannot alter what the later comparison uses.
        // The dereference relies on the loop above having found a preview on every card.
        QHash<CorvelAppTheme, CorvelNativeTheme> before;
        for (ZVKAppearanceThemeCard* card : view.cards())
            before.insert(card->theme(), *card->previewColours());
        // A change elsewhere in the record rebuilds nothing.
        ZVKPrefDataModel record = ZVKPreferenceWrapper::shared().settings();
        record.fontSize = 25;
        ZVKPreferenceWrapper::shared().setSettings(record);
        QCOMPARE(view.sampleBuilds(), 1);
        // The record already carries size 25, so the dark theme is the only difference in this
        // write. Unlike the first build, this one must be done by the time setSettings() returns.
        record.theme_pref.theme_css_dark = QStringLiteral("ace/theme/solarized_dark");
        ZVKPreferenceWrapper::shared().setSettings(record);
        QCOMPARE(view.sampleBuilds(), 2);
        for (ZVKAppearanceThemeCard* card : view.cards()) {
            // Compares by value, so a card rebuilt with identical colours counts as unchanged. The
            // next check works both ways: Midnight has to differ and the other cards must not.
            const bool changed = !(*card->previewColours() == before.value(card->theme()));
            QCOMPARE(changed, card->theme() == CorvelAppTheme::midnight);
        }
        CorvelThemeManager::shared().selectTheme(CorvelAppTheme::midnight);
    }

    // The store's list: sorted raw values, saved at each step, back to []
    // when shown again; the project button cannot be hidden here, and a
    // stored hidden project shows off and disabled until restored.
    void toolWindows()
    {
        CorvelWorkspacePanelVisibilityStore& store = CorvelWorkspacePanelVisibilityStore::shared();
        // The store is shared, so an empty list is set and saved first; later checks then do not
        // depend on what was stored before.
        store.setHiddenPanels({});
        store.save();
        // Reads the defaults again at each call. The optional keeps a missing key apart from a
        // stored empty list, and the checks below require the latter.
        const auto storedList = [] {
            return CorvelUserDefaults::standard().stringArray(CorvelWorkspacePanelVisibilityStore::defaultsKey);
        };
        ZVKPreferenceWorkspaceView view;
        QCheckBox* terminal = view.checkbox(CorvelWorkspacePanelID::terminal);
        QCheckBox* gitLog = view.checkbox(CorvelWorkspacePanelID::gitLog);
        QCOMPARE(terminal->text(), QStringLiteral("Terminal"));
        QCOMPARE(view.checkbox(CorvelWorkspacePanelID::problems)->text(), QStringLiteral("Diagnostics"));
        QVERIFY(terminal->isChecked());
        terminal->click();
        gitLog->click();
        // Terminal was clicked first but gitLog comes first in the list: the order is that of the
        // sorted names, not of the clicks.
        QCOMPARE(storedList(), std::optional(QStringList{QStringLiteral("gitLog"), QStringLiteral("terminal")}));
        QVERIFY(store.contains(CorvelWorkspacePanelID::terminal));
        terminal->click();
        gitLog->click();
        QCOMPARE(storedList(), std::optional(QStringList{}));

        QCheckBox* project = view.checkbox(CorvelWorkspacePanelID::project);
        QVERIFY(!project->isEnabled());
        // Changed in the store behind the view's back; the view has to follow before the call
        // returns, as the checks below do not wait.
        store.setHiddenPanels({CorvelWorkspacePanelID::project});
        QVERIFY(!project->isChecked());
        QVERIFY(!project->isEnabled());
        view.restoreDefaultsButton()->click();
        QVERIFY(project->isChecked());
        QCOMPARE(storedList(), std::optional(QStringList{}));
    }

    // The autostart entry: written with its program quoted by the desktop
    // entry rules, removed again; neither touches the preference record.
    void launchAtLogin()
    {
        // The raw bytes are kept, so even a rewrite of the same values in another form would be
        // noticed, along with any announcement.
        const QByteArray before = CorvelUserDefaults::standard().value(ZVKPreferenceWrapper::kSettingsKey).toByteArray();
        SettingsChangedPosts posts;
        ZVKPreferenceGeneralView view;
        // Clears an entry left by an earlier run. The result is ignored because there may be no
        // file to remove.
        QFile::remove(CorvelLaunchAtLogin::entryPath());
        QVERIFY(!CorvelLaunchAtLogin::shared().isEnabled());
        view.launchAtLoginToggle()->click();
        QVERIFY(CorvelLaunchAtLogin::shared().isEnabled());
        QFile entry(CorvelLaunchAtLogin::entryPath());
        QVERIFY(entry.open(QIODevice::ReadOnly));
        const QByteArray text = entry.readAll();
        entry.close();
        QVERIFY(text.startsWith("[Desktop Entry]\n"));
        QVERIFY(text.contains("\nExec=" + CorvelLaunchAtLogin::execArgument(CorvelLaunchAtLogin::program()).toUtf8() + '\n'));
        view.launchAtLoginToggle()->click();
        QVERIFY(!QFile::exists(CorvelLaunchAtLogin::entryPath()));
        QCOMPARE(posts.count, 0);
        QCOMPARE(CorvelUserDefaults::standard().value(ZVKPreferenceWrapper::kSettingsKey).toByteArray(), before);

        // An entry the user turned off elsewhere reads as off.
        QVERIFY(entry.open(QIODevice::WriteOnly));
        // The desktop entry rules treat Hidden=true as if the file were deleted. The file exists
        // here, so isEnabled() has to look at its contents and not only at its presence.
        entry.write("[Desktop Entry]\nType=Application\nExec=corvel\nHidden=true\n");
        entry.close();
        QVERIFY(!CorvelLaunchAtLogin::shared().isEnabled());
        QFile::remove(CorvelLaunchAtLogin::entryPath());
    }

    // The expected values are raw strings, so each backslash shown is a real one. Every path comes
    // back in double quotes, even one that needs none.
    void execQuoting_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << "/opt/corvel/bin/corvel" << R"("/opt/corvel/bin/corvel")";
        QTest::newRow("space") << "/home/a b/corvel" << R"("/home/a b/corvel")";
        // Two layers of escaping apply: quoting turns $ into \$, and the general rule for string
        // values then doubles that backslash, giving \\$.
        QTest::newRow("dollar") << "/x/$HOME/corvel" << R"("/x/\\$HOME/corvel")";
        QTest::newRow("backtick") << "/x/`id`/corvel" << R"("/x/\\`id\\`/corvel")";
        QTest::newRow("quote") << R"(/x/"q"/corvel)" << R"("/x/\\"q\\"/corvel")";
        // Quoting makes two backslashes of the one, and the string rule doubles them again to
        // four.
        QTest::newRow("backslash") << R"(/x/a\b/corvel)" << R"("/x/a\\\\b/corvel")";
        // A percent sign starts a field code in an Exec line, so a literal one is written twice.
        QTest::newRow("percent") << "/x/100%/corvel" << R"("/x/100%%/corvel")";
    }
    void execQuoting()
    {
        QFETCH(QString, path);
        QFETCH(QString, exec);
        QCOMPARE(CorvelLaunchAtLogin::execArgument(path), exec);
    }

    // "Open" shows the guide through its one seam, each time.
    void openGuide()
    {
        int shown = 0;
        // The closure counts into a local variable, so the seam is emptied again at the end of the
        // test.
        CorvelPreferenceSeams::installed().showGuideWindow = [&shown] { ++shown; };
        ZVKPreferenceGeneralView view;
        view.openGuideButton()->click();
        view.openGuideButton()->click();
        QCOMPARE(shown, 2);
        CorvelPreferenceSeams::installed().showGuideWindow = nullptr;
    }

    // The removal row's states: Cancel changes nothing; "Remove Data" clears
    // an earlier message at once and shows progress; the outcome in red or
    // in the secondary colour.
    void removalStates()
    {
        Gate gate;
        bool succeed = false;
        CorvelPreferenceSeams::installed().removeMyData = [&]() -> QCoro::Task<bool> {
            // The inner lambda captures nothing and takes pointers as arguments, because a
            // coroutine copies its arguments into its own frame but not its lambda's captures.
            // Captures would belong to the temporary lambda, which is gone once this statement
            // ends while the task is still waiting.
            return [](Gate* gate, bool* succeed) -> QCoro::Task<bool> {
                co_await waitFor(gate);
                // Read only after the gate opens, so the outcome is whatever the test has set by
                // then.
                co_return *succeed;
            }(&gate, &succeed);
        };
        ZVKPreferenceSupportView view;
        view.show();
        QVERIFY(!view.removalMessageLabel()->isVisible());

        view.removeDataButton()->click();
        // The click returns with the question still open, so it does not block and the test can
        // answer it.
        QVERIFY(view.confirmation());
        QCOMPARE(view.confirmation()->text(), QStringLiteral("Remove Usage Data?"));
        view.confirmation()->reject();
        QTRY_VERIFY(!view.confirmation());
        QVERIFY(!view.isRemovingData());

        // Starts the removal directly, without the question. It runs as far as the closed gate
        // before returning, so the progress state can be checked at once.
        view.confirmRemoval();
        QVERIFY(view.isRemovingData());
        QVERIFY(!view.removeDataButton()->isVisible());
        QVERIFY(view.removalProgress()->isVisible());
        gate.open();
        QTRY_VERIFY(!view.isRemovingData());
        QVERIFY(view.removalFailed());
        QCOMPARE(view.removalMessageLabel()->text(), QStringLiteral("We couldn't remove your data. Please try again."));
        QCOMPARE(view.removalMessageLabel()->palette().color(QPalette::WindowText), CorvelPreferenceColours::red());

        // Cancelling keeps the earlier result.
        view.removeDataButton()->click();
        view.confirmation()->reject();
        QTRY_VERIFY(!view.confirmation());
        QVERIFY(view.removalMessageLabel()->isVisible());

        succeed = true;
        view.confirmRemoval();
        // Checked before the gate opens: the earlier failure message has to go when the new
        // attempt starts, not when it ends.
        QVERIFY(!view.removalMessageLabel()->isVisible());
        gate.open();
        QTRY_VERIFY(!view.isRemovingData());
        QVERIFY(!view.removalFailed());
        QCOMPARE(view.removalMessageLabel()->text(),
                 QStringLiteral("Analytics and feedback data removed. Analytics is now off."));
        QCOMPARE(view.removalMessageLabel()->palette().color(QPalette::WindowText), CorvelPreferenceColours::secondary());
        // The seam outlives this test, but its closure refers to the local gate and flag.
        CorvelPreferenceSeams::installed().removeMyData = nullptr;
    }

private:
    std::unique_ptr<DarkAppearance> m_appearance;
};

CORVEL_TEST_CLASS(TestPreferenceSections)

#include "tst_preference_sections.moc"
