// Project-wide replace for the find panel.
#include "CorvelNativeWorkspaceModel.h"

QCoro::Task<tl::expected<qint64, CorvelError>> CorvelNativeWorkspaceModel::replaceInProject(
    QString query, QString replacement, QList<CorvelProjectReplaceTarget> targets, bool caseSensitive, bool wholeWord)
{
    Q_UNUSED(replacement) Q_UNUSED(targets) Q_UNUSED(caseSensitive) Q_UNUSED(wholeWord)
    if (query.isEmpty()) {
        co_return tl::make_unexpected(CorvelFindReplaceError(CorvelFindReplaceError::Kind::invalidQuery).toCorvelError());
    }
    // Not wired yet: nothing is written.
    co_return qint64(0);
}
