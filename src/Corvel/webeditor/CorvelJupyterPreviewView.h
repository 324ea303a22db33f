#pragma once

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <tl/expected.hpp>

#include <optional>

#include "CorvelError.h"
#include "CorvelInk.h"
#include "CorvelNativeSyntaxRole.h"

struct CorvelNativeTheme;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

class QThreadPool;

// The threads that read and decode previewed files: their own, so reads
// never wait behind the workspace's long jobs on the global pool.
QThreadPool& corvelPreviewReadPool();

// ---- the notebook records (read-only) -------------------------------------

struct CorvelNotebookSource {
    QString text;  // a string, or an array of strings joined with nothing
    bool operator==(const CorvelNotebookSource&) const = default;
};

struct CorvelNotebookOutput {
    QString outputType;
    std::optional<QString> name;
    std::optional<CorvelNotebookSource> text;
    std::optional<QMap<QString, CorvelNotebookSource>> data;
    std::optional<QString> errorName;
    std::optional<QString> errorValue;
    std::optional<QStringList> traceback;
    bool operator==(const CorvelNotebookOutput&) const = default;
};

struct CorvelNotebookCell {
    QString cellType;
    CorvelNotebookSource source;
    std::optional<qint64> executionCount;
    std::optional<QList<CorvelNotebookOutput>> outputs;
    bool operator==(const CorvelNotebookCell&) const = default;
};

struct CorvelNotebookDocument {
    QList<CorvelNotebookCell> cells;
    qint64 notebookFormat = 0;
    bool operator==(const CorvelNotebookDocument&) const = default;

    // The whole document, or the first thing wrong with it.
    static tl::expected<CorvelNotebookDocument, CorvelError> decode(const QByteArray& json);
};

namespace CorvelNotebookLoadError {
inline const QString domain = QStringLiteral("CorvelNotebookLoadError");
inline const QString tooLargeDescription = QStringLiteral("Notebook preview is limited to files of 20 MB or less.");
CorvelError tooLarge();
}  // namespace CorvelNotebookLoadError

// A code cell's text as shown, coloured: runs of one colour, in order, that
// cover the whole text.
struct CorvelHighlightedCode {
    struct Run {
        int start = 0;
        int length = 0;
        QColor colour;
        bool operator==(const Run&) const = default;
    };
    QString text;
    QList<Run> runs;
    bool operator==(const CorvelHighlightedCode&) const = default;
};

// Coloured code and decoded images of a notebook view, kept until its next load.
class CorvelNotebookRenderCache {
public:
    QHash<QString, CorvelHighlightedCode> highlightedPython;  // by code key
    QHash<QString, QImage> images;              // by image key
    int highlightRuns = 0;                      // how often code was coloured
    int imageDecodes = 0;                       // how often an image was decoded

    void clear()
    {
        highlightedPython.clear();
        images.clear();
    }
};

// The read-only preview of a Jupyter notebook: loading, failure or the
// cells as cards; reloads when the file's modification date changes (checked
// once a second). The file is read and decoded on a worker thread.
class CorvelJupyterPreviewView : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kSizeLimit = 20LL * 1024 * 1024;
    // Images are drawn at most this large (points), so they are decoded no larger.
    static constexpr int kImageWidth = 760;
    static constexpr int kImageHeight = 560;
    // Images whose header names more pixels than this are not decoded.
    static constexpr qint64 kMaximumImagePixels = 50LL * 1000 * 1000;

    CorvelJupyterPreviewView(const CorvelInk& ink, QWidget* parent = nullptr);

    void setFileURL(const std::optional<QUrl>& url);
    const std::optional<QUrl>& fileURL() const { return m_fileURL; }

    // The loader: regular files only, at most the limit (+1 byte read to tell).
    static tl::expected<CorvelNotebookDocument, CorvelError> loadNotebook(const QUrl& url);

    const std::optional<CorvelNotebookDocument>& document() const { return m_document; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    CorvelNotebookRenderCache& renderCache() { return m_cache; }
    void setDark(bool dark) { m_dark = dark; }
    bool isDark() const { return m_dark; }
    QWidget* currentState() const;

    // A copy (its parts are shared): the cache is emptied at the next load.
    CorvelHighlightedCode highlightedCode(const QString& source, int cellIndex);
    static QColor syntaxColor(CorvelNativeSyntaxRole role, const std::optional<CorvelNativeTheme>& theme);
    std::optional<QImage> decodedImage(const CorvelNotebookOutput& output, const QString& key, qreal pixelRatio = 1.0);
    // The text an output shows, if any.
    static std::optional<QString> outputText(const CorvelNotebookOutput& output);
    static QString codeCellHeaderText(const std::optional<qint64>& executionCount);

Q_SIGNALS:
    // A load attempt ended (and its result is on screen).
    void loaded();

private:
    void reload();
    void checkModificationDate();
    void showState();
    QWidget* makeCard(const CorvelNotebookCell& cell, int index);
    QWidget* makeHeader(qint64 notebookFormat);

    CorvelInk m_ink;
    std::optional<QUrl> m_fileURL;
    std::optional<CorvelNotebookDocument> m_document;
    std::optional<QString> m_errorMessage;
    CorvelNotebookRenderCache m_cache;
    std::optional<QDateTime> m_lastSeenDate;
    int m_loadGeneration = 0;
    bool m_dark = true;
    QTimer m_watch;
    QStackedWidget* m_states = nullptr;
    QWidget* m_loading = nullptr;
    QWidget* m_error = nullptr;
    QLabel* m_errorLabel = nullptr;
    QScrollArea* m_scroll = nullptr;
};
