/*
 * Each function works on the desktop's clipboard when systemClipboard() finds one, and otherwise
 * on a board kept in this process. A write replaces the whole content either way, so on the
 * in-process board a text and URLs are never held together.
 */
#include "CorvelPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {

struct Board {
    QList<QUrl> urls;
    QString text;
};

Board& fallbackBoard()
{
    static Board board;
    return board;
}

QClipboard* systemClipboard()
{
    // The cast gives null for a plain QCoreApplication and for no application at all; the
    // clipboard may be asked for only once a QGuiApplication exists.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

}  // namespace

namespace CorvelPasteboard {

void clearContents()
{
    if (QClipboard* clipboard = systemClipboard()) {
        clipboard->clear();
        return;
    }
    fallbackBoard() = Board{};
}

void writeFileURLs(const QList<QUrl>& urls)
{
    if (QClipboard* clipboard = systemClipboard()) {
        auto* data = new QMimeData;
        data->setUrls(urls);
        // The clipboard takes ownership of the data, so it is not deleted here.
        clipboard->setMimeData(data);
        return;
    }
    fallbackBoard() = Board{urls, {}};
}

void writeString(const QString& text)
{
    if (QClipboard* clipboard = systemClipboard()) {
        clipboard->setText(text);
        return;
    }
    fallbackBoard() = Board{{}, text};
}

QList<QUrl> fileURLs()
{
    if (QClipboard* clipboard = systemClipboard()) {
        const QMimeData* data = clipboard->mimeData();
        return data && data->hasUrls() ? data->urls() : QList<QUrl>();
    }
    return fallbackBoard().urls;
}

QString string()
{
    if (QClipboard* clipboard = systemClipboard()) {
        return clipboard->text();
    }
    return fallbackBoard().text;
}

}  // namespace CorvelPasteboard
