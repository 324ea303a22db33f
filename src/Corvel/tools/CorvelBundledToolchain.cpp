/*
 * Answers which offline developer tools the application carries and where their files lie. A
 * Folder reads its manifest in its constructor and keeps it only when accepted; without one, its
 * lookups come back false or empty. The static functions put the same questions to one
 * process-wide Folder, made on first use, and remember the yes-or-no answers and the paths, while
 * messages are built anew on each call. One non-recursive mutex guards both the shared Folder and
 * the remembered answers, so a lookup that calls shared() has to run with the mutex released.
 */
#include "CorvelBundledToolchain.h"

#include "CorvelBundle.h"
#include "CorvelFileURL.h"
#include "CorvelHelperJson.h"
#include "CorvelSystemInfo.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>

#include <array>
#include <optional>

namespace {

struct CapabilityEntry {
    CorvelBundledToolchain::ToolCapability capability;
    const char* name;
};

// Pairs each enum value with its manifest name, for lookups in both directions. A value added to
// the enum but not here would get an empty name, be missing from allCapabilities() and find no
// entry of its own in the manifest.
constexpr CapabilityEntry kCapabilities[] = {
    {CorvelBundledToolchain::ToolCapability::compile, "compile"},
    {CorvelBundledToolchain::ToolCapability::test, "test"},
    {CorvelBundledToolchain::ToolCapability::coverage, "coverage"},
    {CorvelBundledToolchain::ToolCapability::format, "format"},
    {CorvelBundledToolchain::ToolCapability::imports, "imports"},
    {CorvelBundledToolchain::ToolCapability::refactor, "refactor"},
    {CorvelBundledToolchain::ToolCapability::typeCheck, "typeCheck"},
    {CorvelBundledToolchain::ToolCapability::lint, "lint"},
    {CorvelBundledToolchain::ToolCapability::debug, "debug"},
    {CorvelBundledToolchain::ToolCapability::packageBuild, "packageBuild"},
    {CorvelBundledToolchain::ToolCapability::analyze, "analyze"},
};

// Directories usually carry the execute bit too, so that bit alone would let a folder pass as a
// tool.
bool isExecutableFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

// Built on the first call, which C++ makes thread-safe. The mutex is not recursive: a thread that
// already holds it and calls shared() would block itself.
QMutex& sharedMutex()
{
    static QMutex mutex;
    return mutex;
}

// Null until shared() fills it, and again after reloadForTesting(). Hold sharedMutex() for as long
// as the returned reference is used.
std::shared_ptr<const CorvelBundledToolchain::Folder>& sharedFolder()
{
    static std::shared_ptr<const CorvelBundledToolchain::Folder> folder;
    return folder;
}

// The application's answers per capability and its paths, found once: the
// bundle does not change while the application runs, status views ask on
// every publish and the language path before every question (each answer
// looks at one or several files). Guarded by sharedMutex().
struct CapabilityAnswers {
    // Relies on analyze being the last enum value: it is 10, which gives 11 slots. A value added
    // after it would index past the end of both arrays unless this line follows.
    static constexpr int kCount = static_cast<int>(CorvelBundledToolchain::ToolCapability::analyze) + 1;
    std::array<std::optional<bool>, kCount> available;
    std::array<std::optional<bool>, kCount> artifacts;
    // By the path's kind ("tool:" and the tool's name for a tool); an empty
    // slot: not looked for yet.
    QHash<QString, std::optional<std::optional<QString>>> paths;
};

// Taking the reference needs no lock, but reading or writing a slot behind it does.
CapabilityAnswers& sharedAnswers()
{
    static CapabilityAnswers answers;
    return answers;
}

// The answer kept in the slot `slot` names, else `find`'s, kept there. The
// slot is named under the lock each time (answers are asked from several
// threads); `find` runs outside it.
template <typename Slot, typename Find>
auto cached(Slot slot, Find find) -> decltype(find())
{
    {
        QMutexLocker lock(&sharedMutex());
        // Tests whether the slot is filled, not what it holds. A kept false, or a kept "no such
        // path", is an answer too and comes back without another look at the disk.
        if (const auto& kept = slot()) {
            return *kept;
        }
    }
    // Runs unlocked because the finders call shared(), which takes the same mutex. Two threads may
    // therefore both look for the same answer; the later one to store it wins.
    auto answer = find();
    QMutexLocker lock(&sharedMutex());
    // The slot is asked for again instead of keeping the earlier reference, since another thread
    // may have added a key meanwhile and made the hash move its entries.
    slot() = answer;
    return answer;
}

template <typename Find>
bool cachedAnswer(std::array<std::optional<bool>, CapabilityAnswers::kCount>& slots,
                  CorvelBundledToolchain::ToolCapability capability, Find find)
{
    // The enum value is the index, with no range check: compile uses slot 0, analyze slot 10.
    const auto index = static_cast<std::size_t>(capability);
    return cached([&]() -> std::optional<bool>& { return slots[index]; }, find);
}

template <typename Find>
std::optional<QString> cachedPath(const QString& key, Find find)
{
    // operator[] adds an empty slot for an unknown key, so even a first look changes the hash and
    // needs the lock. The outer optional tells whether the path was looked for, the inner one
    // whether it was found: a missing tool is kept as a filled outer holding an empty inner.
    return cached([&]() -> std::optional<std::optional<QString>>& { return sharedAnswers().paths[key]; }, find);
}

std::optional<QString> applicationRootPath()
{
    const QString resources = CorvelBundle::resourceDirectory();
    if (resources.isEmpty() || !QFileInfo(resources).isDir()) {
        return std::nullopt;
    }
    // Whether the toolchain folder itself exists is not checked here. If it is absent, the
    // manifest cannot be opened in Folder's constructor and the tools read as unavailable.
    return QDir::cleanPath(resources + QLatin1Char('/') + CorvelBundledToolchain::kFolderName);
}

}  // namespace

