/*
 * Shows project diagnostics and the other analysis states by recomputing everything in one place,
 * refresh. It reads the workspace model, groups the diagnostics by file, lets the rules choose a
 * state, then fills that state's page and brings it to the front. The list works on its own copy
 * of the files plus a flat row table, and painting, hit testing and tooltips share the same row
 * geometry. A press travels from the list as a signal to the surface, which changes the collapsed
 * set or the selection and calls refresh again. Starting an analysis goes to the model, whose
 * change signals lead back to refresh.
 */
#include "CorvelProblemsSurface.h"

#include "CorvelActionEmptyState.h"
#include "CorvelFileTypeSymbol.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelProjectNeeds.h"
#include "CorvelProjectStore.h"
#include "CorvelRecoveryCard.h"
#include "CorvelSpinner.h"
#include "CorvelSymbols.h"
#include "CorvelThemeManager.h"
#include "CorvelThemedScrollView.h"
#include "CorvelWorkspaceFileAnalysis.h"
#include "CorvelWorkspacePackageEnvironment.h"
#include "CorvelWorkspaceViewFactories.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedLayout>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>

using namespace CorvelProblemsSurfaceRules;

namespace {

// Makes a label whose text is taken literally: with QLabel's automatic format, an analysis error
// or project name containing tags could be rendered as rich text. The colour goes into the label's
// own palette, on top of what it already holds.
QLabel* makeLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    label->setPalette(palette);
    return label;
}

// The column of the failed and not-ready states, at the top left.
QVBoxLayout* messageColumn(QWidget* page)
{
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    return column;
}

// A tooltip shows exactly its text: escaped, its line breaks kept.
QString tooltipMarkup(const QString& text)
{
    // Escaping has to come before the line breaks are replaced, or the inserted br tags would be
    // escaped too and appear as text. The pre style keeps runs of spaces and stops the tooltip
    // from wrapping lines by itself.
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")) +
           QStringLiteral("</p>");
}

}  // namespace

// ---- The list ------------------------------------------------------------------

