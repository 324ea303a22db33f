/*
 * Checks a downloaded package against its size and SHA-256, copies it, and unpacks gzip tar
 * archives. Sources are opened through openRegularFile and read in chunks, so memory use doesn't
 * grow with the package. libcrypto and libarchive are reached through one shared table of function
 * pointers, filled at first use and unchanged afterwards. verifyAndCopy and unpack don't call each
 * other: unpack checks an archive's structure but not its digest, so a caller that needs both has
 * to verify first. Failures come back as sentences ready to show to a user.
 */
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

#include <dlfcn.h>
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
    // Two copies would close the same number twice, and the second close could hit a descriptor
    // opened in the meantime.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// Shows the file's name without its folder. The error number is passed in, so callers have to take
// errno before making any call that could change it.
QString errnoText(const QString& path, int error)
{
    return u"The file \u201C%1\u201D could not be read: %2."_s.arg(QFileInfo(path).fileName(),
                                                                    QString::fromLocal8Bit(std::strerror(error)));
}

// Opens a regular file for reading without following a link.
tl::expected<int, QString> openRegularFile(const QString& path, qint64* size)
{
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO, and O_NOCTTY
    // keeps a terminal from becoming the controlling one. O_NOFOLLOW covers the last path
    // component only; links in parent folders are still followed.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return tl::unexpected(errnoText(path, errno));
    }
    struct stat info {};
    // The type is read from the open descriptor rather than the path, so it describes the very
    // file that will be read even if the path is replaced meanwhile. A folder, device or FIFO is
    // reported as EINVAL.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return tl::unexpected(errnoText(path, EINVAL));
    }
    // Only regular files get here; blocking reads from now on.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    *size = info.st_size;
    // The caller owns the descriptor from here; the callers wrap it in a Descriptor at once.
    return fd;
}

// Reads up to `capacity` bytes, retrying interrupted reads; -1 on error.
qint64 readSome(int fd, char* buffer, qint64 capacity)
{
    // A result of 0 means the end of the file, and a positive result may be less than `capacity`,
    // so callers loop until 0. After -1, errno still holds the read's error.
    for (;;) {
        const ssize_t n = ::read(fd, buffer, static_cast<size_t>(capacity));
        if (n >= 0 || errno != EINTR) {
            return n;
        }
    }
}

// Points `function` at `library`'s function `name`; the first name not
// found is kept in `missing`.
template <typename Function>
void bindFunction(void* library, Function& function, const char* name, const char*& missing)
{
    // dlsym returns an untyped pointer; the cast takes its type from the table's member, so `name`
    // must be the function that member was declared from.
    function = library ? reinterpret_cast<Function>(::dlsym(library, name)) : nullptr;
    if (!function && !missing) {
        missing = name;
    }
}

// What a package's check calls in libcrypto and its unpacking in
// libarchive. Both are loaded the first time a package is checked or
// unpacked, not with the program: a start does neither, and loading them
// (with what they link) is a noticeable part of a start's time.
struct Libraries {
    // decltype takes only the type from the headers' declarations, so calls through these pointers
    // are checked by the compiler while the program itself needs no link to either library.
    decltype(&::EVP_MD_CTX_new) mdContextNew = nullptr;
    decltype(&::EVP_MD_CTX_free) mdContextFree = nullptr;
    decltype(&::EVP_sha256) sha256 = nullptr;
    decltype(&::EVP_DigestInit_ex) digestInit = nullptr;
    decltype(&::EVP_DigestUpdate) digestUpdate = nullptr;
    decltype(&::EVP_DigestFinal_ex) digestFinal = nullptr;

    decltype(&::archive_read_new) readNew = nullptr;
    decltype(&::archive_read_free) readFree = nullptr;
    decltype(&::archive_read_support_filter_gzip) supportGzip = nullptr;
    decltype(&::archive_read_support_format_tar) supportTar = nullptr;
    decltype(&::archive_read_open_fd) openFd = nullptr;
    decltype(&::archive_read_next_header) nextHeader = nullptr;
    decltype(&::archive_read_data) readData = nullptr;
    decltype(&::archive_entry_pathname_utf8) pathnameUtf8 = nullptr;
    decltype(&::archive_entry_pathname) pathname = nullptr;
    decltype(&::archive_entry_filetype) filetype = nullptr;
    decltype(&::archive_entry_hardlink) hardlink = nullptr;
    decltype(&::archive_entry_symlink) symlink = nullptr;
    decltype(&::archive_entry_perm) perm = nullptr;

