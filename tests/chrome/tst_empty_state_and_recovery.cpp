// The action empty state, and the recovery card for each need over a real
// workspace model.
#include "ChromeTestSupport.h"
#include "CorvelActionEmptyState.h"
#include "CorvelControllerTestAccess.h"
#include "CorvelHelperSetupController.h"
#include "CorvelProjectNeeds.h"
#include "CorvelProjectSetupController.h"
#include "CorvelProjectStore.h"
#include "CorvelRecoveryCard.h"
#include "CorvelTest.h"
#include "WorkspaceTestSupport.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

// Lets needs and modes be columns of test data. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(CorvelProjectNeed)
Q_DECLARE_METATYPE(CorvelInterpreterMode)

namespace {

// The card over the model's actions for the need, as the views show it.
void showNeed(CorvelRecoveryCard& card, CorvelNativeWorkspaceModel* model, const CorvelInk& ink,
              const CorvelProjectNeed& need, const std::optional<QString>& retryTitle = std::nullopt,
              std::function<void()> retry = {})
{
    // The actions are asked of the model on each call, so the model's state should be set first.
    // Calling it again on the same card replaces the need shown.
    card.setContent(ink, need, model->needs().actions(need), retryTitle, std::move(retry));
}

// The card at the top of a column, which gives it its height for its width as the views' layouts do.
QWidget* column(CorvelRecoveryCard* card)
{
    // The stretch at the end takes the spare height, so the card gets just the height it asks for;
    // placed in a Host directly it would be forced to the Host's size. The holder has no parent
    // until a Host takes it.
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card);
    layout->addStretch(1);
    return holder;
}

// The set-up call receives both strings, recorded as "tool ruff Ruff", while the button's title
// uses the second: "Install Ruff".
CorvelProjectNeed toolNeed()
{
    return CorvelProjectNeed::Tool{QStringLiteral("ruff"), QStringLiteral("Ruff")};
}

}  // namespace

