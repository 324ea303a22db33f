#include "CorvelJupyterPreviewView.h"

#include "CorvelACEAppearance.h"
#include "CorvelNativeSyntaxHighlighter.h"
#include "CorvelNativeTheme.h"
#include "CorvelRegularFile.h"
#include "CorvelThemeManager.h"
#include "ZVKPreferenceWrapper.h"

#include <QApplication>
#include <QBuffer>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QPointer>
#include <QRegularExpression>
#include <QProgressBar>
#include <QScrollArea>
#include <QStackedWidget>
#include <QClipboard>
#include <QMenu>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QGuiApplication>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

QThreadPool& corvelPreviewReadPool()
{
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(2);
        return made;
    }();
    return *pool;
}

// ---- decoding -------------------------------------------------------------

namespace {

CorvelError formatError(const QString& detail)
{
    return CorvelError(QString::fromUtf8("NSCocoaErrorDomain"), 4864,
                       QString::fromUtf8("The data couldn’t be read because it isn’t in the correct format."), detail);
}

using Fail = tl::unexpected<CorvelError>;

tl::expected<CorvelNotebookSource, CorvelError> decodeSource(const QJsonValue& value, const QString& where)
{
    if (value.isString()) {
        return CorvelNotebookSource{value.toString()};
    }
    if (!value.isArray()) {
        return Fail(formatError(where + QString::fromUtf8(" is neither text nor a list of texts")));
    }
    QString joined;
    for (const QJsonValue& line : value.toArray()) {
        if (!line.isString()) {
            return Fail(formatError(where + QString::fromUtf8(" holds something other than text")));
        }
        joined += line.toString();
    }
    return CorvelNotebookSource{joined};
}

// Missing or null: absent; text: the text; anything else fails.
tl::expected<std::optional<QString>, CorvelError> optionalText(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) {
        return std::optional<QString>();
    }
    if (!value.isString()) {
        return Fail(formatError(QLatin1String(key) + QString::fromUtf8(" is not text")));
    }
    return std::optional<QString>(value.toString());
}

std::optional<qint64> wholeNumber(const QJsonValue& value)
{
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double number = value.toDouble();
    if (number != std::trunc(number) || std::abs(number) > 9007199254740992.0) {
        return std::nullopt;
    }
    return qint64(number);
}

tl::expected<CorvelNotebookOutput, CorvelError> decodeOutput(const QJsonValue& value)
{
    if (!value.isObject()) {
        return Fail(formatError(QString::fromUtf8("an output is not an object")));
    }
    const QJsonObject object = value.toObject();
    CorvelNotebookOutput output;
    if (!object.value(QString::fromUtf8("output_type")).isString()) {
        return Fail(formatError(QString::fromUtf8("an output has no output_type")));
    }
    output.outputType = object.value(QString::fromUtf8("output_type")).toString();
    auto name = optionalText(object, "name");
    auto ename = optionalText(object, "ename");
    auto evalue = optionalText(object, "evalue");
    if (!name || !ename || !evalue) {
        return Fail(!name ? name.error() : !ename ? ename.error() : evalue.error());
    }
    output.name = *name;
    output.errorName = *ename;
    output.errorValue = *evalue;
    const QJsonValue text = object.value(QString::fromUtf8("text"));
    if (!text.isUndefined() && !text.isNull()) {
        auto decoded = decodeSource(text, QString::fromUtf8("text"));
        if (!decoded) {
            return Fail(decoded.error());
        }
        output.text = *decoded;
    }
    const QJsonValue data = object.value(QString::fromUtf8("data"));
    if (!data.isUndefined() && !data.isNull()) {
        if (!data.isObject()) {
            return Fail(formatError(QString::fromUtf8("data is not an object")));
        }
        QMap<QString, CorvelNotebookSource> entries;
        const QJsonObject map = data.toObject();
        for (auto it = map.begin(); it != map.end(); ++it) {
            auto decoded = decodeSource(it.value(), it.key());
            if (!decoded) {
                return Fail(decoded.error());
            }
            entries.insert(it.key(), *decoded);
        }
        output.data = entries;
    }
    const QJsonValue traceback = object.value(QString::fromUtf8("traceback"));
    if (!traceback.isUndefined() && !traceback.isNull()) {
        if (!traceback.isArray()) {
            return Fail(formatError(QString::fromUtf8("traceback is not a list")));
        }
        QStringList lines;
        for (const QJsonValue& line : traceback.toArray()) {
            if (!line.isString()) {
                return Fail(formatError(QString::fromUtf8("traceback holds something other than text")));
            }
            lines.append(line.toString());
        }
        output.traceback = lines;
    }
    return output;
}

tl::expected<CorvelNotebookCell, CorvelError> decodeCell(const QJsonValue& value)
{
    if (!value.isObject()) {
        return Fail(formatError(QString::fromUtf8("a cell is not an object")));
    }
    const QJsonObject object = value.toObject();
    CorvelNotebookCell cell;
    if (!object.value(QString::fromUtf8("cell_type")).isString()) {
        return Fail(formatError(QString::fromUtf8("a cell has no cell_type")));
    }
    cell.cellType = object.value(QString::fromUtf8("cell_type")).toString();
    auto source = decodeSource(object.value(QString::fromUtf8("source")), QString::fromUtf8("source"));
    if (!source) {
        return Fail(source.error());
    }
    cell.source = *source;
    const QJsonValue count = object.value(QString::fromUtf8("execution_count"));
    if (!count.isUndefined() && !count.isNull()) {
        const auto number = wholeNumber(count);
        if (!number) {
            return Fail(formatError(QString::fromUtf8("execution_count is not an integer")));
        }
        cell.executionCount = *number;
    }
    const QJsonValue outputs = object.value(QString::fromUtf8("outputs"));
    if (!outputs.isUndefined() && !outputs.isNull()) {
        if (!outputs.isArray()) {
            return Fail(formatError(QString::fromUtf8("outputs is not a list")));
        }
        QList<CorvelNotebookOutput> list;
        for (const QJsonValue& output : outputs.toArray()) {
            auto decoded = decodeOutput(output);
            if (!decoded) {
                return Fail(decoded.error());
            }
            list.append(*decoded);
        }
        cell.outputs = list;
    }
    return cell;
}

}  // namespace

CorvelError CorvelNotebookLoadError::tooLarge()
{
    return CorvelError(domain, 0, tooLargeDescription);
}

