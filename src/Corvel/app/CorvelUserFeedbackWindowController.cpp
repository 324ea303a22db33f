/*
 * Builds the product feedback window, the tester welcome window and the tester tickets window,
 * each reached through its shared() and made when first asked for. The feedback and tickets
 * windows store their geometry in the user defaults whenever they are moved or resized while
 * visible, and take it back when they are constructed. The welcome window has a fixed size, is
 * centred each time it reappears, and its two buttons lead on to the tickets window or the
 * launcher. CorvelTesterWindows::install() connects the menu and the side view to the tester
 * windows.
 */
#include "CorvelUserFeedbackWindowController.h"

#include "CorvelTevraBuildSettings.h"

#include "CorvelMenuOperations.h"
#include "CorvelSceneRouter.h"
#include "CorvelSideViewRows.h"
#include "CorvelSymbols.h"
#include "CorvelUserDefaults.h"
#include "KoTevraLite.h"
#include "KoTevraTester.h"
#include "TevraFeedbackComposer.h"
#include "TevraTesterPresenter.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

const QColor testerOrange = QColor::fromRgbF(1.0f, 0.38f, 0.04f, 1.0f);

// Places the window in the middle of its screen's available area, which leaves out panels and
// docks. Without any screen it stays where it is.
void centre(QWidget* window)
{
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // move() takes the top-left corner of the frame, so the frame's rectangle is centred, not the
    // content's. A 780 by 620 frame on an available area of 1920 by 1080 at the origin goes to
    // (570, 230).
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

// The frame a window keeps in the user defaults under its autosave name.
void restoreFrame(QWidget* window, const QString& name)
{
    // The key has to match the one saveFrame writes, or a stored frame is never found. Bytes that
    // restoreGeometry rejects are treated like a missing entry, and the window is centred.
    const QByteArray saved = CorvelUserDefaults::standard().value(QStringLiteral("NSWindow Frame ") + name).toByteArray();
    if (saved.isEmpty() || !window->restoreGeometry(saved))
        centre(window);
}

void saveFrame(QWidget* window, const QString& name)
{
    // Moves and resizes of a hidden window are not stored. Without this test the default size set
    // in a constructor could replace the user's saved frame before it is restored.
    if (window->isVisible())
        CorvelUserDefaults::standard().setValue(QStringLiteral("NSWindow Frame ") + name, window->saveGeometry());
}

void activate(QWidget* window)
{
    window->raise();
    window->activateWindow();
}

QLabel* label(const QString& text, qreal points, QFont::Weight weight, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    // Sizes are the layout's points: one pixel each at the window's scale.
    QFont font = l->font();
    // A pixel size takes whole numbers only, hence the rounding; it also keeps the text
    // independent of the screen's reported DPI.
    font.setPixelSize(qRound(points));
    font.setWeight(weight);
    l->setFont(font);
    return l;
}

// The number of a step on an orange disc.
class StepNumber : public QWidget {
public:
    StepNumber(QString number, QWidget* parent) : QWidget(parent), m_number(std::move(number)) { setFixedSize(30, 30); }

protected:
    // The disc fills the whole fixed square of 30 by 30, and the number is centred in the same
    // rectangle, so the two stay aligned.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(testerOrange);
        painter.drawEllipse(rect());
        QFont font = painter.font();
        font.setPixelSize(14);
        font.setWeight(QFont::Black);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(rect(), Qt::AlignCenter, m_number);
    }

private:
    QString m_number;
};

// The header band and the steps of the welcome window.
class CorvelTesterWelcomeView : public QWidget {
public:
    // Both callbacks may be set after construction, because they are looked up at the click. While
    // one is empty, its button does nothing.
    std::function<void()> startTesting;
    std::function<void()> openTickets;

