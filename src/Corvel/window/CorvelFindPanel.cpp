/*
 * Finds and replaces text across the project from a side panel. The query lives in the model's
 * tree state: typing writes it there, and the model's change signal leads through modelChanged()
 * to a delayed search on a worker thread. A finished report is flattened into rows that one widget
 * paints, and refresh() picks which of four content pages shows. Replacing is blocked while a
 * search is pending, since the targets come from the last report, and a successful replace
 * searches again. Each search has its own cancel flag, shared with its worker, so an unwanted
 * result is dropped on arrival.
 */
#include "CorvelFindPanel.h"

#include "CorvelActionEmptyState.h"
#include "CorvelDocumentDirtyTracker.h"
#include "CorvelFileTypeSymbol.h"
#include "CorvelFileURL.h"
#include "CorvelIconButton.h"
#include "CorvelLocalBar.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelProjectFileOperations.h"
#include "CorvelRowList.h"
#include "CorvelSymbols.h"
#include "CorvelThemeManager.h"
#include "CorvelThemedScrollView.h"
#include "CorvelWorkspaceAlerts.h"
#include "CorvelWorkspaceViewFactories.h"

#include <QAction>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedLayout>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kRowOuterInset = 5;  // left and right of a row
constexpr int kLabelInset = 6;     // the label within its row
// A match's snippet starts 5 + 18 + 6 = 29 pixels from the left edge, while a file row's chevron
// starts at 5 + 6 = 11.
constexpr int kMatchIndent = 18;   // a match row's label, past the file row's

// Counts characters as a reader sees them, so "e" followed by a combining accent is 1, not 2. The
// finder returns -1 past the last boundary, which ends the loop; an empty text gives 0.
int graphemeCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0) {
        ++count;
    }
    return count;
}

// The square's side is rounded up to whole pixels, and scaled contents fit the pixmap into it.
// Mouse events pass through to whatever the label sits on.
QLabel* symbolLabel(const QString& symbol, qreal points, const QColor& colour, QFont::Weight weight = QFont::Normal)
{
    auto* label = new QLabel;
    label->setObjectName(symbol);
    label->setPixmap(CorvelSymbols::pixmap(symbol, points, colour, weight, 2.0));
    const int side = int(std::ceil(CorvelSymbols::side(points)));
    label->setFixedSize(side, side);
    label->setScaledContents(true);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

void setTextColour(QWidget* widget, const QColor& colour)
{
    widget->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(corvelStyleColour(colour)));
}

// Fixed to plain text, so a folder name or a status that looks like HTML shows as it is. Mouse
// events pass through, which makes a card's labels part of the card's click area.
QLabel* textLabel(const QString& text, const QFont& font, const QColor& colour)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    setTextColour(label, colour);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// A symbol, then a wrapping text, in `holder`'s row; the text's label.
QLabel* noticeText(QWidget* holder, const QString& symbol, const QString& text, qreal points, int top)
{
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(10, top, 10, 6);
    row->setSpacing(6);
    const QColor colour = CorvelWhite::at(CorvelWhite::secondary);
    row->addWidget(symbolLabel(symbol, 10, colour), 0, Qt::AlignTop);
    QLabel* label = textLabel(text, CorvelChromeFonts::system(points), colour);
    label->setWordWrap(true);
    row->addWidget(label, 1);
    return label;
}

// A plain field: no frame, no ground of its own, white at 0.88, 11 points.
QLineEdit* plainField(const QString& placeholder)
{
    auto* field = new QLineEdit;
    field->setFrame(false);
    field->setPlaceholderText(placeholder);
    field->setFont(CorvelChromeFonts::system(11));
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette colours = field->palette();
    colours.setColor(QPalette::Text, CorvelWhite::at(CorvelWhite::primary));
    colours.setColor(QPalette::PlaceholderText, CorvelWhite::at(CorvelWhite::tertiary));
    colours.setColor(QPalette::Base, Qt::transparent);
    field->setPalette(colours);
    field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    return field;
}

// One status row: "magnifyingglass" and a line of text in white at 0.5.
QWidget* statusRow(QLabel*& text)
{
    auto* row = new QWidget;
    row->setFixedHeight(CorvelFindPanel::rowHeight);
    auto* layout = new QHBoxLayout(row);
    // A margin of 5 + 6 = 11 pixels, a 12-pixel glyph and a gap of 5 put the text at 28.
    // Rows::paintStatus() arrives at the same place, so the line does not shift sideways when the
    // results replace the searching row.
    layout->setContentsMargins(kRowOuterInset + kLabelInset, 0, kRowOuterInset + kLabelInset, 0);
    layout->setSpacing(5);
    auto* glyph = symbolLabel(QStringLiteral("magnifyingglass"), 10, CorvelWhite::at(CorvelWhite::secondary));
    glyph->setFixedWidth(12);
    layout->addWidget(glyph);
    text = textLabel({}, CorvelChromeFonts::system(11), CorvelWhite::at(CorvelWhite::secondary));
    layout->addWidget(text, 1);
    return row;
}

void fillRoundedBox(QPainter& painter, const QRectF& box, qreal radius)
{
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    painter.fillPath(shape, CorvelWhite::at(CorvelWhite::hover));
    painter.setPen(QPen(CorvelWhite::at(CorvelWhite::hairline), 1));
    // Moved in by half a pixel so that the 1-pixel pen, which is centred on its path, covers whole
    // pixels and stays within the box instead of being half clipped.
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

}  // namespace

// The search bar's field box: white at 0.06 in a rounded rectangle with a
// hairline border, 22 points high.
class CorvelFindPanel::FieldBox : public QWidget {
public:
    FieldBox()
    {
        setFixedHeight(22);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        fillRoundedBox(painter, QRectF(rect()), 6);
    }
};