tl::expected<CorvelNotebookDocument, CorvelError> CorvelNotebookDocument::decode(const QByteArray& json)
{
    QJsonParseError parseError;
    const QJsonDocument parsed = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !parsed.isObject()) {
        return Fail(formatError(parseError.errorString()));
    }
    const QJsonObject root = parsed.object();
    const auto format = wholeNumber(root.value(QString::fromUtf8("nbformat")));
    if (!root.value(QString::fromUtf8("cells")).isArray() || !format) {
        return Fail(formatError(QString::fromUtf8("cells or nbformat is missing")));
    }
    CorvelNotebookDocument document;
    document.notebookFormat = *format;
    for (const QJsonValue& value : root.value(QString::fromUtf8("cells")).toArray()) {
        auto cell = decodeCell(value);
        if (!cell) {
            return Fail(cell.error());
        }
        document.cells.append(*cell);
    }
    return document;
}

tl::expected<CorvelNotebookDocument, CorvelError> CorvelJupyterPreviewView::loadNotebook(const QUrl& url)
{
    // Only a regular file is opened (a FIFO would wait for ever), and never
    // more than one byte past the limit is read (a link to /dev/zero ends there).
    auto file = CorvelRegularFile::open(url.toLocalFile());
    if (!file) {
        return Fail(file.error().error);
    }
    if (file->size() > kSizeLimit) {
        return Fail(CorvelNotebookLoadError::tooLarge());
    }
    const auto bytes = file->read(kSizeLimit + 1);
    if (!bytes) {
        return Fail(CorvelError(QString::fromUtf8("NSCocoaErrorDomain"), 256,
                                QString::fromUtf8("The file “%1” couldn’t be opened.").arg(url.fileName())));
    }
    if (bytes->size() > kSizeLimit) {
        return Fail(CorvelNotebookLoadError::tooLarge());
    }
    return CorvelNotebookDocument::decode(*bytes);
}

// ---- the render cache -----------------------------------------------------

QColor CorvelJupyterPreviewView::syntaxColor(CorvelNativeSyntaxRole role, const std::optional<CorvelNativeTheme>& theme)
{
    using R = CorvelNativeSyntaxRole::Value;
    if (theme) {
        switch (role.value()) {
        case R::keyword: case R::link: return theme->keyword;
        case R::type: case R::tag: return theme->type;
        case R::function: case R::heading: return theme->function;
        case R::string: return theme->string;
        case R::number: case R::constant: return theme->number;
        case R::comment: return theme->comment;
        case R::attribute: return theme->attribute;
        }
    }
    switch (role.value()) {
    case R::keyword: case R::function: case R::heading: case R::link: return QColor(10, 132, 255);
    case R::type: case R::tag: return QColor(100, 210, 255);
    case R::string: return QColor(48, 209, 88);
    case R::number: case R::constant: return QColor(255, 159, 10);
    case R::comment: return QColor(255, 255, 255, 140);
    case R::attribute: return QColor(191, 90, 242);
    }
    return Qt::white;
}

namespace {

// Resolving a theme reads its style sheet: once per choice of themes, not
// once per cell (main thread only).
const std::optional<CorvelNativeTheme>& resolvedTheme(const QString& appTheme, bool dark, const QString& lightCSS,
                                                      const QString& darkCSS)
{
    struct Resolved {
        QString appTheme;
        bool dark = false;
        QString lightCSS;
        QString darkCSS;
        std::optional<CorvelNativeTheme> theme;
    };
    static std::optional<Resolved> last;
    if (!last || last->appTheme != appTheme || last->dark != dark || last->lightCSS != lightCSS || last->darkCSS != darkCSS) {
        last = Resolved{appTheme, dark, lightCSS, darkCSS, CorvelNativeTheme::resolve(appTheme, dark, lightCSS, darkCSS)};
    }
    return last->theme;
}

}  // namespace

CorvelHighlightedCode CorvelJupyterPreviewView::highlightedCode(const QString& source, int cellIndex)
{
    const QString themeName = CorvelACEAppearance::aceThemeName(m_dark);
    const QString key = QString::number(cellIndex) + u':' + themeName + u':' +
                        (m_dark ? QString::fromUtf8("true") : QString::fromUtf8("false"));
    if (const auto found = m_cache.highlightedPython.constFind(key); found != m_cache.highlightedPython.cend()) {
        return *found;
    }
    ++m_cache.highlightRuns;
    const TXTEditorThemePreference& themes = ZVKPreferenceWrapper::shared().settings().theme_pref;
    const std::optional<CorvelNativeTheme>& theme = resolvedTheme(
        CorvelAppThemes::rawValue(CorvelThemeManager::shared().selectedTheme()), m_dark, themes.theme_css_light,
        themes.theme_css_dark);
    const QColor base = theme ? theme->foreground : (m_dark ? QColor(Qt::white) : QApplication::palette().text().color());
    CorvelHighlightedCode code;
    // An empty cell keeps one line's height.
    code.text = source.isEmpty() ? QString::fromUtf8(" ") : source;
    QList<QColor> colours(code.text.size(), base);
    CorvelNativeSyntaxHighlighter::enumerateHighlights(
        CorvelNativeLanguage::python, code.text, CorvelTextRange{0, int(source.size())},
        [&](CorvelNativeSyntaxRole role, CorvelTextRange range) {
            const QColor colour = syntaxColor(role, theme);
            for (int i = range.location; i < range.end() && i < colours.size(); ++i) {
                colours[i] = colour;
            }
        });
    int start = 0;
    for (int i = 1; i <= code.text.size(); ++i) {
        if (i == code.text.size() || colours[i] != colours[start]) {
            code.runs.append({start, i - start, colours[start]});
            start = i;
        }
    }
    return *m_cache.highlightedPython.insert(key, std::move(code));
}

