/*
 * Builds the small widgets from which the cloud browsers are put together: labels, buttons, cards,
 * headers, state panes and resource columns. The plain makers, such as text(), line(), symbol()
 * and button(), return widgets without a parent, and the larger ones place them in layouts, which
 * hand them to the pane being built. Behaviour comes in as callbacks, while the link menus reach
 * the model through guarded pointers and ask it whether a service is linked. A resource column
 * ties this together: it makes a row and perhaps a link menu per resource, then lays them out as a
 * card in its own frame.
 */
#include "CorvelCloudViewParts.h"

#include "CorvelElidedLabel.h"
#include "CorvelFlowLayout.h"
#include "CorvelIconButton.h"
#include "CorvelMenuRows.h"
#include "CorvelCloudController.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelSpinner.h"
#include "CorvelSymbols.h"
#include "CorvelWorkspace.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace CorvelCloudParts {

QColor helperGreen()
{
    return QColor(74, 222, 128);
}

QColor cloudErrorRed()
{
    return QColor(229, 115, 90);
}

namespace {

// Sets three roles because widgets differ in which one they draw text with: labels use WindowText,
// buttons ButtonText, and entry or view widgets Text. It works on a copy of the palette, so the
// other roles keep their values.
void colour(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    palette.setColor(QPalette::ButtonText, colour);
    widget->setPalette(palette);
}

QFont font(qreal points, QFont::Weight weight, bool monospaced)
{
    return monospaced ? CorvelChromeFonts::monospaced(points, weight) : CorvelChromeFonts::system(points, weight);
}

}  // namespace

// The label has no parent; whoever calls this must add it to a layout or give it one, or it leaks.
QLabel* text(const QString& value, qreal points, const QColor& textColour, QFont::Weight weight, bool monospaced)
{
    auto* label = new QLabel(value);
    // Without this, QLabel guesses the format, and a value that looks like markup would be
    // rendered instead of shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font(points, weight, monospaced));
    colour(label, textColour);
    return label;
}

// A wrapping label for running text, in contrast to line(), which keeps to one row and elides. The
// width is capped at 560 so that lines stay short in a wide window; a caller that wants the full
// width must raise the cap, as cloudInlineError() does.
QLabel* message(const QString& value, qreal points, const QColor& textColour, bool centred)
{
    QLabel* label = text(value, points, textColour);
    label->setWordWrap(true);
    label->setAlignment(centred ? Qt::AlignHCenter : Qt::AlignLeft);
    label->setMaximumWidth(560);
    return label;
}

CorvelElidedLabel* line(const QString& value, qreal points, const QColor& textColour, QFont::Weight weight,
                        bool monospaced, Qt::TextElideMode elide)
{
    auto* label = new CorvelElidedLabel;
    label->setFont(font(points, weight, monospaced));
    label->setColour(textColour);
    label->setElideMode(elide);
    label->setText(value);
    return label;
}

QLabel* symbol(const QString& name, qreal points, const QColor& symbolColour)
{
    auto* label = new QLabel;
    // The name carries the symbol, for example "symbol:checkmark.shield", so a particular symbol
    // can be found among the children.
    label->setObjectName(u"symbol:"_s + name);
    label->setPixmap(CorvelSymbols::pixmap(name, points, symbolColour, QFont::Normal, label->devicePixelRatioF()));
    // The cast drops the fraction: a side of 12.6 would give a label of 12 by 12.
    label->setFixedSize(QSize(int(CorvelSymbols::side(points)), int(CorvelSymbols::side(points))));
    label->setAccessibleName(name);
    return label;
}