// ---- capabilities ---------------------------------------------------------------

QString CorvelBundledToolchain::capabilityName(ToolCapability capability)
{
    for (const CapabilityEntry& entry : kCapabilities) {
        if (entry.capability == capability) {
            return QLatin1String(entry.name);
        }
    }
    return {};
}

std::optional<CorvelBundledToolchain::ToolCapability> CorvelBundledToolchain::capabilityFromName(const QString& name)
{
    for (const CapabilityEntry& entry : kCapabilities) {
        // The match is exact and case-sensitive: "typeCheck" is found, "typecheck" gives none.
        if (name == QLatin1String(entry.name)) {
            return entry.capability;
        }
    }
    return std::nullopt;
}

QList<CorvelBundledToolchain::ToolCapability> CorvelBundledToolchain::allCapabilities()
{
    QList<ToolCapability> all;
    for (const CapabilityEntry& entry : kCapabilities) {
        all.append(entry.capability);
    }
    return all;
}

// ---- the manifest -----------------------------------------------------------------

// Every key of the manifest is required, read by the helper records' strict rules.
using CorvelJsonFields::required;
using Toolchain = CorvelBundledToolchain;

// The table is a static local, built once on the first call and then shared, so the returned
// reference stays valid until the process ends. The other fields() functions work the same way.
const CorvelHelperJson::Fields<Toolchain::EmbeddedPython>& Toolchain::EmbeddedPython::fields()
{
    static const CorvelHelperJson::Fields<EmbeddedPython> table{required("abi", &EmbeddedPython::abi)};
    return table;
}

const CorvelHelperJson::Fields<Toolchain::SelectionPolicy>& Toolchain::SelectionPolicy::fields()
{
    static const CorvelHelperJson::Fields<SelectionPolicy> table{
        required("fallbackFromProjectToBundled", &SelectionPolicy::fallbackFromProjectToBundled),
        required("compileAtRuntime", &SelectionPolicy::compileAtRuntime),
        required("missingCompatibility", &SelectionPolicy::missingCompatibility)};
    return table;
}