std::optional<QImage> CorvelJupyterPreviewView::decodedImage(const CorvelNotebookOutput& output, const QString& key,
                                                             qreal pixelRatio)
{
    if (const auto found = m_cache.images.constFind(key); found != m_cache.images.cend()) {
        return *found;
    }
    if (!output.data) {
        return std::nullopt;
    }
    auto entry = output.data->constFind(QString::fromUtf8("image/png"));
    if (entry == output.data->cend()) {
        entry = output.data->constFind(QString::fromUtf8("image/jpeg"));
    }
    if (entry == output.data->cend()) {
        return std::nullopt;
    }
    QString compact = entry->text;
    compact.remove(QRegularExpression(QString::fromUtf8("\\s")));
    const auto bytes = QByteArray::fromBase64Encoding(compact.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    m_cache.images.remove(key);
    if (!bytes) {
        return std::nullopt;
    }
    ++m_cache.imageDecodes;
    QBuffer buffer;
    buffer.setData(*bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The header's size first: a few bytes may claim a picture too big to hold.
    const QSize size = reader.size();
    if (!size.isValid() || qint64(size.width()) * size.height() > kMaximumImagePixels) {
        return std::nullopt;
    }
    // Decoded no larger than it is drawn.
    const QSize frame = QSize(int(kImageWidth * pixelRatio), int(kImageHeight * pixelRatio));
    if (size.width() > frame.width() || size.height() > frame.height()) {
        reader.setScaledSize(size.scaled(frame, Qt::KeepAspectRatio));
    }
    const QImage image = reader.read();
    if (image.isNull()) {
        return std::nullopt;
    }
    m_cache.images.insert(key, image);
    return image;
}

// ---- the view -------------------------------------------------------------

namespace {

QColor white(qreal opacity)
{
    return QColor::fromRgbF(1, 1, 1, opacity);
}

QLabel* label(const QString& text, const QFont& font, const QColor& colour)
{
    auto* made = new QLabel(text);
    made->setTextFormat(Qt::PlainText);
    made->setFont(font);
    QPalette palette = made->palette();
    palette.setColor(QPalette::WindowText, colour);
    made->setPalette(palette);
    return made;
}

QFont monospaced(qreal points)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(points);
    return font;
}

QFont system(qreal points, QFont::Weight weight = QFont::Normal)
{
    QFont font = QApplication::font();
    font.setPointSizeF(points);
    font.setWeight(weight);
    return font;
}

// A cell's text in a document of its own, which never fetches anything
// (images and other resources stay empty, local files unread). Nothing
// edits it, so it records no undo steps (a Markdown text's import would
// record one per piece it inserts).
class NotebookTextDocument : public QTextDocument {
public:
    NotebookTextDocument() { setUndoRedoEnabled(false); }

protected:
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

// A cell's text, drawn straight onto its card: no scroll area, viewport or
// label machinery per text, and laid out once per width (a word-wrapped
// label lays its text out several times over before it first shows).
// Markdown, coloured code or plain text, wrapped at the width or kept at
// its own. The text can be selected with the mouse and copied; an http(s)
// link opens in the browser.
class NotebookText : public QWidget {
public:
    static constexpr qsizetype kKeptGlyphsLimit = 16 * 1024;  // characters
    enum class Format { markdown, plainText };
    struct Style {
        QFont font;
        QColor colour;
        int margin = 0;
        bool wrap = true;
    };

    NotebookText(Format format, const QString& text, const Style& style, const QColor& link)
        : m_colour(style.colour), m_link(link), m_wrap(style.wrap), m_cursor(&m_document)
    {
        QSizePolicy policy(QSizePolicy::Preferred, m_wrap ? QSizePolicy::Preferred : QSizePolicy::Fixed);
        policy.setHeightForWidth(m_wrap);
        setSizePolicy(policy);
        setFocusPolicy(Qt::ClickFocus);
        setMouseTracking(true);
        setCursor(Qt::IBeamCursor);
        setFont(style.font);
        m_document.setDefaultFont(style.font);
        if (!m_wrap) {
            QTextOption option = m_document.defaultTextOption();
            option.setWrapMode(QTextOption::NoWrap);
            m_document.setDefaultTextOption(option);
        }
        switch (format) {
        case Format::markdown: m_document.setMarkdown(text); break;
        // The document is new: nothing to clear first, as setPlainText() would.
        case Format::plainText: QTextCursor(&m_document).insertText(text); break;
        }
        // After the text: emptying the document for Markdown makes its root
        // frame again, which takes the margin from the document.
        m_document.setDocumentMargin(style.margin);
        // The glyphs shaped to lay a line out are kept for its paint, which
        // would shape the line again; not for a long text (a large output),
        // whose glyphs would take many times its own size.
        if (text.size() <= kKeptGlyphsLimit) {
            for (QTextBlock block = m_document.begin(); block.isValid(); block = block.next()) {
                block.layout()->setCacheEnabled(true);
            }
        }
    }
    // Coloured code: its text with each run's colour laid over it line by
    // line, as a highlighter does; parsing the same as rich text cost most of
    // what a code card takes to make as it scrolls into view. Spaces have no
    // ink, so a run of them goes with the run before it (or, leading a line,
    // the one after it), and runs of one colour that then meet are one: the
    // line is shaped in as few pieces as its colours need.
    NotebookText(const CorvelHighlightedCode& code, const Style& style, const QColor& link)
        : NotebookText(Format::plainText, code.text, style, link)
    {
        const auto blank = [&](int from, int to) {
            return std::all_of(code.text.cbegin() + from, code.text.cbegin() + to, [](QChar c) { return c == u' '; });
        };
        qsizetype run = 0;
        for (QTextBlock block = m_document.begin(); block.isValid(); block = block.next()) {
            const int start = block.position();
            const int end = start + block.length() - 1;  // before the block's separator
            QList<QTextLayout::FormatRange> formats;
            QColor lastColour;
            int leading = -1;  // where the spaces that lead the line start
            const auto add = [&](int from, int to, const QColor& colour) {
                if (!formats.isEmpty() && lastColour == colour && formats.last().start + formats.last().length == from - start) {
                    formats.last().length += to - from;
                    return;
                }
                QTextLayout::FormatRange range;
                range.start = from - start;
                range.length = to - from;
                range.format.setForeground(colour);
                formats.append(range);
                lastColour = colour;
            };
            for (; run < code.runs.size() && code.runs[run].start < end; ++run) {
                const CorvelHighlightedCode::Run& piece = code.runs[run];
                const int from = std::max(piece.start, start);
                const int to = std::min(piece.start + piece.length, end);
                if (to > from) {
                    if (!blank(from, to)) {
                        add(leading >= 0 ? leading : from, to, piece.colour);
                        leading = -1;
                    } else if (!formats.isEmpty()) {
                        formats.last().length += to - from;
                    } else if (leading < 0) {
                        leading = from;
                    }
                }
                if (piece.start + piece.length > end) {
                    break;  // goes on into the next line
                }
            }
            if (leading >= 0) {
                // A line of spaces only.
                add(leading, end, m_colour);
            }
            block.layout()->setFormats(formats);
        }
    }

    QString selectedText() const { return m_cursor.selection().toPlainText(); }

    bool hasHeightForWidth() const override { return m_wrap; }
    int heightForWidth(int width) const override
    {
        layOut(width);
        return qCeil(m_document.size().height());
    }
    // Unwrapped: its own size. Wrapped: the height at the width it was laid
    // out at last; the column asks for the height at its width.
    QSize sizeHint() const override
    {
        if (m_wrap && m_laidOutWidth < 0) {
            return QSize(0, 0);
        }
        layOut(m_wrap ? m_laidOutWidth : -1);
        const QSizeF size = m_document.size();
        return QSize(qCeil(size.width()), qCeil(size.height()));
    }
    QSize minimumSizeHint() const override { return QSize(0, m_wrap ? 0 : sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        layOut(width());
        QPainter painter(this);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = event->rect();
        context.palette = palette();
        context.palette.setColor(QPalette::Text, m_colour);
        context.palette.setColor(QPalette::Link, m_link);
        if (m_cursor.hasSelection()) {
            QAbstractTextDocumentLayout::Selection selection;
            selection.cursor = m_cursor;
            selection.format.setBackground(palette().brush(QPalette::Highlight));
            selection.format.setForeground(palette().brush(QPalette::HighlightedText));
            context.selections.append(selection);
        }
        m_document.documentLayout()->draw(&painter, context);
    }
    void changeEvent(QEvent* event) override
    {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::FontChange) {
            m_document.setDefaultFont(font());
            m_laidOutWidth = -1;
            updateGeometry();
        }
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton) {
            return QWidget::mousePressEvent(event);
        }
        m_pressedLink = anchorAt(event->position());
        m_cursor.setPosition(hitTest(event->position()));
        update();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (event->buttons() & Qt::LeftButton) {
            m_cursor.setPosition(hitTest(event->position()), QTextCursor::KeepAnchor);
            update();
            return;
        }
        setCursor(anchorAt(event->position()).isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton) {
            return QWidget::mouseReleaseEvent(event);
        }
        const QString link = anchorAt(event->position());
        if (!m_cursor.hasSelection() && !link.isEmpty() && link == m_pressedLink) {
            const QUrl url(link);
            if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) {
                QDesktopServices::openUrl(url);
            }
        }
        m_pressedLink.clear();
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        m_cursor.setPosition(hitTest(event->position()));
        m_cursor.select(QTextCursor::WordUnderCursor);
        update();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->matches(QKeySequence::Copy)) {
            copy();
        } else if (event->matches(QKeySequence::SelectAll)) {
            selectAll();
        } else {
            QWidget::keyPressEvent(event);
        }
    }
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        QMenu menu;
        QAction* copying = menu.addAction(tr("Copy"), this, [this] { copy(); });
        copying->setEnabled(m_cursor.hasSelection());
        menu.addAction(tr("Select All"), this, [this] { selectAll(); });
        menu.exec(event->globalPos());
    }

