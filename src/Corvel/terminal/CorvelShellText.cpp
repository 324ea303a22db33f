#include "CorvelShellText.h"

#include <QStringList>

namespace CorvelShellText {

QString quoted(const QString& text)
{
    QString inner = text;
    inner.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + inner + u'\'';
}

bool hasControlCharacter(const QString& text)
{
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit < 0x20 || unit == 0x7F || (unit >= 0x80 && unit < 0xA0)) {
            return true;
        }
    }
    return false;
}

namespace {

bool isName(const QString& name)
{
    if (name.isEmpty() || name.front().isDigit()) {
        return false;
    }
    for (const QChar c : name) {
        const char16_t unit = c.unicode();
        const bool allowed = (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z') ||
                             (unit >= u'0' && unit <= u'9') || unit == u'_';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool isTypableVariable(const QString& name, const QString& value)
{
    return isName(name) && !hasControlCharacter(value);
}

QString printable(const QString& text)
{
    QString shown = text;
    for (QChar& c : shown) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || (c.unicode() >= 0x80 && c.unicode() < 0xA0)) {
            c = QChar(0xFFFD);
        }
    }
    return shown;
}

QString refusedVariableLine(const QString& name)
{
    // The name itself may hold what the line must not (an ESC, a line break).
    const QString shown = printable(name);
    return QStringLiteral("Not started: the environment variable \"%1\" has a name or value that cannot be typed into the shell.\n")
        .arg(shown);
}

tl::expected<QString, QString> environmentAssignments(const QMap<QString, QString>& variables)
{
    QStringList pieces;
    for (auto it = variables.cbegin(); it != variables.cend(); ++it) {
        if (!isTypableVariable(it.key(), it.value())) {
            return tl::unexpected(refusedVariableLine(it.key()));
        }
        pieces.append(it.key() + u'=' + quoted(it.value()));
    }
    return pieces.join(u' ');
}

}  // namespace CorvelShellText
