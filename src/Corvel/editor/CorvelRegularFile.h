#pragma once

#include <QByteArray>
#include <QString>

#include <tl/expected.hpp>

#include <optional>

#include "CorvelError.h"

// A user's file opened for reading. Only a regular file is opened: a FIFO
// waits for a writer and a device may never end, and either would freeze
// the window, so both are refused before a byte is read (the open itself
// never blocks). The descriptor is closed with the object.
class CorvelRegularFile {
public:
    enum class Refusal : quint8 { missing, notRegular, unreadable, tooLarge };
    struct Failure {
        Refusal refusal;
        CorvelError error;  // the sentence for the user
    };

    static tl::expected<CorvelRegularFile, Failure> open(const QString& path);
    // The whole file, when it is a regular file of at most `maximumSize` bytes.
    static tl::expected<QByteArray, Failure> contents(const QString& path, qint64 maximumSize);
    // The bytes as UTF-8 text; none when they are not UTF-8, a sequence cut
    // off at the end included. A leading byte-order mark is dropped, or kept
    // as U+FEFF where columns must count it and the text is written back.
    enum class ByteOrderMark : quint8 { dropped, kept };
    static std::optional<QString> utf8Text(const QByteArray& bytes, ByteOrderMark mark = ByteOrderMark::dropped);

    CorvelRegularFile(CorvelRegularFile&& other) noexcept;
    CorvelRegularFile& operator=(CorvelRegularFile&& other) noexcept;
    CorvelRegularFile(const CorvelRegularFile&) = delete;
    CorvelRegularFile& operator=(const CorvelRegularFile&) = delete;
    ~CorvelRegularFile();

    // The size when the file was opened.
    qint64 size() const { return m_size; }
    // Up to `limit` more bytes (all that is left when negative); none on a
    // read error.
    std::optional<QByteArray> read(qint64 limit = -1) const;

private:
    CorvelRegularFile(int fd, qint64 size) : m_fd(fd), m_size(size) {}
    int m_fd = -1;
    qint64 m_size = 0;
};