QPushButton* button(const QString& title, bool prominent, std::function<void()> action)
{
    auto* push = new QPushButton(title);
    push->setFont(CorvelChromeFonts::system(11, QFont::Medium));
    push->setCursor(Qt::PointingHandCursor);
    // Inside a dialog, push buttons are auto-default, and Enter could then press one that the user
    // never chose.
    push->setAutoDefault(false);
    push->setStyleSheet(prominent ? u"QPushButton { background: rgba(10, 132, 255, 220); color: white; border-radius: 5px; "
                                    "padding: 3px 10px; } QPushButton:disabled { background: rgba(255, 255, 255, 30); "
                                    "color: rgba(255, 255, 255, 90); }"_s
                                  : u"QPushButton { background: rgba(255, 255, 255, 22); color: rgba(255, 255, 255, 224); "
                                    "border: 1px solid rgba(255, 255, 255, 30); border-radius: 5px; padding: 3px 10px; } "
                                    "QPushButton:disabled { color: rgba(255, 255, 255, 90); }"_s);
    // The button is also the context object, so the connection and the stored action go away with
    // it. An empty action is allowed and makes the click do nothing; calling an empty
    // std::function would throw.
    QObject::connect(push, &QPushButton::clicked, push, [action = std::move(action)] {
        if (action) {
            action();
        }
    });
    return push;
}

// Returns null when no usable address is given, so the caller must test the result before adding
// it to a layout.
QPushButton* link(const QString& title, const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    // A missing scheme is refused as well, since such text parses as a relative path:
    // "example.com/docs" is a valid QUrl but has no scheme, and the result is null.
    if (address.isEmpty() || !url.isValid() || url.scheme().isEmpty()) {
        return nullptr;
    }
    auto* push = new QPushButton(title);
    push->setObjectName(u"link"_s);
    push->setFlat(true);
    push->setCursor(Qt::PointingHandCursor);
    push->setFont(CorvelChromeFonts::system(11));
    push->setStyleSheet(u"QPushButton { color: rgba(100, 170, 255, 255); border: none; padding: 3px 4px; }"_s);
    // Captures the parsed url, so the click opens exactly what was checked above.
    QObject::connect(push, &QPushButton::clicked, push, [url] { CorvelWorkspace::openURL(url); });
    return push;
}

QFrame* rule()
{
    auto* frame = new QFrame;
    frame->setFixedHeight(1);
    // A plain child widget does not paint its own background; without this the Window colour set
    // below would not show.
    frame->setAutoFillBackground(true);
    QPalette palette = frame->palette();
    palette.setColor(QPalette::Window, CorvelWhite::at(CorvelWhite::hairline));
    frame->setPalette(palette);
    return frame;
}

// The selector names cloudCard, so the styled frame must carry that object name. The name also
// keeps the border off the labels inside, because QLabel derives from QFrame and a bare QFrame
// selector would match them too.
QString cardStyle(const CorvelInk& ink, qreal opacity, qreal radius)
{
    return u"QFrame#cloudCard { background: %1; border: 1px solid %2; border-radius: %3px; }"_s.arg(
        corvelStyleColour(corvelFaded(ink.palette.panel, opacity)), corvelStyleColour(CorvelWhite::at(CorvelWhite::hairline)),
        QString::number(radius));
}

QFrame* card(const CorvelInk& ink, qreal opacity, qreal radius)
{
    auto* frame = new QFrame;
    frame->setObjectName(u"cloudCard"_s);
    frame->setStyleSheet(cardStyle(ink, opacity, radius));
    return frame;
}

// Empties a layout for refilling but keeps the layout itself. takeAt(0) moves the remaining items
// up, so the loop takes the first until none is left.
void clear(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // deleteLater() leaves the widget alive until control returns to the event loop;
            // hiding it stops the old content from showing beside the new until then.
            widget->hide();
            // Not deleted on the spot, because the clearing may have been started by a signal from
            // this very widget, such as a click on a button in it.
            widget->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            // An inner layout is emptied first, since deleting it would not delete the widgets it
            // manages.
            clear(inner);
        }
        // takeAt() passes ownership of the item to the caller. For a nested layout the item is the
        // layout, so this deletes it; for a widget it frees just the wrapper.
        delete item;
    }
}

// Lowers the text, then raises the first character after each space: "RUNNING" gives "Running" and
// "shutting DOWN" gives "Shutting Down". Only white space starts a new word, so "NOT_READY"
// becomes "Not_ready". Empty text stays empty.
QString capitalizedWords(const QString& value)
{
    QString result = value.toLower();
    bool start = true;
    for (QChar& character : result) {
        if (character.isSpace()) {
            start = true;
        } else if (start) {
            character = character.toUpper();
            start = false;
        }
    }
    return result;
}

