/*
 * Turns starting at login on and off by writing or deleting one autostart desktop entry. The file
 * itself is the state: nothing is cached, so isEnabled parses it again on every call, and
 * setEnabled compares the answers before and after its change to decide whether to signal.
 */
#include "CorvelLaunchAtLogin.h"

#include "CorvelAtomicFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

CorvelLaunchAtLogin& CorvelLaunchAtLogin::shared()
{
    // Allocated and left alive, so no destructor runs for it at exit.
    static CorvelLaunchAtLogin* state = new CorvelLaunchAtLogin;
    return *state;
}

QString CorvelLaunchAtLogin::entryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/autostart/corvel.desktop");
}

QString CorvelLaunchAtLogin::program()
{
    const QString running = QCoreApplication::applicationFilePath();
    const QString front = QFileInfo(running).absolutePath() + QStringLiteral("/corvel");
    return QFileInfo(front).isExecutable() ? front : running;
}

QString CorvelLaunchAtLogin::execArgument(const QString& path)
{
    QString quoted;
    for (const QChar c : path) {
        // This first round of escapes serves the quoted argument, the replace after the loop
        // serves the key's string value: a$b becomes a\$b here and a\\$b in the result. A percent
        // sign is doubled because a lone one would start a field code.
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    quoted = QLatin1Char('"') + quoted + QLatin1Char('"');
    // The key's value is a string: its backslashes are escaped once more.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    // These come after the doubling of backslashes, which would otherwise turn the new \n into
    // \\n.
    quoted.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    quoted.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    quoted.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    return quoted;
}

bool CorvelLaunchAtLogin::isEnabled() const
{
    QFile entry(entryPath());
    if (!QFileInfo(entry).isFile() || !entry.open(QIODevice::ReadOnly))
        return false;
    // A small file of ours; a huge one is not an entry we wrote.
    const QByteArray text = entry.read(64 * 1024);
    bool inEntry = false;
    for (const QByteArray& raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        // Keys count just inside the [Desktop Entry] group; a Hidden in another group is passed
        // over.
        if (line.startsWith('['))
            inEntry = line == "[Desktop Entry]";
        else if (inEntry && line.startsWith("Hidden") && line.mid(6).trimmed().startsWith('='))
            if (line.mid(line.indexOf('=') + 1).trimmed() == "true")
                return false;
    }
    return true;
}

bool CorvelLaunchAtLogin::setEnabled(bool enabled)
{
    const bool before = isEnabled();
    bool done = true;
    if (enabled) {
        QDir().mkpath(QFileInfo(entryPath()).absolutePath());
        const QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=Corvel\nExec=%1\n"
                                            "X-GNOME-Autostart-enabled=true\n")
                                 .arg(execArgument(program()));
        done = CorvelAtomicFile::replace(entryPath(), text.toUtf8()).has_value();
    } else if (QFileInfo::exists(entryPath())) {
        done = QFile::remove(entryPath());
    }
    // Read back from disk, so a change that did not take effect, or enabling twice, sends no
    // signal.
    if (isEnabled() != before)
        Q_EMIT enabledChanged(isEnabled());
    return done;
}

#include "moc_CorvelLaunchAtLogin.cpp"
