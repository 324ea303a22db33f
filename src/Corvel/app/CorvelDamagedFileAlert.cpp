#include "CorvelDamagedFileAlert.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

namespace {

// A folder under the home folder as "~/…".
QString shownFolder(const QString& folder)
{
    const QString home = QDir::homePath();
    if (folder == home)
        return QStringLiteral("~");
    if (folder.startsWith(home + u'/'))
        return u'~' + folder.mid(home.size());
    return folder;
}

}  // namespace

QString CorvelDamagedFileAlert::message(const QList<CorvelDamagedFile::Notice>& notices)
{
    QStringList lines;
    for (const CorvelDamagedFile::Notice& notice : notices) {
        const QFileInfo file(notice.file);
        lines.append(QStringLiteral("“%1” in %2 could not be read in full. What could still be read was kept, "
                                    "and the file as it was is kept as “%3” in the same folder.")
                         .arg(file.fileName(), shownFolder(file.absolutePath()), QFileInfo(notice.copy).fileName()));
    }
    return lines.join(QStringLiteral("\n\n"));
}

QMessageBox* CorvelDamagedFileAlert::show(const QList<CorvelDamagedFile::Notice>& notices)
{
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Corvel"),
                                notices.size() == 1 ? QStringLiteral("Corvel set a damaged file aside")
                                                    : QStringLiteral("Corvel set damaged files aside"),
                                QMessageBox::Ok);
    box->setObjectName(QStringLiteral("CorvelDamagedFileAlert"));
    box->setInformativeText(message(notices));
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
    return box;
}

void CorvelDamagedFileAlert::install()
{
    CorvelDamagedFile::setPresenter([](const QList<CorvelDamagedFile::Notice>& notices) { show(notices); });
}
