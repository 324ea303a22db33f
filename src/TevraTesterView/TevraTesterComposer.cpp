/*
 * Runs the message entry pane: the text field, the strip of picked files, the attach and send
 * buttons and the error line. TevraTesterComposer holds the text, attachments, sending flag and
 * errors; a change to one of them ends in refresh(), which works out what is shown and enabled.
 * Files come from the picker or the field through importFiles(), or from anywhere on a pane
 * through TevraTesterFileDrop's callbacks, and both routes apply the same append rule. New
 * attachments rebuild the tiles, which decode their thumbnails on a worker thread. Sending is left
 * to the receiver of sendRequested().
 */
#include "TevraTesterComposer.h"
#include "CorvelMainThreadContext.h"

#include "TevraFeedbackComposer.h"
#include "TevraTesterMessageTextView.h"
#include "TevraTesterSupport.h"
#include "TevraTesterThumbnails.h"

#include "CorvelSpinner.h"
#include "CorvelSymbols.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEasingCurve>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QtConcurrent>

using namespace TevraTesterLook;

TevraTesterRoundButton::TevraTesterRoundButton(const QString& symbol, int side, qreal points, QFont::Weight weight,
                                               QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_side(side)
    , m_points(points)
    , m_weight(weight)
{
    setFixedSize(side, side);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the button but a click does not take the focus, so pressing attach or send
    // leaves the cursor in the message field.
    setFocusPolicy(Qt::TabFocus);
}

void TevraTesterRoundButton::setFill(const QColor& fill)
{
    m_fill = fill;
    update();
}

void TevraTesterRoundButton::setSymbolColour(const QColor& colour)
{
    m_symbolColour = colour;
    update();
}

void TevraTesterRoundButton::setBusy(bool busy)
{
    // Setting the same state again does nothing, so a button that was never busy has no spinner.
    // The first busy state makes one as a child; later changes just show or hide it.
    if (m_busy == busy)
        return;
    m_busy = busy;
    if (busy && !m_spinner) {
        m_spinner = new CorvelSpinner(this);
        m_spinner->move((m_side - CorvelSpinner::side) / 2, (m_side - CorvelSpinner::side) / 2);
    }
    // A child added to a widget already on screen starts hidden, so it has to be shown explicitly.
    if (m_spinner)
        m_spinner->setVisible(busy);
    update();
}

void TevraTesterRoundButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_fill);
    painter.drawEllipse(rect());
    if (!m_busy)
        CorvelSymbols::paint(painter, rect(), m_symbol, m_points, m_symbolColour, m_weight);
}

void TevraTesterPreviewPresenter::open(QWidget* parent, const QString& path, const QString& mimeType)
{
    // One presenter shows one preview at a time. This has to come before m_dialog is overwritten,
    // or the earlier dialog could no longer be reached to close it.
    close();
    auto* dialog = new TevraAttachmentPreviewDialog(path, mimeType, parent ? parent->window() : nullptr);
    m_dialog = dialog;
    m_shownDialog = dialog;
    m_previewURL = QUrl::fromLocalFile(path);
    // Closing the preview forgets the file it showed. The dialog is compared
    // as a plain object: while it is destroyed it is no longer a dialog.
    QObject::connect(dialog, &QObject::destroyed, parent, [this](QObject* gone) {
        // A replaced dialog may be destroyed after the next one has opened. Neither test holds
        // then, since m_shownDialog names the new dialog and m_dialog still points to it, so the
        // new file's URL stays. m_shownDialog serves for this comparison and is not dereferenced.
        if (m_shownDialog == gone || m_dialog.isNull())
            m_previewURL.reset();
    });
    dialog->show();
}

void TevraTesterPreviewPresenter::close()
{
    // The QPointer is null once the dialog is gone, so a second close is harmless. The URL is
    // cleared at once, without waiting for the dialog's destruction.
    if (m_dialog)
        m_dialog->close();
    m_previewURL.reset();
}