    // `testerService` decides two things: the wording of the third step and whether the tickets
    // button is shown. The rest of the layout is the same either way.
    CorvelTesterWelcomeView(bool testerService, QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("CorvelTesterWelcomeView"));
        setFixedSize(680, 520);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);

        auto* header = new QWidget(this);
        header->setObjectName(QStringLiteral("testerHeader"));
        header->setAutoFillBackground(true);
        QPalette palette = header->palette();
        palette.setColor(QPalette::Window, testerOrange);
        palette.setColor(QPalette::WindowText, Qt::black);
        header->setPalette(palette);
        auto* band = new QHBoxLayout(header);
        band->setContentsMargins(30, 24, 30, 24);
        band->setSpacing(18);
        auto* icon = new QLabel(header);
        icon->setFixedSize(76, 76);
        icon->setPixmap(QApplication::windowIcon().pixmap(76, 76));
        icon->setScaledContents(true);
        // Without an application icon the label is hidden, and the layout then gives it no room,
        // so the titles move to the left edge of the band.
        icon->setVisible(!QApplication::windowIcon().isNull());
        band->addWidget(icon);
        auto* titles = new QVBoxLayout;
        titles->setSpacing(5);
        QLabel* title = label(QStringLiteral("Welcome, Corvel Tester"), 27, QFont::Bold, header);
        QLabel* subtitle = label(QStringLiteral("Test real projects. Tell us what breaks."), 15, QFont::DemiBold, header);
        QPalette faded = subtitle->palette();
        // The alpha is cut to a whole number: 255 * 0.78 is 198.9, which becomes 198. The subtitle
        // is thus black with some of the orange showing through.
        faded.setColor(QPalette::WindowText, QColor(0, 0, 0, int(255 * 0.78)));
        subtitle->setPalette(faded);
        titles->addStretch(1);
        titles->addWidget(title);
        titles->addWidget(subtitle);
        titles->addStretch(1);
        band->addLayout(titles);
        band->addSpacing(10);
        band->addStretch(1);
        QLabel* badge = label(QStringLiteral("TESTER BUILD"), 11, QFont::Black, header);
        badge->setContentsMargins(10, 6, 10, 6);
        badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // The alpha of 41 out of 255 darkens the orange band by about 16 percent, so the badge
        // follows the header's colour.
        badge->setStyleSheet(QStringLiteral("background: rgba(0,0,0,41); border-radius: 11px; color: black;"));
        band->addWidget(badge, 0, Qt::AlignVCenter);
        column->addWidget(header);

        auto* body = new QVBoxLayout;
        body->setContentsMargins(30, 30, 30, 30);
        body->setSpacing(22);
        // Both branches of the third entry spell out std::pair because a conditional expression
        // needs operands with a type, which a bare braced list does not have. The literals decay
        // to const char*, matching the array's element type.
        const std::array<std::pair<const char*, const char*>, 3> steps{{
            {"Open or create a Python project", "Use your own project or one of the included examples."},
            {"Exercise the complete workflow", "Edit and run code, debug, install packages, use Git, and try the AI tools."},
            testerService ? std::pair{"Report issues from Tester Tickets",
                                      "Select the orange conversation icon at the bottom-right of every project window."}
                          : std::pair{"Report issues to whoever gave you this build",
                                      "This build of Corvel has no tester service, so Tester Tickets cannot send "
                                      "reports from it."},
        }};
        // The index starts at zero and the label at one, so the three rows show 1, 2 and 3.
        for (size_t i = 0; i < steps.size(); ++i) {
            auto* row = new QHBoxLayout;
            row->setSpacing(14);
            row->addWidget(new StepNumber(QString::number(i + 1), this), 0, Qt::AlignTop);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(4);
            texts->addWidget(label(QString::fromUtf8(steps[i].first), 15, QFont::DemiBold, this));
            QLabel* text = label(QString::fromUtf8(steps[i].second), 13, QFont::Normal, this);
            text->setWordWrap(true);
            text->setForegroundRole(QPalette::PlaceholderText);
            texts->addWidget(text);
            row->addLayout(texts, 1);
            body->addLayout(row);
        }
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(12);
        buttons->setContentsMargins(0, 4, 0, 0);
        openTicketsButton = new QPushButton(QStringLiteral("Open Tester Tickets"), this);
        // `palette` is the local copy made for the header. Only its Window and WindowText colours
        // were changed, so ButtonText is still the inherited colour.
        openTicketsButton->setIcon(CorvelSymbols::icon(QStringLiteral("bubble.left.and.text.bubble.right.fill"), 15,
                                                       palette.color(QPalette::ButtonText), Qt::gray));
        openTicketsButton->setMinimumHeight(32);
        startTestingButton = new QPushButton(QStringLiteral("Start Testing"), this);
        startTestingButton->setMinimumHeight(32);
        startTestingButton->setDefault(true);
        // name() writes the colour as #rrggbb, here #ff610a, which keeps the button in step with
        // the header and the step discs.
        startTestingButton->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; color: black; border-radius: 6px; padding: 4px 16px; font-weight: 600; }")
                .arg(testerOrange.name()));
        // The button is made in either case and merely hidden without a tester service, so the
        // controller's pointer to it is never null.
        openTicketsButton->setVisible(testerService);
        buttons->addWidget(openTicketsButton);
        buttons->addStretch(1);
        buttons->addWidget(startTestingButton);
        body->addLayout(buttons);
        body->addStretch(1);
        column->addLayout(body, 1);
        QObject::connect(openTicketsButton, &QPushButton::clicked, this, [this] {
            if (openTickets)
                openTickets();
        });
        QObject::connect(startTestingButton, &QPushButton::clicked, this, [this] {
            if (startTesting)
                startTesting();
        });
    }

    QPushButton* openTicketsButton = nullptr;
    QPushButton* startTestingButton = nullptr;
};

}  // namespace

