#pragma once

#include "CorvelHelperManagementRecords.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <tl/expected.hpp>

#include <functional>
#include <memory>
#include <optional>

class CorvelHelperDownloadSession;

// The installer of a Corvel Helper release: downloaded from the release
// channel's storage over HTTPS, checked against the release's size and
// SHA-256, saved where the user chooses, then "opened": verified again,
// copied into a private folder under $XDG_RUNTIME_DIR/corvel, unpacked
// there as a volume and its installer started.
//
// The package is a gzip tar archive "CorvelHelper-<version>.tar.gz" holding one
// folder "Corvel Helper <version>" with the executable "Double-click to
// Install Corvel Helper.app".
//
// One shared instance, driven by the update window, the set-up sheet and the
// preferences alike; main thread only. Every published value changes with
// `changed()`.
class CorvelHelperInstallerDownload : public QObject {
    Q_OBJECT
public:
    using HelperRelease = CorvelHelperRecords::HelperRelease;

    static CorvelHelperInstallerDownload& shared();
    explicit CorvelHelperInstallerDownload(QObject* parent = nullptr);
    ~CorvelHelperInstallerDownload() override;

    // ---- Published state ----
    double progress() const { return m_progress; }
    bool isDownloading() const { return m_isDownloading; }
    bool isVerifying() const { return m_isVerifying; }
    bool isOpening() const { return m_isOpening; }
    bool isChoosingDestination() const { return m_isChoosingDestination; }
    // The saved, verified package (a local file URL).
    const std::optional<QUrl>& installerURL() const { return m_installerURL; }
    bool hasOpenedInstaller() const { return m_hasOpenedInstaller; }
    const std::optional<QString>& statusMessage() const { return m_statusMessage; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }

    bool isBusy() const;
    // The release is given, a verified package for its version was saved and
    // a file still stands at `installerURL`.
    bool hasVerifiedInstaller(const std::optional<HelperRelease>& release) const;

    // Opens the save panel; when the user accepts, downloads, verifies and
    // opens the installer. `completion` (optional) gets true once a
    // destination was accepted, false when the panel was dismissed; it is not
    // called when the version is invalid or the call was ignored (busy).
    void chooseDestinationAndDownload(const HelperRelease& release, std::function<void(bool)> completion = {});
    // Verifies the saved package again (size and SHA-256 of the release it
    // was downloaded for), unpacks the verified private copy and starts its
    // installer. A package that no longer matches is forgotten.
    void openVerifiedInstaller();
    void cancel();
    void reset();

    // ---- Names ----
    // Keeps letters, numbers, '.', '-' and '_' of `version`.
    static QString sanitizedVersion(const QString& version);
    static QString proposedFileName(const QString& version);  // "CorvelHelper-<sanitized>.tar.gz"
    static QString expectedVolumeName(const QString& version);  // "Corvel Helper <version>"
    static inline const QString kInstallerApplicationName = QStringLiteral("Double-click to Install Corvel Helper.app");
    static inline const QString kVolumePrefix = QStringLiteral("Corvel Helper");

    // ---- Texts ----
    static QString sizeMismatchText(qint64 expected, qint64 actual);
    static QString invalidServerResponseText();
    static QString checksumMismatchText();
    static QString invalidVersionText();
    static QString volumeDidNotAppearText();
    static QString unsafePackageText();

    // ---- Where the opened packages live ----
    // $XDG_RUNTIME_DIR/corvel/helper-installer (0700).
    static QString privateFolderPath();
    // Its "volumes" folder: every entry is one helper installer volume.
    static QString volumesFolderPath();
    // Entries of the volumes folder whose name begins with "Corvel Helper".
    static QStringList helperInstallerVolumes();
    // Removes one volume (never through a link).
    static bool ejectVolume(const QString& volumePath);

    // ---- Seams ----
    // The save panel: the request's texts, and a reply with the chosen path
    // or nothing. The default is a QFileDialog without a parent.
    struct SavePanelRequest {
        QString title;
        QString message;
        QString prompt;
        QString proposedName;
        QString nameFilter;
        QString initialFolder;
    };
    using SavePanel = std::function<void(const SavePanelRequest&, std::function<void(std::optional<QString>)>)>;
    void setSavePanel(SavePanel panel) { m_savePanel = std::move(panel); }
    // Starts the unpacked installer; an error sentence when it cannot. The
    // default starts it detached in a session of its own with a scrubbed
    // environment.
    using InstallerLauncher = std::function<std::optional<QString>(const QString& applicationPath)>;
    void setInstallerLauncher(InstallerLauncher launcher) { m_launcher = std::move(launcher); }
    static std::optional<QString> launchDetached(const QString& applicationPath);
    // How long one look for the unpacked volume waits and how many looks.
    void setVolumePollingForTesting(int intervalMilliseconds, int looks)
    {
        m_pollInterval = intervalMilliseconds;
        m_pollLooks = looks;
    }

Q_SIGNALS:
    void changed();

private:
    struct Verified;
    void runDownload(HelperRelease release, QString destination);
    // The tail of every download run: its flags fall, its session goes.
    void finishRun();
    void runOpen();
    void pollForVolume(quint64 operation, int looks);
    void finishOpenWithError(const QString& message);
    void setStatus(std::optional<QString> status);
    void setError(std::optional<QString> error);

    double m_progress = 0;
    bool m_isDownloading = false;
    bool m_isVerifying = false;
    bool m_isOpening = false;
    bool m_isChoosingDestination = false;
    std::optional<QUrl> m_installerURL;
    bool m_hasOpenedInstaller = false;
    std::optional<QString> m_statusMessage;
    std::optional<QString> m_errorMessage;

    QPointer<CorvelHelperDownloadSession> m_session;
    // Generations of the download and open runs: a cancelled run sees its
    // number change and ends quietly.
    quint64 m_operation = 0;
    quint64 m_openOperation = 0;
    bool m_operationRunning = false;
    std::optional<QString> m_expectedInstallerVolumeName;
    // What the saved package was verified against, for every later opening.
    QString m_expectedSha256;
    qint64 m_expectedSize = 0;

    SavePanel m_savePanel;
    InstallerLauncher m_launcher;
    int m_pollInterval = 250;
    int m_pollLooks = 120;
};
