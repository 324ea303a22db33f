#pragma once

#include <QList>
#include <QString>
#include <QUrl>

// The general pasteboard (the desktop clipboard): items go on it as file
// URLs or as plain text. Without a GUI application an in-process board
// stands in, so non-GUI processes and tests behave the same. Main thread.
namespace CorvelPasteboard {

void clearContents();
void writeFileURLs(const QList<QUrl>& urls);
void writeString(const QString& text);

QList<QUrl> fileURLs();
QString string();

}  // namespace CorvelPasteboard