// ---- product feedback -------------------------------------------------------------

CorvelUserFeedbackWindowController::CorvelUserFeedbackWindowController()
{
    setWindowTitle(QStringLiteral("Product Feedback"));
    setObjectName(QLatin1String(autosaveName));
    setMinimumSize(680, 500);
    resize(780, 620);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The view is a child of this window and is deleted with it, so the dismiss action below can
    // capture `this`.
    m_view = new TevraFeedbackView(KoTevraLite::shared(), QString(), {}, false, std::nullopt, std::nullopt, {}, this);
    m_view->setMinimumSize(680, 500);
    m_view->setDismissAction([this] { close(); });
    layout->addWidget(m_view);
    // This comes after the minimum and default sizes: a saved frame then replaces 780 by 620, and
    // without one the window is centred at that size.
    restoreFrame(this, QLatin1String(autosaveName));
}

CorvelUserFeedbackWindowController& CorvelUserFeedbackWindowController::shared()
{
    // The QPointer turns null if the window is deleted, and the next call then makes a new one
    // instead of returning a dangling reference.
    static QPointer<CorvelUserFeedbackWindowController> window;
    if (!window)
        window = new CorvelUserFeedbackWindowController;
    return *window;
}

void CorvelUserFeedbackWindowController::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // Runs for every move event, so the stored frame follows a drag without a separate save on
    // close.
    saveFrame(this, QLatin1String(autosaveName));
}

void CorvelUserFeedbackWindowController::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    saveFrame(this, QLatin1String(autosaveName));
}

// ---- welcome --------------------------------------------------------------------------

bool CorvelTesterWelcomeWindowController::hasTesterService()
{
    // Both settings have to be given; a service root without a key, or a key without a root,
    // counts as no tester service.
    return !CorvelTevraServices::serviceRootSetting().isEmpty() && !CorvelTevraServices::testerApiKeySetting().isEmpty();
}

