/*
 * Provides the common body of the results surfaces: a bar with a results tab and a raw output tab
 * above a stack of pages, plus builders for the buttons, labels, lists and pages that go into it.
 * A subclass adds its pages and controls in its constructor, then decides in refresh() which page
 * to show; a tab change only flips m_showOutput and calls refresh(). The output and empty pages
 * exist from the start, whereas the running and setup pages must be built by their make functions
 * before they are shown. Colours come from inline style sheets, so each widget carries its own.
 */
#include "CorvelResultsSurfaceFrame.h"

#include "CorvelActionEmptyState.h"
#include "CorvelLocalBar.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelProjectNeeds.h"
#include "CorvelRecoveryCard.h"
#include "CorvelSpinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedLayout>
#include <QUuid>
#include <QVBoxLayout>

namespace {

// Used as the document's margin rather than the viewport's, so the padding scrolls along with the
// text.
constexpr int kOutputPadding = 9;

// Thin scroll thumbs in the chrome's white instead of the platform's bars.
QString thinScrollBars()
{
    // The minimum handle size keeps the thumb large enough to grab in very long content, and the
    // zero-sized line controls remove the arrow buttons.
    return QStringLiteral("QScrollBar:vertical { width: 7px; background: transparent; margin: 2px 2px 2px 0px; }"
                          " QScrollBar:horizontal { height: 7px; background: transparent; margin: 0px 2px 2px 2px; }"
                          " QScrollBar::handle { background: %1; border-radius: 2px; min-height: 24px; min-width: 24px; }"
                          " QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; }"
                          " QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")
        .arg(corvelStyleColour(CorvelWhite::at(0.22)));
}

}  // namespace

// ---- The output view -----------------------------------------------------------------

CorvelResultsOutputView::CorvelResultsOutputView(QWidget* parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    // Has to follow setReadOnly(), which replaces the interaction flags with its own; this adds
    // selection by keyboard.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Unwrapped lines keep column-aligned program output aligned.
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setFrameShape(QFrame::NoFrame);
    setFont(CorvelChromeFonts::monospaced(10.5));
    setViewportMargins(0, 0, 0, 0);
    document()->setDocumentMargin(kOutputPadding);
    setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; color: %1; border: none; }")
                      .arg(corvelStyleColour(CorvelWhite::at(CorvelWhite::primary))) +
                  thinScrollBars());
    viewport()->setAutoFillBackground(false);
    // Puts the placeholder in place, so the document and m_shown agree from the beginning.
    setOutput(QString());
}

// Takes the whole output each time and works out the change itself. If "a\nb" is shown and
// "a\nb\nc" arrives, only "\nc" is inserted; text that does not continue the shown one replaces
// it.
void CorvelResultsOutputView::setOutput(const QString& output)
{
    const QString text = output.isEmpty() ? QStringLiteral("No output.") : output;
    if (text == m_shown) {
        return;
    }
    QScrollBar* bar = verticalScrollBar();
    // Read before the text changes, because new lines raise the maximum and the old position would
    // no longer count as the end. A view with nothing to scroll has 0 for both and counts as at
    // the end.
    const bool atEnd = bar->value() >= bar->maximum();
    if (!output.isEmpty() && !m_shown.isEmpty() && text.startsWith(m_shown)) {
        // Only the new tail is laid out.
        QTextCursor cursor(document());
        // Appending through a cursor of its own spares the reader's selection, which
        // setPlainText() would drop.
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(text.mid(m_shown.size()));
    } else {
        setPlainText(text);
    }
    // Holds the text as displayed, placeholder included, since the next call compares against the
    // document's content.
    m_shown = text;
    // Growing output is followed only by a reader who was at the end; after an append, one who
    // scrolled up keeps their place.
    if (atEnd) {
        bar->setValue(bar->maximum());
    }
}

// ---- The frame -----------------------------------------------------------------------

