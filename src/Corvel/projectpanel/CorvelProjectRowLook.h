#pragma once

#include <QColor>
#include <QString>

#include <optional>

#include "CorvelExternalHelperClient.h"
#include "CorvelInk.h"

// How a row of the project panel looks, as pure rules: its badge and the
// status it spells out, the colours of its name and icon, the file's symbol,
// its tooltip and accessibility label.
namespace CorvelProjectRowLook {

inline const QColor red = QColor(255, 95, 87);
inline const QColor green = QColor(74, 222, 128);

struct Badge {
    QString text;        // "M*", "U", "D", "A", "R", "M"; empty for none
    QString statusHelp;  // what the badge means; empty for none
    QColor colour;
    bool operator==(const Badge&) const = default;
};

// The first rule that applies: unsaved edits, then the letters of the
// change's status ("?", "D", "A", "R", anything else).
Badge badge(const std::optional<CorvelExternalHelperClient::GitChange>& change, bool hasUnsavedChanges,
            const CorvelInk& ink);
// White when selected; gold with unsaved edits or a change; else white 0.88.
QColor nameColor(bool isSelected, bool hasUnsavedChanges, bool hasChange, const CorvelInk& ink);
// Gold when selected or a Python file; else white 0.5.
QColor fileIconColor(bool isSelected, const QString& name, const CorvelInk& ink);
// The symbol of a file by its extension, compared lower-cased.
QString fileSymbolName(const QString& name);
// "name — status" (or the name alone), escaped so a name is never markup.
QString tooltip(const QString& name, const QString& statusHelp);
// "name, status" (or the name alone).
QString accessibilityLabel(const QString& name, const QString& statusHelp);

}  // namespace CorvelProjectRowLook
