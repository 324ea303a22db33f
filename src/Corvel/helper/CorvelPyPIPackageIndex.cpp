/*
 * Serves the package index's project names from memory, a names file, a legacy HTML page or a
 * download, tried in that order, and finds those beginning with a query. The work runs in an Actor
 * on a thread of its own. packageNames() answers from the published list if there is one;
 * otherwise it queues Actor::load and awaits its promise. The Actor publishes each list it obtains
 * under m_loadedLock, so later calls skip the thread. Apart from its two atomics the Actor's state
 * has no lock, so code touching it must run on that thread.
 */
#include "CorvelPyPIPackageIndex.h"

#include "CorvelAtomicFile.h"
#include "CorvelExternalHelperClient.h"
#include "CorvelPackageIndexNetwork.h"
#include "CorvelStandardPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPromise>
#include <QStandardPaths>
#include <QStringDecoder>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <atomic>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

using Index = CorvelPyPIPackageIndex;
using Promise = QPromise<Index::Result>;

// The bytes of a regular file no larger than the page limit; nothing for
// anything else (a FIFO would never end, a huge file is not a cache).
std::optional<QByteArray> readCacheFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > Index::kPageLimitBytes) {
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // One byte more than the limit is asked for, so a file that grew after the size check is
    // noticed and refused, not silently cut.
    QByteArray bytes = file.read(Index::kPageLimitBytes + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > Index::kPageLimitBytes) {
        return std::nullopt;
    }
    return bytes;
}

bool isUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() returns a lazy proxy; only the conversion to QString runs the decoder, so
    // hasError() means nothing without this otherwise unused variable.
    const QString text = decoder.decode(bytes);
    Q_UNUSED(text)
    return !decoder.hasError();
}

}  // namespace

// The index's state, touched only on its thread.
class CorvelPyPIPackageIndex::Actor : public QObject {
public:
    Actor(CorvelPyPIPackageIndex& index, QString namesFilePath, QString legacyIndexFilePath)
        : m_index(index)
        , m_namesFilePath(std::move(namesFilePath))
        , m_legacyIndexFilePath(std::move(legacyIndexFilePath))
    {
    }

    // Callers still waiting for a download get `unavailable`, so none stays suspended when the
    // index goes away.
    ~Actor() override
    {
        for (const auto& promise : std::as_const(m_waiting)) {
            promise->addResult(tl::unexpected(unavailableError()));
            promise->finish();
        }
    }

    void load(const std::shared_ptr<Promise>& promise, const std::optional<QUrl>& simplePage)
    {
        // Several loads can be queued before the first one finishes; the later ones find its list
        // here and read nothing again.
        if (m_names) {
            answer(*promise, *m_names);
            return;
        }
        if (const auto read = CorvelPackageNameList::fromFile(m_namesFilePath, kPageLimitBytes)) {
            const Names& names = *read;
            if (!names.isEmpty()) {
                setNames(names);
                // An old list is still served at once. The refresh runs behind it with nobody
                // waiting, so if it fails the error goes nowhere and the old names stay in use.
                refreshIfStale(simplePage);
                answer(*promise, names);
                return;
            }
        }
        if (const auto html = readCacheFile(m_legacyIndexFilePath); html && isUtf8(*html)) {
            Names names = parseSimpleIndex(*html);
            if (!names.isEmpty()) {
                setNames(names);
                const auto saved = save(names);
                Q_UNUSED(saved)  // the list serves even when the cache cannot be written
                refreshIfStale(simplePage);
                answer(*promise, names);
                return;
            }
        }
        // The promise must be in the list before download() runs: without a page URL, download()
        // answers the waiting callers immediately.
        m_waiting.append(promise);
        download(simplePage);
    }

    // Atomic because downloadCount() and isDownloading() read these from other threads while the
    // Actor writes them.
    std::atomic<int> downloads{0};
    std::atomic<bool> downloading{false};

private:
    static void answer(Promise& promise, Result result)
    {
        promise.addResult(std::move(result));
        promise.finish();
    }

    void refreshIfStale(const std::optional<QUrl>& simplePage)
    {
        if (!m_download && isStale(m_namesFilePath, QDateTime::currentDateTimeUtc())) {
            download(simplePage);
        }
    }

