/*
 * Draws the output of a window's runs and the controls for a running one, on two stacked pages: an
 * empty state, and an output page built on first need. Signals of the model and the run controller
 * lead to `scheduleRefresh`, whose timer calls `refresh`; that reads the controller's state, picks
 * the page, updates text, recovery card and running section, and then decides whether to scroll.
 * User input goes straight to the controller and comes back through its state. `m_lines` must
 * match the text document block for block, as the in-place update uses line indexes as block
 * numbers.
 */
#include "CorvelRunSurface.h"

#include "CorvelActionEmptyState.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelProjectNeeds.h"
#include "CorvelRecoveryCard.h"
#include "CorvelRunController.h"
#include "CorvelWorkspacePackageEnvironment.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace {

const QColor kPromptGreen = QColor::fromRgb(74, 222, 128);
const QColor kErrorRed = QColor::fromRgb(229, 115, 90);
const QColor kStopRed = QColor::fromRgb(255, 95, 87);
const QColor kSecondary = QColor::fromRgbF(1, 1, 1, 0.5);
const QColor kStandard = QColor::fromRgbF(1, 1, 1, 0.88);
const QColor kSeparator = QColor::fromRgbF(1, 1, 1, 0.085);
// While a run streams the surface redraws at most this often.
constexpr int kStreamingRefreshMilliseconds = 33;

// A 1 pt line over the top edge of the running section's rows.
class SeparatedRow : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QWidget::paintEvent(event);
        QPainter painter(this);
        painter.fillRect(QRect(0, 0, width(), 1), kSeparator);
    }
};

// The running indicator: a 6 × 6 pt dot fading between full and a quarter.
class RunIndicator : public QWidget {
public:
    explicit RunIndicator(QWidget* parent) : QWidget(parent)
    {
        setFixedSize(6, 6);
        setAccessibleName(QString());
    }
    void setOpacity(double opacity)
    {
        // Called for each step of the fade, so it only stores the value and asks for a repaint.
        m_opacity = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(m_opacity);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kPromptGreen);
        painter.drawEllipse(rect());
    }

private:
    double m_opacity = 1.0;
};

// The input row and the running bar are never shown together, so each gets a Stop of its own.
// `parent` is also the connection's context: the callback goes when the row does.
QPushButton* makeStopButton(QWidget* parent, const std::function<void()>& stop)
{
    auto* button = new QPushButton(QIcon::fromTheme(QStringLiteral("media-playback-stop")), QStringLiteral("Stop"), parent);
    button->setFlat(true);
    button->setToolTip(QStringLiteral("Stop the running Python process"));
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 0 4px; }").arg(corvelStyleColour(kStopRed)));
    button->setCursor(Qt::PointingHandCursor);
    QObject::connect(button, &QPushButton::clicked, parent, stop);
    return button;
}

}  // namespace

CorvelRunSurface::CorvelRunSurface(CorvelNativeWorkspaceModel* model, const CorvelInk& ink, QWidget* parent)
    : QWidget(parent), m_model(model), m_ink(ink)
{
    setObjectName(QStringLiteral("CorvelRunSurface"));
    setAttribute(Qt::WA_StyledBackground, true);

    m_pages = new QStackedLayout(this);
    m_emptyState = new CorvelActionEmptyState(this);
    // The first widget added becomes the current page, so the surface starts on the empty state.
    m_pages->addWidget(m_emptyState);
    // Only the surface itself is styled here, as the output view does not exist yet;
    // `buildOutputPage` styles that one when it makes it.
    applyCanvas();

    m_refreshTimer = new QTimer(this);
    // Single shot, so that a burst of signals ends in one `refresh`.
    m_refreshTimer->setSingleShot(true);
    connect(m_refreshTimer, &QTimer::timeout, this, &CorvelRunSurface::refresh);
    if (m_model) {
        for (auto signal : {&CorvelNativeWorkspaceModel::documentsChanged, &CorvelNativeWorkspaceModel::helperChanged, &CorvelNativeWorkspaceModel::projectChanged}) {
            connect(m_model, signal, this, &CorvelRunSurface::scheduleRefresh);
        }
        CorvelWorkspacePackageEnvironment::watch(*m_model, this, [this] { scheduleRefresh(); });
        connect(&m_model->runs(), &CorvelRunController::changed, this, &CorvelRunSurface::scheduleRefresh);
    }
    // The first fill is direct, without waiting for a signal or the timer.
    refresh();
}

