#pragma once

#include <QCollator>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

#include "CorvelWorkspaceValueTypes.h"

// The walk that turns a project folder into a tree of file nodes. Folders
// are listed with the POSIX directory stream, folders before files and each
// group in the file browser's name order (localized, case-insensitive,
// numbers by value; names equal in that order by case, then code points),
// ".DS_Store" left out, other hidden items kept. The tree's own
// build-output and environment folders are not walked below the start of a
// build, and folders are listed down to depth 17 (nodes at depth 18 are
// never listed), depth counted from the project folder.
//
// Symbolic links to folders are followed, but every real folder is listed
// at most once: a folder already shown (found by its device and inode, the
// identity of its real path) appears again without children, so links to
// "." or to each other cannot multiply the tree. Folders reached through
// links are listed after the folders of the tree itself, so a link never
// takes a real folder's content away from it.
//
// Pure file-system work: safe on any thread.
class CorvelProjectTreeBuilder {
public:
    // Folders at this depth or deeper exist in the tree but are not listed.
    static constexpr int maximumListedDepth = 18;

    // The node of `projectPath` at depth 0; a missing path gives a node that
    // is neither a folder nor has children.
    static CorvelFileNode build(const QString& projectPath);
    // The node of `path` built as if it stood at `depth` below the project
    // folder (a negative depth counts as 0): a folder at depth 18 or deeper
    // is not listed, nor one at depth 1 or deeper whose name is excluded.
    static CorvelFileNode buildFileNode(const QString& path, int depth);

    // The entries of one folder, in the tree's order, each child folder
    // listed with its own entries (their folders unlisted) unless its name
    // is excluded; the folder's own name is not checked. Empty when the
    // folder cannot be read.
    static QList<CorvelFileNode> listChildren(const QString& folderPath);
    // The same for a folder's URL (standardized first), as the navigator
    // lists a folder it opens.
    static QList<CorvelFileNode> listChildren(const QUrl& folderURL);
    // What the navigator's filter keeps of `node`: a node whose name
    // contains `text` (case-insensitive) with its whole content, or a
    // folder holding such nodes with only those; none when nothing matches.
    static std::optional<CorvelFileNode> filteredNode(const CorvelFileNode& node, const QString& text);

    // ".venv", ".git", "node_modules", "__pycache__", ".corvel-packages",
    // ".corvel-run" or a name ending in ".egg-info".
    static bool isExcludedName(const QString& name);
    // Whether a folder's own name is one of those.
    static bool isExcluded(const QUrl& folderURL);
    // The file browser's name order: the user's locale (the root collation
    // under the C locale), case-insensitive, runs of digits by their value.
    static QCollator fileBrowserCollator(Qt::CaseSensitivity sensitivity = Qt::CaseInsensitive);
    // The entries of a folder as the directory stream gives them (not
    // sorted), without "." and ".."; empty for anything unreadable.
    static QStringList directoryEntryNames(const QString& folderPath);
    // Whether the file system holding `folderPath` ignores case: an entry
    // whose name has letters is looked up with its case swapped and finds
    // the same item (the folder's own name is tried when no entry serves).
    // False when nothing can tell.
    static bool ignoresCase(const QString& folderPath);
    // The canonical path with links and relative components resolved, or
    // `path` itself when it cannot be resolved. No length limit applies.
    static QString realPath(const QString& path);
};