const CorvelHelperJson::Fields<Toolchain::CompatibilityMatrix>& Toolchain::CompatibilityMatrix::fields()
{
    static const CorvelHelperJson::Fields<CompatibilityMatrix> table{
        required("pythonABIs", &CompatibilityMatrix::pythonABIs),
        required("architectures", &CompatibilityMatrix::architectures)};
    return table;
}

const CorvelHelperJson::Fields<Toolchain::Capability>& Toolchain::Capability::fields()
{
    static const CorvelHelperJson::Fields<Capability> table{
        required("bundledArtifacts", &Capability::bundledArtifacts),
        required("bundledMatrix", &Capability::bundledMatrix)};
    return table;
}

std::optional<Toolchain::Manifest> Toolchain::Manifest::decode(const QByteArray& data)
{
    static const CorvelHelperJson::Fields<Manifest> table{
        required("schemaVersion", &Manifest::schemaVersion),
        required("embeddedPython", &Manifest::embeddedPython),
        required("selectionPolicy", &Manifest::selectionPolicy),
        required("compatibilityMatrices", &Manifest::compatibilityMatrices),
        required("capabilities", &Manifest::capabilities)};
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    // Valid JSON can also be an array at the top level, which has no keys to read, so it is turned
    // down along with unparsable text.
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return table.decode(document.object());
}

// The values are compared exactly, so a manifest that allows a fallback or has schema 3 is turned
// down as a whole. A default-made Manifest, with schema version 0, fails as well.
bool CorvelBundledToolchain::Manifest::isAccepted() const
{
    return schemaVersion == 2 && !selectionPolicy.fallbackFromProjectToBundled && !selectionPolicy.compileAtRuntime &&
           selectionPolicy.missingCompatibility == QLatin1String("unavailable");
}

// ---- one folder ---------------------------------------------------------------------

CorvelBundledToolchain::Folder::Folder(std::optional<QString> rootPath, QString architecture)
    : m_root(std::move(rootPath)), m_architecture(std::move(architecture))
{
    // Without a root there is nothing to read, and the folder stays usable as an empty one.
    if (!m_root) {
        return;
    }
    QFile file(*m_root + QLatin1Char('/') + kManifestName);
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    std::optional<Manifest> manifest = Manifest::decode(file.readAll());
    // Later methods test only whether m_manifest is set, so a rejected manifest must never be
    // stored. m_root stays set in that case, and rootPath() still names the folder.
    if (manifest && manifest->isAccepted()) {
        m_manifest = std::move(manifest);
    }
}

// Accepts files and directories alike; callers that need one kind test further. The manifest is
// required even though only the path is examined, so files beside a rejected manifest are not
// offered.
std::optional<QString> CorvelBundledToolchain::Folder::existingPath(const QString& relativePath) const
{
    if (!m_root || !m_manifest) {
        return std::nullopt;
    }
    const QString path = *m_root + QLatin1Char('/') + relativePath;
    return QFileInfo::exists(path) ? std::optional<QString>(path) : std::nullopt;
}

