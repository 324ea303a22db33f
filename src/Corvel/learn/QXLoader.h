#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

// One chapter file of the guide book.
class QXChapter {
public:
    // Never fails: a file that is no chapter gives an empty `content`.
    explicit QXChapter(const QUrl& url);

    qint64 index = 0;
    QString content;
    QString title;
    // The distinct words, lower-cased and in NFC, sorted by code unit so a
    // prefix is found by binary search.
    QStringList lowercased_words;
    QUrl url;

    // The chapter index a file name gives: the name without its last
    // extension, every "Chapter" removed, a whole signed 64-bit decimal.
    static std::optional<qint64> indexFromFileName(const QString& fileName);
    // The first line with non-alphanumerics, then white space, trimmed.
    static QString titleFromContent(const QString& content);
    static QStringList words(const QString& content);
    // Lower-cased query tokens in NFC, split at characters that are neither
    // alphabetic nor numeric.
    static QStringList queryTokens(const QString& text);
    // Whether every token begins some word, ending on a grapheme boundary.
    bool matches(const QStringList& tokens) const;

    bool operator==(const QXChapter& other) const { return index == other.index; }
};

using QXChapterRef = std::shared_ptr<const QXChapter>;

// The guide book, read once: its chapters, the search text and the chapters
// that match it. Main thread only.
class QXLoader : public QObject {
    Q_OBJECT
public:
    // The book of the bundle's "Guide" folder, read on first use.
    static QXLoader& shared();
    // A book read from `folder` (tests, benchmarks); none gives an empty book.
    explicit QXLoader(const std::optional<QString>& folder, QObject* parent = nullptr);

    const QString& search() const { return m_search; }
    // Stores and publishes the text, then filters; also for an equal text.
    void setSearch(const QString& text);
    const QList<QXChapterRef>& chapters() const { return m_chapters; }
    const QList<QXChapterRef>& loaded_chapters() const { return m_loaded; }
    void filter_chapters(const std::optional<QString>& text);

Q_SIGNALS:
    void searchChanged(const QString& search);
    void chaptersChanged();

private:
    QString m_search;
    QList<QXChapterRef> m_chapters;
    QList<QXChapterRef> m_loaded;
};