    // The name of the first function (or library) not found, else nullptr.
    const char* load()
    {
        const char* missing = nullptr;
        // RTLD_NOW resolves the library's own symbols here, so an unusable library fails at this
        // point and not in the middle of a package. The handles are never closed, which keeps the
        // pointers in the table valid.
        void* crypto = ::dlopen(CORVEL_LIBCRYPTO_SONAME, RTLD_NOW | RTLD_LOCAL);
        void* archive = ::dlopen(CORVEL_LIBARCHIVE_SONAME, RTLD_NOW | RTLD_LOCAL);
        if (!crypto || !archive) {
            // When both libraries are absent, libcrypto is the one named.
            return crypto ? CORVEL_LIBARCHIVE_SONAME : CORVEL_LIBCRYPTO_SONAME;
        }
        bindFunction(crypto, mdContextNew, "EVP_MD_CTX_new", missing);
        bindFunction(crypto, mdContextFree, "EVP_MD_CTX_free", missing);
        bindFunction(crypto, sha256, "EVP_sha256", missing);
        bindFunction(crypto, digestInit, "EVP_DigestInit_ex", missing);
        bindFunction(crypto, digestUpdate, "EVP_DigestUpdate", missing);
        bindFunction(crypto, digestFinal, "EVP_DigestFinal_ex", missing);
        bindFunction(archive, readNew, "archive_read_new", missing);
        bindFunction(archive, readFree, "archive_read_free", missing);
        bindFunction(archive, supportGzip, "archive_read_support_filter_gzip", missing);
        bindFunction(archive, supportTar, "archive_read_support_format_tar", missing);
        bindFunction(archive, openFd, "archive_read_open_fd", missing);
        bindFunction(archive, nextHeader, "archive_read_next_header", missing);
        bindFunction(archive, readData, "archive_read_data", missing);
        bindFunction(archive, pathnameUtf8, "archive_entry_pathname_utf8", missing);
        bindFunction(archive, pathname, "archive_entry_pathname", missing);
        bindFunction(archive, filetype, "archive_entry_filetype", missing);
        bindFunction(archive, hardlink, "archive_entry_hardlink", missing);
        bindFunction(archive, symlink, "archive_entry_symlink", missing);
        bindFunction(archive, perm, "archive_entry_perm", missing);
        return missing;
    }
};

// Loaded for good at the first call; nullptr when a library or one of its
// functions is missing, and `error` then says which.
const Libraries* libraries(QString* error)
{
    // The initialisation of a function's static runs once even when several threads arrive
    // together. A failure is kept as well: a library installed later is not noticed until the
    // program is started again.
    static const auto loaded = []() -> std::pair<std::optional<Libraries>, QString> {
        Libraries functions;
        if (const char* missing = functions.load()) {
            return {std::nullopt, u"Corvel could not load %1."_s.arg(QLatin1String(missing))};
        }
        return {functions, QString()};
    }();
    if (error) {
        *error = loaded.second;
    }
    // Points into the static, so the table stays valid for the callers that keep it, such as
    // Sha256 and ArchiveReader.
    return loaded.first ? &*loaded.first : nullptr;
}

// SHA-256 through libcrypto, which uses the processor's hashing
// instructions where it has them: a package is hundreds of megabytes and the
// digest is most of the time its verification takes.
class Sha256 {
public:
    // The load error is not asked for here: without the library the context stays null, addData
    // does nothing and hexResult answers empty.
    Sha256() : m_crypto(libraries(nullptr))
    {
        m_context = m_crypto ? m_crypto->mdContextNew() : nullptr;
        if (m_context) {
            m_crypto->digestInit(m_context, m_crypto->sha256(), nullptr);
        }
    }
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    ~Sha256()
    {
        if (m_context) {
            m_crypto->mdContextFree(m_context);
        }
    }

    void addData(const char* data, qint64 size)
    {
        if (m_context) {
            m_crypto->digestUpdate(m_context, data, static_cast<size_t>(size));
        }
    }

    // The lower-case hex digest, or empty when libcrypto failed (never equal to a
    // published digest, so the check refuses the file).
    QString hexResult()
    {
        // Sized for the largest digest libcrypto knows. SHA-256 fills 32 bytes of it, and `length`
        // cuts the text to 64 hex characters.
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        // Finishing the digest ends the context's use, so this is called once, after the last
        // addData.
        if (!m_context || m_crypto->digestFinal(m_context, digest, &length) != 1) {
            return {};
        }
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
    }

private:
    const Libraries* m_crypto;
    EVP_MD_CTX* m_context = nullptr;
};

}  // namespace

