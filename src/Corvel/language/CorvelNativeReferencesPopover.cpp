/*
 * Builds a panel of fixed size with a header, a divider and a scrolling list of hand-painted
 * buttons, one for each place. The constructor does all the work in one pass: it takes the panel's
 * height from the number of places, gets each row's texts from the static functions and ties each
 * click to one shared callback. Lines and columns are raised to at least 1 both in the texts and
 * in what the callback receives. The list can't be changed afterwards, so other places need a new
 * popover.
 */
#include "CorvelNativeReferencesPopover.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

#include "CorvelSymbols.h"
#include "CorvelThemedScrollView.h"

namespace {

constexpr int kRowHorizontalPadding = 10;
constexpr int kRowVerticalPadding = 7;
constexpr int kRowLineSpacing = 2;

// The fixed-width face, one point smaller than the base but never under 7. A base sized in pixels
// reports a point size of -1, and the floor then gives 7 instead of a negative size.
QFont captionFont(const QFont& base)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(std::max(7.0, base.pointSizeF() - 1));
    return font;
}

QColor secondary(const QPalette& palette)
{
    QColor colour = palette.color(QPalette::WindowText);
    colour.setAlphaF(0.55);
    return colour;
}

// One place: its file on the first line, "Line …, column …" under it. The
// whole band takes the click.
class ReferenceRow final : public QAbstractButton {
public:
    // Tab reaches a row, but clicking it leaves the focus where it was.
    ReferenceRow(QString title, QString location, QWidget* parent)
        : QAbstractButton(parent), m_title(std::move(title)), m_location(std::move(location))
    {
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFocusPolicy(Qt::TabFocus);
    }

    // Only the title sets the width; the height is two text lines, the gap between them and the
    // padding. paintEvent lays out its lines from the same metrics and constants, so change both
    // together.
    QSize sizeHint() const override
    {
        const QFontMetrics title(font());
        const QFontMetrics caption(captionFont(font()));
        return {title.horizontalAdvance(m_title) + 2 * kRowHorizontalPadding,
                2 * kRowVerticalPadding + title.height() + kRowLineSpacing + caption.height()};
    }
    // A minimum width of 0 lets the layout make a row narrower than a long path, which paintEvent
    // then shortens.
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QRect inner = rect().adjusted(kRowHorizontalPadding, kRowVerticalPadding, -kRowHorizontalPadding,
                                            -kRowVerticalPadding);
        const QFontMetrics title(font());
        painter.setPen(palette().color(QPalette::WindowText));
        painter.setFont(font());
        // Shortened in the middle, so that the start of the path and the file name at its end both
        // stay readable.
        painter.drawText(QRect(inner.left(), inner.top(), inner.width(), title.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         title.elidedText(m_title, Qt::ElideMiddle, inner.width()));
        const QFont captionFace = captionFont(font());
        const QFontMetrics caption(captionFace);
        painter.setFont(captionFace);
        painter.setPen(secondary(palette()));
        painter.drawText(QRect(inner.left(), inner.top() + title.height() + kRowLineSpacing, inner.width(),
                               caption.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, m_location);
    }

private:
    QString m_title;
    QString m_location;
};

}  // namespace

int CorvelNativeReferencesPopover::height(qsizetype count)
{
    // Counted in 64 bits so that a huge count can't overflow before the limit applies. 1 place
    // gives 114, raised to 150; 3 give 210; 8 give 450, cut to 420.
    const qint64 natural = 48 * qint64(count) + 66;
    return int(std::min<qint64>(std::max<qint64>(natural, 150), 420));
}

QString CorvelNativeReferencesPopover::title(const LanguageDefinition& place)
{
    return place.relativePath ? *place.relativePath : QFileInfo(place.filePath).fileName();
}

QString CorvelNativeReferencesPopover::location(const LanguageDefinition& place)
{
    return QStringLiteral("Line %1, column %2")
        .arg(std::max<qint64>(1, place.line))
        .arg(std::max<qint64>(1, place.column));
}

QString CorvelNativeReferencesPopover::accessibleName(const LanguageDefinition& place)
{
    return QStringLiteral("Open %1, line %2")
        .arg(place.relativePath ? *place.relativePath : place.filePath)
        .arg(std::max<qint64>(1, place.line));
}

CorvelNativeReferencesPopover::CorvelNativeReferencesPopover(QList<LanguageDefinition> references, Reveal reveal,
                                                             QWidget* parent)
    : QWidget(parent)
{
    // Inside this class `width` and `height` are the static members, which hide those of QWidget.
    setFixedSize(width, height(references.size()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 12, 12, 12);
    QFont headline = font();
    headline.setBold(true);
    headline.setPointSizeF(font().pointSizeF() + 1);
    auto* icon = new QLabel(this);
    icon->setPixmap(CorvelSymbols::pixmap(QStringLiteral("point.3.connected.trianglepath.dotted"),
                                          14, palette().color(QPalette::WindowText), QFont::Normal,
                                          devicePixelRatioF()));
    auto* titleLabel = new QLabel(QStringLiteral("References"), this);
    titleLabel->setFont(headline);
    auto* count = new QLabel(QString::number(references.size()), this);
    count->setObjectName(QStringLiteral("referenceCount"));
    QPalette countPalette = count->palette();
    countPalette.setColor(QPalette::WindowText, secondary(palette()));
    count->setPalette(countPalette);
    header->addWidget(icon);
    header->addWidget(titleLabel);
    header->addStretch(1);
    header->addWidget(count);
    column->addLayout(header);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    column->addWidget(divider);

    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(4, 4, 4, 4);
    rows->setSpacing(2);
    // One callback shared by the rows: every connection holds a reference to it, so it outlives
    // this constructor.
    const auto shared = std::make_shared<Reveal>(std::move(reveal));
    for (const LanguageDefinition& place : references) {
        auto* row = new ReferenceRow(title(place), location(place), list);
        row->setAccessibleName(accessibleName(place));
        const QUrl url = QUrl::fromLocalFile(place.filePath);
        const qint64 line = std::max<qint64>(1, place.line);
        // The file and line are captured by value because `references` ends with the constructor.
        // With `this` as context the connection ends with the popover, and an empty callback makes
        // the click do nothing.
        connect(row, &QAbstractButton::clicked, this, [shared, url, line] {
            if (*shared) {
                (*shared)(url, line);
            }
        });
        rows->addWidget(row);
        m_rows.append(row);
    }
    // Takes up the spare height, so that a few rows stay at the top at their own height.
    rows->addStretch(1);
    column->addWidget(new CorvelThemedScrollView(CorvelThemedScrollView::Vertical, list, this), 1);
}
