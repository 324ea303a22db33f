/*
 * Downloads a release package into a temporary file, has it verified and copied to the place the
 * user chose, then unpacks a freshly verified private copy and starts the installer inside it.
 * chooseDestinationAndDownload() leads through the save panel to runDownload(), whose session
 * hands its file to a worker; openVerifiedInstaller() goes on with runOpen() and pollForVolume(),
 * and can be called again later for the saved package. Workers get copies of the values they need,
 * and their results return to the main thread before the object's state changes. Two counters, one
 * for downloads and one for openings, let a late callback see that its run is over.
 */
#include "CorvelHelperInstallerDownload.h"
#include "CorvelMainThreadContext.h"

#include "CorvelExternalHelperClient.h"
#include "CorvelFileManager.h"
#include "CorvelHelperPackage.h"
#include "CorvelStandardPaths.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// ---- The transfer ----------------------------------------------------------------------

// One download of a release's package, streamed into a new private file in
// the temporary folder. Delivers exactly one result: the file's path, or a
// sentence (nothing for a cancellation). The file is removed on failure.
class CorvelHelperDownloadSession : public QObject {
public:
    // With `cancelled` set the message stays empty, and the receiver shows no error; otherwise the
    // message is shown as it is.
    struct Failure {
        bool cancelled = false;
        QString message;
    };
    using Result = tl::expected<QString, Failure>;

    // Two limits work together: the first ends a transfer on which no bytes move for 60 seconds,
    // the second ends one that keeps trickling but is not done after 900 seconds, a quarter of an
    // hour.
    static constexpr int kTransferTimeoutMs = 60 * 1000;
    static constexpr int kTotalTimeoutMs = 900 * 1000;

    explicit CorvelHelperDownloadSession(QObject* parent) : QObject(parent) {}
    // Destroying a session that is still running delivers a cancellation, so the done handler can
    // be called from here and must cope with an owner that is going away.
    ~CorvelHelperDownloadSession() override { cancel(); }

    // Call once per session. When the temporary file cannot be created, `done` is called before
    // start() returns; otherwise it comes later from the event loop, from cancel() or from the
    // destructor.
    void start(const QUrl& url, qint64 expectedSize, std::function<void(double)> progress,
               std::function<void(Result)> done)
    {
        m_expectedSize = expectedSize;
        m_progressHandler = std::move(progress);
        m_done = std::move(done);
        m_path = QDir::tempPath() + u"/CorvelHelper-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
                 + u".tar.gz"_s;
        // The shared temporary folder: a new file of our own, never a link.
        m_fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            // errno is read first, before another call can overwrite it.
            const QString text = QString::fromLocal8Bit(std::strerror(errno));
            // deliver() removes the file at m_path on failure. Nothing was created here, so the
            // path is emptied to keep it from deleting a file that belongs to someone else.
            m_path.clear();
            deliver(tl::unexpected(Failure{false, text}));
            return;
        }
        m_network = new QNetworkAccessManager(this);
        QNetworkRequest request(url);
        request.setSslConfiguration(CorvelExternalHelperClient::releaseChannelTlsConfiguration());
        request.setTransferTimeout(kTransferTimeoutMs);
        // A package is fetched from the network each time and is not stored in a cache.
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        // Redirects are followed, but not from https down to http.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        m_reply = m_network->get(request);
        m_uptime.start();
        connect(m_reply, &QNetworkReply::readyRead, this, [this] { receive(); });
        connect(m_reply, &QNetworkReply::downloadProgress, this,
                [this](qint64 written, qint64 expected) { reportProgress(written, expected); });
        connect(m_reply, &QNetworkReply::finished, this, [this] { finished(); });
        m_total.setSingleShot(true);
        // abort() makes the reply emit finished(), and the flag set before it lets finished()
        // report a timeout.
        connect(&m_total, &QTimer::timeout, this, [this] {
            m_timedOut = true;
            if (m_reply) {
                m_reply->abort();
            }
        });
        m_total.start(kTotalTimeoutMs);
    }

    // Does nothing once a result was delivered, because deliver() lets only the first one through.
    void cancel() { deliver(tl::unexpected(Failure{true, {}})); }

