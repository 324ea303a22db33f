#pragma once

#include <QDateTime>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>

#include <QCoro/QCoroTask>
#include <tl/expected.hpp>

#include "CorvelError.h"
#include "CorvelPackageNameList.h"

// The package index's project names for the package search: loaded once
// (memory, then the names file, then the legacy HTML cache, then the index's
// simple page), normalised and sorted, cached in
// <cache>/Corvel/PyPI/package-names-v1.txt and refreshed in the background
// when that file is older than seven days. Files, the download and its
// parse run on the index's own thread; at most one download runs at a time,
// and callers that arrive meanwhile wait for it.
class CorvelPyPIPackageIndex {
public:
    using Names = CorvelPackageNameList;
    using Result = tl::expected<Names, CorvelError>;

    // The process's index, made on first use.
    static CorvelPyPIPackageIndex& shared();
    // Makes the shared index the helper client's package-name index.
    static void install();

    // An index on other files (tests, benchmarks).
    CorvelPyPIPackageIndex(QString namesFilePath, QString legacyIndexFilePath);
    ~CorvelPyPIPackageIndex();
    CorvelPyPIPackageIndex(const CorvelPyPIPackageIndex&) = delete;
    CorvelPyPIPackageIndex& operator=(const CorvelPyPIPackageIndex&) = delete;

    // Await from a thread with an event loop.
    QCoro::Task<Result> packageNames();

    const QString& namesFilePath() const { return m_namesFilePath; }
    const QString& legacyIndexFilePath() const { return m_legacyIndexFilePath; }
    static QString defaultNamesFilePath();
    static QString defaultLegacyIndexFilePath();

    // Downloads of the simple page started so far, and whether one runs (tests).
    int downloadCount() const;
    bool isDownloading() const;

    // At most `limit` names beginning with the trimmed, normalised query.
    static QStringList namesMatching(const QString& query, const Names& names, int limit);
    static Names parseNameList(const QByteArray& text);
    // The anchor texts of a simple page, normalised, sorted, without duplicates.
    static Names parseSimpleIndex(const QByteArray& html);
    static QString normalizedName(const QString& name);
    // Modified more than 604,800 s before `now`, or without a date.
    static bool isStale(const QString& path, const QDateTime& now);

    // "The PyPI package index is unavailable. Check the network connection and try again."
    static CorvelError unavailableError();
    static inline const QString kErrorDomain = QStringLiteral("CorvelPyPIPackageIndexError");
    static constexpr qint64 kStaleSeconds = 604800;
    // A simple page larger than this is not read.
    static constexpr qint64 kPageLimitBytes = 256LL * 1000 * 1000;

private:
    class Actor;
    friend class Actor;
    // The loaded list, published by the actor: once there, callers take it
    // without a trip to the index's thread.
    std::optional<Names> loadedNames() const;
    void publish(const Names& names);

    mutable QMutex m_loadedLock;
    std::optional<Names> m_loaded;
    QString m_namesFilePath;
    QString m_legacyIndexFilePath;
    QThread m_thread;
    Actor* m_actor = nullptr;
};
