#pragma once

#include <QUrl>

#include <memory>

#include "CorvelProjectStructure.h"

// The scan that fills a `CorvelProjectStructure` for a project folder. The
// project store asks the scanner it was given, else the process-wide one;
// the project inspector installs the full scan with `setShared`. Until then
// the default scanner fills what a quick look at the folder shows.
class CorvelProjectStructureScanner {
public:
    virtual ~CorvelProjectStructureScanner() = default;

    // Always returns a record (missing files leave fields absent or empty)
    // and changes nothing on disk.
    virtual CorvelProjectStructure inspect(const QUrl& projectURL) const = 0;

    static std::shared_ptr<const CorvelProjectStructureScanner> shared();
    static void setShared(std::shared_ptr<const CorvelProjectStructureScanner> scanner);
};

// The quick look: root manifests and lock files, the tests and source
// folders, git, local environments, top-level entry files and packages, and
// file counts bounded to the first 2,000 items.
class CorvelBasicStructureScanner final : public CorvelProjectStructureScanner {
public:
    CorvelProjectStructure inspect(const QUrl& projectURL) const override;

    static constexpr int kFileScanLimit = 2000;
};