QWidget* helperMark(bool available, qreal points)
{
    const QColor markColour = available ? helperGreen() : CorvelWhite::at(CorvelWhite::tertiary);
    auto* mark = new QWidget;
    mark->setObjectName(u"helperMark"_s);
    // Keeps the flag readable from outside, where otherwise the colour alone would tell the two
    // states apart.
    mark->setProperty("available", available);
    auto* row = new QHBoxLayout(mark);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(symbol(u"checkmark.shield"_s, points, markColour));
    row->addWidget(text(u"Helper socket"_s, points, markColour));
    return mark;
}

// Returns at once, without waiting for an answer; the callback runs later, and just for the Sign
// Out button. Whatever it captures must therefore still be valid, or be guarded, at that time.
void confirmSignOut(QWidget* parent, const QString& title, const QString& body, std::function<void()> confirmed)
{
    auto* box = new QMessageBox(QMessageBox::Warning, title, body, QMessageBox::NoButton, parent);
    box->setObjectName(u"signOutConfirmation"_s);
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::WindowModal);
    // Nobody keeps a pointer to the box, so it has to delete itself once it is closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* signOut = box->addButton(u"Sign Out"_s, QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(u"Cancel"_s, QMessageBox::RejectRole);
    signOut->setAutoDefault(false);
    // Cancel takes both Enter and Escape, so a stray key cannot sign the user out.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // Compares the clicked button itself, not its role or text; Escape counts as Cancel and does
    // not run the callback.
    QObject::connect(box, &QMessageBox::buttonClicked, box, [signOut, confirmed = std::move(confirmed)](QAbstractButton* clicked) {
        if (clicked == signOut && confirmed) {
            confirmed();
        }
    });
    // Shows the box without a nested event loop, unlike exec(), so the code that called this is
    // not held up inside it.
    box->open();
}

// ---- Provider cards -------------------------------------------------------------------

QWidget* cloudProviderTitle(const QString& title, const QString& subtitle, bool isError)
{
    auto* block = new QWidget;
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    column->addWidget(text(title, 11.5, CorvelWhite::at(CorvelWhite::primary), QFont::DemiBold));
    // Status text may be long, so it is elided to one row, and an error changes its colour but not
    // its place.
    CorvelElidedLabel* status =
        line(subtitle, 10.5, isError ? cloudErrorRed() : CorvelWhite::at(CorvelWhite::secondary));
    status->setObjectName(u"statusLine"_s);
    column->addWidget(status);
    return block;
}