// Creates the parts of the output page once; later calls return at the guard, so `refresh` and the
// accessors can call it each time. Readers such as `runningText` take a null part to mean that the
// page is not built yet.
void CorvelRunSurface::buildOutputPage()
{
    // Made when there is output to show (or a caller asks for its parts): a
    // window opens with no output, and the page's styled parts would hold
    // its first frame back.
    if (m_outputPage) {
        return;
    }
    const CorvelInk& ink = m_ink;
    m_outputPage = new QWidget(this);
    auto* page = new QVBoxLayout(m_outputPage);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    m_output = new QPlainTextEdit(m_outputPage);
    m_output->setReadOnly(true);
    m_output->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_output->setFrameShape(QFrame::NoFrame);
    m_output->setFont(outputFont());
    m_output->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_output->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The style sheet's padding of 8 and 11 px makes the margin instead, in line with the 11 px of
    // the rows below.
    m_output->document()->setDocumentMargin(0);
    // Nothing here is undone, and a record of every change would grow for as
    // long as a run streams.
    m_output->setUndoRedoEnabled(false);
    applyOutputCanvas();
    page->addWidget(m_output, 1);

    m_recovery = new CorvelRecoveryCard(m_outputPage);
    auto* recoveryHolder = new QWidget(m_outputPage);
    auto* recoveryLayout = new QVBoxLayout(recoveryHolder);
    recoveryLayout->setContentsMargins(11, 6, 11, 8);
    recoveryLayout->addWidget(m_recovery);
    // The holder carries the margins, so hiding it, rather than the card alone, leaves no empty
    // strip on the page.
    recoveryHolder->setVisible(false);
    page->addWidget(recoveryHolder);

    m_notice = new QLabel(m_outputPage);
    m_notice->setWordWrap(true);
    m_notice->setTextFormat(Qt::PlainText);
    m_notice->setFont(outputFont());
    m_notice->setContentsMargins(11, 8, 11, 8);
    m_notice->setStyleSheet(QStringLiteral("color: %1;").arg(corvelStyleColour(kSecondary)));
    m_notice->setVisible(false);
    page->addWidget(m_notice);

    const auto stop = [this] {
        if (m_model) {
            // Stop is started and not awaited; the rows then follow the run state as `changed`
            // reports it.
            m_model->runs().stopRun();
        }
    };

    // The input row of a pending prompt.
    m_inputRow = new SeparatedRow(m_outputPage);
    m_inputRow->setFixedHeight(32);
    auto* input = new QHBoxLayout(m_inputRow);
    input->setContentsMargins(11, 0, 11, 0);
    input->setSpacing(8);
    m_prompt = new QLabel(m_inputRow);
    // The prompt is the program's own text: as plain text a `<b>` in it is shown and not taken for
    // markup.
    m_prompt->setTextFormat(Qt::PlainText);
    m_prompt->setFont(outputFont());
    m_prompt->setStyleSheet(QStringLiteral("color: %1;").arg(corvelStyleColour(ink.palette.gold)));
    m_prompt->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    input->addWidget(m_prompt);
    m_inputField = new QLineEdit(m_inputRow);
    m_inputField->setPlaceholderText(QStringLiteral("Enter input"));
    m_inputField->setFont(outputFont());
    m_inputField->setMinimumWidth(100);
    m_inputField->setFixedHeight(22);
    m_inputField->setFrame(false);
    m_inputField->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border-radius: 5px; padding: 0 7px; color: %2; }")
                                    .arg(corvelStyleColour(ink.palette.panel), corvelStyleColour(kStandard)));
    input->addWidget(m_inputField, 1);
    auto* send = new QPushButton(QStringLiteral("Send"), m_inputRow);
    send->setFlat(true);
    send->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 0 4px; }").arg(corvelStyleColour(ink.palette.blue)));
    input->addWidget(send);
    input->addWidget(makeStopButton(m_inputRow, stop));
    const auto submit = [this] {
        if (m_model) {
            // The field's text goes into the state first, since `submitRunInput` is passed no
            // text.
            m_model->runs().setRunInput(m_inputField->text());
            m_model->runs().submitRunInput();
        }
    };
    connect(m_inputField, &QLineEdit::returnPressed, this, submit);
    connect(send, &QPushButton::clicked, this, submit);
    // `textEdited` fires for the user's typing and not for `setText`, so a refresh that writes the
    // state into the field does not send it back again.
    connect(m_inputField, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_model) {
            m_model->runs().setRunInput(text);
        }
    });
    m_inputRow->setVisible(false);
    page->addWidget(m_inputRow);

    // The running bar.
    m_runningBar = new SeparatedRow(m_outputPage);
    m_runningBar->setFixedHeight(21);
    auto* bar = new QHBoxLayout(m_runningBar);
    bar->setContentsMargins(11, 0, 11, 0);
    bar->setSpacing(6);
    auto* indicator = new RunIndicator(m_runningBar);
    m_indicator = indicator;
    bar->addWidget(indicator);
    m_runningLabel = new QLabel(m_runningBar);
    m_runningLabel->setTextFormat(Qt::PlainText);
    m_runningLabel->setFont(outputFont());
    m_runningLabel->setStyleSheet(QStringLiteral("color: %1;").arg(corvelStyleColour(kSecondary)));
    bar->addWidget(m_runningLabel);
    bar->addStretch(1);
    bar->addWidget(makeStopButton(m_runningBar, stop));
    m_runningBar->setVisible(false);
    page->addWidget(m_runningBar);

    // One leg takes 700 ms from full to a quarter; with the leg back a whole pulse lasts 1.4 s.
    m_fade = new QVariantAnimation(this);
    m_fade->setStartValue(1.0);
    m_fade->setEndValue(0.25);
    m_fade->setDuration(700);
    m_fade->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_fade, &QVariantAnimation::valueChanged, this,
            [indicator](const QVariant& value) { indicator->setOpacity(value.toDouble()); });
    // Autoreverse: each leg ends by starting the other.
    connect(m_fade, &QVariantAnimation::finished, this, [this] {
        // Seen from the surface, the bar also counts as hidden while the empty state is the
        // current page, so in either case the pulse ends with its current leg.
        if (!m_runningBar->isVisibleTo(this)) {
            return;
        }
        m_fade->setDirection(m_fade->direction() == QAbstractAnimation::Forward ? QAbstractAnimation::Backward
                                                                                 : QAbstractAnimation::Forward);
        m_fade->start();
    });

    // Adding a page does not switch to it; `refresh` does that.
    m_pages->addWidget(m_outputPage);
}