// "Aa" and "W": a short title, gold while on, else white at 0.3.
class CorvelFindPanel::OptionButton : public QAbstractButton {
public:
    // The button shows its check state but does not own the option: a click makes the panel flip
    // its own flag, and the refresh() that follows sets the check state from that flag.
    OptionButton(const QString& title, const QString& help, const CorvelInk& ink) : m_ink(ink)
    {
        setText(title);
        setToolTip(help);
        setAccessibleName(help);
        setCheckable(true);
        setCursor(Qt::ArrowCursor);
        setFocusPolicy(Qt::NoFocus);
        setFont(CorvelChromeFonts::system(10, QFont::Medium));
    }
    void setInk(const CorvelInk& ink)
    {
        m_ink = ink;
        update();
    }
    QColor colour() const { return isChecked() ? m_ink.palette.gold : CorvelWhite::at(CorvelWhite::tertiary); }
    QSize sizeHint() const override
    {
        return {QFontMetrics(font()).horizontalAdvance(text()) + 4, 16};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(colour());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    CorvelInk m_ink;
};

// A card of the introduction: symbol, title and detail, shortcut text; the
// whole label is one button.
class CorvelFindPanel::Card : public QAbstractButton {
public:
    Card(const QString& symbol, const QString& title, const QString& detail, const QString& shortcut)
        : m_symbol(symbol)
    {
        setToolTip(detail);
        setAccessibleName(title + QStringLiteral(". ") + detail);
        setCursor(Qt::ArrowCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(9, 9, 9, 9);
        row->setSpacing(8);
        m_glyph = new QLabel;
        m_glyph->setFixedSize(16, 16);
        m_glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(m_glyph, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        // No colours yet: present() gives the title and the detail theirs, along with the glyph's
        // pixmap, so a card must be presented before it is shown. refresh() does so each time it
        // chooses the introduction.
        m_title = textLabel(title, CorvelChromeFonts::system(11, QFont::DemiBold), {});
        m_detail = textLabel(detail, CorvelChromeFonts::system(9.5), {});
        // Both wrap, so a narrow column keeps the shortcut and the whole text.
        m_title->setWordWrap(true);
        m_detail->setWordWrap(true);
        texts->addWidget(m_title);
        texts->addWidget(m_detail);
        row->addLayout(texts, 1);
        row->addSpacing(4);
        m_shortcut = textLabel(shortcut, CorvelChromeFonts::monospaced(9.5), CorvelWhite::at(CorvelWhite::tertiary));
        row->addWidget(m_shortcut, 0, Qt::AlignTop);
    }

    void present(bool enabled, const CorvelInk& ink)
    {
        setEnabled(enabled);
        m_glyph->setPixmap(CorvelSymbols::pixmap(m_symbol, 12,
                                                 enabled ? ink.palette.gold : CorvelWhite::at(CorvelWhite::tertiary),
                                                 QFont::Normal, 2.0));
        m_glyph->setScaledContents(false);
        m_glyph->setAlignment(Qt::AlignCenter);
        const QColor text = CorvelWhite::at(enabled ? CorvelWhite::primary : CorvelWhite::tertiary);
        setTextColour(m_title, text);
        setTextColour(m_detail, enabled ? CorvelWhite::at(CorvelWhite::secondary) : text);
    }
    QString shortcut() const { return m_shortcut->text(); }
    QString title() const { return m_title->text(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        fillRoundedBox(painter, QRectF(rect()), 6);
    }

private:
    QString m_symbol;
    QLabel* m_glyph = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_detail = nullptr;
    QLabel* m_shortcut = nullptr;
};

// The result list: one drawn row per summary, file, match and notice, so a
// list of 300 matches costs no widget per row.
class CorvelFindPanel::Rows : public CorvelRowList {
public:
    explicit Rows(CorvelFindPanel& panel) : m_panel(panel)
    {
        setObjectName(QStringLiteral("findRows"));
        setMouseTracking(false);
    }

    QSize sizeHint() const override
    {
        // Three rows take three heights but two gaps, plus the inset at top and bottom. Without
        // rows the height is 0, not the two insets. The sum must agree with rowRect(), or the last
        // rows fall outside the scrolled area.
        const qsizetype count = m_panel.m_rows.size();
        const int height = count == 0 ? 0 : 2 * listInset + int(count) * rowHeight + int(count - 1) * rowSpacing;
        return {0, height};
    }

    QRect rowRect(qsizetype index) const
    {
        return {kRowOuterInset, listInset + int(index) * (rowHeight + rowSpacing), std::max(0, width() - 2 * kRowOuterInset),
                rowHeight};
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const int pitch = rowHeight + rowSpacing;
        // Narrows the painting to the rows the exposed area can touch. If the pitch were 25 and
        // the inset 4, an area from y = 54 to y = 100 would give (54 - 4) / 25 = 2 and (100 - 4) /
        // 25 = 3, so rows 2 and 3. With no rows, `last` is -1 and the loop does not run.
        const qsizetype first = std::max(0, (event->rect().top() - listInset) / pitch);
        const qsizetype last = std::min<qsizetype>(m_panel.m_rows.size() - 1, (event->rect().bottom() - listInset) / pitch);
        for (qsizetype index = first; index <= last; ++index) {
            paintRow(painter, index);
        }
    }

    qsizetype rowCount() const override { return m_panel.m_rows.size(); }
    QRectF rowFrame(qsizetype index) const override { return rowRect(index); }
    QString rowHelpText(qsizetype index) const override { return m_panel.rowHelp(index); }

    void activateRow(qsizetype index) override
    {
        // Copied, not referenced, because collapsing a file rebuilds m_rows. The references passed
        // on below point into the local report and so stay valid to the end of the call. A click
        // on the summary matches neither branch and does nothing.
        const Row row = m_panel.m_rows.at(index);
        const CorvelFindReport report = m_panel.m_report;  // opening may change what the panel holds
        if (row.kind == Row::Kind::file) {
            m_panel.toggleCollapsed(report.files.at(row.file));
        } else if (row.kind == Row::Kind::match) {
            const CorvelFindFile& file = report.files.at(row.file);
            m_panel.openMatch(file.matches.at(row.match), file);
        }
    }

private:
    void paintStatus(QPainter& painter, const QRect& frame, const QString& text)
    {
        const QColor colour = CorvelWhite::at(CorvelWhite::secondary);
        qreal x = frame.left() + kLabelInset;
        CorvelSymbols::paint(painter, QRectF(x, frame.top(), 12, frame.height()), QStringLiteral("magnifyingglass"), 10,
                             colour);
        x += 12 + 5;
        const QFont font = CorvelChromeFonts::system(11);
        painter.setFont(font);
        painter.setPen(colour);
        const qreal width = std::max<qreal>(0, frame.right() - kLabelInset - x);
        painter.drawText(QRectF(x, frame.top(), width, frame.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(font).elidedText(text, Qt::ElideRight, width));
    }

    void paintFile(QPainter& painter, const QRect& frame, const CorvelFindFile& file)
    {
        const CorvelInk& ink = m_panel.m_ink;
        const bool collapsed = m_panel.m_collapsed.contains(file.url.path());
        qreal x = frame.left() + kLabelInset;
        CorvelSymbols::paint(painter, QRectF(x, frame.top(), 10, frame.height()),
                             collapsed ? QStringLiteral("chevron.right") : QStringLiteral("chevron.down"), 8,
                             CorvelWhite::at(CorvelWhite::tertiary), QFont::DemiBold);
        x += 10 + 5;
        const bool python = QFileInfo(file.name).suffix().toLower() == QLatin1String("py");
        const qreal typeSide = CorvelSymbols::side(11);
        CorvelSymbols::paint(painter, QRectF(x, frame.top(), typeSide, frame.height()), fileTypeSymbolName(file.url), 11,
                             python ? corvelFaded(ink.palette.gold, 0.8) : CorvelWhite::at(CorvelWhite::secondary));
        x += typeSide + 5;
        // The count is measured and placed first, against the right edge; the name then gets what
        // is left between the type symbol and the count.
        const QFont countFont = CorvelChromeFonts::monospaced(10);
        const QString count = QString::number(file.matches.size());
        const qreal countWidth = QFontMetricsF(countFont).horizontalAdvance(count);
        const qreal countLeft = frame.right() - kLabelInset - countWidth;
        painter.setFont(countFont);
        painter.setPen(CorvelWhite::at(CorvelWhite::tertiary));
        painter.drawText(QRectF(countLeft, frame.top(), countWidth + 1, frame.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         count);
        const QFont nameFont = CorvelChromeFonts::system(11.5, QFont::Medium);
        // Held at 0 because in a narrow panel the count can start left of x. The name is cut in
        // the middle, which keeps its extension readable.
        const qreal width = std::max<qreal>(0, countLeft - 4 - x);
        painter.setFont(nameFont);
        painter.setPen(CorvelWhite::at(CorvelWhite::primary));
        painter.drawText(QRectF(x, frame.top(), width, frame.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(nameFont).elidedText(file.name, Qt::ElideMiddle, width));
    }

    void paintMatch(QPainter& painter, const QRect& frame, const CorvelFindMatch& match)
    {
        const CorvelInk& ink = m_panel.m_ink;
        // The selection is held by match id, not by row, so it survives the rebuilding of rows
        // when a file is collapsed.
        const bool selected = m_panel.m_selectedMatch == match.id;
        if (selected) {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(frame), 5, 5);
            painter.fillPath(shape, corvelFaded(ink.palette.gold, 0.22));
            CorvelSelectionEdge::paint(painter, QRectF(frame), ink, 2, 5);
        }
        const QFont font = CorvelChromeFonts::monospaced(10);
        QFont bold = font;
        bold.setBold(true);
        const QString line = QString::number(match.line);
        const qreal lineWidth = QFontMetricsF(font).horizontalAdvance(line);
        const qreal lineLeft = frame.right() - kLabelInset - lineWidth;
        painter.setFont(font);
        painter.setPen(CorvelWhite::at(CorvelWhite::tertiary));
        painter.drawText(QRectF(lineLeft, frame.top(), lineWidth + 1, frame.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         line);

        // The snippet: the pieces side by side, cut at the tail with "…".
        const QColor base = selected ? CorvelWhite::at(1) : CorvelWhite::at(CorvelWhite::primary);
        const qreal left = frame.left() + kMatchIndent + kLabelInset;
        const qreal right = lineLeft - 4;
        const QString& snippet = match.snippet;
        // Alternating plain and highlighted pieces. The snippet "foo bar foo" with the query "foo"
        // gives "", "foo", " bar ", "foo" and "", of which the empty ones are skipped below. The
        // plain tail is added after the loop, so a snippet without a hit is one plain piece.
        QList<std::pair<QString, bool>> pieces;
        qsizetype at = 0;
        for (const Highlight& highlight : highlightedRanges(snippet, m_panel.trimmedQuery())) {
            pieces.append({snippet.mid(at, highlight.start - at), false});
            pieces.append({snippet.mid(highlight.start, highlight.length), true});
            at = highlight.start + highlight.length;
        }
        pieces.append({snippet.mid(at), false});
        qreal x = left;
        for (const auto& [text, highlighted] : pieces) {
            if (text.isEmpty()) {
                continue;
            }
            const QFont& pieceFont = highlighted ? bold : font;
            const QFontMetricsF metrics(pieceFont);
            const qreal width = metrics.horizontalAdvance(text);
            // Each piece is measured in its own font, since bold text can be wider. The first
            // piece that does not fit is cut and ends the row: with 40 pixels left, a 60-pixel
            // piece is shortened to 40 and nothing after it is drawn.
            const qreal room = right - x;
            if (room <= 0) {
                break;
            }
            const QString shown = width <= room ? text : metrics.elidedText(text, Qt::ElideRight, room);
            painter.setFont(pieceFont);
            painter.setPen(highlighted ? ink.palette.gold : base);
            painter.drawText(QRectF(x, frame.top(), room, frame.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
            if (width > room) {
                break;
            }
            x += width;
        }
    }

    void paintRow(QPainter& painter, qsizetype index)
    {
        const Row& row = m_panel.m_rows.at(index);
        const QRect frame = rowRect(index);
        const CorvelFindReport& report = m_panel.m_report;
        switch (row.kind) {
        case Row::Kind::summary:
            paintStatus(painter, frame, report.summary());
            break;
        case Row::Kind::file:
            paintFile(painter, frame, report.files.at(row.file));
            break;
        case Row::Kind::match:
            paintMatch(painter, frame, report.files.at(row.file).matches.at(row.match));
            break;
        }
    }

    CorvelFindPanel& m_panel;
};

// ---- Texts -------------------------------------------------------------

QList<CorvelFindPanel::Highlight> CorvelFindPanel::highlightedRanges(const QString& snippet, const QString& query)
{
    // Finds the query without regard to case, whatever the panel's options are, and without
    // overlaps, as the scan goes on behind each hit: "aa" in "aaa" gives one range, at 0. The
    // early return is needed because an empty query is found everywhere with length 0, and the
    // loop would not advance.
    QList<Highlight> ranges;
    if (query.isEmpty()) {
        return ranges;
    }
    qsizetype from = 0;
    while (from <= snippet.size()) {
        const qsizetype found = snippet.indexOf(query, from, Qt::CaseInsensitive);
        if (found < 0) {
            break;
        }
        ranges.append({found, query.size()});
        from = found + query.size();
    }
    return ranges;
}

QString CorvelFindPanel::replaceAllTitle(int matchCount)
{
    return QStringLiteral("Replace all %1 matches?").arg(matchCount);
}

QString CorvelFindPanel::replaceAllMessage(int fileCount)
{
    return QStringLiteral("This changes %1 project files. Git or Local History can be used to review the result.")
        .arg(fileCount);
}

QString CorvelFindPanel::replacedStatus(qint64 count)
{
    return count == 1 ? QStringLiteral("Replaced 1 match.") : QStringLiteral("Replaced %1 matches.").arg(count);
}

QString CorvelFindPanel::emptyMessage(const QString& trimmedQuery)
{
    return QStringLiteral("No matches for \u201C") + trimmedQuery + QStringLiteral("\u201D.");
}

// ---- Construction --------------------------------------------------------

CorvelFindPanel::CorvelFindPanel(CorvelNativeWorkspaceModel& model, const CorvelInk& ink, QWidget* parent)
    : QWidget(parent), m_model(&model), m_ink(ink)
{
    setObjectName(QStringLiteral("findPanel"));
    m_searchTimer = new QTimer(this);
    // Single-shot and started anew by scheduleSearch(), so a burst of typing leads to one search
    // after the pause.
    m_searchTimer->setSingleShot(true);
    m_searchTimer->setInterval(searchDelay);
    connect(m_searchTimer, &QTimer::timeout, this, &CorvelFindPanel::startSearch);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildSearchBar(column);
    buildReplaceRow(column);
    buildBanner(column);
    buildContent(column);

    // The starting text is recorded before the signals are connected, so it does not count as a
    // change; the first search for it starts in showEvent(). Setting the field from code emits no
    // textEdited, so nothing is written back to the model.
    m_lastSearchText = model.tree().searchText;
    m_queryField->setText(m_lastSearchText);
    connect(&model, &CorvelNativeWorkspaceModel::treeChanged, this, &CorvelFindPanel::modelChanged);
    connect(&model, &CorvelNativeWorkspaceModel::documentsChanged, this, &CorvelFindPanel::refresh);
    connect(&CorvelThemeManager::shared(), &CorvelThemeManager::selectedThemeChanged, this,
            [this] { setInk(CorvelInk{CorvelThemeManager::shared().palette()}); });
    refresh();
}

CorvelFindPanel::~CorvelFindPanel()
{
    // The worker shares ownership of the flag, so it can still read it after the panel is gone.
    // The watcher is the panel's child and goes with it, so no result is delivered to a deleted
    // panel.
    if (m_searchCancelled) {
        m_searchCancelled->store(true);
    }
}

void CorvelFindPanel::install()
{
    // A second call is ignored, so the panel is not registered twice. The registered function
    // takes the theme's palette at the moment a panel is made; later theme changes reach the panel
    // through its own connection.
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    CorvelWorkspaceViewFactories::addPanel(CorvelWorkspacePanelID::search, [](CorvelNativeWorkspaceModel& model) {
        return new CorvelFindPanel(model, CorvelInk{CorvelThemeManager::shared().palette()});
    });
}

void CorvelFindPanel::buildSearchBar(QVBoxLayout* column)
{
    auto* bar = new CorvelLocalBar(m_ink);
    bar->setObjectName(QStringLiteral("findSearchBar"));
    auto* box = new FieldBox;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(7, 0, 7, 0);
    row->setSpacing(6);
    row->addWidget(symbolLabel(QStringLiteral("magnifyingglass"), 11, CorvelWhite::at(CorvelWhite::tertiary)));
    m_queryField = plainField(QStringLiteral("Find in project"));
    m_queryField->setObjectName(QStringLiteral("findQueryField"));
    row->addWidget(m_queryField, 1);
    // Return in the field does nothing of the panel's own.
    connect(m_queryField, &QLineEdit::textEdited, this, [this](const QString& text) {
        // The handler stores the text in the tree state and does not search itself. The search
        // starts in modelChanged(), so a query set elsewhere in the model takes the same path as a
        // typed one.
        if (m_model) {
            m_model->updateTree([&text](CorvelWorkspaceTreeState& tree) { tree.searchText = text; });
        }
    });
    m_clearButton = new CorvelIconButton(QStringLiteral("xmark.circle.fill"), QStringLiteral("Clear"));
    m_clearButton->setSymbolStyle(10, QFont::Normal);
    m_clearButton->setSide(16);
    m_clearButton->setColour(CorvelWhite::at(CorvelWhite::tertiary));
    connect(m_clearButton, &QAbstractButton::clicked, this, &CorvelFindPanel::clearQuery);
    row->addWidget(m_clearButton);
    m_caseButton = new OptionButton(QStringLiteral("Aa"), QStringLiteral("Match case"), m_ink);
    connect(m_caseButton, &QAbstractButton::clicked, this, [this] { setCaseSensitive(!m_caseSensitive); });
    row->addWidget(m_caseButton);
    m_wordButton = new OptionButton(QStringLiteral("W"), QStringLiteral("Match whole word"), m_ink);
    connect(m_wordButton, &QAbstractButton::clicked, this, [this] { setWholeWord(!m_wholeWord); });
    row->addWidget(m_wordButton);
    m_replaceToggle = new CorvelIconButton(QStringLiteral("arrow.left.arrow.right"), QStringLiteral("Show Replace"));
    m_replaceToggle->setSymbolStyle(10, QFont::Medium);
    m_replaceToggle->setSide(16);
    connect(m_replaceToggle, &QAbstractButton::clicked, this, &CorvelFindPanel::toggleReplace);
    row->addWidget(m_replaceToggle);
    bar->addControl(box, 1);
    column->addWidget(bar);
}

void CorvelFindPanel::buildReplaceRow(QVBoxLayout* column)
{
    auto* bar = new CorvelLocalBar(m_ink);
    bar->setObjectName(QStringLiteral("findReplaceBar"));
    m_replaceBar = bar;
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(symbolLabel(QStringLiteral("arrow.left.arrow.right"), 10, CorvelWhite::at(CorvelWhite::tertiary)));
    m_replaceField = plainField(QStringLiteral("Replace with"));
    m_replaceField->setObjectName(QStringLiteral("findReplaceField"));
    connect(m_replaceField, &QLineEdit::textEdited, this, &CorvelFindPanel::setReplacement);
    // Return replaces the selected match, and does nothing without one.
    connect(m_replaceField, &QLineEdit::returnPressed, this, [this] {
        if (selectedTarget()) {
            replaceSelected();
        }
    });
    row->addWidget(m_replaceField, 1);
    const QFont small = CorvelChromeFonts::system(10.5);
    m_replaceButton = new QPushButton(QStringLiteral("Replace"));
    m_replaceButton->setToolTip(QStringLiteral("Replace the selected match"));
    m_allButton = new QPushButton(QStringLiteral("All"));
    m_allButton->setToolTip(QStringLiteral("Replace all matches in the project"));
    for (QPushButton* button : {m_replaceButton, m_allButton}) {
        button->setFont(small);
        button->setAutoDefault(false);
        button->setFixedHeight(20);
        row->addWidget(button);
    }
    connect(m_replaceButton, &QPushButton::clicked, this, &CorvelFindPanel::replaceSelected);
    connect(m_allButton, &QPushButton::clicked, this, &CorvelFindPanel::confirmReplaceAll);
    bar->addControl(holder, 1);
    column->addWidget(bar);
}

void CorvelFindPanel::buildBanner(QVBoxLayout* column)
{
    class Banner : public QWidget {
    protected:
        void paintEvent(QPaintEvent*) override
        {
            QPainter painter(this);
            painter.fillRect(QRect(0, height() - 1, width(), 1), CorvelWhite::at(CorvelWhite::hairline));
        }
    };
    m_banner = new Banner;
    m_banner->setObjectName(QStringLiteral("findStatusBanner"));
    m_bannerText = noticeText(m_banner, QStringLiteral("info.circle"), {}, 10, 5);
    // Room for two lines of a long error sentence. The height comes from the label's own font,
    // which noticeText() has set by now.
    m_bannerText->setMaximumHeight(2 * QFontMetrics(m_bannerText->font()).lineSpacing());
    column->addWidget(m_banner);
}

void CorvelFindPanel::buildContent(QVBoxLayout* column)
{
    // Above the results, where the eye lands first, and wrapped whole.
    m_limitBar = new QWidget;
    m_limitBar->setObjectName(QStringLiteral("findLimitNotice"));
    m_limitLabel = noticeText(m_limitBar, QStringLiteral("exclamationmark.triangle"), limitNotice, 11, 6);
    m_limitBar->setVisible(false);
    column->addWidget(m_limitBar);

    m_content = new QStackedLayout;
    column->addLayout(m_content, 1);

    auto* intro = new QWidget;
    auto* stack = new QVBoxLayout(intro);
    stack->setContentsMargins(12, 12, 12, 12);
    stack->setSpacing(9);
    m_introText = textLabel({}, CorvelChromeFonts::system(11), CorvelWhite::at(CorvelWhite::secondary));
    m_introText->setWordWrap(true);
    stack->addWidget(m_introText);
    struct CardText {
        const char* symbol;
        const char* title;
        const char* detail;
        const char* shortcut;
        void (CorvelFindPanel::*action)();
    };
    // The order is tied to refresh(), which enables the cards at index 0 and 1 in any case and the
    // one at index 2 when a Python file is selected. A card put in front would shift that rule
    // onto the wrong entries. Each action is a member function that the click calls on this panel.
    static const CardText cards[] = {
        {"text.magnifyingglass", "Find in Project", "Search matching text in every project file.", "Ctrl+Shift+F",
         &CorvelFindPanel::focusQuery},
        {"arrow.left.arrow.right", "Replace in Project", "Replace one selected match or every result.", "Ctrl+Shift+R",
         &CorvelFindPanel::showReplaceForQuery},
        {"point.3.filled.connected.trianglepath.dotted", "Find Usages",
         "Find references to the Python symbol under the editor cursor.", "Alt+F7", &CorvelFindPanel::findUsages},
    };
    for (const CardText& text : cards) {
        auto* card = new Card(QString::fromLatin1(text.symbol), QString::fromLatin1(text.title),
                              QString::fromLatin1(text.detail), QString::fromLatin1(text.shortcut));
        connect(card, &QAbstractButton::clicked, this, text.action);
        stack->addWidget(card);
        m_cards.append(card);
    }
    m_usagesHint = textLabel(findUsagesHint, CorvelChromeFonts::system(9.5), CorvelWhite::at(CorvelWhite::tertiary));
    m_usagesHint->setWordWrap(true);
    stack->addWidget(m_usagesHint);
    stack->addStretch(1);
    m_introduction = new CorvelThemedScrollView(CorvelThemedScrollView::Vertical, intro);
    m_introduction->setObjectName(QStringLiteral("findIntroduction"));
    m_content->addWidget(m_introduction);

    m_searchingRow = new QWidget;
    m_searchingRow->setObjectName(QStringLiteral("findSearching"));
    auto* searching = new QVBoxLayout(m_searchingRow);
    searching->setContentsMargins(0, listInset, 0, 0);
    searching->addWidget(statusRow(m_searchingText));
    searching->addStretch(1);
    m_content->addWidget(m_searchingRow);

    m_emptyState = new CorvelActionEmptyState;
    m_emptyState->setObjectName(QStringLiteral("findNoMatches"));
    m_content->addWidget(m_emptyState);

    m_rowsView = new Rows(*this);
    m_listScroll = new CorvelThemedScrollView(CorvelThemedScrollView::Vertical, m_rowsView);
    m_listScroll->setObjectName(QStringLiteral("findResults"));
    m_content->addWidget(m_listScroll);
}

// ---- State ---------------------------------------------------------------

QString CorvelFindPanel::trimmedQuery() const
{
    // Read from the model, not from the field, and trimmed, so "foo" with or without a trailing
    // space is the same query for searching, highlighting and replacing. Empty when the model is
    // gone.
    return m_model ? m_model->tree().searchText.trimmed() : QString();
}

std::optional<CorvelFindPanel::SelectedTarget> CorvelFindPanel::selectedTarget() const
{
    // Looks the stored id up in the current report, so an id the report no longer holds yields
    // none and the Replace button is disabled with it.
    if (!m_selectedMatch) {
        return std::nullopt;
    }
    for (const CorvelFindFile& file : m_report.files) {
        for (const CorvelFindMatch& match : file.matches) {
            if (match.id == *m_selectedMatch) {
                return SelectedTarget{file, match};
            }
        }
    }
    return std::nullopt;
}

QWidget* CorvelFindPanel::shownContent() const
{
    return m_content->currentWidget();
}

QAbstractButton* CorvelFindPanel::caseButton() const
{
    return m_caseButton;
}

QAbstractButton* CorvelFindPanel::wordButton() const
{
    return m_wordButton;
}

QWidget* CorvelFindPanel::introduction() const
{
    return m_introduction;
}

QAbstractButton* CorvelFindPanel::card(int index) const
{
    return m_cards.value(index);
}

QWidget* CorvelFindPanel::rowsView() const
{
    return m_rowsView;
}

QRect CorvelFindPanel::rowRect(qsizetype index) const
{
    return m_rowsView->rowRect(index);
}

QString CorvelFindPanel::rowText(qsizetype index) const
{
    const Row& row = m_rows.at(index);
    switch (row.kind) {
    case Row::Kind::summary:
        return m_report.summary();
    case Row::Kind::file:
        return m_report.files.at(row.file).name;
    case Row::Kind::match:
        return m_report.files.at(row.file).matches.at(row.match).snippet;
    }
    return {};
}

QString CorvelFindPanel::rowHelp(qsizetype index) const
{
    const Row& row = m_rows.at(index);
    if (row.kind == Row::Kind::file) {
        return m_report.files.at(row.file).relativePath;
    }
    if (row.kind == Row::Kind::match) {
        const CorvelFindFile& file = m_report.files.at(row.file);
        return file.relativePath + u':' + QString::number(file.matches.at(row.match).line);
    }
    return {};
}

qsizetype CorvelFindPanel::rowOfMatch(const QString& id) const
{
    // Searches the rows, not the report: a match whose file is collapsed has no row and gives -1,
    // just like an unknown id.
    for (qsizetype index = 0; index < m_rows.size(); ++index) {
        const Row& row = m_rows.at(index);
        if (row.kind == Row::Kind::match && m_report.files.at(row.file).matches.at(row.match).id == id) {
            return index;
        }
    }
    return -1;
}

CorvelAlertDialog* CorvelFindPanel::confirmation() const
{
    return m_confirmation.data();
}

// ---- Searching -----------------------------------------------------------

void CorvelFindPanel::scheduleSearch()
{
    // An earlier search is cancelled first, so its result cannot be published over the new one.
    // With fewer than two visible characters there is nothing to search, and the old report and
    // selection are cleared at once. Typing "foo" quickly clears on "f", schedules on "fo" and
    // restarts the delay on "foo", so "fo" is not searched for.
    cancelSearch();
    if (graphemeCount(trimmedQuery()) < 2) {
        m_searching = false;
        m_report = CorvelFindReport::empty();
        m_selectedMatch.reset();
        refreshRows();
        refresh();
        return;
    }
    // Set as soon as the delay starts, not when the worker does, so the old list is hidden and
    // replacing is blocked from the first change on.
    m_searching = true;
    // A new flag for each search, not the old one lowered: an earlier worker may still hold its
    // flag, and lowering it would let that worker go on and have its outdated report published.
    m_searchCancelled = std::make_shared<std::atomic_bool>(false);
    m_searchTimer->start();
    refresh();
}

void CorvelFindPanel::startSearch()
{
    const std::shared_ptr<std::atomic_bool> cancelled = m_searchCancelled;
    if (!m_model || !cancelled || cancelled->load()) {
        return;
    }
    ++m_searchesRun;
    // The inputs are copied here, on the panel's thread, and captured by value, so the worker
    // reads no member that the user may be changing.
    const QString query = trimmedQuery();
    const QUrl root = m_model->projectURL();
    const bool caseSensitive = m_caseSensitive;
    const bool wholeWord = m_wholeWord;
    auto* watcher = new QFutureWatcher<CorvelFindReport>(this);
    // Connected before setFuture(), so a search that ends at once is not missed. The handler runs
    // on the panel's thread; checking the flag there, and not just in the worker, drops a search
    // that was cancelled after it had completed.
    connect(watcher, &QFutureWatcher<CorvelFindReport>::finished, this, [this, watcher, cancelled] {
        watcher->deleteLater();
        // A newer search, a hidden panel or a closed window: drop it.
        if (!cancelled->load()) {
            publish(watcher->result());
        }
    });
    watcher->setFuture(QtConcurrent::run([query, root, caseSensitive, wholeWord, cancelled] {
        return CorvelProjectSearchEngine::searchProject(query, root, caseSensitive, wholeWord,
                                                        [cancelled] { return cancelled->load(); });
    }));
}

void CorvelFindPanel::publish(CorvelFindReport report)
{
    // The selection and the collapsed files belonged to the old report and are dropped with it.
    // refreshRows() has to follow before anything paints, because the old rows hold indexes into
    // the old lists. The signal goes out last, when the panel's state is consistent again.
    m_report = std::move(report);
    m_searching = false;
    m_selectedMatch.reset();
    m_collapsed.clear();
    refreshRows();
    refresh();
    Q_EMIT reportChanged();
}

void CorvelFindPanel::searchIfQueryChanged()
{
    // Lets a panel that is shown again keep its results when the query is still the same. The
    // trimmed text is compared, so spaces around it do not cause a search here.
    if (m_report.query != trimmedQuery()) {
        scheduleSearch();
    }
}

void CorvelFindPanel::queryChanged()
{
    // The status of an earlier replace does not outlive the query it was for. The search after a
    // replace goes straight to scheduleSearch() and so keeps its banner.
    m_replaceStatus.reset();
    scheduleSearch();
}

void CorvelFindPanel::cancelSearch()
{
    // Stops a search in either stage: the timer when the worker has not started, the flag when it
    // has. m_searching is left as it was, which is how showEvent() knows to start again a search
    // that hiding cut short.
    m_searchTimer->stop();
    if (m_searchCancelled) {
        m_searchCancelled->store(true);
    }
}

void CorvelFindPanel::clearQuery()
{
    if (m_model) {
        m_model->updateTree([](CorvelWorkspaceTreeState& tree) { tree.searchText.clear(); });
    }
}

void CorvelFindPanel::setCaseSensitive(bool on)
{
    m_caseSensitive = on;
    scheduleSearch();
}

void CorvelFindPanel::setWholeWord(bool on)
{
    m_wholeWord = on;
    scheduleSearch();
}

void CorvelFindPanel::setReplacement(const QString& text)
{
    m_replacement = text;
    // Setting equal text would still move the cursor to the end, so text that comes from the field
    // itself is not written back while the user types in the middle of it.
    if (m_replaceField->text() != text) {
        m_replaceField->setText(text);
    }
}

void CorvelFindPanel::modelChanged()
{
    // Tree changes that leave the query as it was end here and do not restart the search. The raw
    // text is compared, so a trailing space does count as a change.
    if (!m_model || m_model->tree().searchText == m_lastSearchText) {
        return;
    }
    m_lastSearchText = m_model->tree().searchText;
    if (m_queryField->text() != m_lastSearchText) {
        m_queryField->setText(m_lastSearchText);
    }
    queryChanged();
}

// ---- Replacing -----------------------------------------------------------

void CorvelFindPanel::toggleReplace()
{
    m_replaceVisible = !m_replaceVisible;
    // Refreshed first, because the replace field has to be visible before it can take the focus.
    // With no query yet, the focus goes to the query field instead.
    refresh();
    if (m_replaceVisible) {
        (trimmedQuery().isEmpty() ? m_queryField : m_replaceField)->setFocus(Qt::OtherFocusReason);
    }
}

void CorvelFindPanel::replaceSelected()
{
    const std::optional<SelectedTarget> target = selectedTarget();
    if (!target || !replaceAllowed() || !m_model) {
        return;
    }
    // Set before the call and cleared in finishReplace(), so a second click cannot start another
    // replace from the same list.
    m_replacing = true;
    m_replaceStatus.reset();
    refresh();
    // The target names one place in one file. Line and column are raised to 1 when the match holds
    // less.
    const CorvelProjectReplaceTarget one{CorvelDocumentDirtyTracker::standardized(target->file.url),
                                         std::max<qint64>(1, target->match.line),
                                         std::max<qint64>(1, target->match.column)};
    runReplace({one}, [](qint64 count) { return count == 1 ? selectedReplacedStatus : selectedChangedStatus; });
}

void CorvelFindPanel::confirmReplaceAll()
{
    // A truncated report does not list all matches, so Replace All is not offered for it.
    // m_confirmation keeps a second dialog from opening over the first.
    if (m_report.matchCount < 1 || m_report.truncated || !replaceAllowed() || m_confirmation) {
        return;
    }
    CorvelAlertDescriptor alert{CorvelAlertDescriptor::Kind::error,
                                replaceAllTitle(m_report.matchCount),
                                replaceAllMessage(int(m_report.files.size())),
                                {{QStringLiteral("Cancel"), CorvelAlertDescriptor::Role::cancel},
                                 {QStringLiteral("Replace All"), CorvelAlertDescriptor::Role::destructive}},
                                0,
                                std::nullopt};
    auto* dialog = new CorvelAlertDialog(alert, this);
    dialog->setObjectName(QStringLiteral("findReplaceAllConfirmation"));
    m_confirmation = dialog;
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        m_confirmation = nullptr;
        // The answer is compared with a position in the button list above: 0 is Cancel and 1 is
        // Replace All. Reordering the buttons means changing this number.
        if (dialog->answer() == 1) {
            replaceAll();
        }
    });
    dialog->open();
}

void CorvelFindPanel::replaceAll()
{
    // Checked again because open() does not block: the report, a search or a replace may have
    // moved on while the dialog was up.
    if (m_report.matchCount < 1 || m_report.truncated || !replaceAllowed() || !m_model) {
        return;
    }
    m_replacing = true;
    m_replaceStatus.reset();
    refresh();
    QList<CorvelProjectReplaceTarget> targets;
    for (const CorvelFindFile& file : std::as_const(m_report.files)) {
        // One target per file, without line or column, unlike the single target of
        // replaceSelected().
        targets.append({CorvelDocumentDirtyTracker::standardized(file.url), std::nullopt, std::nullopt});
    }
    runReplace(targets, replacedStatus);
}

void CorvelFindPanel::runReplace(const QList<CorvelProjectReplaceTarget>& targets, QString (*status)(qint64 count))
{
    // The model writes; a failure's sentence becomes the status and no
    // search follows, so the list stays as it was.
    const QPointer<CorvelFindPanel> self(this);
    // The query and the options are read now, not taken from the report, which is why the callers
    // check replaceAllowed() first. They also check m_model, which is used here without a test.
    m_model->files().replaceInProject(trimmedQuery(), m_replacement, targets, m_caseSensitive, m_wholeWord)
        .then([self, status](const tl::expected<qint64, CorvelError>& result) {
            // The panel may be closed before the replace ends; the QPointer is null then and the
            // outcome is dropped.
            if (!self) {
                return;
            }
            if (!result) {
                self->finishReplace(result.error().localizedDescription(), false);
            } else {
                self->finishReplace(status(*result), true);
            }
        });
}

bool CorvelFindPanel::replaceAllowed() const
{
    // While a search is scheduled or running the list was made for another
    // query or other options than the ones a replace would use now: Replace
    // All would rewrite text the list never showed (whole word turned off
    // replaces inside longer words), and its confirmation would count the
    // old list.
    return !m_replacing && !m_searching;
}

void CorvelFindPanel::finishReplace(const QString& status, bool searchAgain)
{
    m_replaceStatus = status;
    // The new search is scheduled while m_replacing is still set, so m_searching takes over and
    // replacing stays blocked without a gap. After a failure no search starts, and the list can be
    // used for another try.
    if (searchAgain) {
        scheduleSearch();
    }
    m_replacing = false;
    refresh();
    Q_EMIT replaceFinished();
}

// ---- Results and cards ---------------------------------------------------

void CorvelFindPanel::openMatch(const CorvelFindMatch& match, const CorvelFindFile& file)
{
    // The selection is set before the file opens, and refresh() then enables Replace for it.
    // `match` and `file` have to stay valid up to the call to the model, which activateRow()
    // ensures with its copy of the report.
    m_selectedMatch = match.id;
    m_rowsView->update();
    refresh();
    if (m_model) {
        m_model->openFile(file.url, match.line);
    }
}

void CorvelFindPanel::toggleCollapsed(const CorvelFindFile& file)
{
    const QString path = file.url.path();
    // remove() tells whether the path was there, so one call expands a collapsed file and also
    // detects an expanded one.
    if (!m_collapsed.remove(path)) {
        m_collapsed.insert(path);
    }
    refreshRows();
}

void CorvelFindPanel::findUsages()
{
    if (!m_model) {
        return;
    }
    if (m_model->selectedFileIsPython()) {
        m_model->editorBridge().runEditorCommand(QStringLiteral("projectFindReferences"));
    } else {
        m_model->setErrorMessage(findUsagesError);
    }
}

void CorvelFindPanel::focusQuery()
{
    m_queryField->setFocus(Qt::OtherFocusReason);
}

void CorvelFindPanel::showReplaceForQuery()
{
    // Unlike toggleReplace(), this leaves a visible row visible and puts the focus in the query
    // field, whatever the query holds.
    m_replaceVisible = true;
    refresh();
    focusQuery();
}

void CorvelFindPanel::setInk(const CorvelInk& ink)
{
    m_ink = ink;
    m_caseButton->setInk(ink);
    m_wordButton->setInk(ink);
    // The bars are found by type, so another bar added to the panel is covered too. refresh() then
    // recolours the cards and the toggle, and the rows read m_ink when they next paint.
    for (auto* bar : findChildren<CorvelLocalBar*>()) {
        bar->setInk(ink);
    }
    refresh();
}

// ---- Presentation --------------------------------------------------------

void CorvelFindPanel::refreshRows()
{
    // Flattens the report into one list: files with 2 and 3 matches give 1 summary + 2 files + 5
    // matches = 8 rows, and 5 rows once the second file is collapsed. A report without files gives
    // no rows, not even the summary. This must run whenever the report or the collapsed set
    // changes.
    m_rows.clear();
    if (!m_report.files.isEmpty()) {
        m_rows.append({Row::Kind::summary});
        for (qsizetype file = 0; file < m_report.files.size(); ++file) {
            m_rows.append({Row::Kind::file, file});
            if (m_collapsed.contains(m_report.files.at(file).url.path())) {
                continue;
            }
            for (qsizetype match = 0; match < m_report.files.at(file).matches.size(); ++match) {
                m_rows.append({Row::Kind::match, file, match});
            }
        }
    }
    // The height follows the number of rows, so the layout has to ask for sizeHint() again; a
    // repaint alone would leave the old extent.
    m_rowsView->updateGeometry();
    m_rowsView->update();
}

void CorvelFindPanel::refresh()
{
    // Sets the controls from the current state and starts no search, so it can follow any change.
    // It does not rebuild the rows; that is left to refreshRows().
    if (!m_model) {
        return;
    }
    const QString folder = CorvelFileURL::lastPathComponent(m_model->projectURL());
    const QString query = trimmedQuery();

    // The search bar.
    m_clearButton->setVisible(!m_model->tree().searchText.isEmpty());
    // setChecked() emits toggled but not clicked, so this does not lead back into the option
    // handlers.
    m_caseButton->setChecked(m_caseSensitive);
    m_wordButton->setChecked(m_wholeWord);
    m_replaceToggle->setColour(m_replaceVisible ? m_ink.palette.gold : CorvelWhite::at(CorvelWhite::tertiary));
    m_replaceToggle->setTitle(m_replaceVisible ? QStringLiteral("Hide Replace") : QStringLiteral("Show Replace"));

    // The replace row and the banner.
    m_replaceBar->setVisible(m_replaceVisible);
    m_replaceButton->setEnabled(selectedTarget().has_value() && replaceAllowed());
    m_allButton->setEnabled(m_report.matchCount > 0 && !m_report.truncated && replaceAllowed());
    m_banner->setVisible(m_replaceStatus.has_value());
    m_bannerText->setText(m_replaceStatus.value_or(QString()));

    // The content.
    if (graphemeCount(query) < 2) {
        m_introText->setText(QStringLiteral("Search and replace across ") + folder + u'.');
        const bool python = m_model->selectedFileIsPython();
        for (int index = 0; index < m_cards.size(); ++index) {
            m_cards.at(index)->present(index < 2 || python, m_ink);
        }
        m_usagesHint->setVisible(!python);
        m_content->setCurrentWidget(m_introduction);
    } else if (m_searching) {
        m_searchingText->setText(QStringLiteral("Searching ") + folder + QStringLiteral("\u2026"));
        m_content->setCurrentWidget(m_searchingRow);
    } else if (m_report.files.isEmpty()) {
        const QPointer<CorvelFindPanel> self(this);
        // The action's id is derived from its name, so it is the same on each refresh. The
        // callback goes through the QPointer, so it does nothing once the panel is gone.
        m_emptyState->setContent(m_ink, emptyMessage(query),
                                 {{QUuid::createUuidV5(QUuid(), QStringLiteral("clear")), QStringLiteral("Clear search"),
                                   std::nullopt,
                                   [self] {
                                       if (self) {
                                           self->clearQuery();
                                       }
                                   }}},
                                 QStringLiteral("Binaries and .venv, .git and __pycache__ are not searched."));
        m_content->setCurrentWidget(m_emptyState);
    } else {
        m_content->setCurrentWidget(m_listScroll);
    }
    // Depends on the page chosen above, so it has to come after that choice: the notice belongs
    // over a list of results that was cut short, not over the other pages.
    m_limitBar->setVisible(m_content->currentWidget() == m_listScroll && m_report.truncated);
    m_rowsView->update();
}

void CorvelFindPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, such as a minimised window being restored.
    // The panel was not switched away then, so the search and the focus stay as they are.
    if (event->spontaneous()) {
        return;
    }
    // The window's "Search Workspace" (Ctrl+Shift+F) shows this panel; once
    // it is shown the same key brings the focus back to the field.
    if (QWidget* window = this->window()) {
        // The action is looked up again on each such show, and the unique connection keeps
        // repeated shows from stacking up calls to focusQuery().
        for (QAction* action : window->findChildren<QAction*>(QStringLiteral("view.searchWorkspace"))) {
            connect(action, &QAction::triggered, this, &CorvelFindPanel::focusQuery, Qt::UniqueConnection);
        }
    }
    // A search the hiding cancelled starts again.
    if (m_searching) {
        // Goes through the whole schedule again, since the flag of the cancelled search is already
        // raised and a new one is needed.
        scheduleSearch();
    } else {
        searchIfQueryChanged();
    }
    focusQuery();
}

void CorvelFindPanel::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // The counterpart of showEvent(): minimising the window lets a running search finish, while
    // switching to another panel cancels it.
    if (!event->spontaneous()) {
        cancelSearch();
    }
}

#include "moc_CorvelFindPanel.cpp"
