/*
 * Shows one ticket as a conversation and lets the tester answer it. TevraTesterConversationView
 * holds the ticket and the sending, status and error flags; its coroutines ask the client for
 * data, change that state and call refresh(), which passes it on to header, message list and
 * composer. The list turns the ticket into entries, rebuilds its bubbles when they differ and
 * starts a loader for each attachment. Message texts are laid out and selected by a widget of
 * their own. Since a widget can be destroyed during a co_await, coroutines hold a QPointer to it
 * and test that before touching members again.
 */
#include "TevraTesterViews.h"

#include "TevraTesterSupport.h"
#include "TevraTesterThumbnails.h"

#include "CorvelElidedLabel.h"
#include "CorvelSpinner.h"
#include "CorvelSymbols.h"

#include <QCoro/QCoroFuture>

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QTextBoundaryFinder>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent>
#include <QtMath>

#include <cmath>

using namespace TevraTesterLook;

namespace {

bool isDiagnosticLog(const TevraTesterAttachment& attachment)
{
    // Name and type must both match. tevraTesterEntries() uses this to leave the log out of the
    // bubbles, so a text file of another name still shows.
    return attachment.name == QLatin1String("diagnostics.txt") && attachment.type == QLatin1String("text/plain");
}

// The rounded placeholder tile of an image not shown yet.
class PlaceholderTile : public QWidget {
public:
    PlaceholderTile(bool outgoing, QWidget* parent)
        : QWidget(parent)
        , m_outgoing(outgoing)
    {
        setFixedSize(140, 100);
        m_spinner = new CorvelSpinner(this);
        m_spinner->move((140 - CorvelSpinner::side) / 2, (100 - CorvelSpinner::side) / 2);
    }
    void setFailed(bool failed)
    {
        m_failed = failed;
        // The spinner stands for loading and the triangle for failure, so exactly one of them is
        // visible.
        m_spinner->setVisible(!failed);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_outgoing ? QColor(255, 255, 255, 41) : primary(this, 0.06));
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
        if (m_failed)
            CorvelSymbols::paint(painter, rect(), QStringLiteral("exclamationmark.triangle.fill"), 18,
                                 m_outgoing ? QColor(255, 255, 255, 217) : secondary(this));
    }

private:
    bool m_outgoing;
    bool m_failed = false;
    CorvelSpinner* m_spinner = nullptr;
};

// A message's bubble: filled with the accent for the tester's own messages.
// It draws the "Support" line of the team's messages and the time itself, so
// a long conversation holds one label per message.
class Bubble : public QWidget {
public:
    Bubble(bool outgoing, const QString& time, QWidget* parent)
        : QWidget(parent)
        , m_outgoing(outgoing)
        , m_time(time)
    {
        setMaximumWidth(520);
        // Worked out once for every bubble of the process.
        static const QFont headerFont = scaledFont(font(), 10, true);
        static const QFont timeFont = scaledFont(font(), 9);
        static const int headerHeight = QFontMetrics(headerFont).height();
        static const int timeHeight = QFontMetrics(timeFont).height();
        m_headerFont = headerFont;
        m_timeFont = timeFont;
        m_headerHeight = headerHeight;
        m_timeHeight = timeHeight;
        setProperty("header", outgoing ? QString() : QStringLiteral("Support"));
        setProperty("time", time);
    }
    // The margins that leave room for the drawn lines.
    QMargins contentMargins() const
    {
        // Outgoing bubbles have no header line. With a header 13 high and a time 12 high, an
        // incoming bubble gets 9 + 13 + 6 = 28 at the top and 9 + 6 + 12 = 27 at the bottom, which
        // keeps the message text clear of both drawn lines.
        const int header = m_outgoing ? 0 : m_headerHeight + 6;
        return {13, 9 + header, 13, 9 + 6 + m_timeHeight};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_outgoing ? accent(this) : primary(this, 0.07));
        painter.drawRoundedRect(QRectF(rect()), 16, 16);
        // The same 13 and 9 as in contentMargins(). The two have to change together, or the drawn
        // lines run into the text.
        const QRect inner = rect().adjusted(13, 9, -13, -9);
        if (!m_outgoing) {
            painter.setFont(m_headerFont);
            painter.setPen(secondary(this));
            painter.drawText(inner, Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Support"));
        }
        painter.setFont(m_timeFont);
        painter.setPen(m_outgoing ? QColor(255, 255, 255, 191) : secondary(this));
        painter.drawText(inner, Qt::AlignRight | Qt::AlignBottom, m_time);
    }

private:
    bool m_outgoing;
    QString m_time;
    QFont m_headerFont;
    QFont m_timeFont;
    int m_headerHeight = 0;
    int m_timeHeight = 0;
};

// The thumbnail itself, at most 240 x 240 points, its corners rounded.
class ThumbnailView : public QWidget {
public:
    explicit ThumbnailView(QWidget* parent)
        : QWidget(parent)
    {
    }
    void setImage(const QImage& image)
    {
        m_image = image;
        // Half its pixels in points, within 240 x 240, aspect kept.
        QSizeF size = QSizeF(image.size()) / 2.0;
        if (size.width() > 240 || size.height() > 240)
            size = size.scaled(240, 240, Qt::KeepAspectRatio);
        // A 640 x 480 image is halved to 320 x 240 and then fitted to 240 x 180. A very flat one,
        // 1000 x 2, would end at 240 x 0.48 and round to nothing, so each side is at least 1.
        setFixedSize(std::max(1, qRound(size.width())), std::max(1, qRound(size.height())));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_image.isNull())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 12, 12);
        painter.setClipPath(clip);
        painter.drawImage(QRectF(rect()), m_image);
    }