// Lets the const accessors build the page on demand, which is why the const is cast away. It does
// not change which page is shown.
CorvelRunSurface& CorvelRunSurface::withOutputPage() const
{
    auto* self = const_cast<CorvelRunSurface*>(this);
    self->buildOutputPage();
    return *self;
}

QPlainTextEdit* CorvelRunSurface::outputView() const
{
    return withOutputPage().m_output;
}

QLineEdit* CorvelRunSurface::inputField() const
{
    return withOutputPage().m_inputField;
}

QFont CorvelRunSurface::outputFont() const
{
    // The desktop's monospace font.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(10.5);
    return font;
}

QColor CorvelRunSurface::colour(CorvelRunLine::Kind kind)
{
    switch (kind) {
    case CorvelRunLine::Kind::prompt:
        return kPromptGreen;
    case CorvelRunLine::Kind::error:
        return kErrorRed;
    case CorvelRunLine::Kind::secondary:
        return kSecondary;
    case CorvelRunLine::Kind::standard:
        return kStandard;
    }
    // Reached only by a value outside the enumeration.
    return kStandard;
}

QKeySequence CorvelRunSurface::runShortcut()
{
    return QKeySequence(Qt::CTRL | Qt::Key_R);
}

// Starts, keeps or restarts the one timer. While a run streams, a pending refresh is kept: of
// changes at 5, 10 and 20 ms the first sets the timer, and all three are drawn at about 38 ms.
// Restarting it each time would put the redraw off for as long as output keeps coming. Once the
// run has ended, a pending wait of 33 ms is replaced by 0, and a pending 0 is left alone.
void CorvelRunSurface::scheduleRefresh()
{
    const bool streaming = m_model && m_model->runs().state().isRunning;
    // A streaming run's output is shown at most every so often; its end is
    // shown at once, not when the refresh it scheduled last comes due.
    if (m_refreshTimer->isActive() && (streaming || m_refreshTimer->interval() == 0)) {
        return;
    }
    m_refreshTimer->start(streaming ? kStreamingRefreshMilliseconds : 0);
}

