#include "CorvelAssistantMarkdownView.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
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

}  // namespace

QList<Block> CorvelAssistantMarkdownView::parseBlocks(const QString& markdown)
{
    QList<Block> blocks;
    QStringList paragraph;
    QStringList code;
    bool inCode = false;
    const auto flushParagraph = [&] {
        if (!paragraph.isEmpty()) {
            blocks.append({Block::Kind::paragraph, 0, {}, 0, paragraph.join(u' ')});
            paragraph.clear();
        }
    };
    if (markdown.isEmpty()) {
        return blocks;
    }
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < markdown.size(); ++i) {
        if (isLineBreak(markdown[i])) {
            lines.append(markdown.mid(start, i - start));
            start = i + 1;
        }
    }
    lines.append(markdown.mid(start));
    for (const QString& line : std::as_const(lines)) {
        const QString trimmed = trimmedBlanks(line);
        if (trimmed.startsWith(QStringLiteral("```"))) {
            if (inCode) {
                blocks.append({Block::Kind::code, 0, {}, 0, code.join(u'\n')});
                code.clear();
            } else {
                flushParagraph();
            }
            inCode = !inCode;
            continue;
        }
        if (inCode) {
            code.append(line);
            continue;
        }
        if (trimmed.isEmpty()) {
            flushParagraph();
            continue;
        }
        qsizetype hashes = 0;
        while (hashes < trimmed.size() && trimmed[hashes] == u'#') {
            ++hashes;
        }
        if (hashes >= 1 && hashes <= 6 && hashes < trimmed.size() && trimmed[hashes] == u' ') {
            flushParagraph();
            blocks.append({Block::Kind::heading, int(hashes), {}, 0, trimmed.mid(hashes + 1)});
            continue;
        }
        if (trimmed.startsWith(QStringLiteral("- ")) || trimmed.startsWith(QStringLiteral("* ")) ||
            trimmed.startsWith(QStringLiteral("+ "))) {
            flushParagraph();
            blocks.append({Block::Kind::listItem, 0, QStringLiteral("•"), indentationLevel(line), trimmed.mid(2)});
            continue;
        }
        if (const qsizetype dot = trimmed.indexOf(u'.'); dot > 0) {
            const QStringView number = QStringView(trimmed).left(dot);
            const QStringView rest = QStringView(trimmed).mid(dot + 1);
            if (isNumeric(number) && !rest.isEmpty() && rest.front() == u' ') {
                flushParagraph();
                blocks.append({Block::Kind::listItem, 0, number.toString() + u'.', indentationLevel(line),
                               rest.mid(1).toString()});
                continue;
            }
        }
        paragraph.append(trimmed);
    }
    flushParagraph();
    if (inCode) {
        blocks.append({Block::Kind::code, 0, {}, 0, code.join(u'\n')});
    }
    return blocks;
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
    : QWidget(parent), m_ink(ink), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(7);
    m_frame.setSingleShot(true);
    m_frame.setInterval(frameMilliseconds);
    connect(&m_frame, &QTimer::timeout, this, [this] {
        if (m_pending) {
            render();
        }
    });
}

void CorvelAssistantMarkdownView::setMarkdown(const QString& markdown)
{
    if (markdown == m_markdown) {
        return;
    }
    m_markdown = markdown;
    if (m_frame.isActive()) {
        m_pending = true;  // drawn when the frame ends
        return;
    }
    render();
}

void CorvelAssistantMarkdownView::flush()
{
    if (m_pending) {
        render();
    }
}

void CorvelAssistantMarkdownView::render()
{
    m_pending = false;
    m_frame.start();
    const QList<Block> blocks = parseBlocks(m_markdown);
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        if (i < m_shown.size() && m_shown[i] == blocks[i]) {
            continue;
        }
        if (i < m_shown.size() && m_shown[i].kind == blocks[i].kind) {
            updateBlockWidget(m_widgets[i], blocks[i]);
            continue;
        }
        QWidget* made = makeBlockWidget(blocks[i]);
        if (i < m_widgets.size()) {
            m_layout->replaceWidget(m_widgets[i], made);
            m_widgets[i]->deleteLater();
            m_widgets[i] = made;
        } else {
            m_layout->addWidget(made);
            m_widgets.append(made);
        }
    }
    while (m_widgets.size() > blocks.size()) {
        QWidget* extra = m_widgets.takeLast();
        m_layout->removeWidget(extra);
        extra->deleteLater();
    }
    m_shown = blocks;
}

QWidget* CorvelAssistantMarkdownView::makeBlockWidget(const Block& block)
{
    const auto textLabel = [this](QWidget* parent) {
        auto* label = new QLabel(parent);
        label->setTextFormat(Qt::RichText);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextBrowserInteraction);
        label->setOpenExternalLinks(false);
        label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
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
        row->setSpacing(5);
        auto* marker = new QLabel(widget);
        marker->setObjectName(QStringLiteral("marker"));
        marker->setFixedWidth(14);
        marker->setAlignment(Qt::AlignRight | Qt::AlignTop);
        marker->setFont(CorvelChromeFonts::system(10.5, QFont::Medium));
        marker->setStyleSheet(QStringLiteral("color: %1;").arg(white(CorvelWhite::secondary)));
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
        code->setStyleSheet(QStringLiteral("color: %1; background: %2; border: 1px solid %3; border-radius: 5px;")
                                .arg(white(CorvelWhite::primary), corvelStyleColour(m_ink.palette.panel),
                                     white(CorvelWhite::hairline)));
        scroll->setWidget(code);
        scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        widget = scroll;
        break;
    }
    }
    updateBlockWidget(widget, block);
    return widget;
}

void CorvelAssistantMarkdownView::updateBlockWidget(QWidget* widget, const Block& block)
{
    const QString primary = white(CorvelWhite::primary);
    switch (block.kind) {
    case Block::Kind::heading: {
        auto* label = static_cast<QLabel*>(widget);
        label->setFont(CorvelChromeFonts::system(block.level == 1 ? 14 : 12, QFont::DemiBold));
        label->setStyleSheet(QStringLiteral("color: %1; padding-top: %2px;").arg(primary).arg(block.level == 1 ? 2 : 1));
        label->setText(inlineHtml(block.text));
        break;
    }
    case Block::Kind::paragraph: {
        auto* label = static_cast<QLabel*>(widget);
        label->setFont(CorvelChromeFonts::system(11));
        label->setStyleSheet(QStringLiteral("color: %1;").arg(primary));
        label->setText(inlineHtml(block.text));
        break;
    }
    case Block::Kind::listItem: {
        widget->setContentsMargins(block.indentation * 12, 0, 0, 0);
        widget->findChild<QLabel*>(QStringLiteral("marker"))->setText(block.marker);
        auto* text = widget->findChild<QLabel*>(QStringLiteral("text"));
        text->setFont(CorvelChromeFonts::system(11));
        text->setStyleSheet(QStringLiteral("color: %1;").arg(primary));
        text->setText(inlineHtml(block.text));
        widget->layout()->setContentsMargins(0, 0, 0, 0);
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

void CorvelAssistantMarkdownView::openLink(const QString& link)
{
    const QUrl url(link);
    if (isOpenableLink(url)) {
        QDesktopServices::openUrl(url);
    }
}

#include "moc_CorvelAssistantMarkdownView.cpp"
