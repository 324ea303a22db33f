#include "CorvelHelperPackage.h"

#include "CorvelAtomicFile.h"
#include "CorvelFileManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>
#include <openssl/evp.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace CorvelHelperPackage {

namespace {

// An open descriptor closed on every path.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int d) : fd(d) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

QString errnoText(const QString& path, int error)
{
    return u"The file \u201C%1\u201D could not be read: %2."_s.arg(QFileInfo(path).fileName(),
                                                                    QString::fromLocal8Bit(std::strerror(error)));
}

// Opens a regular file for reading without following a link.
tl::expected<int, QString> openRegularFile(const QString& path, qint64* size)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return tl::unexpected(errnoText(path, errno));
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return tl::unexpected(errnoText(path, EINVAL));
    }
    // Only regular files get here; blocking reads from now on.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    *size = info.st_size;
    return fd;
}

// Reads up to `capacity` bytes, retrying interrupted reads; -1 on error.
qint64 readSome(int fd, char* buffer, qint64 capacity)
{
    for (;;) {
        const ssize_t n = ::read(fd, buffer, static_cast<size_t>(capacity));
        if (n >= 0 || errno != EINTR) {
            return n;
        }
    }
}

// SHA-256 through libcrypto, which uses the processor's hashing
// instructions where it has them: a package is hundreds of megabytes and the
// digest is most of the time its verification takes.
class Sha256 {
public:
    Sha256() : m_context(EVP_MD_CTX_new())
    {
        if (m_context) {
            EVP_DigestInit_ex(m_context, EVP_sha256(), nullptr);
        }
    }
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    ~Sha256() { EVP_MD_CTX_free(m_context); }

    void addData(const char* data, qint64 size)
    {
        if (m_context) {
            EVP_DigestUpdate(m_context, data, static_cast<size_t>(size));
        }
    }

    // The lower-case hex digest, or empty when libcrypto failed (never equal to a
    // published digest, so the check refuses the file).
    QString hexResult()
    {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (!m_context || EVP_DigestFinal_ex(m_context, digest, &length) != 1) {
            return {};
        }
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
    }

private:
    EVP_MD_CTX* m_context;
};

}  // namespace

QString sizeMismatchText(qint64 expected, qint64 actual)
{
    return u"The Helper download is incomplete (expected %1 bytes, received %2). Download it again."_s.arg(expected).arg(
        actual);
}

QString checksumMismatchText()
{
    return u"The Helper download failed SHA-256 verification and was removed. Download it again."_s;
}

QString unsafePackageText()
{
    return u"The Helper installer holds items that cannot be installed safely, so it was not opened. Download it again."_s;
}

tl::expected<QString, QString> sha256OfFile(const QString& path)
{
    qint64 size = 0;
    const auto opened = openRegularFile(path, &size);
    if (!opened) {
        return tl::unexpected(opened.error());
    }
    Descriptor file(*opened);
    Sha256 hash;
    const std::unique_ptr<char[]> buffer(new char[kChunkSize]);
    for (;;) {
        const qint64 n = readSome(file.fd, buffer.get(), kChunkSize);
        if (n < 0) {
            return tl::unexpected(errnoText(path, errno));
        }
        if (n == 0) {
            break;
        }
        hash.addData(buffer.get(), n);
    }
    return hash.hexResult();
}

tl::expected<void, QString> verifyAndCopy(const QString& source, const QString& destination,
                                          const QString& expectedSha256, qint64 expectedSize)
{
    qint64 size = 0;
    const auto opened = openRegularFile(source, &size);
    if (!opened) {
        return tl::unexpected(opened.error());
    }
    Descriptor file(*opened);
    if (size != expectedSize) {
        return tl::unexpected(sizeMismatchText(expectedSize, size));
    }
    // The copy is written beside the destination and replaces it only once
    // size and digest match; a failure keeps whatever was there.
    CorvelAtomicFile out(destination);
    if (!out.open()) {
        return tl::unexpected(out.errorString());
    }
    Sha256 hash;
    const std::unique_ptr<char[]> buffer(new char[kChunkSize]);
    qint64 total = 0;
    for (;;) {
        const qint64 n = readSome(file.fd, buffer.get(), kChunkSize);
        if (n < 0) {
            const QString text = errnoText(source, errno);
            out.cancel();
            return tl::unexpected(text);
        }
        if (n == 0) {
            break;
        }
        total += n;
        if (total > expectedSize) {
            break;  // grew while read: the size check below refuses it
        }
        hash.addData(buffer.get(), n);
        if (!out.write(QByteArrayView(buffer.get(), n))) {
            return tl::unexpected(out.errorString());
        }
    }
    if (total != expectedSize) {
        out.cancel();
        return tl::unexpected(sizeMismatchText(expectedSize, total));
    }
    if (hash.hexResult().compare(expectedSha256, Qt::CaseInsensitive) != 0) {
        out.cancel();
        return tl::unexpected(checksumMismatchText());
    }
    if (!out.commit()) {
        return tl::unexpected(out.errorString());
    }
    return {};
}