namespace {

constexpr int tileSide = 72;
// Room for the remove button to stick out of the tile's corner: 72 + 2 * 6 gives the 84 points
// that the tile's sizeHint() also reports.
constexpr int tileInset = 6;

// The small remove button in a tile's corner.
class TileRemoveButton : public QAbstractButton {
public:
    explicit TileRemoveButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setFixedSize(20, 20);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        // A white disc 16 points across behind the symbol, so the symbol stays readable on top of
        // a dark thumbnail.
        painter.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
        CorvelSymbols::paint(painter, rect(), QStringLiteral("xmark.circle.fill"), 16, secondary(this));
    }
};

// The rounded box around the strip, the field and the action row; its
// outline eases to the accent, and twice as thick, while files hover over the
// pane, and back when they leave.
class ComposerBox : public QWidget {
public:
    explicit ComposerBox(QWidget* parent)
        : QWidget(parent)
    {
        m_animation.setDuration(150);
        // The standard ease-out curve.
        QEasingCurve easeOut(QEasingCurve::BezierSpline);
        easeOut.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
        m_animation.setEasingCurve(easeOut);
        QObject::connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_highlight = value.toReal();
            update();
        });
    }
    void setTargeted(bool targeted)
    {
        // A repeated state leaves a running animation alone. A reversed one starts from the
        // current highlight: files leaving at 0.4 ease from 0.4 to 0, so the outline does not
        // jump.
        if (m_targeted == targeted)
            return;
        m_targeted = targeted;
        m_animation.stop();
        m_animation.setStartValue(m_highlight);
        m_animation.setEndValue(targeted ? 1.0 : 0.0);
        m_animation.start();
    }
    qreal highlight() const { return m_highlight; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The outline is centred on this frame and grows to 2 points wide, so 1 point of it lies
        // outside. The inset keeps that point within the widget.
        const QRectF frame = QRectF(rect()).adjusted(1, 1, -1, -1);
        painter.setPen(Qt::NoPen);
        painter.setBrush(primary(this, 0.06));
        painter.drawRoundedRect(frame, 18, 18);
        painter.setBrush(Qt::NoBrush);
        const QColor from = primary(this, 0.08);
        const QColor to = accent(this);
        // Blends each channel, alpha included, in a straight line from the resting outline at 0 to
        // the accent at 1. The pen follows: at a highlight of 0.5 it is 1.5 wide.
        const auto mix = [this](float a, float b) { return a + (b - a) * float(m_highlight); };
        const QColor outline = QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()),
                                                mix(from.blueF(), to.blueF()), mix(from.alphaF(), to.alphaF()));
        painter.setPen(QPen(outline, 1 + m_highlight));
        painter.drawRoundedRect(frame, 18, 18);
    }

private:
    bool m_targeted = false;
    qreal m_highlight = 0;
    QVariantAnimation m_animation;
};

}  // namespace

TevraTesterLocalAttachmentView::TevraTesterLocalAttachmentView(const QUrl& url, std::function<void()> remove,
                                                               QWidget* parent)
    : QWidget(parent)
    , m_url(url)
    , m_remove(std::move(remove))
{
    setFixedSize(tileSide + tileInset * 2, tileSide + tileInset * 2);
    setCursor(Qt::PointingHandCursor);
    const QString name = url.fileName();
    setAccessibleName(name);
    setAccessibleDescription(QStringLiteral("Preview"));
    setToolTip(plainToolTip(name));
    m_removeButton = new TileRemoveButton(this);
    m_removeButton->setAccessibleName(QStringLiteral("Remove ") + name);
    // The 20-point button spans 64 to 84 across and 0 to 20 down, so it overlaps the tile by 8
    // points and rises 6 above it.
    m_removeButton->move(width() - m_removeButton->width(), 0);
    // The callback that rebuildTiles() passes in queues its change, because that change deletes
    // this tile while the click is still being delivered.
    connect(m_removeButton, &QAbstractButton::clicked, this, [this] {
        if (m_remove)
            m_remove();
    });
    loadThumbnail();
}

TevraTesterLocalAttachmentView::~TevraTesterLocalAttachmentView()
{
    // Rebuilding the strip deletes its tiles, so a preview still open for one of them closes here.
    // The presenter has no destructor that would do it.
    m_preview.close();
}

