#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// One saved version of a file as Local History hands it out. The store never
// fills `content`; the workspace does once it has read the version's file.
struct CorvelLocalHistorySnapshot {
    QString contentHash;
    QDateTime savedAt;
    std::optional<QString> content;

    const QString& id() const { return contentHash; }
    bool operator==(const CorvelLocalHistorySnapshot&) const = default;
};
