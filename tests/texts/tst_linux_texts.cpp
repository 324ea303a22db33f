// What a user reads on Linux names Linux's parts: every text of the real
// settings sections, alerts and project-window surfaces (labels, buttons,
// tool tips, placeholders, menu items, list rows, accessible names) is
// walked, hidden widgets too, since other states show them.
#include "CorvelTest.h"

#include "CorvelAssistantKeyEntry.h"
#include "CorvelClassicAssistantHost.h"
#include "CorvelCommitPanel.h"
#include "CorvelDebugViews.h"
#include "CorvelDetachedPanelManager.h"
#include "CorvelHelperInstallerDownload.h"
#include "CorvelHelperSetupController.h"
#include "CorvelHelperSetupSheet.h"
#include "CorvelHelperUpdateCoordinator.h"
#include "CorvelHelperUpdatePanel.h"
#include "CorvelLearnViews.h"
#include "CorvelNativeAssistantView.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelOllamaSurface.h"
#include "CorvelPackagesSurface.h"
#include "CorvelPreferenceSeams.h"
#include "CorvelProjectSettingsView.h"
#include "CorvelServicesSurface.h"
#include "CorvelSettingsWindow.h"
#include "CorvelTerminalSurfaces.h"
#include "CorvelTestingViews.h"
#include "CorvelVCSViews.h"
#include "CorvelWorkspaceWindow.h"
#include "ZVKPrefItem.h"
#include "ZVKPreferenceAIProvidersView.h"
#include "ZVKPreferenceVersionControlView.h"
#include "ZVKPreferenceView.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include <functional>
#include <memory>

namespace {

// Another system's parts: what none of the texts may name.
const QRegularExpression kForeign(QStringLiteral(
    R"(\bmacOS\b|\bMac\b|Keychain|XPC|Finder|App Store|App Sandbox|\.dmg\b|\bDMG\b|TextKit|notari[sz]ed|Apple\b|iCloud|LaunchAgent)"));

// Blank texts are dropped. The others are kept with their origin, as in "QLabel[title]: Save", so
// that a failure names the widget. The prefix is searched along with the text, so a listed word in
// an object name is reported as well.
void addText(QStringList& into, const QObject* owner, const QString& text)
{
    if (!text.trimmed().isEmpty())
        into.append(QString::fromLatin1(owner->metaObject()->className()) + u'[' + owner->objectName() +
                    QStringLiteral("]: ") + text);
}

// An action without a tool tip of its own returns its text with the mnemonic removed, so "&Open"
// is listed a second time as "Open". Repeats do no harm, since the list is only searched.
void addActions(QStringList& into, const QList<QAction*>& actions)
{
    for (const QAction* action : actions) {
        addText(into, action, action->text());
        addText(into, action, action->toolTip());
        addText(into, action, action->statusTip());
        // Follows submenus to the end. A submenu need not be a child of the walked widget, and
        // this is the way to reach it then.
        if (action->menu())
            addActions(into, action->menu()->actions());
    }
}

// Reads the model rather than the view, so rows scrolled out of sight or folded away are covered
// too.
void addModel(QStringList& into, const QAbstractItemView* view)
{
    const QAbstractItemModel* model = view->model();
    if (!model)
        return;
    // A std::function because the lambda calls itself and captures its own name by reference. That
    // is sound here, as it never leaves this function.
    const std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& parent, int depth) {
        for (int row = 0; row < model->rowCount(parent); ++row) {
            for (int column = 0; column < model->columnCount(parent); ++column) {
                const QModelIndex index = model->index(row, column, parent);
                addText(into, view, index.data(Qt::DisplayRole).toString());
                addText(into, view, index.data(Qt::ToolTipRole).toString());
                // Top rows have depth 0, so four levels are read, 0 to 3. The limit also ends the
                // walk in a model whose rows nest without end.
                if (depth < 3)
                    walk(index, depth + 1);
            }
        }
    };
    walk({}, 0);
}

