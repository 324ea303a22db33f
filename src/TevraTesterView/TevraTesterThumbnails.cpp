#include "TevraTesterThumbnails.h"

#include <QFileInfo>
#include <QImageReader>

QImage tevraTesterMakeThumbnail(const QString& path, int maxPixelSize)
{
    const QFileInfo info(path);
    // Only regular files: a FIFO would block the reader forever.
    if (maxPixelSize <= 0 || !info.isFile() || info.size() == 0)
        return {};
    static std::once_flag limitOnce;
    std::call_once(limitOnce, [] {
        // Room for the largest image the pixel budget lets through, 4 bytes a
        // pixel; the decoder refuses to allocate beyond it.
        const int megabytes = int(tevraTesterMaximumDecodedPixels * 4 / (1024 * 1024)) + 1;
        if (QImageReader::allocationLimit() < megabytes)
            QImageReader::setAllocationLimit(megabytes);
    });
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // A small file may declare a huge picture: judge the declared size first.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return {};
    if (qint64(size.width()) * qint64(size.height()) > tevraTesterMaximumDecodedPixels)
        return {};
    const int longest = std::max(size.width(), size.height());
    if (longest > maxPixelSize) {
        const qreal scale = qreal(maxPixelSize) / longest;
        reader.setScaledSize(QSize(std::max(1, qRound(size.width() * scale)), std::max(1, qRound(size.height() * scale))));
    }
    QImage image = reader.read();
    return image.isNull() ? QImage() : image;
}

TevraTesterThumbnailCache& TevraTesterThumbnailCache::shared()
{
    static TevraTesterThumbnailCache cache;
    return cache;
}

std::optional<QImage> TevraTesterThumbnailCache::image(const QUuid& id) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_images.constFind(id);
    if (found == m_images.constEnd())
        return std::nullopt;
    return *found;
}

void TevraTesterThumbnailCache::insert(const QImage& image, const QUuid& id)
{
    std::lock_guard lock(m_mutex);
    const bool known = m_images.contains(id);
    m_images.insert(id, image);
    if (!known)
        m_order.append(id);
    while (m_order.size() > capacity)
        m_images.remove(m_order.takeFirst());
}

QList<QUuid> TevraTesterThumbnailCache::order() const
{
    std::lock_guard lock(m_mutex);
    return m_order;
}

void TevraTesterThumbnailCache::clear()
{
    std::lock_guard lock(m_mutex);
    m_images.clear();
    m_order.clear();
}
