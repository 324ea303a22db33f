/*
 * Gives the tester views their shared look and their rules for text, times, sizes and files. The
 * colour helpers read a widget's palette at each call, so a caller gets a snapshot and has to ask
 * again after a palette change. File rules run through one path: typeOfName turns a name's
 * extension into a MIME type, and both the admission check and the placeholder symbol judge that
 * type together with its ancestors, so a file's content is not read. The only state is a few
 * function-local statics (a regular expression, the MIME database, type lists), built on first use
 * and not changed afterwards.
 */
#include "TevraTesterSupport.h"

#include <QApplication>
#include <QLabel>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPalette>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QWidget>

#include <cmath>

namespace TevraTesterLook {

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // The format is fixed before the text arrives. QLabel's default, Qt::AutoText, would take a
    // title such as "<b>x</b>" for markup and show a bold x.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

QString plainToolTip(const QString& text)
{
    // An empty text has to stay empty: wrapped in the paragraph it would count as a tooltip, and a
    // blank one would pop up.
    if (text.isEmpty())
        return {};
    // Tooltips guess whether a text is markup; written out as escaped HTML
    // it always shows as typed.
    return QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toHtmlEscaped());
}

// A null widget falls back to the application's palette, so the colour helpers built on this can
// be called before a widget exists.
static QPalette paletteOf(const QWidget* widget)
{
    return widget ? widget->palette() : QApplication::palette();
}

QColor withOpacity(QColor colour, qreal opacity)
{
    // Multiplies the alpha the colour already has instead of replacing it: 0.8 at an opacity of
    // 0.5 becomes 0.4. The opacity is expected between 0 and 1.
    colour.setAlphaF(colour.alphaF() * opacity);
    return colour;
}

QColor accent(const QWidget* widget)
{
    return paletteOf(widget).color(QPalette::Highlight);
}

QColor primary(const QWidget* widget, qreal opacity)
{
    return withOpacity(paletteOf(widget).color(QPalette::WindowText), opacity);
}

QColor secondary(const QWidget* widget, qreal opacity)
{
    // The two factors multiply: an opacity of 0.5 leaves 0.275 of the text colour's own alpha.
    return withOpacity(paletteOf(widget).color(QPalette::WindowText), 0.55 * opacity);
}

QColor tertiary(const QWidget* widget)
{
    return withOpacity(paletteOf(widget).color(QPalette::WindowText), 0.3);
}

QColor red()
{
    return QColor(0xE5, 0x48, 0x4D);
}

}  // namespace TevraTesterLook

// Elapsed seconds decide between "now", minutes and hours, local calendar days decide from
// "yesterday" on. The tests run from the shortest span to the longest and each relies on the ones
// before it having returned, so their order matters.
QString tevraTesterRelativeTime(const QDateTime& date, const QDateTime& now, const QLocale& locale)
{
    Q_UNUSED(locale)
    const qint64 seconds = date.secsTo(now);
    const bool past = seconds >= 0;
    const qint64 span = std::llabs(seconds);
    // Less than a minute either way. An invalid date also ends here, because secsTo() then returns
    // 0.
    if (span < 60)
        return QStringLiteral("now");
    const QDate day = date.toLocalTime().date();
    const QDate today = now.toLocalTime().date();
    const qint64 days = day.daysTo(today);
    // The hour's minimum keeps a short step over midnight in minutes: 23:50 seen at 00:20 is "30
    // minutes ago", while 22:00 seen at 00:20 is "yesterday" although only 2 hours and 20 minutes
    // have passed.
    if (span >= 3600 && days == 1)
        return QStringLiteral("yesterday");
    if (span >= 3600 && days == -1)
        return QStringLiteral("tomorrow");
    auto phrase = [past](qint64 count, const char* unit) {
        const QString units = QString::fromLatin1(unit) + (count == 1 ? QString() : QStringLiteral("s"));
        return past ? QStringLiteral("%1 %2 ago").arg(count).arg(units) : QStringLiteral("in %1 %2").arg(count).arg(units);
    };
    if (span < 3600)
        return phrase(span / 60, "minute");
    if (span < 86400 && days == 0)
        return phrase(span / 3600, "hour");
    // One calendar day of difference has been answered above, so a value below 2 can only be a
    // same-day pair at least 24 hours apart, which a 25-hour day at a clock change allows. The
    // minimum keeps that from reading "0 days ago".
    const qint64 dayCount = std::max<qint64>(2, std::llabs(days));
    if (dayCount < 7)
        return phrase(dayCount, "day");
    // Days 7 to 13 are the neighbouring week; from 14 on whole weeks count, rounded down: 20 days
    // give 20 / 7 = "2 weeks ago".
    if (dayCount < 31)
        return dayCount < 14 ? (past ? QStringLiteral("last week") : QStringLiteral("next week"))
                             : phrase(dayCount / 7, "week");
    // Days 31 to 61 are the neighbouring month, then months of 30 days count, rounded down: 100
    // days give 3 months, 364 days give 12.
    if (dayCount < 365)
        return dayCount < 62 ? (past ? QStringLiteral("last month") : QStringLiteral("next month"))
                             : phrase(dayCount / 30, "month");
    return dayCount < 730 ? (past ? QStringLiteral("last year") : QStringLiteral("next year"))
                          : phrase(dayCount / 365, "year");
}