QLabel* cloudCardTitle(const QString& title)
{
    QLabel* label = text(title, 13, CorvelWhite::at(CorvelWhite::primary), QFont::DemiBold);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

QWidget* cloudConnectingState(const QString& value)
{
    auto* pane = new QWidget;
    pane->setObjectName(u"connectingState"_s);
    auto* column = new QVBoxLayout(pane);
    column->setSpacing(9);
    // This stretch and the equal one at the end share the spare height, which centres the spinner
    // and its text.
    column->addStretch(1);
    column->addWidget(new CorvelSpinner, 0, Qt::AlignHCenter);
    column->addWidget(text(value, 11.5, CorvelWhite::at(CorvelWhite::secondary)), 0, Qt::AlignHCenter);
    column->addStretch(1);
    return pane;
}

// The documentation button is left out when link() rejects the address; Check Again is present in
// either case.
QWidget* cloudRetryActions(std::function<void()> retry, const QString& documentationURL, const QString& linkTitle)
{
    auto* row = new QWidget;
    auto* layout = new CorvelFlowLayout(row);
    QPushButton* again = button(u"Check Again"_s, true, std::move(retry));
    again->setObjectName(u"checkAgainButton"_s);
    layout->addWidget(again);
    if (QPushButton* documentation = link(linkTitle, documentationURL)) {
        layout->addWidget(documentation);
    }
    return row;
}

// The pane takes over actions through its layout, so the caller must not delete it or reuse it
// elsewhere. Null is allowed and leaves the card without a button row.
QWidget* cloudToolCard(const QString& symbolName, const QColor& symbolColour, const QString& title,
                       const QString& body, bool centred, QWidget* actions, int padding)
{
    auto* pane = new QWidget;
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(10);
    column->addStretch(1);
    column->addWidget(symbol(symbolName, 25, symbolColour), 0, Qt::AlignHCenter);
    column->addWidget(cloudCardTitle(title));
    QLabel* explanation = message(body, 11, CorvelWhite::at(CorvelWhite::secondary), centred);
    explanation->setObjectName(u"cardMessage"_s);
    // No alignment of its own: the layout then gives it the height of the
    // lines at the width it is given, and the label centres them.
    column->addWidget(explanation);
    if (actions) {
        column->addWidget(actions);
    }
    column->addStretch(1);
    return pane;
}

// The fallback text stands in for an absent value alone; an error that is present but empty is
// shown as empty.
QWidget* cloudConnectionFailedCard(const std::optional<QString>& value, std::function<void()> retry,
                                   const QString& title)
{
    auto* actions = new QWidget;
    auto* row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 0, 0);
    QPushButton* again = button(u"Check Again"_s, true, std::move(retry));
    again->setObjectName(u"checkAgainButton"_s);
    row->addWidget(again, 0, Qt::AlignHCenter);
    QWidget* pane = cloudToolCard(u"exclamationmark.icloud"_s, cloudErrorRed(), title,
                                  value.value_or(u"Check Corvel Helper and try again."_s), true, actions, 22);
    pane->setObjectName(u"failedState"_s);
    return pane;
}

QWidget* cloudInlineError(const QString& value)
{
    auto* strip = new QFrame;
    strip->setObjectName(u"inlineError"_s);
    strip->setStyleSheet(u"QFrame#inlineError { background: %1; border-radius: 6px; }"_s.arg(
        corvelStyleColour(corvelFaded(cloudErrorRed(), 0.08))));
    auto* layout = new QHBoxLayout(strip);
    layout->setContentsMargins(9, 9, 9, 9);
    QLabel* label = message(value, 10.5, cloudErrorRed(), false);
    // Lifts the cap of 560 set by message(), so the text can use the whole strip; with the cap, a
    // wide strip would wrap too early.
    label->setMaximumWidth(QWIDGETSIZE_MAX);
    layout->addWidget(label, 1);
    return strip;
}

QWidget* cloudReadOnlyBanner(const QString& caption, bool helperAvailable)
{
    auto* footer = new QWidget;
    footer->setObjectName(u"footer"_s);
    footer->setFixedHeight(25);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(13, 0, 13, 0);
    row->setSpacing(7);
    CorvelElidedLabel* label = line(caption, 11, CorvelWhite::at(CorvelWhite::secondary));
    label->setObjectName(u"footerCaption"_s);
    row->addWidget(label);
    // Takes up the spare width, which keeps the helper mark at the right edge.
    row->addStretch(1);
    row->addWidget(helperMark(helperAvailable));
    return footer;
}

// While busy, the spinner is added and the refresh button is disabled, so a second refresh cannot
// be started from here. Both are fixed at construction: a change of state needs a new header.
QWidget* cloudHeader(const QString& symbolName, const QColor& symbolColour, const QString& title,
                     const QString& subtitle, bool isError, bool busy, const QString& refreshHelp,
                     std::function<void()> refresh)
{
    auto* header = new QWidget;
    header->setObjectName(u"header"_s);
    header->setFixedHeight(42);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(8);
    row->addWidget(symbol(symbolName, 14, symbolColour));
    // Stretch 1 gives the title block the spare width and pushes the spinner and button to the
    // right.
    row->addWidget(cloudProviderTitle(title, subtitle, isError), 1);
    if (busy) {
        auto* spinner = new CorvelSpinner;
        spinner->setObjectName(u"headerSpinner"_s);
        row->addWidget(spinner);
    }
    auto* again = new CorvelIconButton(u"arrow.clockwise"_s, refreshHelp);
    again->setObjectName(u"refreshButton"_s);
    again->setColour(CorvelWhite::at(CorvelWhite::secondary));
    again->setEnabled(!busy);
    // The refresh callback must hold a callable, as it is invoked without the test for empty that
    // button() makes.
    QObject::connect(again, &QAbstractButton::clicked, again, [refresh = std::move(refresh)] { refresh(); });
    row->addWidget(again);
    return header;
}