CorvelResultsSurfaceFrame::CorvelResultsSurfaceFrame(CorvelNativeWorkspaceModel& model, const CorvelInk& ink,
                                                     const QString& resultsTitle, QWidget* parent)
    : QWidget(parent)
    , m_model(&model)
    , m_ink(ink)
{
    // The column is kept as a member because addBelowBar() inserts into it later.
    auto* column = m_column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_bar = new CorvelLocalBar(ink, this);
    m_resultsTab = new CorvelUnderlineTabButton(resultsTitle, ink, m_bar);
    m_outputTab = new CorvelUnderlineTabButton(QStringLiteral("Raw output"), ink, m_bar);
    m_bar->addControl(m_resultsTab);
    m_bar->addControl(m_outputTab);
    // The stretching space pushes everything added afterwards to the right end of the bar, which
    // is what addTrailing() relies on. Its minimum width keeps a gap when the bar is narrow.
    auto* space = new QWidget(m_bar);
    space->setMinimumWidth(8);
    m_bar->addControl(space, 1);
    connect(m_resultsTab, &QAbstractButton::clicked, this, [this] { setShowOutput(false); });
    connect(m_outputTab, &QAbstractButton::clicked, this, [this] { setShowOutput(true); });
    column->addWidget(m_bar);

    auto* content = new QWidget(this);
    m_pages = new QStackedLayout(content);
    m_pages->setContentsMargins(0, 0, 0, 0);
    column->addWidget(content, 1);

    // Pages are created without a parent and get one when they join the stack. The first one added
    // becomes current, so the output page shows until refresh() chooses.
    m_output = new CorvelResultsOutputView;
    m_outputPage = m_output;
    addPage(m_outputPage);
    m_empty = new CorvelActionEmptyState;
    addPage(m_empty);
}

// Clicking the tab that is already active does nothing. The tabs' selected look is left to
// refresh(), which the constructor does not call because the subclass is not built yet at that
// point.
void CorvelResultsSurfaceFrame::setShowOutput(bool showOutput)
{
    if (showOutput == m_showOutput) {
        return;
    }
    m_showOutput = showOutput;
    refresh();
}

QWidget* CorvelResultsSurfaceFrame::currentPage() const
{
    return m_pages->currentWidget();
}

void CorvelResultsSurfaceFrame::addBelowBar(QWidget* row)
{
    row->setParent(this);
    // Position 1 is right below the bar, so a second row added this way lands above the first.
    m_column->insertWidget(1, row);
}

void CorvelResultsSurfaceFrame::addTrailing(QWidget* control)
{
    control->setParent(m_bar);
    m_bar->addControl(control);
}

// The button belongs to the bar but has no place in its layout until it goes through
// addTrailing().
QPushButton* CorvelResultsSurfaceFrame::makeButton(const QString& title, bool prominent)
{
    auto* button = new QPushButton(title, m_bar);
    button->setFont(CorvelChromeFonts::system(10.5, QFont::Medium));
    // A click leaves the keyboard focus where it was.
    button->setFocusPolicy(Qt::NoFocus);
    const QString disabled = corvelStyleColour(CorvelWhite::at(CorvelWhite::tertiary));
    if (prominent) {
        button->setStyleSheet(
            QStringLiteral("QPushButton { color: white; background: %1; border: 1px solid %1; border-radius: 5px;"
                           " padding: 1px 9px; }"
                           " QPushButton:disabled { color: %2; background: %3; border-color: %3; }")
                .arg(corvelStyleColour(m_ink.palette.blue), disabled,
                     corvelStyleColour(corvelFaded(m_ink.palette.blue, 0.35))));
    } else {
        button->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 5px;"
                           " padding: 1px 8px; }"
                           " QPushButton:hover { background: %4; }"
                           " QPushButton:disabled { color: %5; }")
                .arg(corvelStyleColour(CorvelWhite::at(CorvelWhite::primary)), corvelStyleColour(CorvelWhite::at(0.08)),
                     corvelStyleColour(CorvelWhite::at(CorvelWhite::divider)), corvelStyleColour(CorvelWhite::at(0.14)),
                     disabled));
    }
    return button;
}

// With a live output view the indicator sits at the top left and the output fills the rest;
// without one the indicator is centred. The page takes over the view through its layout.
// m_runningPage and m_runningLabel point to the latest page built, so call this once per surface.
QWidget* CorvelResultsSurfaceFrame::makeRunningPage(const QString& label, CorvelResultsOutputView* liveOutput)
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* indicator = new QWidget(page);
    auto* row = new QHBoxLayout(indicator);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(7);
    row->addWidget(new CorvelSpinner(indicator), 0, Qt::AlignVCenter);
    m_runningLabel = makeLabel(label, 10.5, CorvelWhite::at(CorvelWhite::secondary), indicator);
    row->addWidget(m_runningLabel, 0, Qt::AlignVCenter);
    if (liveOutput) {
        row->addStretch(1);
        column->addWidget(indicator);
        column->addWidget(liveOutput, 1);
    } else {
        column->addStretch(1);
        column->addWidget(indicator, 0, Qt::AlignHCenter);
        column->addStretch(1);
    }
    m_runningPage = page;
    addPage(page);
    return page;
}