private:
    QImage m_image;
};

}  // namespace

TevraTesterAttachmentChip::TevraTesterAttachmentChip(const TevraTesterAttachment& attachment, bool outgoing,
                                                     QWidget* parent)
    : QWidget(parent)
    , m_attachment(attachment)
    , m_outgoing(outgoing)
{
    setFont(scaledFont(font(), 10));
    setAccessibleName(attachment.name);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QString TevraTesterAttachmentChip::sizeText() const
{
    return tevraTesterByteCount(m_attachment.size);
}

QSize TevraTesterAttachmentChip::sizeHint() const
{
    const QFontMetrics metrics(font());
    QFont small = font();
    small.setPointSizeF(font().pointSizeF() * 0.9);
    const QFontMetrics smallMetrics(small);
    // The wider of the two lines decides. A text of 100 gives 9 + 16 + 6 + 100 + 9 = 140; beyond
    // 320 the width stops growing and the name is elided when drawn.
    const int textWidth = std::max(metrics.horizontalAdvance(m_attachment.name), smallMetrics.horizontalAdvance(sizeText()));
    return {std::min(9 + 16 + 6 + textWidth + 9, 320), 7 + metrics.height() + 1 + smallMetrics.height() + 7};
}

void TevraTesterAttachmentChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_outgoing ? QColor(255, 255, 255, 41) : primary(this, 0.06));
    painter.drawRoundedRect(QRectF(rect()), 10, 10);
    const QColor foreground = m_outgoing ? QColor(Qt::white) : primary(this);
    CorvelSymbols::paint(painter, QRectF(9, 0, 16, height()), iconName(), 12, foreground);
    const QFontMetrics metrics(font());
    // The same offsets and the same 0.9 font factor as in sizeHint(), which reserves the space
    // these lines are drawn into.
    const int left = 9 + 16 + 6;
    const int textWidth = width() - left - 9;
    painter.setPen(foreground);
    painter.setFont(font());
    // Elided in the middle, so the start of a long name and its extension both stay visible.
    painter.drawText(QRect(left, 7, textWidth, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(m_attachment.name, Qt::ElideMiddle, textWidth));
    QFont small = font();
    small.setPointSizeF(font().pointSizeF() * 0.9);
    painter.setFont(small);
    painter.setPen(withOpacity(foreground, 0.75));
    painter.drawText(QRect(left, 7 + metrics.height() + 1, textWidth, QFontMetrics(small).height()),
                     Qt::AlignLeft | Qt::AlignVCenter, sizeText());
}

TevraTesterRemoteAttachmentView::TevraTesterRemoteAttachmentView(TevraTesterClient* client, const QUuid& ticketID,
                                                                 const TevraTesterAttachment& attachment, bool outgoing,
                                                                 QWidget* parent)
    : QWidget(parent)
    , m_client(client)
    , m_ticketID(ticketID)
    , m_attachment(attachment)
    , m_outgoing(outgoing)
{
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(attachment.name);
    setAccessibleDescription(QStringLiteral("Preview"));
    setToolTip(plainToolTip(attachment.name));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    m_content = new ThumbnailView(this);
    m_content->hide();
    layout->addWidget(m_content, 0, Qt::AlignLeft);
    // Just images get a placeholder tile, so m_tile is tested before use in refresh(). Other files
    // show the chip alone.
    if (isImage()) {
        m_tile = new PlaceholderTile(outgoing, this);
        layout->addWidget(m_tile, 0, Qt::AlignLeft);
    }
    m_chip = new TevraTesterAttachmentChip(attachment, outgoing, this);
    layout->addWidget(m_chip, 0, Qt::AlignLeft);
    m_errorLabel = plainLabel(QString(), this);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setFont(scaledFont(m_errorLabel->font(), 9));
    setTextColour(m_errorLabel, outgoing ? QColor(255, 255, 255, 217) : secondary(this));
    layout->addWidget(m_errorLabel);
    // The search goes through all levels, the spinner included. Clicks on any part then land on
    // this view, which handles them in mouseReleaseEvent().
    for (QWidget* child : findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    refresh();
    // The view's task: forget an earlier file, then find or make the thumbnail.
    m_fileURL.reset();
    m_errorMessage.reset();
    // A QCoro task starts running when called and goes on after its handle is dropped, so this
    // runs up to its first wait before the constructor returns.
    loadThumbnail();
}

void TevraTesterRemoteAttachmentView::refresh()
{
    // A thumbnail replaces tile, chip and error line together. Without one the chip stays visible,
    // so the file can still be recognised while it loads or after it failed.
    const bool showsThumbnail = !m_thumbnail.isNull();
    m_content->setVisible(showsThumbnail);
    if (showsThumbnail)
        static_cast<ThumbnailView*>(m_content)->setImage(m_thumbnail);
    if (m_tile) {
        m_tile->setVisible(!showsThumbnail);
        static_cast<PlaceholderTile*>(m_tile)->setFailed(m_errorMessage.has_value());
    }
    m_chip->setVisible(!showsThumbnail);
    m_errorLabel->setVisible(!showsThumbnail && m_errorMessage.has_value());
    m_errorLabel->setText(m_errorMessage.value_or(QString()));
    // A disabled widget gets no mouse events, which keeps clicks out during a download; click()
    // tests the flag as well.
    setEnabled(!m_isLoading);
    Q_EMIT stateChanged();
}

void TevraTesterRemoteAttachmentView::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
}

