/*
 * Looks the edit's name up in a fixed table of page actions and triggers the match on the view's
 * page.
 */
#include "CorvelPageEditsWebView.h"

#include <QHash>
#include <QWebEnginePage>

bool CorvelPageEditsWebView::runStandardEdit(const QString& name)
{
    static const QHash<QString, QWebEnginePage::WebAction> actions{
        {QStringLiteral("undo"), QWebEnginePage::Undo},   {QStringLiteral("redo"), QWebEnginePage::Redo},
        {QStringLiteral("cut"), QWebEnginePage::Cut},     {QStringLiteral("copy"), QWebEnginePage::Copy},
        {QStringLiteral("paste"), QWebEnginePage::Paste}, {QStringLiteral("selectAll"), QWebEnginePage::SelectAll}};
    // Names match exactly, case included: "selectall" finds nothing and gives false.
    const auto action = actions.constFind(name);
    if (action == actions.cend())
        return false;
    triggerPageAction(*action);
    return true;
}
