#include "CorvelAssistantMarkdownView.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextCursor>
#include <QTextBlock>
#include <QVBoxLayout>

namespace {

using Block = CorvelAssistantMarkdownView::Block;

bool isLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029) || c == QChar(0x0085) ||
           c == QChar(0x000B) || c == QChar(0x000C);
}

QString trimmedBlanks(const QString& line)
{
    qsizetype start = 0;
    qsizetype end = line.size();
    while (start < end && line[start].isSpace()) {
        ++start;
    }
    while (end > start && line[end - 1].isSpace()) {
        --end;
    }
    return line.mid(start, end - start);
}

int indentationLevel(const QString& line)
{
    int width = 0;
    for (const QChar c : line) {
        if (c == u' ') {
            width += 1;
        } else if (c == u'\t') {
            width += 4;
        } else {
            break;
        }
    }
    return std::min(width / 2, 4);
}

bool isNumeric(QStringView text)
{
    if (text.isEmpty()) {
        return false;
    }
    for (const QChar c : text) {
        if (!c.isNumber()) {
            return false;
        }
    }
    return true;
}

QString white(qreal opacity)
{
    return corvelStyleColour(CorvelWhite::at(opacity));
}

// A column that remembers its heights for a few widths until its content
// changes. A box layout keeps one width only, and a layout is asked at its
// natural width (for its size hint) and at its real width in turn, so the
// blocks of a long reply were measured again and again on every frame.
class MarkdownBlockColumn final : public QVBoxLayout {
public:
    explicit MarkdownBlockColumn(QWidget* parent) : QVBoxLayout(parent)
    {
        setContentsMargins(0, 0, 0, 0);
        setSpacing(7);
    }
    int heightForWidth(int width) const override { return heights(width).first; }
    int minimumHeightForWidth(int width) const override { return heights(width).second; }
    void invalidate() override
    {
        m_heights.clear();
        QVBoxLayout::invalidate();
    }

private:
    std::pair<int, int> heights(int width) const
    {
        if (const auto known = m_heights.constFind(width); known != m_heights.cend()) {
            return *known;
        }
        if (m_heights.size() >= 4) {
            m_heights.clear();
        }
        // The box layout's minimum asks for the height (through this class)
        // first: it finds it here.
        const int height = QVBoxLayout::heightForWidth(width);
        m_heights.insert(width, {height, height});
        const std::pair<int, int> measured{height, QVBoxLayout::minimumHeightForWidth(width)};
        m_heights.insert(width, measured);
        return measured;
    }

    mutable QHash<int, std::pair<int, int>> m_heights;
};

}  // namespace

void CorvelAssistantMarkdownView::Parser::flushParagraph()
{
    if (!paragraph.isEmpty()) {
        blocks.append({Block::Kind::paragraph, 0, {}, 0, paragraph.join(u' ')});
        paragraph.clear();
    }
}

void CorvelAssistantMarkdownView::Parser::readLine(const QString& line)
{
    const QString trimmed = trimmedBlanks(line);
    if (trimmed.startsWith(QStringLiteral("```"))) {
        if (inCode) {
            blocks.append({Block::Kind::code, 0, {}, 0, code.join(u'\n')});
            code.clear();
        } else {
            flushParagraph();
        }
        inCode = !inCode;
        return;
    }
    if (inCode) {
        code.append(line);
        return;
    }
    if (trimmed.isEmpty()) {
        flushParagraph();
        return;
    }
    qsizetype hashes = 0;
    while (hashes < trimmed.size() && trimmed[hashes] == u'#') {
        ++hashes;
    }
    if (hashes >= 1 && hashes <= 6 && hashes < trimmed.size() && trimmed[hashes] == u' ') {
        flushParagraph();
        blocks.append({Block::Kind::heading, int(hashes), {}, 0, trimmed.mid(hashes + 1)});
        return;
    }
    if (trimmed.startsWith(QStringLiteral("- ")) || trimmed.startsWith(QStringLiteral("* ")) ||
        trimmed.startsWith(QStringLiteral("+ "))) {
        flushParagraph();
        blocks.append({Block::Kind::listItem, 0, QStringLiteral("•"), indentationLevel(line), trimmed.mid(2)});
        return;
    }
    if (const qsizetype dot = trimmed.indexOf(u'.'); dot > 0) {
        const QStringView number = QStringView(trimmed).left(dot);
        const QStringView rest = QStringView(trimmed).mid(dot + 1);
        if (isNumeric(number) && !rest.isEmpty() && rest.front() == u' ') {
            flushParagraph();
            blocks.append({Block::Kind::listItem, 0, number.toString() + u'.', indentationLevel(line),
                           rest.mid(1).toString()});
            return;
        }
    }
    paragraph.append(trimmed);
}