QCoro::Task<> TevraTesterRemoteAttachmentView::loadThumbnail()
{
    // Other files are not fetched ahead of time; their download starts with a click.
    if (!isImage()) {
        m_thumbnail = QImage();
        refresh();
        co_return;
    }
    // A hit shows the picture without asking for the file. m_fileURL stays empty in that case, so
    // the first click still fetches it.
    if (auto cached = TevraTesterThumbnailCache::shared().image(m_attachment.id)) {
        m_thumbnail = *cached;
        refresh();
        co_return;
    }
    const QPointer<TevraTesterRemoteAttachmentView> self(this);
    m_thumbnail = QImage();
    refresh();
    const std::optional<QUrl> url = co_await fetchFile();
    // Without a URL the download failed, and fetchFile() has already put the message on screen.
    if (!self || !url)
        co_return;
    // Copied before the wait, so the picture is stored under the attachment it was decoded for.
    const QUuid id = m_attachment.id;
    const QImage image = co_await QtConcurrent::run(tevraTesterMakeThumbnail, url->toLocalFile(), thumbnailPixels);
    // A decode that ends after the view went away stores nothing in it.
    if (!self)
        co_return;
    // The file itself did arrive and m_fileURL is set, so a click still opens the preview although
    // no thumbnail can be shown.
    if (image.isNull()) {
        m_errorMessage = QStringLiteral("This image could not be displayed.");
        refresh();
        co_return;
    }
    TevraTesterThumbnailCache::shared().insert(image, id);
    m_thumbnail = image;
    refresh();
}

QCoro::Task<std::optional<QUrl>> TevraTesterRemoteAttachmentView::fetchFile()
{
    const QPointer<TevraTesterRemoteAttachmentView> self(this);
    // Set before the wait and cleared on success and on failure alike. A path that left it set
    // would keep the view disabled for good.
    m_isLoading = true;
    refresh();
    const auto file = co_await m_client->attachmentFile(m_ticketID, m_attachment);
    // The view was destroyed during the download: no member may be touched, and the caller gets no
    // URL.
    if (!self)
        co_return std::nullopt;
    m_isLoading = false;
    if (!file) {
        m_errorMessage = tevraTesterMessage(file.error(), QStringLiteral("This attachment could not be downloaded."));
        refresh();
        co_return std::nullopt;
    }
    m_fileURL = *file;
    m_errorMessage.reset();
    refresh();
    co_return *file;
}

QCoro::Task<> TevraTesterRemoteAttachmentView::fetchAndPreview()
{
    const QPointer<TevraTesterRemoteAttachmentView> self(this);
    const std::optional<QUrl> url = co_await fetchFile();
    if (self && url)
        openPreview(*url);
}

void TevraTesterRemoteAttachmentView::openPreview(const QUrl& url)
{
    m_preview.open(this, url.toLocalFile(), m_attachment.type);
    Q_EMIT stateChanged();
}

void TevraTesterRemoteAttachmentView::click()
{
    if (m_isLoading)
        return;
    // A file fetched earlier, for the thumbnail or by a previous click, is opened directly.
    // Otherwise it is downloaded first and opened when it arrives.
    if (m_fileURL)
        openPreview(*m_fileURL);
    else
        fetchAndPreview();
}

void TevraTesterRemoteAttachmentView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        click();
    QWidget::mouseReleaseEvent(event);
}

namespace {

// The text as the layout takes it: its line breaks as line separators, a
// carriage return before a line feed as nothing, so every index still
// points at the same character of the message.
QString layoutText(QString text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Replaced by a zero-width space, not removed. "a\r\nb" stays four characters long, so
        // cursor positions from the layout can be used on m_text as they are.
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            text[i] = QChar(0x200B);
        else if (c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator)
            text[i] = QChar::LineSeparator;
    }
    return text;
}

}  // namespace