private:
    void layOut(int width) const
    {
        if (!m_wrap) {
            width = -1;
        }
        if (width != m_laidOutWidth) {
            m_document.setTextWidth(width);
            m_laidOutWidth = width;
        }
    }
    int hitTest(const QPointF& point) const
    {
        layOut(width());
        return std::max(0, m_document.documentLayout()->hitTest(point, Qt::FuzzyHit));
    }
    QString anchorAt(const QPointF& point) const
    {
        layOut(width());
        return m_document.documentLayout()->anchorAt(point);
    }
    void copy()
    {
        if (m_cursor.hasSelection()) {
            QGuiApplication::clipboard()->setText(selectedText());
        }
    }
    void selectAll()
    {
        m_cursor.select(QTextCursor::Document);
        update();
    }

    QColor m_colour;
    QColor m_link;
    bool m_wrap;
    mutable NotebookTextDocument m_document;
    mutable int m_laidOutWidth = -2;
    QTextCursor m_cursor;
    QString m_pressedLink;
};

// A code cell's lines at their own width, never wrapped. A line wider than
// the card is reached by scrolling sideways; no scroll bars are shown, and
// up-and-down scrolling goes on to the notebook.
class NotebookCodePan : public QWidget {
public:
    explicit NotebookCodePan(QWidget* code) : m_code(code)
    {
        code->setParent(this);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return m_code->sizeHint(); }
    QSize minimumSizeHint() const override { return QSize(0, m_code->sizeHint().height()); }

protected:
    void resizeEvent(QResizeEvent*) override { place(m_offset); }
    void wheelEvent(QWheelEvent* event) override
    {
        const int step = !event->pixelDelta().isNull() ? event->pixelDelta().x() : event->angleDelta().x() / 2;
        if (step == 0 || m_code->sizeHint().width() <= width()) {
            event->ignore();
            return;
        }
        place(m_offset + step);
    }

private:
    void place(int offset)
    {
        const QSize code = m_code->sizeHint();
        m_offset = std::clamp(offset, std::min(0, width() - code.width()), 0);
        m_code->setGeometry(m_offset, 0, code.width(), height());
    }

    QWidget* m_code;
    int m_offset = 0;
};

// The outline of a card of that size: 7-point corners.
QPainterPath shape(const QRect& rect)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
    return path;
}

// The device pixels of a card's corner piece: past the corners' curve.
int chromeEdge(qreal ratio)
{
    return qCeil(8 * ratio);
}

// The pieces every card of that accent is drawn from. `corners` is a small
// card: the panel colour clipped to the rounded outline, the accent bar and
// the hairline border. Its middle column and middle row, repeated
// kSideRun times, are `across` and `down`: a card's straight sides are
// copied from them in runs of whole pixels, its middle is one plain fill.
// Filling and stroking a whole card as an antialiased shape each time it
// shows cost several times more than the rest of the card, and so did
// stretching the sides from one pixel.
struct CardChrome {
    static constexpr int kSideRun = 512;  // device pixels
    QPixmap corners;
    QPixmap across;
    QPixmap down;
};

