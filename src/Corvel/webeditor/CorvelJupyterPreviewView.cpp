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
#include <QRegularExpression>
#include <QProgressBar>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextBrowser>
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

QString CorvelJupyterPreviewView::highlightedCode(const QString& source, int cellIndex)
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
    const QString text = source.isEmpty() ? QString::fromUtf8(" ") : source;
    QList<QColor> colours(text.size(), base);
    CorvelNativeSyntaxHighlighter::enumerateHighlights(
        CorvelNativeLanguage::python, text, CorvelTextRange{0, int(source.size())},
        [&](CorvelNativeSyntaxRole role, CorvelTextRange range) {
            const QColor colour = syntaxColor(role, theme);
            for (int i = range.location; i < range.end() && i < colours.size(); ++i) {
                colours[i] = colour;
            }
        });
    // One span per run of a colour, escaped, in a pre so lines never wrap.
    QString html = QString::fromUtf8("<pre style=\"margin:0\">");
    int start = 0;
    for (int i = 1; i <= text.size(); ++i) {
        if (i == text.size() || colours[i] != colours[start]) {
            const QColor& c = colours[start];
            html += QString::fromUtf8("<span style=\"color:rgba(%1,%2,%3,%4)\">")
                        .arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF()) +
                    text.mid(start, i - start).toHtmlEscaped() + QString::fromUtf8("</span>");
            start = i;
        }
    }
    html += QString::fromUtf8("</pre>");
    m_cache.highlightedPython.insert(key, html);
    return html;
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

// A markdown cell: the text rendered as headings, paragraphs, lists and code,
// with nothing fetched (images and other resources stay empty).
class NotebookMarkdownView : public QTextBrowser {
public:
    NotebookMarkdownView(const QString& markdown, const CorvelInk& ink)
    {
        setObjectName(QString::fromUtf8("notebookMarkdown"));
        setFrameShape(QFrame::NoFrame);
        setOpenLinks(false);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Base, ink.palette.panel);
        palette.setColor(QPalette::Text, white(0.88));
        palette.setColor(QPalette::Link, ink.palette.blue);
        setPalette(palette);
        document()->setDocumentMargin(12);
        setMarkdown(markdown);
        connect(this, &QTextBrowser::anchorClicked, this, [](const QUrl& url) {
            if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) {
                QDesktopServices::openUrl(url);
            }
        });
    }
    QVariant loadResource(int, const QUrl&) override { return {}; }
    void resizeEvent(QResizeEvent* event) override
    {
        QTextBrowser::resizeEvent(event);
        document()->setTextWidth(viewport()->width());
        setFixedHeight(int(document()->size().height()) + 2);
    }
};

// A card: the panel colour, a hairline border and a 3-point accent bar.
class Card : public QWidget {
public:
    Card(const QColor& accent, const CorvelInk& ink) : m_accent(accent), m_ink(ink)
    {
        setAttribute(Qt::WA_StyledBackground, false);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
        painter.fillPath(shape, m_ink.palette.panel);
        painter.setClipPath(shape);
        QColor accent = m_accent;
        accent.setAlphaF(accent.alphaF() * 0.8);
        painter.fillRect(QRectF(0, 0, 3, height()), accent);
        painter.setClipping(false);
        painter.setPen(QPen(white(0.085), 1));
        painter.drawPath(shape);
    }

private:
    QColor m_accent;
    CorvelInk m_ink;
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
    m_scroll->setWidgetResizable(true);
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
    auto* content = new QWidget;
    content->setObjectName(QString::fromUtf8("notebookCells"));
    auto* outer = new QHBoxLayout(content);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget;
    column->setMaximumWidth(920);
    auto* cells = new QVBoxLayout(column);
    cells->setContentsMargins(18, 18, 18, 18);
    cells->setSpacing(14);
    cells->addWidget(makeHeader(m_document->notebookFormat));
    for (int index = 0; index < m_document->cells.size(); ++index) {
        cells->addWidget(makeCard(m_document->cells.at(index), index));
    }
    cells->addStretch(1);
    outer->addStretch(0);
    outer->addWidget(column, 1);
    outer->addStretch(0);
    m_scroll->setWidget(content);
    m_states->setCurrentWidget(m_scroll);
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
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(3, 0, 0, 0);
    layout->setSpacing(0);
    if (markdown) {
        layout->addWidget(new NotebookMarkdownView(cell.source.text, m_ink));
        return card;
    }
    if (!code) {
        QLabel* raw = label(cell.source.text, monospaced(11), white(0.5));
        raw->setTextInteractionFlags(Qt::TextSelectableByMouse);
        raw->setContentsMargins(11, 11, 11, 11);
        layout->addWidget(raw);
        return card;
    }
    auto* strip = new QWidget;
    strip->setObjectName(QString::fromUtf8("codeCellHeader"));
    strip->setFixedHeight(26);
    strip->setAutoFillBackground(true);
    QPalette stripPalette = strip->palette();
    stripPalette.setColor(QPalette::Window, white(0.06));
    strip->setPalette(stripPalette);
    auto* stripRow = new QHBoxLayout(strip);
    stripRow->setContentsMargins(10, 0, 10, 0);
    stripRow->setSpacing(5);
    for (const QString& part : {QString::fromUtf8("In"), codeCellHeaderText(cell.executionCount), QString::fromUtf8(":")}) {
        stripRow->addWidget(label(part, monospaced(10.5), white(0.5)));
    }
    stripRow->addStretch(1);
    stripRow->addWidget(label(QString::fromUtf8("Python"), monospaced(10.5), white(0.5)));
    layout->addWidget(strip);

    auto* source = new QLabel(highlightedCode(cell.source.text, index));
    source->setObjectName(QString::fromUtf8("codeCellSource"));
    source->setTextFormat(Qt::RichText);
    source->setFont(monospaced(11));
    source->setTextInteractionFlags(Qt::TextSelectableByMouse);
    source->setContentsMargins(11, 11, 11, 11);
    auto* sourceScroll = new QScrollArea;
    sourceScroll->setFrameShape(QFrame::NoFrame);
    sourceScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sourceScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sourceScroll->setWidget(source);
    sourceScroll->setWidgetResizable(false);
    sourceScroll->setFixedHeight(source->sizeHint().height());
    sourceScroll->viewport()->setAutoFillBackground(false);
    layout->addWidget(sourceScroll);

    if (cell.outputs && !cell.outputs->isEmpty()) {
        auto* divider = new QWidget;
        divider->setFixedHeight(1);
        divider->setAutoFillBackground(true);
        QPalette dividerPalette = divider->palette();
        dividerPalette.setColor(QPalette::Window, white(0.085));
        divider->setPalette(dividerPalette);
        layout->addWidget(divider);
        auto* outputs = new QWidget;
        auto* outputColumn = new QVBoxLayout(outputs);
        outputColumn->setContentsMargins(11, 11, 11, 11);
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
                QLabel* shown = label(*text, monospaced(10.5), white(0.88));
                shown->setObjectName(QString::fromUtf8("notebookOutputText"));
                shown->setWordWrap(true);
                shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
                outputColumn->addWidget(shown);
            }
        }
        layout->addWidget(outputs);
    }
    return card;
}

#include "moc_CorvelJupyterPreviewView.cpp"