QString tevraTesterShortDate(const QDateTime& date, const QLocale& locale)
{
    return locale.toString(date.toLocalTime().date(), QLocale::ShortFormat);
}

QString tevraTesterShortTime(const QDateTime& date, const QLocale& locale)
{
    // The short format of some locales still carries seconds.
    static const QRegularExpression seconds(QStringLiteral("[:.]ss?"));
    // Seconds go together with the separator before them: "HH:mm:ss" becomes "HH:mm", and "h:mm:ss
    // AP" keeps its AP.
    QString format = locale.timeFormat(QLocale::ShortFormat);
    format.remove(seconds);
    return locale.toString(date.toLocalTime().time(), format);
}

QString tevraTesterByteCount(qint64 bytes, const QLocale& locale)
{
    // One decimal and powers of 1000, not 1024: 1500 bytes read as 1.5 kB.
    return locale.formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

// Judges single code units, so a CR LF pair counts as two breaks with an empty line between them.
// tevraTesterDerivedTitle skips such empty lines.
static bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return u == 0x0A || u == 0x0B || u == 0x0C || u == 0x0D || u == 0x85 || u == 0x2028 || u == 0x2029;
}

QString tevraTesterTrimmed(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text.at(start).isSpace() || isLineBreak(text.at(start))))
        ++start;
    // Stops at `start`, so a text of nothing but white space gives an empty result and not a
    // negative length.
    while (end > start && (text.at(end - 1).isSpace() || isLineBreak(text.at(end - 1))))
        --end;
    return text.mid(start, end - start);
}

QString tevraTesterDerivedTitle(const QString& trimmedMessage)
{
    QString first;
    qsizetype start = 0;
    // Runs one step past the last character so that a last line without a break is closed too.
    // "Crash\nlog" closes at index 5 and yields "Crash".
    for (qsizetype i = 0; i <= trimmedMessage.size(); ++i) {
        if (i == trimmedMessage.size() || isLineBreak(trimmedMessage.at(i))) {
            if (i > start) {
                first = trimmedMessage.mid(start, i - start);
                break;
            }
            start = i + 1;
        }
    }
    // Still null only when there was no non-empty line, as with an empty message.
    if (first.isNull())
        first = trimmedMessage;
    first = tevraTesterTrimmed(first);
    // 120 user-perceived characters, not code units: an emoji with its
    // modifiers counts once and is never cut in half.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, first);
    int count = 0;
    qsizetype position = 0;
    while (count < 120) {
        // toNextBoundary() returns -1 once the end is passed, so a shorter text is returned whole.
        // Otherwise `position` is the cut in code units: 120 emoji of two units each are cut at
        // 240.
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return first;
        position = next;
        ++count;
    }
    return first.left(position);
}

