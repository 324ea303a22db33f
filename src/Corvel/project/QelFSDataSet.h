/*
 * Holds the sidebar's state as shared sections and items, plus a separate object for what is
 * expanded. Objects read from JSON are new ones, so an expanded entry is matched with a shown one
 * by value, through `==`, and not by pointer.
 */
#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <tl/expected.hpp>

#include <memory>
#include <optional>

#include "CorvelError.h"
#include "QelFSItem.h"

enum class QelFSSectionType { ol_action, ol_folders, ol_recents, ol_examples, ol_tests };

QString qelFSSectionTypeRawValue(QelFSSectionType type);
std::optional<QelFSSectionType> qelFSSectionTypeFromRaw(const QString& raw);

// A section of the launcher's sidebar. Its identity is its kind.
class QelFSDataSetSection {
public:
    QelFSDataSetSection(bool expanded, QString title, QelFSSectionType section,
                        QList<std::shared_ptr<QelFSItem>> items = {});

    bool expanded;
    QString title;
    QelFSSectionType section;
    QList<std::shared_ptr<QelFSItem>> items;

    // The same text that is stored for the kind, so it stays the same across launches.
    QString id() const { return qelFSSectionTypeRawValue(section); }

    static const CorvelJSONReader::Fields<QelFSDataSetSection>& fields();
    QJsonObject toJson() const;
    static tl::expected<std::shared_ptr<QelFSDataSetSection>, CorvelError> decodeJson(const QJsonValue& json);
    QString description() const;

    // Two sections of one kind are equal even when their titles, items or expanded flags differ.
    bool operator==(const QelFSDataSetSection& other) const { return this == &other || section == other.section; }
};

// Which sections and folders are expanded. Both keys are required when reading.
class QelFSExpanded {
public:
    QList<std::shared_ptr<QelFSDataSetSection>> sections_expanded;
    QList<std::shared_ptr<QelFSItem>> folders_expanded;

    static const CorvelJSONReader::Fields<QelFSExpanded>& fields();
    QJsonObject toJson() const;
    static tl::expected<std::shared_ptr<QelFSExpanded>, CorvelError> decodeJson(const QJsonValue& json);
    QString description() const;
};

// The launcher sidebar's data set: sections of items and their expanded state.
class QelFSDataSet {
public:
    std::optional<QUrl> folders_expanded_url;
    std::optional<QUrl> folders_url;
    std::optional<QUrl> recents_url;
    std::optional<QUrl> first_sample_url;
    // Does not keep the delegate alive; lock it before each use.
    std::weak_ptr<QelFSItemProtocol> item_del;
    QList<std::shared_ptr<QelFSDataSetSection>> fs_items;
    // Starts as an empty object, so it can be read before any saved state was loaded.
    std::shared_ptr<QelFSExpanded> expanded_obj = std::make_shared<QelFSExpanded>();
};
