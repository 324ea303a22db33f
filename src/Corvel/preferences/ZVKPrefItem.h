#pragma once

#include <QHashFunctions>
#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

// The preference sections. `shortcutsx` and `filesx` are never listed: a
// request for either shows Editing.
enum class zvk_pref_item {
    generalx,
    appearancex,
    editorx,
    shortcutsx,
    filesx,
    workspacex,
    aiProvidersx,
    helperx,
    mcpx,
    versionControlx,
    feedbackx,
};

Q_DECLARE_METATYPE(zvk_pref_item)

namespace ZVKPrefItems {
QList<zvk_pref_item> allCases();
QString rawValue(zvk_pref_item item);
// Exact, case-sensitive match; anything else names no section.
std::optional<zvk_pref_item> fromRawValue(const QString& raw);
QString title(zvk_pref_item item);
QString icon(zvk_pref_item item);
}  // namespace ZVKPrefItems

struct ZVKPrefListItem {
    zvk_pref_item type = zvk_pref_item::generalx;
    bool operator==(const ZVKPrefListItem&) const = default;
};

inline size_t qHash(const ZVKPrefListItem& item, size_t seed = 0)
{
    return qHash(int(item.type), seed);
}
