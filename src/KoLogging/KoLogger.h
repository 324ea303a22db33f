#pragma once

#include <QDateTime>
#include <QMutex>
#include <QString>
#include <QUrl>

#include <tl/expected.hpp>

#include <functional>
#include <optional>

#include "CorvelUnifiedLog.h"
#include "CorvelError.h"

// The environment the logger is configured for.
enum class koapp_env { dev, prd };
std::optional<koapp_env> koapp_env_from_raw(const QString& raw);  // exact, case-sensitive
QString koapp_env_raw(koapp_env env);

// Log levels, ordered by their numbers.
enum class kolog_level : int { debug = 0, info = 1, base = 2, warning = 3, error = 4, critical = 5, fault = 6 };
std::optional<kolog_level> kolog_level_from_raw(int raw);

struct KoLogEntry {
    QDateTime timestamp;
    kolog_level level = kolog_level::base;
    QString message;
};

using KoLogObserver = std::function<void(const KoLogEntry&)>;

// The logging facade every subsystem calls through `ALog`.
class KoLogger {
public:
    KoLogger() = default;
    KoLogger(const KoLogger&) = delete;
    KoLogger& operator=(const KoLogger&) = delete;

    void configure(koapp_env env);
    koapp_env env() const { return m_env; }
    kolog_level logLevel() const { return m_logLevel; }

    // The one logging operation; callable from any thread.
    void generic_log(const QString& message, kolog_level level);

    KoLogObserver observer() const;
    void setObserver(KoLogObserver observer);

    void xdebug(const QString& m) { generic_log(m, kolog_level::debug); }
    void log_verbose(const QString& m) { generic_log(m, kolog_level::debug); }
    void xinfo(const QString& m) { generic_log(m, kolog_level::info); }
    void xbase(const QString& m) { generic_log(m, kolog_level::base); }
    void log_info(const QString& m) { generic_log(m, kolog_level::base); }
    void xwarning(const QString& m) { generic_log(m, kolog_level::warning); }
    void log_warn(const QString& m) { generic_log(m, kolog_level::warning); }
    void xerror(const QString& m) { generic_log(m, kolog_level::error); }
    void log_error(const QString& m) { generic_log(m, kolog_level::error); }
    void xcritical(const QString& m) { generic_log(m, kolog_level::critical); }
    void xfault(const QString& m) { generic_log(m, kolog_level::fault); }

    // This process's entries in the system log, from `start` on when given.
    tl::expected<QList<CorvelLogStoreEntry>, CorvelError> retrieve_log_entries(
        std::optional<QDateTime> start = std::nullopt,
        const std::function<bool(const CorvelLogStoreEntry&)>& predicate = {}) const;

    // Exports the last hour of this process's log to
    // <Application Support>/supportLogs/<MMddyyyy-HHmmss>/log.txt (mode 0600)
    // and returns the file's URL. The date is not consulted: the window is
    // always the hour before the call.
    std::optional<QUrl> return_log_entries_fileUrl(const QDateTime& date = QDateTime::currentDateTime());

private:
    koapp_env m_env = koapp_env::dev;
    kolog_level m_logLevel = kolog_level::debug;
    mutable QMutex m_observerLock;
    KoLogObserver m_observer;
};

// The process-wide logger.
KoLogger& koSharedLogger();
#define ALog (koSharedLogger())