TevraTesterMessageText::TevraTesterMessageText(const QString& text, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
{
    m_layout.setText(layoutText(text));
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_layout.setTextOption(option);
    m_layout.setCacheEnabled(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::IBeamCursor);
    setAccessibleName(text);
}

TevraTesterMessageText::Measure TevraTesterMessageText::layOut(int width) const
{
    // m_laidOutWidth names the width the line layout holds now, and its measure is kept in
    // m_measures for as long. Both have to be reset together, or this would return an empty
    // measure.
    if (m_laidOutWidth == width)
        return m_measures.value(width);
    m_layout.setFont(font());
    Measure result;
    qreal y = 0;
    m_layout.beginLayout();
    for (QTextLine line = m_layout.createLine(); line.isValid(); line = m_layout.createLine()) {
        line.setLeadingIncluded(true);
        // A width of 0 or less is laid out as 1, so creating lines comes to an end.
        line.setLineWidth(std::max(width, 1));
        line.setPosition(QPointF(0, y));
        y += line.height();
        result.naturalWidth = std::max(result.naturalWidth, line.naturalTextWidth());
    }
    m_layout.endLayout();
    result.height = qCeil(y);
    m_laidOutWidth = width;
    // A window dragged wider and narrower asks for many widths: keep a few.
    if (m_measures.size() > 32)
        m_measures.clear();
    m_measures.insert(width, result);
    return result;
}

TevraTesterMessageText::Measure TevraTesterMessageText::measure(int width) const
{
    const auto found = m_measures.constFind(width);
    // A hit answers from the stored numbers and leaves the lines at whatever width was laid out
    // last. Code that needs the lines themselves calls layOut() first.
    return found != m_measures.constEnd() ? *found : layOut(width);
}

int TevraTesterMessageText::heightForWidth(int width) const
{
    return measure(width).height;
}

QSize TevraTesterMessageText::sizeHint() const
{
    if (m_sizeHint)
        return *m_sizeHint;
    // A wrapped text's preferred shape: tried at eighty characters, then
    // narrowed towards a pleasant width for its length, then as wide as its
    // longest line at that width.
    const int widest = QFontMetrics(font()).horizontalAdvance(u'x') * 80;
    // Takes the text's area and looks for a width 5/3 of its height. If 560 wide gives a height of
    // 100, the first try is sqrt(5 * 100 * 560 / 3), so 305. Should that come out 200 high, 3 *
    // 305 = 915 is below 5 * 200 = 1000: too narrow, so the next try aims at twice the height,
    // sqrt(2 * 200 * 305), so 349.
    Measure last = measure(widest);
    if (!m_text.isEmpty()) {
        int tried = qFloor(std::sqrt(5.0 * last.height * widest / 3.0));
        int width = std::min(tried, widest);
        last = measure(width);
        if (tried * 3 < 5 * last.height) {
            tried = qFloor(std::sqrt(2.0 * last.height * width));
            last = measure(std::min(tried, widest));
        }
    }
    const int ideal = qCeil(last.naturalWidth);
    // Measured again at the final width, since the earlier height belongs to a wider try. Empty
    // text has an ideal width of 0 and is measured at 1.
    m_sizeHint = QSize(ideal, measure(std::max(ideal, 1)).height);
    return *m_sizeHint;
}

QSize TevraTesterMessageText::minimumSizeHint() const
{
    // One letter wide and one line high, so the layout may shrink the text far below its preferred
    // width and wrap it.
    return {QFontMetrics(font()).horizontalAdvance(u'x'), QFontMetrics(font()).lineSpacing()};
}

void TevraTesterMessageText::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        // All three depend on the font. They go before updateGeometry(), which makes the parent
        // layout ask for the sizes again.
        m_measures.clear();
        m_laidOutWidth = -1;
        m_sizeHint.reset();
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

void TevraTesterMessageText::paintEvent(QPaintEvent*)
{
    // Size questions for other widths may have moved the lines since the last paint, so they are
    // put back to the real width first.
    layOut(width());
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    QList<QTextLayout::FormatRange> selections;
    if (m_anchor != m_position) {
        QTextLayout::FormatRange selection;
        // The selection may run backwards, with the position before the anchor, so start and
        // length are taken from the smaller end.
        selection.start = std::min(m_anchor, m_position);
        selection.length = std::abs(m_anchor - m_position);
        selection.format.setBackground(palette().brush(QPalette::Highlight));
        selection.format.setForeground(palette().brush(QPalette::HighlightedText));
        selections.append(selection);
    }
    m_layout.draw(&painter, QPointF(0, 0), selections);
}

int TevraTesterMessageText::cursorAt(QPointF position) const
{
    // The hit test needs the lines as they are on screen, so they have to be laid out at the
    // current width, as for painting.
    layOut(width());
    const int lines = m_layout.lineCount();
    for (int i = 0; i < lines; ++i) {
        const QTextLine line = m_layout.lineAt(i);
        // The first line whose lower edge lies below the point is taken. Above it the answer is
        // that line's start; below the whole text the last line is used, so a drag past the end
        // still follows x.
        if (position.y() < line.y() + line.height() || i == lines - 1) {
            if (position.y() < line.y())
                return line.textStart();
            return line.xToCursor(position.x(), QTextLine::CursorBetweenCharacters);
        }
    }
    return 0;
}

void TevraTesterMessageText::select(int anchor, int position)
{
    const int size = int(m_text.size());
    // Both ends are kept within the text, so callers may pass rough positions, and the code that
    // reads the selection needs no checks. Equal ends mean no selection.
    m_anchor = std::clamp(anchor, 0, size);
    m_position = std::clamp(position, 0, size);
    update();
}

QString TevraTesterMessageText::selectedText() const
{
    // Cut from the original text, not from the layout's copy, so what is copied has its real line
    // breaks.
    return m_text.mid(std::min(m_anchor, m_position), std::abs(m_anchor - m_position));
}

void TevraTesterMessageText::selectAll()
{
    select(0, int(m_text.size()));
}

void TevraTesterMessageText::copy() const
{
    // With nothing selected the clipboard keeps what it had.
    if (m_anchor != m_position)
        QGuiApplication::clipboard()->setText(selectedText());
}

void TevraTesterMessageText::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    const int at = cursorAt(event->position());
    // A plain click sets both ends and so drops the selection. With Shift the old anchor stays and
    // the selection stretches to the click.
    select(event->modifiers() & Qt::ShiftModifier ? m_anchor : at, at);
}

