#pragma once

#include <QHash>
#include <QString>
#include <QUrl>

#include <optional>

class CorvelEditorBuffer;

// Whether an editor buffer differs from the text last read from or written
// to disk, decided by content: typing a character and deleting it again
// leaves the buffer clean. Every URL is standardized ("." and ".." resolved)
// before it is stored or compared. Main thread only.
struct CorvelDocumentDirtyTracker {
    // Per standardized file URL, the text last loaded, saved or reloaded.
    QHash<QUrl, QString> persistedContents;

    // A buffer whose file was never loaded or saved through the tracker is
    // dirty; otherwise it is dirty when it is not canonically equivalent to
    // the stored text.
    bool isDirty(const QString& text, const QUrl& url) const;
    // The same verdict for an editor's buffer, which answers it without
    // handing out its whole text.
    bool isDirty(const CorvelEditorBuffer& buffer, const QUrl& url) const;
    void markPersisted(const QString& text, const QUrl& url);

    // A file URL without "." and ".." components or a trailing slash.
    static QUrl standardized(const QUrl& url);
    // Equal, or equal once both are in Unicode normalization form C.
    static bool isCanonicallyEqual(const QString& a, const QString& b);

    bool operator==(const CorvelDocumentDirtyTracker&) const = default;
};

// Taken when an asynchronous save starts, so that once the write has
// finished it can tell whether the buffer it wrote is still the one on screen.
struct CorvelDocumentSaveSnapshot {
    QUrl fileURL;
    int editGeneration = 0;

    // True when `fileURL` (the file selected now) is the same file and no
    // edit came in since the save started; never for an absent URL.
    bool matches(const std::optional<QUrl>& fileURL, int editGeneration) const;

    bool operator==(const CorvelDocumentSaveSnapshot&) const = default;
};
