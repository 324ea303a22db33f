/*
 * Escapes text that looks like markup and keeps its spaces and line breaks through the pre style.
 */
#include "CorvelPlainText.h"

#include <QTextDocument>

namespace CorvelPlainText {

QString toolTip(const QString& text)
{
    if (!Qt::mightBeRichText(text)) {
        return text;
    }
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

}  // namespace CorvelPlainText
