#pragma once

#include "CorvelDamagedFile.h"

#include <QList>
#include <QString>

class QMessageBox;

// Tells the user which stored file could not be read in full and where the
// file as it was is kept: one alert for the files set aside together,
// beside the windows (not modal), once per file.
namespace CorvelDamagedFileAlert {

// Makes the alert the application's presenter of those notices.
void install();
// The alert's informative text for `notices`.
QString message(const QList<CorvelDamagedFile::Notice>& notices);
// Shows the alert for `notices` and returns it (deleted once closed).
QMessageBox* show(const QList<CorvelDamagedFile::Notice>& notices);

}  // namespace CorvelDamagedFileAlert
