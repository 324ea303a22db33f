// The one preference window and its section list: a fixed 700 × 600
// window that keeps its place, nine sections, requests by raw value, and
// sections made afresh with new models on each visit.
#include "CorvelTest.h"

#include "CorvelHelperPreferenceModel.h"
#include "CorvelNotificationCenter.h"
#include "CorvelUserDefaults.h"
#include "ZVKPreferenceAIProvidersView.h"
#include "ZVKPreferenceGUI.h"
#include "ZVKPreferenceHelperView.h"
#include "ZVKPreferenceMCPView.h"
#include "ZVKPreferenceView.h"
#include "ZVKPreferenceWrapper.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QTest>

namespace {

ZVKPreferenceView* root()
{
    return ZVKPreferenceGUI::shared().pref_wc()->rootView();
}

void request(const QVariant& object)
{
    QVariantMap info;
    if (object.isValid())
        info.insert(QStringLiteral("object"), object);
    CorvelNotificationCenter::defaultCenter().post(ZVKPreferenceView::kSectionRequestedNotification, info);
}

}  // namespace


class TestPreferenceWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanupTestCase()
    {
        if (ZVKPreferenceGUI::exists())
            ZVKPreferenceGUI::shared().pref_wc()->hide();
    }

    // One window, fixed in size, on General; closing hides it, and showing
    // it again brings back the same one.
    void oneFixedWindow()
    {
        // Made by the first showing, on General (another class may have shown it first).
        const bool first = !ZVKPreferenceGUI::exists();
        ZVKPreferenceGUI::show_pref_window(nullptr);
        ZVKStickerPreferenceWindowController* window = ZVKPreferenceGUI::shared().pref_wc();
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("Settings"));
        QCOMPARE(window->minimumSize(), QSize(700, 600));
        QCOMPARE(window->size(), QSize(700, 600));
        // Larger is the user's choice.
        QVERIFY(window->maximumWidth() > 700 && window->maximumHeight() > 600);
        if (first) {
            QCOMPARE(root()->displayedSection(), std::optional(zvk_pref_item::generalx));
            QCOMPARE(root()->sectionView()->objectName(), QStringLiteral("ZVKPreferenceGeneralView"));
        }
        const int listWidth = root()->sectionList()->width();
        QVERIFY(listWidth >= 190 && listWidth <= 220);

        window->close();
        QVERIFY(!window->isVisible());
        ZVKPreferenceGUI::shared().show_pref_window(nullptr, zvk_pref_item::editorx);
        QCOMPARE(ZVKPreferenceGUI::shared().pref_wc(), window);
        int windows = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            windows += qobject_cast<ZVKStickerPreferenceWindowController*>(widget) ? 1 : 0;
        QCOMPARE(windows, 1);
        QCOMPARE(root()->displayedSection(), std::optional(zvk_pref_item::editorx));
        // Shown again without a section, it keeps the last one.
        window->hide();
        ZVKPreferenceGUI::show_pref_window(nullptr);
        QCOMPARE(root()->displayedSection(), std::optional(zvk_pref_item::editorx));
    }

    // The list: nine rows in order, Shortcuts and Files & Saving never among them.
    void listRows()
    {
        QListWidget* list = root()->sectionList();
        QStringList titles;
        for (int row = 0; row < list->count(); ++row)
            titles.append(list->item(row)->text());
        QCOMPARE(titles, (QStringList{"General", "Appearance", "Editing", "Tool Windows", "AI Providers", "Helper",
                                      "MCP & Coding Agents", "Source Accounts", "Feedback & Support"}));
    }

    // A request selects the section its raw value names; anything else,
    // and any object that is not a string, changes nothing.
    void sectionRequests_data()
    {
        QTest::addColumn<zvk_pref_item>("before");
        QTest::addColumn<QVariant>("object");
        QTest::addColumn<zvk_pref_item>("shown");
        QTest::newRow("shortcuts") << zvk_pref_item::generalx << QVariant(QStringLiteral("shortcuts")) << zvk_pref_item::editorx;
        QTest::newRow("files") << zvk_pref_item::helperx << QVariant(QStringLiteral("files")) << zvk_pref_item::editorx;
        QTest::newRow("support") << zvk_pref_item::generalx << QVariant(QStringLiteral("support")) << zvk_pref_item::feedbackx;
        QTest::newRow("aiProviders") << zvk_pref_item::generalx << QVariant(QStringLiteral("aiProviders"))
                                     << zvk_pref_item::aiProvidersx;
        QTest::newRow("versionControl") << zvk_pref_item::mcpx << QVariant(QStringLiteral("versionControl"))
                                        << zvk_pref_item::versionControlx;
        QTest::newRow("feedback") << zvk_pref_item::mcpx << QVariant(QStringLiteral("feedback")) << zvk_pref_item::mcpx;
        QTest::newRow("General") << zvk_pref_item::workspacex << QVariant(QStringLiteral("General")) << zvk_pref_item::workspacex;
        QTest::newRow("empty") << zvk_pref_item::appearancex << QVariant(QString()) << zvk_pref_item::appearancex;
        QTest::newRow("a number") << zvk_pref_item::appearancex << QVariant(5) << zvk_pref_item::appearancex;
        QTest::newRow("a byte string") << zvk_pref_item::appearancex << QVariant(QByteArray("helper"))
                                       << zvk_pref_item::appearancex;
        QTest::newRow("none") << zvk_pref_item::feedbackx << QVariant() << zvk_pref_item::feedbackx;
    }
    void sectionRequests()
    {
        QFETCH(zvk_pref_item, before);
        QFETCH(QVariant, object);
        QFETCH(zvk_pref_item, shown);
        ZVKPreferenceGUI::shared().show_pref_window(nullptr, before);
        QCOMPARE(root()->displayedSection(), std::optional(before));
        request(object);
        QCOMPARE(root()->displayedSection(), std::optional(shown));
        QCOMPARE(root()->pref_selected(), (QSet<ZVKPrefListItem>{ZVKPrefListItem{shown}}));
        QListWidget* list = root()->sectionList();
        QCOMPARE(list->selectedItems().size(), 1);
        QCOMPARE(list->selectedItems().first()->text(), ZVKPrefItems::title(shown));
    }

    // Clicking a row shows it; clicking it again keeps the same view.
    void clickingRows()
    {
        ZVKPreferenceGUI::shared().show_pref_window(nullptr, zvk_pref_item::generalx);
        QWidget* window = ZVKPreferenceGUI::shared().pref_wc();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QListWidget* list = root()->sectionList();
        QListWidgetItem* tools = list->item(3);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(tools).center());
        QCOMPARE(root()->displayedSection(), std::optional(zvk_pref_item::workspacex));
        QPointer<QWidget> view = root()->sectionView();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(tools).center());
        QCOMPARE(root()->sectionView(), view.data());
        QVERIFY(view);
    }

    // Leaving a section with a model and coming back makes a new model; the
    // old one goes with its view.
    void newModelsOnReturn_data()
    {
        QTest::addColumn<zvk_pref_item>("section");
        QTest::newRow("helper") << zvk_pref_item::helperx;
        QTest::newRow("mcp") << zvk_pref_item::mcpx;
        QTest::newRow("ai providers") << zvk_pref_item::aiProvidersx;
        QTest::newRow("source accounts") << zvk_pref_item::versionControlx;
    }
    void newModelsOnReturn()
    {
        QFETCH(zvk_pref_item, section);
        const auto modelOf = [](QWidget* view) -> QObject* {
            if (auto* helper = qobject_cast<ZVKPreferenceHelperView*>(view))
                return &helper->model();
            if (auto* mcp = qobject_cast<ZVKPreferenceMCPView*>(view))
                return &mcp->model();
            if (auto* providers = qobject_cast<ZVKPreferenceAIProvidersView*>(view))
                return &providers->model();
            return view;
        };
        ZVKPreferenceGUI::shared().show_pref_window(nullptr, section);
        QPointer<QObject> first = modelOf(root()->sectionView());
        QVERIFY(first);
        ZVKPreferenceGUI::shared().show_pref_window(nullptr, zvk_pref_item::generalx);
        QTRY_VERIFY(!first);
        ZVKPreferenceGUI::shared().show_pref_window(nullptr, section);
        QVERIFY(modelOf(root()->sectionView()));
    }

    // An empty selection shows "Missing" instead of a section.
    void emptySelectionShowsMissing()
    {
        root()->setSelection({});
        QCOMPARE(root()->displayedSection(), std::nullopt);
        auto* missing = qobject_cast<QLabel*>(root()->sectionView());
        QVERIFY(missing);
        QCOMPARE(missing->text(), QStringLiteral("Missing"));
        root()->setSelection({ZVKPrefListItem{zvk_pref_item::generalx}});
    }

    // The window's place and size are kept under its own key (never
    // "settings1") and a window made later, as after a restart, opens there;
    // a kept size below the minimum comes back at the minimum.
    void frameKeptAcrossRestart()
    {
        ZVKPreferenceGUI::show_pref_window(nullptr);
        ZVKStickerPreferenceWindowController* window = ZVKPreferenceGUI::shared().pref_wc();
        const QVariant record = CorvelUserDefaults::standard().value(ZVKPreferenceWrapper::kSettingsKey);
        window->move(123, 145);
        window->resize(760, 640);
        QTRY_COMPARE(window->pos(), QPoint(123, 145));
        QTRY_COMPARE(window->size(), QSize(760, 640));
        window->close();
        QCOMPARE(CorvelUserDefaults::standard().string(ZVKStickerPreferenceWindowController::kFrameKey),
                 std::optional<QString>(QStringLiteral("123 145 760 640")));
        QCOMPARE(CorvelUserDefaults::standard().value(ZVKPreferenceWrapper::kSettingsKey), record);
        {
            ZVKStickerPreferenceWindowController later;
            QCOMPARE(later.pos(), QPoint(123, 145));
            QCOMPARE(later.size(), QSize(760, 640));
        }
        CorvelUserDefaults::standard().setValue(ZVKStickerPreferenceWindowController::kFrameKey, QStringLiteral("10 20 300 200"));
        ZVKStickerPreferenceWindowController small;
        QCOMPARE(small.size(), QSize(700, 600));
    }
};

CORVEL_TEST_CLASS(TestPreferenceWindow)

#include "tst_preference_window.moc"
