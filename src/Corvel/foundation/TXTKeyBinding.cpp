/*
 * Maps the key-binding schemes to their names, handler modules and JSON strings through one table
 * whose row order is the enum's order.
 */
#include "TXTKeyBinding.h"

#include "KoJsonable.h"

#include <array>

namespace {

struct Row {
    const char* raw;
    const char* handler;
};

// An enum value is its row's index, so Vim is row 1; a scheme inserted in only one of the two
// places would pair values with the wrong rows.
constexpr std::array<Row, 5> kRows{{
    {"Ace", ""},
    {"Vim", "ace/keyboard/vim"},
    {"Emacs", "ace/keyboard/emacs"},
    {"Sublime", "ace/keyboard/sublime"},
    {"VSCode", "ace/keyboard/vscode"},
}};

}  // namespace

std::optional<TXTKeyBinding> TXTKeyBinding_from_raw(const QString& raw)
{
    // Compared exactly, so "Vim" gives row 1 while "vim" matches nothing.
    for (std::size_t i = 0; i < kRows.size(); ++i) {
        if (raw == QLatin1String(kRows[i].raw)) {
            return static_cast<TXTKeyBinding>(i);
        }
    }
    return std::nullopt;
}

QString rawValue(TXTKeyBinding value)
{
    return QString::fromLatin1(kRows.at(static_cast<std::size_t>(value)).raw);
}

QString id(TXTKeyBinding value)
{
    return QString::fromLatin1(kRows.at(static_cast<std::size_t>(value)).handler);
}

QList<TXTKeyBinding> TXTKeyBinding_allCases()
{
    // Listed by hand: a new scheme has to be added here as well as to kRows.
    return {TXTKeyBinding::Ace, TXTKeyBinding::Vim, TXTKeyBinding::Emacs, TXTKeyBinding::Sublime, TXTKeyBinding::VSCode};
}

QJsonValue toJson(TXTKeyBinding value)
{
    return rawValue(value);
}

tl::expected<TXTKeyBinding, CorvelError> TXTKeyBinding_from_json(const QJsonValue& json)
{
    const auto value = json.isString() ? TXTKeyBinding_from_raw(json.toString()) : std::nullopt;
    if (!value) {
        return tl::unexpected(KoJson::decodingError());
    }
    return *value;
}
