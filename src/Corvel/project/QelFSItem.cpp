/*
 * Implements the launcher's items: their JSON form, the stored names of their kinds and their
 * reaction to a changed folder. One field table serves writing and reading. A change reported to
 * an item clears its cached children and goes on to its own delegate.
 */
#include "QelFSItem.h"

#include "CorvelFileURL.h"
#include "Jsonable.h"


QString qelFSItemTypeRawValue(qel_fs_item_type type)
{
    // The texts are the stored form and do not all follow the enumerator names:
    // `mt_menu_open_file` is stored as "mt_open_file", so the text "mt_menu_open_file" is not
    // recognized when read.
    switch (type) {
    case qel_fs_item_type::mt_none: return QStringLiteral("mt_none");
    case qel_fs_item_type::mt_menu_create_file: return QStringLiteral("mt_create_file");
    case qel_fs_item_type::mt_menu_open_file: return QStringLiteral("mt_open_file");
    case qel_fs_item_type::mt_menu_open_folder: return QStringLiteral("mt_open_folder");
    case qel_fs_item_type::mt_menu_open_documents: return QStringLiteral("mt_menu_open_documents");
    case qel_fs_item_type::mt_menu_feedback: return QStringLiteral("mt_menu_feedback");
    case qel_fs_item_type::mt_menu_learn: return QStringLiteral("mt_menu_learn");
    case qel_fs_item_type::mt_menu_package_manager: return QStringLiteral("mt_menu_package_manager");
    case qel_fs_item_type::mt_folder: return QStringLiteral("mt_folder");
    case qel_fs_item_type::mt_file: return QStringLiteral("mt_file");
    case qel_fs_item_type::mt_recents: return QStringLiteral("mt_recents");
    }
    return {};
}

std::optional<qel_fs_item_type> qelFSItemTypeFromRaw(const QString& raw)
{
    // Relies on `mt_none` being the first kind, `mt_recents` the last and the values between
    // having no gaps. A kind added after `mt_recents` would be written but never found here.
    for (int i = 0; i <= static_cast<int>(qel_fs_item_type::mt_recents); ++i) {
        const auto type = static_cast<qel_fs_item_type>(i);
        if (qelFSItemTypeRawValue(type) == raw) {
            return type;
        }
    }
    return std::nullopt;
}

QelFSItem::QelFSItem(QString id, std::optional<QUrl> url, QString name, qel_fs_item_type type)
    : id(std::move(id)), url(std::move(url)), name(std::move(name)), type(type)
{
}

QelFSItem::~QelFSItem() = default;

void QelFSItem::folder_did_change(const QUrl&)
{
    // Both caches go together so that they cannot disagree, and before the delegate is told, so
    // that a delegate reading them in its callback does not meet the old children. Items of other
    // kinds keep theirs but still report the change.
    if (type == qel_fs_item_type::mt_folder) {
        my_childrens = std::nullopt;
        my_children_urls = std::nullopt;
    }
    if (auto delegate = item_del.lock()) {
        delegate->item_did_change(*this);
    }
}

const CorvelJSONReader::Fields<QelFSItem>& QelFSItem::fields()
{
    using namespace CorvelJsonFields;
    static const CorvelJSONReader::Fields<QelFSItem> table{
        required("id", &QelFSItem::id),
        required("name", &QelFSItem::name),
        required("type", &QelFSItem::type).via(qelFSItemTypeRawValue, qelFSItemTypeFromRaw),
        optional("url", &QelFSItem::url)
            .via([](const QUrl& url) { return CorvelFileURL::absoluteString(url); },
                 [](const QString& text) -> std::optional<QUrl> {
                     // Strict mode refuses malformed text instead of repairing it, so a damaged
                     // URL is not turned into a different one.
                     QUrl url(text, QUrl::StrictMode);
                     if (text.isEmpty() || !url.isValid()) {
                         return std::nullopt;
                     }
                     return url;
                 })};
    return table;
}

QJsonObject QelFSItem::toJson() const
{
    return fields().encode(*this);
}

tl::expected<std::shared_ptr<QelFSItem>, CorvelError> QelFSItem::decodeJson(const QJsonValue& json)
{
    // Placeholders for the three required keys; `url` is optional and starts as none.
    auto item = std::make_shared<QelFSItem>(QString(), std::nullopt, QString(), qel_fs_item_type::mt_none);
    return fields().decodeInto(json, *item).map([&] { return item; });
}

tl::expected<QList<std::shared_ptr<QelFSItem>>, CorvelError> QelFSItem::decodeList(const QJsonValue& json)
{
    CorvelJSONReader::Rules rules;
    QList<std::shared_ptr<QelFSItem>> items;
    if (!rules.readValue(json, items)) {
        // The fallback makes a failed read end in an error even when the rules recorded none.
        return tl::unexpected(rules.error().value_or(CorvelJSONReader::typeMismatchError(QString())));
    }
    return items;
}

QString QelFSItem::description() const
{
    return Jsonable::description(*this);
}