void TevraTesterMessageText::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return QWidget::mouseMoveEvent(event);
    select(m_anchor, cursorAt(event->position()));
}

void TevraTesterMessageText::mouseReleaseEvent(QMouseEvent* event)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    // On systems with a separate mouse selection, a finished selection goes there for pasting with
    // the middle button. The normal clipboard is not touched.
    if (event->button() == Qt::LeftButton && m_anchor != m_position && clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
    QWidget::mouseReleaseEvent(event);
}

void TevraTesterMessageText::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseDoubleClickEvent(event);
    // The word under the pointer.
    const int at = cursorAt(event->position());
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, m_text);
    words.setPosition(at);
    // In "hello world" a click at 8 goes back to 6 and forward to 11. A click at 6 is already the
    // word's start; going back from there would reach 5 and take in the space.
    const int start = words.isAtBoundary() && (words.boundaryReasons() & QTextBoundaryFinder::StartOfItem)
                          ? at
                          : int(words.toPreviousBoundary());
    words.setPosition(at);
    const qsizetype end = words.toNextBoundary();
    // The finder answers -1 when there is no boundary on that side; this becomes the start or the
    // end of the text.
    select(std::max(start, 0), end < 0 ? int(m_text.size()) : int(end));
}

void TevraTesterMessageText::keyPressEvent(QKeyEvent* event)
{
    if (event == QKeySequence::Copy)
        copy();
    else if (event == QKeySequence::SelectAll)
        selectAll();
    else
        return QWidget::keyPressEvent(event);
    event->accept();
}

void TevraTesterMessageText::focusOutEvent(QFocusEvent* event)
{
    // Another message or control taking the focus ends the selection; a
    // menu or another window does not.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        select(m_position, m_position);
    QWidget::focusOutEvent(event);
}

void TevraTesterMessageText::contextMenuEvent(QContextMenuEvent* event)
{
    // exec() returns when the menu has closed, so the menu can live on the stack.
    QMenu menu(this);
    QAction* copyAction = menu.addAction(QStringLiteral("&Copy"), this, &TevraTesterMessageText::copy);
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setEnabled(m_anchor != m_position);
    QAction* selectAllAction = menu.addAction(QStringLiteral("Select All"), this, &TevraTesterMessageText::selectAll);
    selectAllAction->setShortcut(QKeySequence::SelectAll);
    selectAllAction->setEnabled(!m_text.isEmpty());
    menu.exec(event->globalPos());
}

QList<TevraTesterEntry> tevraTesterEntries(const TevraTesterTicket& ticket)
{
    const QList<TevraTesterMessage> messages = ticket.messages.value_or(QList<TevraTesterMessage>());
    // The ids that some message refers to. Attachments outside this set belong to the report
    // itself: with files A and B and a message naming B, A shows in the first bubble and B in the
    // message's.
    QSet<QUuid> claimed;
    for (const TevraTesterMessage& message : messages)
        for (const QUuid& id : message.attachmentIDs)
            claimed.insert(id);
    // The first of two attachments with one id wins.
    QHash<QUuid, TevraTesterAttachment> lookup;
    for (const TevraTesterAttachment& attachment : ticket.attachments)
        if (!lookup.contains(attachment.id))
            lookup.insert(attachment.id, attachment);

    QList<TevraTesterEntry> entries;
    // The ticket's own text becomes the first entry, so the list has at least one. A ticket
    // without full text shows its preview, or an empty bubble if that is missing too.
    TevraTesterEntry report;
    report.id = ticket.id;
    report.outgoing = true;
    report.text = ticket.text.value_or(ticket.textPreview.value_or(QString()));
    for (const TevraTesterAttachment& attachment : ticket.attachments)
        if (!claimed.contains(attachment.id) && !isDiagnosticLog(attachment))
            report.attachments.append(attachment);
    report.date = ticket.createdAt;
    entries.append(report);
    for (const TevraTesterMessage& message : messages) {
        TevraTesterEntry entry;
        entry.id = message.id;
        entry.outgoing = message.author == TevraTesterMessage::Author::tester;
        entry.text = message.text;
        for (const QUuid& id : message.attachmentIDs) {
            const auto found = lookup.constFind(id);
            // An id without a matching attachment in the ticket is passed over, and the message
            // still shows.
            if (found != lookup.constEnd() && !isDiagnosticLog(*found))
                entry.attachments.append(*found);
        }
        entry.date = message.createdAt;
        entries.append(entry);
    }
    return entries;
}

bool tevraTesterStartsDay(const QList<TevraTesterEntry>& entries, int index)
{
    if (index == 0)
        return true;
    // Compared in local time, so the days match the tester's calendar: 23:50 and 00:10 start a new
    // day although twenty minutes lie between them. The index has to lie within the list.
    return entries.at(index).date.toLocalTime().date() != entries.at(index - 1).date.toLocalTime().date();
}

TevraTesterMessageList::TevraTesterMessageList(TevraTesterClient* client, QWidget* parent)
    : QScrollArea(parent)
    , m_client(client)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
}

