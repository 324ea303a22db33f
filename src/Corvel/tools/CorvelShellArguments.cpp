/*
 * Converts argument lists, environment variables and durations to text, reads environment text
 * back, and classifies typed paths. The two path checks trim the text, settle the cases that the
 * text alone decides, and only then ask the file system, so the result describes the path at the
 * moment of the call. No state is kept between calls.
 */
#include "CorvelShellArguments.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include <sys/stat.h>

namespace {

// These characters are the ones CorvelRunArgumentsValidation::parse treats specially, so an
// argument left unquoted reads back as one word. If parse gave a meaning to another character, it
// would have to be added here too.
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
        // The argument say "hi" is written as "say \"hi\"". A single quote gets no backslash,
        // because it is literal inside double quotes.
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
    // Rounding to an integer is only defined within 64 bits: anything that
    // is not a finite number of milliseconds there shows as a dash.
    constexpr double limit = 9.2e15;
    if (!std::isfinite(seconds) || std::fabs(seconds) * 1000.0 >= limit) {
        return QStringLiteral("\u2014");
    }
    // A negative number also lands here, so -2 prints as "-2000 ms".
    if (seconds < 1.0) {
        return QString::number(std::llround(seconds * 1000.0)) + QStringLiteral(" ms");
    }
    if (seconds < 60.0) {
        return QString::asprintf("%.1f s", seconds);
    }
    // Rounded to whole seconds before it is split, so the seconds part cannot reach 60: 119.7
    // becomes 120 and prints "2m 0s". There is no hour unit; 3600 prints "60m 0s".
    const qint64 whole = std::llround(seconds);
    return QString::number(whole / 60) + QStringLiteral("m ") + QString::number(whole % 60) + QLatin1Char('s');
}

CorvelEnvironmentText parseEnvironmentText(const QString& text)
{
    CorvelEnvironmentText result;
    int number = 0;
    qsizetype start = 0;
    const auto isBreak = [](QChar c) {
        const char16_t u = c.unicode();
        return u == 0x0A || u == 0x0B || u == 0x0C || u == 0x0D || u == 0x85 || u == 0x2028 || u == 0x2029;
    };
    // Runs one step past the last character, so the last line is handled without a closing break.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isBreak(text.at(i))) {
            continue;
        }
        // Counted before the blank-line test, so the reported numbers match the lines of the text.
        ++number;
        // A CR LF pair is one line break.
        const QString line = text.mid(start, i - start).trimmed();
        if (i < text.size() && text.at(i) == QLatin1Char('\r') && i + 1 < text.size() &&
            text.at(i + 1) == QLatin1Char('\n')) {
            ++i;
        }
        start = i + 1;
        if (line.isEmpty()) {
            continue;
        }
        // Only the first equals sign splits the line: PATH=a=b gives the value a=b. A line without
        // one gets an empty key and fails the next test.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        const QString key = equals < 0 ? QString() : line.left(equals).trimmed();
        if (key.isEmpty() || std::any_of(key.cbegin(), key.cend(), [](QChar c) { return c.isSpace(); })) {
            result.invalidLines.append(number);
            continue;
        }
        // White space right after the equals sign stays in the value, while that at the end of the
        // line went with the trim above.
        result.variables.insert(key, line.mid(equals + 1));
    }
    return result;
}

CorvelCustomInterpreterPathCheck validateCustomInterpreterPath(const QString& text)
{
    CorvelCustomInterpreterPathCheck check{text.trimmed(), CorvelCustomInterpreterPathStatus::empty};
    if (check.path.isEmpty()) {
        return check;
    }
    if (!check.path.startsWith(QLatin1Char('/'))) {
        check.status = CorvelCustomInterpreterPathStatus::notAbsolute;
        return check;
    }
    struct stat info {};
    if (::stat(QFile::encodeName(check.path).constData(), &info) == 0) {
        check.status = S_ISDIR(info.st_mode) ? CorvelCustomInterpreterPathStatus::directory
                                             : CorvelCustomInterpreterPathStatus::usable;
    } else {
        // ENOTDIR arises when a parent in the path is a plain file, and it counts as absence just
        // like ENOENT.
        check.status = (errno == ENOENT || errno == ENOTDIR) ? CorvelCustomInterpreterPathStatus::missing
                                                             : CorvelCustomInterpreterPathStatus::usable;
    }
    return check;
}

CorvelWorkingDirectoryPathCheck validateWorkingDirectoryPath(const QString& text, const QString& projectPath)
{
    CorvelWorkingDirectoryPathCheck check{text.trimmed(), CorvelWorkingDirectoryPathStatus::usesProjectFolder};
    if (check.path.isEmpty()) {
        // An empty text stands for the project folder, which is judged only by its leading slash;
        // whether it exists is not looked up.
        check.status = projectPath.startsWith(QLatin1Char('/')) ? CorvelWorkingDirectoryPathStatus::usesProjectFolder
                                                                : CorvelWorkingDirectoryPathStatus::noProjectFolder;
        return check;
    }
    // A relative text is taken from the root, as the application's own
    // working directory is not the user's.
    const QString lookedUp = check.path.startsWith(QLatin1Char('/')) ? check.path : QLatin1Char('/') + check.path;
    // The added slash serves the lookup only; check.path keeps the trimmed text as it was typed.
    const QFileInfo info(lookedUp);
    if (!info.exists()) {
        check.status = CorvelWorkingDirectoryPathStatus::missing;
    } else {
        check.status = info.isDir() ? CorvelWorkingDirectoryPathStatus::directory
                                    : CorvelWorkingDirectoryPathStatus::notDirectory;
    }
    return check;
}
