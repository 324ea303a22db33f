// The package index's project names: the index's simple page (HTML from the
// network) read into names, the names file written from them and read back
// on the next launch, and the package search over them. The page and the
// file may hold any bytes. The page gives normalised names, sorted and
// without duplicates; the file reads back as the same names; a search gives
// at most its limit, each beginning with the normalised query.
#include "CorvelFuzzInput.h"
#include "CorvelPackageNameList.h"
#include "CorvelPyPIPackageIndex.h"

#include <algorithm>

using Index = CorvelPyPIPackageIndex;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CorvelFuzzInput input(data, size);
    const std::uint8_t mode = input.byte();
    const QString query = QString::fromUtf8(input.until('\0'));
    const QByteArray bytes = input.rest();

    const Index::Names names = (mode & 1) ? Index::parseSimpleIndex(bytes) : Index::parseNameList(bytes);
    const QStringList list = names.toStringList();
    if (mode & 1) {
        for (qsizetype i = 0; i < list.size(); ++i) {
            CORVEL_FUZZ_CHECK(!list.at(i).isEmpty() && Index::normalizedName(list.at(i)) == list.at(i));
            // Sorted as the search's binary search compares: by bytes.
            CORVEL_FUZZ_CHECK(i == 0 || names.at(i - 1).compare(names.at(i)) < 0);
        }
    }
    // The names file of these names reads back as them.
    if (std::none_of(list.cbegin(), list.cend(), [](const QString& name) {
            return name.contains(u'\n') || name.contains(u'\r') || name.contains(QChar(0x85)) ||
                   name.contains(QChar(0x2028)) || name.contains(QChar(0x2029)) || name.contains(u'\v') ||
                   name.contains(u'\f');
        })) {
        const auto reread = CorvelPackageNameList::fromLines(names.toFileText());
        if (std::all_of(list.cbegin(), list.cend(), [](const QString& name) { return !name.isEmpty(); })) {
            CORVEL_FUZZ_CHECK(reread.has_value() && reread->toStringList() == list);
        }
    }
    if (const auto lines = CorvelPackageNameList::fromLines(bytes)) {
        for (qsizetype i = 0; i < lines->size(); ++i) {
            CORVEL_FUZZ_CHECK(!lines->at(i).isEmpty() && !lines->at(i).contains('\n'));
        }
    }
    const int limit = 1 + (mode >> 1) % 40;
    const QStringList found = Index::namesMatching(query, names, limit);
    CORVEL_FUZZ_CHECK(found.size() <= limit);
    const QString prefix = Index::normalizedName(query.trimmed());
    for (const QString& name : found) {
        CORVEL_FUZZ_CHECK(Index::normalizedName(name).startsWith(prefix));
    }
    return 0;
}
