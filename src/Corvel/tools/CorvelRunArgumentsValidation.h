#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

#include <optional>

// Argument text as the user types it in the settings: shell-style words.
// The reading side of quoteShellArguments: every list it writes reads back
// as the same list, an empty argument ("") included.
struct CorvelRunArgumentsValidation {
    QStringList arguments;
    // The quote (" or ') that was opened and never closed.
    std::optional<QChar> unterminatedQuote;

    // A backslash makes the next character literal (a trailing one stays a
    // backslash); a double or single quote opens a part that only the same
    // quote closes, the other quote being literal inside; outside quotes,
    // white space and line breaks separate arguments; quotes are dropped.
    // A quoted empty pair is an empty argument; nothing else makes one. An
    // open quote at the end is reported and its text still counts.
    static CorvelRunArgumentsValidation parse(const QString& text);

    bool operator==(const CorvelRunArgumentsValidation&) const = default;
};
