/*
 * Drives the installer download from the choice of a destination through transfer, size and digest
 * check and unpacking to the launch, with a local HTTPS server in place of the release channel.
 * Harness answers the save panel and records launches, so no dialog opens and no installer runs.
 * The tests then compare the published state with what lies on the disk: the destination, the
 * temporary copies and the private folder with its volumes. Those volumes outlive a single
 * download object, so they are ejected before each test.
 */
#include "CorvelExternalHelperClient.h"
#include "CorvelHelperInstallerDownload.h"
#include "CorvelHelperPackage.h"
#include "CorvelTest.h"
#include "CorvelTestHttpsServer.h"
#include "HelperPackageFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using Download = CorvelHelperInstallerDownload;
using Entry = HelperPackageFixture::Entry;

namespace {

// Used both for the server's reply and for the record's URL, which have to agree. The ending says
// nothing about the content: the bytes served are a gzip tar archive.
const QString kPackagePath = u"/corvel-helper-releases/releases/2.0.1.dmg"_s;

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // Truncating matters when a longer file is already there, as its tail would remain otherwise.
    // Writing no bytes counts as success, since 0 equals the empty size.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, so a comparison with expected, non-empty
    // content fails for a missing file too.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A download whose save panel answers `destination` at once and whose
// installer launches are only recorded.
struct Harness {
    Download download;
    QString destination;
    int panelsShown = 0;
    Download::SavePanelRequest lastRequest;
    QStringList launched;

    // Both callbacks capture this, so a harness has to stay where it was constructed. An empty
    // chosen path stands for a panel the user dismissed.
    explicit Harness(QString chosen) : destination(std::move(chosen))
    {
        download.setSavePanel([this](const Download::SavePanelRequest& request, auto reply) {
            ++panelsShown;
            lastRequest = request;
            // The reply is given inside the panel call, before chooseDestinationAndDownload
            // returns; tests can therefore look at the accepted value right after that call.
            reply(destination.isEmpty() ? std::nullopt : std::optional<QString>(destination));
        });
        download.setInstallerLauncher([this](const QString& path) -> std::optional<QString> {
            launched.append(path);
            // No error text: the download takes the launch as successful and reports an opened
            // installer.
            return std::nullopt;
        });
        download.setVolumePollingForTesting(10, 5);
    }
};

// Serves `package` as release 2.0.1 and starts its download.
CorvelHelperRecords::HelperRelease downloadServed(Harness& harness, CorvelTestHttpsServer& server, const QByteArray& package)
{
    // The reply is in place before the request can arrive. The record is made from the same bytes,
    // so size and digest match and the outcome depends on what the package contains.
    server.setReply(kPackagePath, {200, package, std::nullopt, 0});
    const auto release = HelperPackageFixture::release(u"2.0.1"_s, server.url(kPackagePath), package);
    harness.download.chooseDestinationAndDownload(release);
    return release;
}

// Empties the folder before use, so files of an earlier data row with the same name cannot affect
// the next one. Everything below the path is deleted; it lies under the sandbox root.
QString freshFolder(const QString& name)
{
    const QString path = CorvelTest::sandboxRoot() + u"/home/Downloads/"_s + name;
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}

}  // namespace

