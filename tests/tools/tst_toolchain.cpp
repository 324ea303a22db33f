/*
 * Lays out toolchain folders in temporary directories and checks what the bundled toolchain
 * reports for them. Tests on a Folder pass the root and architecture themselves and touch no
 * shared state. The static functions instead answer for the application's own folder, found
 * through the resource directory and remembered for the whole process. Those tests must therefore
 * set the directory first and reload after it, and cleanup() undoes both. The last test asks the
 * same questions of the folder the build produced.
 */
#include "CorvelBundle.h"
#include "CorvelBundledToolchain.h"
#include "CorvelProjectRuntimeFacts.h"
#include "CorvelRecordTest.h"
#include "CorvelTest.h"
#include "CorvelToolchainRuntimeFacts.h"
#include "ToolsTestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using Toolchain = CorvelBundledToolchain;
using Capability = CorvelBundledToolchain::ToolCapability;

// Lets the enum be a column type for addColumn and QFETCH. The macro has to stand outside any
// namespace, with the fully qualified name.
Q_DECLARE_METATYPE(CorvelBundledToolchain::ToolCapability)

namespace {

// A fixed name keeps the Folder tests independent of the machine they run on. The tests of the
// application's toolchain use hostArchitecture() instead, since the static functions take no
// architecture.
const QString kArch = QStringLiteral("x86_64");

// Replaces the value at a path of keys ("selectionPolicy/compileAtRuntime").
QJsonObject with(QJsonObject object, const QStringList& keys, const QJsonValue& value)
{
    // At the last key, Undefined removes the entry, while Null is stored as a value. The rows "no
    // abi" and "abi null" need the two kept apart.
    if (keys.size() == 1) {
        if (value.isUndefined()) {
            object.remove(keys.first());
        } else {
            object.insert(keys.first(), value);
        }
        return object;
    }
    // QJsonObject is a value, so changing a nested object means changing a copy and putting it
    // back. For selectionPolicy/compileAtRuntime the inner call returns the policy with one key
    // replaced and its other keys kept. At least one key is required, because first() is read at
    // every level.
    object.insert(keys.first(), with(object.value(keys.first()).toObject(), keys.mid(1), value));
    return object;
}

}  // namespace

