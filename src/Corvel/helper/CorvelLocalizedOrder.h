#pragma once

#include <QStringView>

// The order the desktop's file browser gives names: letters compared without
// regard to case, runs of digits by their value ("Source 9" before
// "Source 10"). Negative, zero or positive as `a` sorts before, with or after `b`.
int corvelLocalizedStandardCompare(QStringView a, QStringView b);
