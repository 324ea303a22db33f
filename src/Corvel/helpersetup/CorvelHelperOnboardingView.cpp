/*
 * Builds the modal sheet that shows the state of a helper setup and passes the user's clicks to a
 * CorvelHelperSetupFlow. Control runs in a loop: a button calls the flow, the flow emits changed,
 * and apply() takes the flow's state, turns it into display content and writes that into the
 * widgets. The widgets hold no setup state of their own, so what is shown follows from the last
 * apply(). build() must run once before the first apply(), because apply() writes through the
 * pointers build() fills in. Closing takes two steps: reject() asks the flow to close, and
 * dismiss() ends the dialog.
 */
#include "CorvelHelperOnboardingView.h"

#include "CorvelNotificationCenter.h"
#include "CorvelSpinner.h"
#include "CorvelSymbols.h"
#include "CorvelThemedScrollView.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

using Content = CorvelHelperSetupSheetContent;
using Colour = Content::Colour;

// Point sizes of the text styles the sheet names.
constexpr qreal headlinePoints = 13;
constexpr qreal title3Points = 15;
constexpr qreal title2Points = 17;
constexpr qreal subheadlinePoints = 11;

QColor secondaryText()
{
    return CorvelWhite::at(CorvelWhite::secondary);
}

// The label is returned without a parent; the layout it is added to later gives it one, and with
// that an owner. A null objectName leaves the label unnamed, which suits fixed texts that nothing
// looks up afterwards.
QLabel* makeLabel(const QString& text, qreal points, QFont::Weight weight, const QColor& colour,
                  const char* objectName = nullptr, bool wraps = false)
{
    auto* label = new QLabel(text);
    // Plain text keeps markup in a message from being interpreted: "<b>x</b>" appears with its
    // tags. QLabel's default would detect rich text and render it.
    label->setTextFormat(Qt::PlainText);
    label->setFont(CorvelChromeFonts::system(points, weight));
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, colour);
    label->setPalette(colours);
    label->setWordWrap(wraps);
    if (objectName) {
        label->setObjectName(QString::fromLatin1(objectName));
    }
    return label;
}

// Sets two palette roles so that one helper serves both kinds of widget used here: a QLabel draws
// its text with WindowText, a QToolButton with ButtonText.
void setTextColour(QWidget* widget, const QColor& colour)
{
    QPalette colours = widget->palette();
    colours.setColor(QPalette::WindowText, colour);
    colours.setColor(QPalette::ButtonText, colour);
    widget->setPalette(colours);
}

// The symbol's name goes into the object name, since a pixmap alone does not tell which symbol a
// label shows. Calls that swap the picture have to go through setSymbol() to keep the two in step.
QLabel* makeSymbol(const QString& symbol, qreal points, const QColor& colour, QFont::Weight weight = QFont::Normal)
{
    auto* label = new QLabel;
    label->setObjectName(u"symbol:"_s + symbol);
    label->setPixmap(CorvelSymbols::pixmap(symbol, points, colour, weight, 2.0));
    return label;
}

// Replaces both the pixmap and the object name of an existing label. The weight is fixed to normal
// here, so a label made by makeSymbol() with another weight would lose it.
void setSymbol(QLabel* label, const QString& symbol, qreal points, const QColor& colour)
{
    label->setObjectName(u"symbol:"_s + symbol);
    label->setPixmap(CorvelSymbols::pixmap(symbol, points, colour, QFont::Normal, 2.0));
}

// A label for a button: "&" is shown, never taken as a shortcut mark.
QString buttonText(QString text)
{
    // Qt reads a single "&" in button text as a shortcut mark and "&&" as a literal one, so "A &
    // B" is passed on as "A && B" and shown as "A & B". The text is taken by value, so the
    // caller's string is unchanged.
    return text.replace(u'&', u"&&"_s);
}