void TevraTesterLocalAttachmentView::setUrl(const QUrl& url)
{
    // An unchanged URL keeps the decoded picture. Any other has to renew all that was derived from
    // the file name, then the thumbnail.
    if (url == m_url)
        return;
    m_url = url;
    setAccessibleName(url.fileName());
    setToolTip(plainToolTip(url.fileName()));
    m_removeButton->setAccessibleName(QStringLiteral("Remove ") + url.fileName());
    loadThumbnail();
}

QString TevraTesterLocalAttachmentView::placeholderSymbol() const
{
    return tevraTesterPlaceholderSymbol(m_url);
}

QString TevraTesterLocalAttachmentView::extensionText() const
{
    return QFileInfo(m_url.fileName()).suffix().toUpper();
}

void TevraTesterLocalAttachmentView::loadThumbnail()
{
    // The old picture goes first, so the placeholder shows until a new one is ready, and stays if
    // decoding fails or the file is not an image. The photo symbol doubles as the test for an
    // image.
    m_thumbnail = QImage();
    update();
    if (placeholderSymbol() != QLatin1String("photo.fill"))
        return;
    const QUrl url = m_url;
    const QPointer<TevraTesterLocalAttachmentView> self(this);
    // The decode runs on the thread pool and its result is handed to the main thread, where
    // widgets may be touched. The tile is not the context of that step, so it can be gone by then;
    // hence the QPointer.
    QtConcurrent::run(tevraTesterMakeThumbnail, url.toLocalFile(), thumbnailPixels)
        .then(corvelMainThreadContext(), [self, url](const QImage& image) {
            // A decode for a file the tile no longer shows is dropped.
            if (!self || self->m_url != url || image.isNull())
                return;
            self->m_thumbnail = image;
            self->update();
            Q_EMIT self->thumbnailChanged();
        });
}

QRect TevraTesterLocalAttachmentView::tileRect() const
{
    // Covers x 0 to 72 and y 6 to 78 of the 84-point widget. Painting and the click test share it,
    // so what looks like the tile is what reacts.
    return QRect(0, tileInset, tileSide, tileSide);
}

