/*
 * Recovers what is readable from damaged JSON, keeps the damaged original under a new name and
 * reports that copy. salvageObject() tries the whole text first, then the cut points that scan()
 * collected, latest first. setAside() renames a file while keepAside() writes bytes it is given,
 * and both end in tell(). Notices wait in one mutex-guarded list until a presenter and an
 * application exist, then deliver() hands them over in a batch from the event loop.
 */
#include "CorvelDamagedFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMutex>
#include <QSaveFile>
#include <QUuid>

#include <vector>

namespace {

// A place where the text read so far, closed with `closers`, is a whole
// document of every complete member.
struct CutPoint {
    // Number of leading bytes to keep. For `{"a":1,"b":[2,3` the last point has end 13 and closers
    // `]}`, which gives `{"a":1,"b":[2]}`; the 3 is dropped because more digits may have followed.
    qsizetype end = 0;
    QByteArray closers;
};

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Walks the bytes as JSON and notes every cut point until the text ends or
// stops being JSON; true when it was one whole object.
bool scan(const QByteArray& bytes, std::vector<CutPoint>& points)
{
    // `key` and `value` follow a comma or colon and do not accept a closing bracket, so a trailing
    // comma as in `{"a":1,}` stops the walk. The `OrEnd` forms apply right after an opening
    // bracket, where an empty container is valid.
    enum class Expect { value, keyOrEnd, key, colon, commaOrEnd, valueOrEnd };
    QByteArray stack;  // '{' and '['
    Expect expect = Expect::value;
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    const auto closers = [&] {
        QByteArray out;
        // The innermost container closes first, so the stack is read from its end: `{[` gives
        // `]}`.
        for (qsizetype k = stack.size() - 1; k >= 0; --k)
            out.append(stack.at(k) == '{' ? '}' : ']');
        return out;
    };
    // A value has ended: its container may be cut after it.
    const auto valueDone = [&] {
        expect = Expect::commaOrEnd;
        points.push_back({i, closers()});
    };
    const auto skipString = [&]() -> bool {
        ++i;  // the opening quote
        while (i < size) {
            const char c = bytes.at(i);
            if (c == '\\') {
                // Skips the escaped character too, so `\"` does not end the string. This may step
                // past the end of the text; the loop then stops and the string counts as
                // unfinished.
                i += 2;
                continue;
            }
            if (static_cast<unsigned char>(c) < 0x20)
                return false;
            ++i;
            if (c == '"')
                return true;
        }
        return false;
    };
    while (true) {
        while (i < size && isSpace(bytes.at(i)))
            ++i;
        if (i >= size)
            return false;
        const char c = bytes.at(i);
        if (stack.isEmpty() && expect == Expect::commaOrEnd)
            return false;  // something after the whole document
        switch (expect) {
        case Expect::keyOrEnd:
        case Expect::key:
            if (c == '}' && expect == Expect::keyOrEnd)
                break;
            if (c != '"' || !skipString())
                return false;
            expect = Expect::colon;
            continue;
        case Expect::colon:
            if (c != ':')
                return false;
            ++i;
            expect = Expect::value;
            continue;
        case Expect::commaOrEnd:
            if (c == ',') {
                ++i;
                expect = stack.back() == '{' ? Expect::key : Expect::value;
                continue;
            }
            break;
        case Expect::value:
        case Expect::valueOrEnd:
            break;
        }
        if (c == '}' || c == ']') {
            const bool allowed = expect == Expect::commaOrEnd || (c == '}' && expect == Expect::keyOrEnd) ||
                                 (c == ']' && expect == Expect::valueOrEnd);
            if (!allowed || stack.isEmpty() || stack.back() != (c == '}' ? '{' : '['))
                return false;
            stack.chop(1);
            ++i;
            if (stack.isEmpty()) {
                // Only white space may follow the outermost bracket. With other trailing bytes the
                // result is false, but the points noted inside the object remain usable.
                while (i < size && isSpace(bytes.at(i)))
                    ++i;
                return i == size;
            }
            valueDone();
            continue;
        }
        if (expect == Expect::commaOrEnd)
            return false;
        if (stack.isEmpty() && c != '{')
            return false;  // only an object is a document of ours
        if (c == '{' || c == '[') {
            stack.append(c);
            ++i;
            expect = c == '{' ? Expect::keyOrEnd : Expect::valueOrEnd;
            // A container can be cut as soon as it opens, so `{"a":[` can still become `{"a":[]}`.
            points.push_back({i, closers()});
            continue;
        }
        if (c == '"') {
            if (!skipString())
                return false;
            valueDone();
            continue;
        }
        // A number or a literal ends where a delimiter follows; at the end of
        // the text it may have been cut short.
        const qsizetype start = i;
        while (i < size && !isSpace(bytes.at(i)) && bytes.at(i) != ',' && bytes.at(i) != '}' && bytes.at(i) != ']')
            ++i;
        if (i >= size || i == start)
            return false;
        const QByteArray word = bytes.mid(start, i - start);
        bool number = false;
        word.toDouble(&number);
        if (!number && word != "true" && word != "false" && word != "null")
            return false;
        valueDone();
    }
}

struct Notices {
    QMutex lock;
    QList<CorvelDamagedFile::Notice> pending;
    std::function<void(const QList<CorvelDamagedFile::Notice>&)> presenter;
    // True while a queued deliver() has not yet run, so a burst of notices shares one call.
    bool delivery = false;
};

Notices& notices()
{
    // Allocated once and not deleted, so it stays usable for threads and static destructors that
    // run late in shutdown.
    static auto* all = new Notices;
    return *all;
}

// On the main thread: every notice waiting, to the presenter at once.
void deliver()
{
    Notices& all = notices();
    QList<CorvelDamagedFile::Notice> batch;
    std::function<void(const QList<CorvelDamagedFile::Notice>&)> presenter;
    {
        QMutexLocker locker(&all.lock);
        // Cleared even when there is no presenter, otherwise a presenter set later could not
        // schedule another delivery.
        all.delivery = false;
        if (!all.presenter)
            return;
        batch.swap(all.pending);
        presenter = all.presenter;
    }
    // Called after the lock is released, so a presenter may itself set a file aside or replace the
    // presenter without a deadlock.
    if (!batch.isEmpty())
        presenter(batch);
}

// Called with the lock held.
void scheduleDelivery(Notices& all)
{
    QCoreApplication* application = QCoreApplication::instance();
    // When nothing can be scheduled the notice stays in `pending`; the next tell() or
    // setPresenter() tries again.
    if (!all.presenter || all.delivery || !application)
        return;
    all.delivery = true;
    // Queued to the application object, so deliver() runs on that object's thread whichever thread
    // reported the file.
    QMetaObject::invokeMethod(application, deliver, Qt::QueuedConnection);
}

void tell(const QString& file, const QString& copy)
{
    Notices& all = notices();
    QMutexLocker locker(&all.lock);
    all.pending.append({file, copy});
    scheduleDelivery(all);
}

}  // namespace

