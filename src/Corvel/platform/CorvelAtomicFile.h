#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <tl/expected.hpp>

#include <functional>
#include <optional>

#include "CorvelError.h"

// Replaces a file in one step: the bytes go to a temporary file beside it,
// which is renamed over the file once every write, the sync to disk and the
// close have succeeded. Any failure removes the temporary file and leaves
// the old file exactly as it was; the error names the system's reason ("No
// space left on device"). (QSaveFile buffers its writes and, on a full disk,
// renames an empty file over the old one and reports success.)
//
// A symbolic link is followed: the file it names is replaced, the link
// stays. A file that exists keeps its permissions; a new one gets the
// umask's, or 0600 with `Mode::privateFile` (the temporary file is 0600 from
// its creation, so a private file is never readable by others).
class CorvelAtomicFile {
public:
    enum class Mode { keepPermissions, privateFile };

    explicit CorvelAtomicFile(QString path, Mode mode = Mode::keepPermissions);
    ~CorvelAtomicFile();  // an uncommitted file is cancelled
    CorvelAtomicFile(const CorvelAtomicFile&) = delete;
    CorvelAtomicFile& operator=(const CorvelAtomicFile&) = delete;

    bool open();
    // All of `bytes` or a failure; nothing more is written after a failure.
    bool write(QByteArrayView bytes);
    // Syncs the bytes to disk and closes the temporary file, so that a
    // later commit() only renames it (several files can then be replaced
    // together once all are written).
    bool sync();
    // sync() when not done, then the rename; false (old file kept) after
    // any failure.
    bool commit();
    void cancel();

    // The errno of the first failure, 0 when none.
    int systemError() const { return m_error; }
    // The failure as views show it: the file error with the system's reason.
    CorvelError error() const;
    QString errorString() const;

    // The whole replacement in one call.
    static tl::expected<void, CorvelError> replace(const QString& path, QByteArrayView bytes,
                                                   Mode mode = Mode::keepPermissions);

    // Tests make writes fail without filling a disk: called before each
    // write() of a file, with the path being replaced and the bytes already
    // written; a non-zero errno fails that write. Empty: no faults.
    using WriteFault = std::function<int(const QString& path, qint64 offset)>;
    static void setWriteFaultForTesting(WriteFault fault);

private:
    bool fail(int error);

    QString m_path;
    QString m_target;  // the file a link names, else `m_path`
    QByteArray m_temporary;
    Mode m_mode;
    int m_fd = -1;
    qint64 m_written = 0;
    int m_error = 0;
    bool m_synced = false;
    bool m_committed = false;
};