CardChrome chrome(const QColor& accent, const QColor& panel, qreal ratio)
{
    const QString key = QString::fromUtf8("notebookCard:%1:%2:%3").arg(accent.rgba()).arg(panel.rgba()).arg(ratio);
    const QString acrossKey = key + QString::fromUtf8(":across");
    const QString downKey = key + QString::fromUtf8(":down");
    CardChrome pieces;
    if (QPixmapCache::find(key, &pieces.corners) && QPixmapCache::find(acrossKey, &pieces.across) &&
        QPixmapCache::find(downKey, &pieces.down)) {
        return pieces;
    }
    const int edge = chromeEdge(ratio);
    const int side = 2 * edge + 1;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.scale(ratio, ratio);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPainterPath outline = shape(QRect(QPoint(0, 0), QSizeF(side / ratio, side / ratio).toSize()));
        painter.fillPath(outline, panel);
        painter.setClipPath(outline);
        QColor bar = accent;
        bar.setAlphaF(bar.alphaF() * 0.8);
        painter.fillRect(QRectF(0, 0, 3, side / ratio), bar);
        painter.setClipping(false);
        painter.setPen(QPen(white(0.085), 1));
        painter.drawPath(outline);
    }
    QImage across(CardChrome::kSideRun, side, QImage::Format_ARGB32_Premultiplied);
    QImage down(side, CardChrome::kSideRun, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < side; ++y) {
        const QRgb middle = reinterpret_cast<const QRgb*>(image.constScanLine(y))[edge];
        std::fill_n(reinterpret_cast<QRgb*>(across.scanLine(y)), CardChrome::kSideRun, middle);
    }
    const auto* middleRow = reinterpret_cast<const QRgb*>(image.constScanLine(edge));
    for (int y = 0; y < CardChrome::kSideRun; ++y) {
        std::copy_n(middleRow, side, reinterpret_cast<QRgb*>(down.scanLine(y)));
    }
    for (QImage* made : {&image, &across, &down}) {
        made->setDevicePixelRatio(ratio);
    }
    pieces = {QPixmap::fromImage(image), QPixmap::fromImage(across), QPixmap::fromImage(down)};
    QPixmapCache::insert(key, pieces.corners);
    QPixmapCache::insert(acrossKey, pieces.across);
    QPixmapCache::insert(downKey, pieces.down);
    return pieces;
}

// The fill of a code card's header strip for cards `width` wide: the band
// below the top edge within the rounded outline, filled once into a picture
// of its own and copied onto each card (filling the antialiased shape on
// every card cost more than the card's text). The outline is taken just
// tall enough for its lower corners to stay below the band.
QPixmap stripBand(int width, int stripHeight, qreal ratio)
{
    const QString key = QString::fromUtf8("notebookStrip:%1:%2:%3").arg(width).arg(stripHeight).arg(ratio);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap)) {
        return pixmap;
    }
    QImage image(qRound(width * ratio), qRound(stripHeight * ratio), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.scale(ratio, ratio);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath band;
        band.addRect(QRectF(3, 0, width - 3, stripHeight));
        painter.fillPath(band.intersected(shape(QRect(0, 0, width, stripHeight + 16))), white(0.06));
    }
    image.setDevicePixelRatio(ratio);
    pixmap = QPixmap::fromImage(image);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

// The advance of a strip text in `font` as resolved for the card: every
// code card's strip starts with the same few texts.
int stripAdvance(const QFont& font, qreal ratio, int dpi, const QString& text)
{
    struct Measured {
        QFont font;
        qreal ratio = 0;
        int dpi = 0;
        QHash<QString, int> advances;
    };
    static Measured measured;
    if (measured.font != font || measured.ratio != ratio || measured.dpi != dpi) {
        measured = Measured{font, ratio, dpi, {}};
    }
    auto found = measured.advances.constFind(text);
    if (found == measured.advances.cend()) {
        found = measured.advances.insert(text, QFontMetrics(font).horizontalAdvance(text));
    }
    return *found;
}

// A card: the panel colour, a hairline border and a 3-point accent bar; a
// code card also its header strip and the divider above its outputs, drawn
// here rather than made of widgets of their own.
class Card : public QWidget {
public:
    static constexpr int kStripHeight = 26;

    Card(const QColor& accent, const CorvelInk& ink) : m_accent(accent), m_ink(ink)
    {
        setAttribute(Qt::WA_StyledBackground, false);
    }
    void setStrip(const QStringList& leading, const QString& trailing)
    {
        m_stripLeading = leading;
        m_stripTrailing = trailing;
        m_stripFont = monospaced(10.5);
    }
    // The outputs' column; the divider is drawn along its top.
    void setOutputs(QLayout* outputs) { m_outputs = outputs; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const qreal ratio = devicePixelRatioF();
        // Kept between paints: a card is painted again at each scroll step.
        if (m_chrome.corners.isNull() || m_chromeRatio != ratio) {
            m_chrome = chrome(m_accent, m_ink.palette.panel, ratio);
            m_chromeRatio = ratio;
        }
        const QPixmap& corners = m_chrome.corners;
        const int edge = chromeEdge(ratio);
        const qreal e = edge / ratio;
        const qreal w = width();
        const qreal h = height();
        const auto piece = [&](const QRectF& target, int x, int y, int sourceWidth, int sourceHeight) {
            painter.drawPixmap(target, corners, QRectF(x, y, sourceWidth, sourceHeight));
        };
        const int far = edge + 1;
        piece(QRectF(0, 0, e, e), 0, 0, edge, edge);
        piece(QRectF(w - e, 0, e, e), far, 0, edge, edge);
        piece(QRectF(0, h - e, e, e), 0, far, edge, edge);
        piece(QRectF(w - e, h - e, e, e), far, far, edge, edge);
        if (ratio == std::floor(ratio)) {
            // Whole device pixels: each side is copied in runs.
            const int across = qRound((w - 2 * e) * ratio);
            const int down = qRound((h - 2 * e) * ratio);
            for (int done = 0; done < across; done += CardChrome::kSideRun) {
                const int run = std::min(CardChrome::kSideRun, across - done);
                painter.drawPixmap(QPointF(e + done / ratio, 0), m_chrome.across, QRectF(0, 0, run, edge));
                painter.drawPixmap(QPointF(e + done / ratio, h - e), m_chrome.across, QRectF(0, far, run, edge));
            }
            for (int done = 0; done < down; done += CardChrome::kSideRun) {
                const int run = std::min(CardChrome::kSideRun, down - done);
                painter.drawPixmap(QPointF(0, e + done / ratio), m_chrome.down, QRectF(0, 0, edge, run));
                painter.drawPixmap(QPointF(w - e, e + done / ratio), m_chrome.down, QRectF(far, 0, edge, run));
            }
        } else {
            // A fractional ratio leaves the rounding of the sides' ends to the stretch.
            piece(QRectF(e, 0, w - 2 * e, e), edge, 0, 1, edge);
            piece(QRectF(e, h - e, w - 2 * e, e), edge, far, 1, edge);
            piece(QRectF(0, e, e, h - 2 * e), 0, edge, edge, 1);
            piece(QRectF(w - e, e, e, h - 2 * e), far, edge, edge, 1);
        }
        painter.fillRect(QRectF(e, e, w - 2 * e, h - 2 * e), m_ink.palette.panel);
        if (!m_stripLeading.isEmpty()) {
            if (ratio == std::floor(ratio)) {
                if (m_band.isNull() || m_band.width() != qRound(w * ratio) || m_band.devicePixelRatio() != ratio) {
                    m_band = stripBand(width(), kStripHeight, ratio);
                }
                painter.drawPixmap(QPointF(0, 0), m_band);
            } else {
                // At a fractional ratio the band's edge pixels are the fill's to round.
                if (m_bandPathSize != size()) {
                    QPainterPath band;
                    band.addRect(QRectF(3, 0, w - 3, kStripHeight));
                    m_bandPath = band.intersected(shape(rect()));
                    m_bandPathSize = size();
                }
                painter.setRenderHint(QPainter::Antialiasing);
                painter.fillPath(m_bandPath, white(0.06));
                painter.setRenderHint(QPainter::Antialiasing, false);
            }
            painter.setFont(m_stripFont);
            painter.setPen(white(0.5));
            if (m_stripAdvances.isEmpty() || m_stripAdvancesRatio != ratio || m_stripAdvancesDpi != logicalDpiY()) {
                m_stripAdvances.clear();
                for (const QString& part : std::as_const(m_stripLeading)) {
                    m_stripAdvances.append(stripAdvance(painter.font(), ratio, logicalDpiY(), part));
                }
                m_stripAdvancesRatio = ratio;
                m_stripAdvancesDpi = logicalDpiY();
            }
            QRect strip(3 + 10, 0, width() - 3 - 20, kStripHeight);
            painter.drawText(strip, Qt::AlignVCenter | Qt::AlignRight, m_stripTrailing);
            for (qsizetype i = 0; i < m_stripLeading.size(); ++i) {
                painter.drawText(strip, Qt::AlignVCenter | Qt::AlignLeft, m_stripLeading[i]);
                strip.setLeft(strip.left() + m_stripAdvances[i] + 5);
            }
        }
        if (m_outputs) {
            painter.fillRect(QRectF(3, m_outputs->geometry().top(), w - 4, 1), white(0.085));
        }
    }

private:
    QColor m_accent;
    CorvelInk m_ink;
    QStringList m_stripLeading;
    QString m_stripTrailing;
    QFont m_stripFont;
    QList<int> m_stripAdvances;  // of m_stripLeading's parts in m_stripFont
    qreal m_stripAdvancesRatio = 0;
    int m_stripAdvancesDpi = 0;
    QLayout* m_outputs = nullptr;
    CardChrome m_chrome;
    qreal m_chromeRatio = 0;
    QPixmap m_band;  // the strip's fill at this width
    QPainterPath m_bandPath;  // or at a fractional ratio its shape, for m_bandPathSize
    QSize m_bandPathSize;
};