// Tests run one after another on shared folders. Comparisons of the volumes or the private folder
// would become unreliable if two downloads ran at once.
class TestHelperInstallerDownload : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once, before the first transfer: without the test server's certificate authority, the
    // TLS connection to it would be refused.
    void initTestCase() { CorvelExternalHelperClient::addReleaseChannelCaCertificates(CorvelTestHttpsServer::caCertificates()); }

    // Qt Test calls this before each test function and each data row. The accepted "upper-case
    // digest" row, for example, leaves its volume behind, and the "oversize stream" row after it
    // checks that there is none.
    void init()
    {
        for (const QString& volume : Download::helperInstallerVolumes()) {
            Download::ejectVolume(volume);
        }
    }

    // The file name drops characters that do not belong in it: "1.2.3+build 7" loses the plus and
    // the space and becomes "1.2.3build7". Dots, hyphens, underscores and letters outside ASCII
    // stay.
    void namesFollowTheVersion_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("plain") << u"2.0.1"_s << u"CorvelHelper-2.0.1.tar.gz"_s;
        QTest::newRow("build metadata") << u"1.2.3+build 7"_s << u"CorvelHelper-1.2.3build7.tar.gz"_s;
        QTest::newRow("letters of other scripts") << u"2.0-\u03b2_1"_s << u"CorvelHelper-2.0-\u03b2_1.tar.gz"_s;
    }
    void namesFollowTheVersion()
    {
        QFETCH(QString, version);
        QFETCH(QString, fileName);
        QCOMPARE(Download::proposedFileName(version), fileName);
        // Unlike the file name, the volume name keeps the version unchanged, as in "Corvel Helper
        // 1.2.3+build 7".
        QCOMPARE(Download::expectedVolumeName(version), u"Corvel Helper "_s + version);
    }

    // None of the characters in " +* " survives in a file name, so there is nothing to propose.
    // The download stops before the panel and leaves the callback uncalled, whereas a dismissed
    // panel answers false. The harness has a destination ready, so a panel shown by mistake would
    // be noticed.
    void invalidVersionShowsNoPanel()
    {
        Harness harness(freshFolder(u"invalid"_s) + u"/x.dmg"_s);
        auto release = HelperPackageFixture::release(u" +* "_s, u"https://127.0.0.1/x"_s, "x");
        bool called = false;
        harness.download.chooseDestinationAndDownload(release, [&](bool) { called = true; });
        QCOMPARE(harness.panelsShown, 0);
        QVERIFY(!called);
        QCOMPARE(harness.download.errorMessage(), std::optional<QString>(Download::invalidVersionText()));
        QVERIFY(!harness.download.isBusy());
    }

    void dismissedPanelStartsNothing()
    {
        Harness harness{QString()};
        auto release = HelperPackageFixture::release(u"2.0.1"_s, u"https://127.0.0.1/x"_s, "x");
        // Optional, so that a callback that never ran differs from one that answered false.
        std::optional<bool> accepted;
        harness.download.chooseDestinationAndDownload(release, [&](bool value) { accepted = value; });
        QCOMPARE(accepted, std::optional<bool>(false));
        QCOMPARE(harness.lastRequest.title, u"Save Corvel Helper Installer"_s);
        QCOMPARE(harness.lastRequest.message, u"Choose where to save the verified Helper installer."_s);
        QCOMPARE(harness.lastRequest.prompt, u"Download"_s);
        QCOMPARE(harness.lastRequest.proposedName, u"CorvelHelper-2.0.1.tar.gz"_s);
        QCOMPARE(harness.lastRequest.nameFilter, u"Compressed archive (*.tar.gz)"_s);
        QVERIFY(!harness.download.statusMessage());
        QVERIFY(!harness.download.isBusy());
    }

    // The transfer and the verification: what the server sends against the
    // release record.
    void downloadRejections_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("served");  // "package", "short", "flood"
        QTest::addColumn<QString>("digest");  // "right", "upper", "wrong"
        QTest::addColumn<QString>("expectedError");  // empty: accepted
        const QByteArray package = HelperPackageFixture::makePackage(HelperPackageFixture::wellFormed(u"2.0.1"_s));
        const qint64 size = package.size();
        // Body and digest are right in this row, so the status alone has to cause the refusal.
        QTest::newRow("404 with a body") << 404 << u"package"_s << u"right"_s << Download::invalidServerResponseText();
        QTest::newRow("one byte short") << 200 << u"short"_s << u"right"_s << Download::sizeMismatchText(size, size - 1);
        QTest::newRow("wrong digest") << 200 << u"package"_s << u"wrong"_s << Download::checksumMismatchText();
        // Hex digits may come in either case; this is the row that has to be accepted.
        QTest::newRow("upper-case digest") << 200 << u"package"_s << u"upper"_s << QString();
        // Only the start of the message is given, because the number of bytes received before the
        // transfer is stopped is not fixed. The test compares with startsWith for this reason.
        QTest::newRow("oversize stream") << 200 << u"flood"_s << u"right"_s
                                         << u"The Helper download is incomplete (expected %1 bytes, received "_s.arg(size);
    }
    // Each row spoils at most one thing, the reply or the record's digest, while the rest stays
    // consistent. That way the error can be traced to the one check the row is about.
    void downloadRejections()
    {
        QFETCH(int, status);
        QFETCH(QString, served);
        QFETCH(QString, digest);
        QFETCH(QString, expectedError);
        const QByteArray package = HelperPackageFixture::makePackage(HelperPackageFixture::wellFormed(u"2.0.1"_s));
        CorvelTestHttpsServer server;
        QVERIFY(server.listen());
        CorvelTestHttpsServer::Reply reply{status, package, std::nullopt, 0};
        if (served == "short"_L1) {
            // The record below is still made from the whole package, so the transfer ends exactly
            // one byte below the expected size.
            reply.body.chop(1);
        } else if (served == "flood"_L1) {
            // No length, and far more than the release's size.
            reply.streamBytes = 64LL * 1024 * 1024;
            reply.body = QByteArray(64 * 1024, 'z');
        }
        server.setReply(kPackagePath, reply);
        auto release = HelperPackageFixture::release(u"2.0.1"_s, server.url(kPackagePath), package);
        if (digest == "upper"_L1) {
            // Changed after the record was made: its size remains right, so these two rows get
            // past the size check and reach the digest comparison.
            release.sha256 = release.sha256.toUpper();
        } else if (digest == "wrong"_L1) {
            release.sha256 = HelperPackageFixture::sha256("something else");
        }
        const QString folder = freshFolder(u"rejections"_s);
        // An earlier file at the destination is replaced only by a verified download.
        const QString destination = folder + u"/CorvelHelper-2.0.1.dmg"_s;
        QVERIFY(writeFile(destination, "earlier"));
        // Other processes may have files of this pattern in the temporary folder, so the list is
        // compared before and after instead of with an empty one.
        const QStringList leftoversBefore = HelperPackageFixture::leftoverTemporaryCopies();

        Harness harness(destination);
        std::optional<bool> accepted;
        harness.download.chooseDestinationAndDownload(release, [&](bool value) { accepted = value; });
        // True already while the transfer is under way, and in the rows refused later as well: it
        // tells that a destination was chosen, not that the download succeeded.
        QCOMPARE(accepted, std::optional<bool>(true));
        QTRY_VERIFY_WITH_TIMEOUT(!harness.download.isBusy(), 30000);

        QCOMPARE(HelperPackageFixture::leftoverTemporaryCopies(), leftoversBefore);
        QVERIFY(!harness.download.isDownloading() && !harness.download.isVerifying() && !harness.download.isOpening());
        if (expectedError.isEmpty()) {
            QVERIFY2(!harness.download.errorMessage(), qPrintable(harness.download.errorMessage().value_or(QString())));
            QCOMPARE(readFile(destination), package);
            QCOMPARE(harness.download.progress(), 1.0);
            // The record still carries the upper-case digest here, so this lookup has to accept it
            // too.
            QVERIFY(harness.download.hasVerifiedInstaller(release));
            QCOMPARE(harness.launched.size(), 1);
            QVERIFY(harness.download.hasOpenedInstaller());
            return;
        }
        QVERIFY(harness.download.errorMessage());
        QVERIFY2(harness.download.errorMessage()->startsWith(expectedError), qPrintable(*harness.download.errorMessage()));
        QVERIFY(!harness.download.statusMessage());
        QCOMPARE(readFile(destination), QByteArray("earlier"));
        // Hidden and system entries are listed as well, so a partial file next to the destination
        // would show up.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{u"CorvelHelper-2.0.1.dmg"_s});
        QVERIFY(!harness.download.installerURL());
        QVERIFY(harness.launched.isEmpty());
        // Holds only because init ejected the volumes of earlier rows.
        QVERIFY(Download::helperInstallerVolumes().isEmpty());
    }

    // Packages that pass size and digest but hold what must not be unpacked.
    void packageRejections_data()
    {
        QTest::addColumn<QList<Entry>>("entries");
        QTest::addColumn<QString>("escape");  // a path that must not appear
        const QString folder = u"Corvel Helper 2.0.1"_s;
        const QList<Entry> good = HelperPackageFixture::wellFormed(u"2.0.1"_s);
        const QString outside = CorvelTest::sandboxRoot() + u"/escaped-absolute"_s;
        // Followed literally from the volumes folder, the first ".." leads from "Corvel Helper
        // 2.0.1" back to that folder and the second to the private folder above it, which is where
        // the escaped file would appear.
        QTest::newRow("..") << (good + QList<Entry>{{folder + u"/../../escaped-dots"_s, Entry::Type::file, "x", false, {}}})
                            << Download::privateFolderPath() + u"/escaped-dots"_s;
        QTest::newRow("absolute name") << (good + QList<Entry>{{outside, Entry::Type::file, "x", false, {}}}) << outside;
        // A link leaves no outside path to look for, so this row and the next two rely on the
        // error and on the emptied private folder.
        QTest::newRow("link") << (good + QList<Entry>{{folder + u"/escaped-link"_s, Entry::Type::symlink, {}, false, u"/etc"_s}})
                              << QString();
        // The target is the package's own README: a hard link is refused even when it stays inside
        // the package.
        QTest::newRow("hard link") << (good + QList<Entry>{{folder + u"/hard"_s, Entry::Type::hardlink, {}, false,
                                                            folder + u"/README"_s}})
                                   << QString();
        QTest::newRow("device") << (good + QList<Entry>{{folder + u"/null"_s, Entry::Type::device, {}, false, {}}}) << QString();
    }
    void packageRejections()
    {
        QFETCH(QList<Entry>, entries);
        QFETCH(QString, escape);
        // The unwanted entry comes after a complete, well-formed installer, so the package would
        // open without it. One such entry has to refuse the whole package, including what came
        // before it.
        const QByteArray package = HelperPackageFixture::makePackage(entries);
        CorvelTestHttpsServer server;
        QVERIFY(server.listen());
        const QString destination = freshFolder(u"unsafe"_s) + u"/CorvelHelper-2.0.1.dmg"_s;
        Harness harness(destination);
        downloadServed(harness, server, package);
        QTRY_VERIFY_WITH_TIMEOUT(!harness.download.isBusy(), 30000);
        QCOMPARE(harness.download.errorMessage(), std::optional<QString>(Download::unsafePackageText()));
        QVERIFY(harness.launched.isEmpty());
        QVERIFY(Download::helperInstallerVolumes().isEmpty());
        // Nothing but the (empty) volumes folder stays in the private folder.
        QCOMPARE(QDir(Download::privateFolderPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
                 QStringList{u"volumes"_s});
        if (!escape.isEmpty()) {
            QVERIFY(!QFileInfo::exists(escape));
        }
        // The download itself was verified: it stays, to be opened by hand.
        QVERIFY(harness.download.installerURL());
        QCOMPARE(readFile(destination), package);
    }

    // Follows one saved package through three openings: the one after the download, a repeated
    // one, and one after the file on disk was altered. The bytes are checked at each opening, as
    // the file lies in a folder where others can change it in between.
    void openingVerifiesTheSavedFileAgain()
    {
        const QByteArray package = HelperPackageFixture::makePackage(HelperPackageFixture::wellFormed(u"2.0.1"_s));
        CorvelTestHttpsServer server;
        QVERIFY(server.listen());
        const QString destination = freshFolder(u"reopen"_s) + u"/CorvelHelper-2.0.1.dmg"_s;
        Harness harness(destination);
        const auto release = downloadServed(harness, server, package);
        QTRY_VERIFY_WITH_TIMEOUT(harness.download.hasOpenedInstaller() && !harness.download.isBusy(), 30000);
        QCOMPARE(harness.download.statusMessage(),
                 std::optional<QString>(
                     u"Helper installer opened. Complete the installation, then return to Corvel and choose Check Again."_s));
        const QString volume = Download::volumesFolderPath() + u"/Corvel Helper 2.0.1"_s;
        QCOMPARE(harness.launched, QStringList{volume + u"/Double-click to Install Corvel Helper.app"_s});
        QCOMPARE(Download::helperInstallerVolumes(), QStringList{volume});
        struct stat info {};
        // lstat does not follow links, so a link in place of the folder would show its own mode
        // and fail the comparison. The folder must be open to its owner alone.
        QCOMPARE(::lstat(QFile::encodeName(Download::privateFolderPath()).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, 0700u);
        QCOMPARE(::lstat(QFile::encodeName(volume + u"/Double-click to Install Corvel Helper.app"_s).constData(), &info), 0);
        // The executable bit set in the archive entry has to survive unpacking, or the installer
        // could not be started.
        QVERIFY(info.st_mode & S_IXUSR);

        // Opening again unpacks afresh (the old volume ejected first).
        QVERIFY(writeFile(volume + u"/stale"_s, "left over"));
        harness.download.openVerifiedInstaller();
        harness.download.openVerifiedInstaller();  // a second call while opening starts nothing
        QTRY_VERIFY_WITH_TIMEOUT(!harness.download.isOpening(), 30000);
        // One launch after the download and one for the two calls above, since the second of them
        // was ignored.
        QCOMPARE(harness.launched.size(), 2);
        QVERIFY(!QFileInfo::exists(volume + u"/stale"_s));

        // The same size with other bytes: refused, and the package forgotten.
        QByteArray replaced = package;
        // XOR with a non-zero value is certain to change the byte, and the length stays the same.
        // The size check therefore passes and only the digest can tell the difference.
        replaced[replaced.size() / 2] = static_cast<char>(replaced[replaced.size() / 2] ^ 0x55);
        QVERIFY(writeFile(destination, replaced));
        harness.download.openVerifiedInstaller();
        QTRY_VERIFY_WITH_TIMEOUT(!harness.download.isOpening(), 30000);
        QCOMPARE(harness.download.errorMessage(), std::optional<QString>(Download::checksumMismatchText()));
        QVERIFY(!harness.download.installerURL());
        QVERIFY(!harness.download.hasVerifiedInstaller(release));
        // Still the two launches from before. The volume of the earlier, good opening is gone as
        // well, so no installer remains from a package that is no longer accepted.
        QCOMPARE(harness.launched.size(), 2);
        QVERIFY(Download::helperInstallerVolumes().isEmpty());
    }

    // The package's folder is "Corvel Helper 2.0.1 1" while the record's version asks for "Corvel
    // Helper 2.0.1". One name begins with the other, so the match has to be on the whole name; a
    // prefix comparison would open the wrong volume.
    void volumeOfAnotherNameIsNotOpened()
    {
        // A well-formed package of another version never mounts the expected volume.
        const QByteArray package = HelperPackageFixture::makePackage(HelperPackageFixture::wellFormed(u"2.0.1 1"_s));
        CorvelTestHttpsServer server;
        QVERIFY(server.listen());
        Harness harness(freshFolder(u"renamed"_s) + u"/CorvelHelper-2.0.1.dmg"_s);
        downloadServed(harness, server, package);
        QTRY_VERIFY_WITH_TIMEOUT(!harness.download.isBusy(), 30000);
        QCOMPARE(harness.download.errorMessage(), std::optional<QString>(Download::volumeDidNotAppearText()));
        QVERIFY(harness.launched.isEmpty());
        // Kept after a failure that came after verification.
        QVERIFY(harness.download.installerURL());
    }

    // Cancelling clears the published state at once, while the temporary copy may be removed a
    // little later. Hence the direct checks after cancel and the waiting one for the leftovers.
    void cancelDuringTransferLeavesNothing()
    {
        CorvelTestHttpsServer server;
        QVERIFY(server.listen());
        // A large package: cancelled long before it could arrive.
        const qint64 size = 256LL * 1024 * 1024;
        server.setReply(kPackagePath, {200, QByteArray(64 * 1024, 'p'), size, size});
        auto release = HelperPackageFixture::release(u"2.0.1"_s, server.url(kPackagePath), "p");
        // The record was made from a single byte, so its size is raised to the length the server
        // announces. Its digest does not fit, which is of no matter as the transfer never gets to
        // the verification.
        release.size = size;
        const QString folder = freshFolder(u"cancel"_s);
        Harness harness(folder + u"/CorvelHelper-2.0.1.dmg"_s);
        const QStringList leftoversBefore = HelperPackageFixture::leftoverTemporaryCopies();
        harness.download.chooseDestinationAndDownload(release);
        // Waits for the first bytes, so that cancel meets a running transfer and not one yet to
        // start.
        QTRY_VERIFY_WITH_TIMEOUT(harness.download.progress() > 0, 30000);
        harness.download.cancel();
        QVERIFY(!harness.download.isBusy());
        QVERIFY(!harness.download.statusMessage());
        QVERIFY(!harness.download.errorMessage());
        QTRY_COMPARE_WITH_TIMEOUT(HelperPackageFixture::leftoverTemporaryCopies(), leftoversBefore, 10000);
        QVERIFY(QDir(folder).isEmpty());
    }

    // A panel left unanswered keeps the download in the choosing state, which counts as busy.
    // reset then has to leave the status message alone; after cancel the same call clears it.
    void resetIsIgnoredWhileBusy()
    {
        Harness harness{QString()};
        // Replaces the panel set by the harness, so its empty destination is never used as an
        // answer.
        harness.download.setSavePanel([](const Download::SavePanelRequest&, auto) {});  // never answers
        harness.download.chooseDestinationAndDownload(
            HelperPackageFixture::release(u"2.0.1"_s, u"https://127.0.0.1/x"_s, "x"));
        QVERIFY(harness.download.isChoosingDestination());
        harness.download.reset();
        QVERIFY(harness.download.statusMessage());
        harness.download.cancel();
        harness.download.reset();
        QVERIFY(!harness.download.statusMessage());
    }
};

// The class with Q_OBJECT is declared in this source file, so the moc output has to be included
// after it; without that the meta-object code would be missing at link time.
CORVEL_TEST_CLASS(TestHelperInstallerDownload)
#include "tst_helper_download.moc"