    // One download at a time: a caller arriving meanwhile waits for it.
    void download(const std::optional<QUrl>& simplePage)
    {
        if (m_download) {
            return;
        }
        if (!simplePage) {
            finishWaiting(tl::unexpected(unavailableError()));
            return;
        }
        if (!m_network) {
            m_network = new QNetworkAccessManager(this);
        }
        QNetworkRequest request = CorvelPackageIndexNetwork::makeRequest(*simplePage);
        request.setRawHeader("Accept", "text/html");
        // The names file is the only cache wanted here, so the network layer neither answers from
        // a cache of its own nor stores the page.
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        m_overflow = false;
        m_download = m_network->get(request);
        downloads.fetch_add(1);
        downloading.store(true);
        QNetworkReply* reply = m_download;
        // A page announced or grown past the limit is not read on.
        const auto overflow = [this, reply] {
            // Set before abort(), which can emit finished() during the call; finishDownload() must
            // already see the flag.
            m_overflow = true;
            reply->abort();
        };
        // Refuses a page by its announced length before the body arrives. A missing header reads
        // as 0 and passes, which leaves the check to the progress signal below.
        connect(reply, &QNetworkReply::metaDataChanged, this, [reply, overflow] {
            if (reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > kPageLimitBytes) {
                overflow();
            }
        });
        connect(reply, &QNetworkReply::downloadProgress, this, [overflow](qint64 received, qint64 total) {
            // `total` is -1 when the length is unknown, so then only the bytes received count.
            if (received > kPageLimitBytes || total > kPageLimitBytes) {
                overflow();
            }
        });
        connect(reply, &QNetworkReply::finished, this, [this, reply] { finishDownload(reply); });
    }

    void finishDownload(QNetworkReply* reply)
    {
        // The reply is still emitting its signal, so it is deleted later from the event loop.
        // Clearing m_download lets the next download start.
        reply->deleteLater();
        m_download = nullptr;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        Result outcome = tl::unexpected(unavailableError());
        // Tested before the reply's error: an overflow abort reads as cancelled, which
        // replyError() would report as a time-out. A 404, which sets both a status and an error,
        // also ends as `unavailable` here.
        if (m_overflow || (status.isValid() && status.toInt() != 200)) {
            // unavailable
        } else if (reply->error() != QNetworkReply::NoError) {
            outcome = tl::unexpected(CorvelPackageIndexNetwork::replyError(*reply));
        } else if (status.isValid()) {
            const QByteArray body = reply->readAll();
            // A page that is not UTF-8 or yields no names leaves the outcome `unavailable` and
            // does not touch the list already held.
            if (isUtf8(body)) {
                Names names = parseSimpleIndex(body);
                if (!names.isEmpty()) {
                    setNames(names);
                    const auto saved = save(names);
                    outcome = saved ? Result(names) : Result(tl::unexpected(saved.error()));
                }
            }
        }
        // Cleared before the answers go out, so a resumed caller no longer sees this download as
        // running.
        downloading.store(false);
        finishWaiting(outcome);
    }

    void finishWaiting(const Result& outcome)
    {
        // The list is emptied first, so no promise can be answered twice.
        const auto waiting = std::exchange(m_waiting, {});
        for (const auto& promise : waiting) {
            answer(*promise, outcome);
        }
    }

    tl::expected<void, CorvelError> save(const Names& names) const
    {
        const QString folder = QFileInfo(m_namesFilePath).absolutePath();
        if (!QDir().mkpath(folder)) {
            return tl::unexpected(CorvelError::fileError(CorvelError::FileWriteUnknown, folder));
        }
        return CorvelAtomicFile::replace(m_namesFilePath, names.toFileText());
    }

    // Keeps one copy for the Actor's lock-free use and one for callers behind the lock. Copying is
    // cheap: the bytes and offsets are shared, and a mapped file stays mapped until the last copy
    // is gone.
    void setNames(const Names& names)
    {
        m_names = names;
        m_index.publish(names);
    }