std::optional<QJsonObject> CorvelDamagedFile::salvageObject(const QByteArray& bytes, bool* damaged)
{
    QJsonParseError error{};
    const QJsonDocument whole = QJsonDocument::fromJson(bytes, &error);
    if (error.error == QJsonParseError::NoError) {
        // Valid JSON that is not an object, such as an array, also counts as damaged and yields no
        // value.
        if (damaged)
            *damaged = !whole.isObject();
        if (whole.isObject())
            return whole.object();
        return std::nullopt;
    }
    if (damaged)
        *damaged = true;
    std::vector<CutPoint> points;
    // The return value is not needed, since the points are filled in even when the walk stops
    // early. Text whose first non-space byte is not `{` leaves none, and the result is then empty.
    scan(bytes, points);
    // The latest cut first; the walk does not check escapes or number forms,
    // so a cut the parser refuses gives way to the one before it.
    for (auto point = points.rbegin(); point != points.rend(); ++point) {
        const QJsonDocument cut = QJsonDocument::fromJson(bytes.left(point->end) + point->closers, &error);
        if (error.error == QJsonParseError::NoError && cut.isObject())
            return cut.object();
    }
    return std::nullopt;
}

QString CorvelDamagedFile::asideName(const QString& path)
{
    const QFileInfo info(path);
    // `settings.json` becomes `settings.corrupt-<UUID>.json`, and a name without a suffix gets
    // `json`. The fresh UUID keeps repeated copies of one file apart.
    const QString suffix = info.suffix().isEmpty() ? QStringLiteral("json") : info.suffix();
    return info.completeBaseName() + QStringLiteral(".corrupt-") +
           QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + u'.' + suffix;
}

std::optional<QString> CorvelDamagedFile::setAside(const QString& path)
{
    const QFileInfo info(path);
    const QString aside = info.dir().filePath(asideName(path));
    // The new name is in the same directory. On failure no notice is sent, so a notice always
    // names a copy that was made.
    if (!QFile::rename(path, aside))
        return std::nullopt;
    QFile::setPermissions(aside, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    tell(info.absoluteFilePath(), aside);
    return aside;
}

std::optional<QString> CorvelDamagedFile::keepAside(const QString& nameLike, const QByteArray& bytes)
{
    const QFileInfo info(nameLike);
    const QString aside = info.dir().filePath(asideName(nameLike));
    QDir().mkpath(info.absolutePath());
    QSaveFile file(aside);
    if (!file.open(QIODevice::WriteOnly))
        return std::nullopt;
    // Permissions are narrowed to the owner before any content is written to the copy.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(bytes) != bytes.size() || !file.commit())
        return std::nullopt;
    tell(info.absoluteFilePath(), aside);
    return aside;
}

// Notices gathered before the first presenter was set are delivered to it from the event loop, not
// during this call. An empty function holds later notices back until another presenter is set.
void CorvelDamagedFile::setPresenter(std::function<void(const QList<Notice>&)> presenter)
{
    Notices& all = notices();
    QMutexLocker locker(&all.lock);
    all.presenter = std::move(presenter);
    if (!all.pending.isEmpty())
        scheduleDelivery(all);
}
