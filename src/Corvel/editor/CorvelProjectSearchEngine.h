#pragma once

#include <QCollator>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <vector>

// The project folder walk behind find in files and the navigation palette's
// file mode. Plain functions without state: call them off the UI thread.
namespace CorvelProjectSearchEngine {

// The folders the walk never enters: ".git", ".venv", "venv", "__pycache__",
// "node_modules", ".build", ".mypy_cache", ".pytest_cache", and any name
// beginning with ".corvel" or ending with ".egg-info". Exact, case-sensitive.
bool isExcludedDirectoryName(const QString& name);

// Up to `limit` files of the project folder `root`, as standardized file
// URLs in file-browser order of their paths. Hidden entries are skipped and
// excluded folders not entered. Only regular files are listed (a link is
// followed to see what it names; a FIFO, socket, device or dangling link is
// left out), and a linked folder is not entered, so links cannot loop. A
// folder that cannot be listed counts as empty. When `cancelled` answers
// true before a folder is listed, the result is empty.
QList<QUrl> enumerateProjectFiles(const QUrl& root, int limit, const std::function<bool()>& cancelled = {});

// The one order file names and paths are listed in, as a file browser
// lists them: digits compared as numbers, case ignored. Under the C locale
// (a session without LANG) English rules stand in, since Qt's collator
// ignores numeric mode there. One collator per sort; with many items make a
// sort key per item once (`QCollator::sortKey`).
QCollator fileBrowserCollator(Qt::CaseSensitivity sensitivity = Qt::CaseInsensitive);
// Each text's place in that order, equal texts sharing one: one collator,
// one sort key per text.
std::vector<int> fileBrowserRanks(const QStringList& texts);

}  // namespace CorvelProjectSearchEngine