void CorvelAssistantMarkdownView::Parser::readCompleteLines(const QString& markdown)
{
    qsizetype start = consumed;
    for (qsizetype i = consumed; i < markdown.size(); ++i) {
        if (isLineBreak(markdown[i])) {
            readLine(markdown.mid(start, i - start));
            start = i + 1;
        }
    }
    consumed = start;
}

QList<Block> CorvelAssistantMarkdownView::Parser::blocksWithTail(const QString& markdown) const
{
    if (markdown.isEmpty()) {
        return {};
    }
    // The last line may still grow: it is read on a copy, as are the
    // paragraph and the code block it leaves open.
    Parser end = *this;
    end.readLine(markdown.mid(consumed));
    end.flushParagraph();
    if (end.inCode) {
        end.blocks.append({Block::Kind::code, 0, {}, 0, end.code.join(u'\n')});
    }
    return end.blocks;
}

QList<Block> CorvelAssistantMarkdownView::parseBlocks(const QString& markdown)
{
    Parser parser;
    parser.readCompleteLines(markdown);
    return parser.blocksWithTail(markdown);
}

QString CorvelAssistantMarkdownView::inlineHtml(const QString& text)
{
    // Images become their text; nothing is fetched or read from disk.
    static const QRegularExpression image(QStringLiteral("!\\[([^\\]]*)\\]\\([^)]*\\)"));
    QString source = text;
    source.replace(image, QStringLiteral("\\1"));
    // The block is ours: a leading block marker is plain text here.
    static const QRegularExpression leading(QStringLiteral("^(\\s*)(\\d+)([.)])"));
    if (const auto match = leading.match(source); match.hasMatch()) {
        source.insert(match.capturedStart(3), u'\\');
    } else {
        qsizetype first = 0;
        while (first < source.size() && source[first].isSpace()) {
            ++first;
        }
        // A quote, a heading, a bullet ("- ", "* ", "+ "), a rule ("---")
        // or a fence; emphasis at the start ("*a*") stays emphasis.
        static const QRegularExpression marker(
            QStringLiteral("^(?:[>#]|[-+*](?:\\s|$)|([-*_])(?:\\s*\\1){2,}\\s*$|```|~~~)"));
        if (first < source.size() && marker.match(QStringView(source).mid(first)).hasMatch()) {
            source.insert(first, u'\\');
        }
    }
    QTextDocument document;
    document.setMarkdown(source, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub |
                                                                 QTextDocument::MarkdownNoHTML));
    if (document.isEmpty() && !text.trimmed().isEmpty()) {
        return text.toHtmlEscaped();
    }
    // An image the pattern above missed (brackets or parentheses nested in
    // it) is left out: a label would read its file, even a FIFO.
    QList<std::pair<int, int>> images;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isImageFormat()) {
                images.append({it.fragment().position(), it.fragment().length()});
            }
        }
    }
    // From the last, so the earlier positions stay true.
    for (auto image = images.crbegin(); image != images.crend(); ++image) {
        QTextCursor cursor(&document);
        cursor.setPosition(image->first);
        cursor.setPosition(image->first + image->second, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    QString html = document.toHtml();
    // Only the body: the document's own style sheet would fix a font.
    const qsizetype body = html.indexOf(QStringLiteral("<body"));
    const qsizetype open = body < 0 ? -1 : html.indexOf(u'>', body);
    const qsizetype close = html.lastIndexOf(QStringLiteral("</body>"));
    if (open >= 0 && close > open) {
        html = html.mid(open + 1, close - open - 1);
    }
    return html;
}

bool CorvelAssistantMarkdownView::isOpenableLink(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

CorvelAssistantMarkdownView::CorvelAssistantMarkdownView(const CorvelInk& ink, QWidget* parent)
    : QWidget(parent), m_ink(ink), m_layout(new MarkdownBlockColumn(this))
{
    setStyleSheet(styleSheetFor(m_ink));
    m_frame.setSingleShot(true);
    m_frame.setInterval(frameMilliseconds);
    connect(&m_frame, &QTimer::timeout, this, [this] {
        if (m_pending) {
            render(false);
        }
    });
}

void CorvelAssistantMarkdownView::setMarkdown(const QString& markdown)
{
    if (markdown.size() >= m_markdown.size() && markdown.startsWith(m_markdown)) {
        if (markdown.size() == m_markdown.size()) {
            return;
        }
    } else {
        // Not the shown text grown at its end: read from the start again.
        m_parser = {};
        m_stable = 0;
    }
    m_markdown = markdown;
    if (m_frame.isActive()) {
        m_pending = true;  // drawn when the frame ends
        return;
    }
    render(false);
}

void CorvelAssistantMarkdownView::flush()
{
    if (m_pending) {
        render(true);
    }
}

void CorvelAssistantMarkdownView::render(bool whole)
{
    m_pending = false;
    m_frame.start();
    // Lines that ended are read once; the blocks they closed are drawn
    // already and stay as they are.
    m_parser.readCompleteLines(m_markdown);
    const QList<Block> blocks = m_parser.blocksWithTail(m_markdown);
    // Making a block's widgets takes a while: a frame makes those that fit
    // in its budget and leaves the rest to the next, so a reply arriving
    // faster than it can be drawn never holds the window up.
    QElapsedTimer spent;
    spent.start();
    bool worked = false;
    qsizetype drawn = blocks.size();
    for (qsizetype i = m_stable; i < blocks.size(); ++i) {
        if (i < m_shown.size() && m_shown[i] == blocks[i]) {
            continue;
        }
        if (!whole && worked && spent.nsecsElapsed() >= frameBudgetMilliseconds * 1000000LL) {
            drawn = i;
            break;
        }
        worked = true;
        if (i < m_shown.size() && m_shown[i].kind == blocks[i].kind) {
            updateBlockWidget(m_widgets[i], blocks[i]);
            continue;
        }
        QWidget* made = makeBlockWidget(blocks[i]);
        // Measured now, within the budget, rather than by the next layout.
        made->ensurePolished();
        (void)made->sizeHint();
        (void)made->minimumSizeHint();
        if (i < m_widgets.size()) {
            // The layout hands back the old item, ours to delete.
            delete groupLayout(i)->replaceWidget(m_widgets[i], made);
            m_widgets[i]->hide();
            m_widgets[i]->deleteLater();
            m_widgets[i] = made;
        } else {
            groupLayout(i)->addWidget(made);
            m_widgets.append(made);
        }
    }
    if (drawn < blocks.size()) {
        // The widgets past `drawn` still show what they showed.
        m_shown = blocks.mid(0, drawn) + m_shown.mid(drawn);
        m_stable = std::min(m_parser.blocks.size(), drawn);
        m_pending = true;
        return;
    }
    while (m_widgets.size() > blocks.size()) {
        const qsizetype last = m_widgets.size() - 1;
        QWidget* extra = m_widgets.takeLast();
        groupLayout(last)->removeWidget(extra);
        extra->hide();
        extra->deleteLater();
        if (last % groupSize == 0) {
            // An empty group would still take the space between blocks.
            QWidget* group = m_groups.takeLast();
            m_layout->removeWidget(group);
            group->hide();
            group->deleteLater();
        }
    }
    m_shown = blocks;
    m_stable = m_parser.blocks.size();
}

QVBoxLayout* CorvelAssistantMarkdownView::groupLayout(qsizetype index)
{
    const qsizetype group = index / groupSize;
    while (m_groups.size() <= group) {
        auto* made = new QWidget(this);
        new MarkdownBlockColumn(made);
        m_layout->addWidget(made);
        m_groups.append(made);
    }
    return static_cast<QVBoxLayout*>(m_groups[group]->layout());
}

QString CorvelAssistantMarkdownView::styleSheetFor(const CorvelInk& ink)
{
    // One sheet for all blocks: a sheet of their own would cost every new
    // block a sheet to read and a style to make.
    return QStringLiteral("QLabel { color: %1; }"
                          " QLabel#marker { color: %2; }"
                          " QLabel#code { background: %3; border: 1px solid %4; border-radius: 5px; }"
                          " QScrollArea { background: transparent; }")
        .arg(white(CorvelWhite::primary), white(CorvelWhite::secondary), corvelStyleColour(ink.palette.panel),
             white(CorvelWhite::hairline));
}

void CorvelAssistantMarkdownView::setInk(const CorvelInk& ink)
{
    if (ink == m_ink) {
        return;
    }
    m_ink = ink;
    setStyleSheet(styleSheetFor(m_ink));
}

QWidget* CorvelAssistantMarkdownView::makeBlockWidget(const Block& block)
{
    const auto textLabel = [this](QWidget* parent) {
        auto* label = new CorvelAssistantTextLabel(parent);
        label->setTextFormat(Qt::RichText);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextBrowserInteraction);
        label->setOpenExternalLinks(false);
        label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        label->setFont(CorvelChromeFonts::system(11));
        connect(label, &QLabel::linkActivated, this, &CorvelAssistantMarkdownView::openLink);
        return label;
    };
    QWidget* widget = nullptr;
    switch (block.kind) {
    case Block::Kind::heading:
    case Block::Kind::paragraph:
        widget = textLabel(this);
        break;
    case Block::Kind::listItem: {
        widget = new QWidget(this);
        auto* row = new QHBoxLayout(widget);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(5);
        auto* marker = new QLabel(widget);
        marker->setObjectName(QStringLiteral("marker"));
        marker->setFixedWidth(14);
        marker->setAlignment(Qt::AlignRight | Qt::AlignTop);
        marker->setFont(CorvelChromeFonts::system(10.5, QFont::Medium));
        row->addWidget(marker, 0, Qt::AlignTop);
        auto* text = textLabel(widget);
        text->setObjectName(QStringLiteral("text"));
        row->addWidget(text, 1);
        break;
    }
    case Block::Kind::code: {
        auto* scroll = new QScrollArea(this);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto* code = new QLabel(scroll);
        code->setObjectName(QStringLiteral("code"));
        code->setTextFormat(Qt::PlainText);
        code->setTextInteractionFlags(Qt::TextSelectableByMouse);
        code->setFont(CorvelChromeFonts::monospaced(10.5));
        code->setContentsMargins(7, 7, 7, 7);
        scroll->setWidget(code);
        widget = scroll;
        break;
    }
    }
    updateBlockWidget(widget, block);
    return widget;
}

void CorvelAssistantMarkdownView::updateBlockWidget(QWidget* widget, const Block& block)
{
    // Only what the block changed is set: a streaming reply updates its
    // last block on every frame.
    switch (block.kind) {
    case Block::Kind::heading: {
        auto* label = static_cast<CorvelAssistantTextLabel*>(widget);
        if (label->property("level").toInt() != block.level) {
            label->setProperty("level", block.level);
            label->setFont(CorvelChromeFonts::system(block.level == 1 ? 14 : 12, QFont::DemiBold));
            label->setContentsMargins(0, block.level == 1 ? 2 : 1, 0, 0);
        }
        label->setShownText(inlineHtml(block.text));
        break;
    }
    case Block::Kind::paragraph:
        static_cast<CorvelAssistantTextLabel*>(widget)->setShownText(inlineHtml(block.text));
        break;
    case Block::Kind::listItem: {
        widget->setContentsMargins(block.indentation * 12, 0, 0, 0);
        widget->findChild<QLabel*>(QStringLiteral("marker"))->setText(block.marker);
        widget->findChild<CorvelAssistantTextLabel*>(QStringLiteral("text"))->setShownText(inlineHtml(block.text));
        break;
    }
    case Block::Kind::code: {
        auto* code = widget->findChild<QLabel*>(QStringLiteral("code"));
        code->setText(block.text.isEmpty() ? QStringLiteral(" ") : block.text);
        widget->setFixedHeight(code->sizeHint().height() + 2);
        break;
    }
    }
}

void CorvelAssistantTextLabel::setShownText(const QString& text)
{
    if (text != this->text()) {
        m_heights.clear();
        setText(text);
    }
}

int CorvelAssistantTextLabel::heightForWidth(int width) const
{
    if (const auto known = m_heights.constFind(width); known != m_heights.cend()) {
        return *known;
    }
    const int height = QLabel::heightForWidth(width);
    if (m_heights.size() >= 8) {
        m_heights.clear();
    }
    m_heights.insert(width, height);
    return height;
}

bool CorvelAssistantTextLabel::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::ContentsRectChange:
    case QEvent::Polish:
        m_heights.clear();
        break;
    default:
        break;
    }
    return QLabel::event(event);
}

void CorvelAssistantMarkdownView::openLink(const QString& link)
{
    const QUrl url(link);
    if (isOpenableLink(url)) {
        QDesktopServices::openUrl(url);
    }
}

#include "moc_CorvelAssistantMarkdownView.cpp"
