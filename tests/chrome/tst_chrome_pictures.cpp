// The chrome put together as a panel, a rail and the recovery cards would
// show it; with CORVEL_CHROME_PICTURES set to a folder, the pictures are
// written there (docs/screenshots/chrome-*.png) for a person to look at.
#include "ChromeTestSupport.h"
#include "CorvelActionEmptyState.h"
#include "CorvelControllerTestAccess.h"
#include "CorvelLocalBar.h"
#include "CorvelPanelHeader.h"
#include "CorvelProjectNeeds.h"
#include "CorvelRailButton.h"
#include "CorvelRecoveryCard.h"
#include "CorvelSplitter.h"
#include "CorvelTest.h"
#include "CorvelThemeManager.h"
#include "WorkspaceTestSupport.h"

#include <QDir>
#include <QHBoxLayout>
#include <QMenu>
#include <QStyle>
#include <QStyleFactory>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Without the variable nothing is written, but the checks in the tests still run. QVERIFY returns
// only from this helper, so after a failed write the calling test is marked as failed yet goes on
// to its clean-up.
void save(const QImage& picture, const QString& name)
{
    const QString folder = qEnvironmentVariable("CORVEL_CHROME_PICTURES");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        QVERIFY(picture.save(folder + QStringLiteral("/chrome-") + name + QStringLiteral(".png")));
    }
}

// A plain QWidget paints its Window colour only with the background fill turned on. The widget
// comes back without a parent: the caller deletes it, or puts it in a layout whose widget then
// owns it.
QWidget* ground(const QColor& colour)
{
    auto* widget = new QWidget;
    widget->setAutoFillBackground(true);
    QPalette colours = widget->palette();
    colours.setColor(QPalette::Window, colour);
    widget->setPalette(colours);
    return widget;
}

}  // namespace