void TevraTesterLocalAttachmentView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF tile = tileRect();
    QPainterPath shape;
    shape.addRoundedRect(tile, 10, 10);
    painter.fillPath(shape, primary(this, 0.08));
    if (!m_thumbnail.isNull()) {
        painter.save();
        painter.setClipPath(shape);
        // Fills the square and cuts what sticks out: a 160 x 80 image becomes 144 x 72, centred,
        // so the clip removes 36 points on the left and on the right.
        const QSizeF filled = QSizeF(m_thumbnail.size()).scaled(tile.size(), Qt::KeepAspectRatioByExpanding);
        painter.drawImage(QRectF(tile.center() - QPointF(filled.width() / 2, filled.height() / 2), filled), m_thumbnail);
        painter.restore();
    } else {
        const QRectF symbolFrame(tile.left(), tile.top() + 12, tile.width(), 30);
        CorvelSymbols::paint(painter, symbolFrame, placeholderSymbol(), 24, secondary(this));
        QFont font = scaledFont(this->font(), 10, true);
        painter.setFont(font);
        painter.setPen(secondary(this));
        const QRectF textFrame(tile.left() + 6, symbolFrame.bottom() + 5, tile.width() - 12, 14);
        painter.drawText(textFrame, Qt::AlignHCenter | Qt::AlignTop,
                         painter.fontMetrics().elidedText(extensionText(), Qt::ElideRight, int(textFrame.width())));
    }
    painter.setPen(QPen(primary(this, 0.10), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}

void TevraTesterLocalAttachmentView::mouseReleaseEvent(QMouseEvent* event)
{
    // Acts on the release, so a press that is dragged off the tile opens nothing, and neither does
    // the margin around it.
    if (event->button() == Qt::LeftButton && tileRect().contains(event->position().toPoint()))
        openPreview();
    QWidget::mouseReleaseEvent(event);
}

void TevraTesterLocalAttachmentView::openPreview()
{
    m_preview.open(this, m_url.toLocalFile(), tevraTesterTypeOfFile(m_url.fileName()));
}

TevraTesterFileDrop::TevraTesterFileDrop(QWidget* pane, Binding binding)
    : QObject(pane)
    , m_binding(std::move(binding))
{
    // The pane gets drag events only once it accepts drops. The filter sees them before the pane's
    // own handlers, and as the pane's child this object goes away with it.
    pane->setAcceptDrops(true);
    pane->installEventFilter(this);
}

void TevraTesterFileDrop::setTargeted(bool targeted)
{
    if (m_targeted == targeted)
        return;
    m_targeted = targeted;
    Q_EMIT targetedChanged(targeted);
}

bool TevraTesterFileDrop::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto* enter = static_cast<QDragEnterEvent*>(event);
        // Only drags of local files are offered at all; they light the pane
        // even while it refuses drops.
        if (tevraTesterFileURLs(enter->mimeData()).isEmpty()) {
            enter->ignore();
            return true;
        }
        // Accepting the enter even while drops are refused lets the later moves and the leave
        // arrive, so the highlight can be taken back. Whether a drop is possible is asked again at
        // each move and at the drop itself.
        enter->setDropAction(Qt::CopyAction);
        enter->accept();
        setTargeted(true);
        return true;
    }
    case QEvent::DragMove: {
        auto* move = static_cast<QDragMoveEvent*>(event);
        move->setDropAction(Qt::CopyAction);
        if (m_binding.enabled())
            move->accept();
        else
            move->ignore();
        return true;
    }
    case QEvent::DragLeave:
        setTargeted(false);
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        // No leave event follows a drop, so the highlight has to end here, for a refused drop as
        // well.
        setTargeted(false);
        if (!m_binding.enabled()) {
            drop->ignore();
            return true;
        }
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        // A working copy: when the append rule reports an error the copy is thrown away and the
        // pane's list stays as it was, so a drop counts as a whole or not at all. Success also
        // clears the pane's error.
        QList<QUrl> attachments = m_binding.attachments();
        if (const auto error = tevraTesterAppendAttachments(tevraTesterFileURLs(drop->mimeData()), attachments,
                                                            m_binding.maximumAttachments())) {
            m_binding.setErrorMessage(tevraTesterAdmissionMessage(*error));
        } else {
            m_binding.setAttachments(attachments);
            m_binding.setErrorMessage(std::nullopt);
        }
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

