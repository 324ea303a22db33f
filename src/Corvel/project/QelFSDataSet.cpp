/*
 * Turns the sidebar's sections and expanded state into JSON and back. Each type has one field
 * table, used by both `toJson` and `decodeJson`, so the keys written and the keys read cannot
 * drift apart. Section kinds travel as text through the two raw-value functions. Decoding fills a
 * new object and hands it out only when the whole table was read.
 */
#include "QelFSDataSet.h"

#include "Jsonable.h"

QString qelFSSectionTypeRawValue(QelFSSectionType type)
{
    // These texts are the stored form, so a changed text no longer matches data written with the
    // former one. The switch has no default, so a compiler warning can point out a kind added
    // without its text.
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
    // The kinds are listed by hand: one left out here could be written but not read back.
    // "ol_recents" fails against the first two texts and is returned at the third; a text in
    // another letter case gives none.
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

const CorvelJSONReader::Fields<QelFSDataSetSection>& QelFSDataSetSection::fields()
{
    using namespace CorvelJsonFields;
    static const CorvelJSONReader::Fields<QelFSDataSetSection> table{
        required("expanded", &QelFSDataSetSection::expanded),
        required("title", &QelFSDataSetSection::title),
        required("section", &QelFSDataSetSection::section).via(qelFSSectionTypeRawValue, qelFSSectionTypeFromRaw),
        required("items", &QelFSDataSetSection::items)};
    return table;
}

QJsonObject QelFSDataSetSection::toJson() const
{
    return fields().encode(*this);
}

tl::expected<std::shared_ptr<QelFSDataSetSection>, CorvelError> QelFSDataSetSection::decodeJson(const QJsonValue& json)
{
    // The arguments are only placeholders. All four keys are required, so a successful read has
    // replaced each of them, `ol_action` included.
    auto section = std::make_shared<QelFSDataSetSection>(false, QString(), QelFSSectionType::ol_action);
    return fields().decodeInto(json, *section).map([&] { return section; });
}

QString QelFSDataSetSection::description() const
{
    return Jsonable::description(*this);
}

const CorvelJSONReader::Fields<QelFSExpanded>& QelFSExpanded::fields()
{
    using namespace CorvelJsonFields;
    static const CorvelJSONReader::Fields<QelFSExpanded> table{
        required("sections_expanded", &QelFSExpanded::sections_expanded),
        required("folders_expanded", &QelFSExpanded::folders_expanded)};
    return table;
}

QJsonObject QelFSExpanded::toJson() const
{
    return fields().encode(*this);
}

tl::expected<std::shared_ptr<QelFSExpanded>, CorvelError> QelFSExpanded::decodeJson(const QJsonValue& json)
{
    // A failed read returns the error, and the partly filled object is dropped with this pointer.
    auto expanded = std::make_shared<QelFSExpanded>();
    return fields().decodeInto(json, *expanded).map([&] { return expanded; });
}

QString QelFSExpanded::description() const
{
    return Jsonable::description(*this);
}
