#include "QelFSItem.h"

#include "CorvelFileURL.h"
#include "CorvelJSONReader.h"
#include "Jsonable.h"

#include <QJsonArray>

QString qelFSItemTypeRawValue(qel_fs_item_type type)
{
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
    if (type == qel_fs_item_type::mt_folder) {
        my_childrens = std::nullopt;
        my_children_urls = std::nullopt;
    }
    if (auto delegate = item_del.lock()) {
        delegate->item_did_change(*this);
    }
}

QJsonObject QelFSItem::toJson() const
{
    QJsonObject object{{QStringLiteral("id"), id},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("type"), qelFSItemTypeRawValue(type)}};
    if (url) {
        object.insert(QStringLiteral("url"), CorvelFileURL::absoluteString(*url));
    }
    return object;
}

tl::expected<std::shared_ptr<QelFSItem>, CorvelError> QelFSItem::decodeJson(const QJsonValue& json)
{
    CorvelJSONReader reader(json);
    const QString id = reader.string(QStringLiteral("id"));
    const QString name = reader.string(QStringLiteral("name"));
    const QString type = reader.string(QStringLiteral("type"));
    const auto urlText = reader.optionalString(QStringLiteral("url"));
    std::optional<qel_fs_item_type> parsedType;
    std::optional<QUrl> url;
    if (!reader.failed()) {
        parsedType = qelFSItemTypeFromRaw(type);
        if (!parsedType) {
            reader.failType(QStringLiteral("type"));
        }
        if (urlText) {
            url = QUrl(*urlText, QUrl::StrictMode);
            if (!url->isValid() || urlText->isEmpty()) {
                reader.failType(QStringLiteral("url"));
            }
        }
    }
    if (reader.error()) {
        return tl::unexpected(*reader.error());
    }
    return std::make_shared<QelFSItem>(id, url, name, *parsedType);
}

tl::expected<QList<std::shared_ptr<QelFSItem>>, CorvelError> QelFSItem::decodeList(const QJsonValue& json)
{
    if (!json.isArray()) {
        return tl::unexpected(CorvelJSONReader::typeMismatchError(QString()));
    }
    QList<std::shared_ptr<QelFSItem>> items;
    for (const QJsonValue& value : json.toArray()) {
        auto item = decodeJson(value);
        if (!item) {
            return tl::unexpected(item.error());
        }
        items.append(*item);
    }
    return items;
}

QString QelFSItem::description() const
{
    return Jsonable::description(*this);
}
