#pragma once

#include <QString>

class QMessageBox;
class QWidget;

// "About Corvel": the application icon, the version and build the build
// wrote into the information dictionary, and the Qt the process runs on.
// One box at a time, not modal; a second request brings it forward.
namespace CorvelAboutBox {

inline const QString kObjectName = QStringLiteral("aboutCorvel");

QMessageBox* show(QWidget* parent);
// "Version 0.1.0 (1)" and "Qt 6.4.2" lines, as the box shows them.
QString versionText();

}  // namespace CorvelAboutBox