// The footer's buttons on the dark sheet: a quiet one, the destructive one
// in red, the default one filled with the accent colour.
void styleButton(QPushButton* button, Colour role, bool filled)
{
    // A filled button has white text whatever its role; the role only matters for an unfilled one,
    // where red gives red text and any other value gives the primary white.
    const QColor text = filled ? QColor(Qt::white) : role == Colour::red ? CorvelHelperOnboardingView::colour(Colour::red)
                                                                           : CorvelWhite::at(CorvelWhite::primary);
    const QColor fill = filled ? CorvelHelperOnboardingView::colour(Colour::blue) : CorvelWhite::at(0.08);
    button->setFont(CorvelChromeFonts::system(12, filled ? QFont::DemiBold : QFont::Normal));
    // The six colours are passed to one arg() call, which replaces %1 to %6 in a single pass. They
    // must stay in that order: text, fill, border, disabled text, disabled fill, focus border.
    button->setStyleSheet(
        u"QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 6px; padding: 4px 12px; }"
        u"QPushButton:disabled { color: %4; background: %5; }"
        u"QPushButton:focus { border-color: %6; }"_s.arg(corvelStyleColour(text), corvelStyleColour(fill),
                                                          corvelStyleColour(CorvelWhite::at(CorvelWhite::divider)),
                                                          corvelStyleColour(CorvelWhite::at(CorvelWhite::tertiary)),
                                                          corvelStyleColour(CorvelWhite::at(0.04)),
                                                          corvelStyleColour(CorvelHelperOnboardingView::colour(Colour::blue))));
}

QWidget* divider()
{
    auto* line = new QWidget;
    line->setFixedHeight(1);
    // A plain QWidget does not paint its palette's Window colour by itself; without this the
    // one-pixel line would be invisible.
    line->setAutoFillBackground(true);
    QPalette colours = line->palette();
    colours.setColor(QPalette::Window, CorvelWhite::at(CorvelWhite::divider));
    line->setPalette(colours);
    return line;
}

}  // namespace

// Content on a rounded rectangle (corner 10, padding 14); a focusable one
// strokes its outline in the accent colour while it holds the focus.
class CorvelHelperOnboardingView::Panel : public QWidget {
public:
    explicit Panel(const QColor& fill, qreal radius = 10, int padding = 14) : m_fill(fill), m_radius(radius)
    {
        m_layout = new QVBoxLayout(this);
        m_layout->setContentsMargins(padding, padding, padding, padding);
    }
    QVBoxLayout* content() const { return m_layout; }
    void setFill(const QColor& fill)
    {
        m_fill = fill;
        update();
    }
    // Makes the panel draw its outline for another widget's focus. The filter is needed because a
    // focus change is delivered to that widget, not to the panel around it. There is one owner at
    // a time, held in m_focusOwner.
    void setFocusRing(QWidget* focusOwner)
    {
        m_focusOwner = focusOwner;
        focusOwner->installEventFilter(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The outline pen is 2 wide and centred on the path, so it reaches 1 beyond it. Insetting
        // by 1 keeps it inside the widget: a 100 by 40 panel gets a 98 by 38 path, whose stroke
        // ends at the panel's edge instead of being clipped.
        const QRectF frame = QRectF(rect()).adjusted(1, 1, -1, -1);
        QPainterPath path;
        path.addRoundedRect(frame, m_radius, m_radius);
        painter.fillPath(path, m_fill);
        if (m_focusOwner && m_focusOwner->hasFocus()) {
            painter.setPen(QPen(CorvelHelperOnboardingView::colour(Colour::blue), 2));
            painter.drawPath(path);
        }
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The focus owner repaints itself on a focus change, but the ring lies on the panel, which
        // therefore has to ask for its own repaint.
        if (watched == m_focusOwner && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
            update();
        }
        // The event is only observed. The base implementation returns false, so it still reaches
        // the focus owner.
        return QWidget::eventFilter(watched, event);
    }

private:
    QColor m_fill;
    qreal m_radius;
    QVBoxLayout* m_layout;
    // A QPointer turns null when the watched widget is destroyed, which is why paintEvent() tests
    // it before asking for the focus.
    QPointer<QWidget> m_focusOwner;
};

// A numbered step: badge, title and detail, and a trailing element.
class CorvelHelperOnboardingView::StepRow : public Panel {
public:
    StepRow(const QString& name)
        : Panel(corvelFaded(secondaryText(), 0.06 / CorvelWhite::secondary))
    {
        setObjectName(name);
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        row->setAlignment(Qt::AlignTop);
        // The row is attached to the panel's layout first, so the widgets added to it below become
        // children of the panel, which then deletes them.
        content()->addLayout(row);
        m_badge = new Badge;
        row->addWidget(m_badge, 0, Qt::AlignTop);
        auto* text = new QVBoxLayout;
        text->setSpacing(4);
        m_title = makeLabel({}, 13, QFont::DemiBold, CorvelWhite::at(CorvelWhite::primary), "stepTitle");
        m_detail = makeLabel({}, 12, QFont::Normal, secondaryText(), "stepDetail", true);
        text->addWidget(m_title);
        text->addWidget(m_detail);
        // The stretch of 1 gives the text column the spare width; badge and trailing elements keep
        // their natural size, and the detail text wraps within what is left.
        row->addLayout(text, 1);
        m_trailing = new QHBoxLayout;
        m_trailing->setSpacing(6);
        m_tag = makeLabel({}, 12, QFont::DemiBold, secondaryText(), "stepTag");
        m_trailing->addWidget(m_tag, 0, Qt::AlignTop);
        row->addLayout(m_trailing);
    }
    // Appends to the right of the tag. The row does not manage the visibility of widgets added
    // here; the sheet's apply() shows and hides them.
    void addTrailing(QWidget* widget) { m_trailing->addWidget(widget, 0, Qt::AlignTop); }
    // Can be called repeatedly with new content. Without a tag the label is only hidden and keeps
    // its old text and colour, so visibility is what tells whether a step has a tag.
    void apply(const Content::Step& step)
    {
        m_badge->set(step.number, step.done);
        m_title->setText(step.title);
        m_detail->setText(step.detail);
        m_tag->setVisible(step.tag.has_value());
        if (step.tag) {
            m_tag->setText(step.tag->text);
            m_tag->setFont(CorvelChromeFonts::system(12, step.tag->semibold ? QFont::DemiBold : QFont::Normal));
            setTextColour(m_tag, CorvelHelperOnboardingView::colour(step.tag->colour));
        }
    }
    QLabel* tag() const { return m_tag; }

private:
    // A circle of 28 by 28 that shows the step's number, or a check mark on green once the step is
    // done. The number is kept while done is set but not drawn.
    class Badge : public QWidget {
    public:
        Badge()
        {
            setObjectName(u"stepBadge"_s);
            setFixedSize(28, 28);
        }
        void set(int number, bool done)
        {
            m_number = number;
            m_done = done;
            // The number and the check mark are painted, not held as text, so assistive technology
            // can read them only through this name: "2" for an open second step, "Done" for a
            // finished one.
            setAccessibleName(done ? u"Done"_s : QString::number(number));
            update();
        }