// The card stays without content until showSetup() fills it for a particular need.
QWidget* CorvelResultsSurfaceFrame::makeSetupPage(const QString& title)
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);
    m_setupTitle = makeLabel(title, 12, CorvelWhite::at(CorvelWhite::primary), page, QFont::DemiBold);
    column->addWidget(m_setupTitle);
    m_setupCard = new CorvelRecoveryCard(page);
    column->addWidget(m_setupCard);
    column->addStretch(1);
    m_setupPage = page;
    addPage(page);
    return page;
}

// The list has no parent yet and owns neither the model nor the delegate: the caller puts it into
// a layout and keeps the other two alive.
QListView* CorvelResultsSurfaceFrame::makeList(QAbstractItemModel* rows, QAbstractItemDelegate* delegate, int spacing,
                                               int padding)
{
    auto* list = new QListView;
    list->setModel(rows);
    list->setItemDelegate(delegate);
    // Every row is as high as the first: the view lays out only what it shows.
    list->setUniformItemSizes(true);
    list->setFrameShape(QFrame::NoFrame);
    // Rows cannot be selected, but the view still emits its click and double-click signals, which
    // is how a row is opened.
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Content wider than the view is cut off rather than scrolled, so delegates have to fit their
    // text into the row.
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setFocusPolicy(Qt::NoFocus);
    list->setMouseTracking(true);
    list->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; padding: %1px 0px; }"
                                       "QListView::item { margin-bottom: %2px; }")
                            .arg(padding)
                            .arg(spacing) +
                        thinScrollBars());
    list->viewport()->setAutoFillBackground(false);
    return list;
}

void CorvelResultsSurfaceFrame::addPage(QWidget* page)
{
    m_pages->addWidget(page);
}

// The page must have gone through addPage() before; for an unknown widget Qt only prints a warning
// and the current page stays.
void CorvelResultsSurfaceFrame::showPage(QWidget* page)
{
    if (m_pages->currentWidget() != page) {
        m_pages->setCurrentWidget(page);
    }
}

void CorvelResultsSurfaceFrame::showEmptyState(const QString& message, const QString& actionTitle,
                                               std::function<void()> run, const std::optional<QString>& footnote)
{
    // One action; keeping its id keeps its row in place.
    static const QUuid actionID = QUuid::createUuid();
    // The whole content is set anew each time, so the message, the action and the footnote can
    // differ from one call to the next.
    m_empty->setContent(m_ink, message, {CorvelActionEmptyState::Action{actionID, actionTitle, std::nullopt, std::move(run)}},
                        footnote);
    showPage(m_empty);
}

// Needs makeSetupPage() to have run, as the card and the page are created there. The actions are
// asked for on every call, so they match the need being shown.
void CorvelResultsSurfaceFrame::showSetup(const CorvelProjectNeed& need)
{
    m_setupCard->setContent(m_ink, need, m_model->needs().actions(need));
    showPage(m_setupPage);
}

QLabel* CorvelResultsSurfaceFrame::makeLabel(const QString& text, qreal points, const QColor& colour, QWidget* parent,
                                             QFont::Weight weight)
{
    auto* label = new QLabel(text, parent);
    label->setFont(CorvelChromeFonts::system(points, weight));
    // Without this, Qt would guess the format, and text that looks like markup could be rendered
    // instead of shown as written.
    label->setTextFormat(Qt::PlainText);
    setLabelColour(label, colour);
    return label;
}

// Replaces the label's entire style sheet, so repeated calls do not pile up, but any other style
// set on the label is lost.
void CorvelResultsSurfaceFrame::setLabelColour(QLabel* label, const QColor& colour)
{
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(corvelStyleColour(colour)));
}

#include "moc_CorvelResultsSurfaceFrame.cpp"
