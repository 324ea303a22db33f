#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

#include "CorvelError.h"
#include "CorvelHelperJson.h"

// The application's folder of offline developer tools, "IDE-Toolchain" in
// its resources: node and ruff in bin/<architecture>, pyright, the Python
// packages folder "python", and the manifest "Toolchain.lock.json" that says
// which capabilities the folder offers for which interpreter ABI and
// processor architecture. The architecture is the machine's own (uname:
// "x86_64", "aarch64").
//
// The manifest is read once, on first use, and kept for the life of the
// process; tool paths and artifacts are looked up on every call. Nothing
// here fails: a missing or rejected manifest, artifact or tool reads as
// unavailable or none.
class CorvelBundledToolchain {
public:
    enum class ToolCapability { compile, test, coverage, format, imports, refactor, typeCheck, lint, debug, packageBuild, analyze };
    // The capability's name in the manifest ("typeCheck", "packageBuild").
    static QString capabilityName(ToolCapability capability);
    static std::optional<ToolCapability> capabilityFromName(const QString& name);
    static QList<ToolCapability> allCapabilities();

    struct EmbeddedPython {
        QString abi;
        static const CorvelHelperJson::Fields<EmbeddedPython>& fields();
        static std::optional<EmbeddedPython> fromJson(const QJsonValue& json) { return fields().decode(json); }
        bool operator==(const EmbeddedPython&) const = default;
    };
    struct SelectionPolicy {
        bool fallbackFromProjectToBundled = false;
        bool compileAtRuntime = false;
        QString missingCompatibility;
        static const CorvelHelperJson::Fields<SelectionPolicy>& fields();
        static std::optional<SelectionPolicy> fromJson(const QJsonValue& json) { return fields().decode(json); }
        bool operator==(const SelectionPolicy&) const = default;
    };
    struct CompatibilityMatrix {
        QStringList pythonABIs;
        QStringList architectures;
        static const CorvelHelperJson::Fields<CompatibilityMatrix>& fields();
        static std::optional<CompatibilityMatrix> fromJson(const QJsonValue& json) { return fields().decode(json); }
        bool operator==(const CompatibilityMatrix&) const = default;
    };
    struct Capability {
        QStringList bundledArtifacts;
        QString bundledMatrix;
        static const CorvelHelperJson::Fields<Capability>& fields();
        static std::optional<Capability> fromJson(const QJsonValue& json) { return fields().decode(json); }
        bool operator==(const Capability&) const = default;
    };
    // "Toolchain.lock.json": every key required, other keys ignored.
    struct Manifest {
        qint64 schemaVersion = 0;
        EmbeddedPython embeddedPython;
        SelectionPolicy selectionPolicy;
        QMap<QString, CompatibilityMatrix> compatibilityMatrices;
        QMap<QString, Capability> capabilities;

        // Nothing when the text is not JSON or a key is missing or mistyped.
        static std::optional<Manifest> decode(const QByteArray& data);
        // Schema 2; no fallback to the project, no compiling at run time,
        // missing compatibility means "unavailable".
        bool isAccepted() const;

        bool operator==(const Manifest&) const = default;
    };

    // One toolchain folder, its manifest read when it is made.
    class Folder {
    public:
        explicit Folder(std::optional<QString> rootPath, QString architecture = hostArchitecture());

        const std::optional<QString>& rootPath() const { return m_root; }
        // The accepted manifest, or none.
        const std::optional<Manifest>& manifest() const { return m_manifest; }
        const QString& architecture() const { return m_architecture; }

        bool isAvailable(ToolCapability capability) const;
        bool hasRequiredArtifacts(ToolCapability capability) const;
        // bin/<architecture>/<name> when it is an executable file.
        std::optional<QString> toolPath(const QString& name) const;
        std::optional<QString> pythonPackagesPath() const;
        std::optional<QString> pyrightServerScriptPath() const;
        std::optional<QString> pyrightCommandLineScriptPath() const;
        // "lsp-request.js", the script the language questions go through.
        std::optional<QString> languageRequestScriptPath() const;
        QString unavailableMessage(ToolCapability capability) const;
        CorvelError unavailableError(ToolCapability capability) const;

    private:
        std::optional<QString> existingPath(const QString& relativePath) const;

        std::optional<QString> m_root;
        QString m_architecture;
        std::optional<Manifest> m_manifest;
    };

    // ---- The application's toolchain -------------------------------------------

    // The resource folder's "IDE-Toolchain", or none without a resource folder.
    static std::optional<QUrl> rootURL();
    static std::optional<Manifest> manifest();
    static bool isAvailable(ToolCapability capability);
    static bool hasRequiredArtifacts(ToolCapability capability);
    static std::optional<QString> toolPath(const QString& name);
    static std::optional<QString> pythonPackagesPath();
    static std::optional<QString> pyrightServerScriptPath();
    static std::optional<QString> pyrightCommandLineScriptPath();
    static std::optional<QString> languageRequestScriptPath();
    // "The bundled typeCheck tool is unavailable for cp311 + x86_64. Runtime compilation is disabled."
    static QString unavailableMessage(ToolCapability capability);
    // Domain "CorvelBundledToolchain", code 1, the unavailable sentence.
    static CorvelError unavailableError(ToolCapability capability);

    // The machine's architecture as the folder names it (uname's machine).
    static QString hostArchitecture();

    // Reads the application's manifest again on next use (tests only: the
    // application keeps its first reading).
    static void reloadForTesting();

    static inline const QString kDomain = QStringLiteral("CorvelBundledToolchain");
    static inline const QString kFolderName = QStringLiteral("IDE-Toolchain");
    static inline const QString kManifestName = QStringLiteral("Toolchain.lock.json");

private:
    static std::shared_ptr<const Folder> shared();
};
