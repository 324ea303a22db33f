/*
 * Reads a file's bytes through one descriptor that the object owns: `open` refuses what is not a
 * regular file, `read` drains the descriptor, and `contents` joins the two under a size limit.
 * Refusals travel as a `Failure` holding both the reason and the error for the user. Decoding is a
 * separate step on the bytes, so a file can be read whole and still turn out not to be UTF-8.
 */
#include "CorvelRegularFile.h"

#include <QFile>
#include <QStringDecoder>

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

CorvelRegularFile::Failure failure(CorvelRegularFile::Refusal refusal, const QString& path)
{
    using Refusal = CorvelRegularFile::Refusal;
    // Only `missing` has an error of its own; the other refusals share the unknown-read error, so
    // a caller tells them apart by `refusal`.
    return {refusal, CorvelError::fileError(
                         refusal == Refusal::missing ? CorvelError::FileReadNoSuchFile : CorvelError::FileReadUnknown,
                         path)};
}

}  // namespace

tl::expected<CorvelRegularFile, CorvelRegularFile::Failure> CorvelRegularFile::open(const QString& path)
{
    // Non-blocking, so that a FIFO without a writer cannot hang the open.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return tl::unexpected(failure(errno == ENOENT ? Refusal::missing : Refusal::unreadable, path));
    }
    struct stat info {};
    // The check is made on the open descriptor, not the path, so it holds for the very file that
    // is read later, even if the path is replaced meanwhile. A failing fstat is reported as
    // `notRegular` too.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return tl::unexpected(failure(Refusal::notRegular, path));
    }
    // From here the object owns the descriptor, and its destructor closes it.
    return CorvelRegularFile(fd, qint64(info.st_size));
}

tl::expected<QByteArray, CorvelRegularFile::Failure> CorvelRegularFile::contents(const QString& path,
                                                                                 qint64 maximumSize)
{
    auto file = open(path);
    if (!file) {
        return tl::unexpected(file.error());
    }
    if (file->size() > maximumSize) {
        return tl::unexpected(failure(Refusal::tooLarge, path));
    }
    // The file may have grown since: no more than the limit is read.
    auto bytes = file->read(maximumSize + 1);
    if (!bytes) {
        return tl::unexpected(failure(Refusal::unreadable, path));
    }
    // The one extra byte asked for reveals growth: with a limit of 100, a file grown to 150 yields
    // 101 bytes and is refused, while one of exactly 100 passes.
    if (bytes->size() > maximumSize) {
        return tl::unexpected(failure(Refusal::tooLarge, path));
    }
    return std::move(*bytes);
}

std::optional<QString> CorvelRegularFile::utf8Text(const QByteArray& bytes, ByteOrderMark mark)
{
    QStringDecoder utf8(QStringDecoder::Utf8, mark == ByteOrderMark::kept
                                                  ? QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom
                                                  : QStringDecoder::Flag::Stateless);
    // Decoding happens in this conversion to QString, so the error state means something only
    // after it.
    QString text = utf8(bytes);
    if (utf8.hasError()) {
        return std::nullopt;
    }
    return text;
}

// The source is left with -1, so only one destructor closes the descriptor.
CorvelRegularFile::CorvelRegularFile(CorvelRegularFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_size(other.m_size)
{
}

CorvelRegularFile& CorvelRegularFile::operator=(CorvelRegularFile&& other) noexcept
{
    // Without this test a self-move would close the descriptor and then keep its number.
    if (this != &other) {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = std::exchange(other.m_fd, -1);
        m_size = other.m_size;
    }
    return *this;
}

CorvelRegularFile::~CorvelRegularFile()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

// Each call moves the descriptor's file position, so the next one continues there, although the
// method is const. An error midway drops the bytes this call had gathered.
std::optional<QByteArray> CorvelRegularFile::read(qint64 limit) const
{
    QByteArray bytes;
    // Only a guess at the room needed: the loop, not the recorded size, decides where reading
    // ends.
    bytes.reserve(qsizetype(limit < 0 ? m_size : std::min(limit, m_size)));
    char buffer[65536];
    while (limit < 0 || bytes.size() < limit) {
        const qint64 wanted = limit < 0 ? qint64(sizeof buffer) : std::min<qint64>(sizeof buffer, limit - bytes.size());
        const ssize_t n = ::read(m_fd, buffer, size_t(wanted));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        // End of file before `limit` is a success with fewer bytes.
        if (n == 0) {
            break;
        }
        bytes.append(buffer, n);
    }
    return bytes;
}