TevraTesterComposer::TevraTesterComposer(const QString& placeholder, bool autofocus, QWidget* parent)
    : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, TevraTesterLook::over(background.color(QPalette::Window), primary(this, 0.03)));
    setPalette(background);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);

    m_errorLine = symbolLine(QStringLiteral("exclamationmark.triangle.fill"), {}, red(), 10, &m_errorText, this);
    layout->addWidget(m_errorLine);

    auto* box = new ComposerBox(this);
    m_box = box;
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(12, 12, 12, 12);
    boxLayout->setSpacing(10);

    m_strip = new QScrollArea(box);
    m_strip->setFrameShape(QFrame::NoFrame);
    m_strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->setWidgetResizable(true);
    // The 84-point tile plus the row's 2-point margins above and below: 88.
    m_strip->setFixedHeight(tileSide + tileInset * 2 + 4);
    m_strip->viewport()->setAutoFillBackground(false);
    auto* tiles = new QWidget;
    tiles->setAutoFillBackground(false);
    m_tileRow = new QHBoxLayout(tiles);
    m_tileRow->setContentsMargins(2, 2, 2, 2);
    m_tileRow->setSpacing(8);
    // The trailing stretch keeps the tiles packed to the left. rebuildTiles() inserts by index,
    // which puts them in front of it.
    m_tileRow->addStretch(1);
    m_strip->setWidget(tiles);
    // QScrollArea::setWidget() switches the background fill on, so it has to be switched off again
    // after the call.
    tiles->setAutoFillBackground(false);
    boxLayout->addWidget(m_strip);

    auto* fieldHolder = new QWidget(box);
    auto* fieldLayout = new QGridLayout(fieldHolder);
    fieldLayout->setContentsMargins(0, 0, 0, 0);
    m_field = new TevraTesterMessageTextView(fieldHolder);
    m_field->setAutofocus(autofocus);
    fieldLayout->addWidget(m_field, 0, 0);
    m_placeholder = plainLabel(placeholder, fieldHolder);
    m_placeholder->setContentsMargins(5, 2, 0, 0);
    m_placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette placeholderPalette = m_placeholder->palette();
    placeholderPalette.setColor(QPalette::WindowText, tertiary(this));
    m_placeholder->setPalette(placeholderPalette);
    // Shares the field's grid cell and so lies on top of it. Being transparent to the mouse, it
    // lets a click through to the field.
    fieldLayout->addWidget(m_placeholder, 0, 0, Qt::AlignTop | Qt::AlignLeft);
    boxLayout->addWidget(fieldHolder);

    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    m_attach = new TevraTesterRoundButton(QStringLiteral("paperclip"), 30, 15, QFont::DemiBold, box);
    m_attach->setFill(primary(this, 0.08));
    m_attach->setSymbolColour(primary(this));
    m_attach->setToolTip(plainToolTip(QStringLiteral("Add photo, video, file, or log")));
    m_attach->setAccessibleName(QStringLiteral("Add attachment"));
    row->addWidget(m_attach);
    auto* hint = plainLabel(QStringLiteral("Return to send · Alt-Return for a new line"), box);
    hint->setFont(scaledFont(hint->font(), 9));
    QPalette hintPalette = hint->palette();
    hintPalette.setColor(QPalette::WindowText, tertiary(this));
    hint->setPalette(hintPalette);
    row->addWidget(hint);
    row->addStretch(1);
    m_send = new TevraTesterRoundButton(QStringLiteral("arrow.up"), 32, 14, QFont::Bold, box);
    row->addWidget(m_send);
    boxLayout->addLayout(row);
    layout->addWidget(box);

    connect(m_field, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_field->toPlainText();
        // QPlainTextEdit also reports format changes here, and setText() has stored its text
        // before the field changes. The comparison drops both cases, so textChanged goes out once
        // per real change.
        if (text == m_text)
            return;
        m_text = text;
        refresh();
        Q_EMIT textChanged(m_text);
    });
    connect(m_field, &TevraTesterMessageTextView::submitted, this, [this] {
        // Return in the field does not pass through the send button, so its disabled state does
        // not help here and the rule is checked again.
        if (canSend())
            Q_EMIT sendRequested();
    });
    connect(m_field, &TevraTesterMessageTextView::filesDropped, this, &TevraTesterComposer::dropOnField);
    connect(m_attach, &QAbstractButton::clicked, this, &TevraTesterComposer::chooseFiles);
    connect(m_send, &QAbstractButton::clicked, this, [this] {
        if (canSend())
            Q_EMIT sendRequested();
    });
    rebuildTiles();
    refresh();
}

void TevraTesterComposer::setText(const QString& text)
{
    if (text == m_text)
        return;
    // Stored before the field is filled, so that the field's own change signal finds nothing new
    // and the signal below is the single one.
    m_text = text;
    m_field->setMessage(text);
    refresh();
    Q_EMIT textChanged(m_text);
}

void TevraTesterComposer::setAttachments(const QList<QUrl>& attachments)
{
    if (attachments == m_attachments)
        return;
    // The limit is not enforced here. A list that is too long is kept and shown, and canSend()
    // refuses until it is short enough.
    m_attachments = attachments;
    rebuildTiles();
    refresh();
    Q_EMIT attachmentsChanged(m_attachments);
}

void TevraTesterComposer::setIncludesDiagnosticLogs(bool includes)
{
    // Changes attachmentLimit() from 5 to 4 or back, so five files that could be sent before block
    // sending once the log is included.
    m_includesDiagnosticLogs = includes;
    refresh();
}

void TevraTesterComposer::setSending(bool sending)
{
    m_sending = sending;
    refresh();
}

void TevraTesterComposer::setErrorMessage(const std::optional<QString>& message)
{
    m_errorMessage = message;
    refresh();
}

