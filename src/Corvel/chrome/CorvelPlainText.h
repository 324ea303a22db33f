#pragma once

#include <QString>

// Program data (paths, names, values, console text) shown as it is.
namespace CorvelPlainText {

// A tooltip that shows `text` literally: Qt would take a text that looks
// like markup for rich text, so such a text is escaped into rich text that
// reads as `text`; any other text is passed as it is.
QString toolTip(const QString& text);

}  // namespace CorvelPlainText