void TevraTesterMessageList::setTicket(const TevraTesterTicket& ticket)
{
    const QList<TevraTesterEntry> entries = tevraTesterEntries(ticket);
    // Both comparisons need the previous entries and ticket, so they are made before the members
    // are overwritten.
    const bool countChanged = !m_built || entries.size() != m_entries.size();
    const bool sameContent = m_built && entries == m_entries && ticket.id == m_ticketID;
    m_ticketID = ticket.id;
    m_entries = entries;
    // The conversation view passes its ticket in at every refresh, also when just a flag changed.
    // Skipping equal content keeps selections, thumbnails and open previews, which a rebuild would
    // destroy. m_ticketID is set by now, as the attachment views take it.
    if (!sameContent)
        rebuild();
    m_built = true;
    // Only a change in the number of entries moves the list to its end.
    if (countChanged)
        scrollToBottom();
}

QList<TevraTesterRemoteAttachmentView*> TevraTesterMessageList::attachmentViews() const
{
    // Before the first rebuild there is no inner widget to search.
    return widget() ? widget()->findChildren<TevraTesterRemoteAttachmentView*>() : QList<TevraTesterRemoteAttachmentView*>();
}

void TevraTesterMessageList::scrollToBottom()
{
    ++m_scrolls;
    const QPointer<TevraTesterMessageList> self(this);
    auto toEnd = [self] {
        if (self)
            self->verticalScrollBar()->setValue(self->verticalScrollBar()->maximum());
    };
    // The range may still be that of the old content at this point, so this alone can stop short
    // of the new end.
    toEnd();
    // Once more after the new rows are laid out.
    QTimer::singleShot(0, this, toEnd);
}

void TevraTesterMessageList::rebuild()
{
    // Read before the content is swapped, as the new widget changes the range. It is put back at
    // the end, and the scroll bar limits it to what is possible then.
    const int keptPosition = verticalScrollBar()->value();
    auto* holder = new QWidget;
    holder->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(10);
    // setWidget() below deletes the old holder with all its children, so the lists must not keep
    // pointers to them.
    m_separators.clear();
    m_bubbles.clear();
    const QFontMetrics timeMetrics(scaledFont(font(), 9));
    for (int index = 0; index < m_entries.size(); ++index) {
        const TevraTesterEntry& entry = m_entries.at(index);
        if (tevraTesterStartsDay(m_entries, index)) {
            auto* separator = plainLabel(tevraTesterShortDate(entry.date), holder);
            QFont font = scaledFont(separator->font(), 9);
            font.setWeight(QFont::DemiBold);
            separator->setFont(font);
            separator->setContentsMargins(10, 4, 10, 4);
            separator->setAutoFillBackground(true);
            QPalette palette = separator->palette();
            palette.setColor(QPalette::WindowText, secondary(this));
            palette.setColor(QPalette::Window, TevraTesterLook::over(palette.color(QPalette::Window), primary(this, 0.06)));
            separator->setPalette(palette);
            separator->setStyleSheet(QStringLiteral("border-radius: 9px;"));
            auto* separatorRow = new QHBoxLayout;
            separatorRow->setContentsMargins(0, 6, 0, 6);
            separatorRow->addStretch(1);
            separatorRow->addWidget(separator);
            separatorRow->addStretch(1);
            column->addLayout(separatorRow);
            m_separators.append(separator);
        }
        auto* bubble = new Bubble(entry.outgoing, tevraTesterShortTime(entry.date), holder);
        bubble->setProperty("outgoing", entry.outgoing);
        auto* inside = new QVBoxLayout(bubble);
        inside->setContentsMargins(bubble->contentMargins());
        inside->setSpacing(6);
        const QColor foreground = entry.outgoing ? QColor(Qt::white) : primary(this);
        auto* text = new TevraTesterMessageText(entry.text, bubble);
        // A wrapped label asks for little width: let short texts keep one
        // line and long ones fill the bubble.
        int longest = timeMetrics.horizontalAdvance(bubble->property("time").toString()) + 2;
        for (const QString& line : entry.text.split(u'\n'))
            longest = std::max(longest, text->fontMetrics().horizontalAdvance(line) + 2);
        text->setMinimumWidth(std::min(longest, 340));
        setTextColour(text, foreground);
        if (entry.outgoing) {
            // The bubble is the selection colour itself: a selection there
            // is a light wash over it instead.
            QPalette palette = text->palette();
            palette.setColor(QPalette::Highlight, QColor(255, 255, 255, 90));
            palette.setColor(QPalette::HighlightedText, foreground);
            text->setPalette(palette);
        }
        text->setObjectName(QStringLiteral("messageText"));
        inside->addWidget(text);
        for (const TevraTesterAttachment& attachment : entry.attachments)
            inside->addWidget(new TevraTesterRemoteAttachmentView(m_client, m_ticketID, attachment, entry.outgoing, bubble),
                              0, Qt::AlignLeft);
        auto* row = new QHBoxLayout;
        row->setSpacing(0);
        // The stretch pushes the bubble to its side, and the fixed 60 points remain on the other
        // side even when a long message fills the row.
        if (entry.outgoing) {
            row->addStretch(1);
            row->addSpacing(60);
            row->addWidget(bubble, 0, Qt::AlignBottom);
        } else {
            row->addWidget(bubble, 0, Qt::AlignBottom);
            row->addSpacing(60);
            row->addStretch(1);
        }
        column->addLayout(row);
        m_bubbles.append(bubble);
    }
    column->addStretch(1);
    // The holder is filled first and handed over complete. The call turns on its background fill,
    // which is why the next line turns it off again.
    setWidget(holder);
    holder->setAutoFillBackground(false);
    verticalScrollBar()->setValue(keptPosition);
}