private:
    // A reply without an HTTP status counts as unacceptable, as does anything outside 200 to 299,
    // such as 404.
    bool statusIsAcceptable() const
    {
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        return status.isValid() && status.toInt() >= 200 && status.toInt() <= 299;
    }

    // Runs for each readyRead and once more from finished() for the rest. It may end the session
    // through deliver(), which clears m_reply, so callers must look at m_didFinish before they go
    // on.
    void receive()
    {
        if (m_didFinish) {
            return;
        }
        if (!statusIsAcceptable()) {
            // The body of a refusal is never kept or verified.
            deliver(tl::unexpected(Failure{false, CorvelHelperInstallerDownload::invalidServerResponseText()}));
            return;
        }
        const QByteArray data = m_reply->readAll();
        // Counted before writing, so an oversized chunk never reaches the disk: with 1000 bytes
        // expected, 900 written and 200 arriving, the sum is 1100 and the transfer fails with the
        // file still at 900.
        m_written += data.size();
        if (m_written > m_expectedSize) {
            // More than the release's size: stop before it fills the disk.
            deliver(tl::unexpected(
                Failure{false, CorvelHelperInstallerDownload::sizeMismatchText(m_expectedSize, m_written)}));
            return;
        }
        // write() may take only part of the data. If 10000 of 16384 bytes go through, the next
        // round starts at offset 10000 with 6384 left.
        qsizetype done = 0;
        while (done < data.size()) {
            const ssize_t n = ::write(m_fd, data.constData() + done, static_cast<size_t>(data.size() - done));
            // A signal interrupted the call before anything was written; the same piece is tried
            // again.
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                deliver(tl::unexpected(Failure{false, QString::fromLocal8Bit(std::strerror(errno))}));
                return;
            }
            done += n;
        }
    }

    void reportProgress(qint64 written, qint64 expected)
    {
        // The server's length wins, then the release's size. With -1 from the server and a release
        // of 5000 bytes the total is 5000; with neither known it is 0 and no progress is reported.
        const qint64 total = expected >= 1 ? expected : m_expectedSize >= 1 ? m_expectedSize : 0;
        if (total < 1 || !m_progressHandler || m_didFinish) {
            return;
        }
        const double fraction = std::clamp(static_cast<double>(written) / static_cast<double>(total), 0.0, 1.0);
        const double now = static_cast<double>(m_uptime.elapsed()) / 1000.0;
        // Limits how often listeners are woken: a report needs a step of one percent, a tenth of a
        // second since the last one, or completion. After 0.50 at 2.00 s, 0.505 at 2.05 s is
        // dropped but 0.505 at 2.15 s is passed on.
        if (fraction >= 1.0 || fraction - m_lastReportedProgress >= 0.01 || now - m_lastProgressReportTime >= 0.1) {
            m_lastReportedProgress = fraction;
            m_lastProgressReportTime = now;
            m_progressHandler(fraction);
        }
    }

    // The order of checks decides the message: a refusal by the server first, then a network
    // error, and only then the remaining bytes. A body shorter than the release's size still
    // counts as delivered here; the size handed to verifyAndCopy() covers that case.
    void finished()
    {
        if (m_didFinish) {
            return;
        }
        // A missing status means no answer came at all, so that case falls through to the network
        // error, which has the more useful text.
        if (m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() && !statusIsAcceptable()) {
            deliver(tl::unexpected(Failure{false, CorvelHelperInstallerDownload::invalidServerResponseText()}));
            return;
        }
        if (m_reply->error() != QNetworkReply::NoError) {
            // Qt reports its own transfer timeout as a cancelled operation. A cancellation through
            // cancel() does not get here, since deliver() disconnects the reply first, so this
            // error can be read as a timeout.
            const bool timedOut = m_timedOut || m_reply->error() == QNetworkReply::OperationCanceledError;
            deliver(tl::unexpected(Failure{false, timedOut ? u"The Helper download timed out. Try again later."_s
                                                           : m_reply->errorString()}));
            return;
        }
        // Bytes that arrived after the last readyRead are still in the reply and would be lost
        // without this.
        receive();
        if (m_didFinish) {
            return;
        }
        ::close(m_fd);
        // Marks the descriptor as closed, so that deliver() does not close the same number a
        // second time.
        m_fd = -1;
        deliver(m_path);
    }

    // The single exit of a session, for success, failure and cancellation. It stops the timer,
    // lets go of the reply and the descriptor, removes the file unless it succeeded, and calls the
    // handler last, when the session is already at rest.
    void deliver(Result result)
    {
        if (m_didFinish) {
            return;
        }
        // Set before anything is torn down, so a call that comes back in meanwhile finds the
        // session finished.
        m_didFinish = true;
        m_total.stop();
        if (m_reply) {
            // abort() can emit finished() at once; disconnecting first keeps that from running the
            // handlers again. The reply is deleted later because deliver() may be running inside
            // one of its signals.
            m_reply->disconnect(this);
            m_reply->abort();
            m_reply->deleteLater();
            m_reply = nullptr;
        }
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
        // On success the file stays, and whoever receives the path has to remove it.
        if (!result && !m_path.isEmpty()) {
            QFile::remove(m_path);
        }
        // The handler is moved out before the call, which also frees what it captured once it
        // returns.
        if (auto done = std::move(m_done)) {
            done(std::move(result));
        }
    }

    qint64 m_expectedSize = 0;
    std::function<void(double)> m_progressHandler;
    std::function<void(Result)> m_done;
    bool m_didFinish = false;
    bool m_timedOut = false;
    // Fraction and time in seconds of the last report, the reference for the throttling in
    // reportProgress().
    double m_lastReportedProgress = 0;
    double m_lastProgressReportTime = 0;
    QElapsedTimer m_uptime;
    QNetworkAccessManager* m_network = nullptr;
    QNetworkReply* m_reply = nullptr;
    QTimer m_total;
    QString m_path;
    // -1 means no open file.
    int m_fd = -1;
    // Bytes received so far, including a chunk that is about to be written.
    qint64 m_written = 0;
};