// A row's height before it is made, from its line counts; a made row
// measures its own.
struct CardEstimate {
    int header = QFontMetrics(system(13, QFont::DemiBold)).height();
    int markdownLine = QFontMetrics(QApplication::font()).lineSpacing() * 3 / 2;
    int codeLine = QFontMetrics(monospaced(11)).lineSpacing();
    int outputLine = QFontMetrics(monospaced(10.5)).lineSpacing();

    static int lines(const QString& text) { return int(text.count(u'\n')) + 1; }
    int height(const CorvelNotebookCell& cell) const
    {
        if (cell.cellType == QLatin1String("markdown")) {
            return lines(cell.source.text) * markdownLine + 24;
        }
        const int code = lines(cell.source.text) * codeLine + 22;
        if (cell.cellType != QLatin1String("code")) {
            return code;
        }
        int height = Card::kStripHeight + code;
        if (cell.outputs && !cell.outputs->isEmpty()) {
            height += 1 + 22 + 9 * int(cell.outputs->size() - 1);
            for (const CorvelNotebookOutput& output : *cell.outputs) {
                if (const auto text = CorvelJupyterPreviewView::outputText(output)) {
                    height += lines(*text) * outputLine;
                }
            }
        }
        return height;
    }
};

// The rows of a notebook, the header and one card per cell, in a column at
// most 920 wide in the middle of the scroll area. A row is made only when it
// first comes into view; until then it takes an estimated height. Made rows
// are laid out once per width, and scrolling moves them without laying them
// out again. When a row made on the way changes the heights above the view,
// the row at the top of the view stays where it was (and the end stays in
// view when the view was scrolled to the end).
class NotebookColumn : public QWidget {
public:
    static constexpr int kMaximumWidth = 920;
    static constexpr int kPadding = 18;
    static constexpr int kSpacing = 14;

    NotebookColumn(QScrollArea* scroll, QList<int> estimates, std::function<QWidget*(int)> make)
        : m_scroll(scroll), m_make(std::move(make))
    {
        setObjectName(QString::fromUtf8("notebookCells"));
        m_rows.reserve(estimates.size());
        for (const int estimate : std::as_const(estimates)) {
            m_rows.append(Row{nullptr, estimate, -1, 0});
        }
    }
    ~NotebookColumn() override
    {
        // The rows go before this object's own end; nothing may reach it
        // meanwhile. The scroll area may be partly gone already (this column
        // goes with its viewport): only the viewport is asked, as an object.
        disconnect(m_scrolled);
        if (m_viewport) {
            m_viewport->removeEventFilter(this);
        }
    }

    // Lays out the rows for the scroll area's width, makes those in view and
    // from then on follows the scroll area.
    void start()
    {
        placeRows();
        m_viewport = m_scroll->viewport();
        m_viewport->installEventFilter(this);
        m_scrolled = connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { showRowsInView(); });
        showRowsInView();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_viewport && event->type() == QEvent::Resize) {
            placeRows();
            showRowsInView();
        }
        return false;
    }
    bool event(QEvent* event) override
    {
        // A made row's content asks for another size.
        if (event->type() == QEvent::LayoutRequest && m_scrolled) {
            for (Row& row : m_rows) {
                row.measuredWidth = -1;
            }
            placeRows();
            showRowsInView();
            return true;
        }
        return QWidget::event(event);
    }