    CorvelPyPIPackageIndex& m_index;
    QString m_namesFilePath;
    QString m_legacyIndexFilePath;
    std::optional<Names> m_names;
    QNetworkAccessManager* m_network = nullptr;
    QNetworkReply* m_download = nullptr;
    bool m_overflow = false;
    QList<std::shared_ptr<Promise>> m_waiting;
};

CorvelPyPIPackageIndex::CorvelPyPIPackageIndex(QString namesFilePath, QString legacyIndexFilePath)
    : m_namesFilePath(std::move(namesFilePath)), m_legacyIndexFilePath(std::move(legacyIndexFilePath))
{
    m_thread.setObjectName(u"CorvelPyPIPackageIndex"_s);
    // Made without a parent, since an object with one cannot move to another thread.
    m_actor = new Actor(*this, m_namesFilePath, m_legacyIndexFilePath);
    m_actor->moveToThread(&m_thread);
    m_thread.start();
}

CorvelPyPIPackageIndex::~CorvelPyPIPackageIndex()
{
    // The actor and its network objects go on their own thread.
    QMetaObject::invokeMethod(m_actor, [actor = m_actor] { delete actor; }, Qt::BlockingQueuedConnection);
    // Only after the Actor is deleted: the blocking call above needs the thread's event loop still
    // running. For the same reason the destructor must not run on m_thread, where it would wait
    // for itself.
    m_thread.quit();
    m_thread.wait();
}

CorvelPyPIPackageIndex& CorvelPyPIPackageIndex::shared()
{
    static CorvelPyPIPackageIndex* index = [] {
        auto* made = new CorvelPyPIPackageIndex(defaultNamesFilePath(), defaultLegacyIndexFilePath());
        // Its thread ends with the application.
        qAddPostRoutine([] { delete &shared(); });
        return made;
    }();
    return *index;
}

void CorvelPyPIPackageIndex::install()
{
    // The lambda calls shared() when names are asked for, so installing does not itself create the
    // index or its thread.
    CorvelExternalHelperClient::shared().setPackageNameIndex(
        {[]() { return shared().packageNames(); }, &CorvelPyPIPackageIndex::namesMatching});
}

QString CorvelPyPIPackageIndex::defaultNamesFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
           + u"/Corvel/PyPI/package-names-v1.txt"_s;
}

QString CorvelPyPIPackageIndex::defaultLegacyIndexFilePath()
{
    return CorvelStandardPaths::applicationSupportDirectory() + u"/PyPI/pypi_index.html"_s;
}

int CorvelPyPIPackageIndex::downloadCount() const
{
    return m_actor->downloads.load();
}

bool CorvelPyPIPackageIndex::isDownloading() const
{
    return m_actor->downloading.load();
}

std::optional<CorvelPyPIPackageIndex::Names> CorvelPyPIPackageIndex::loadedNames() const
{
    const QMutexLocker locker(&m_loadedLock);
    return m_loaded;
}

void CorvelPyPIPackageIndex::publish(const Names& names)
{
    const QMutexLocker locker(&m_loadedLock);
    m_loaded = names;
}

QCoro::Task<CorvelPyPIPackageIndex::Result> CorvelPyPIPackageIndex::packageNames()
{
    if (std::optional<Names> names = loadedNames()) {
        co_return std::move(*names);
    }
    // QPromise can be moved but not copied; the shared pointer lets the queued call and the
    // Actor's waiting list hold the same one.
    auto promise = std::make_shared<Promise>();
    QFuture<Result> future = promise->future();
    promise->start();
    // The host setting is read here, on the caller's thread.
    const std::optional<QUrl> simplePage = CorvelExternalHelperClient::packageIndexURL(u"/simple/"_s);
    Actor* actor = m_actor;
    QMetaObject::invokeMethod(
        actor, [actor, promise = std::move(promise), simplePage] { actor->load(promise, simplePage); },
        Qt::QueuedConnection);
    co_await future;
    // If the Actor is deleted before the queued call runs, the call is dropped and its promise
    // destroyed unanswered, leaving a future without a result.
    if (future.resultCount() == 0) {
        co_return tl::unexpected(unavailableError());
    }
    co_return future.result();
}