// ---- Names and texts --------------------------------------------------------------------

QString CorvelHelperInstallerDownload::sanitizedVersion(const QString& version)
{
    // Slashes and spaces drop out, so the result cannot name another folder: "1.2/../3" becomes
    // "1.2..3". A version made only of such characters gives an empty string, which
    // chooseDestinationAndDownload() rejects.
    QString kept;
    for (const QChar c : version) {
        if (c.isLetterOrNumber() || c == u'.' || c == u'-' || c == u'_') {
            kept += c;
        }
    }
    return kept;
}

QString CorvelHelperInstallerDownload::proposedFileName(const QString& version)
{
    return u"CorvelHelper-"_s + sanitizedVersion(version) + u".tar.gz"_s;
}

QString CorvelHelperInstallerDownload::expectedVolumeName(const QString& version)
{
    // Uses the version unchanged, unlike the file name, because it is compared with the name of
    // the unpacked folder. "2.4 beta" gives "Corvel Helper 2.4 beta" here and
    // "CorvelHelper-2.4beta.tar.gz" there.
    return u"Corvel Helper "_s + version;
}

QString CorvelHelperInstallerDownload::sizeMismatchText(qint64 expected, qint64 actual)
{
    // Forwarded, so that a transfer that grows too large and a failed check of the package use the
    // same sentence.
    return CorvelHelperPackage::sizeMismatchText(expected, actual);
}

QString CorvelHelperInstallerDownload::invalidServerResponseText()
{
    return u"The Helper download server returned an invalid response. Try again later."_s;
}

QString CorvelHelperInstallerDownload::checksumMismatchText()
{
    return CorvelHelperPackage::checksumMismatchText();
}

QString CorvelHelperInstallerDownload::invalidVersionText()
{
    return u"The Helper release has an invalid version and cannot be installed."_s;
}

