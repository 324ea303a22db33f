/*
 * Shows one image file scaled to fit, with a caption beneath. A new URL goes through `setFileURL`
 * to `loadImage`, which runs `readImage` on the shared preview pool and then, back in the view,
 * stores the result in `m_image` and calls `showImage`. `m_generation` ties each result to the
 * request that started it, so a late one is dropped. Resizing calls `showImage` again on the kept
 * full-size image without touching the file.
 */
#include "CorvelImageView.h"

#include "CorvelJupyterPreviewView.h"
#include "CorvelRegularFile.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

CorvelImageView::CorvelImageView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QString::fromUtf8("imageView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    // This stretch and the one at the end share the spare height, which keeps picture and caption
    // centred vertically.
    column->addStretch(1);
    m_picture = new QLabel;
    m_picture->setAlignment(Qt::AlignCenter);
    m_picture->setObjectName(QString::fromUtf8("imagePicture"));
    m_picture->setAccessibleName(tr("Image"));
    column->addWidget(m_picture, 0, Qt::AlignHCenter);
    m_caption = new QLabel;
    m_caption->setObjectName(QString::fromUtf8("imageCaption"));
    // Plain text keeps a file name that contains markup from being rendered as rich text.
    m_caption->setTextFormat(Qt::PlainText);
    m_caption->setAlignment(Qt::AlignCenter);
    QPalette colours = m_caption->palette();
    colours.setColor(QPalette::WindowText, QColor(255, 255, 255, 128));
    m_caption->setPalette(colours);
    column->addWidget(m_caption, 0, Qt::AlignHCenter);
    column->addStretch(1);
    m_scroll->setWidget(content);
    layout->addWidget(m_scroll);
}

QString CorvelImageView::caption(const QString& fileName, const QSize& pixels)
{
    return fileName + QString::fromUtf8(" · ") + QString::number(pixels.width()) + QString::fromUtf8(" × ") +
           QString::number(pixels.height()) + QString::fromUtf8(" · read-only");
}

QString CorvelImageView::failureText(const QString& fileName)
{
    return QString::fromUtf8("Unable to display ") + fileName + u'.';
}

QSize CorvelImageView::frameSize(const QSize& image, const QSize& available)
{
    // The 32 is the content's left and right margins of 16; the 64 is the top and bottom margins
    // plus room for spacing and caption. An 832 × 664 viewport gives 800 × 600, so a 1600 × 900
    // image becomes 800 × 450.
    const QSize bound(std::max(available.width() - 32, 1), std::max(available.height() - 64, 1));
    if (image.width() <= bound.width() && image.height() <= bound.height()) {
        return image;
    }
    // Integer scaling can round a thin side to 0: 5000 × 1 fitted to 800 wide has height 0, raised
    // here to 1.
    return image.scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

std::optional<QImage> CorvelImageView::readImage(const QString& path)
{
    // A FIFO or device would block the read; a huge file is not read whole.
    auto file = CorvelRegularFile::open(path);
    if (!file || file->size() > kMaximumBytes) {
        return std::nullopt;
    }
    // The file may grow after the size check; the one extra byte shows that it passed the limit.
    const auto bytes = file->read(kMaximumBytes + 1);
    if (!bytes || bytes->size() > kMaximumBytes) {
        return std::nullopt;
    }
    QBuffer buffer;
    buffer.setData(*bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The limit is in megabytes: 400,000,000 bytes divide to 381, and the 1 added makes up for the
    // rounding down.
    reader.setAllocationLimit(int(kMaximumPixels * 4 / (1024 * 1024)) + 1);
    // The header's size first: a small file may claim a picture too big to hold.
    const QSize size = reader.size();
    // The product is taken in 64 bits, as 50000 × 50000 overflows an int. A format that reports no
    // size goes on to `read()`, bound by the allocation limit.
    if (size.isValid() && qint64(size.width()) * size.height() > kMaximumPixels) {
        return std::nullopt;
    }
    QImage image = reader.read();
    if (image.isNull()) {
        return std::nullopt;
    }
    return image;
}

void CorvelImageView::setFileURL(const std::optional<QUrl>& url)
{
    if (url == m_fileURL) {
        return;
    }
    m_fileURL = url;
    loadImage();
}

void CorvelImageView::loadImage()
{
    // Raised even when there is no URL, so a load still running cannot bring its picture back.
    const int generation = ++m_generation;
    if (!m_fileURL) {
        m_image.reset();
        showImage();
        return;
    }
    const QString path = m_fileURL->toLocalFile();
    QPointer<CorvelImageView> self(this);
    // The values are parameters, not captures: a coroutine copies its parameters into its frame,
    // while captures would die with this temporary lambda at the first suspension.
    [](QPointer<CorvelImageView> self, QString path, int generation) -> QCoro::Task<> {
        // A named future: g++ 12 destroys an awaited temporary twice.
        QFuture<std::optional<QImage>> reading = QtConcurrent::run(&corvelPreviewReadPool(), [path] { return readImage(path); });
        std::optional<QImage> image = co_await reading;
        // Another file was chosen meanwhile: its own load shows it.
        if (!self || self->m_generation != generation) {
            co_return;
        }
        self->m_image = std::move(image);
        self->showImage();
        // Emitted after a failed read too; `image()` is then empty.
        Q_EMIT self->imageLoaded();
    }(self, path, generation);
}

void CorvelImageView::showImage()
{
    const QString name = m_fileURL ? QFileInfo(m_fileURL->toLocalFile()).fileName() : QString();
    if (!m_image) {
        m_picture->clear();
        m_picture->hide();
        m_caption->setText(failureText(name));
        QFont font = m_caption->font();
        font.setPixelSize(11);
        m_caption->setFont(font);
        return;
    }
    const QSize frame = frameSize(m_image->size(), m_scroll->viewport()->size());
    const qreal ratio = devicePixelRatioF();
    // Scaled in device pixels from the original, so repeated resizing loses no quality. At ratio 2
    // a 400 × 300 frame gets 800 × 600 pixels, and the ratio set next draws them at 400 × 300.
    QPixmap pixmap = QPixmap::fromImage(m_image->scaled(frame * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(ratio);
    m_picture->setPixmap(pixmap);
    m_picture->show();
    QFont font = m_caption->font();
    font.setPixelSize(10);
    m_caption->setFont(font);
    m_caption->setText(caption(name, m_image->size()));
}

void CorvelImageView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Without an image `showImage` would put up the failure text, even while the first load is
    // still running.
    if (m_image) {
        showImage();
    }
}

#include "moc_CorvelImageView.cpp"