private:
    struct Row {
        QWidget* widget;
        int height;
        int measuredWidth;  // the width `height` was measured at, -1 when not
        int top;
    };

    void measure(Row& row) const
    {
        row.height = row.widget->hasHeightForWidth() ? row.widget->heightForWidth(m_inner) : row.widget->sizeHint().height();
        row.measuredWidth = m_inner;
    }

    // The rows' places for the viewport's width; this column's height is
    // theirs, so the scroll range follows.
    void placeRows()
    {
        const int available = m_scroll->viewport()->width();
        const int columnWidth = std::min(kMaximumWidth, available);
        const int left = m_left = std::max(0, (available - columnWidth) / 2) + kPadding;
        const int inner = m_inner = std::max(0, columnWidth - 2 * kPadding);
        int y = kPadding;
        for (Row& row : m_rows) {
            if (row.widget && row.measuredWidth != inner) {
                measure(row);
            }
            row.top = y;
            if (row.widget) {
                row.widget->setGeometry(left, y, inner, row.height);
            }
            y += row.height + kSpacing;
        }
        if (!m_rows.isEmpty()) {
            y -= kSpacing;
        }
        resize(available, y + kPadding);
    }

    void showRowsInView()
    {
        if (m_placing) {
            return;
        }
        const QScopedValueRollback placing(m_placing, true);
        QScrollBar* bar = m_scroll->verticalScrollBar();
        // Making rows settles their heights, which moves the rows below;
        // a few rounds place every row that is in view at the end.
        for (int round = 0; round < 8; ++round) {
            const int top = bar->value();
            const int bottom = top + m_scroll->viewport()->height();
            const bool atEnd = top > 0 && top == bar->maximum();
            int anchor = -1;
            int anchorOffset = 0;
            bool made = false;
            for (int index = 0; index < m_rows.size(); ++index) {
                Row& row = m_rows[index];
                if (row.top + row.height <= top) {
                    continue;
                }
                if (row.top >= bottom) {
                    break;
                }
                if (anchor < 0) {
                    anchor = index;
                    anchorOffset = row.top - top;
                }
                if (!row.widget) {
                    row.widget = m_make(index);
                    row.widget->setParent(this);
                    // Measured before it shows, so its content is laid out
                    // once, at its width and height, not first at the estimate.
                    row.widget->ensurePolished();
                    measure(row);
                    row.widget->setGeometry(m_left, row.top, m_inner, row.height);
                    row.widget->show();
                    made = true;
                }
            }
            if (!made) {
                return;
            }
            placeRows();
            if (atEnd) {
                bar->setValue(bar->maximum());
            } else if (anchor >= 0) {
                bar->setValue(m_rows.at(anchor).top - anchorOffset);
            }
        }
    }

    QScrollArea* m_scroll;
    std::function<QWidget*(int)> m_make;
    QList<Row> m_rows;
    bool m_placing = false;
    int m_left = 0;
    int m_inner = 0;
    QMetaObject::Connection m_scrolled;
    QPointer<QObject> m_viewport;
};

}  // namespace

std::optional<QString> CorvelJupyterPreviewView::outputText(const CorvelNotebookOutput& output)
{
    if (output.text && !output.text->text.isEmpty()) {
        return output.text->text;
    }
    if (output.data && !output.data->isEmpty()) {
        const auto plain = output.data->constFind(QString::fromUtf8("text/plain"));
        if (plain != output.data->cend() && !plain->text.isEmpty()) {
            return plain->text;
        }
    }
    if (output.outputType == QLatin1String("error")) {
        if (output.traceback) {
            return output.traceback->join(u'\n');
        }
        QStringList parts;
        if (output.errorName) {
            parts.append(*output.errorName);
        }
        if (output.errorValue) {
            parts.append(*output.errorValue);
        }
        return parts.join(QString::fromUtf8(": "));
    }
    return std::nullopt;
}

QString CorvelJupyterPreviewView::codeCellHeaderText(const std::optional<qint64>& executionCount)
{
    return executionCount ? QString::fromUtf8("[%1]").arg(*executionCount) : QString::fromUtf8("[ ]");
}