// Frames a given widget under a small caption. The card becomes the owner of value through its
// layout, so pass a fresh widget each time.
QFrame* accountCard(const CorvelInk& ink, const QString& caption, const QString& symbolName, QWidget* value,
                    int spacing)
{
    QFrame* frame = card(ink, 0.55);
    frame->setObjectName(u"cloudCard"_s);
    frame->setMinimumHeight(58);
    frame->setAccessibleName(caption);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(spacing);
    auto* captionRow = new QHBoxLayout;
    captionRow->setSpacing(4);
    const QColor dim = CorvelWhite::at(CorvelWhite::tertiary);
    captionRow->addWidget(symbol(symbolName, 9.5, dim));
    QLabel* captionText = text(caption, 9.5, dim, QFont::DemiBold);
    // font() returns a constant reference, so the spacing is set on a copy, which is then handed
    // back to the label.
    QFont captionFont = captionText->font();
    captionFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    captionText->setFont(captionFont);
    captionRow->addWidget(captionText);
    captionRow->addStretch(1);
    column->addLayout(captionRow);
    column->addWidget(value);
    column->addStretch(1);
    return frame;
}

// Makes the action button at the end of a resource row. Its icon and tooltip reflect whether the
// service was linked when the button was made, whereas the function that supplies the menu rows
// asks the model again each time it is called.
QToolButton* linkedServiceMenu(CorvelNativeWorkspaceModel& model, const CorvelCloudServiceLink& serviceLink)
{
    const bool linked = model.cloud().isCloudServiceLinked(serviceLink);
    auto* menuButton = new QToolButton;
    menuButton->setObjectName(u"linkedServiceMenu"_s);
    menuButton->setAutoRaise(true);
    menuButton->setPopupMode(QToolButton::InstantPopup);
    // The button has a fixed width of 18, and the arrow that Qt draws for a menu would crowd the
    // symbol.
    menuButton->setStyleSheet(u"QToolButton { border: none; } QToolButton::menu-indicator { image: none; }"_s);
    menuButton->setFixedSize(18, 24);
    const QString symbolName = linked ? u"link.circle.fill"_s : u"ellipsis"_s;
    const QColor symbolColour = linked ? helperGreen() : CorvelWhite::at(CorvelWhite::secondary);
    menuButton->setIcon(CorvelSymbols::icon(symbolName, 11, symbolColour, symbolColour));
    menuButton->setProperty("symbol", symbolName);
    const QString help = linked ? u"Linked service actions"_s : u"Service actions"_s;
    menuButton->setToolTip(help);
    menuButton->setAccessibleName(help);
    auto* menu = new QMenu(menuButton);
    // The closures below may run after the model has gone; they test this pointer, whereas the
    // captured reference would dangle.
    QPointer<CorvelNativeWorkspaceModel> weak(&model);
    CorvelMenuRows::attach(menu, [weak, serviceLink] {
        if (!weak) {
            return QList<CorvelMenuRow>{};
        }
        if (weak->cloud().isCloudServiceLinked(serviceLink)) {
            // The pointer is tested again inside the action, because the model may be destroyed
            // between the filling of the menu and the choice of a row.
            return QList<CorvelMenuRow>{CorvelMenuRow::item(u"Unlink from This Project"_s, u"link.badge.minus"_s, [weak, serviceLink] {
                if (weak) {
                    weak->cloud().unlinkCloudService(serviceLink);
                }
            })};
        }
        return QList<CorvelMenuRow>{CorvelMenuRow::item(u"Link to This Project"_s, u"link.badge.plus"_s, [weak, serviceLink] {
            if (weak) {
                weak->cloud().linkCloudService(serviceLink);
            }
        })};
    });
    menuButton->setMenu(menu);
    return menuButton;
}

