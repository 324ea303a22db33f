/*
 * Splits a typed argument line into words in one pass over its characters, with the pending word,
 * a flag that it has begun and the open quote as the state carried along.
 */
#include "CorvelRunArgumentsValidation.h"

CorvelRunArgumentsValidation CorvelRunArgumentsValidation::parse(const QString& text)
{
    CorvelRunArgumentsValidation result;
    QString current;
    // An argument has begun: a character was taken or a quote opened, so
    // that "" gives an empty argument instead of nothing.
    bool started = false;
    std::optional<QChar> quote;
    const auto finish = [&]() {
        if (started) {
            result.arguments.append(current);
        }
        current.clear();
        started = false;
    };

    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Tested before the quotes, so a backslash also escapes inside both kinds of quote, and an
        // escaped quote neither opens nor closes one.
        if (c == QLatin1Char('\\')) {
            started = true;
            if (i + 1 < text.size()) {
                current.append(text.at(++i));
            } else {
                current.append(c);
            }
            continue;
        }
        if (quote) {
            if (c == *quote) {
                quote.reset();
            } else {
                current.append(c);
            }
            continue;
        }
        // The word is not ended here, so a"b c"d reads as the single argument ab cd.
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            started = true;
            continue;
        }
        if (c.isSpace()) {
            finish();
            continue;
        }
        current.append(c);
        started = true;
    }
    // Stores the last word when no white space follows it.
    finish();
    result.unterminatedQuote = quote;
    return result;
}