// Looks at the disk on each call and ignores the compatibility matrix, which isAvailable() checks
// first. What each capability needs is spelled out in the switch below.
bool CorvelBundledToolchain::Folder::hasRequiredArtifacts(ToolCapability capability) const
{
    if (!m_root || !m_manifest) {
        return false;
    }
    // Every name must exist under "python/", and the first one missing ends the search. For
    // coverage that means "python/coverage" and then "python/pytest".
    const auto python = [this](std::initializer_list<const char*> names) {
        for (const char* name : names) {
            if (!existingPath(QStringLiteral("python/") + QLatin1String(name))) {
                return false;
            }
        }
        return true;
    };
    switch (capability) {
    case ToolCapability::compile:
        // Compiling needs no file of its own here, so an accepted manifest is enough.
        return true;
    case ToolCapability::test:
        return python({"pytest"});
    case ToolCapability::coverage:
        return python({"coverage", "pytest"});
    case ToolCapability::format:
        return python({"black"});
    case ToolCapability::imports:
        return python({"isort"});
    case ToolCapability::refactor:
        return python({"rope", "pytoolconfig"});
    case ToolCapability::typeCheck:
        return python({"mypy"});
    case ToolCapability::lint:
        return toolPath(QStringLiteral("ruff")).has_value();
    case ToolCapability::debug:
        return python({"debugpy"});
    case ToolCapability::packageBuild:
        return python({"build"});
    case ToolCapability::analyze:
        // The scripts are of no use without the node program that runs them, so all three are
        // required. Node comes from the architecture's own bin folder, while the scripts are
        // shared by the architectures.
        return toolPath(QStringLiteral("node")).has_value() && existingPath(QStringLiteral("pyright/index.js")) &&
               existingPath(QStringLiteral("pyright/langserver.index.js"));
    }
    return false;
}

// Goes from the capability's name to its manifest entry, from there to the matrix it names, and
// last to the files. A missing link in that chain means unavailable, not an error. No root test is
// needed, since a manifest is only ever read from a root.
bool CorvelBundledToolchain::Folder::isAvailable(ToolCapability capability) const
{
    if (!m_manifest) {
        return false;
    }
    const auto entry = m_manifest->capabilities.constFind(capabilityName(capability));
    if (entry == m_manifest->capabilities.constEnd()) {
        return false;
    }
    const auto matrix = m_manifest->compatibilityMatrices.constFind(entry->bundledMatrix);
    if (matrix == m_manifest->compatibilityMatrices.constEnd()) {
        return false;
    }
    // Both must be listed: with ABI "cp311" on "x86_64", a matrix listing "cp311" but only
    // "aarch64" gives false before any file is looked at.
    if (!matrix->pythonABIs.contains(m_manifest->embeddedPython.abi, Qt::CaseSensitive) ||
        !matrix->architectures.contains(m_architecture, Qt::CaseSensitive)) {
        return false;
    }
    return hasRequiredArtifacts(capability);
}

std::optional<QString> CorvelBundledToolchain::Folder::toolPath(const QString& name) const
{
    // Refusing a slash keeps the lookup directly inside the architecture's bin folder: "ruff"
    // passes, "../ruff" does not.
    if (!m_root || !m_manifest || name.isEmpty() || name.contains(QLatin1Char('/'))) {
        return std::nullopt;
    }
    const QString path = *m_root + QStringLiteral("/bin/") + m_architecture + QLatin1Char('/') + name;
    return isExecutableFile(path) ? std::optional<QString>(path) : std::nullopt;
}

std::optional<QString> CorvelBundledToolchain::Folder::pythonPackagesPath() const
{
    const auto path = existingPath(QStringLiteral("python"));
    // existingPath() would also accept a plain file named "python", which cannot hold packages.
    return path && QFileInfo(*path).isDir() ? path : std::nullopt;
}

std::optional<QString> CorvelBundledToolchain::Folder::pyrightServerScriptPath() const
{
    return existingPath(QStringLiteral("pyright/langserver.index.js"));
}

std::optional<QString> CorvelBundledToolchain::Folder::pyrightCommandLineScriptPath() const
{
    return existingPath(QStringLiteral("pyright/index.js"));
}

std::optional<QString> CorvelBundledToolchain::Folder::languageRequestScriptPath() const
{
    return existingPath(QStringLiteral("lsp-request.js"));
}

