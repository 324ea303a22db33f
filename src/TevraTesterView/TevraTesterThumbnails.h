#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <QUuid>

#include <mutex>
#include <optional>

// An upright thumbnail of a local image file, its longest side at most
// `maxPixelSize`; a null image when the file is no readable image or
// declares more pixels than a thumbnail is ever worth decoding. Runs on any
// thread.
QImage tevraTesterMakeThumbnail(const QString& path, int maxPixelSize);
// Images that declare more pixels than this are never decoded.
inline constexpr qint64 tevraTesterMaximumDecodedPixels = 100'000'000;

// Thumbnails of sent attachments by attachment id, for the whole process:
// at most 32, the one first inserted longest ago leaves first (looking an
// entry up or replacing its image does not make it younger).
class TevraTesterThumbnailCache {
public:
    static constexpr int capacity = 32;
    static TevraTesterThumbnailCache& shared();

    std::optional<QImage> image(const QUuid& id) const;
    void insert(const QImage& image, const QUuid& id);

    // For tests: the ids in their insertion order.
    QList<QUuid> order() const;
    void clear();

private:
    mutable std::mutex m_mutex;
    QHash<QUuid, QImage> m_images;
    QList<QUuid> m_order;
};
