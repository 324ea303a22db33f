#include "CorvelUnifiedLog.h"

#include <cstdio>

namespace {

unsigned bit(CorvelLogType type)
{
    return 1u << static_cast<unsigned>(type);
}

const char* label(CorvelLogType type)
{
    switch (type) {
    case CorvelLogType::Debug: return "debug";
    case CorvelLogType::Info: return "info";
    case CorvelLogType::Default: return "default";
    case CorvelLogType::Error: return "error";
    case CorvelLogType::Fault: return "fault";
    }
    return "default";
}

}  // namespace

CorvelUnifiedLog& CorvelUnifiedLog::shared()
{
    static CorvelUnifiedLog* log = new CorvelUnifiedLog;
    return *log;
}

CorvelUnifiedLog::CorvelUnifiedLog()
{
    m_enabledMask = bit(CorvelLogType::Debug) | bit(CorvelLogType::Info) | bit(CorvelLogType::Default)
                    | bit(CorvelLogType::Error) | bit(CorvelLogType::Fault);
    m_echo = qEnvironmentVariable("CORVEL_LOG_STDERR") != QLatin1String("0");
    m_ring.reserve(1024);
}

bool CorvelUnifiedLog::isEnabled(CorvelLogType type) const
{
    QMutexLocker lock(&m_mutex);
    return (m_enabledMask & bit(type)) != 0;
}

void CorvelUnifiedLog::setEnabled(CorvelLogType type, bool enabled)
{
    QMutexLocker lock(&m_mutex);
    m_enabledMask = enabled ? (m_enabledMask | bit(type)) : (m_enabledMask & ~bit(type));
}

void CorvelUnifiedLog::setEchoToStderr(bool echo)
{
    QMutexLocker lock(&m_mutex);
    m_echo = echo;
}

void CorvelUnifiedLog::write(CorvelLogType type, const QString& composedMessage)
{
    CorvelLogStoreEntry entry{QDateTime::currentDateTime(), type, composedMessage};
    QMutexLocker lock(&m_mutex);
    if ((m_enabledMask & bit(type)) == 0) {
        return;
    }
    if (m_echo) {
        const QByteArray line = entry.date.toString(Qt::ISODateWithMs).toUtf8() + ' ' + label(type) + ' '
                                + composedMessage.toUtf8() + '\n';
        std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    }
    if (m_ring.size() < kRingCapacity) {
        m_ring.append(std::move(entry));
    } else {
        m_ring[m_head] = std::move(entry);
        m_head = (m_head + 1) % kRingCapacity;
    }
}

QList<CorvelLogStoreEntry> CorvelUnifiedLog::entries(std::optional<QDateTime> start,
                                                     const std::function<bool(const CorvelLogStoreEntry&)>& predicate) const
{
    QList<CorvelLogStoreEntry> ordered;
    {
        QMutexLocker lock(&m_mutex);
        const qsizetype count = m_ring.size();
        ordered.reserve(count);
        for (qsizetype i = 0; i < count; ++i) {
            ordered.append(m_ring.at((m_head + i) % count));
        }
    }
    // The predicate runs outside the lock: it may log.
    QList<CorvelLogStoreEntry> result;
    for (CorvelLogStoreEntry& entry : ordered) {
        if ((start && entry.date < *start) || (predicate && !predicate(entry))) {
            continue;
        }
        result.append(std::move(entry));
    }
    return result;
}
