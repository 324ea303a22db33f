#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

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

    qsizetype size() const { return m_starts.size(); }
    bool isEmpty() const { return m_starts.isEmpty(); }
    QByteArrayView at(qsizetype index) const
    {
        return QByteArrayView(m_bytes.constData() + m_starts.at(index), m_ends.at(index) - m_starts.at(index));
    }
    QString name(qsizetype index) const { return QString::fromUtf8(at(index)); }
    QStringList toStringList() const;
    // One name a line, each line ended by a line feed.
    QByteArray toFileText() const;

    bool operator==(const CorvelPackageNameList& other) const { return toStringList() == other.toStringList(); }

private:
    QByteArray m_bytes;
    QList<quint32> m_starts;  // files are bounded far below 4 GB
    QList<quint32> m_ends;
};