static const QMimeDatabase& mimeDatabase()
{
    static const QMimeDatabase database;
    return database;
}

static QMimeType typeOfName(const QString& fileName)
{
    // By the extension alone: whole-name patterns ("README", "Makefile")
    // give a file without one no type.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // No dot, or a dot as the last character, means there is no extension to judge.
    if (dot < 0 || dot == fileName.size() - 1)
        return {};
    // A fixed base name replaces the real one, and only the last extension counts: "logs.tar.gz"
    // is looked up as "file.gz", ".json" as "file.json". MatchExtension needs no file on disk.
    const QMimeType type =
        mimeDatabase().mimeTypeForFile(QStringLiteral("file") + fileName.mid(dot), QMimeDatabase::MatchExtension);
    // The default type, application/octet-stream, is Qt's answer for an extension it does not
    // know; it is turned into "no type" so that callers have a single case to test.
    if (!type.isValid() || type.isDefault())
        return {};
    return type;
}

QString tevraTesterTypeOfFile(const QString& fileName)
{
    return typeOfName(fileName).name();
}

static const QStringList& allowedAttachmentTypes()
{
    static const QStringList types = {
        QStringLiteral("image/jpeg"),       QStringLiteral("image/png"),  QStringLiteral("image/heic"),
        QStringLiteral("image/heif"),       QStringLiteral("video/quicktime"), QStringLiteral("video/mp4"),
        QStringLiteral("text/plain"),       QStringLiteral("application/json"), QStringLiteral("application/pdf"),
        QStringLiteral("application/zip"),
    };
    return types;
}

// Inheritance widens the short list above: a .csv file passes because text/csv derives from
// text/plain.
static bool conforms(const QMimeType& type, const QString& name)
{
    return type.isValid() && (type.name() == name || type.inherits(name));
}

bool tevraTesterIsAllowedAttachment(const QString& fileName)
{
    const QMimeType type = typeOfName(fileName);
    if (!type.isValid())
        return false;
    for (const QString& allowed : allowedAttachmentTypes())
        if (conforms(type, allowed))
            return true;
    return false;
}

QString tevraTesterPlaceholderSymbol(const QUrl& url)
{
    const QMimeType type = typeOfName(url.fileName());
    if (!type.isValid())
        return QStringLiteral("doc.fill");
    const QString name = type.name();
    const QStringList all = QStringList{name} + type.allAncestors();
    auto any = [&](auto test) { return std::any_of(all.begin(), all.end(), test); };
    // The order of the tests decides, since one type can match several. An SVG image descends from
    // plain text through XML and would get the text symbol if images were not tested first.
    if (any([](const QString& n) { return n.startsWith(QLatin1String("video/")); }))
        return QStringLiteral("video.fill");
    if (any([](const QString& n) { return n.startsWith(QLatin1String("image/")); }))
        return QStringLiteral("photo.fill");
    static const QStringList archives = {
        QStringLiteral("application/zip"),        QStringLiteral("application/x-tar"),
        QStringLiteral("application/gzip"),       QStringLiteral("application/x-7z-compressed"),
        QStringLiteral("application/vnd.rar"),    QStringLiteral("application/x-rar"),
        QStringLiteral("application/x-bzip2"),    QStringLiteral("application/x-xz"),
        QStringLiteral("application/x-compressed-tar"),
    };
    if (any([](const QString& n) { return archives.contains(n); }))
        return QStringLiteral("doc.zipper");
    if (conforms(type, QStringLiteral("application/pdf")))
        return QStringLiteral("doc.richtext.fill");
    if (conforms(type, QStringLiteral("text/plain")) || conforms(type, QStringLiteral("application/json")))
        return QStringLiteral("doc.text.fill");
    return QStringLiteral("doc.fill");
}

QString tevraTesterChipSymbol(const QString& mimeType)
{
    if (mimeType.startsWith(QLatin1String("video/")))
        return QStringLiteral("video.fill");
    if (mimeType.startsWith(QLatin1String("image/")))
        return QStringLiteral("photo.fill");
    return QStringLiteral("doc.fill");
}

