/*
 * Turns a line ending into its status name or its characters, and folds CR LF and CR breaks in a
 * text into line feeds.
 */
#include "CorvelTextLineEnding.h"

QString CorvelTextLineEnding::statusName() const
{
    return m_value == crlf ? QStringLiteral("CRLF") : QStringLiteral("LF");
}

QString CorvelTextLineEnding::terminator() const
{
    switch (m_value) {
    case lf: return QStringLiteral("\n");
    case crlf: return QStringLiteral("\r\n");
    case cr: return QStringLiteral("\r");
    }
    return QStringLiteral("\n");
}

QString CorvelTextLineEnding::normalized(const QString& text)
{
    if (!text.contains(QLatin1Char('\r'))) {
        return text;
    }
    QString out = text;
    // Pairs go before lone CRs; in the other order "a\r\nb" would become "a\n\nb", one line too
    // many.
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out;
}