namespace {

// The components of an archive entry's name, or nothing when the name is
// absolute, empty or steps out with "..".
std::optional<QStringList> safeComponents(const QString& name)
{
    if (name.isEmpty() || name.startsWith(u'/')) {
        return std::nullopt;
    }
    QStringList parts = name.split(u'/');
    if (parts.last().isEmpty()) {
        parts.removeLast();  // a folder's trailing slash
    }
    if (parts.isEmpty()) {
        return std::nullopt;
    }
    for (const QString& part : std::as_const(parts)) {
        if (part.isEmpty() || part == "."_L1 || part == ".."_L1) {
            return std::nullopt;
        }
        for (const QChar c : part) {
            if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
                return std::nullopt;
            }
        }
    }
    return parts;
}

struct ArchiveReader {
    archive* handle = archive_read_new();
    ~ArchiveReader() { archive_read_free(handle); }
};

// Makes each folder of `parts` below `root` (0700), refusing anything in the
// way that is not a folder.
bool makeFolders(const QString& root, const QStringList& parts)
{
    QString path = root;
    for (const QString& part : parts) {
        path += u'/' + part;
        const QByteArray encoded = QFile::encodeName(path);
        if (::mkdir(encoded.constData(), 0700) == 0) {
            continue;
        }
        struct stat info {};
        if (errno != EEXIST || ::lstat(encoded.constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            return false;
        }
    }
    return true;
}

tl::expected<QStringList, QString> unpackInto(archive* reader, const QString& root)
{
    QStringList topLevel;
    qint64 total = 0;
    int entries = 0;
    const std::unique_ptr<char[]> buffer(new char[kChunkSize]);
    archive_entry* entry = nullptr;
    for (;;) {
        const int next = archive_read_next_header(reader, &entry);
        if (next == ARCHIVE_EOF) {
            break;
        }
        if (next != ARCHIVE_OK) {
            return tl::unexpected(unsafePackageText());
        }
        if (++entries > kMaximumEntries) {
            return tl::unexpected(unsafePackageText());
        }
        const char* utf8 = archive_entry_pathname_utf8(entry);
        const char* raw = archive_entry_pathname(entry);
        const QString name = utf8 ? QString::fromUtf8(utf8) : raw ? QFile::decodeName(raw) : QString();
        const std::optional<QStringList> parts = safeComponents(name);
        const mode_t type = archive_entry_filetype(entry);
        if (!parts || archive_entry_hardlink(entry) || archive_entry_symlink(entry)
            || (type != AE_IFREG && type != AE_IFDIR)) {
            return tl::unexpected(unsafePackageText());
        }
        if (!topLevel.contains(parts->first())) {
            topLevel.append(parts->first());
        }
        if (type == AE_IFDIR) {
            if (!makeFolders(root, *parts)) {
                return tl::unexpected(unsafePackageText());
            }
            continue;
        }
        if (!makeFolders(root, parts->mid(0, parts->size() - 1))) {
            return tl::unexpected(unsafePackageText());
        }
        const QString path = root + u'/' + parts->join(u'/');
        const bool executable = (archive_entry_perm(entry) & S_IXUSR) != 0;
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              executable ? 0700 : 0600);
        if (fd < 0) {
            return tl::unexpected(unsafePackageText());
        }
        Descriptor out(fd);
        for (;;) {
            const la_ssize_t n = archive_read_data(reader, buffer.get(), static_cast<size_t>(kChunkSize));
            if (n < 0) {
                return tl::unexpected(unsafePackageText());
            }
            if (n == 0) {
                break;
            }
            // Counted as written, whatever the header claims.
            total += n;
            if (total > kMaximumUnpackedBytes) {
                return tl::unexpected(unsafePackageText());
            }
            qint64 written = 0;
            while (written < n) {
                const ssize_t w = ::write(out.fd, buffer.get() + written, static_cast<size_t>(n - written));
                if (w < 0 && errno == EINTR) {
                    continue;
                }
                if (w <= 0) {
                    return tl::unexpected(QString::fromLocal8Bit(std::strerror(errno)));
                }
                written += w;
            }
        }
    }
    return topLevel;
}

}  // namespace

tl::expected<QStringList, QString> unpack(const QString& archivePath, const QString& destinationFolder)
{
    if (::mkdir(QFile::encodeName(destinationFolder).constData(), 0700) != 0) {
        return tl::unexpected(QString::fromLocal8Bit(std::strerror(errno)));
    }
    qint64 size = 0;
    const auto opened = openRegularFile(archivePath, &size);
    if (!opened) {
        CorvelFileManager::removeItem(destinationFolder);
        return tl::unexpected(opened.error());
    }
    Descriptor file(*opened);
    ArchiveReader reader;
    archive_read_support_filter_gzip(reader.handle);
    archive_read_support_format_tar(reader.handle);
    tl::expected<QStringList, QString> result = tl::unexpected(unsafePackageText());
    if (archive_read_open_fd(reader.handle, file.fd, 64 * 1024) == ARCHIVE_OK) {
        result = unpackInto(reader.handle, destinationFolder);
    }
    if (!result || result->isEmpty()) {
        CorvelFileManager::removeItem(destinationFolder);
        return tl::unexpected(result ? unsafePackageText() : result.error());
    }
    return result;
}

}  // namespace CorvelHelperPackage