void TevraTesterComposer::setPlaceholder(const QString& placeholder)
{
    m_placeholder->setText(placeholder);
}

void TevraTesterComposer::setDropTargeted(bool targeted)
{
    m_dropTargeted = targeted;
    // m_box is a plain QWidget in the header because ComposerBox is local to this file. The
    // constructor is the one place that sets it, so the cast holds.
    static_cast<ComposerBox*>(m_box)->setTargeted(targeted);
}

qreal TevraTesterComposer::dropHighlight() const
{
    return static_cast<ComposerBox*>(m_box)->highlight();
}

bool TevraTesterComposer::canSend() const
{
    // Files alone are not enough: the text must hold more than white space.
    return !m_sending && m_attachments.size() <= attachmentLimit() && !tevraTesterTrimmed(m_text).isEmpty();
}

void TevraTesterComposer::chooseFiles()
{
    // Both cases of each extension are listed, as the name match can be case-sensitive.
    static const QString filter =
        QStringLiteral("Attachments (*.jpg *.jpeg *.png *.heic *.heif *.mov *.mp4 *.txt *.log *.json *.pdf *.zip "
                       "*.JPG *.JPEG *.PNG *.HEIC *.HEIF *.MOV *.MP4 *.TXT *.LOG *.JSON *.PDF *.ZIP)");
    const QList<QUrl> urls = QFileDialog::getOpenFileUrls(this, QString(), QUrl(), filter);
    importFiles(urls);
}

void TevraTesterComposer::importFiles(const QList<QUrl>& urls)
{
    QList<QUrl> attachments = m_attachments;
    if (const auto error = tevraTesterAppendAttachments(urls, attachments, attachmentLimit())) {
        m_importError = tevraTesterAdmissionMessage(*error);
        refresh();
        return;
    }
    m_importError.reset();
    setAttachments(attachments);
    // setAttachments() returns early when the list did not change. This call still takes a cleared
    // import error off the screen.
    refresh();
}

void TevraTesterComposer::dropOnField(const QList<QUrl>& urls)
{
    // The same rule as the picker; the field's drops report here, not to the
    // view's own error.
    importFiles(urls);
}

void TevraTesterComposer::rebuildTiles()
{
    // Each tile's callback holds its index, so any change of the list replaces all tiles. Reusing
    // them would leave indexes that point at the wrong file.
    for (auto* tile : std::as_const(m_tiles))
        delete tile;
    m_tiles.clear();
    for (int index = 0; index < m_attachments.size(); ++index) {
        auto* tile = new TevraTesterLocalAttachmentView(m_attachments.at(index), [this, index] {
            // Tiles are known by their position: removing takes that entry.
            QList<QUrl> remaining = m_attachments;
            if (index < remaining.size())
                remaining.removeAt(index);
            // Queued, because setAttachments() deletes the tile whose button is still handling the
            // click. The list is taken by value for the later call.
            QMetaObject::invokeMethod(this, [this, remaining] { setAttachments(remaining); }, Qt::QueuedConnection);
        });
        m_tileRow->insertWidget(index, tile);
        m_tiles.append(tile);
    }
    m_strip->setVisible(!m_attachments.isEmpty());
}

void TevraTesterComposer::refresh()
{
    const auto error = shownError();
    m_errorLine->setVisible(error.has_value());
    m_errorText->setText(error.value_or(QString()));
    // White space hides the placeholder although it does not make the message sendable.
    m_placeholder->setVisible(m_text.isEmpty());
    m_field->setReadOnly(m_sending);
    m_field->setEnabled(!m_sending);
    // Strictly below the limit, where canSend() also takes the limit itself: with five of five
    // files nothing more can be added, but the message can go.
    m_attach->setEnabled(!m_sending && m_attachments.size() < attachmentLimit());
    const bool sendable = canSend();
    m_send->setEnabled(sendable);
    m_send->setBusy(m_sending);
    m_send->setFill(sendable ? accent(this) : secondary(this, 0.35));
    m_send->setAccessibleName(m_sending ? QStringLiteral("Sending") : QStringLiteral("Send message"));
}

#include "moc_TevraTesterComposer.cpp"