bool CorvelRunSurface::showsEmptyState() const
{
    return m_pages->currentWidget() == m_emptyState;
}

bool CorvelRunSurface::showsInputRow() const
{
    // `isVisibleTo` the page gives the row's own flag even while the window is hidden. The page is
    // checked first because a switch to the empty state leaves that flag as it was, and because
    // the row does not exist until the output page is built.
    return !showsEmptyState() && m_inputRow->isVisibleTo(m_outputPage);
}

bool CorvelRunSurface::showsRunningBar() const
{
    return !showsEmptyState() && m_runningBar->isVisibleTo(m_outputPage);
}

CorvelRecoveryCard* CorvelRunSurface::recoveryCard() const
{
    // Visibility is read from the card's parent, the holder, since `refreshOutput` shows and hides
    // that and not the card.
    return !showsEmptyState() && m_recovery->parentWidget()->isVisibleTo(m_outputPage) ? m_recovery : nullptr;
}

QString CorvelRunSurface::runningText() const
{
    return m_runningLabel ? m_runningLabel->text() : QString();
}

QString CorvelRunSurface::promptText() const
{
    // The tool tip holds the whole prompt; the label's own text may be elided.
    return m_prompt ? m_prompt->toolTip() : QString();
}

bool CorvelRunSurface::hasPendingRefresh() const
{
    return m_refreshTimer->isActive();
}

QString CorvelRunSurface::noticeText() const
{
    return m_notice && m_notice->isVisibleTo(m_outputPage) ? m_notice->text() : QString();
}

void CorvelRunSurface::setInk(const CorvelInk& ink)
{
    // Stored before anything is redrawn, as both the canvas and the refreshed parts take the ink
    // from `m_ink`.
    m_ink = ink;
    applyCanvas();
    // The empty state and the recovery card take the ink when they are filled.
    refresh();
}

void CorvelRunSurface::applyCanvas()
{
    // The selector matches the object name set in the constructor and keeps this background off
    // the child widgets.
    setStyleSheet(QStringLiteral("#CorvelRunSurface { background: %1; }").arg(corvelStyleColour(m_ink.palette.canvas)));
    if (m_output) {
        applyOutputCanvas();
    }
}

void CorvelRunSurface::applyOutputCanvas()
{
    m_output->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; padding: 8px 11px; }")
                                .arg(corvelStyleColour(m_ink.palette.canvas), corvelStyleColour(kStandard)));
}