    protected:
        void paintEvent(QPaintEvent*) override
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(m_done ? CorvelHelperOnboardingView::colour(Colour::green)
                                    : corvelFaded(secondaryText(), 0.16 / CorvelWhite::secondary));
            painter.drawEllipse(QRectF(rect()));
            if (m_done) {
                CorvelSymbols::paint(painter, QRectF(rect()), u"checkmark"_s, 12, Qt::white, QFont::Bold);
            } else {
                painter.setPen(secondaryText());
                painter.setFont(CorvelChromeFonts::system(12, QFont::Bold));
                painter.drawText(rect(), Qt::AlignCenter, QString::number(m_number));
            }
        }

    private:
        int m_number = 0;
        bool m_done = false;
    };

    Badge* m_badge;
    QLabel* m_title;
    QLabel* m_detail;
    QLabel* m_tag;
    QHBoxLayout* m_trailing;
};

// A symbol and a selectable message on a tint of the row's colour.
class CorvelHelperOnboardingView::MessageRow : public Panel {
public:
    MessageRow(const QString& name, Colour colour, const QString& symbol)
        : Panel(corvelFaded(CorvelHelperOnboardingView::colour(colour), 0.08), 8, 12)
    {
        setObjectName(name);
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->setAlignment(Qt::AlignTop);
        content()->addLayout(row);
        row->addWidget(makeSymbol(symbol, 12, CorvelHelperOnboardingView::colour(colour)), 0, Qt::AlignTop);
        m_text = makeLabel({}, 12, QFont::Normal, CorvelWhite::at(CorvelWhite::primary), "messageText", true);
        // Lets the user copy a message, for instance an error text, with the mouse or the
        // keyboard.
        m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        row->addWidget(m_text, 1);
    }
    // An absent message hides the row and clears its text. A message that is present but empty
    // still shows the row, with just the symbol, so "nothing to say" has to be passed as nullopt
    // rather than as an empty string.
    void apply(const std::optional<QString>& message)
    {
        setVisible(message.has_value());
        m_text->setText(message.value_or(QString()));
    }
    QString text() const { return m_text->text(); }

private:
    QLabel* m_text;
};

QColor CorvelHelperOnboardingView::colour(Colour colour)
{
    // There is no default label, so a compiler that checks enum switches can point out a colour
    // added later. Colour::secondary leaves the switch and gets the secondary white below.
    switch (colour) {
    case Colour::green:
        return QColor(48, 209, 88);
    case Colour::blue:
        return QColor(10, 132, 255);
    case Colour::orange:
        return QColor(255, 159, 10);
    case Colour::red:
        return QColor(255, 69, 58);
    case Colour::secondary:
        break;
    }
    return secondaryText();
}

