#pragma once

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QUrl>

#include <optional>

class QLabel;
class QWidget;

// Small pieces every tester view shares: plain-text labels and tooltips
// (titles, names and errors come from the service and from files, never
// markup), the palette roles at the views' opacities, relative times, sizes,
// the ticket title of a new conversation and the file-type rules.
namespace TevraTesterLook {

// A label that never reads its text as markup.
QLabel* plainLabel(const QString& text, QWidget* parent = nullptr);
// A tooltip that shows `text` literally, whatever it holds.
QString plainToolTip(const QString& text);

QColor accent(const QWidget* widget);
QColor primary(const QWidget* widget, qreal opacity = 1.0);
QColor secondary(const QWidget* widget, qreal opacity = 1.0);
QColor tertiary(const QWidget* widget);
QColor red();
QColor withOpacity(QColor colour, qreal opacity);

}  // namespace TevraTesterLook

// "2 hours ago", "yesterday", "in 3 minutes": `date` relative to `now`.
QString tevraTesterRelativeTime(const QDateTime& date, const QDateTime& now, const QLocale& locale = QLocale());
// A date as "17 Dec 2026" and a time of day without seconds, in the
// user's locale and time zone.
QString tevraTesterShortDate(const QDateTime& date, const QLocale& locale = QLocale());
QString tevraTesterShortTime(const QDateTime& date, const QLocale& locale = QLocale());
// A size in bytes as the file browser writes it (SI units).
QString tevraTesterByteCount(qint64 bytes, const QLocale& locale = QLocale());

// The title of a new ticket: the first non-empty line of the (already
// trimmed) message, trimmed, cut to 120 user-perceived characters.
QString tevraTesterDerivedTitle(const QString& trimmedMessage);
// White space and every kind of line break trimmed at both ends.
QString tevraTesterTrimmed(const QString& text);

// The MIME type of a file by its name's extension alone; empty when the
// extension names no type.
QString tevraTesterTypeOfFile(const QString& fileName);
// Whether a file's type is, or inherits, one of the attachment types.
bool tevraTesterIsAllowedAttachment(const QString& fileName);
// The symbol a tile shows for a local file that is not (yet) a thumbnail.
QString tevraTesterPlaceholderSymbol(const QUrl& url);
// The symbol of an attachment's chip, from its MIME type.
QString tevraTesterChipSymbol(const QString& mimeType);

// Files dropped or picked become attachments only all together: too many
// for `limit`, or one of a type not allowed, and none is added. Returns the
// error sentence, or nothing when the files were added.
enum class TevraTesterAdmissionError { tooManyAttachments, unsupportedAttachment };
std::optional<TevraTesterAdmissionError> tevraTesterAppendAttachments(const QList<QUrl>& urls, QList<QUrl>& attachments,
                                                                        int limit);
QString tevraTesterAdmissionMessage(TevraTesterAdmissionError error);
// The local file URLs a drag carries, in its order.
class QMimeData;
QList<QUrl> tevraTesterFileURLs(const QMimeData* data);

class QLabel;
namespace TevraTesterLook {
// A row of a symbol and a plain text in one colour (error lines, notices).
// `textLabel` receives the text's label.
QWidget* symbolLine(const QString& symbol, const QString& text, const QColor& colour, qreal points,
                    QLabel** textLabel, QWidget* parent = nullptr);
// A label showing one symbol.
QLabel* symbolLabel(const QString& symbol, qreal points, const QColor& colour, QWidget* parent = nullptr);
QFont scaledFont(const QFont& base, qreal points, bool bold = false);
}  // namespace TevraTesterLook
namespace TevraTesterLook {
// `overlay` laid over the opaque `base`: a background at an opacity.
QColor over(const QColor& base, const QColor& overlay);
}  // namespace TevraTesterLook
class QFrame;
namespace TevraTesterLook {
void setTextColour(QWidget* widget, const QColor& colour);
// A thin horizontal line between two parts of a pane.
QFrame* divider(QWidget* parent);
}  // namespace TevraTesterLook
