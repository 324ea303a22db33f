/*
 * Turns a module's file name into the address of its entry in four steps (path, file check, load,
 * resolve), the first failure ending the call with its own message.
 */
#include "CorvelModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace CorvelModule {

tl::expected<void*, QString> load(const QString& fileName, const char* entry, const QString& what,
                                  const QString& noEntry, const QString& path)
{
    // For a program in /usr/bin, cleanPath() folds "/usr/bin/../lib/corvel/x.so" into
    // "/usr/lib/corvel/x.so", which is also what the errors show.
    const QString file = !path.isEmpty() ? path
                                         : QDir::cleanPath(QCoreApplication::applicationDirPath() +
                                                           QStringLiteral("/../lib/corvel/") + fileName);
    if (!QFileInfo(file).isFile())
        return tl::unexpected(QStringLiteral("%1 “%2” is missing.").arg(what, file));
    // Never unloaded: the hint keeps it once this object is gone.
    QLibrary library(file);
    // Set before load(), since hints given to a library already loaded come too late.
    library.setLoadHints(QLibrary::ResolveAllSymbolsHint | QLibrary::PreventUnloadHint);
    if (!library.load())
        return tl::unexpected(QStringLiteral("%1 could not be loaded: %2").arg(what, library.errorString()));
    void* address = reinterpret_cast<void*>(library.resolve(entry));
    if (!address)
        return tl::unexpected(QStringLiteral("%1 “%2” %3.").arg(what, file, noEntry));
    return address;
}

}  // namespace CorvelModule
