#include "QelFSUtility.h"

#include "KoFSUtility.h"

QUrl QelFSUtility::uniqueFileURL(const QUrl& url)
{
    // The library's split, so both copies of the rule agree: a name ending in
    // "." or whose only "." leads it (".env") has no extension and is kept whole.
    return koFirstFreeFileUrl(url, koSplitPathExtension);
}
