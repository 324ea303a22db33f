#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

#include "CorvelProjectTask.h"
#include "CorvelProjectToolStatus.h"

// The texts the task views and the project status derive from a tool status.
namespace CorvelProjectToolStatusValues {

// The 21 tools as (row name, installed), in table order.
QList<std::pair<QString, bool>> toolAvailability(const CorvelProjectToolStatus& status);
qsizetype installedToolCount(const CorvelProjectToolStatus& status);
// Expected names whose tool is installed (a repeated name counts each time).
qsizetype installedExpectedToolCount(const CorvelProjectToolStatus& status);
// Expected names, in their order, that name no installed tool.
QStringList missingToolNames(const CorvelProjectToolStatus& status);
// "no tools", "a", "a and b", "a, b, and c".
QString englishList(const QStringList& names);
// "Not inspected", "3/21 installed", "1/2 configured tools installed".
QString summaryText(const CorvelProjectToolStatus& status);
QString detailText(const CorvelProjectToolStatus& status);
// The hint for one task's tool; none for the package task.
std::optional<QString> availabilityMessage(const CorvelProjectToolStatus& status, CorvelProjectTask task);

}  // namespace CorvelProjectToolStatusValues

// What a tool-status row shows: text, help and the status it came from.
struct CorvelProjectToolStatusPresentation {
    enum class Tint { secondary, green, orange };

    QString text;
    QString help;
    std::optional<CorvelProjectToolStatus> status;

    // The row for a project's status: its summary and detail texts.
    static CorvelProjectToolStatusPresentation make(const CorvelProjectToolStatus& status);
    // While the project snapshot is loading.
    static CorvelProjectToolStatusPresentation loading();

    // Secondary without a status, when not inspected or when nothing is
    // configured; green when every configured tool is installed; else orange.
    Tint tint() const;

    bool operator==(const CorvelProjectToolStatusPresentation&) const = default;
};