QString CorvelHelperInstallerDownload::volumeDidNotAppearText()
{
    return u"The verified Helper installer did not appear. Unpack the saved package and start its installer to install Corvel Helper."_s;
}

QString CorvelHelperInstallerDownload::unsafePackageText()
{
    return CorvelHelperPackage::unsafePackageText();
}

// ---- Volumes ------------------------------------------------------------------------------

QString CorvelHelperInstallerDownload::privateFolderPath()
{
    return CorvelStandardPaths::runtimeDirectory() + u"/helper-installer"_s;
}

QString CorvelHelperInstallerDownload::volumesFolderPath()
{
    return privateFolderPath() + u"/volumes"_s;
}

QStringList CorvelHelperInstallerDownload::helperInstallerVolumes()
{
    QStringList volumes;
    const QDir folder(volumesFolderPath());
    // QDir::System also lists links whose target is gone, so leftovers of that kind are found and
    // can be removed. A folder that does not exist yet gives an empty list.
    for (const QString& name : folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name)) {
        if (name.startsWith(kVolumePrefix)) {
            volumes.append(folder.filePath(name));
        }
    }
    return volumes;
}

bool CorvelHelperInstallerDownload::ejectVolume(const QString& volumePath)
{
    return static_cast<bool>(CorvelFileManager::removeItem(volumePath));
}