// Offers the same link or unlink action on a right click anywhere in the row. The model is
// guarded, and the link is captured by value, so the caller's copy may go out of scope.
void attachLinkContextMenu(QWidget* row, CorvelNativeWorkspaceModel& model, const CorvelCloudServiceLink& serviceLink)
{
    // customContextMenuRequested is emitted under this policy alone; with the default one the
    // handler below would never run.
    row->setContextMenuPolicy(Qt::CustomContextMenu);
    QPointer<CorvelNativeWorkspaceModel> weak(&model);
    QObject::connect(row, &QWidget::customContextMenuRequested, row, [row, weak, serviceLink](const QPoint& at) {
        if (!weak) {
            return;
        }
        auto* menu = new QMenu(row);
        // A new menu is made for each request; without this they would pile up as children of the
        // row until it is destroyed.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // Read once per request and used for both the title and the action, so the choice does
        // what its title said even if the link changes while the menu is open.
        const bool linked = weak->cloud().isCloudServiceLinked(serviceLink);
        CorvelMenuRows::fill(menu, {CorvelMenuRow::item(linked ? u"Unlink from This Project"_s : u"Link to This Project"_s,
                                                        linked ? u"link.badge.minus"_s : u"link.badge.plus"_s,
                                                        [weak, serviceLink, linked] {
                                                            if (!weak) {
                                                                return;
                                                            }
                                                            if (linked) {
                                                                weak->cloud().unlinkCloudService(serviceLink);
                                                            } else {
                                                                weak->cloud().linkCloudService(serviceLink);
                                                            }
                                                        })});
        // The signal gives a position within the row, but popup() expects screen coordinates. It
        // returns at once, which is why the menu has to look after its own deletion.
        menu->popup(row->mapToGlobal(at));
    });
}

}  // namespace CorvelCloudParts

// ---- Resource column ----------------------------------------------------------------------

using namespace CorvelCloudParts;

