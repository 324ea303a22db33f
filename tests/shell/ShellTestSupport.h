#pragma once

// Helpers of the shell tests.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTest>

// Makes a folder (with its parents) and answers its canonical path.
inline QString makeFolder(const QString& path)
{
    QDir().mkpath(path);
    return QFileInfo(path).canonicalFilePath();
}

// Writes a file (with its folders) for a test.
inline bool writeTestFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray readTestFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