CorvelJupyterPreviewView::CorvelJupyterPreviewView(const CorvelInk& ink, QWidget* parent) : QWidget(parent), m_ink(ink)
{
    setObjectName(QString::fromUtf8("notebookPreview"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ink.palette.canvas);
    setPalette(palette);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_states = new QStackedWidget;
    layout->addWidget(m_states);

    m_loading = new QWidget;
    auto* loading = new QVBoxLayout(m_loading);
    loading->addStretch(1);
    auto* progress = new QProgressBar;
    progress->setRange(0, 0);
    progress->setFixedWidth(120);
    progress->setTextVisible(false);
    loading->addWidget(progress, 0, Qt::AlignHCenter);
    QLabel* loadingText = label(tr("Loading notebook…"), system(11), white(0.5));
    loadingText->setObjectName(QString::fromUtf8("notebookLoading"));
    loading->addWidget(loadingText, 0, Qt::AlignHCenter);
    loading->addStretch(1);
    m_states->addWidget(m_loading);

    m_error = new QWidget;
    auto* error = new QVBoxLayout(m_error);
    error->setContentsMargins(24, 24, 24, 24);
    error->setSpacing(10);
    error->addStretch(1);
    QLabel* symbol = label(QString::fromUtf8("⚠"), system(26), QColor(255, 159, 10));
    error->addWidget(symbol, 0, Qt::AlignHCenter);
    error->addWidget(label(tr("Notebook preview unavailable"), system(13, QFont::DemiBold), white(0.88)), 0, Qt::AlignHCenter);
    m_errorLabel = label(QString(), system(11), white(0.5));
    m_errorLabel->setObjectName(QString::fromUtf8("notebookError"));
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorLabel->setWordWrap(true);
    error->addWidget(m_errorLabel);
    error->addStretch(1);
    m_states->addWidget(m_error);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QString::fromUtf8("notebookScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The column sizes itself to its rows.
    m_scroll->setWidgetResizable(false);
    m_states->addWidget(m_scroll);

    m_watch.setInterval(1000);
    connect(&m_watch, &QTimer::timeout, this, &CorvelJupyterPreviewView::checkModificationDate);
}

QWidget* CorvelJupyterPreviewView::currentState() const
{
    return m_states->currentWidget();
}

void CorvelJupyterPreviewView::setFileURL(const std::optional<QUrl>& url)
{
    if (url == m_fileURL) {
        return;
    }
    m_fileURL = url;
    m_document.reset();
    m_errorMessage.reset();
    m_lastSeenDate.reset();
    ++m_loadGeneration;
    showState();
    if (!url) {
        m_watch.stop();
        return;
    }
    const QFileInfo info(url->toLocalFile());
    if (info.exists()) {
        m_lastSeenDate = info.lastModified();
    }
    reload();
    m_watch.start();
}

void CorvelJupyterPreviewView::checkModificationDate()
{
    if (!m_fileURL) {
        return;
    }
    const QFileInfo info(m_fileURL->toLocalFile());
    const std::optional<QDateTime> date = info.exists() ? std::optional(info.lastModified()) : std::nullopt;
    if (date == m_lastSeenDate) {
        return;
    }
    m_lastSeenDate = date;
    reload();
}

void CorvelJupyterPreviewView::reload()
{
    const int generation = m_loadGeneration;
    const QUrl url = *m_fileURL;
    [](QPointer<CorvelJupyterPreviewView> self, QUrl url, int generation) -> QCoro::Task<> {
        // A named future: g++ 12 destroys an awaited temporary twice.
        QFuture<tl::expected<CorvelNotebookDocument, CorvelError>> loading =
            QtConcurrent::run(&corvelPreviewReadPool(), [url] { return loadNotebook(url); });
        auto result = co_await loading;
        // Another file (or none) since: this result is nobody's.
        if (!self || self->m_loadGeneration != generation) {
            co_return;
        }
        self->m_cache.clear();
        if (result) {
            self->m_document = std::move(*result);
            self->m_errorMessage.reset();
        } else {
            self->m_document.reset();
            self->m_errorMessage = result.error().localizedDescription();
        }
        self->showState();
        Q_EMIT self->loaded();
    }(this, url, generation);
}

void CorvelJupyterPreviewView::showState()
{
    if (!m_document) {
        if (m_errorMessage) {
            m_errorLabel->setText(*m_errorMessage);
            m_states->setCurrentWidget(m_error);
        } else {
            m_states->setCurrentWidget(m_loading);
        }
        return;
    }
    // The page goes on screen first, so the rows in view are made for its real size.
    m_states->setCurrentWidget(m_scroll);
    m_scroll->setGeometry(m_states->contentsRect());
    const CardEstimate estimate;
    QList<int> estimates{estimate.header};
    estimates.reserve(m_document->cells.size() + 1);
    for (const CorvelNotebookCell& cell : std::as_const(m_document->cells)) {
        estimates.append(estimate.height(cell));
    }
    auto* column = new NotebookColumn(m_scroll, estimates, [this](int row) {
        return row == 0 ? makeHeader(m_document->notebookFormat) : makeCard(m_document->cells.at(row - 1), row - 1);
    });
    m_scroll->setWidget(column);
    column->start();
}

QWidget* CorvelJupyterPreviewView::makeHeader(qint64 notebookFormat)
{
    auto* header = new QWidget;
    header->setObjectName(QString::fromUtf8("notebookHeader"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(7);
    row->addWidget(label(QString::fromUtf8("▤"), system(13), m_ink.palette.gold));
    row->addWidget(label(m_fileURL ? m_fileURL->fileName() : QString(), system(13, QFont::DemiBold), white(0.88)));
    row->addWidget(label(tr("nbformat %1").arg(notebookFormat), monospaced(10.5), white(0.5)));
    row->addStretch(1);
    row->addWidget(label(tr("Read-only"), system(10.5, QFont::Medium), white(0.5)));
    return header;
}

QWidget* CorvelJupyterPreviewView::makeCard(const CorvelNotebookCell& cell, int index)
{
    const bool markdown = cell.cellType == QLatin1String("markdown");
    const bool code = cell.cellType == QLatin1String("code");
    const QColor accent = markdown ? m_ink.palette.blue : code ? m_ink.palette.gold : white(0.5);
    auto* card = new Card(accent, m_ink);
    card->setObjectName(markdown ? QString::fromUtf8("markdownCell") : code ? QString::fromUtf8("codeCell") : QString::fromUtf8("rawCell"));
    card->setProperty("cellIndex", index);
    auto* layout = new QVBoxLayout(card);
    // The column gives the card its width; nothing inside may widen it.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->setContentsMargins(3, 0, 0, 0);
    layout->setSpacing(0);
    if (markdown) {
        auto* text = new NotebookText(NotebookText::Format::markdown, cell.source.text, {QApplication::font(), white(0.88), 12, true},
                                      m_ink.palette.blue);
        text->setObjectName(QString::fromUtf8("notebookMarkdown"));
        layout->addWidget(text);
        return card;
    }
    if (!code) {
        auto* raw = new NotebookText(NotebookText::Format::plainText, cell.source.text, {monospaced(11), white(0.5), 11, false},
                                     m_ink.palette.blue);
        raw->setObjectName(QString::fromUtf8("rawCellSource"));
        layout->addWidget(new NotebookCodePan(raw));
        return card;
    }
    card->setStrip({QString::fromUtf8("In"), codeCellHeaderText(cell.executionCount), QString::fromUtf8(":")},
                   QString::fromUtf8("Python"));
    layout->setContentsMargins(3, Card::kStripHeight, 0, 0);

    auto* source = new NotebookText(highlightedCode(cell.source.text, index), {monospaced(11), white(0.88), 11, false},
                                    m_ink.palette.blue);
    source->setObjectName(QString::fromUtf8("codeCellSource"));
    layout->addWidget(new NotebookCodePan(source));

    if (cell.outputs && !cell.outputs->isEmpty()) {
        auto* outputColumn = new QVBoxLayout;
        // The divider's line, then the outputs' padding.
        outputColumn->setContentsMargins(11, 1 + 11, 11, 11);
        outputColumn->setSpacing(9);
        for (int o = 0; o < cell.outputs->size(); ++o) {
            const CorvelNotebookOutput& output = cell.outputs->at(o);
            const QString key = QString::number(index) + u':' + QString::number(o);
            if (const auto image = decodedImage(output, key, devicePixelRatioF())) {
                auto* picture = new QLabel;
                picture->setObjectName(QString::fromUtf8("notebookImage"));
                picture->setAccessibleName(tr("Notebook image output"));
                const QSize frame = image->size().scaled(QSize(kImageWidth, kImageHeight) * devicePixelRatioF(),
                                                         Qt::KeepAspectRatio).boundedTo(image->size());
                QPixmap pixmap = QPixmap::fromImage(image->scaled(frame, Qt::KeepAspectRatio, Qt::SmoothTransformation));
                pixmap.setDevicePixelRatio(devicePixelRatioF());
                picture->setPixmap(pixmap);
                outputColumn->addWidget(picture, 0, Qt::AlignLeft);
            }
            if (const auto text = outputText(output)) {
                auto* shown = new NotebookText(NotebookText::Format::plainText, *text, {monospaced(10.5), white(0.88), 0, true},
                                               m_ink.palette.blue);
                shown->setObjectName(QString::fromUtf8("notebookOutputText"));
                outputColumn->addWidget(shown);
            }
        }
        layout->addLayout(outputColumn);
        card->setOutputs(outputColumn);
    }
    return card;
}

#include "moc_CorvelJupyterPreviewView.cpp"
