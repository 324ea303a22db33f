#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>

#include <tl/expected.hpp>

#include <optional>

#include "CorvelError.h"

// The web editor's key-binding schemes. The raw value is the scheme's name;
// the `id` is the editor's keyboard-handler module, empty for its own bindings.
enum class TXTKeyBinding { Ace, Vim, Emacs, Sublime, VSCode };

std::optional<TXTKeyBinding> TXTKeyBinding_from_raw(const QString& raw);
QString rawValue(TXTKeyBinding value);
QString id(TXTKeyBinding value);
QList<TXTKeyBinding> TXTKeyBinding_allCases();
QJsonValue toJson(TXTKeyBinding value);
tl::expected<TXTKeyBinding, CorvelError> TXTKeyBinding_from_json(const QJsonValue& json);
