#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cstring>
#include <memory>
#include <optional>

// The package index's project names as the package search holds them: the
// UTF-8 bytes of all names in one block and where each begins and ends.
// Several hundred thousand names cost two allocations, not one each, so a
// names file is ready to search a few milliseconds after it is read.
class CorvelPackageNameList {
public:
    CorvelPackageNameList() = default;

    // The names as given (tests, the simple page's parse).
    static CorvelPackageNameList fromNames(const QStringList& names);
    // A names file: split at every line break (LF, CR, CR LF, VT, FF, NEL,
    // LS, PS), empty pieces dropped, the rest kept as it is. Nothing when
    // the bytes are not UTF-8.
    static std::optional<CorvelPackageNameList> fromLines(QByteArray text);

    // A names file read through a mapping of it (no copy, its pages mapped
    // at once): nothing when it is not a regular file of at most
    // `limitBytes`, cannot be read, or is not UTF-8.
    static std::optional<CorvelPackageNameList> fromFile(const QString& path, qint64 limitBytes);

    qsizetype size() const { return m_starts.size(); }
    bool isEmpty() const { return m_starts.isEmpty(); }
    // Each name ends at the next line feed, or where the next begins.
    QByteArrayView at(qsizetype index) const
    {
        const char* start = m_bytes.constData() + m_starts.at(index);
        const qsizetype limit =
            (index + 1 < m_starts.size() ? qsizetype(m_starts.at(index + 1)) : m_bytes.size()) - m_starts.at(index);
        const void* end = std::memchr(start, '\n', size_t(limit));
        return QByteArrayView(start, end ? static_cast<const char*>(end) - start : limit);
    }
    QString name(qsizetype index) const { return QString::fromUtf8(at(index)); }
    QStringList toStringList() const;
    // One name a line, each line ended by a line feed.
    QByteArray toFileText() const;

    bool operator==(const CorvelPackageNameList& other) const { return toStringList() == other.toStringList(); }

private:
    // Bytes holding only ASCII and line feeds, split at `starts`.
    static CorvelPackageNameList fromPlainLines(QByteArray bytes, QList<quint32> starts,
                                                std::shared_ptr<const void> owner);

    QByteArray m_bytes;  // may be raw data of the mapping `m_owner` keeps
    std::shared_ptr<const void> m_owner;
    QList<quint32> m_starts;  // files are bounded far below 4 GB
};