TevraTesterConversationView::TevraTesterConversationView(TevraTesterClient* client, const TevraTesterTicket& ticket,
                                                         bool includesDiagnosticLogs, StatusCallback onSetTesterStatus,
                                                         std::function<void(const TevraTesterTicket&)> onUpdate,
                                                         QWidget* parent)
    : QWidget(parent)
    , m_client(client)
    , m_ticket(ticket)
    , m_includesDiagnosticLogs(includesDiagnosticLogs)
    , m_onSetTesterStatus(std::move(onSetTesterStatus))
    , m_onUpdate(std::move(onUpdate))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_header = new TevraTesterDetailHeader(this);
    layout->addWidget(m_header);
    layout->addWidget(divider(this));
    m_messages = new TevraTesterMessageList(client, this);
    layout->addWidget(m_messages, 1);
    layout->addWidget(divider(this));
    m_composer = new TevraTesterComposer(QStringLiteral("Reply"), false, this);
    layout->addWidget(m_composer);
    m_closed = plainLabel(QStringLiteral("This conversation is closed."), this);
    m_closed->setAlignment(Qt::AlignCenter);
    m_closed->setContentsMargins(16, 16, 16, 16);
    m_closed->setFont(scaledFont(m_closed->font(), 11));
    m_closed->setMinimumHeight(QFontMetrics(m_closed->font()).height() + 32);
    m_closed->setAutoFillBackground(true);
    QPalette closedPalette = m_closed->palette();
    closedPalette.setColor(QPalette::WindowText, secondary(this));
    closedPalette.setColor(QPalette::Window, TevraTesterLook::over(closedPalette.color(QPalette::Window), primary(this, 0.03)));
    m_closed->setPalette(closedPalette);
    layout->addWidget(m_closed);

    // The binding asks for attachments, permission and limit at the moment of the drag, so it
    // follows later changes. Its limit, 4 with the log and 5 without, has to match the composer's
    // attachmentLimit().
    m_drop = new TevraTesterFileDrop(
        this, {[this] { return m_composer->attachments(); },
               [this](const QList<QUrl>& urls) { m_composer->setAttachments(urls); },
               [this](const std::optional<QString>& message) {
                   m_errorMessage = message;
                   refresh();
               },
               [this] { return replyAllowed() && !m_isSending; }, [this] { return m_includesDiagnosticLogs ? 4 : 5; }});
    connect(m_drop, &TevraTesterFileDrop::targetedChanged, m_composer, &TevraTesterComposer::setDropTargeted);
    connect(m_composer, &TevraTesterComposer::sendRequested, this, [this] { sendReply(); });
    // Shows the ticket passed in straight away. The two calls after it run side by side, and each
    // brings its result in when it arrives.
    refresh();
    loadTicket();
    restoreKeptReply();
}

QCoro::Task<> TevraTesterConversationView::restoreKeptReply()
{
    // A reply that was not sent is kept by the client; it comes back here,
    // after a restart too, instead of waiting unseen.
    const QPointer<TevraTesterConversationView> self(this);
    const QUuid ticket = m_ticket.id;
    const auto kept = co_await m_client->keptReply(ticket);
    // Much can change during the wait. The kept text is used only if the view still shows that
    // ticket, the lookup gave a text, no reply is on its way and the tester has typed nothing, so
    // it cannot overwrite newer words.
    if (!self || m_ticket.id != ticket || !kept || !*kept || m_isSending || !m_composer->text().isEmpty())
        co_return;
    m_composer->setText(**kept);
    m_errorMessage = QStringLiteral("This reply was not sent yet. Send it again to deliver it.");
    refresh();
}

void TevraTesterConversationView::setTicket(const TevraTesterTicket& ticket)
{
    // An equal ticket causes no reload. Another state of the same ticket is shown and loaded, but
    // the kept reply is looked up just when the ticket is a different one.
    if (ticket == m_ticket)
        return;
    const bool another = ticket.id != m_ticket.id;
    m_ticket = ticket;
    m_detail = ticket;
    refresh();
    loadTicket();
    if (another)
        restoreKeptReply();
}

void TevraTesterConversationView::setIncludesDiagnosticLogs(bool includes)
{
    m_includesDiagnosticLogs = includes;
    refresh();
}

bool TevraTesterConversationView::replyAllowed() const
{
    const TevraTesterTicket& current = currentTicket();
    // The ticket's own answer counts when it has one, so a closed ticket may still be open to
    // replies. Without it, any status but closed allows them.
    return current.canReply.value_or(current.status != TevraTesterTicketStatus::closed);
}

