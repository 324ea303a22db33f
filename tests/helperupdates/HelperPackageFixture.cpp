/*
 * Turns a list of entries into the bytes of a gzip tar archive and makes the release record for
 * such bytes. A test starts from wellFormed, may add an entry that has to be refused, packs the
 * list with makePackage and hands the bytes to release, which takes digest and size from them. The
 * archive is built in memory, so an absolute name or a device in the list touches nothing on the
 * disk.
 */
#include "HelperPackageFixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QUrl>

#include <archive.h>
#include <archive_entry.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace HelperPackageFixture {

QList<Entry> wellFormed(const QString& version)
{
    // For version 2.0.1 this is "Corvel Helper 2.0.1", the text the download also expects as the
    // volume's name.
    const QString folder = QStringLiteral("Corvel Helper ") + version;
    return {{folder + u'/', Entry::Type::folder, {}, false, {}},
            {folder + QStringLiteral("/Double-click to Install Corvel Helper.app"), Entry::Type::file,
             QByteArrayLiteral("#!/bin/sh\nexit 0\n"), true, {}},
            {folder + QStringLiteral("/README"), Entry::Type::file, QByteArrayLiteral("Corvel Helper\n"), false, {}}};
}

QByteArray makePackage(const QList<Entry>& entries)
{
    archive* writer = archive_write_new();
    archive_write_add_filter_gzip(writer);
    archive_write_set_format_pax_restricted(writer);
    // The packed archive has to fit into these 16 MiB: libarchive fills the given memory without
    // enlarging it, and used counts the bytes put there.
    QByteArray out(16 * 1024 * 1024, '\0');
    size_t used = 0;
    archive_write_open_memory(writer, out.data(), static_cast<size_t>(out.size()), &used);
    for (const Entry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.toUtf8().constData());
        switch (e.type) {
        case Entry::Type::file:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, e.executable ? 0755 : 0644);
            archive_entry_set_size(entry, e.data.size());
            break;
        case Entry::Type::folder:
            archive_entry_set_filetype(entry, AE_IFDIR);
            archive_entry_set_perm(entry, 0755);
            break;
        case Entry::Type::symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_perm(entry, 0777);
            archive_entry_set_symlink(entry, e.target.toUtf8().constData());
            break;
        case Entry::Type::hardlink:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0644);
            archive_entry_set_hardlink(entry, e.target.toUtf8().constData());
            break;
        case Entry::Type::device:
            archive_entry_set_filetype(entry, AE_IFCHR);
            archive_entry_set_perm(entry, 0666);
            // Just a header inside the archive; no device node is made here, so no special rights
            // are needed.
            archive_entry_set_rdev(entry, makedev(1, 3));
            break;
        }
        archive_write_header(writer, entry);
        // A body must have the length its header announced. Folders, links and devices have none.
        if (e.type == Entry::Type::file && !e.data.isEmpty()) {
            archive_write_data(writer, e.data.constData(), static_cast<size_t>(e.data.size()));
        }
        archive_entry_free(entry);
    }
    archive_write_close(writer);
    archive_write_free(writer);
    // used is final after the close, which writes the end of the tar and gzip data; cutting
    // earlier would lose it.
    out.truncate(static_cast<qsizetype>(used));
    return out;
}

QString sha256(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

CorvelHelperRecords::HelperRelease release(const QString& version, const QString& url, const QByteArray& package)
{
    CorvelHelperRecords::HelperRelease r;
    r.schemaVersion = 1;
    r.channel = QStringLiteral("stable");
    r.version = version;
    r.publishedAt = QStringLiteral("2026-01-01T00:00:00Z");
    r.downloadURL = QUrl(url);
    // Digest and size come from the same bytes, so the record matches them until a test changes a
    // field on purpose.
    r.sha256 = sha256(package);
    r.size = package.size();
    r.minimumMacOSVersion = QStringLiteral("13.0");
    return r;
}

QStringList leftoverTemporaryCopies()
{
    return QDir(QDir::tempPath()).entryList({QStringLiteral("CorvelHelper-*.tar.gz")}, QDir::Files | QDir::System);
}

}  // namespace HelperPackageFixture