CorvelError CorvelPyPIPackageIndex::unavailableError()
{
    return CorvelError(kErrorDomain, 0,
                       u"The PyPI package index is unavailable. Check the network connection and try again."_s);
}

// Lower-cases the name and turns each run of "-", "_" and "." into one "-": "Foo__Bar.-baz"
// becomes "foo-bar-baz". List and query both pass through here, so a change must suit names files
// already written.
QString CorvelPyPIPackageIndex::normalizedName(const QString& name)
{
    const QString lower = name.toLower();
    QString normalized;
    normalized.reserve(lower.size());
    bool inRun = false;
    for (const QChar c : lower) {
        if (c == u'-' || c == u'_' || c == u'.') {
            if (!inRun) {
                normalized.append(u'-');
            }
            inRun = true;
        } else {
            normalized.append(c);
            inRun = false;
        }
    }
    return normalized;
}

CorvelPyPIPackageIndex::Names CorvelPyPIPackageIndex::parseNameList(const QByteArray& text)
{
    // Text that is not UTF-8 gives an empty list, the same as text without names.
    return CorvelPackageNameList::fromLines(text).value_or(Names());
}

CorvelPyPIPackageIndex::Names CorvelPyPIPackageIndex::parseSimpleIndex(const QByteArray& html)
{
    QStringList names;
    names.reserve(850000);
    bool inOrder = true;
    qsizetype start = 0;
    while (start < html.size()) {
        qsizetype end = html.indexOf('\n', start);
        if (end < 0) {
            end = html.size();
        }
        // Reads at most one link per line: the text between the first quote followed by a closing
        // angle bracket and the next opening one. A line lacking either, such as a meta line with
        // nothing after it, is skipped.
        const QByteArrayView line(html.constData() + start, end - start);
        start = end + 1;
        const qsizetype tag = line.indexOf("\">");
        if (tag < 0) {
            continue;
        }
        const qsizetype close = line.indexOf('<', tag + 2);
        if (close < 0) {
            continue;
        }
        QString name = normalizedName(QString::fromUtf8(line.sliced(tag + 2, close - tag - 2)));
        if (name.isEmpty() || (!names.isEmpty() && name == names.last())) {
            continue;
        }
        // Equal neighbours are already dropped, so while this never fires the list is strictly
        // ascending and the sort can be skipped. For a, b, a the second "a" clears the flag, and
        // sorting then brings the duplicates together for removal.
        if (!names.isEmpty() && name < names.last()) {
            inOrder = false;
        }
        names.append(std::move(name));
    }
    if (!inOrder) {
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
    }
    return Names::fromNames(names);
}

QStringList CorvelPyPIPackageIndex::namesMatching(const QString& query, const Names& names, int limit)
{
    if (limit < 1) {
        return {};
    }
    const QByteArray prefix = normalizedName(query.trimmed()).toUtf8();
    if (prefix.isEmpty()) {
        return {};
    }
    const QByteArrayView wanted(prefix);
    // Finds the first name not below the prefix, which requires `names` to be sorted and
    // normalized. For flask, foo, foo-bar, foo-baz, zope and the query "Foo_B" (prefix "foo-b"),
    // middle 2 sets high to 2, middle 1 sets low to 2, and the search ends at "foo-bar".
    qsizetype low = 0;
    qsizetype high = names.size();
    while (low < high) {
        const qsizetype middle = low + (high - low) / 2;
        if (names.at(middle).compare(wanted) < 0) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    QStringList matches;
    // Names sharing a prefix are neighbours in sorted order, so the first one without it ends the
    // matches.
    for (qsizetype i = low; i < names.size() && matches.size() < limit && names.at(i).startsWith(wanted); ++i) {
        matches.append(names.name(i));
    }
    return matches;
}

bool CorvelPyPIPackageIndex::isStale(const QString& path, const QDateTime& now)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        return true;
    }
    const QDateTime modified = info.lastModified();
    if (!modified.isValid()) {
        return true;
    }
    // A file exactly kStaleSeconds old is still fresh, and so is one dated ahead of `now`, whose
    // difference is negative.
    return modified.msecsTo(now) > kStaleSeconds * 1000;
}