// Serves both for a size that is wrong before reading and for a byte count that turns out wrong
// while copying.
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
    // On the heap, because a 1 MiB buffer is too much for the stack of many worker threads.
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
    // Refused before anything is written or hashed, so a truncated download costs no full read.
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
            // The text is made before cancel(), so nothing cancel() does to errno can change the
            // reported reason.
            const QString text = errnoText(source, errno);
            out.cancel();
            return tl::unexpected(text);
        }
        if (n == 0) {
            break;
        }
        total += n;
        // Tested before hashing and writing, so no chunk that passes the expected size reaches the
        // copy. With 1,500,000 bytes expected, full reads give 1,048,576 and then 451,424. Had the
        // file grown by 10 bytes, the second read would bring the total to 1,500,010 and end the
        // loop.
        if (total > expectedSize) {
            break;  // grew while read: the size check below refuses it
        }
        hash.addData(buffer.get(), n);
        if (!out.write(QByteArrayView(buffer.get(), n))) {
            return tl::unexpected(out.errorString());
        }
    }
    // Also catches a file that shrank after its size was taken, where the loop ends early with a
    // smaller total.
    if (total != expectedSize) {
        out.cancel();
        return tl::unexpected(sizeMismatchText(expectedSize, total));
    }
    if (hash.hexResult().compare(expectedSha256, Qt::CaseInsensitive) != 0) {
        out.cancel();
        return tl::unexpected(checksumMismatchText());
    }
    // The last step, reached only after both the size and the digest have matched.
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
    // A leading slash is refused rather than stripped. An empty name also covers an entry whose
    // name could not be read at all.
    if (name.isEmpty() || name.startsWith(u'/')) {
        return std::nullopt;
    }
    // "a/b/" splits into "a", "b" and an empty part, which is dropped, leaving "a" and "b". "a//b"
    // keeps its empty middle part and is refused below.
    QStringList parts = name.split(u'/');
    if (parts.last().isEmpty()) {
        parts.removeLast();  // a folder's trailing slash
    }
    if (parts.isEmpty()) {
        return std::nullopt;
    }
    for (const QString& part : std::as_const(parts)) {
        // A "." is refused too, so an archive whose first entry is "./" is turned down as a whole.
        if (part.isEmpty() || part == "."_L1 || part == ".."_L1) {
            return std::nullopt;
        }
        for (const QChar c : part) {
            // Control characters, including line breaks and DEL, have no place in a name that is
            // later shown or passed on.
            if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
                return std::nullopt;
            }
        }
    }
    return parts;
}

// Owns one libarchive reader and frees it on each way out of unpack. `functions` refers to the
// shared table, which outlives it.
struct ArchiveReader {
    explicit ArchiveReader(const Libraries& library) : functions(library), handle(library.readNew()) {}
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;
    ~ArchiveReader() { functions.readFree(handle); }

    const Libraries& functions;
    archive* handle;
};