// Every text of `root` and of all its widgets, shown or hidden.
QStringList textsOf(QWidget* root)
{
    QStringList texts;
    // findChildren() returns descendants only, at all levels, so the root is added by hand or its
    // own title and actions would be lost.
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (const QWidget* widget : widgets) {
        addText(texts, widget, widget->windowTitle());
        addText(texts, widget, widget->toolTip());
        addText(texts, widget, widget->statusTip());
        addText(texts, widget, widget->whatsThis());
        addText(texts, widget, widget->accessibleName());
        addText(texts, widget, widget->accessibleDescription());
        addActions(texts, widget->actions());
        // The checks are separate ifs and not a chain, because one widget can match several: a
        // QToolButton gives its text as a QAbstractButton and then its menu as a tool button.
        if (const auto* label = qobject_cast<const QLabel*>(widget))
            addText(texts, widget, label->text());
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
            addText(texts, widget, button->text());
        if (const auto* tool = qobject_cast<const QToolButton*>(widget); tool && tool->menu())
            addActions(texts, tool->menu()->actions());
        if (const auto* push = qobject_cast<const QPushButton*>(widget); push && push->menu())
            addActions(texts, push->menu()->actions());
        if (const auto* line = qobject_cast<const QLineEdit*>(widget)) {
            addText(texts, widget, line->text());
            addText(texts, widget, line->placeholderText());
        }
        if (const auto* edit = qobject_cast<const QTextEdit*>(widget)) {
            addText(texts, widget, edit->toPlainText());
            addText(texts, widget, edit->placeholderText());
        }
        if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) {
            addText(texts, widget, plain->toPlainText());
            addText(texts, widget, plain->placeholderText());
        }
        // Every entry is read, not just the current one, as the user sees the others on opening
        // the list.
        if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
            for (int i = 0; i < combo->count(); ++i)
                addText(texts, widget, combo->itemText(i));
        }
        if (const auto* group = qobject_cast<const QGroupBox*>(widget))
            addText(texts, widget, group->title());
        // Tabs are painted by the bar and are not child widgets, so their texts have to be asked
        // for one by one.
        if (const auto* tabs = qobject_cast<const QTabBar*>(widget)) {
            for (int i = 0; i < tabs->count(); ++i) {
                addText(texts, widget, tabs->tabText(i));
                addText(texts, widget, tabs->tabToolTip(i));
            }
        }
        // The detailed text is shown only after the user asks for it, so it is read from the box
        // itself.
        if (const auto* box = qobject_cast<const QMessageBox*>(widget)) {
            addText(texts, widget, box->text());
            addText(texts, widget, box->informativeText());
            addText(texts, widget, box->detailedText());
        }
        // Rows are normally painted by a delegate and have no widgets of their own; without this
        // step, lists, tables and trees would add nothing.
        if (const auto* view = qobject_cast<const QAbstractItemView*>(widget))
            addModel(texts, view);
    }
    return texts;
}

// Returns the offending entries whole, ready for the failure message. Matching is case-sensitive:
// "QPushButton[]: Show in Finder" is kept, while "QLabel[]: Machine" is not, because "Mac" has to
// stand as a word of its own.
QStringList foreign(const QStringList& texts)
{
    QStringList found;
    for (const QString& text : texts)
        if (text.contains(kForeign))
            found.append(text);
    return found;
}

// False for an empty list. The tests call this before they look for foreign names, since a walk
// that saw nothing would have no foreign names either.
bool anyContains(const QStringList& texts, const QString& part)
{
    return std::any_of(texts.begin(), texts.end(), [&](const QString& text) { return text.contains(part); });
}

// As the application installs them at launch: every surface a project
// window can show, and the Source Accounts section.
void installSurfaces()
{
    // Called from initTestCase, before any window exists, so that the project window and the
    // settings are built with the surfaces already in place.
    CorvelTerminalSurface::install();
    CorvelDebugViews::install();
    CorvelTestingViews::install();
    CorvelPackagesSurface::install();
    CorvelCommitPanel::install();
    CorvelOllamaSurface::install();
    CorvelNativeAssistantView::install();
    CorvelClassicAssistantWindow::install();
    CorvelServicesSurface::install();
    CorvelVCSViews::install();
    CorvelDetachedPanelManager::install();
    CorvelHelperSetupSheet::install();
    CorvelLearnViews::install();
    CorvelProjectSettingsView::install();
    // This section is supplied through a factory in the preference seams instead of an install()
    // call. The widget is handed the parent it is given, which then owns it.
    CorvelPreferenceSeams::installed().makeVersionControlView = [](QWidget* parent) -> QWidget* {
        return new ZVKPreferenceVersionControlView(ZVKPreferenceVersionControlView::defaultGitHubCLIURL(), parent);
    };
}

}  // namespace

class TestLinuxTexts : public QObject {
    Q_OBJECT
    QTemporaryDir m_project;
    // Declared after the temporary folder and so destroyed before it: the project never vanishes
    // under an open window.
    std::unique_ptr<CorvelWorkspaceWindow> m_window;

