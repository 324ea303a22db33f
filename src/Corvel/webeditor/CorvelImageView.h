#pragma once

#include <QImage>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <optional>

class QLabel;
class QScrollArea;

// The editor area's read-only picture of an image file: scaled down to the
// space left after fixed margins, with its name and pixel size beneath, or
// "Unable to display <name>." when the file is no readable image. Files are
// read off the main thread; only regular files of at most `kMaximumBytes`
// are read, and an image of more than `kMaximumPixels` is not decoded.
class CorvelImageView : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kMaximumBytes = 64LL * 1024 * 1024;
    static constexpr qint64 kMaximumPixels = 100LL * 1000 * 1000;

    explicit CorvelImageView(QWidget* parent = nullptr);

    const std::optional<QUrl>& fileURL() const { return m_fileURL; }
    void setFileURL(const std::optional<QUrl>& url);
    // Reads the current file again.
    void loadImage();

    // "photo.png · 640 × 480 · read-only".
    static QString caption(const QString& fileName, const QSize& pixels);
    static QString failureText(const QString& fileName);
    // The picture's size in `available`: at most its width − 32 and height − 64 (each at least 1).
    static QSize frameSize(const QSize& image, const QSize& available);
    // The image of a file, or none: a regular file within the limits whose
    // header names a size we are willing to decode. Any thread.
    static std::optional<QImage> readImage(const QString& path);

    const std::optional<QImage>& image() const { return m_image; }
    QLabel* captionLabel() const { return m_caption; }

Q_SIGNALS:
    void imageLoaded();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showImage();

    std::optional<QUrl> m_fileURL;
    std::optional<QImage> m_image;
    int m_generation = 0;
    QScrollArea* m_scroll = nullptr;
    QLabel* m_picture = nullptr;
    QLabel* m_caption = nullptr;
};