// Brings the surface in line with the controller's state. The order is fixed: text and rows first,
// then the scroll decision, which compares the state with what the last call remembered, and the
// new values to remember at the end. Stored any earlier, they would make the comparisons come out
// equal and the view would not follow.
void CorvelRunSurface::refresh()
{
    if (!m_model) {
        return;
    }
    const CorvelWorkspaceRunState& run = m_model->runs().state();
    // A run that has printed nothing yet still gets the output page, for its running bar; if it
    // ends without output the empty state comes back.
    if (run.output.isEmpty() && !run.isRunning) {
        m_pages->setCurrentWidget(m_emptyState);
        refreshEmptyState();
        // The next output then counts as first shown and scrolls to the end, whatever the
        // remembered values say.
        m_outputShown = false;
        m_lastRunning = false;
        return;
    }
    const bool firstShown = !m_outputShown;
    m_outputShown = true;
    buildOutputPage();
    m_pages->setCurrentWidget(m_outputPage);
    refreshOutput();
    refreshRunningSection();

    const qint64 segmentTail = run.runSegments.isEmpty() ? -1 : run.runSegments.last().id;
    // The last id tells of new lines when the count stands still: a list cut to 2000 segments that
    // takes 10 more still has 2000, but its last id is 10 higher. A line that only grew shows in
    // the output text.
    const bool outputChanged = run.output != m_lastOutput || run.runSegments.size() != m_lastSegmentCount ||
                               segmentTail != m_lastSegmentTail;
    // From 2000 segments on the view no longer follows each change; a first showing, the end of a
    // run and a new scroll token still move it.
    const bool following = run.runSegments.size() < CorvelRunController::runSegmentLimit;
    const bool ended = m_lastRunning && !run.isRunning;
    const bool tokenChanged = run.scrollOutputToken != m_lastScrollToken;
    if (firstShown || (outputChanged && following) || ended || tokenChanged) {
        scrollToEnd();
    }
    m_lastOutput = run.output;
    m_lastSegmentCount = run.runSegments.size();
    m_lastSegmentTail = segmentTail;
    m_lastRunning = run.isRunning;
    m_lastScrollToken = run.scrollOutputToken;
}

void CorvelRunSurface::refreshEmptyState()
{
    const QString name = m_model->selectedFileDisplayName();
    if (m_model->selectedFileIsPython()) {
        CorvelActionEmptyState::Action action;
        action.id = QUuid::createUuid();
        action.title = QStringLiteral("Run ") + name;
        action.shortcut = runShortcut().toString(QKeySequence::NativeText);
        // The action outlives this call, so it holds the model through a `QPointer` and does
        // nothing once the model is gone.
        QPointer<CorvelNativeWorkspaceModel> model = m_model;
        action.run = [model] {
            if (model) {
                model->runs().runSelectedFile();
            }
        };
        m_emptyState->setContent(m_ink, QStringLiteral("No output yet. Run ") + name + QStringLiteral(" to see it here."),
                                 {action}, std::nullopt);
        return;
    }
    // Without a selected file there is no name to mention, so no footnote either.
    const std::optional<QString> footnote = m_model->selectedFileURL()
                                                ? std::optional<QString>(name + QStringLiteral(" is not a Python file."))
                                                : std::nullopt;
    m_emptyState->setContent(m_ink, QStringLiteral("Run shows the output of a Python file. Select one to run it."), {},
                             footnote);
}

