#pragma once

#include <QString>

#include "CorvelProjectOverviewDetailRow.h"
#include "CorvelProjectTaskRecordValues.h"

class QLabel;
class QLayout;
class QPushButton;
class QWidget;

// The small pieces the task views are made of: a small task button and the
// colour of a result.
namespace CorvelTaskViewParts {

// A small button with its help as tool tip and accessible name; the
// symbol's name is kept as the property "symbolName".
QPushButton* smallButton(const QString& title, const QString& symbolName, const QString& help, QWidget* parent);
// Empties a layout, nested layouts included; its widgets are deleted on
// the next turn of the event loop.
void clear(QLayout* layout);

CorvelProjectOverviewDetailRow::ValueColor color(CorvelProjectTaskRecordValues::Tint tint);

}  // namespace CorvelTaskViewParts
