#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <tl/expected.hpp>

#include <memory>
#include <optional>

#include "CorvelError.h"
#include "CorvelJSONReader.h"
#include "QelFSFolderMonitor.h"

class QelFSItem;
class QelFSDataSetSection;

// The kinds of launcher items. Three menu cases have raw values that differ
// from their names.
enum class qel_fs_item_type {
    mt_none,
    mt_menu_create_file,
    mt_menu_open_file,
    mt_menu_open_folder,
    mt_menu_open_documents,
    mt_menu_feedback,
    mt_menu_learn,
    mt_menu_package_manager,
    mt_folder,
    mt_file,
    mt_recents,
};

QString qelFSItemTypeRawValue(qel_fs_item_type type);
std::optional<qel_fs_item_type> qelFSItemTypeFromRaw(const QString& raw);

// Told when the folder of an item changed.
class QelFSItemProtocol {
public:
    virtual ~QelFSItemProtocol() = default;
    virtual void item_did_change(QelFSItem& item) = 0;
};

// A folder, file or menu entry of the launcher's file tree. Its identity is
// its `id`; a decoded item has no parent, section, delegate, monitor or cache.
class QelFSItem : public QelFSFolderMonitorProtocol {
public:
    QelFSItem(QString id, std::optional<QUrl> url, QString name, qel_fs_item_type type);
    ~QelFSItem() override;

    QString id;
    std::optional<QUrl> url;
    QString name;
    qel_fs_item_type type;
    std::weak_ptr<QelFSItem> parent;
    std::weak_ptr<QelFSDataSetSection> section;
    std::weak_ptr<QelFSItemProtocol> item_del;
    std::unique_ptr<QelFSFolderMonitor> folder_monitor;
    std::optional<QList<std::shared_ptr<QelFSItem>>> my_childrens;
    std::optional<QList<QUrl>> my_children_urls;

    // A folder item drops its cached children, then tells its delegate.
    void folder_did_change(const QUrl& url) override;

    static const CorvelJSONReader::Fields<QelFSItem>& fields();
    QJsonObject toJson() const;
    static tl::expected<std::shared_ptr<QelFSItem>, CorvelError> decodeJson(const QJsonValue& json);
    static tl::expected<QList<std::shared_ptr<QelFSItem>>, CorvelError> decodeList(const QJsonValue& json);
    // The item's JSON text.
    QString description() const;

    bool operator==(const QelFSItem& other) const { return id == other.id; }
};
