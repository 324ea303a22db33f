#pragma once

#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QString>

#include <functional>
#include <optional>

// The system log of the process: every entry goes to stderr and into an
// in-process ring that the log store reads back (the support export).
// Each type can be switched off, as a platform log disables its debug type.
enum class CorvelLogType { Debug, Info, Default, Error, Fault };

struct CorvelLogStoreEntry {
    QDateTime date;
    CorvelLogType type = CorvelLogType::Default;
    QString composedMessage;

    bool operator==(const CorvelLogStoreEntry&) const = default;
};

class CorvelUnifiedLog {
public:
    static CorvelUnifiedLog& shared();

    bool isEnabled(CorvelLogType type) const;
    void setEnabled(CorvelLogType type, bool enabled);

    // Writes one composed entry. Nothing is written when the type is off.
    void write(CorvelLogType type, const QString& composedMessage);

    // Echo to stderr (on by default; CORVEL_LOG_STDERR=0 turns it off).
    void setEchoToStderr(bool echo);

    // The log store of this process: entries from `start` on (all when none),
    // oldest first, kept by `predicate` when one is given.
    QList<CorvelLogStoreEntry> entries(std::optional<QDateTime> start = std::nullopt,
                                       const std::function<bool(const CorvelLogStoreEntry&)>& predicate = {}) const;

    // Oldest entries are dropped beyond this many.
    static constexpr qsizetype kRingCapacity = 20000;

private:
    CorvelUnifiedLog();

    mutable QMutex m_mutex;
    QList<CorvelLogStoreEntry> m_ring;
    qsizetype m_head = 0;  // index of the oldest entry once the ring is full
    unsigned m_enabledMask = 0;
    bool m_echo = true;
};
