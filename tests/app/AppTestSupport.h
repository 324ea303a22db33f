#pragma once

// Helpers of the application tests.
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelWorkspaceWindow.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QUrl>

// Writes a file (with its folders) for a test; fails the test when it cannot.
inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Presses the dialog's button titled `title`; fails the test when there is none.
inline void clickButton(QDialog* box, const QString& title)
{
    for (QAbstractButton* button : box->findChildren<QAbstractButton*>()) {
        if (button->text() == title) {
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no button ") + title));
}

// Writes "X = 1\n" to `file` and shows the project window of `root`, which
// deletes itself when it closes and compares the file with the disk only
// hourly, with the file opened (loading on a later turn).
inline CorvelWorkspaceWindow* showWindowOpeningFile(const QString& root, const QString& file)
{
    writeFile(file, "X = 1\n");
    auto* window = new CorvelWorkspaceWindow(QUrl::fromLocalFile(root));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setExternalChangeCheckInterval(3600 * 1000);
    window->show();
    window->model().openFile(QUrl::fromLocalFile(file));
    return window;
}