namespace {

// The private folder and its volumes folder, each a real 0700 folder of this user.
bool preparePrivateFolders()
{
    // The outer folder comes first, since mkdir() does not create missing parents; the runtime
    // directory itself must already exist.
    for (const QString& path :
         {CorvelHelperInstallerDownload::privateFolderPath(), CorvelHelperInstallerDownload::volumesFolderPath()}) {
        const QByteArray encoded = QFile::encodeName(path);
        // An existing entry is accepted for now; the check below decides whether it is usable.
        if (::mkdir(encoded.constData(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
        struct stat info {};
        // lstat() looks at the entry itself, so a link to a folder is refused. The mask rejects
        // any right for group or others: 0750 & 077 leaves 050 and fails, 0700 leaves 0 and
        // passes.
        if (::lstat(encoded.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()
            || (info.st_mode & 077) != 0) {
            return false;
        }
    }
    return true;
}

// What opening found: the volume is in place, or a sentence; `forget` when
// the saved package no longer matches what was verified.
struct OpenResult {
    // Empty means success.
    std::optional<QString> error;
    bool forget = false;
};

// Runs on a worker thread and touches no state of the object. The package is checked while it is
// copied into the private folder, and only that copy is unpacked, so a later change to the user's
// file has no effect on what gets installed.
OpenResult unpackVerifiedCopy(const QString& package, const QString& sha256, qint64 size)
{
    // Volumes left from an earlier attempt go first.
    for (const QString& volume : CorvelHelperInstallerDownload::helperInstallerVolumes()) {
        CorvelHelperInstallerDownload::ejectVolume(volume);
    }
    if (!preparePrivateFolders()) {
        return {u"Corvel could not prepare its private folder for the Helper installer."_s, false};
    }
    // One id names both the copy and the staging folder, so two attempts do not collide.
    const QString unique = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString copy = CorvelHelperInstallerDownload::privateFolderPath() + u"/package-"_s + unique + u".tar.gz"_s;
    // The copy is what gets unpacked, so it is the copy that is checked.
    if (const auto copied = CorvelHelperPackage::verifyAndCopy(package, copy, sha256, size); !copied) {
        QFile::remove(copy);
        // The kind of failure is told by its text. If the wording in CorvelHelperPackage changes,
        // this comparison must follow, or a damaged package would no longer be forgotten. A wrong
        // size and a wrong checksum both end as the checksum sentence; other failures keep their
        // own text and leave the saved package usable for another try.
        const bool mismatch = copied.error() == CorvelHelperPackage::checksumMismatchText()
                              || copied.error().startsWith(u"The Helper download is incomplete"_s);
        return {mismatch ? CorvelHelperPackage::checksumMismatchText() : copied.error(), mismatch};
    }
    const QString staging = CorvelHelperInstallerDownload::privateFolderPath() + u"/staging-"_s + unique;
    const auto unpacked = CorvelHelperPackage::unpack(copy, staging);
    // No longer needed whether or not unpacking worked.
    QFile::remove(copy);
    if (!unpacked) {
        return {unpacked.error(), false};
    }
    // Unpacking happens in the staging folder, and finished entries are then moved to where
    // pollForVolume() looks. An entry of the same name gives way to the new one; if a move fails,
    // the rest of the staging folder is dropped.
    for (const QString& name : *unpacked) {
        const QString target = CorvelHelperInstallerDownload::volumesFolderPath() + u'/' + name;
        if (CorvelFileManager::fileExists(target)) {
            CorvelFileManager::removeItem(target);
        }
        if (const auto moved = CorvelFileManager::moveItem(staging + u'/' + name, target); !moved) {
            CorvelFileManager::removeItem(staging);
            return {moved.error().localizedDescription(), false};
        }
    }
    CorvelFileManager::removeItem(staging);
    return {};
}

}  // namespace

std::optional<QString> CorvelHelperInstallerDownload::launchDetached(const QString& applicationPath)
{
    struct stat info {};
    // A link in place of the installer is refused, as is a file its owner may not execute.
    if (::lstat(QFile::encodeName(applicationPath).constData(), &info) != 0 || !S_ISREG(info.st_mode)
        || (info.st_mode & S_IXUSR) == 0) {
        return u"The Helper installer \u201C%1\u201D cannot be started."_s.arg(QFileInfo(applicationPath).fileName());
    }
    // Only what a desktop program needs to find the user's folders and session.
    static const QStringList kept{u"HOME"_s,           u"USER"_s,           u"LOGNAME"_s,         u"PATH"_s,
                                  u"LANG"_s,           u"LANGUAGE"_s,       u"LC_ALL"_s,          u"TMPDIR"_s,
                                  u"XDG_RUNTIME_DIR"_s, u"XDG_DATA_HOME"_s,  u"XDG_CONFIG_HOME"_s, u"XDG_STATE_HOME"_s,
                                  u"XDG_CACHE_HOME"_s, u"DISPLAY"_s,        u"WAYLAND_DISPLAY"_s, u"DBUS_SESSION_BUS_ADDRESS"_s};
    const QProcessEnvironment inherited = QProcessEnvironment::systemEnvironment();
    QProcessEnvironment environment;
    // Builds the environment from a list of allowed names instead of removing unwanted ones, so
    // unknown variables stay out: LC_TIME passes by its prefix, LD_PRELOAD does not.
    for (const QString& name : inherited.keys()) {
        if (kept.contains(name) || name.startsWith(u"LC_"_s)) {
            environment.insert(name, inherited.value(name));
        }
    }
    QProcess process;
    // setsid gives the installer a session of its own; it outlives Corvel.
    process.setProgram(u"setsid"_s);
    // The path goes as one argument without a shell, so the spaces in the installer's name need no
    // quoting.
    process.setArguments({applicationPath});
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(QFileInfo(applicationPath).absolutePath());
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // Success means that setsid was started; what the installer does afterwards is not observed
    // here.
    if (!process.startDetached()) {
        return process.errorString();
    }
    return std::nullopt;
}

// ---- The object ---------------------------------------------------------------------------

CorvelHelperInstallerDownload& CorvelHelperInstallerDownload::shared()
{
    // Created on first use and owned by the application object, so the first call must come after
    // that object exists and no call may come after it is gone.
    static auto* instance = new CorvelHelperInstallerDownload(qApp);
    return *instance;
}

CorvelHelperInstallerDownload::CorvelHelperInstallerDownload(QObject* parent)
    : QObject(parent)
    , m_launcher(&CorvelHelperInstallerDownload::launchDetached)
{
    m_savePanel = [](const SavePanelRequest& request, std::function<void(std::optional<QString>)> reply) {
        auto* dialog = new QFileDialog(nullptr, request.title);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // The widget version of the dialog is needed for its layout, into which the message is
        // placed below.
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setNameFilter(request.nameFilter);
        dialog->setLabelText(QFileDialog::Accept, request.prompt);
        if (!request.initialFolder.isEmpty()) {
            dialog->setDirectory(request.initialFolder);
        }
        dialog->selectFile(request.proposedName);
        if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout())) {
            auto* message = new QLabel(request.message, dialog);
            message->setWordWrap(true);
            // A new last row across all columns; -1 stretches it to the right edge.
            grid->addWidget(message, grid->rowCount(), 0, 1, -1);
        }
        // Shared between copies of the handler, so the reply is given at most once.
        auto answered = std::make_shared<bool>(false);
        QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, reply, answered](int result) {
            if (*answered) {
                return;
            }
            *answered = true;
            const QStringList chosen = dialog->selectedFiles();
            reply(result == QDialog::Accepted && !chosen.isEmpty() ? std::optional<QString>(chosen.first())
                                                                    : std::nullopt);
        });
        // Returns at once; the answer arrives later through finished().
        dialog->open();
    };
}

