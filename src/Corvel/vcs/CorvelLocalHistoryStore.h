#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>
#include <tl/expected.hpp>

#include <memory>
#include <optional>

#include "CorvelError.h"
#include "CorvelLocalHistorySnapshot.h"

// Earlier texts of a project's files, kept in the application's own storage
// independently of version control: per file a manifest of at most 50
// versions and one file per distinct text, named by its SHA-256. Texts above
// 2 MiB are not kept; the whole history is trimmed by age (90 days) and size
// (100 MiB) on a store's first record and every 20th after it.
//
// Every project window has its own store, and all of them share one folder:
// their operations run one at a time on one worker thread for the whole
// process, so no two ever overlap on disk. Results come back on the awaiting
// thread. Errors are the file system's, as CorvelError file errors.
class CorvelLocalHistoryStore {
public:
    static constexpr int maximumSnapshotsPerFile = 50;
    static constexpr qint64 maximumSnapshotBytes = 2097152;
    static constexpr qint64 maximumHistoryBytes = 104857600;
    static constexpr qint64 maximumSnapshotAge = 7776000;  // seconds
    static constexpr int pruningInterval = 20;

    // Without `rootURL`, the history lives in Application Support under
    // "RuvuziRedo/LocalHistory".
    explicit CorvelLocalHistoryStore(std::optional<QUrl> rootURL = std::nullopt);
    ~CorvelLocalHistoryStore();
    CorvelLocalHistoryStore(const CorvelLocalHistoryStore&) = delete;
    CorvelLocalHistoryStore& operator=(const CorvelLocalHistoryStore&) = delete;

    const std::optional<QUrl>& rootURL() const { return m_rootURL; }
    // Records left before the next whole-history trim.
    int recordsUntilPrune() const;

    // Keeps `text` as the newest version of the file (nothing for a text
    // above maximumSnapshotBytes, without an error).
    QCoro::Task<tl::expected<void, CorvelError>> record(QString text, QUrl fileURL, QUrl projectURL);
    // The file's versions, most recent first, without their content.
    QCoro::Task<tl::expected<QList<CorvelLocalHistorySnapshot>, CorvelError>> snapshots(QUrl fileURL, QUrl projectURL);

    // The file's history folder (touches no file); none when there is no
    // Application Support folder.
    std::optional<QUrl> historyDirectory(const QUrl& fileURL, const QUrl& projectURL) const;
    std::optional<QString> rootDirectory() const;

    // The file's path after the project's, or its whole path when it lies outside.
    static QString localHistoryRelativePath(const QUrl& fileURL, const QUrl& projectURL);
    // A SHA-256 digest's bytes as two-digit lower-case hexadecimal strings.
    static QStringList hexByteStrings(const QByteArray& digest);
    // The hexadecimal SHA-256 of `bytes`: the name of every folder and version file.
    static QString sha256Hex(const QByteArray& bytes);

    // A file's manifest as the store reads and writes it: the file's
    // relative path and its versions (without content), in the stored order.
    struct Index {
        QString relativePath;
        QList<CorvelLocalHistorySnapshot> snapshots;
        bool operator==(const Index&) const = default;
    };
    // None when the bytes are not a manifest (a version whose hash is not
    // 64 hexadecimal digits or whose date is not whole seconds in UTC included).
    static std::optional<Index> decodeIndex(const QByteArray& bytes);
    static QByteArray encodeIndex(const Index& index);

    struct State;

private:
    std::optional<QUrl> m_rootURL;
    std::shared_ptr<State> m_state;
};
