#include "QelFSDataSet.h"

#include "CorvelJSONReader.h"
#include "Jsonable.h"

#include <QJsonArray>

namespace {

template <typename T>
std::optional<QList<std::shared_ptr<T>>> decodeAll(CorvelJSONReader& reader, const QString& key)
{
    QList<std::shared_ptr<T>> out;
    for (const QJsonValue& value : reader.array(key)) {
        auto decoded = T::decodeJson(value);
        if (!decoded) {
            reader.fail(decoded.error());
            return std::nullopt;
        }
        out.append(*decoded);
    }
    return out;
}

template <typename T>
QJsonArray encodeAll(const QList<std::shared_ptr<T>>& items)
{
    QJsonArray out;
    for (const auto& item : items) {
        out.append(item->toJson());
    }
    return out;
}

}  // namespace

QString qelFSSectionTypeRawValue(QelFSSectionType type)
{
    switch (type) {
    case QelFSSectionType::ol_action: return QStringLiteral("ol_action");
    case QelFSSectionType::ol_folders: return QStringLiteral("ol_folders");
    case QelFSSectionType::ol_recents: return QStringLiteral("ol_recents");
    case QelFSSectionType::ol_examples: return QStringLiteral("ol_examples");
    case QelFSSectionType::ol_tests: return QStringLiteral("ol_tests");
    }
    return {};
}

std::optional<QelFSSectionType> qelFSSectionTypeFromRaw(const QString& raw)
{
    for (QelFSSectionType type : {QelFSSectionType::ol_action, QelFSSectionType::ol_folders, QelFSSectionType::ol_recents,
                                  QelFSSectionType::ol_examples, QelFSSectionType::ol_tests}) {
        if (qelFSSectionTypeRawValue(type) == raw) {
            return type;
        }
    }
    return std::nullopt;
}

QelFSDataSetSection::QelFSDataSetSection(bool expanded, QString title, QelFSSectionType section,
                                         QList<std::shared_ptr<QelFSItem>> items)
    : expanded(expanded), title(std::move(title)), section(section), items(std::move(items))
{
}

QJsonObject QelFSDataSetSection::toJson() const
{
    return QJsonObject{{QStringLiteral("expanded"), expanded},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("section"), qelFSSectionTypeRawValue(section)},
                       {QStringLiteral("items"), encodeAll(items)}};
}

tl::expected<std::shared_ptr<QelFSDataSetSection>, CorvelError> QelFSDataSetSection::decodeJson(const QJsonValue& json)
{
    CorvelJSONReader reader(json);
    const bool expanded = reader.boolean(QStringLiteral("expanded"));
    const QString title = reader.string(QStringLiteral("title"));
    const QString raw = reader.string(QStringLiteral("section"));
    const auto type = reader.failed() ? std::nullopt : qelFSSectionTypeFromRaw(raw);
    if (!reader.failed() && !type) {
        reader.failType(QStringLiteral("section"));
    }
    const auto items = decodeAll<QelFSItem>(reader, QStringLiteral("items"));
    if (reader.error()) {
        return tl::unexpected(*reader.error());
    }
    return std::make_shared<QelFSDataSetSection>(expanded, title, *type, *items);
}

QString QelFSDataSetSection::description() const
{
    return Jsonable::description(*this);
}

QJsonObject QelFSExpanded::toJson() const
{
    return QJsonObject{{QStringLiteral("sections_expanded"), encodeAll(sections_expanded)},
                       {QStringLiteral("folders_expanded"), encodeAll(folders_expanded)}};
}

tl::expected<std::shared_ptr<QelFSExpanded>, CorvelError> QelFSExpanded::decodeJson(const QJsonValue& json)
{
    CorvelJSONReader reader(json);
    auto expanded = std::make_shared<QelFSExpanded>();
    expanded->sections_expanded = decodeAll<QelFSDataSetSection>(reader, QStringLiteral("sections_expanded")).value_or(
        QList<std::shared_ptr<QelFSDataSetSection>>{});
    expanded->folders_expanded =
        decodeAll<QelFSItem>(reader, QStringLiteral("folders_expanded")).value_or(QList<std::shared_ptr<QelFSItem>>{});
    if (reader.error()) {
        return tl::unexpected(*reader.error());
    }
    return expanded;
}

QString QelFSExpanded::description() const
{
    return Jsonable::description(*this);
}