// Only words the message and does not test availability, so ask isAvailable() first. Without an
// accepted manifest the sentence reads "... for unknown ABI + aarch64. ...".
QString CorvelBundledToolchain::Folder::unavailableMessage(ToolCapability capability) const
{
    const QString abi = m_manifest ? m_manifest->embeddedPython.abi : QStringLiteral("unknown ABI");
    return QStringLiteral("The bundled ") + capabilityName(capability) + QStringLiteral(" tool is unavailable for ") +
           abi + QStringLiteral(" + ") + m_architecture + QStringLiteral(". Runtime compilation is disabled.");
}

CorvelError CorvelBundledToolchain::Folder::unavailableError(ToolCapability capability) const
{
    return CorvelError(kDomain, 1, unavailableMessage(capability));
}

// ---- the application's toolchain ---------------------------------------------------

std::shared_ptr<const CorvelBundledToolchain::Folder> CorvelBundledToolchain::shared()
{
    // One reading per process, even when the first calls come from several threads.
    QMutexLocker lock(&sharedMutex());
    std::shared_ptr<const Folder>& folder = sharedFolder();
    if (!folder) {
        // The Folder is made, and its manifest read, while the mutex is held. Neither its
        // constructor nor applicationRootPath() may therefore call back into shared() or the
        // cached lookups.
        folder = std::make_shared<const Folder>(applicationRootPath());
    }
    return folder;
}

void CorvelBundledToolchain::reloadForTesting()
{
    QMutexLocker lock(&sharedMutex());
    // The answers were derived from the folder, so both are cleared under one lock. A caller still
    // holding the old shared_ptr keeps a valid Folder.
    sharedFolder().reset();
    sharedAnswers() = {};
}

std::optional<QUrl> CorvelBundledToolchain::rootURL()
{
    // Copies the path, because the shared_ptr that shared() returns is released at the end of this
    // statement.
    const auto root = shared()->rootPath();
    return root ? std::optional<QUrl>(CorvelFileURL::fileURL(*root, true)) : std::nullopt;
}

std::optional<CorvelBundledToolchain::Manifest> CorvelBundledToolchain::manifest()
{
    return shared()->manifest();
}

bool CorvelBundledToolchain::isAvailable(ToolCapability capability)
{
    // Only the array is named here; its slot is read and written under the lock inside cached().
    return cachedAnswer(sharedAnswers().available, capability, [&] { return shared()->isAvailable(capability); });
}

bool CorvelBundledToolchain::hasRequiredArtifacts(ToolCapability capability)
{
    return cachedAnswer(sharedAnswers().artifacts, capability,
                        [&] { return shared()->hasRequiredArtifacts(capability); });
}

std::optional<QString> CorvelBundledToolchain::toolPath(const QString& name)
{
    // The prefix keeps tool names apart from the fixed keys below: a tool called "python" is kept
    // as "tool:python" and cannot collide with the packages folder's "python".
    return cachedPath(QStringLiteral("tool:") + name, [&] { return shared()->toolPath(name); });
}

std::optional<QString> CorvelBundledToolchain::pythonPackagesPath()
{
    return cachedPath(QStringLiteral("python"), [] { return shared()->pythonPackagesPath(); });
}

std::optional<QString> CorvelBundledToolchain::pyrightServerScriptPath()
{
    return cachedPath(QStringLiteral("server"), [] { return shared()->pyrightServerScriptPath(); });
}

std::optional<QString> CorvelBundledToolchain::pyrightCommandLineScriptPath()
{
    return cachedPath(QStringLiteral("command line"), [] { return shared()->pyrightCommandLineScriptPath(); });
}

std::optional<QString> CorvelBundledToolchain::languageRequestScriptPath()
{
    return cachedPath(QStringLiteral("request"), [] { return shared()->languageRequestScriptPath(); });
}

QString CorvelBundledToolchain::unavailableMessage(ToolCapability capability)
{
    return shared()->unavailableMessage(capability);
}

CorvelError CorvelBundledToolchain::unavailableError(ToolCapability capability)
{
    return shared()->unavailableError(capability);
}

QString CorvelBundledToolchain::hostArchitecture()
{
    return CorvelSystemInfo::machine();
}