namespace {

// Each line is one block of the shown text: characters the text document
// takes for the end of a block (a progress line's carriage returns,
// paragraph separators) break the line within its row instead, and the
// document's frame markers are replaced.
QString blockText(const QString& text)
{
    const auto endsBlock = [](QChar c) {
        return c == u'\r' || c == QChar::ParagraphSeparator || c == QChar(0xFDD0) || c == QChar(0xFDD1);
    };
    if (std::none_of(text.begin(), text.end(), endsBlock)) {
        return text;
    }
    QString shown = text;
    // One character replaces one, so lengths and positions are the same in a line and in its
    // block; `updateLinesInPlace` counts on it. `10%\r20%` becomes one block with two rows.
    for (QChar& c : shown) {
        if (c == u'\r' || c == QChar::ParagraphSeparator) {
            c = QChar::LineSeparator;
        } else if (endsBlock(c)) {
            c = QChar::ReplacementCharacter;
        }
    }
    return shown;
}

// An empty line keeps the height of a row.
QString shownText(const CorvelRunLine& line)
{
    return line.text.isEmpty() ? QStringLiteral(" ") : blockText(line.text);
}

QTextCharFormat lineFormat(CorvelRunLine::Kind kind)
{
    QTextCharFormat format;
    format.setForeground(CorvelRunSurface::colour(kind));
    return format;
}

QTextCharFormat lineFormat(const CorvelRunLine& line)
{
    return lineFormat(line.kind);
}

// Inserts lines [from, to) of `lines` at the cursor, each in a block of its
// own: the first in the cursor's block unless `newBlockFirst`. Neighbouring
// lines of one kind go in as one text, which the document splits at its line
// feeds far faster than it takes them block by block.
void insertLines(QTextCursor& cursor, const QList<CorvelRunLine>& lines, qsizetype from, qsizetype to,
                 bool newBlockFirst)
{
    QString text;
    for (qsizetype index = from; index < to;) {
        // Each turn of the outer loop takes one stretch of equal kind. For standard `a` and `b`
        // and error `c` it inserts `a\nb`, then `\nc` in the error colour; each line feed opens a
        // block.
        const CorvelRunLine::Kind kind = lines.at(index).kind;
        text.clear();
        for (; index < to && lines.at(index).kind == kind; ++index) {
            if (index > from || newBlockFirst) {
                text += u'\n';
            }
            text += shownText(lines.at(index));
        }
        cursor.insertText(text, lineFormat(kind));
    }
}

// The end of a block, before its line break.
int blockEnd(const QTextBlock& block)
{
    // The length counts the break too: a block at 10 holding `abc` has length 4 and ends at 13.
    return block.position() + block.length() - 1;
}

}  // namespace

