/*
 * Builds the about box on the first request and reuses it while it exists, so its text and icon
 * are read once per box. The version lines come from the bundle's information dictionary and from
 * the running Qt library.
 */
#include "CorvelAboutBox.h"

#include "CorvelBundle.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPointer>

namespace CorvelAboutBox {

QString versionText()
{
    const QVariantMap& info = CorvelBundle::main().infoDictionary();
    const QString version = info.value(QStringLiteral("CFBundleShortVersionString")).toString();
    const QString build = info.value(QStringLiteral("CFBundleVersion")).toString();
    QString text = QStringLiteral("Version ") + version;
    // A missing or empty build number drops the parentheses too, leaving the version alone.
    if (!build.isEmpty())
        text += QStringLiteral(" (") + build + u')';
    return text + QStringLiteral("\nQt ") + QString::fromLatin1(qVersion());
}

QMessageBox* show(QWidget* parent)
{
    static QPointer<QMessageBox> shown;
    // Closing the box deletes it, which clears this pointer, so the next request builds a new one.
    // While a box exists, a different parent passed in is ignored.
    if (!shown) {
        shown = new QMessageBox(parent);
        shown->setObjectName(kObjectName);
        shown->setAttribute(Qt::WA_DeleteOnClose);
        shown->setWindowModality(Qt::NonModal);
        shown->setWindowTitle(QStringLiteral("About Corvel"));
        shown->setTextFormat(Qt::PlainText);
        shown->setText(QStringLiteral("Corvel"));
        const QString copyright =
            CorvelBundle::main().infoDictionary().value(QStringLiteral("NSHumanReadableCopyright")).toString();
        shown->setInformativeText(QStringLiteral("A Python IDE.\n") + versionText() +
                                  (copyright.isEmpty() ? QString() : u'\n' + copyright));
        const QIcon icon = QApplication::windowIcon();
        // The ratio keeps the 64 by 64 icon sharp on high-density screens.
        if (!icon.isNull())
            shown->setIconPixmap(icon.pixmap(QSize(64, 64), shown->devicePixelRatioF()));
        shown->setStandardButtons(QMessageBox::Ok);
    }
    shown->show();
    shown->raise();
    shown->activateWindow();
    return shown;
}

}  // namespace CorvelAboutBox
