#pragma once

#include <QString>
#include <QStringList>

#include <tl/expected.hpp>

// The file work behind the helper installer download, safe to run on a
// worker thread: the size and SHA-256 checks, the verified copy, and the
// unpacking of a package (a gzip tar archive) into a private folder.
namespace CorvelHelperPackage {

// Bytes read (and hashed) at a time.
inline constexpr qint64 kChunkSize = 1024 * 1024;
// What an unpacked package may hold at most.
inline constexpr qint64 kMaximumUnpackedBytes = 512LL * 1024 * 1024;
inline constexpr int kMaximumEntries = 4096;

QString sizeMismatchText(qint64 expected, qint64 actual);
QString checksumMismatchText();
QString unsafePackageText();

// The lower-case hex SHA-256 of the regular file at `path` (not through a
// link), read in 1 MiB chunks; a sentence on failure.
tl::expected<QString, QString> sha256OfFile(const QString& path);

// Checks the regular file `source` (opened without following a link) against
// `expectedSize` and `expectedSha256` (either letter case) and writes it to
// `destination` atomically, hashing while it copies: the destination is
// replaced only when both match; on a mismatch the size or checksum text.
tl::expected<void, QString> verifyAndCopy(const QString& source, const QString& destination,
                                          const QString& expectedSha256, qint64 expectedSize);

// Unpacks the gzip tar archive `archivePath` into the new folder
// `destinationFolder` (made 0700; must not exist). Only regular files and
// folders with relative names and no ".." are taken, at most
// kMaximumEntries entries and kMaximumUnpackedBytes in all; anything else
// refuses the package (the unsafe-package text) and removes what was
// written. Answers the top-level names.
tl::expected<QStringList, QString> unpack(const QString& archivePath, const QString& destinationFolder);

}  // namespace CorvelHelperPackage
