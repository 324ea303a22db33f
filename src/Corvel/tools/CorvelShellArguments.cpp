#include "CorvelShellArguments.h"

#include <cmath>

namespace {

bool needsQuotes(const QString& argument)
{
    if (argument.isEmpty()) {
        return true;  // an empty argument would vanish between the spaces
    }
    for (const QChar c : argument) {
        if (c.isSpace() || c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('\\')) {
            return true;
        }
    }
    return false;
}

}  // namespace

QString quoteShellArguments(const QStringList& arguments)
{
    QStringList quoted;
    for (const QString& argument : arguments) {
        if (!needsQuotes(argument)) {
            quoted.append(argument);
            continue;
        }
        QString escaped;
        for (const QChar c : argument) {
            if (c == QLatin1Char('\\') || c == QLatin1Char('"')) {
                escaped.append(QLatin1Char('\\'));
            }
            escaped.append(c);
        }
        quoted.append(QLatin1Char('"') + escaped + QLatin1Char('"'));
    }
    return quoted.join(QLatin1Char(' '));
}

QString formatEnvironmentText(const QMap<QString, QString>& environment)
{
    QStringList lines;
    for (auto it = environment.constBegin(); it != environment.constEnd(); ++it) {
        lines.append(it.key() + QLatin1Char('=') + it.value());
    }
    return lines.join(QLatin1Char('\n'));
}

QString formatDuration(double seconds)
{
    if (seconds < 1.0) {
        return QString::number(std::llround(seconds * 1000.0)) + QStringLiteral(" ms");
    }
    if (seconds < 60.0) {
        return QString::asprintf("%.1f s", seconds);
    }
    const qint64 whole = static_cast<qint64>(seconds);
    return QString::number(whole / 60) + QStringLiteral("m ") + QString::number(whole % 60) + QLatin1Char('s');
}