CorvelHelperOnboardingView::CorvelHelperOnboardingView(CorvelHelperSetupFlow* flow, const CorvelInk& ink,
                                                       QWidget* parent)
    : QDialog(parent), m_flow(flow), m_ink(ink)
{
    setObjectName(u"helperSetupSheet"_s);
    setWindowTitle(u"Corvel Helper"_s);
    setWindowModality(Qt::WindowModal);
    // The sheet deletes itself when it closes, so it has to be created on the heap, and a caller
    // must not keep using a plain pointer to it afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    // The sheet takes ownership of the flow, which is destroyed along with it. The caller must
    // neither delete the flow nor use it after the sheet has gone.
    flow->setParent(this);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, ink.palette.canvas);
    colours.setColor(QPalette::WindowText, CorvelWhite::at(CorvelWhite::primary));
    setPalette(colours);
    setAutoFillBackground(true);
    // The widgets have to exist before changed is connected and before the first apply(), since
    // both write into them. The closing apply() fills in the state the flow already has, for which
    // no signal may follow.
    build();
    connect(flow, &CorvelHelperSetupFlow::changed, this, &CorvelHelperOnboardingView::apply);
    // A newly installed helper is looked for when the user comes back.
    CorvelNotificationCenter::defaultCenter().observe(u"NSApplicationDidBecomeActiveNotification"_s, this,
                                                      [this](const QVariantMap&) {
                                                          m_flow->applicationDidBecomeActive();
                                                      });
    apply();
}