// Fills the frame it is given, or a new card if frame is null or is not a QFrame. The frame must
// not have a layout yet, as the new column is installed on it. The rows placed in the column
// become children of the card.
QFrame* CorvelCloudResourceColumn::makeCard(const CorvelInk& ink, const QString& symbolName, const QString& title,
                                            qsizetype count, const std::optional<QString>& error,
                                            const QList<QWidget*>& rows, QWidget* frame)
{
    auto* cardFrame = qobject_cast<QFrame*>(frame);
    if (!cardFrame) {
        cardFrame = card(ink, 0.35);
    } else {
        // A frame from outside has not been through card(), so it needs both the name and the
        // style; the style's selector matches by that name.
        cardFrame->setObjectName(u"cloudCard"_s);
        cardFrame->setStyleSheet(cardStyle(ink, 0.35, 7));
    }
    cardFrame->setAccessibleName(title);
    auto* column = new QVBoxLayout(cardFrame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QWidget;
    bar->setFixedHeight(30);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(9, 0, 9, 0);
    barRow->setSpacing(6);
    const QColor dim = CorvelWhite::at(CorvelWhite::tertiary);
    barRow->addWidget(symbol(symbolName, 9.5, dim));
    barRow->addWidget(text(title, 9.5, dim, QFont::DemiBold));
    barRow->addStretch(1);
    QLabel* countLabel = text(QString::number(count), 9.5, dim, QFont::Normal, true);
    countLabel->setObjectName(u"count"_s);
    barRow->addWidget(countLabel);
    column->addWidget(bar);
    column->addWidget(rule());
    // An error takes the place of the rows and of the empty notice, so rows passed along with one
    // would not be placed; the constructor below makes none in that case. The count in the bar is
    // shown regardless.
    if (error) {
        QLabel* label = message(*error, 9.5, cloudErrorRed(), true);
        label->setObjectName(u"columnError"_s);
        label->setContentsMargins(10, 10, 10, 10);
        label->setMinimumHeight(90);
        label->setAlignment(Qt::AlignCenter);
        column->addWidget(label);
    } else if (!rows.isEmpty()) {
        for (QWidget* row : rows) {
            column->addWidget(row);
        }
    } else {
        QLabel* none = text(u"No resources"_s, 10.5, dim);
        none->setAlignment(Qt::AlignCenter);
        // The same height as the error label, so an empty column and a failed one start out
        // equally tall.
        none->setMinimumHeight(90);
        column->addWidget(none);
    }
    column->addStretch(1);
    return cardFrame;
}

// The dot and the state text take their colour from healthy, not from the wording of state, so the
// two arguments must agree. menu may be null; otherwise the row takes it over.
QWidget* CorvelCloudResourceColumn::makeRow(const QString& name, const QString& detail, const QString& state,
                                            bool healthy, QWidget* menu)
{
    auto* row = new QWidget;
    row->setObjectName(u"resourceRow"_s);
    row->setAccessibleName(name);
    row->setFixedHeight(40);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(9, 0, 9, 0);
    layout->setSpacing(7);
    auto* dot = new QLabel;
    dot->setObjectName(u"dot"_s);
    dot->setFixedSize(6, 6);
    dot->setProperty("healthy", healthy);
    // A radius of 3 on the 6 by 6 label rounds it into a full circle.
    dot->setStyleSheet(u"background: %1; border-radius: 3px;"_s.arg(
        corvelStyleColour(healthy ? helperGreen() : CorvelWhite::at(CorvelWhite::tertiary))));
    layout->addWidget(dot);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(line(name, 10.5, CorvelWhite::at(CorvelWhite::primary), QFont::Medium));
    // Eliding in the middle keeps both ends readable, which helps with ids and paths that differ
    // at the tail.
    CorvelElidedLabel* second = line(detail, 9, CorvelWhite::at(CorvelWhite::tertiary), QFont::Normal, true, Qt::ElideMiddle);
    second->setObjectName(u"detail"_s);
    texts->addWidget(second);
    layout->addLayout(texts, 1);
    QLabel* stateLabel = text(state, 9, healthy ? helperGreen() : CorvelWhite::at(CorvelWhite::secondary));
    stateLabel->setObjectName(u"state"_s);
    layout->addWidget(stateLabel);
    if (menu) {
        layout->addWidget(menu);
    }
    return row;
}

// Turns resources into rows and then into a card. Link menus appear only if both a link maker and
// a model are given; without either, the rows just inform.
CorvelCloudResourceColumn::CorvelCloudResourceColumn(const QString& title, const QString& icon,
                                                     const QList<CorvelExternalHelperClient::CloudResource>& resources,
                                                     const std::optional<QString>& error, LinkMaker projectLink,
                                                     CorvelNativeWorkspaceModel* model, const CorvelInk& ink,
                                                     QWidget* parent)
    : QFrame(parent)
{
    QList<QWidget*> rows;
    if (!error) {
        for (const auto& resource : resources) {
            QWidget* menu = nullptr;
            std::optional<CorvelCloudServiceLink> serviceLink;
            if (projectLink && model) {
                // The link is made once per resource and shared by the button and the context
                // menu, so both act on the same service.
                serviceLink = projectLink(resource);
                menu = linkedServiceMenu(*model, *serviceLink);
            }
            // The second line falls back to the id: a resource with id "i-12" and an empty detail
            // shows "i-12" there. The state is passed in word case, so "running" reads "Running".
            QWidget* row = makeRow(resource.name, resource.detail.isEmpty() ? resource.id : resource.detail,
                                   capitalizedWords(resource.state), resource.healthy, menu);
            if (serviceLink) {
                attachLinkContextMenu(row, *model, *serviceLink);
            }
            rows.append(row);
        }
    }
    // Passing this makes the column itself the card, so makeCard() styles and fills it instead of
    // creating another frame, and the returned pointer can be ignored.
    makeCard(ink, icon, title, resources.size(), error, rows, this);
}

#include "moc_CorvelCloudViewParts.cpp"
