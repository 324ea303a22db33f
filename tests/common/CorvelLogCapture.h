#pragma once

// For tests that link KoUtilities: collects what reaches ALog's observer
// while the capture lives.
#include "KoLogger.h"

#include <QList>
#include <QStringList>

class CorvelLogCapture {
public:
    CorvelLogCapture()
    {
        ALog.setObserver([this](const KoLogEntry& entry) { m_entries.append(entry); });
    }
    ~CorvelLogCapture() { ALog.setObserver({}); }
    CorvelLogCapture(const CorvelLogCapture&) = delete;
    CorvelLogCapture& operator=(const CorvelLogCapture&) = delete;

    const QList<KoLogEntry>& entries() const { return m_entries; }

    QStringList messages(kolog_level level) const
    {
        QStringList out;
        for (const KoLogEntry& entry : m_entries) {
            if (entry.level == level) {
                out.append(entry.message);
            }
        }
        return out;
    }

    // The messages that hold any of `secrets`.
    QStringList messagesHolding(const QStringList& secrets) const
    {
        QStringList out;
        for (const KoLogEntry& entry : m_entries) {
            for (const QString& secret : secrets) {
                if (entry.message.contains(secret)) {
                    out.append(entry.message);
                    break;
                }
            }
        }
        return out;
    }

private:
    QList<KoLogEntry> m_entries;
};