std::optional<TevraTesterAdmissionError> tevraTesterAppendAttachments(const QList<QUrl>& urls, QList<QUrl>& attachments,
                                                                        int limit)
{
    if (urls.isEmpty())
        return std::nullopt;
    // Counted before the types are looked at, so a batch with both problems reports the number.
    // With a limit of 5, three present and three new files are refused. A URL already in the list
    // counts again.
    if (attachments.size() + urls.size() > limit)
        return TevraTesterAdmissionError::tooManyAttachments;
    for (const QUrl& url : urls)
        if (!tevraTesterIsAllowedAttachment(url.fileName()))
            return TevraTesterAdmissionError::unsupportedAttachment;
    // Reached only after every URL has passed, so an error leaves `attachments` as it was.
    attachments += urls;
    return std::nullopt;
}

QString tevraTesterAdmissionMessage(TevraTesterAdmissionError error)
{
    switch (error) {
    case TevraTesterAdmissionError::tooManyAttachments:
        return QStringLiteral("A tester ticket supports at most five attachments.");
    case TevraTesterAdmissionError::unsupportedAttachment:
        return QStringLiteral("This attachment type is not supported.");
    }
    return {};
}

QList<QUrl> tevraTesterFileURLs(const QMimeData* data)
{
    QList<QUrl> urls;
    // Null data is accepted and gives an empty list.
    if (!data || !data->hasUrls())
        return urls;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            urls.append(url);
    return urls;
}

#include "CorvelSymbols.h"

#include <QHBoxLayout>

namespace TevraTesterLook {

QLabel* symbolLabel(const QString& symbol, qreal points, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // The pixmap is made for the parent's screen density, as the new label is not on a screen yet.
    // Without a parent the application's ratio is used.
    const qreal ratio = parent ? parent->devicePixelRatioF() : qApp->devicePixelRatio();
    label->setPixmap(CorvelSymbols::pixmap(symbol, points, colour, QFont::Normal, ratio));
    label->setAccessibleName(symbol);
    // Once drawn, the pixmap no longer tells which symbol it holds; the property keeps the name
    // readable.
    label->setProperty("symbol", symbol);
    return label;
}

QWidget* symbolLine(const QString& symbol, const QString& text, const QColor& colour, qreal points,
                    QLabel** textLabel, QWidget* parent)
{
    auto* line = new QWidget(parent);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // Aligned to the top so that the symbol stays beside the first line when the text wraps.
    layout->addWidget(symbolLabel(symbol, points, colour, line), 0, Qt::AlignTop);
    auto* label = plainLabel(text, line);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setFont(scaledFont(label->font(), points));
    layout->addWidget(label, 1);
    if (textLabel)
        *textLabel = label;
    return line;
}

QFont scaledFont(const QFont& base, qreal points, bool bold)
{
    // Family and other traits come from `base`; size and weight are replaced. The default `bold`
    // of false therefore also removes the boldness of a bold base. `points` must be above 0.
    QFont font = base;
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

}  // namespace TevraTesterLook

QColor TevraTesterLook::over(const QColor& base, const QColor& overlay)
{
    // Mixes each channel by the overlay's alpha and returns an opaque colour: black at 0.03 over
    // white gives 0.97 per channel.
    const qreal a = overlay.alphaF();
    return QColor::fromRgbF(base.redF() * (1 - a) + overlay.redF() * a, base.greenF() * (1 - a) + overlay.greenF() * a,
                            base.blueF() * (1 - a) + overlay.blueF() * a);
}

#include <QFrame>

void TevraTesterLook::setTextColour(QWidget* widget, const QColor& colour)
{
    // setColor() without a colour group sets active, inactive and disabled alike, so the widget
    // keeps this colour when disabled. `widget` must not be null.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

QFrame* TevraTesterLook::divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    // A plain frame line is drawn in the WindowText colour, so tinting that role is what makes the
    // divider faint.
    setTextColour(line, primary(parent, 0.12));
    return line;
}