// Checks the empty state through the labels and buttons it exposes and through drawn pixels. Each
// state is handed to a Host on the stack, which becomes its parent and deletes it.
class TestActionEmptyState : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void messageAloneAtTheTopLeft()
    {
        auto* state = new CorvelActionEmptyState;
        state->setContent(ChromeTest::ink(), QStringLiteral("Nothing to show."), {}, std::nullopt);
        ChromeTest::Host host(state, QSize(300, 200));
        host.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&host));
        QCOMPARE(state->messageLabel()->pos(), QPoint(12, 14));
        QVERIFY(!state->footnoteLabel()->isVisible());
        // An index with no action gives null rather than an error, which the checks for a missing
        // row rely on.
        QVERIFY(!state->actionButton(0));
        QCOMPARE(state->messageLabel()->textFormat(), Qt::PlainText);
        // 8.25 points. The font has to be set in points, as pointSizeF gives -1 for a font sized
        // in pixels.
        QCOMPARE(state->messageLabel()->font().pointSizeF(), 11 * 0.75);
    }

    void actionsShortcutsAndFootnote()
    {
        const CorvelInk ink = ChromeTest::ink();
        int runs = 0;
        auto* state = new CorvelActionEmptyState;
        // An action is enabled by having a handler: the empty one in the second makes its row a
        // disabled row.
        const QList<CorvelActionEmptyState::Action> actions{
            {QUuid::createUuid(), QStringLiteral("Run main.py"), QStringLiteral("Ctrl+R"), [&runs] { ++runs; }},
            {QUuid::createUuid(), QStringLiteral("Debug main.py"), QStringLiteral("Ctrl+D"), {}},
        };
        state->setContent(ink, QStringLiteral("No output yet."), actions, QStringLiteral("<b>.py files only</b>"));
        ChromeTest::Host host(state, QSize(320, 200));
        host.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&host));

        QAbstractButton* run = state->actionButton(0);
        QAbstractButton* debug = state->actionButton(1);
        QVERIFY(run->isEnabled());
        QVERIFY(!debug->isEnabled());
        QTest::mouseClick(run, Qt::LeftButton);
        QTest::mouseClick(debug, Qt::LeftButton);
        // This goes past the button and its disabled state, so trigger itself has to check for a
        // handler; calling an empty std::function would throw. The count of 1 comes from the click
        // on the first row alone.
        state->trigger(1);
        QCOMPARE(runs, 1);
        // A disabled action still shows its hint, at the right end.
        QVERIFY(state->shortcutLabel(1)->isVisible());
        QCOMPARE(state->shortcutLabel(1)->text(), QStringLiteral("Ctrl+D"));
        // Mapping x = width gives the position just past the label's last pixel, so the label ends
        // 12 pixels before the edge, at 308. The message starts at the same distance from the
        // left.
        QCOMPARE(state->shortcutLabel(1)->mapTo(&host, QPoint(state->shortcutLabel(1)->width(), 0)).x(), 320 - 12);
        // Titles in blue, or in white at 0.3 without an action: sample the
        // most covered pixel of each title.
        const QImage picture = host.picture();
        // Text edges are blends of the title's colour and the ground, so a fixed position would
        // give a chance mixture. The pixel farthest from the canvas, by the sum of its three
        // channel differences, is the one closest to the pure title colour.
        const auto strongest = [&](QAbstractButton* button) {
            const QRect area(button->mapTo(&host, QPoint(0, 0)), button->size());
            QColor best = ink.palette.canvas;
            // Starts below zero so that the first pixel is taken even when it equals the canvas.
            int distance = -1;
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x) {
                    const QColor pixel = picture.pixelColor(x, y);
                    const int d = std::abs(pixel.red() - ink.palette.canvas.red()) +
                                  std::abs(pixel.green() - ink.palette.canvas.green()) +
                                  std::abs(pixel.blue() - ink.palette.canvas.blue());
                    if (d > distance) {
                        distance = d;
                        best = pixel;
                    }
                }
            }
            return best;
        };
        CHROME_VERIFY_COLOUR(strongest(run), ink.palette.blue);
        // White at 0.3 is translucent, so what appears on screen is its blend with the canvas.
        CHROME_VERIFY_COLOUR(strongest(debug), ChromeTest::blended(ink.palette.canvas, CorvelWhite::at(0.3)));
        // The footnote as written, 2 points further down than the rows' spacing.
        QCOMPARE(state->footnoteLabel()->text(), QStringLiteral("<b>.py files only</b>"));
        QCOMPARE(state->footnoteLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(state->footnoteLabel()->contentsMargins().top(), 2);

        // New content of the same shape changes the rows in place.
        state->setContent(ink, QStringLiteral("No output yet."), actions.mid(0, 1), std::nullopt);
        // The two rows become one and the first button is the same object as before. Index 1 now
        // gives null, so a pointer to the second button is not to be used after this call.
        QCOMPARE(state->actionButton(0), run);
        QVERIFY(!state->actionButton(1));
        QVERIFY(!state->footnoteLabel()->isVisible());
    }
};