    // Made on first use and then shared, so a run of the settings sections alone never opens a
    // project. What one test row shows in it is still there for the next.
    CorvelWorkspaceWindow& window()
    {
        if (!m_window) {
            // Written and closed before the window opens the folder, so the project has one
            // complete source file from the start.
            QFile main(m_project.filePath(QStringLiteral("main.py")));
            if (main.open(QIODevice::WriteOnly))
                main.write("print('hello')\n");
            main.close();
            m_window = std::make_unique<CorvelWorkspaceWindow>(QUrl::fromLocalFile(m_project.path()));
            m_window->resize(1280, 860);
            m_window->show();
        }
        return *m_window;
    }

private Q_SLOTS:
    void initTestCase() { installSurfaces(); }
    void cleanupTestCase()
    {
        // Done here rather than left to the destructor, so that the window goes while the
        // application is certainly still running.
        m_window.reset();
        // May be null, for instance when only a project-window test was chosen on the command
        // line.
        if (QWidget* settings = CorvelSettingsWindow::window())
            settings->close();
    }

    // Each section of the settings window; AI Providers once per provider
    // it offers. `expected` is a text the section shows, so the walk saw it.
    void settingsSections_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("expected");
        for (const zvk_pref_item item : ZVKPrefItems::allCases()) {
            // Never listed: a request for either shows Editing.
            if (item == zvk_pref_item::shortcutsx || item == zvk_pref_item::filesx)
                continue;
            const QString raw = ZVKPrefItems::rawValue(item);
            // AI Providers gives three rows instead of one, each with the raw section name
            // followed by the provider. All three expect the same section title.
            if (item == zvk_pref_item::aiProvidersx) {
                for (const char* provider : {"ollama", "gemini", "anthropic"})
                    QTest::addRow("%s %s", qPrintable(raw), provider)
                        << raw << QString::fromLatin1(provider) << ZVKPrefItems::title(item);
            } else {
                // The empty provider tells the test that there is no button to press.
                QTest::addRow("%s", qPrintable(raw)) << raw << QString() << ZVKPrefItems::title(item);
            }
        }
    }
    void settingsSections()
    {
        QFETCH(QString, section);
        QFETCH(QString, provider);
        QFETCH(QString, expected);
        CorvelSettingsWindow::show(section);
        ZVKPreferenceView* view = CorvelSettingsWindow::view();
        QVERIFY(view && view->sectionView());
        if (!provider.isEmpty()) {
            // The section may be the providers view itself or a container around it. findChild()
            // searches descendants only, so the cast has to be tried first.
            auto* providers = qobject_cast<ZVKPreferenceAIProvidersView*>(view->sectionView());
            if (!providers)
                providers = view->sectionView()->findChild<ZVKPreferenceAIProvidersView*>();
            QVERIFY(providers);
            QPushButton* button = providers->providerButton(provider);
            QVERIFY2(button, qPrintable(provider));
            // click() runs directly connected slots before it returns, so the walk below already
            // sees the chosen provider's settings.
            button->click();
        }
        // Starts from the window and not from the section, so the texts around the section are
        // held to the same rule.
        const QStringList texts = textsOf(CorvelSettingsWindow::window());
        QVERIFY2(anyContains(texts, expected), qPrintable(texts.join(u'\n')));
        // Lists only the offending texts, whereas the check above prints all of them, to show what
        // the walk did see.
        QVERIFY2(foreign(texts).isEmpty(), qPrintable(foreign(texts).join(u'\n')));
    }

    // The on-device model has no Linux counterpart: no provider menu offers it.
    void providerMenusOfferNoOnDeviceModel()
    {
        CorvelSettingsWindow::show(QStringLiteral("aiProviders"));
        const QStringList settings = textsOf(CorvelSettingsWindow::window());
        // Finding a provider that is offered proves the menu was reached; only then does the
        // absence checked next mean anything.
        QVERIFY(anyContains(settings, QStringLiteral("Anthropic")));
        QVERIFY(!anyContains(settings, QStringLiteral("Apple Intelligence")));
        CorvelNativeWorkspaceModel& model = window().model();
        model.showRightColumnSurface(CorvelRightColumnSurface::assistant);
        // The assistant may appear some turns after the model changes, so the whole window is
        // walked again and again until a provider shows up. Checking for the absent entry before
        // that could pass on an empty column.
        QTRY_VERIFY(anyContains(textsOf(&window()), QStringLiteral("Gemini")));
        QVERIFY(!anyContains(textsOf(&window()), QStringLiteral("Apple Intelligence")));
    }

    // The surfaces of the results dock, the right column and the left
    // panels, each shown in a project window without Corvel Helper.
    void projectWindowSurfaces_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("surface");
        QTest::addColumn<QString>("expected");
        // Dock rows expect the surface's own title. The right column and panel rows each expect
        // one fixed word that must turn up somewhere in the open windows.
        for (const CorvelResultsSurface surface : CorvelResultsSurface::allCases())
            QTest::addRow("results dock %s", qPrintable(surface.rawValue())) << "results" << surface.rawValue() << surface.title();
        for (const CorvelRightColumnSurface surface : CorvelRightColumnSurface::allCases())
            QTest::addRow("right column %s", qPrintable(surface.rawValue())) << "right" << surface.rawValue() << "Ollama";
        for (const CorvelWorkspacePanelID panel : CorvelWorkspacePanelID::allCases())
            QTest::addRow("panel %s", qPrintable(panel.rawValue())) << "panel" << panel.rawValue() << "Project";
        // Has no raw value, as the test's last branch takes none. It stands last because no step
        // dismisses the sheet, and any row after it would run with the sheet open.
        QTest::addRow("helper set-up sheet") << "sheet" << QString() << "Corvel Helper";
    }
    void projectWindowSurfaces()
    {
        QFETCH(QString, kind);
        QFETCH(QString, surface);
        QFETCH(QString, expected);
        // The lookups below are dereferenced unchecked. That holds because the data function takes
        // each raw value from allCases(); a row typed by hand with an unknown value would break
        // it.
        CorvelNativeWorkspaceModel& model = window().model();
        if (kind == QLatin1String("results"))
            model.showResultsSurface(*CorvelResultsSurface::fromRawValue(surface));
        else if (kind == QLatin1String("right"))
            model.showRightColumnSurface(*CorvelRightColumnSurface::fromRawValue(surface));
        else if (kind == QLatin1String("panel"))
            model.showPanel(*CorvelWorkspacePanelID::fromRawValue(surface));
        else
            model.helperSetup().present();
        // The views follow the model on their next turn.
        QApplication::processEvents();
        QStringList texts;
        // All top-level widgets are walked, since a sheet or a detached panel can be a window of
        // its own. A dialog with a parent is read twice, once by itself and once beneath its
        // parent, which changes nothing in the result.
        for (QWidget* top : QApplication::topLevelWidgets())
            texts += textsOf(top);
        QVERIFY2(anyContains(texts, expected), qPrintable(texts.join(u'\n')));
        QVERIFY2(foreign(texts).isEmpty(), qPrintable(foreign(texts).join(u'\n')));
    }

    // Alerts made on demand: the assistant's key entry with and without a
    // stored key, the sign-out question of Source Accounts, the helper's
    // update window.
    void alerts_data()
    {
        QTest::addColumn<QString>("alert");
        QTest::addColumn<QString>("expected");
        // Secret Service is the Linux desktop's interface for stored secrets, so both forms of the
        // key alert must name it where another system would name its own key store.
        QTest::newRow("key entry, no key") << "key" << "Secret Service";
        QTest::newRow("key entry, a key stored") << "stored key" << "Secret Service";
        QTest::newRow("helper update window") << "update" << "Corvel Helper";
    }
    void alerts()
    {
        QFETCH(QString, alert);
        QFETCH(QString, expected);
        // Declared before the alert, so the alert is destroyed first and takes itself off its
        // parent's list. In the reverse order the parent would delete it and the unique_ptr would
        // delete it again.
        QWidget parent;
        std::unique_ptr<QWidget> shown;
        if (alert == QLatin1String("key") || alert == QLatin1String("stored key")) {
            shown = std::make_unique<CorvelAssistantKeyAlert>(CorvelAssistantProviderID::gemini,
                                                              alert == QLatin1String("stored key"), &parent);
        } else {
            // Built on the shared coordinator and download, with a callback that does nothing, as
            // only the texts matter here.
            shown = std::make_unique<CorvelHelperUpdatePanel>(CorvelHelperUpdateCoordinator::shared(),
                                                              CorvelHelperInstallerDownload::shared(), [] {});
        }
        // Nothing is shown or run: the walk reads hidden widgets too, so building the alert is
        // enough and no modal loop can block the test.
        QStringList texts = textsOf(shown.get());
        // Null for the update window, which skips the step. For the key alert the message is added
        // by itself, so it is checked whether or not a walked widget holds it.
        if (auto* key = qobject_cast<CorvelAssistantKeyAlert*>(shown.get()))
            addText(texts, key, key->message());
        QVERIFY2(anyContains(texts, expected), qPrintable(texts.join(u'\n')));
        QVERIFY2(foreign(texts).isEmpty(), qPrintable(foreign(texts).join(u'\n')));
    }
};

CORVEL_TEST_CLASS(TestLinuxTexts)
#include "tst_linux_texts.moc"
