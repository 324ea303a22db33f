#pragma once

#include <QUrl>

#include <memory>

#include "CorvelProjectStructure.h"

// The scan that fills a `CorvelProjectStructure` for a project folder. The
// project store asks the scanner it was given, else the process-wide one,
// which is the full scan (`CorvelProjectStructure::inspect`); tests may put
// their own in its place with `setShared`.
class CorvelProjectStructureScanner {
public:
    virtual ~CorvelProjectStructureScanner() = default;

    // Always returns a record (missing files leave fields absent or empty)
    // and changes nothing on disk. It reads the disk on the caller's
    // thread: callers on the UI thread hand it to a worker.
    virtual CorvelProjectStructure inspect(const QUrl& projectURL) const = 0;

    static std::shared_ptr<const CorvelProjectStructureScanner> shared();
    // None puts the full scan back.
    static void setShared(std::shared_ptr<const CorvelProjectStructureScanner> scanner);
};

// The full scan of the project folder.
class CorvelFullStructureScanner final : public CorvelProjectStructureScanner {
public:
    CorvelProjectStructure inspect(const QUrl& projectURL) const override
    {
        return CorvelProjectStructure::inspect(projectURL);
    }
};