bool CorvelRunSurface::updateLinesInPlace(const QList<CorvelRunLine>& lines)
{
    // The lines kept are a run of the old ones: the oldest may have been cut
    // off (and the marker line of dropped output appear), the last may have
    // grown, and new ones may follow.
    const qsizetype oldMarker = !m_lines.isEmpty() && m_lines.first().id == -1 ? 1 : 0;
    const qsizetype newMarker = !lines.isEmpty() && lines.first().id == -1 ? 1 : 0;
    // Nothing at all, or a marker alone, leaves no line to match against the old ones.
    if (lines.size() <= newMarker) {
        return false;
    }
    const CorvelRunLine& firstKept = lines.at(newMarker);
    qsizetype from = -1;
    for (qsizetype index = oldMarker; index < m_lines.size(); ++index) {
        if (m_lines.at(index).id == firstKept.id) {
            from = index;
            break;
        }
    }
    if (from < 0) {
        return false;
    }
    qsizetype common = 0;
    // Whole lines are compared, so a changed text or kind ends the stretch even under the same id.
    while (from + common < m_lines.size() && newMarker + common < lines.size() &&
           m_lines.at(from + common) == lines.at(newMarker + common)) {
        ++common;
    }
    // The last old line may be an open one that grew.
    const qsizetype next = newMarker + common;
    // `Load` grows into `Loading` by inserting `ing`. An empty old line is left out because it is
    // shown as a space, which would stay in front of the new text. The kind must match because the
    // text already shown keeps its colour.
    const bool grows = from + common == m_lines.size() - 1 && next < lines.size() &&
                       m_lines.last().id == lines.at(next).id && m_lines.last().kind == lines.at(next).kind &&
                       !m_lines.last().text.isEmpty() && lines.at(next).text.startsWith(m_lines.last().text);
    const qsizetype kept = common + (grows ? 1 : 0);
    if (kept == 0) {
        return false;
    }

    QTextDocument* document = m_output->document();
    // What the user selected, moved with the text it covers.
    const QTextCursor view = m_output->textCursor();
    // Both positions belong to the old text: `frontEnd` is where the first kept line begins,
    // `tailStart` where the last kept one ends, before its break.
    const int frontEnd = document->findBlockByNumber(int(from)).position();
    const int tailStart = blockEnd(document->findBlockByNumber(int(from + kept - 1)));
    const QString marker = newMarker ? shownText(lines.first()) : QString();
    const int newFront = newMarker ? int(marker.size()) + 1 : 0;
    // Pulls a position into the kept text, then shifts it by what goes and what comes in front.
    // With `frontEnd` 20 and a marker of 30 characters plus its break, 25 becomes 5 + 31 = 36. A
    // selection that reaches into removed text shrinks to the nearer edge.
    const auto moved = [&](int position) {
        return std::clamp(position, frontEnd, tailStart) - frontEnd + newFront;
    };
    const int anchor = moved(view.anchor());
    const int position = moved(view.position());

    QTextCursor cursor(document);
    // All steps share one edit block, so the document is laid out for the finished text and not
    // for each step.
    cursor.beginEditBlock();
    // The end first, so that the positions of the front still hold.
    cursor.setPosition(tailStart);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    if (grows) {
        cursor.insertText(blockText(lines.at(next).text.mid(m_lines.last().text.size())), lineFormat(lines.at(next)));
    }
    // The cursor stands at the end of the last kept line, so the first new one needs a line feed
    // before it.
    insertLines(cursor, lines, newMarker + kept, lines.size(), true);
    // The range takes in the break before the first kept line, whose block thereby becomes the
    // first. An old marker goes with it and is put in afresh below.
    if (frontEnd > 0) {
        cursor.setPosition(0);
        cursor.setPosition(frontEnd, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    if (newMarker) {
        cursor.setPosition(0);
        cursor.insertText(marker, lineFormat(lines.first()));
        cursor.insertBlock();
    }
    cursor.endEditBlock();

    QTextCursor restored(document);
    // The anchor is set first and the position moved away from it, so a selection made backwards
    // stays backwards.
    restored.setPosition(anchor);
    restored.setPosition(position, QTextCursor::KeepAnchor);
    m_output->setTextCursor(restored);
    return true;
}

void CorvelRunSurface::rebuildLines(const QList<CorvelRunLine>& lines)
{
    // Emptied at once rather than block by block.
    m_output->document()->clear();
    QTextCursor cursor(m_output->document());
    cursor.beginEditBlock();
    // A cleared document still has one empty block, which takes the first line, so no line feed
    // leads. The selection is lost on this path.
    insertLines(cursor, lines, 0, lines.size(), false);
    cursor.endEditBlock();
}

void CorvelRunSurface::refreshOutput()
{
    const CorvelWorkspaceRunState& run = m_model->runs().state();
    m_output->setLineWrapMode(run.softWrapRunOutput ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    m_output->setHorizontalScrollBarPolicy(run.softWrapRunOutput ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
    // The duration is held back during a run, so no finish line with an earlier run's time appears
    // under streaming output.
    QList<CorvelRunLine> lines = CorvelRunLine::lines(
        run.runSegments, run.output, run.isRunning ? std::nullopt : run.lastRunDuration);
    if (lines != m_lines) {
        // Streaming output only adds to what is shown: the text is changed
        // where it changed, so a selection and the view stay where they are.
        QScrollBar* vertical = m_output->verticalScrollBar();
        QScrollBar* horizontal = m_output->horizontalScrollBar();
        const int top = vertical->value();
        const int left = horizontal->value();
        if (!updateLinesInPlace(lines)) {
            rebuildLines(lines);
        }
        // Replaced only now, as `updateLinesInPlace` compares the new lines with the old ones.
        m_lines = std::move(lines);
        // Changing the text and the cursor can move both bars, so their values are put back;
        // `refresh` may still scroll to the end afterwards.
        vertical->setValue(top);
        horizontal->setValue(left);
    }
    QWidget* holder = m_recovery->parentWidget();
    std::optional<CorvelProjectNeed> need;
    // During a run `need` stays empty, so the output is not examined while it streams and a card
    // from before is hidden.
    if (!run.isRunning) {
        need = m_model->needs().projectNeed(CorvelExecutionSubject{CorvelExecutionSubject::Tool::activeRunConfiguration},
                                            run.output);
    }
    if (need) {
        m_recovery->setContent(m_ink, *need, m_model->needs().actions(*need));
    }
    holder->setVisible(need.has_value());
}

// Shows at most one of the input row and the running bar: the row while a prompt can be answered,
// the bar for the rest of the run, and neither once the run has ended.
void CorvelRunSurface::refreshRunningSection()
{
    const CorvelWorkspaceRunState& run = m_model->runs().state();
    m_notice->setVisible(run.isRunning && run.runPermissionNotice.has_value());
    m_notice->setText(run.runPermissionNotice.value_or(QString()));

    // While a Stop is under way the prompt is no longer answered.
    const bool prompting = run.isRunning && !run.isStopping && run.runInputPrompt.has_value();
    m_inputRow->setVisible(prompting);
    if (prompting) {
        const QString prompt = *run.runInputPrompt;
        m_prompt->setToolTip(prompt);
        // The prompt gets half the surface's width but at least 60 px: a width of 400 gives 200, a
        // width of 100 gives 60.
        m_prompt->setText(m_prompt->fontMetrics().elidedText(prompt, Qt::ElideMiddle, qMax(60, width() / 2)));
        // Setting the same text again would send the caret to the end while the user edits in the
        // middle.
        if (m_inputField->text() != run.runInput) {
            m_inputField->setText(run.runInput);
        }
        if (m_lastPrompt != run.runInputPrompt) {
            // A new prompt moves the caret into the field.
            m_inputField->setFocus(Qt::OtherFocusReason);
        }
    }
    // Forgotten when no prompt is open, so the same question asked again later takes the focus
    // again.
    m_lastPrompt = prompting ? run.runInputPrompt : std::nullopt;

    const bool runningBar = run.isRunning && !prompting;
    const QString name = run.runningFileName.value_or(m_model->selectedFileDisplayName());
    // A stopped script may sit in a call that only ends when it returns: the
    // bar says it is being stopped until it has really ended.
    const QString text = run.isStopping ? QStringLiteral("Stopping ") + name + QStringLiteral("…")
                                        : QStringLiteral("Running ") + name;
    m_runningLabel->setText(text);
    m_runningBar->setAccessibleName(text);
    // Read before `setVisible` changes it. Only the step from hidden to shown starts the fade:
    // setting the direction at each refresh would disturb a pulse under way.
    const bool wasShown = m_runningBar->isVisibleTo(m_outputPage);
    m_runningBar->setVisible(runningBar);
    if (runningBar && !wasShown) {
        m_fade->setDirection(QAbstractAnimation::Forward);
        m_fade->start();
    } else if (!runningBar) {
        m_fade->stop();
    }
}

void CorvelRunSurface::scrollToEnd()
{
    QScrollBar* vertical = m_output->verticalScrollBar();
    vertical->setValue(vertical->maximum());
    // Back to the left edge, so that the beginnings of the last lines are in view.
    m_output->horizontalScrollBar()->setValue(0);
}

#include "moc_CorvelRunSurface.cpp"