// Makes each folder of `parts` below `root` (0700), refusing anything in the
// way that is not a folder.
bool makeFolders(const QString& root, const QStringList& parts)
{
    // For the parts "a" and "b" this makes root/a and then root/a/b. An empty list, as for a file
    // at the top level, makes nothing and succeeds.
    QString path = root;
    for (const QString& part : parts) {
        path += u'/' + part;
        const QByteArray encoded = QFile::encodeName(path);
        if (::mkdir(encoded.constData(), 0700) == 0) {
            continue;
        }
        struct stat info {};
        // errno is tested first because lstat can overwrite it. lstat does not follow links, so a
        // link to a folder is refused, while a folder made by an earlier entry is accepted.
        if (errno != EEXIST || ::lstat(encoded.constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            return false;
        }
    }
    return true;
}

// Writes the entries in archive order and stops at the first one it refuses. What was already
// written stays in `root`; unpack removes it.
tl::expected<QStringList, QString> unpackInto(const ArchiveReader& archiveReader, const QString& root)
{
    const Libraries& library = archiveReader.functions;
    archive* reader = archiveReader.handle;
    QStringList topLevel;
    qint64 total = 0;
    int entries = 0;
    const std::unique_ptr<char[]> buffer(new char[kChunkSize]);
    archive_entry* entry = nullptr;
    for (;;) {
        const int next = library.nextHeader(reader, &entry);
        if (next == ARCHIVE_EOF) {
            break;
        }
        // Stricter than libarchive requires: a mere warning about an entry refuses the package as
        // well.
        if (next != ARCHIVE_OK) {
            return tl::unexpected(unsafePackageText());
        }
        // Counts folders as well as files; entry 4096 is still taken and entry 4097 is refused.
        if (++entries > kMaximumEntries) {
            return tl::unexpected(unsafePackageText());
        }
        const char* utf8 = library.pathnameUtf8(entry);
        const char* raw = library.pathname(entry);
        // The UTF-8 form is null when the stored name cannot be converted; the raw bytes are then
        // decoded as a local file name.
        const QString name = utf8 ? QString::fromUtf8(utf8) : raw ? QFile::decodeName(raw) : QString();
        const std::optional<QStringList> parts = safeComponents(name);
        const mode_t type = library.filetype(entry);
        // The link targets are tested besides the type, because a hard link entry can carry the
        // type of a regular file.
        if (!parts || library.hardlink(entry) || library.symlink(entry)
            || (type != AE_IFREG && type != AE_IFDIR)) {
            return tl::unexpected(unsafePackageText());
        }
        // Each top-level name is kept once, in order of first appearance: "App/", "App/x" and
        // "notes" give "App" and "notes".
        if (!topLevel.contains(parts->first())) {
            topLevel.append(parts->first());
        }
        if (type == AE_IFDIR) {
            if (!makeFolders(root, *parts)) {
                return tl::unexpected(unsafePackageText());
            }
            continue;
        }
        // An archive need not list a folder before the files in it, so the parents are made here
        // when they don't exist yet.
        if (!makeFolders(root, parts->mid(0, parts->size() - 1))) {
            return tl::unexpected(unsafePackageText());
        }
        const QString path = root + u'/' + parts->join(u'/');
        // Only the owner's execute bit is carried over: 0755 becomes 0700 and 0644 becomes 0600.
        // Set-user-ID and group or other permissions are dropped.
        const bool executable = (library.perm(entry) & S_IXUSR) != 0;
        // O_EXCL makes a second entry with the same path fail instead of overwriting the first,
        // which refuses the package.
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              executable ? 0700 : 0600);
        if (fd < 0) {
            return tl::unexpected(unsafePackageText());
        }
        Descriptor out(fd);
        for (;;) {
            const la_ssize_t n = library.readData(reader, buffer.get(), static_cast<size_t>(kChunkSize));
            if (n < 0) {
                return tl::unexpected(unsafePackageText());
            }
            if (n == 0) {
                break;
            }
            // Counted as written, whatever the header claims.
            total += n;
            // `total` runs across all entries, and the test comes before the write, so the bytes
            // on disk never exceed the limit.
            if (total > kMaximumUnpackedBytes) {
                return tl::unexpected(unsafePackageText());
            }
            qint64 written = 0;
            // A write may take fewer bytes than offered, so the rest is offered again from where
            // it stopped.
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
    // mkdir fails on an existing folder, and that return comes before any removal. The removals
    // below therefore only concern a folder this call has made.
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
    QString loadError;
    const Libraries* library = libraries(&loadError);
    if (!library) {
        CorvelFileManager::removeItem(destinationFolder);
        return tl::unexpected(loadError);
    }
    // Declared after `file`, so it is destroyed first: libarchive lets go of the descriptor before
    // it is closed.
    ArchiveReader reader(*library);
    // No other compression or archive format is enabled, so libarchive does not try to recognise
    // any.
    library->supportGzip(reader.handle);
    library->supportTar(reader.handle);
    // Starts as a refusal, which stands if libarchive cannot open the archive.
    tl::expected<QStringList, QString> result = tl::unexpected(unsafePackageText());
    if (library->openFd(reader.handle, file.fd, 64 * 1024) == ARCHIVE_OK) {
        result = unpackInto(reader, destinationFolder);
    }
    // An archive without entries unpacks without an error but yields no names; it is refused like
    // a damaged one.
    if (!result || result->isEmpty()) {
        CorvelFileManager::removeItem(destinationFolder);
        return tl::unexpected(result ? unsafePackageText() : result.error());
    }
    return result;
}

}  // namespace CorvelHelperPackage
