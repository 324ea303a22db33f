/*
 * Describes the preference sections from one constant table: lookups by section index it, lookups
 * by name search it, and the full list is copied from it in row order.
 */
#include "ZVKPrefItem.h"

#include <array>

namespace {

struct Row {
    zvk_pref_item item;
    const char* raw;
    const char* title;
    const char* icon;
};

// Rows have to stay in the order of the enum's values, since row() uses the value as the index:
// helperx is 7 and must be the eighth row. The raw name cannot be derived from the enumerator:
// feedbackx has "support".
constexpr std::array kRows{
    Row{zvk_pref_item::generalx, "general", "General", "gear"},
    Row{zvk_pref_item::appearancex, "appearance", "Appearance", "paintpalette.fill"},
    Row{zvk_pref_item::editorx, "editor", "Editing", "doc.richtext.fill"},
    Row{zvk_pref_item::shortcutsx, "shortcuts", "Shortcuts", "keyboard"},
    Row{zvk_pref_item::filesx, "files", "Files & Saving", "square.and.arrow.down"},
    Row{zvk_pref_item::workspacex, "workspace", "Tool Windows", "rectangle.3.group"},
    Row{zvk_pref_item::aiProvidersx, "aiProviders", "AI Providers", "sparkles"},
    Row{zvk_pref_item::helperx, "helper", "Helper", "externaldrive.badge.checkmark"},
    Row{zvk_pref_item::mcpx, "mcp", "MCP & Coding Agents", "point.3.connected.trianglepath.dotted"},
    Row{zvk_pref_item::versionControlx, "versionControl", "Source Accounts", "person.2.badge.gearshape"},
    Row{zvk_pref_item::feedbackx, "support", "Feedback & Support", "questionmark.circle"},
};

// The index is not range checked, so the item has to be a declared enumerator.
const Row& row(zvk_pref_item item)
{
    return kRows[std::size_t(item)];
}

}  // namespace

namespace ZVKPrefItems {

QList<zvk_pref_item> allCases()
{
    QList<zvk_pref_item> all;
    for (const Row& entry : kRows)
        all.append(entry.item);
    return all;
}

QString rawValue(zvk_pref_item item)
{
    return QString::fromLatin1(row(item).raw);
}

std::optional<zvk_pref_item> fromRawValue(const QString& raw)
{
    for (const Row& entry : kRows)
        if (raw == QLatin1String(entry.raw))
            return entry.item;
    return std::nullopt;
}

QString title(zvk_pref_item item)
{
    return QString::fromLatin1(row(item).title);
}

QString icon(zvk_pref_item item)
{
    return QString::fromLatin1(row(item).icon);
}

}  // namespace ZVKPrefItems