void CorvelHelperOnboardingView::build()
{
    // Read once, at construction: it decides whether the project rows exist at all and how tall
    // the body is. A project that appears in the state later does not add them.
    const bool hasProject = m_flow->state().projectURL.has_value();
    setFixedWidth(sheetWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Header.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(22, 18, 22, 18);
    header->setSpacing(12);
    m_headerIcon = new QLabel;
    // A fixed width keeps the title from shifting sideways when apply() swaps in a symbol of
    // another width.
    m_headerIcon->setFixedWidth(34);
    m_headerIcon->setAlignment(Qt::AlignCenter);
    header->addWidget(m_headerIcon);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_title = makeLabel({}, title3Points, QFont::DemiBold, CorvelWhite::at(CorvelWhite::primary), "title");
    m_subtitle = makeLabel({}, subheadlinePoints, QFont::Normal, secondaryText(), "subtitle");
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    header->addLayout(titles, 1);
    m_busy = new CorvelSpinner;
    m_busy->setObjectName(u"busyIndicator"_s);
    header->addWidget(m_busy);
    layout->addLayout(header);
    layout->addWidget(divider());

    // Body.
    auto* content = new QWidget;
    content->setObjectName(u"helperSetupBody"_s);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(16);

    auto* intro = new Panel(corvelFaded(colour(Colour::blue), 0.08));
    intro->setObjectName(u"introPanel"_s);
    intro->content()->setSpacing(10);
    intro->content()->addWidget(makeLabel(Content::bodyIntroTitle, headlinePoints, QFont::DemiBold,
                                          CorvelWhite::at(CorvelWhite::primary)));
    intro->content()->addWidget(makeLabel(Content::bodyIntroText, 12, QFont::Normal, secondaryText(), nullptr, true));
    column->addWidget(intro);

    auto* adds = new QVBoxLayout;
    adds->setSpacing(10);
    adds->addWidget(makeLabel(Content::whatItAddsTitle, headlinePoints, QFont::DemiBold,
                              CorvelWhite::at(CorvelWhite::primary)));
    // These rows are fixed text that apply() does not touch, so no pointers to them are kept.
    for (const Content::Feature& feature : Content::features()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        QLabel* symbol = makeSymbol(feature.symbol, 12, secondaryText());
        // Gives symbols of different widths the same column, so the texts beside them line up.
        symbol->setFixedWidth(20);
        row->addWidget(symbol, 0, Qt::AlignTop);
        auto* text = new QVBoxLayout;
        text->setSpacing(2);
        text->addWidget(makeLabel(feature.title, 12, QFont::DemiBold, CorvelWhite::at(CorvelWhite::primary)));
        text->addWidget(makeLabel(feature.detail, 12, QFont::Normal, secondaryText(), nullptr, true));
        row->addLayout(text, 1);
        adds->addLayout(row);
    }
    column->addLayout(adds);

    auto* privacy = new Panel(corvelFaded(secondaryText(), 0.06 / CorvelWhite::secondary));
    privacy->setObjectName(u"privacyPanel"_s);
    m_privacyToggle = new QToolButton;
    m_privacyToggle->setObjectName(u"privacyToggle"_s);
    m_privacyToggle->setText(buttonText(Content::privacyTitle));
    m_privacyToggle->setCheckable(true);
    m_privacyToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_privacyToggle->setArrowType(Qt::RightArrow);
    m_privacyToggle->setAutoRaise(true);
    m_privacyToggle->setFocusPolicy(Qt::StrongFocus);
    m_privacyToggle->setFont(CorvelChromeFonts::system(12, QFont::DemiBold));
    setTextColour(m_privacyToggle, CorvelWhite::at(CorvelWhite::primary));
    // The panel's own outline shows the focus instead of the style's ring.
    m_privacyToggle->setStyleSheet(u"QToolButton { border: none; background: transparent; }"_s);
    privacy->setFocusRing(m_privacyToggle);
    privacy->content()->addWidget(m_privacyToggle);
    m_privacyText = makeLabel(Content::privacyText, 12, QFont::Normal, secondaryText(), "privacyText", true);
    m_privacyText->setContentsMargins(0, 8, 0, 0);
    // Starts hidden to match the unchecked toggle and its right-pointing arrow. The handler below
    // changes arrow and text together from then on.
    m_privacyText->hide();
    privacy->content()->addWidget(m_privacyText);
    connect(m_privacyToggle, &QToolButton::toggled, this, [this](bool open) {
        m_privacyToggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        m_privacyText->setVisible(open);
    });
    column->addWidget(privacy);

    m_helperStep = new StepRow(u"helperStep"_s);
    m_checkForUpdate = new QPushButton;
    m_checkForUpdate->setObjectName(u"checkForUpdateButton"_s);
    // In a QDialog a push button is auto-default unless told otherwise and would take over Return
    // when focused. Turning that off here and on the other secondary buttons leaves Return to the
    // primary one.
    m_checkForUpdate->setAutoDefault(false);
    styleButton(m_checkForUpdate, Colour::secondary, false);
    connect(m_checkForUpdate, &QPushButton::clicked, this, [this] { m_flow->checkForCompatibleUpdate(); });
    // The update button, the download progress and the verifying row all go into the same trailing
    // area. apply() picks by helperTrailing, so at most one of the three is visible.
    m_helperStep->addTrailing(m_checkForUpdate);
    m_downloadProgress = new QWidget;
    m_downloadProgress->setObjectName(u"downloadProgress"_s);
    auto* progressColumn = new QVBoxLayout(m_downloadProgress);
    progressColumn->setContentsMargins(0, 0, 0, 0);
    progressColumn->setSpacing(5);
    m_progressBar = new QProgressBar;
    // A range of 1000 gives steps of a tenth of a percent, finer than whole percents.
    m_progressBar->setRange(0, 1000);
    m_progressBar->setTextVisible(false);
    m_progressBar->setFixedSize(120, 6);
    m_progressBar->setStyleSheet(u"QProgressBar { background: %1; border: none; border-radius: 3px; }"
                                 u"QProgressBar::chunk { background: %2; border-radius: 3px; }"_s.arg(
                                     corvelStyleColour(CorvelWhite::at(0.12)), corvelStyleColour(colour(Colour::blue))));
    progressColumn->addWidget(m_progressBar, 0, Qt::AlignRight);
    m_progressPercent = makeLabel({}, 11, QFont::Medium, secondaryText(), "downloadPercent");
    progressColumn->addWidget(m_progressPercent, 0, Qt::AlignRight);
    m_helperStep->addTrailing(m_downloadProgress);
    m_verifying = new QWidget;
    m_verifying->setObjectName(u"verifying"_s);
    auto* verifyingRow = new QHBoxLayout(m_verifying);
    verifyingRow->setContentsMargins(0, 0, 0, 0);
    verifyingRow->setSpacing(7);
    verifyingRow->addWidget(new CorvelSpinner);
    verifyingRow->addWidget(makeLabel(u"Verifying"_s, 12, QFont::DemiBold, CorvelWhite::at(CorvelWhite::primary)));
    m_helperStep->addTrailing(m_verifying);
    column->addWidget(m_helperStep);

    m_installerStatus = new MessageRow(u"installerStatus"_s, Colour::green, u"checkmark.shield"_s);
    m_installerError = new MessageRow(u"installerError"_s, Colour::red, u"exclamationmark.triangle.fill"_s);
    column->addWidget(m_installerStatus);
    column->addWidget(m_installerError);

    // Without a project these pointers are not filled in here, so code that uses them has to be
    // guarded by the project condition, as apply() does with hasProjectSteps.
    if (hasProject) {
        m_environmentStep = new StepRow(u"environmentStep"_s);
        m_dependenciesStep = new StepRow(u"dependenciesStep"_s);
        column->addWidget(m_environmentStep);
        column->addWidget(m_dependenciesStep);
        m_readyBanner = new Panel(corvelFaded(colour(Colour::green), 0.09));
        m_readyBanner->setObjectName(u"readyBanner"_s);
        auto* bannerRow = new QHBoxLayout;
        bannerRow->setSpacing(10);
        bannerRow->addWidget(makeSymbol(u"checkmark.seal.fill"_s, title2Points, colour(Colour::green)));
        auto* bannerText = new QVBoxLayout;
        bannerText->setSpacing(2);
        bannerText->addWidget(makeLabel(Content::readyBannerTitle, headlinePoints, QFont::DemiBold,
                                        CorvelWhite::at(CorvelWhite::primary)));
        bannerText->addWidget(makeLabel(Content::readyBannerText, 12, QFont::Normal, secondaryText(), nullptr, true));
        bannerRow->addLayout(bannerText, 1);
        m_readyBanner->content()->addLayout(bannerRow);
        column->addWidget(m_readyBanner);
        auto* failedRow = new QWidget;
        auto* failedLayout = new QHBoxLayout(failedRow);
        failedLayout->setContentsMargins(0, 0, 0, 0);
        failedLayout->setSpacing(6);
        failedLayout->addWidget(makeSymbol(u"exclamationmark.triangle.fill"_s, 12, colour(Colour::orange)), 0,
                                Qt::AlignTop);
        m_failedBanner =
            makeLabel(Content::failedBannerText, 12, QFont::Normal, colour(Colour::orange), "failedBanner", true);
        // Adding the label to this layout makes failedRow its parent. apply() relies on that: it
        // hides the label's parent, so the warning symbol goes with the text.
        failedLayout->addWidget(m_failedBanner, 1);
        failedRow->setObjectName(u"failedBannerRow"_s);
        column->addWidget(failedRow);
    }
    m_operationMessage = new MessageRow(u"operationMessage"_s, Colour::blue, u"info.circle"_s);
    m_operationError = new MessageRow(u"operationError"_s, Colour::red, u"exclamationmark.triangle.fill"_s);
    column->addWidget(m_operationMessage);
    column->addWidget(m_operationError);
    // Takes up the spare height, so the rows stay together at the top when they are shorter than
    // the scroll area.
    column->addStretch(1);

    m_body = new CorvelThemedScrollView(CorvelThemedScrollView::Vertical, content);
    m_body->setObjectName(u"helperSetupScroll"_s);
    // The body's height is fixed, so messages that appear or a privacy text that opens make the
    // content scroll instead of resizing the sheet.
    m_body->setFixedHeight(hasProject ? bodyHeightWithProject : bodyHeightWithoutProject);
    layout->addWidget(m_body);
    layout->addWidget(divider());

    // Footer.
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(12, 12, 12, 12);
    footer->setSpacing(8);
    m_checkAgain = new QPushButton;
    m_checkAgain->setObjectName(u"checkAgainButton"_s);
    m_checkAgain->setAutoDefault(false);
    m_checkAgain->setIcon(CorvelSymbols::icon(u"arrow.clockwise"_s, 12, CorvelWhite::at(CorvelWhite::primary),
                                              CorvelWhite::at(CorvelWhite::tertiary)));
    styleButton(m_checkAgain, Colour::secondary, false);
    connect(m_checkAgain, &QPushButton::clicked, this, [this] { m_flow->refreshSetupState(true); });
    footer->addWidget(m_checkAgain);
    m_uninstall = new QPushButton(buttonText(Content::uninstallLabel));
    m_uninstall->setObjectName(u"uninstallButton"_s);
    m_uninstall->setAutoDefault(false);
    m_uninstall->setToolTip(Content::uninstallHelp);
    styleButton(m_uninstall, Colour::red, false);
    connect(m_uninstall, &QPushButton::clicked, this, [this] { m_flow->requestUninstall(); });
    footer->addWidget(m_uninstall);
    footer->addStretch(1);
    m_close = new QPushButton(Content::closeLabel);
    m_close->setObjectName(u"closeButton"_s);
    m_close->setAutoDefault(false);
    styleButton(m_close, Colour::secondary, false);
    connect(m_close, &QPushButton::clicked, this, &CorvelHelperOnboardingView::reject);
    footer->addWidget(m_close);
    m_primary = new QPushButton;
    m_primary->setObjectName(u"primaryButton"_s);
    styleButton(m_primary, Colour::blue, true);
    connect(m_primary, &QPushButton::clicked, this, [this] { m_flow->performPrimaryAction(); });
    footer->addWidget(m_primary);
    // Stands in for the primary button when an update is pending and there is nothing to press.
    // apply() keeps the two from being visible together.
    m_primaryTag = makeLabel({}, 12, QFont::DemiBold, colour(Colour::orange), "primaryTag");
    footer->addWidget(m_primaryTag);
    layout->addLayout(footer);
}

// Rewrites every changing part of the sheet from the current state, not just what differs, so it
// can run at any time after build() and in any order of state changes.
void CorvelHelperOnboardingView::apply()
{
    // One copy of the state serves the whole pass, so the widgets and the confirmation at the end
    // all describe the same moment.
    const CorvelHelperSetupState state = m_flow->state();
    const Content content = Content::make(state);

    setSymbol(m_headerIcon, content.headerSymbol, 28, colour(content.headerColour));
    m_title->setText(content.title);
    m_subtitle->setText(content.subtitle);
    m_busy->setVisible(content.busy);

    m_helperStep->apply(content.helperStep);
    using Trailing = Content::HelperTrailing;
    m_checkForUpdate->setVisible(content.helperTrailing == Trailing::checkForUpdateButton);
    m_checkForUpdate->setText(buttonText(content.checkForUpdateLabel));
    // The arrow is dropped while a check runs and comes back with the first update after it.
    m_checkForUpdate->setIcon(state.isChecking ? QIcon()
                                               : CorvelSymbols::icon(u"arrow.clockwise"_s, 12,
                                                                     CorvelWhite::at(CorvelWhite::primary),
                                                                     CorvelWhite::at(CorvelWhite::tertiary)));
    m_checkForUpdate->setEnabled(content.checkForUpdateEnabled);
    const bool downloading = content.helperTrailing == Trailing::downloadProgress;
    m_downloadProgress->setVisible(downloading);
    // Clamped before scaling, so a value outside 0 to 1 cannot leave the bar's range: 0.4567
    // becomes 456, 1.2 becomes 1000 and -0.1 becomes 0. The cast drops the fraction.
    m_progressBar->setValue(int(std::clamp(state.installer.progress, 0.0, 1.0) * 1000));
    // Only "%1" is a placeholder; the last "%" has no digit after it and stays as it is, so 42
    // gives "42%".
    m_progressPercent->setText(u"%1%"_s.arg(content.downloadPercent));
    m_verifying->setVisible(content.helperTrailing == Trailing::verifying);
    m_installerStatus->apply(content.installerStatusMessage);
    m_installerError->apply(content.installerErrorMessage);

    // The project widgets may be used only if build() made them, so hasProjectSteps must not be
    // true for a sheet that was opened without a project.
    if (content.hasProjectSteps) {
        m_environmentStep->apply(content.environmentStep);
        m_dependenciesStep->apply(content.dependenciesStep);
        m_readyBanner->setVisible(content.banner == Content::Banner::environmentReady);
        m_failedBanner->parentWidget()->setVisible(content.banner == Content::Banner::previousSetupFailed);
    }
    m_operationMessage->apply(content.operationMessage);
    m_operationError->apply(content.operationError);

    m_checkAgain->setText(buttonText(content.checkAgainLabel));
    m_checkAgain->setEnabled(content.checkAgainEnabled);
    m_uninstall->setVisible(content.showsUninstall);
    m_uninstall->setEnabled(content.uninstallEnabled);

    using Action = Content::PrimaryAction;
    // Three of the actions need a button and a pending stable update is shown as a plain tag. For
    // any other action both stay hidden and the sheet has no default button.
    const bool button = content.primaryAction == Action::done || content.primaryAction == Action::projectButton ||
                        content.primaryAction == Action::installerButton;
    m_primary->setVisible(button);
    m_primary->setText(buttonText(content.primaryLabel));
    m_primary->setIcon(content.primarySymbol.isEmpty()
                           ? QIcon()
                           : CorvelSymbols::icon(content.primarySymbol, 12, Qt::white,
                                                 CorvelWhite::at(CorvelWhite::tertiary)));
    // An absent help text becomes an empty string, which removes the tooltip left by an earlier
    // state.
    m_primary->setToolTip(content.primaryHelp.value_or(QString()));
    m_primary->setEnabled(content.primaryEnabled);
    // Return presses the primary action (only a shown one).
    m_primary->setDefault(button);
    m_primary->setAutoDefault(button);
    m_primaryTag->setVisible(content.primaryAction == Action::stableUpdatePending);
    m_primaryTag->setText(content.primaryAction == Action::stableUpdatePending ? content.primaryLabel : QString());

    updateConfirmation(state.showingUninstallConfirmation);
}

// Brings the alert in line with the flow's flag. It runs on every apply(), so it must do nothing
// when alert and flag already agree: repeated calls with true keep the one open alert.
void CorvelHelperOnboardingView::updateConfirmation(bool showing)
{
    if (!showing) {
        if (m_confirmation) {
            m_confirmation->hide();
            // Deletion is deferred because this can run inside the alert's own buttonClicked
            // signal: confirming calls the flow, whose changed signal leads back here. Deleting it
            // at once would destroy the object that is still emitting. Clearing the pointer lets a
            // later request build a new alert.
            m_confirmation->deleteLater();
            m_confirmation = nullptr;
        }
        return;
    }
    if (m_confirmation) {
        return;
    }
    auto* alert = new QMessageBox(QMessageBox::Warning, Content::uninstallAlertTitle, Content::uninstallAlertMessage,
                                  QMessageBox::NoButton, this);
    alert->setObjectName(u"uninstallConfirmation"_s);
    alert->setWindowModality(Qt::WindowModal);
    QPushButton* cancel = alert->addButton(Content::uninstallAlertCancel, QMessageBox::RejectRole);
    cancel->setObjectName(u"uninstallCancel"_s);
    QPushButton* confirm = alert->addButton(Content::uninstallAlertConfirm, QMessageBox::DestructiveRole);
    confirm->setObjectName(u"uninstallConfirm"_s);
    // Cancel answers both Return and Escape, so uninstalling takes a deliberate choice of the
    // other button.
    alert->setDefaultButton(cancel);
    alert->setEscapeButton(cancel);
    // Stored before the alert opens, so an apply() that arrives from then on finds it and does not
    // create a second one.
    m_confirmation = alert;
    connect(alert, &QMessageBox::buttonClicked, this, [this, confirm](QAbstractButton* clicked) {
        if (clicked == confirm) {
            m_flow->confirmUninstall();
        } else {
            m_flow->cancelUninstall();
        }
    });
    // Covers an alert that is dismissed without a button click, such as by closing its window. A
    // click on Cancel can end up here too; the state check avoids cancelling again when the flow
    // has already cleared its flag.
    connect(alert, &QDialog::rejected, this, [this] {
        if (m_flow->state().showingUninstallConfirmation) {
            m_flow->cancelUninstall();
        }
    });
    // open() returns at once, so the answer arrives through the connections above, which have to
    // be made first.
    alert->open();
}

void CorvelHelperOnboardingView::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Appearing reads the helper and the release channel once.
    if (!m_refreshedOnShow) {
        // A dialog gets a show event each time it is shown again, so the flag limits the automatic
        // refresh to the first one. It is set before the call so that a show event during the
        // refresh cannot start another.
        m_refreshedOnShow = true;
        m_flow->refreshSetupState(true);
    }
}

// Escape, the window's close button and the Close button all come here. Unlike QDialog's own
// reject(), this does not hide the dialog: it only tells the flow, and the sheet stays open until
// dismiss() runs.
void CorvelHelperOnboardingView::reject()
{
    if (m_closed) {
        return;
    }
    m_flow->close();
}

void CorvelHelperOnboardingView::dismiss()
{
    if (m_closed) {
        return;
    }
    // Set before done(), so a reject() or dismiss() that arrives while the dialog is closing
    // returns at once instead of asking the flow to close again.
    m_closed = true;
    if (m_confirmation) {
        m_confirmation->hide();
    }
    // Ends the dialog with the Rejected result. Because of WA_DeleteOnClose this also leads to the
    // deletion of the sheet, the flow it owns and a confirmation that is still its child, so
    // nothing should use them after this call.
    done(QDialog::Rejected);
}

#include "moc_CorvelHelperOnboardingView.cpp"