class TestBundledToolchain : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QtTest runs this after every test function and data row, also when a check failed halfway.
    // The reload comes second, so that nothing read from a deleted temporary folder remains for
    // the next test.
    void cleanup()
    {
        CorvelBundle::setResourceDirectory(QString());
        Toolchain::reloadForTesting();
    }

    // Each rejected JSON object differs from the accepted manifest in one place, so a row that
    // fails points at the one rule it breaks.
    void manifestPolicy_data()
    {
        QTest::addColumn<QByteArray>("manifest");
        QTest::addColumn<bool>("accepted");
        const QJsonObject good = ToolsTest::acceptedManifest(kArch);
        const auto text = [](const QJsonObject& object) { return QJsonDocument(object).toJson(); };
        QTest::newRow("accepted") << text(good) << true;
        QTest::newRow("extra keys ignored") << text(with(good, {"versions"}, QJsonObject{{"node", "v20"}})) << true;
        QTest::newRow("schema 3") << text(with(good, {"schemaVersion"}, 3)) << false;
        QTest::newRow("schema as text") << text(with(good, {"schemaVersion"}, "2")) << false;
        // Truncated to an integer, 2.5 would pass as schema 2; the number has to match exactly.
        QTest::newRow("schema 2.5") << text(with(good, {"schemaVersion"}, 2.5)) << false;
        QTest::newRow("compiles at run time") << text(with(good, {"selectionPolicy", "compileAtRuntime"}, true)) << false;
        // Both switches of the selection policy must be false. A manifest that permits either one
        // is refused as a whole, rather than read with the switch ignored.
        QTest::newRow("falls back to the project")
            << text(with(good, {"selectionPolicy", "fallbackFromProjectToBundled"}, true)) << false;
        QTest::newRow("missing compatibility other")
            << text(with(good, {"selectionPolicy", "missingCompatibility"}, "fallback")) << false;
        QTest::newRow("no capabilities") << text(with(good, {"capabilities"}, QJsonValue::Undefined)) << false;
        QTest::newRow("no abi") << text(with(good, {"embeddedPython", "abi"}, QJsonValue::Undefined)) << false;
        QTest::newRow("abi null") << text(with(good, {"embeddedPython", "abi"}, QJsonValue::Null)) << false;
        QTest::newRow("matrix not an object") << text(with(good, {"compatibilityMatrices", "main"}, "main")) << false;
        QTest::newRow("artifacts not strings")
            << text(with(good, {"capabilities", "test", "bundledArtifacts"}, QJsonArray{1})) << false;
        QTest::newRow("matrix without architectures")
            << text(with(good, {"compatibilityMatrices", "main", "architectures"}, QJsonValue::Undefined)) << false;
        // These two rows fail at different steps: the first is cut off and does not parse, the
        // second parses but its top level is not an object.
        QTest::newRow("not JSON") << QByteArray("{\"schemaVersion\": 2,") << false;
        QTest::newRow("an array") << QByteArray("[]") << false;
    }
    void manifestPolicy()
    {
        QFETCH(QByteArray, manifest);
        QFETCH(bool, accepted);
        QTemporaryDir root;
        // The folder is first laid out completely, and then only the manifest is overwritten.
        // Every artifact is present in each row, so an answer of false can come only from the
        // manifest.
        ToolsTest::makeToolchainFolder(root.path(), ToolsTest::acceptedManifest(kArch), kArch);
        ToolsTest::writeFile(root.filePath(Toolchain::kManifestName), manifest);

        const Toolchain::Folder folder(root.path(), kArch);
        QCOMPARE(folder.manifest().has_value(), accepted);
        // A rejected manifest closes everything at once: each capability, even compile, which
        // needs no artifact, and each path, although the files exist.
        for (const Capability capability : Toolchain::allCapabilities()) {
            QCOMPARE(folder.isAvailable(capability), accepted);
        }
        QCOMPARE(folder.toolPath(QStringLiteral("node")).has_value(), accepted);
        QCOMPARE(folder.toolPath(QStringLiteral("ruff")).has_value(), accepted);
        QCOMPARE(folder.pythonPackagesPath().has_value(), accepted);
        QCOMPARE(folder.pyrightCommandLineScriptPath().has_value(), accepted);
        QCOMPARE(folder.pyrightServerScriptPath().has_value(), accepted);
    }

    // The manifest's parts: every key required, of its type.
    void manifestPartsKeepTheirKeyRules()
    {
        // keyRulesBroken() returns a description, so an empty string means that every rule held
        // and a failure prints the broken one.
        QCOMPARE(CorvelRecordTest::keyRulesBroken(Toolchain::EmbeddedPython{"cp311"}), QString());
        QCOMPARE(CorvelRecordTest::keyRulesBroken(Toolchain::SelectionPolicy{false, false, "unavailable"}), QString());
        QCOMPARE(CorvelRecordTest::keyRulesBroken(Toolchain::CompatibilityMatrix{{"cp311"}, {"x86_64"}}), QString());
        // Toolchain::Capability is the manifest's record of artifacts and matrix name. The alias
        // Capability used elsewhere in these tests is the enum ToolCapability.
        QCOMPARE(CorvelRecordTest::keyRulesBroken(Toolchain::Capability{{"ruff"}, "main"}), QString());
    }

    void matrixAndArchitecture_data()
    {
        QTest::addColumn<QJsonObject>("manifest");
        QTest::addColumn<Capability>("capability");
        QTest::addColumn<bool>("available");
        const QJsonObject good = ToolsTest::acceptedManifest(kArch);
        // Adds a second matrix that lists the right ABI but only aarch64. Pointing the test
        // capability at it shows that a matching ABI is not enough and that only the matrix a
        // capability names is consulted.
        const QJsonObject other = with(good, {"compatibilityMatrices", "other"},
                                       QJsonObject{{"pythonABIs", QJsonArray{"cp311"}}, {"architectures", QJsonArray{"aarch64"}}});
        QTest::newRow("matching") << good << Capability::test << true;
        QTest::newRow("other architecture only")
            << with(other, {"capabilities", "test", "bundledMatrix"}, "other") << Capability::test << false;
        QTest::newRow("arm64 is not this machine")
            << with(good, {"compatibilityMatrices", "main", "architectures"}, QJsonArray{"arm64"}) << Capability::test << false;
        // Here the interpreter's ABI changes and the matrix stays, so cp312 is looked up in a list
        // without it. The next row changes the matrix instead, and differs only in letter case.
        QTest::newRow("other ABI") << with(good, {"embeddedPython", "abi"}, "cp312") << Capability::test << false;
        QTest::newRow("ABI compared exactly")
            << with(good, {"compatibilityMatrices", "main", "pythonABIs"}, QJsonArray{"CP311"}) << Capability::test << false;
        QTest::newRow("matrix not there")
            << with(good, {"capabilities", "lint", "bundledMatrix"}, "gone") << Capability::lint << false;
        QTest::newRow("capability not listed")
            << with(good, {"capabilities", "typeCheck"}, QJsonValue::Undefined) << Capability::typeCheck << false;
        // Paired with the row before: leaving out one capability disables that one and does not
        // reject the manifest, whereas leaving out the whole "capabilities" object does.
        QTest::newRow("other capabilities stay")
            << with(good, {"capabilities", "typeCheck"}, QJsonValue::Undefined) << Capability::analyze << true;
    }
    void matrixAndArchitecture()
    {
        QFETCH(QJsonObject, manifest);
        QFETCH(Capability, capability);
        QFETCH(bool, available);
        QTemporaryDir root;
        ToolsTest::makeToolchainFolder(root.path(), manifest, kArch);
        QCOMPARE(Toolchain::Folder(root.path(), kArch).isAvailable(capability), available);
    }

    // One Folder is kept while files vanish beneath it, so an answer remembered from the first
    // loop would fail here. The removals add up, which is why the Python folder, holding artifacts
    // that earlier steps need, goes last.
    void artifactsAreCheckedOnEveryCall()
    {
        QTemporaryDir root;
        ToolsTest::makeToolchainFolder(root.path(), ToolsTest::acceptedManifest(kArch), kArch);
        const Toolchain::Folder folder(root.path(), kArch);
        for (const Capability capability : Toolchain::allCapabilities()) {
            QVERIFY2(folder.isAvailable(capability), qPrintable(Toolchain::capabilityName(capability)));
        }

        QVERIFY(QDir(root.filePath(QStringLiteral("python/pytoolconfig"))).removeRecursively());
        QVERIFY(!folder.isAvailable(Capability::refactor));
        // Test and coverage both rely on pytest, so one removal switches off two capabilities.
        QVERIFY(QDir(root.filePath(QStringLiteral("python/pytest"))).removeRecursively());
        QVERIFY(!folder.isAvailable(Capability::test));
        QVERIFY(!folder.isAvailable(Capability::coverage));
        // Analysis needs the server script as well as the command line one. The two paths are
        // checked separately, so losing the server leaves the other path available.
        QVERIFY(QFile::remove(root.filePath(QStringLiteral("pyright/langserver.index.js"))));
        QVERIFY(!folder.isAvailable(Capability::analyze));
        QVERIFY(!folder.pyrightServerScriptPath());
        QVERIFY(folder.pyrightCommandLineScriptPath());

        // A ruff that is not executable is no tool.
        QFile ruff(root.filePath(QStringLiteral("bin/x86_64/ruff")));
        // The file stays in place and loses only its execute permission, so a check for mere
        // existence would still accept it.
        QVERIFY(ruff.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QVERIFY(!folder.isAvailable(Capability::lint));
        QVERIFY(!folder.toolPath(QStringLiteral("ruff")));

        // Compile needs no artifact, even with the Python folder gone.
        QVERIFY(QDir(root.filePath(QStringLiteral("python"))).removeRecursively());
        QVERIFY(folder.isAvailable(Capability::compile));
        QVERIFY(!folder.pythonPackagesPath());
    }

    void toolPathsStayInTheirFolder()
    {
        QTemporaryDir root;
        ToolsTest::makeToolchainFolder(root.path(), ToolsTest::acceptedManifest(kArch), kArch);
        const Toolchain::Folder folder(root.path(), kArch);
        QCOMPARE(*folder.toolPath(QStringLiteral("node")), root.filePath(QStringLiteral("bin/x86_64/node")));
        // From bin/x86_64 this path leads back to the very node found above. It is refused for
        // leaving the folder, not because the file is missing.
        QVERIFY(!folder.toolPath(QStringLiteral("../x86_64/node")));
        // An empty name would resolve to the folder itself, which is not a tool.
        QVERIFY(!folder.toolPath(QString()));
        QVERIFY(!Toolchain::Folder(root.path(), QStringLiteral("aarch64")).toolPath(QStringLiteral("node")));
    }

    // The message joins the capability's name, the manifest's ABI and the architecture, and the
    // error carries the same text. Without a root there is no manifest to take an ABI from, so
    // "unknown ABI" stands in, while the architecture passed in is still shown.
    void unavailableMessage()
    {
        QTemporaryDir root;
        ToolsTest::makeToolchainFolder(root.path(), ToolsTest::acceptedManifest(kArch), kArch);
        const Toolchain::Folder folder(root.path(), kArch);
        QCOMPARE(folder.unavailableMessage(Capability::typeCheck),
                 QStringLiteral("The bundled typeCheck tool is unavailable for cp311 + x86_64. Runtime compilation is disabled."));
        const CorvelError error = folder.unavailableError(Capability::packageBuild);
        QCOMPARE(error.domain(), QStringLiteral("CorvelBundledToolchain"));
        QCOMPARE(error.code(), qint64(1));
        QCOMPARE(error.localizedDescription(),
                 QStringLiteral("The bundled packageBuild tool is unavailable for cp311 + x86_64. Runtime compilation is disabled."));
        QCOMPARE(Toolchain::Folder(std::nullopt, kArch).unavailableMessage(Capability::typeCheck),
                 QStringLiteral("The bundled typeCheck tool is unavailable for unknown ABI + x86_64. Runtime compilation is disabled."));
    }

    void applicationToolchainIsReadOnce()
    {
        QTemporaryDir resources;
        const QString root = resources.filePath(QStringLiteral("IDE-Toolchain"));
        const QString arch = Toolchain::hostArchitecture();
        ToolsTest::makeToolchainFolder(root, ToolsTest::acceptedManifest(arch), arch);
        CorvelBundle::setResourceDirectory(resources.path());
        Toolchain::reloadForTesting();

        // The root is a directory URL and keeps its trailing slash, while the packages path has
        // none.
        QCOMPARE(Toolchain::rootURL()->toLocalFile(), root + QLatin1Char('/'));
        QVERIFY(Toolchain::isAvailable(Capability::typeCheck));
        QCOMPARE(*Toolchain::pythonPackagesPath(), root + QStringLiteral("/python"));

        // A rejected manifest changes nothing until the next start.
        ToolsTest::writeFile(root + QStringLiteral("/Toolchain.lock.json"),
                             QJsonDocument(with(ToolsTest::acceptedManifest(arch), {"schemaVersion"}, 3)).toJson());
        // The manifest on disk is already the rejected one, but the answer still comes from what
        // was read before. Only the reload makes it count, and then the ABI is unknown too, as a
        // rejected manifest supplies none.
        QVERIFY(Toolchain::isAvailable(Capability::typeCheck));
        Toolchain::reloadForTesting();
        QVERIFY(!Toolchain::isAvailable(Capability::typeCheck));
        QVERIFY(Toolchain::unavailableMessage(Capability::typeCheck).contains(QStringLiteral("unknown ABI")));

        // No resource folder, no toolchain.
        CorvelBundle::setResourceDirectory(resources.filePath(QStringLiteral("missing")));
        Toolchain::reloadForTesting();
        QVERIFY(!Toolchain::rootURL());
        // Compile needs no artifact, but it does need an accepted manifest, so it is gone as well.
        QVERIFY(!Toolchain::isAvailable(Capability::compile));
    }

    void projectModelAsksTheToolchain()
    {
        QTemporaryDir resources;
        const QString arch = Toolchain::hostArchitecture();
        ToolsTest::makeToolchainFolder(resources.filePath(QStringLiteral("IDE-Toolchain")),
                                       ToolsTest::acceptedManifest(arch), arch);
        CorvelBundle::setResourceDirectory(resources.path());
        Toolchain::reloadForTesting();

        // Has to come before install(): the toolchain is already in place, yet the default facts
        // do not consult it.
        QVERIFY(!CorvelProjectRuntimeFacts::shared()->toolchainIsAvailable(QStringLiteral("lint")));
        CorvelToolchainRuntimeFacts::install();
        const auto facts = CorvelProjectRuntimeFacts::shared();
        QVERIFY(facts->toolchainIsAvailable(QStringLiteral("lint")));
        // Capabilities are asked for by name here, and the match is case-sensitive.
        QVERIFY(!facts->toolchainIsAvailable(QStringLiteral("Lint")));
        // The interpreter's answers are the ones installed before.
        QCOMPARE(facts->embeddedPythonVersion(), CorvelProjectRuntimeFacts().embeddedPythonVersion());
        // The installed facts are shared by the process and cleanup() does not touch them, so this
        // test takes them out itself.
        CorvelProjectRuntimeFacts::setShared(nullptr);
    }

    // The folder's path is compiled in, so this test needs the build's toolchain to be laid out.
    // The architecture is left to the constructor's default. The ABI is spelled out, so building
    // for another Python means changing it here.
    void builtToolchainOffersEveryCapability()
    {
        // The folder the build laid out from toolchain/ and Debian's packages.
        const Toolchain::Folder folder(QStringLiteral(CORVEL_BUILT_TOOLCHAIN));
        QVERIFY2(folder.manifest(), "the build's Toolchain.lock.json was not accepted");
        QCOMPARE(folder.manifest()->embeddedPython.abi, QStringLiteral("cp311"));
        for (const Capability capability : Toolchain::allCapabilities()) {
            QVERIFY2(folder.isAvailable(capability), qPrintable(Toolchain::capabilityName(capability)));
        }
    }
};

CORVEL_TEST_CLASS(TestBundledToolchain)
#include "tst_toolchain.moc"