// Puts cards over a real workspace model. The tests change the model and read the card, or press
// the card's buttons and read the model's state and the calls recorded by the fixture's
// environmentSetup.
class TestRecoveryCard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void buttonsPerNeed_data()
    {
        QTest::addColumn<CorvelProjectNeed>("need");
        QTest::addColumn<bool>("preparing");
        QTest::addColumn<QString>("primary");
        QTest::addColumn<bool>("primaryEnabled");
        QTest::addColumn<QString>("secondary");
        // The variables have the general need type, not that of the case, because a value in a
        // data row must have exactly its column's type.
        const CorvelProjectNeed helper = CorvelProjectNeed::Helper{QStringLiteral("Run")};
        const CorvelProjectNeed dependencies = CorvelProjectNeed::Dependencies{{QStringLiteral("numpy")}};
        const CorvelProjectNeed environment = CorvelProjectNeed::Environment{};
        QTest::newRow("helper") << helper << false << "Set Up Helper…" << true << "Check Again";
        // The busy flag belongs to the environment's set-up, so a helper card keeps its title and
        // stays enabled while the flag is set.
        QTest::newRow("helper, never busy") << helper << true << "Set Up Helper…" << true << "Check Again";
        QTest::newRow("dependencies") << dependencies << false << "Install Dependencies" << true << "Open Packages";
        QTest::newRow("dependencies, busy") << dependencies << true << "Installing…" << false << "Open Packages";
        QTest::newRow("tool") << toolNeed() << false << "Install Ruff" << true << "Open Packages";
        QTest::newRow("tool, busy") << toolNeed() << true << "Installing…" << false << "Open Packages";
        QTest::newRow("environment") << environment << false << "Prepare Environment" << true << "Project Settings…";
        QTest::newRow("environment, busy") << environment << true << "Preparing…" << false << "Project Settings…";
    }

    void buttonsPerNeed()
    {
        QFETCH(CorvelProjectNeed, need);
        QFETCH(bool, preparing);
        QFETCH(QString, primary);
        QFETCH(bool, primaryEnabled);
        QFETCH(QString, secondary);
        // The declarations are in order of need: at the end the host goes first and takes the card
        // with it, then the model, then the fixture.
        WorkspaceFixture fixture;
        auto model = fixture.makeModel();
        auto* card = new CorvelRecoveryCard;
        // Shown while the model is idle, so the busy title below can come only from the card
        // following the model, not from its first content.
        showNeed(*card, model.get(), ChromeTest::ink(), need);
        ChromeTest::Host host(card, QSize(720, 60));
        host.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&host));
        QCOMPARE(card->title(), need.title());
        QCOMPARE(card->message(), need.message());
        // The card follows the model's busy flag as it changes.
        updatePackages(*model, [preparing](CorvelWorkspacePackagesState& packages) {
            packages.environmentPreparing = preparing;
        });
        // No wait comes between the change and this check: the card has to update within the
        // model's own notification.
        QCOMPARE(card->primaryButton()->text(), primary);
        QCOMPARE(card->primaryButton()->isEnabled(), primaryEnabled);
        QCOMPARE(card->showsProgress(), !primaryEnabled);
        // The primary button has an icon only while it is busy. Being enabled, having no icon and
        // showing no progress go together, so one column serves for all three.
        QCOMPARE(card->primaryButton()->icon().isNull(), primaryEnabled);
        QCOMPARE(card->secondaryButton()->text(), secondary);
        QVERIFY(!card->retryButton()->isVisible());
        // Clearing the flag has to bring back the idle title and the enabled state, with no new
        // call to setContent.
        updatePackages(*model, [](CorvelWorkspacePackagesState& packages) { packages.environmentPreparing = false; });
        QCOMPARE(card->primaryButton()->text(), CorvelRecoveryCard::primaryTitle(need));
        QVERIFY(card->primaryButton()->isEnabled());
        QVERIFY(!card->showsProgress());
    }

    void actionsPerNeed_data()
    {
        // In each row exactly one thing is to happen: a recorded set-up call, the helper sheet or
        // the settings sheet. The other two columns make sure that nothing else happens besides.
        QTest::addColumn<CorvelProjectNeed>("need");
        QTest::addColumn<CorvelInterpreterMode>("mode");
        QTest::addColumn<bool>("helperAvailable");
        QTest::addColumn<QStringList>("setUpCalls");
        QTest::addColumn<bool>("setUpSheet");
        QTest::addColumn<bool>("settingsSheet");
        const CorvelProjectNeed dependencies = CorvelProjectNeed::Dependencies{};
        const CorvelProjectNeed environment = CorvelProjectNeed::Environment{};
        const auto embedded = CorvelInterpreterMode::embedded;
        // The wrapping is needed: a bare Helper would not have the column's type.
        QTest::newRow("helper") << CorvelProjectNeed(CorvelProjectNeed::Helper{QStringLiteral("Tests")}) << embedded
                                << false << QStringList{} << true << false;
        QTest::newRow("dependencies") << dependencies << embedded << true << QStringList{QStringLiteral("dependencies")}
                                      << false << false;
        // The same press as in the row above, but with no helper to do the installing it opens the
        // helper's set-up sheet and starts nothing.
        QTest::newRow("dependencies without the helper")
            << dependencies << embedded << false << QStringList{} << true << false;
        QTest::newRow("tool") << toolNeed() << embedded << true << QStringList{QStringLiteral("tool ruff Ruff")}
                              << false << false;
        QTest::newRow("environment, embedded") << environment << embedded << true
                                               << QStringList{QStringLiteral("prepare")} << false << false;
        QTest::newRow("environment, project .venv") << environment << CorvelInterpreterMode::helperVirtualEnvironment
                                                    << true << QStringList{QStringLiteral("prepare")} << false << false;
        // A custom interpreter is not prepared. The button leads to the project settings instead,
        // where another one can be chosen.
        QTest::newRow("environment, custom interpreter")
            << environment << CorvelInterpreterMode::custom << true << QStringList{} << false << true;
    }

    void actionsPerNeed()
    {
        QFETCH(CorvelProjectNeed, need);
        QFETCH(CorvelInterpreterMode, mode);
        QFETCH(bool, helperAvailable);
        QFETCH(QStringList, setUpCalls);
        QFETCH(bool, setUpSheet);
        QFETCH(bool, settingsSheet);
        WorkspaceFixture fixture;
        auto model = fixture.makeModel();
        // The mode and the helper's state are set before the card asks the model for its actions.
        model->projectStore().project.interpreterMode = mode;
        model->updateHelper([helperAvailable](CorvelWorkspaceHelperState& helper) {
            helper.helperAvailable = helperAvailable;
        });
        // Starts from a different section, so finding the interpreter section after the press
        // proves that the press chose it.
        updateProjectSettings(*model, [](CorvelProjectSettingsState& sheet) {
            sheet.projectSettingsInitialSection = CorvelProjectSettingsSection::tasks;
        });
        // Never shown: QTest sends the click to the button itself. Declared after the model, so
        // the card is destroyed before it.
        CorvelRecoveryCard card;
        showNeed(card, model.get(), ChromeTest::ink(), need);
        QTest::mouseClick(card.primaryButton(), Qt::LeftButton);
        // Read straight after the click, so the press has to reach the set-up without a turn of
        // the event loop. An empty list means that nothing was started.
        QCOMPARE(fixture.environmentSetup->calls, setUpCalls);
        QCOMPARE(model->helperSetup().state().presented, setUpSheet);
        QCOMPARE(model->projectSetup().state().projectSettingsPresented, settingsSheet);
        if (settingsSheet) {
            QCOMPARE(model->projectSetup().state().projectSettingsInitialSection, CorvelProjectSettingsSection::interpreter);
        }
    }

    void secondaryActions()
    {
        WorkspaceFixture fixture;
        auto model = fixture.makeModel();
        // One card serves for all three needs in turn, so each showNeed also has to replace the
        // buttons' earlier actions.
        CorvelRecoveryCard card;

        // Open Packages docks the packages surface.
        showNeed(card, model.get(), ChromeTest::ink(), toolNeed());
        QTest::mouseClick(card.secondaryButton(), Qt::LeftButton);
        // The surface is optional, as no results surface need be docked, so the expected value is
        // wrapped to match it.
        QCOMPARE(model->layout().resultsSurface, std::optional<CorvelResultsSurface>(CorvelResultsSurface::packages));

        // Project Settings… opens the sheet on the interpreter, whatever the mode.
        showNeed(card, model.get(), ChromeTest::ink(), CorvelProjectNeed::Environment{});
        QTest::mouseClick(card.secondaryButton(), Qt::LeftButton);
        QVERIFY(model->projectSetup().state().projectSettingsPresented);

        // Check Again asks for the helper's status anew (none answers here).
        showNeed(card, model.get(), ChromeTest::ink(), CorvelProjectNeed::Helper{QStringLiteral("Run")});
        QVERIFY(model->helper().helperStatusChecked);
        QTest::mouseClick(card.secondaryButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(model->helper().helperStatusChecked, 10000);
        QVERIFY(!model->helper().helperAvailable);
    }

    void busyPrimaryCannotBePressedAgain()
    {
        WorkspaceFixture fixture;
        auto model = fixture.makeModel();
        // With the helper missing, a press would open the set-up sheet and record no call either.
        // Having it available leaves the busy flag as the only reason for the list to stay empty.
        model->updateHelper([](CorvelWorkspaceHelperState& helper) { helper.helperAvailable = true; });
        CorvelRecoveryCard card;
        showNeed(card, model.get(), ChromeTest::ink(), toolNeed());
        updatePackages(*model, [](CorvelWorkspacePackagesState& packages) { packages.environmentPreparing = true; });
        QTest::mouseClick(card.primaryButton(), Qt::LeftButton);
        // Nor does the model start a second set-up while one runs.
        model->projectSetup().installProjectDependencies();
        // These calls do not pass through the card, so the model has to check the flag for itself;
        // a disabled button alone would not stop them.
        model->projectSetup().prepareProjectEnvironment();
        QVERIFY(fixture.environmentSetup->calls.isEmpty());
    }

    void retry()
    {
        WorkspaceFixture fixture;
        auto model = fixture.makeModel();
        auto* card = new CorvelRecoveryCard;
        ChromeTest::Host host(card, QSize(720, 60));
        host.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&host));
        // A title without a handler shows no button, since a press would have nothing to do.
        showNeed(*card, model.get(), ChromeTest::ink(), toolNeed(), QStringLiteral("Try Again"));
        QVERIFY(!card->retryButton()->isVisible());
        int retries = 0;
        // The same title with a handler. The card is already on screen, so the new content has to
        // make the button visible by itself.
        showNeed(*card, model.get(), ChromeTest::ink(), toolNeed(), QStringLiteral("Try Again"), [&retries] { ++retries; });
        QVERIFY(card->retryButton()->isVisible());
        QCOMPARE(card->retryButton()->text(), QStringLiteral("Try Again"));
        QVERIFY(card->retryButton()->x() < card->primaryButton()->x());
        QTest::mouseClick(card->retryButton(), Qt::LeftButton);
        QCOMPARE(retries, 1);
    }

    void wideAndNarrow()
    {
        WorkspaceFixture fixture;
        auto model = fixture.makeModel();
        const CorvelInk ink = ChromeTest::ink();
        auto* card = new CorvelRecoveryCard;
        showNeed(*card, model.get(), ink, CorvelProjectNeed::Dependencies{{QStringLiteral("numpy")}});
        // The holder lets the card's height follow its width; put in the Host directly, the card
        // would be a fixed 200 pixels tall.
        auto* holder = column(card);
        ChromeTest::Host host(holder, QSize(760, 200));
        host.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&host));

        // Wide: the buttons at the top right, beside the texts.
        QVERIFY(card->isWide());
        const QRect secondary(card->secondaryButton()->mapTo(card, QPoint(0, 0)), card->secondaryButton()->size());
        // QRect's right is the last pixel inside, so a padding of 10 puts it at width - 10 - 1:
        // 749 in a card 760 wide.
        QCOMPARE(secondary.right(), card->width() - 10 - 1);
        QVERIFY(secondary.top() <= 10 + 2);
        const QImage picture = host.picture();
        const QColor canvas = ink.palette.canvas;
        const int middle = card->height() / 2;
        // The card sits at the host's top left, so its coordinates are also those of the picture.
        // At x = 4 the pixel is inside the padding, where only the card's fill covers the canvas.
        CHROME_VERIFY_COLOUR(picture.pixelColor(4, middle), ChromeTest::blended(canvas, corvelFaded(ink.palette.gold, 0.08)));
        // The border in column 0 is drawn over the fill, so two blends are needed: gold at 0.08 on
        // the canvas, then gold at 0.22 on the result.
        CHROME_VERIFY_COLOUR(picture.pixelColor(0, middle),
                             ChromeTest::blended(ChromeTest::blended(canvas, corvelFaded(ink.palette.gold, 0.08)),
                                                 corvelFaded(ink.palette.gold, 0.22)));

        // Narrow: the buttons under the texts, none cut off.
        host.resize(300, 200);
        // The Host has no layout, so resizing it does not resize the holder; both have to be made
        // narrower.
        holder->resize(300, 200);
        QTRY_VERIFY_WITH_TIMEOUT(!card->isWide(), 5000);
        const QRect primary(card->primaryButton()->mapTo(card, QPoint(0, 0)), card->primaryButton()->size());
        const QRect narrowSecondary(card->secondaryButton()->mapTo(card, QPoint(0, 0)),
                                    card->secondaryButton()->size());
        QCOMPARE(primary.left(), 10);
        QVERIFY(narrowSecondary.right() < card->width() - 10);
        QVERIFY(primary.top() > 40);
        // The card is as tall as what it holds.
        QTRY_COMPARE_WITH_TIMEOUT(card->height(), card->heightForWidth(300), 5000);
        // The secondary button is in the last row. Adding 1 to its bottom turns the last pixel
        // into a height, and the padding of 10 below it ends the card.
        QCOMPARE(card->height(), narrowSecondary.bottom() + 1 + 10);
        // The wide form needs 20 + 250 + 32 + 200 = 502 pixels: 300 is far too little, 502 just
        // fits and 501 does not.
        QVERIFY(!CorvelRecoveryCard::fitsWide(300, 250, 200));
        QVERIFY(CorvelRecoveryCard::fitsWide(20 + 250 + 32 + 200, 250, 200));
        QVERIFY(!CorvelRecoveryCard::fitsWide(20 + 250 + 32 + 199, 250, 200));
    }

    // However narrow the column, every button shows whole inside the card:
    // they wrap onto more rows rather than run past its edge.
    void buttonsWrapInsideTheCard_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("retry");
        QTest::addColumn<bool>("wide");
        QTest::addColumn<int>("rows");
        QTest::newRow("wide") << 760 << false << true << 1;
        QTest::newRow("narrow, one row") << 320 << false << false << 1;
        // With a padding of 10 on each side, 163 pixels are left for the buttons, too few for two
        // of them in one row.
        QTest::newRow("right column") << 183 << false << false << 2;
        // A third button adds no third row, because two of the three fit side by side.
        QTest::newRow("right column, with a retry") << 183 << true << false << 2;
        // Only 110 pixels are left inside, so no two of the three buttons fit in one row.
        QTest::newRow("one button a row") << 130 << true << false << 3;
    }

    void buttonsWrapInsideTheCard()
    {
        QFETCH(int, width);
        QFETCH(bool, retry);
        QFETCH(bool, wide);
        QFETCH(int, rows);
        WorkspaceFixture fixture;
        auto model = fixture.makeModel();
        auto* card = new CorvelRecoveryCard;
        // An explicit minimum takes the place of the card's own size hint in the layout, so the
        // card can be made as narrow as the row asks. The hint itself is checked at the end.
        card->setMinimumWidth(1);
        auto* holder = column(card);
        // The handler is passed in every row and only the title varies, so without a title the
        // retry button has to stay hidden.
        showNeed(*card, model.get(), ChromeTest::ink(), CorvelProjectNeed::Helper{QStringLiteral("Services")},
                 retry ? std::optional<QString>(QStringLiteral("Retry")) : std::nullopt, [] {});
        ChromeTest::Host host(holder, QSize(width, 300));
        host.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&host));
        QTRY_COMPARE_WITH_TIMEOUT(card->height(), card->heightForWidth(width), 5000);
        QCOMPARE(card->width(), width);
        QCOMPARE(card->isWide(), wide);

        QList<QRect> places;
        // Listed in reading order, since the checks below compare each place with those before it.
        // A hidden button is skipped, as its geometry means nothing.
        for (QPushButton* button : {card->retryButton(), card->primaryButton(), card->secondaryButton()}) {
            if (button->isVisible()) {
                places.append(QRect(button->mapTo(card, QPoint(0, 0)), button->size()));
                // Each button as wide as its title needs.
                QCOMPARE(button->width(), button->sizeHint().width());
            }
        }
        QCOMPARE(places.size(), retry ? 3 : 2);
        const QRect inside = card->rect().adjusted(CorvelRecoveryCard::padding, CorvelRecoveryCard::padding,
                                                   -CorvelRecoveryCard::padding, -CorvelRecoveryCard::padding);
        // Rows are counted by their distinct top edges, so buttons in one row have to share
        // exactly the same top.
        QSet<int> tops;
        int bottom = 0;
        for (qsizetype i = 0; i < places.size(); ++i) {
            QVERIFY2(inside.contains(places[i]), qPrintable(QStringLiteral("button %1 at %2,%3 %4x%5 in a card %6 wide")
                                                                .arg(i)
                                                                .arg(places[i].x())
                                                                .arg(places[i].y())
                                                                .arg(places[i].width())
                                                                .arg(places[i].height())
                                                                .arg(width)));
            // Each button is compared with all the earlier ones, not just its neighbour, so an
            // overlap across rows is found too.
            for (qsizetype j = 0; j < i; ++j) {
                QVERIFY(!places[i].intersects(places[j]));
                // In reading order: later buttons right of or below earlier ones.
                QVERIFY(places[i].top() > places[j].top() || places[i].left() > places[j].right());
            }
            tops.insert(places[i].top());
            bottom = std::max(bottom, places[i].bottom());
        }
        // The cast is there because QCOMPARE wants both sides of the same type, and the set's size
        // is a qsizetype.
        QCOMPARE(int(tops.size()), rows);
        // Under the texts, the card ends with the last row of buttons; beside
        // them, with the taller of the two.
        if (wide) {
            QVERIFY(card->height() >= bottom + 1 + CorvelRecoveryCard::padding);
        } else {
            QCOMPARE(card->height(), bottom + 1 + CorvelRecoveryCard::padding);
        }
        // Its minimum is the widest button alone, not the buttons side by side.
        QVERIFY(card->minimumSizeHint().width() <= 130);
    }
};

// Both classes use Q_OBJECT and are defined in this source file, so its moc output has to be
// included at the end.
CORVEL_TEST_CLASS(TestActionEmptyState)
CORVEL_TEST_CLASS(TestRecoveryCard)
#include "tst_empty_state_and_recovery.moc"
