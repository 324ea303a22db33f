#pragma once

#include "CorvelHelperManagementRecords.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Release packages made by the tests: gzip tar archives written with
// libarchive, so that entries no tar tool would write (names with "..",
// absolute names, devices) can be made too.
namespace HelperPackageFixture {

struct Entry {
    enum class Type { file, folder, symlink, hardlink, device };
    QString name;
    Type type = Type::file;
    QByteArray data;
    bool executable = false;
    QString target;  // of a link
};

// A well-formed package of `version`: the folder "Corvel Helper <version>"
// with an executable installer inside.
QList<Entry> wellFormed(const QString& version);
QByteArray makePackage(const QList<Entry>& entries);

QString sha256(const QByteArray& bytes);

// The release record of a package served at `url`.
CorvelHelperRecords::HelperRelease release(const QString& version, const QString& url, const QByteArray& package);

// The temporary copies of transfers left in the temporary folder.
QStringList leftoverTemporaryCopies();

}  // namespace HelperPackageFixture