// Each test puts real chrome widgets in a window, shows it, checks chosen pixels or states and
// only then saves the picture, so the tests are of use with no folder set as well.
class TestChromePictures : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { m_appearance = std::make_unique<ChromeTest::DarkAppearance>(); }
    void cleanupTestCase() { m_appearance.reset(); }

    void panel()
    {
        const CorvelInk ink = ChromeTest::ink();
        QWidget* panel = ground(ink.palette.panel);
        auto* column = new QVBoxLayout(panel);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto* header = new CorvelPanelHeader(QStringLiteral("Run"), ink, true);
        header->addActionWidget(new CorvelIconButton(QStringLiteral("play"), QStringLiteral("Run Again")));
        header->addActionWidget(new CorvelPanelManagementMenu(ink, [] {
            return QList<CorvelMenuRow>{
                CorvelMenuRow::item(QStringLiteral("Open in Window"), {}, [] {}),
                CorvelMenuRow::item(QStringLiteral("Minimize"), {}, [] {}),
                CorvelMenuRow::item(QStringLiteral("Run Again"), QStringLiteral("play"), [] {}),
                CorvelMenuRow::separator(),
                CorvelMenuRow::item(QStringLiteral("Soft Wrap"), {}, [] {}, true, true),
                CorvelMenuRow::item(QStringLiteral("Remove from Toolbar"), {}, [] {}, false),
            };
        }));
        column->addWidget(header);
        auto* bar = new CorvelLocalBar(ink);
        auto* output = new CorvelUnderlineTabButton(QStringLiteral("Output"), ink);
        output->setSelected(true);
        auto* problems = new CorvelUnderlineTabButton(QStringLiteral("Problems"), ink);
        problems->setBadge(QStringLiteral("3"));
        bar->addControl(output);
        bar->addControl(problems);
        bar->addControl(new CorvelLocalCommand(QStringLiteral("Rerun"), QStringLiteral("play"), ink));
        auto* clear = new CorvelLocalCommand(QStringLiteral("Clear"), QStringLiteral("square"), ink);
        // Disabled so that the picture shows a command in both states, beside the enabled Rerun.
        clear->setEnabled(false);
        bar->addControl(clear);
        column->addWidget(bar);
        auto* empty = new CorvelActionEmptyState;
        // The debug action has an empty handler, which is what makes its row a disabled one; the
        // footnote gives the reader the reason.
        empty->setContent(ink, QStringLiteral("No output yet. Run main.py to see it here."),
                          {{QUuid::createUuid(), QStringLiteral("Run main.py"), QStringLiteral("Ctrl+R"), [] {}},
                           {QUuid::createUuid(), QStringLiteral("Debug main.py"), QStringLiteral("Ctrl+D"), {}}},
                          QStringLiteral("Debugging needs Corvel Helper."));
        // The only item with a stretch, so it takes all the height that the header and the bar
        // leave.
        column->addWidget(empty, 1);
        panel->resize(440, 240);
        panel->show();
        QVERIFY(CorvelTest::waitForWindowExposed(panel));
        // Taken after the window is exposed, when the layout has placed everything. The image is
        // in device pixels, so the widget coordinates used below match it only at a device pixel
        // ratio of 1.
        const QImage picture = panel->grab().toImage();
        // The selected tab's underline under the header's hairline.
        const QPoint underline = output->mapTo(panel, QPoint(output->width() / 2, output->height() - 1));
        CHROME_VERIFY_COLOUR(picture.pixelColor(underline), ink.palette.gold);
        // Rows count from 0, so 31 is the 32nd row from the top. The hairline is translucent
        // white, so the expected colour is that white composed on the panel colour, not white
        // itself.
        CHROME_VERIFY_COLOUR(picture.pixelColor(200, 31),
                             ChromeTest::blended(ink.palette.panel, CorvelWhite::at(CorvelWhite::hairline)));
        save(picture, QStringLiteral("panel"));

        // The management menu, open.
        auto* menuButton = header->actionsArea()->findChild<CorvelPanelManagementMenu*>();
        // The menu must open without blocking: with a nested event loop in the button, this call
        // would not return to reach the wait and the grab below.
        QTest::mouseClick(menuButton, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(menuButton->menu()->isVisible(), 5000);
        save(menuButton->menu()->grab().toImage(), QStringLiteral("menu"));
        // Closed before its panel is deleted, so that no open popup still holds the mouse.
        menuButton->menu()->close();
        delete panel;
    }

    void rails()
    {
        const CorvelInk ink = ChromeTest::ink();
        QWidget* window = ground(ink.palette.canvas);
        auto* row = new QHBoxLayout(window);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        // This layout has no widget of its own while it is filled. Its buttons become children of
        // the window when the row takes the layout in, so deleting the window frees them, and the
        // canvas colour shows behind them.
        auto* rail = new QVBoxLayout;
        rail->setContentsMargins(7, 8, 7, 8);
        rail->setSpacing(4);
        auto* project = new CorvelRailButton(QStringLiteral("folder"), QStringLiteral("Project"), ink);
        // The rail shows one button in each state: active, open, always blue, with a lasting tint,
        // and plain ones to compare them with.
        project->setActive(true);
        auto* search = new CorvelRailButton(QStringLiteral("magnifyingglass"), QStringLiteral("Search Workspace"), ink);
        search->setOpen(true);
        rail->addWidget(project);
        rail->addWidget(search);
        rail->addWidget(new CorvelRailButton(QStringLiteral("arrow.triangle.branch"), QStringLiteral("Commit"), ink));
        rail->addWidget(new CorvelRailDivider(ink), 0, Qt::AlignHCenter);
        auto* run = new CorvelRailButton(QStringLiteral("bolt.fill"), QStringLiteral("Run"), ink);
        run->setAlwaysBlue(true);
        auto* terminal = new CorvelRailButton(QStringLiteral("terminal.fill"), QStringLiteral("Terminal"), ink);
        terminal->setPersistentTint(QColor(0x2e, 0x9d, 0x6b));
        rail->addWidget(run);
        rail->addWidget(terminal);
        rail->addWidget(new CorvelRailButton(QStringLiteral("ant.circle"), QStringLiteral("Debug"), ink));
        rail->addStretch(1);
        row->addLayout(rail);
        QWidget* left = ground(ink.palette.panel);
        // An empty ground has no size hint, so without a minimum the column beside the stretched
        // one would shrink to nothing.
        left->setMinimumWidth(150);
        row->addWidget(left);
        auto* splitter = new CorvelSplitter(CorvelSplitter::Axis::columns, ink);
        row->addWidget(splitter);
        auto* right = new QVBoxLayout;
        right->setSpacing(0);
        QWidget* editor = ground(ink.palette.panel);
        editor->setMinimumWidth(150);
        // The editor and the ground under the dock splitter have equal stretch, so they share the
        // height and the splitter lands near the middle.
        right->addWidget(editor, 1);
        auto* dockSplitter = new CorvelSplitter(CorvelSplitter::Axis::rows, ink);
        right->addWidget(dockSplitter);
        right->addWidget(ground(ink.palette.panel), 1);
        row->addLayout(right, 1);
        window->resize(380, 300);
        window->show();
        QVERIFY(CorvelTest::waitForWindowExposed(window));
        // The enter event is sent directly, with no real pointer. It must come before the grab:
        // the gold grip checked below belongs to the hovered state, and the column splitter stays
        // unhovered for contrast.
        ChromeTest::hover(dockSplitter, true);
        const QImage picture = window->grab().toImage();
        // One pixel in from the button's left edge, on the strip that marks the active button.
        const QPoint strip = project->mapTo(window, QPoint(1, 16));
        CHROME_VERIFY_COLOUR(picture.pixelColor(strip), ink.palette.gold);
        const QPoint grip = dockSplitter->mapTo(window, dockSplitter->rect().center());
        CHROME_VERIFY_COLOUR(picture.pixelColor(grip), ink.palette.gold);
        save(picture, QStringLiteral("rails"));
        delete window;
    }

    void recoveryCards()
    {
        const CorvelInk ink = ChromeTest::ink();
        // Declared before the model made from it, so it is destroyed after the model.
        WorkspaceFixture fixture;
        auto model = fixture.makeModel();
        QWidget* window = ground(ink.palette.canvas);
        auto* column = new QVBoxLayout(window);
        column->setContentsMargins(11, 11, 11, 11);
        column->setSpacing(10);
        // The order counts: the checks below read the first and the last card, and the last must
        // be a need that can be busy. A helper card never shows progress.
        const QList<CorvelProjectNeed> needs{
            CorvelProjectNeed::Helper{QStringLiteral("Run")},
            CorvelProjectNeed::Dependencies{{QStringLiteral("numpy"), QStringLiteral("pandas"),
                                             QStringLiteral("requests")}},
            CorvelProjectNeed::Tool{QStringLiteral("ruff"), QStringLiteral("Ruff")},
            CorvelProjectNeed::Environment{},
        };
        QList<CorvelRecoveryCard*> cards;
        for (const CorvelProjectNeed& need : needs) {
            auto* card = new CorvelRecoveryCard;
            // Every card gets a handler but only the tool card a retry title. The button needs
            // both, so the other cards show none.
            card->setContent(ink, need, model->needs().actions(need), need.kind() == CorvelProjectNeed::Case::tool
                                                         ? std::optional<QString>(QStringLiteral("Try Again"))
                                                         : std::nullopt,
                             [] {});
            column->addWidget(card);
            cards.append(card);
        }
        column->addStretch(1);
        window->resize(760, 300);
        window->show();
        QVERIFY(CorvelTest::waitForWindowExposed(window));
        QTRY_VERIFY_WITH_TIMEOUT(cards.first()->isWide(), 5000);
        save(window->grab().toImage(), QStringLiteral("recovery-cards"));

        // Busy, and narrow: the buttons under the texts.
        updatePackages(*model, [](CorvelWorkspacePackagesState& packages) { packages.environmentPreparing = true; });
        // With 11 pixels of margin on each side the cards go from 738 wide to 308, too narrow for
        // texts and buttons side by side.
        window->resize(330, 560);
        QTRY_VERIFY_WITH_TIMEOUT(!cards.last()->isWide(), 5000);
        QVERIFY(cards.last()->showsProgress());
        // The new width changes how the texts wrap, and the height follows in a later layout pass.
        // Waiting for it keeps a half laid out card from the picture.
        QTRY_COMPARE_WITH_TIMEOUT(cards.last()->height(), cards.last()->heightForWidth(cards.last()->width()), 5000);
        save(window->grab().toImage(), QStringLiteral("recovery-cards-narrow-busy"));
        // Deleted while the model still lives, as the cards follow the model's state.
        delete window;
    }

private:
    // Held from before the first test until after the last, so all the pictures are drawn under
    // the same appearance.
    std::unique_ptr<ChromeTest::DarkAppearance> m_appearance;
};

CORVEL_TEST_CLASS(TestChromePictures)
#include "tst_chrome_pictures.moc"