CorvelTesterWelcomeWindowController::CorvelTesterWelcomeWindowController(bool testerService)
{
    setWindowTitle(QStringLiteral("Welcome, Corvel Tester"));
    setObjectName(QStringLiteral("CorvelTesterWelcome"));
    // Naming the buttons one by one leaves out the maximise button, which would have no use in a
    // window of fixed size.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new CorvelTesterWelcomeView(testerService, this);
    layout->addWidget(view);
    // Has to equal the view's own fixed size; the layout has no margins, so a larger window would
    // show an empty strip and a smaller one would cut the view off.
    setFixedSize(680, 520);
    m_openTickets = view->openTicketsButton;
    m_startTesting = view->startTestingButton;
    // The callbacks fetch the window through shared() when clicked, not during this constructor,
    // where the static in shared() may still be initialising. The welcome window closes first, so
    // it does not stay open beside the window that follows.
    view->openTickets = [] {
        CorvelTesterWelcomeWindowController::shared().close();
        CorvelTesterWindowController::showShared();
    };
    view->startTesting = [] {
        CorvelTesterWelcomeWindowController::shared().close();
        // No project window is held by the delegate here: the launcher comes up.
        CorvelSceneRouter::shared().showLauncher();
    };
}

CorvelTesterWelcomeWindowController& CorvelTesterWelcomeWindowController::shared()
{
    // The constructor does not ask for deletion on close, so closing only hides the window and the
    // next show reuses it.
    static CorvelTesterWelcomeWindowController* window = new CorvelTesterWelcomeWindowController;
    return *window;
}

void CorvelTesterWelcomeWindowController::showShared(QObject*)
{
    CorvelTesterWelcomeWindowController& window = shared();
    // A window already on screen stays where the user put it. Its position is not stored, so after
    // a close it comes back in the middle.
    if (!window.isVisible())
        centre(&window);
    window.show();
    activate(&window);
}

// ---- tickets ----------------------------------------------------------------------------

CorvelTesterWindowController::CorvelTesterWindowController()
{
    setWindowTitle(QStringLiteral("Tester Tickets"));
    setObjectName(QLatin1String(autosaveName));
    setMinimumSize(760, 620);
    resize(900, 720);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The context is fixed when the window is made; these constants always pass.
    const std::optional<TevraTesterContext> context =
        TevraTesterContext::make(std::nullopt, TevraDistributionChannel::developerID, {}).value();
    // The window is passed as the parent and so owns the content. The content uses the shared
    // tester client, the same one that configureTesterClient sets up.
    m_content = TevraTesterViewSlot::makeView(&KoTevraTester::shared(), context, {}, this);
    layout->addWidget(m_content);
    restoreFrame(this, QLatin1String(autosaveName));
}

CorvelTesterWindowController& CorvelTesterWindowController::shared()
{
    static CorvelTesterWindowController* window = new CorvelTesterWindowController;
    return *window;
}

void CorvelTesterWindowController::showShared(QObject*)
{
    CorvelTesterWindowController& window = shared();
    // Position and size are left alone here: the constructor restored them, and a hidden window
    // keeps them until it is shown again.
    window.show();
    activate(&window);
}

void CorvelTesterWindowController::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    saveFrame(this, QLatin1String(autosaveName));
}

void CorvelTesterWindowController::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Stored under the same autosave name the constructor reads, which keeps this frame apart from
    // the feedback window's as long as the two names differ.
    saveFrame(this, QLatin1String(autosaveName));
}

void CorvelTesterWindows::install()
{
    // Only the hooks are set here; a window is made when its hook is first called. Calling this
    // again assigns the same actions anew and does no harm. The menu and the side view open the
    // same tickets window.
    CorvelMenuOperations::installed().showTesterGuide = [] { CorvelTesterWelcomeWindowController::showShared(); };
    CorvelMenuOperations::installed().showTesterTickets = [] { CorvelTesterWindowController::showShared(); };
    CorvelSideViewHooks::installed().showTesterTickets = [] { CorvelTesterWindowController::showShared(); };
}