CorvelHelperInstallerDownload::~CorvelHelperInstallerDownload()
{
    // Both counters move on before the session is deleted, because its destructor delivers a
    // cancellation to the handler in runDownload(). That handler then sees a stale number and
    // leaves this half-destroyed object alone.
    ++m_operation;
    ++m_openOperation;
    delete m_session;
}

bool CorvelHelperInstallerDownload::isBusy() const
{
    // The flags overlap when one stage hands over to the next, so a run does not look idle in
    // between.
    return m_isChoosingDestination || m_isDownloading || m_isVerifying || m_isOpening;
}

bool CorvelHelperInstallerDownload::hasVerifiedInstaller(const std::optional<HelperRelease>& release) const
{
    // The version is compared through the volume name: with 2.4 saved, a release 2.5 gives false.
    // Only the file's presence is tested; its contents are checked again when it is opened.
    return release && m_installerURL && m_expectedInstallerVolumeName == expectedVolumeName(release->version)
           && CorvelFileManager::fileExists(m_installerURL->toLocalFile());
}

void CorvelHelperInstallerDownload::setStatus(std::optional<QString> status)
{
    m_statusMessage = std::move(status);
}

void CorvelHelperInstallerDownload::setError(std::optional<QString> error)
{
    m_errorMessage = std::move(error);
}

void CorvelHelperInstallerDownload::chooseDestinationAndDownload(const HelperRelease& release,
                                                                 std::function<void(bool)> completion)
{
    if (isBusy()) {
        return;
    }
    // The earlier result is forgotten before the user is asked, so dismissing the panel does not
    // bring it back. The file saved earlier stays on disk.
    m_progress = 0;
    m_installerURL.reset();
    m_expectedInstallerVolumeName.reset();
    m_hasOpenedInstaller = false;
    m_statusMessage.reset();
    m_errorMessage.reset();
    const QString sanitized = sanitizedVersion(release.version);
    if (sanitized.isEmpty()) {
        m_errorMessage = invalidVersionText();
        Q_EMIT changed();
        return;
    }
    SavePanelRequest request{u"Save Corvel Helper Installer"_s,
                             u"Choose where to save the verified Helper installer."_s,
                             u"Download"_s,
                             proposedFileName(release.version),
                             u"Compressed archive (*.tar.gz)"_s,
                             QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)};
    m_isChoosingDestination = true;
    m_statusMessage = u"Choose where to save the Helper installer\u2026"_s;
    Q_EMIT changed();
    // The panel answers at some later time, when this object may be gone.
    QPointer<CorvelHelperInstallerDownload> self(this);
    m_savePanel(request, [self, release, completion](std::optional<QString> chosen) {
        if (!self) {
            return;
        }
        self->m_isChoosingDestination = false;
        if (chosen && !chosen->isEmpty()) {
            // Tells only that a destination was accepted; how the download ends shows in the
            // published state.
            if (completion) {
                completion(true);
            }
            self->runDownload(release, *chosen);
            return;
        }
        self->m_statusMessage.reset();
        Q_EMIT self->changed();
        if (completion) {
            completion(false);
        }
    });
}