std::optional<TevraTesterConversationView::StatusAction> TevraTesterConversationView::statusAction() const
{
    const TevraTesterTicket& current = currentTicket();
    if (!current.canChangeTesterStatus.value_or(false))
        return std::nullopt;
    // The tester's own status decides if there is one, otherwise the ticket's. An archived ticket
    // that is not closed offers Move to Active; one that is closed offers nothing.
    const bool archived = current.testerStatus ? *current.testerStatus == TevraTesterUserStatus::archived
                                               : current.status == TevraTesterTicketStatus::closed;
    if (!archived)
        return StatusAction{QStringLiteral("Archive"), QStringLiteral("archivebox"), TevraTesterUserStatus::archived};
    if (current.status != TevraTesterTicketStatus::closed)
        return StatusAction{QStringLiteral("Move to Active"), QStringLiteral("tray.and.arrow.up"),
                            TevraTesterUserStatus::active};
    return std::nullopt;
}

void TevraTesterConversationView::refresh()
{
    const TevraTesterTicket& current = currentTicket();
    const auto action = statusAction();
    TevraTesterDetailHeader::Content content;
    content.title = current.title;
    content.subtitle = QStringLiteral("Created ") + tevraTesterShortDate(current.createdAt) + u' ' +
                       tevraTesterShortTime(current.createdAt);
    content.status = current.status;
    if (action) {
        content.actionTitle = action->title;
        content.actionSystemImage = action->symbol;
        // Copied out, because the callback runs long after the local action is gone.
        const TevraTesterUserStatus target = action->target;
        content.action = [this, target] { changeTesterStatus(target); };
    }
    content.actionDisabled = m_isChangingTesterStatus;
    m_header->setContent(std::move(content));
    m_messages->setTicket(current);
    const bool allowed = replyAllowed();
    // Composer and closed notice share the bottom of the pane, and exactly one of them is visible.
    m_composer->setVisible(allowed);
    m_closed->setVisible(!allowed);
    m_composer->setPlaceholder(current.status == TevraTesterTicketStatus::closed ? QStringLiteral("Reply to reopen")
                                                                                   : QStringLiteral("Reply"));
    m_composer->setIncludesDiagnosticLogs(m_includesDiagnosticLogs);
    m_composer->setSending(m_isSending);
    m_composer->setErrorMessage(m_errorMessage);
    Q_EMIT stateChanged();
}

QCoro::Task<> TevraTesterConversationView::loadTicket()
{
    const QPointer<TevraTesterConversationView> self(this);
    const auto loaded = co_await m_client->ticket(m_ticket.id);
    if (!self)
        co_return;
    if (!loaded) {
        m_errorMessage = tevraTesterMessage(loaded.error(), QStringLiteral("Ticket could not be loaded."));
        refresh();
        co_return;
    }
    // Shown before the ticket is marked as seen, so the messages do not wait for a second answer.
    // If marking fails, the loaded ticket stays and the error is added.
    m_detail = *loaded;
    refresh();
    const auto seen = co_await m_client->markSeen(*loaded);
    if (!self)
        co_return;
    if (!seen) {
        m_errorMessage = tevraTesterMessage(seen.error(), QStringLiteral("Ticket could not be loaded."));
        refresh();
    }
}

QCoro::Task<> TevraTesterConversationView::changeTesterStatus(TevraTesterUserStatus target)
{
    // One change at a time. The flag also disables the header's action, and it is cleared whether
    // or not an updated ticket comes back; without one the shown ticket stays as it is.
    if (m_isChangingTesterStatus)
        co_return;
    const QPointer<TevraTesterConversationView> self(this);
    m_isChangingTesterStatus = true;
    refresh();
    const std::optional<TevraTesterTicket> updated = co_await m_onSetTesterStatus(target);
    if (!self)
        co_return;
    if (updated)
        m_detail = *updated;
    m_isChangingTesterStatus = false;
    refresh();
}

QCoro::Task<> TevraTesterConversationView::sendReply()
{
    const QPointer<TevraTesterConversationView> self(this);
    // Set and shown before the first wait, so field and buttons are locked and a second Return
    // cannot send the reply twice.
    m_isSending = true;
    refresh();
    // Taken before the wait, so what goes out is what stood there when the tester pressed send.
    const QString text = m_composer->text();
    const QList<QUrl> attachments = m_composer->attachments();
    const auto log = co_await m_client->diagnosticLogData(m_includesDiagnosticLogs);
    if (!self)
        co_return;
    if (!log) {
        m_errorMessage = tevraTesterMessage(log.error(), QStringLiteral("Reply could not be sent."));
        // On failure, here and below, the composer is unlocked but not emptied, so text and files
        // are ready for another try.
        m_isSending = false;
        refresh();
        co_return;
    }
    const auto replied = co_await m_client->reply(m_ticket.id, text, attachments, *log);
    if (!self)
        co_return;
    if (!replied) {
        m_errorMessage = tevraTesterMessage(replied.error(), QStringLiteral("Reply could not be sent."));
        m_isSending = false;
        refresh();
        co_return;
    }
    m_detail = *replied;
    if (m_onUpdate)
        m_onUpdate(*replied);
    // The callback is outside code and may have closed this view, so the pointer is tested again
    // although nothing was awaited.
    if (!self)
        co_return;
    // Emptied while still locked and unlocked afterwards, so the reply just delivered is never on
    // offer for sending again.
    m_composer->setText(QString());
    m_composer->setAttachments({});
    m_errorMessage.reset();
    m_isSending = false;
    refresh();
}