CorvelProblemsList::CorvelProblemsList(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("problemsList"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

// Replaces the whole content and flattens it into rows. A row holds indexes into m_files, so the
// two must be replaced together. With two files of 3 and 2 diagnostics and the first one
// collapsed, the rows are header 0, header 1, then items 0 and 1 of file 1: four in total.
void CorvelProblemsList::setContent(const CorvelInk& ink, const QList<ProblemFile>& files,
                                    const QSet<QString>& collapsed, const std::optional<QString>& selected)
{
    m_ink = ink;
    m_files = files;
    m_collapsed = collapsed;
    m_selected = selected;
    m_rows.clear();
    for (qsizetype file = 0; file < m_files.size(); ++file) {
        m_rows.append(Row{file, std::nullopt});
        // A collapsed file keeps its header row, so that it can still be pressed to expand it.
        if (m_collapsed.contains(m_files.at(file).id)) {
            continue;
        }
        for (qsizetype item = 0; item < m_files.at(file).items.size(); ++item) {
            m_rows.append(Row{file, item});
        }
    }
    updateGeometry();
    // The minimum height follows the row count, so a layout cannot squeeze the list below the
    // height its rows need. It must be set after the rows are built, since sizeHint counts them.
    setMinimumHeight(sizeHint().height());
    update();
}

// Spacing lies between rows and not after the last one, hence count - 1, held at 0 for an empty
// list. Three rows give 2 * 4 + 3 * 21 + 2 * 1 = 73; no rows give 8. The width of 200 is just a
// hint, as rows are laid out from the actual width.
QSize CorvelProblemsList::sizeHint() const
{
    const qsizetype count = m_rows.size();
    const int height = 2 * verticalInset + int(count) * rowHeight + int(std::max<qsizetype>(count - 1, 0)) * rowSpacing;
    return {200, height};
}

// Rows repeat every 22 pixels (21 of height and 1 of spacing) below the inset of 4, so row 2
// starts at 48. rowAt inverts this formula and paintEvent starts from it, so a change here has to
// be made in both.
QRect CorvelProblemsList::rowRect(qsizetype row) const
{
    return {0, verticalInset + int(row) * (rowHeight + rowSpacing), width(), rowHeight};
}

// Finds the row by division and gives none for the side insets, the top inset, the gaps between
// rows and the space below the last row. At y 48 the offset is 44, which is row 2; at y 25 the
// offset is 21, which falls in the gap after row 0.
std::optional<qsizetype> CorvelProblemsList::rowAt(const QPoint& point) const
{
    const int offset = point.y() - verticalInset;
    // The negative offset must be refused before dividing: integer division rounds toward zero, so
    // an offset of -3 would otherwise count as row 0.
    if (offset < 0 || point.x() < buttonInset || point.x() >= width() - buttonInset) {
        return std::nullopt;
    }
    const qsizetype row = offset / (rowHeight + rowSpacing);
    if (row >= m_rows.size() || offset % (rowHeight + rowSpacing) >= rowHeight) {
        return std::nullopt;
    }
    return row;
}

// The row must be a valid index, as one returned by rowAt is. A header gets the file's summary, an
// item row the full text of its diagnostic.
QString CorvelProblemsList::helpText(qsizetype row) const
{
    const Row& entry = m_rows.at(row);
    const ProblemFile& file = m_files.at(entry.file);
    return entry.item ? diagnosticHelpText(file.items.at(*entry.item)) : fileHelpText(file);
}

void CorvelProblemsList::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect exposed = event->rect();
    const int pitch = rowHeight + rowSpacing;
    // Jumps straight to the first row that can touch the exposed area: with its top at 100, (100 -
    // 4) / 22 is 4, and row 4 covers 92 to 112. The lower bound of 0 covers an area that starts
    // above the first row.
    const qsizetype first = std::max<qsizetype>((exposed.top() - verticalInset) / pitch, 0);
    for (qsizetype row = first; row < m_rows.size(); ++row) {
        const QRect rect = rowRect(row);
        if (rect.top() > exposed.bottom()) {
            break;
        }
        const Row& entry = m_rows.at(row);
        const ProblemFile& file = m_files.at(entry.file);
        if (entry.item) {
            paintDiagnostic(painter, rect, file.items.at(*entry.item));
        } else {
            paintHeader(painter, rect, file);
        }
    }
}

// Lays the header out from left to right with x as a running position. The count follows directly
// after the name instead of sitting at the right edge, so its width is measured first and taken
// out of the room for the name.
void CorvelProblemsList::paintHeader(QPainter& painter, const QRect& rect, const ProblemFile& file) const
{
    // Inside the button's 5 and the label's 6 points on each side.
    int x = rect.left() + buttonInset + 6;
    // QRect::right() is the last pixel inside the rectangle, hence the + 1. For a row 200 wide the
    // content ends at 200 - 5 - 6 = 189.
    const int right = rect.right() + 1 - buttonInset - 6;
    const QString chevron = m_collapsed.contains(file.id) ? QStringLiteral("chevron.right") : QStringLiteral("chevron.down");
    CorvelSymbols::paint(painter, QRectF(x, rect.top(), 10, rect.height()), chevron, 8,
                         CorvelWhite::at(CorvelWhite::tertiary), QFont::DemiBold);
    x += 10 + 5;
    const qreal iconSide = CorvelSymbols::side(11);
    CorvelSymbols::paint(painter, QRectF(x, rect.top(), iconSide, rect.height()), fileTypeSymbolName(file.url), 11,
                         fileIconColour(file.url, m_ink));
    // The symbol's side can be fractional; rounding it up keeps the name from starting inside the
    // icon.
    x += int(std::ceil(iconSide)) + 5;

    const QFont countFont = CorvelChromeFonts::monospaced(10);
    const QString count = QString::number(file.items.size());
    const int countWidth = QFontMetrics(countFont).horizontalAdvance(count);
    const QFont nameFont = CorvelChromeFonts::system(11.5, QFont::Medium);
    const QFontMetrics nameMetrics(nameFont);
    // Room for the count, the 5 before it and 4 of slack is kept free. In a very narrow list the
    // result would be negative, so it stops at 0. The name is then shortened in the middle, which
    // leaves its beginning and its extension readable.
    const int nameRoom = std::max(right - 4 - countWidth - 5 - x, 0);
    const QString name = nameMetrics.elidedText(file.name, Qt::ElideMiddle, nameRoom);
    const int nameWidth = nameMetrics.horizontalAdvance(name);
    painter.setFont(nameFont);
    painter.setPen(CorvelWhite::at(CorvelWhite::primary));
    painter.drawText(QRect(x, rect.top(), nameWidth + 1, rect.height()), Qt::AlignLeft | Qt::AlignVCenter, name);
    x += nameWidth + 5;
    painter.setFont(countFont);
    painter.setPen(CorvelWhite::at(CorvelWhite::tertiary));
    painter.drawText(QRect(x, rect.top(), countWidth + 1, rect.height()), Qt::AlignLeft | Qt::AlignVCenter, count);
}

// Draws the place against the right edge and gives the message what remains between the icon and
// the place. For a row 200 wide the message starts at 5 + 24 + 12 + 5 = 46 and the content ends at
// 189; a place 24 wide then leaves 189 - 24 - 6 - 46 = 113 for the message.
void CorvelProblemsList::paintDiagnostic(QPainter& painter, const QRect& rect, const CorvelProjectDiagnostic& diagnostic) const
{
    const QRectF label(rect.left() + buttonInset, rect.top(), rect.width() - 2 * buttonInset, rect.height());
    // With no selection the optional is empty and equals no id, so no row is highlighted. The same
    // holds when the selected diagnostic is no longer among the files.
    const bool isSelected = m_selected == diagnostic.id;
    if (isSelected) {
        QPainterPath shape;
        shape.addRoundedRect(label, 5, 5);
        painter.save();
        // The clip makes the 2 pixel bar on the left follow the rounded corners of the highlight.
        // It is undone by restore before the icon and the texts are drawn.
        painter.setClipPath(shape);
        painter.fillRect(label, corvelFaded(m_ink.palette.gold, 0.22));
        painter.fillRect(QRectF(label.left(), label.top(), 2, label.height()), m_ink.palette.gold);
        painter.restore();
    }
    int x = int(label.left()) + 24;
    // Unlike QRect, QRectF::right() is left plus width, so no + 1 is needed here and the right
    // edge matches that of the headers.
    const int right = int(label.right()) - 6;
    CorvelSymbols::paint(painter, QRectF(x, rect.top(), 12, rect.height()), QStringLiteral("exclamationmark.circle"), 11,
                         severityColour(severity(diagnostic.severity), m_ink));
    x += 12 + 5;

    const QFont placeFont = CorvelChromeFonts::monospaced(10);
    const QString place = QString::number(diagnostic.line) + u':' + QString::number(diagnostic.column);
    const int placeWidth = QFontMetrics(placeFont).horizontalAdvance(place);
    const QFont messageFont = CorvelChromeFonts::system(11.5);
    const int messageRoom = std::max(right - placeWidth - 6 - x, 0);
    const QString message =
        QFontMetrics(messageFont).elidedText(CorvelProblemsSurfaceRules::rowMessage(diagnostic.message), Qt::ElideRight, messageRoom);
    painter.setFont(messageFont);
    painter.setPen(isSelected ? QColor(Qt::white) : CorvelWhite::at(CorvelWhite::primary));
    painter.drawText(QRect(x, rect.top(), messageRoom, rect.height()), Qt::AlignLeft | Qt::AlignVCenter, message);
    painter.setFont(placeFont);
    painter.setPen(CorvelWhite::at(CorvelWhite::tertiary));
    painter.drawText(QRect(right - placeWidth, rect.top(), placeWidth + 1, rect.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     place);
}

// Acts on the press itself, not on the release. Other buttons and points outside a row go to the
// base class, which ignores the event so that the parent can receive it.
void CorvelProblemsList::mousePressEvent(QMouseEvent* event)
{
    const auto row = event->button() == Qt::LeftButton ? rowAt(event->position().toPoint()) : std::nullopt;
    if (!row) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The row is copied because the signal's receiver may call setContent, which rebuilds m_rows
    // while this function is still running.
    const Row entry = m_rows.at(*row);
    if (entry.item) {
        Q_EMIT diagnosticPressed(entry.file, *entry.item);
    } else {
        Q_EMIT headerPressed(m_files.at(entry.file).id);
    }
}

// Handles tooltips by row, since the rows are not widgets with tooltips of their own. Passing the
// row's rectangle makes Qt hide the tooltip once the pointer leaves that row; where there is no
// row, a tooltip still showing is taken down.
bool CorvelProblemsList::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (const auto row = rowAt(help->pos())) {
            QToolTip::showText(help->globalPos(), tooltipMarkup(helpText(*row)), this, rowRect(*row));
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

// ---- The surface -------------------------------------------------------------------

CorvelProblemsSurface::CorvelProblemsSurface(CorvelNativeWorkspaceModel& model, const CorvelInk& ink, QWidget* parent)
    : QWidget(parent)
    , m_model(&model)
    , m_ink(ink)
{
    setObjectName(QStringLiteral("problemsSurface"));
    m_pages = new QStackedLayout(this);
    m_pages->setContentsMargins(0, 0, 0, 0);

    // All five pages are made once and kept; refresh just changes their content and chooses which
    // is current. They have to exist before the refresh at the end of the constructor, which
    // writes to their widgets.
    m_runningPage = makeRunningPage();
    m_failedPage = makeFailedPage();
    m_list = new CorvelProblemsList;
    m_scroll = new CorvelThemedScrollView(CorvelThemedScrollView::Vertical, m_list);
    m_notReadyPage = makeNotReadyPage();
    m_empty = new CorvelActionEmptyState;
    for (QWidget* page : {m_runningPage, m_failedPage, static_cast<QWidget*>(m_scroll), m_notReadyPage,
                          static_cast<QWidget*>(m_empty)}) {
        m_pages->addWidget(page);
    }

    connect(m_list, &CorvelProblemsList::headerPressed, this, &CorvelProblemsSurface::toggleFile);
    connect(m_list, &CorvelProblemsList::diagnosticPressed, this, [this](qsizetype file, qsizetype item) {
        // The file is copied out of the list because openDiagnostic refreshes, which replaces the
        // list's files, and reads the file and the diagnostic again afterwards. The diagnostic
        // passed along lives in this copy.
        const ProblemFile problemFile = m_list->files().at(file);
        openDiagnostic(problemFile.items.at(item), problemFile);
    });
    for (auto signal : {&CorvelNativeWorkspaceModel::diagnosticsChanged, &CorvelNativeWorkspaceModel::helperChanged,
                        &CorvelNativeWorkspaceModel::projectChanged}) {
        connect(&model, signal, this, &CorvelProblemsSurface::refresh);
    }
    CorvelWorkspacePackageEnvironment::watch(model, this, [this] { refresh(); });
    // The last task result decides the empty state's wording.
    if (auto* analysis = dynamic_cast<CorvelWorkspaceFileAnalysis*>(model.analysis())) {
        // The cast gives null when the model has no analysis or one of another type; the surface
        // then works without this signal.
        connect(analysis, &CorvelWorkspaceFileAnalysis::projectResultRecorded, this, &CorvelProblemsSurface::refresh);
    }
    // The signals report just later changes, so the current state has to be read once here.
    refresh();
}

// The palette is read when a surface is created, not when the factory is registered, so a surface
// made later starts with the palette of that moment.
void CorvelProblemsSurface::install()
{
    CorvelWorkspaceFileAnalysis::install();
    CorvelWorkspaceViewFactories::addResultsSurface(CorvelResultsSurface::problems, [](CorvelNativeWorkspaceModel& model) {
        return new CorvelProblemsSurface(model, CorvelInk{CorvelThemeManager::shared().palette()});
    });
}

QWidget* CorvelProblemsSurface::makeRunningPage()
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(14, 14, 14, 14);
    auto* row = new QHBoxLayout;
    row->setSpacing(9);
    row->addWidget(new CorvelSpinner(page), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    // Left empty because the title names the project; refresh fills it in each time it shows this
    // page.
    m_runningTitle = makeLabel(QString(), CorvelChromeFonts::system(11.5, QFont::Medium),
                               CorvelWhite::at(CorvelWhite::primary), page);
    m_runningDetail = makeLabel(QStringLiteral("Pyright is checking the project files."), CorvelChromeFonts::system(11),
                                CorvelWhite::at(CorvelWhite::tertiary), page);
    texts->addWidget(m_runningTitle);
    texts->addWidget(m_runningDetail);
    row->addLayout(texts);
    row->addStretch(1);
    column->addLayout(row);
    column->addStretch(1);
    return page;
}

// Builds two alternatives below the error text: the plain buttons and a recovery card. Both are in
// the layout, and refresh shows exactly one, depending on whether the failure maps to a project
// need.
QWidget* CorvelProblemsSurface::makeFailedPage()
{
    auto* page = new QWidget;
    auto* column = messageColumn(page);
    m_failedText = makeLabel(QString(), CorvelChromeFonts::monospaced(10.5), errorRed(), page);
    // An error can be long, so it wraps, and it can be selected with mouse or keyboard for
    // copying.
    m_failedText->setWordWrap(true);
    m_failedText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addWidget(m_failedText);

    m_failedButtons = new QWidget(page);
    auto* buttons = new QHBoxLayout(m_failedButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(6);
    m_tryAgain = new QPushButton(QStringLiteral("Try Again"), m_failedButtons);
    m_openRun = new QPushButton(QStringLiteral("Open Run"), m_failedButtons);
    for (QPushButton* button : {m_tryAgain, m_openRun}) {
        button->setFont(CorvelChromeFonts::system(11));
        button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3;"
                                             " border-radius: 5px; padding: 2px 8px; }"
                                             " QPushButton:hover { background: %4; }")
                                  .arg(corvelStyleColour(CorvelWhite::at(CorvelWhite::primary)),
                                       corvelStyleColour(CorvelWhite::at(0.1)),
                                       corvelStyleColour(CorvelWhite::at(CorvelWhite::divider)),
                                       corvelStyleColour(CorvelWhite::at(0.16))));
        buttons->addWidget(button, 0, Qt::AlignVCenter);
    }
    buttons->addStretch(1);
    connect(m_tryAgain, &QPushButton::clicked, this, &CorvelProblemsSurface::runAnalysis);
    connect(m_openRun, &QPushButton::clicked, this, [this] {
        if (m_model) {
            m_model->dockResultsSurface(CorvelResultsSurface::run);
        }
    });
    column->addWidget(m_failedButtons);
    m_failedCard = new CorvelRecoveryCard(page);
    column->addWidget(m_failedCard);
    column->addStretch(1);
    return page;
}

QWidget* CorvelProblemsSurface::makeNotReadyPage()
{
    auto* page = new QWidget;
    auto* column = messageColumn(page);
    m_notReadyTitle = makeLabel(QStringLiteral("Project analysis is not ready."),
                                CorvelChromeFonts::system(11.5, QFont::Medium), CorvelWhite::at(CorvelWhite::primary), page);
    column->addWidget(m_notReadyTitle);
    m_notReadyCard = new CorvelRecoveryCard(page);
    column->addWidget(m_notReadyCard);
    column->addStretch(1);
    return page;
}

// Recomputes the state from the model and fills the page that belongs to it; the other pages keep
// their old content while hidden. It can be called at any time, and does nothing once the model is
// gone.
void CorvelProblemsSurface::refresh()
{
    if (!m_model) {
        return;
    }
    CorvelNativeWorkspaceModel& model = *m_model;
    const CorvelWorkspaceDiagnosticsState& analysis = model.diagnostics();
    const QList<ProblemFile> files = problemFiles(analysis.diagnostics);
    const CorvelExecutionSubject analyze{CorvelProjectTask::analyze};
    // The need is asked only where the state depends on it.
    std::optional<CorvelProjectNeed> need;
    StateInputs inputs{analysis.runningProjectTask, analysis.analysisError, !files.isEmpty(), false};
    // This condition repeats the order of precedence in state(): the need matters when no analysis
    // runs, none has failed and there are no files. If that order changes, this must change with
    // it, because the notReady case reads the need without testing it.
    if (inputs.runningProjectTask != CorvelProjectTask::analyze && !inputs.analysisError && files.isEmpty()) {
        need = model.needs().projectNeed(analyze);
        inputs.hasProjectNeed = need.has_value();
    }
    m_state = CorvelProblemsSurfaceRules::state(inputs);
    const QString projectName = QFileInfo(model.projectURL().toLocalFile()).fileName();

    switch (m_state) {
    case State::running:
        m_runningTitle->setText(CorvelProblemsSurfaceRules::runningTitle(projectName));
        m_pages->setCurrentWidget(m_runningPage);
        break;
    case State::failed: {
        m_failedText->setText(CorvelProblemsSurfaceRules::failedText(*analysis.analysisError));
        // The error text is passed along so that the need can be derived from this failure. If
        // there is one, the card offers its actions; if not, the buttons offer a retry and the run
        // output.
        const auto failedNeed = model.needs().projectNeed(analyze, *analysis.analysisError);
        m_failedButtons->setVisible(!failedNeed);
        m_failedCard->setVisible(failedNeed.has_value());
        if (failedNeed) {
            m_failedCard->setContent(m_ink, *failedNeed, model.needs().actions(*failedNeed),
                                     QStringLiteral("Try Again"), [this] { runAnalysis(); });
        }
        m_pages->setCurrentWidget(m_failedPage);
        break;
    }
    case State::problems:
        // Collapsed files are remembered by id, which problemFiles sets to the file path, so a
        // file stays collapsed when a new analysis reports it again.
        m_list->setContent(m_ink, files, m_collapsed, m_selected);
        m_pages->setCurrentWidget(m_scroll);
        break;
    case State::notReady:
        // The need is set here: state() gives notReady just when hasProjectNeed is true, and that
        // was taken from this same optional.
        m_notReadyCard->setContent(m_ink, *need, model.needs().actions(*need));
        m_pages->setCurrentWidget(m_notReadyPage);
        break;
    case State::nothingFound: {
        const auto& record = model.projectStore().project.lastTaskResult;
        const EmptyContent content =
            emptyContent(projectName, record ? std::optional<CorvelProjectTask>(record->task) : std::nullopt);
        // One action; keeping its id keeps its row in place.
        static const QUuid actionID = QUuid::createUuid();
        m_empty->setContent(m_ink, content.message,
                            {CorvelActionEmptyState::Action{actionID, content.actionTitle, std::nullopt,
                                                            [this] { runAnalysis(); }}},
                            content.footnote);
        m_pages->setCurrentWidget(m_empty);
        break;
    }
    }
}

// The surface does not own the model and may outlive it; the QPointer turns null then and the
// request is dropped.
void CorvelProblemsSurface::runAnalysis()
{
    if (m_model) {
        m_model->runProjectTask(CorvelProjectTask::analyze);
    }
}

// remove() reports whether the id was in the set, so one call both expands a collapsed file and
// detects an expanded one. The id may refer to a string inside the list's files, which refresh
// replaces, so it must not be read after that call.
void CorvelProblemsSurface::toggleFile(const QString& fileID)
{
    if (!m_collapsed.remove(fileID)) {
        m_collapsed.insert(fileID);
    }
    refresh();
}

// Moves the highlight first and then asks the model to open the file. Since refresh replaces the
// list's content, the arguments must not refer to the list's own files.
void CorvelProblemsSurface::openDiagnostic(const CorvelProjectDiagnostic& diagnostic, const ProblemFile& file)
{
    m_selected = diagnostic.id;
    refresh();
    if (m_model) {
        m_model->openFile(file.url, diagnostic.line);
    }
}

#include "moc_CorvelProblemsSurface.cpp"