void CorvelHelperInstallerDownload::runDownload(HelperRelease release, QString destination)
{
    // Each callback below keeps this number and gives up when m_operation has moved on.
    const quint64 operation = ++m_operation;
    m_operationRunning = true;
    m_isDownloading = true;
    m_statusMessage = u"Downloading Helper "_s + release.version + u"\u2026"_s;
    Q_EMIT changed();
    QPointer<CorvelHelperInstallerDownload> self(this);
    // Shared by the transfer and the verification. A cancellation clears the status but sets no
    // error.
    auto fail = [self, operation](const CorvelHelperDownloadSession::Failure& failure) {
        if (!self || self->m_operation != operation) {
            return;
        }
        self->m_statusMessage.reset();
        if (!failure.cancelled) {
            self->m_errorMessage = failure.message;
        }
        self->finishRun();
    };
    auto* session = new CorvelHelperDownloadSession(this);
    // Stored before start(), which may fail at once; finishRun() then needs the pointer to release
    // the session.
    m_session = session;
    session->start(
        release.downloadURL, release.size,
        [self, operation](double fraction) {
            if (self && self->m_operation == operation) {
                self->m_progress = fraction;
                Q_EMIT self->changed();
            }
        },
        [self, operation, release, destination, fail](CorvelHelperDownloadSession::Result result) {
            // A file that arrives for an abandoned run has no other owner, so it is removed here.
            if (!self || self->m_operation != operation) {
                if (result) {
                    QFile::remove(*result);
                }
                return;
            }
            if (!result) {
                fail(result.error());
                return;
            }
            // Both flags change before changed() goes out, so listeners see one stage or the
            // other.
            self->m_isDownloading = false;
            self->m_isVerifying = true;
            self->m_statusMessage = u"Verifying Helper "_s + release.version + u"..."_s;
            Q_EMIT self->changed();
            const QString temporary = *result;
            // Hashing and copying a whole package would block the window, so they run on a worker.
            // The temporary file goes away whatever the outcome.
            QtConcurrent::run([temporary, destination, sha = release.sha256, size = release.size] {
                auto verified = CorvelHelperPackage::verifyAndCopy(temporary, destination, sha, size);
                QFile::remove(temporary);
                return verified;
            }).then(corvelMainThreadContext(), [self, operation, release, destination, fail](tl::expected<void, QString> verified) {
                // Cancelling does not stop the worker; its result is simply dropped here.
                if (!self || self->m_operation != operation) {
                    return;
                }
                if (!verified) {
                    fail({false, verified.error()});
                    return;
                }
                // The address, volume name, checksum and size are set together, before opening,
                // because runOpen() and pollForVolume() read them.
                self->m_installerURL = QUrl::fromLocalFile(destination);
                self->m_expectedInstallerVolumeName = expectedVolumeName(release.version);
                self->m_expectedSha256 = release.sha256;
                self->m_expectedSize = release.size;
                self->m_progress = 1.0;
                // Opening starts before finishRun() lowers the verifying flag. The other way
                // round, listeners would briefly see an idle object and could start a second
                // download.
                self->openVerifiedInstaller();
                self->finishRun();
            });
        });
}

void CorvelHelperInstallerDownload::finishRun()
{
    m_isDownloading = false;
    m_isVerifying = false;
    m_operationRunning = false;
    if (m_session) {
        // Deleted later, since this may run inside the session's own callback.
        m_session->deleteLater();
    }
    Q_EMIT changed();
}

void CorvelHelperInstallerDownload::openVerifiedInstaller()
{
    // Does nothing without a saved package or while an opening is under way, so repeated clicks
    // start one installer.
    if (!m_installerURL || m_isOpening) {
        return;
    }
    m_errorMessage.reset();
    m_isOpening = true;
    m_statusMessage = u"Opening the verified Helper installer\u2026"_s;
    Q_EMIT changed();
    runOpen();
}

