#pragma once

// Helpers of the application tests.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

// Writes a file (with its folders) for a test; fails the test when it cannot.
inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}
