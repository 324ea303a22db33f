/*
 * Filters messages by level, sends them to the unified log and an optional observer, and exports
 * recent entries to a text file. configure sets the threshold that generic_log checks first, so a
 * message below it reaches neither destination. The export reads back from the unified log, not
 * from the observer, and reports its own failures through the shared logger.
 */
#include "KoLogger.h"

#include "CorvelAtomicFile.h"
#include "CorvelStandardPaths.h"

#include <QDir>
#include <QLocale>

std::optional<koapp_env> koapp_env_from_raw(const QString& raw)
{
    // The match is exact and case-sensitive: "Dev" gives no value.
    if (raw == QLatin1String("dev")) {
        return koapp_env::dev;
    }
    if (raw == QLatin1String("prd")) {
        return koapp_env::prd;
    }
    return std::nullopt;
}

QString koapp_env_raw(koapp_env env)
{
    return env == koapp_env::dev ? QStringLiteral("dev") : QStringLiteral("prd");
}

std::optional<kolog_level> kolog_level_from_raw(int raw)
{
    // The cast below does not check its input, so the range is tested first: 6 passes, -1 and 7
    // give no value.
    if (raw < 0 || raw > 6) {
        return std::nullopt;
    }
    return static_cast<kolog_level>(raw);
}

KoLogger& koSharedLogger()
{
    // Created on first use and never deleted, so code that logs during static destruction still
    // finds a live logger.
    static KoLogger* logger = new KoLogger;
    return *logger;
}

void KoLogger::configure(koapp_env env)
{
    m_env = env;
    m_logLevel = env == koapp_env::prd ? kolog_level::base : kolog_level::debug;
}

void KoLogger::generic_log(const QString& message, kolog_level level)
{
    if (static_cast<int>(level) < static_cast<int>(m_logLevel)) {
        return;
    }
    CorvelLogType type = CorvelLogType::Default;
    QLatin1StringView prefix;
    // Several levels share a log type, and the prefix tells them apart: a warning and an error are
    // both written as Error, one with "WARN ", the other with "ERR ". The base level has no
    // prefix.
    switch (level) {
    case kolog_level::debug: type = CorvelLogType::Debug; prefix = QLatin1StringView("DEBUG "); break;
    case kolog_level::info: type = CorvelLogType::Info; prefix = QLatin1StringView("INFO "); break;
    case kolog_level::base: type = CorvelLogType::Default; break;
    case kolog_level::warning: type = CorvelLogType::Error; prefix = QLatin1StringView("WARN "); break;
    case kolog_level::error: type = CorvelLogType::Error; prefix = QLatin1StringView("ERR "); break;
    case kolog_level::critical: type = CorvelLogType::Fault; prefix = QLatin1StringView("CRIT "); break;
    case kolog_level::fault: type = CorvelLogType::Fault; prefix = QLatin1StringView("FAULT "); break;
    }
    CorvelUnifiedLog& log = CorvelUnifiedLog::shared();
    if (log.isEnabled(type)) {
        log.write(type, prefix + message);
    }
    // The observer is copied under the lock and called after its release, on the logging thread,
    // so it may call setObserver itself. One being replaced at that moment can still receive this
    // entry. It gets the message without the prefix, even when the unified log has the type
    // disabled.
    KoLogObserver current = observer();
    if (current) {
        current(KoLogEntry{QDateTime::currentDateTime(), level, message});
    }
}

KoLogObserver KoLogger::observer() const
{
    QMutexLocker lock(&m_observerLock);
    return m_observer;
}

void KoLogger::setObserver(KoLogObserver observer)
{
    QMutexLocker lock(&m_observerLock);
    m_observer = std::move(observer);
}

tl::expected<QList<CorvelLogStoreEntry>, CorvelError> KoLogger::retrieve_log_entries(
    std::optional<QDateTime> start, const std::function<bool(const CorvelLogStoreEntry&)>& predicate) const
{
    return CorvelUnifiedLog::shared().entries(start, predicate);
}

std::optional<QUrl> KoLogger::return_log_entries_fileUrl(const QDateTime&)
{
    ALog.generic_log(QStringLiteral("Testing Error"), kolog_level::error);
    ALog.generic_log(QStringLiteral("Testing normal"), kolog_level::info);
    ALog.generic_log(QStringLiteral("Testing debug"), kolog_level::debug);

    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime windowStart = now.addSecs(-3600);
    // The C locale keeps the name independent of the user's language. It is exact to the second:
    // two exports within one second share a folder, and the later file replaces the earlier.
    const QString folderName = QLocale::c().toString(now, QStringLiteral("MMddyyyy-HHmmss"));

    const QString support = CorvelStandardPaths::applicationSupportDirectory();
    if (support.isEmpty()) {
        return std::nullopt;
    }
    const QString folder = support + QStringLiteral("/supportLogs/") + folderName;
    const QString filePath = folder + QStringLiteral("/log.txt");

    // The caller sees only an empty result; the reason goes to the log.
    const auto fail = [](const QString& description) -> std::optional<QUrl> {
        ALog.generic_log(QStringLiteral("Error! ") + description, kolog_level::error);
        return std::nullopt;
    };

    // Read before any folder is made, so a failure here leaves nothing on disk. No entries is not
    // a failure: an empty file is written.
    const auto entries = retrieve_log_entries(windowStart);
    if (!entries) {
        return fail(entries.error().localizedDescription());
    }
    QString text;
    for (const CorvelLogStoreEntry& entry : *entries) {
        text += entry.composedMessage + QStringLiteral(" \n\n");
    }
    // The export holds whatever the process logged: keep it to the user.
    if (!CorvelStandardPaths::ensurePrivateDirectory(support + QStringLiteral("/supportLogs"))
        || !CorvelStandardPaths::ensurePrivateDirectory(folder)) {
        return fail(QStringLiteral("The folder “%1” couldn’t be created.").arg(folderName));
    }
    if (const auto written = CorvelAtomicFile::replace(filePath, text.toUtf8(), CorvelAtomicFile::Mode::privateFile);
        !written) {
        return fail(written.error().localizedDescription());
    }
    const QUrl url = QUrl::fromLocalFile(filePath);
    // Logged after the entries were collected, so this line is not in the file it names.
    ALog.generic_log(QStringLiteral("Log created at: ") + url.toString(), kolog_level::info);
    return url;
}