void CorvelHelperInstallerDownload::finishOpenWithError(const QString& message)
{
    m_isOpening = false;
    m_statusMessage.reset();
    m_errorMessage = message;
    Q_EMIT changed();
}

void CorvelHelperInstallerDownload::runOpen()
{
    // Counted apart from downloads, because a saved package can be opened again without a new
    // download.
    const quint64 operation = ++m_openOperation;
    QPointer<CorvelHelperInstallerDownload> self(this);
    QtConcurrent::run([package = m_installerURL->toLocalFile(), sha = m_expectedSha256, size = m_expectedSize] {
        return unpackVerifiedCopy(package, sha, size);
    }).then(corvelMainThreadContext(), [self, operation](OpenResult opened) {
        if (!self || self->m_openOperation != operation) {
            return;
        }
        if (opened.error) {
            // Only a package that no longer matches is dropped, which makes the user download it
            // again. After other errors openVerifiedInstaller() can be retried.
            if (opened.forget) {
                self->m_installerURL.reset();
                self->m_expectedInstallerVolumeName.reset();
            }
            self->finishOpenWithError(*opened.error);
            return;
        }
        self->pollForVolume(operation, 0);
    });
}

// `looks` counts the looks already made, starting at 0. The operation number travels along, so a
// waiting look ends quietly after cancel().
void CorvelHelperInstallerDownload::pollForVolume(quint64 operation, int looks)
{
    if (m_openOperation != operation) {
        return;
    }
    std::optional<QString> volume;
    if (m_expectedInstallerVolumeName) {
        for (const QString& candidate : helperInstallerVolumes()) {
            // The whole name must match; a volume of another version is not started.
            if (QFileInfo(candidate).fileName() == *m_expectedInstallerVolumeName) {
                volume = candidate;
                break;
            }
        }
    }
    if (!volume) {
        // Looks again a quarter second later, up to the limit.
        if (looks + 1 >= m_pollLooks) {
            finishOpenWithError(volumeDidNotAppearText());
            return;
        }
        // Tied to this object, so the timer does not fire after its destruction.
        QTimer::singleShot(m_pollInterval, this, [this, operation, looks] { pollForVolume(operation, looks + 1); });
        return;
    }
    // The launcher returns nothing on success and a sentence on failure.
    if (const std::optional<QString> failed = m_launcher(*volume + u'/' + kInstallerApplicationName)) {
        finishOpenWithError(*failed);
        return;
    }
    m_hasOpenedInstaller = true;
    m_isOpening = false;
    m_statusMessage =
        u"Helper installer opened. Complete the installation, then return to Corvel and choose Check Again."_s;
    Q_EMIT changed();
}

void CorvelHelperInstallerDownload::cancel()
{
    // Moved on first, because m_session->cancel() calls the done handler right away and that must
    // already count as stale.
    ++m_operation;
    ++m_openOperation;
    const bool wasRunning = m_operationRunning;
    m_operationRunning = false;
    if (m_session) {
        m_session->cancel();
        m_session->deleteLater();
    }
    m_isDownloading = false;
    m_isVerifying = false;
    m_isOpening = false;
    m_isChoosingDestination = false;
    if (wasRunning) {
        // The cancelled run's failure path clears the status line.
        m_statusMessage.reset();
    }
    Q_EMIT changed();
}

void CorvelHelperInstallerDownload::reset()
{
    // Ends nothing that is running; cancel() is for that.
    if (isBusy()) {
        return;
    }
    m_progress = 0;
    m_installerURL.reset();
    m_hasOpenedInstaller = false;
    m_statusMessage.reset();
    m_errorMessage.reset();
    // The checksum and size may stay: without m_installerURL nothing is opened, and the next
    // successful download sets them anew.
    m_expectedInstallerVolumeName.reset();
    Q_EMIT changed();
}

#include "moc_CorvelHelperInstallerDownload.cpp"
