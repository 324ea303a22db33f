/*
 * Holds the result type of a project scan together with the static helpers that compute it. The
 * inspect functions fill a fresh record by finding the manifests in the project root, passing
 * their text to the text readers and their paths to the detectors, and storing what comes back.
 * Several detectors take earlier results as arguments, such as the source folder or the declared
 * dependencies, so the scan has to fill those fields first. The const members at the end turn the
 * stored fields into display text.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <utility>

#include <QList>

// The record of one scan of a project folder: its manifests, tools, layout,
// declared dependencies and file counts, with short summaries for table cells
// and longer detail sentences for help texts. Paths are full file-system paths.
struct CorvelProjectStructure {
    // Set when pyproject.toml exists in the project root, whether or not its text can be read. An
    // empty optional here and in the other path fields means that nothing was found.
    std::optional<QString> pyprojectPath;
    // The file named requirements.txt in the root. Other requirement files appear in
    // requirementFilePaths instead of here.
    std::optional<QString> requirementsPath;
    // Computed with requirementsPath as an input. When the project has neither requirements.txt
    // nor pyproject.toml, the first entry is the file that declaredDependencies is read from, so
    // the order of this list matters.
    QStringList requirementFilePaths;
    // Holds setup.py when it exists and setup.cfg otherwise. With both present this field names
    // setup.py alone, although the scan still reads setup.cfg for the source folder, tool
    // sections, dependency groups and more.
    std::optional<QString> setupPath;
    // Stands for a pixi.toml file. A [tool.pixi] table in pyproject.toml can make Pixi the
    // dependency tool while this field stays empty.
    std::optional<QString> pixiPath;
    // The one file chosen by the precedence in lockfilePathIn. It can be a plain Pipfile, so a
    // value here does not prove that locked versions exist.
    std::optional<QString> lockfilePath;
    // Keeps this default when no lock file, tool table or manifest matches, and
    // dependencyToolSource is then empty. The scan sets both fields together.
    QString dependencyToolName = QStringLiteral("Not detected");
    // Display text that says what decided the tool, not a path to open. It may be a file name such
    // as "uv.lock", a table such as "[tool.poetry]", or both, as in "[tool.rye] +
    // requirements.lock".
    std::optional<QString> dependencyToolSource;
    // Once the folder check has passed, the scan replaces this and the source with the result of
    // buildBackend, even without a pyproject.toml. The default written here is what a record for a
    // missing folder shows.
    QString buildBackendName = QStringLiteral("Not declared");
    std::optional<QString> buildBackendSource;
    std::optional<QString> testsPath;
    // The first folder that resolves from the package directory declared in pyproject.toml,
    // setup.cfg or setup.py, in that order, and otherwise an existing "src" folder. The tests,
    // entry point, package and framework detectors all take it as input.
    std::optional<QString> sourcePath;
    std::optional<QString> gitPath;
    // Derived from gitPath, so the two belong to the same scan step and should be replaced
    // together.
    std::optional<QString> gitBranchName;
    std::optional<QString> entryPointPath;
    QStringList manifestScriptNames;
    QStringList packageNames;
    QStringList frameworkNames;
    QStringList localVirtualEnvironmentPaths;
    QStringList environmentFilePaths;
    // Runs parallel to taskRunnerPaths: the entry at one index names the runner whose file is at
    // the same index in the other list. Changing one list alone breaks that pairing.
    QStringList taskRunnerNames;
    QStringList taskRunnerPaths;
    // This and the tool configuration paths below may name a shared file. A pytest section in
    // tox.ini stores the path of tox.ini, and a project with several [tool.*] tables can have
    // pyproject.toml in many of these fields at once.
    std::optional<QString> pytestConfigPath;
    std::optional<QString> ruffConfigPath;
    std::optional<QString> mypyConfigPath;
    std::optional<QString> blackConfigPath;
    std::optional<QString> isortConfigPath;
    std::optional<QString> pyrightConfigPath;
    std::optional<QString> coverageConfigPath;
    std::optional<QString> preCommitConfigPath;
    // Counts Python files directly in the root, from a separate listing. It does not come from the
    // walk behind the next three counts, so fileScanLimitReached says nothing about it.
    int topLevelPythonFileCount = 0;
    int pythonFileCount = 0;
    int testFileCount = 0;
    int notebookFileCount = 0;
    QStringList testFrameworkNames;
    // Copied from FileCounts::limitReached, so it qualifies the Python, test and notebook counts
    // that come from the same walk.
    bool fileScanLimitReached = false;
    // Read from one source, the first in the scan's order whose text can be read, and not merged
    // across manifests. A readable source that yields no names leaves the list empty and still
    // ends the search.
    QStringList declaredDependencies;
    QStringList dependencyGroupNames;
    // Gathered separately from declaredDependencies. The framework and test framework detectors
    // receive both lists, so a package declared in a group can count as well.
    QStringList dependencyGroupDependencies;
    std::optional<QString> requiredPythonVersion;
    // Set as a pair with pythonVersionHintSource from one call. It is separate from
    // requiredPythonVersion, which is computed from the manifests passed to
    // requiredPythonVersionIn.
    std::optional<QString> pythonVersionHint;
    std::optional<QString> pythonVersionHintSource;

    // The scan: reads the folder afresh, never fails, writes nothing.
    static CorvelProjectStructure inspect(const QUrl& projectURL);
    // Uses the path as given. An empty path or one that is not a directory yields a default record
    // instead of an error, so callers that must tell a missing folder from an empty project have
    // to check that themselves. The URL overload standardizes its argument and then calls this
    // one.
    static CorvelProjectStructure inspect(const QString& projectPath);

    // --- Manifest text readers: pure functions of their text ---------------
    using StringPair = std::pair<QString, std::optional<QString>>;
    using Lists = std::pair<QStringList, QStringList>;

    // Lines split at LF, VT, FF, CR, NEL, LS and PS each.
    static QStringList lines(const QString& text);
    static QString trimQuotes(const QString& text);
    static QString normalizedDependencyName(const QString& name);
    static bool isExcludedDependencyName(const QString& name);
    static std::optional<QString> tomlSectionName(const QString& line);
    static std::optional<QString> tomlKey(const QString& line);
    static std::optional<QString> tomlScalarValue(const QString& value);
    static std::optional<QString> tomlStringValue(const QString& key, const QString& section, const QString& text);
    static QStringList tableKeys(const QString& section, const QString& text);
    static bool lineClosesArray(const QString& text);
    static QStringList quotedStrings(const QString& text);
    static void appendArrayEntries(const QString& arrayText, QStringList& list);
    static QStringList inlineTableKeys(const QString& value);
    static std::optional<QString> requirementNameToken(const QString& text);
    // The bare distribution name of one requirement entry (a line of a
    // requirements file or a manifest's dependency string), or none.
    static std::optional<QString> requirementName(const QString& line);
    static std::optional<QString> dependencyName(const QString& text);
    static void appendDependencyName(const QString& key, QStringList& list);
    static void appendUniqueKey(const QString& text, QStringList& list);
    static void appendUniqueEntry(const QString& text, QStringList& list);
    static void appendUniqueRequirement(const QString& text, QStringList& list);
    static int indentation(const QString& line);

    // pyproject.toml
    static QStringList declaredDependenciesFromPyprojectText(const QString& text);
    static QStringList projectDependenciesFromPyprojectText(const QString& text);
    static QStringList poetryDependencyNamesFromPyprojectText(const QString& text);
    // Returns the name and its source in the order in which the scan unpacks them into
    // buildBackendName and buildBackendSource.
    static StringPair buildBackend(const std::optional<QString>& pyprojectPath);
    static QString buildBackendDisplayName(const QString& value);
    // Used twice for a lock file: by lockfilePathIn to pick it from the folder listing and by
    // inspect to assign it to pip. Both uses must accept the same names, or a chosen file would
    // drop through to the manifest tests and get a different tool.
    static bool isPylockFileName(const QString& name);
    static QStringList dependencyGroupNamesFromPyprojectText(const QString& text);
    static QStringList dependencyGroupDependenciesFromPyprojectText(const QString& text);
    static std::optional<QString> poetryGroupName(const QString& section);
    // The five paths share one type, so the compiler does not notice swapped arguments. Keep the
    // order pyproject.toml, setup.cfg, setup.py, Pipfile, pixi.toml, which
    // dependencyGroupDependenciesIn uses too.
    static QStringList dependencyGroupNamesIn(const std::optional<QString>& pyprojectPath,
                                            const std::optional<QString>& setupCfgPath,
                                            const std::optional<QString>& setupPyPath,
                                            const std::optional<QString>& pipfilePath,
                                            const std::optional<QString>& pixiPath);
    static QStringList dependencyGroupDependenciesIn(const std::optional<QString>& pyprojectPath,
                                                   const std::optional<QString>& setupCfgPath,
                                                   const std::optional<QString>& setupPyPath,
                                                   const std::optional<QString>& pipfilePath,
                                                   const std::optional<QString>& pixiPath);

    // pixi manifests; `prefix` is "tool.pixi" inside pyproject.toml.
    static QStringList pixiDependencies(const QString& text, const std::optional<QString>& prefix);
    // The prefix is an empty optional for a standalone pixi.toml, whose tables stand at the top
    // level, and "tool.pixi" when the same tables are nested in pyproject.toml.
    static QStringList pixiFeatureNames(const QString& text, const std::optional<QString>& prefix);
    static QStringList pixiFeatureDependencies(const QString& text, const std::optional<QString>& prefix);
    static bool sectionMatches(const QString& section, const QString& first, const QString& second,
                               const std::optional<QString>& prefix);
    static bool isPixiTargetDependencyTable(const QString& section, const std::optional<QString>& prefix);
    static std::optional<QString> pixiFeatureNameOfDependencyTable(const QString& section,
                                                                   const std::optional<QString>& prefix);
    static std::optional<QString> pixiFeatureNameOfTargetDependencyTable(const QString& section,
                                                                         const std::optional<QString>& prefix);
    static std::optional<QString> pixiFeatureNameOfFeatureTable(const QString& section,
                                                                const std::optional<QString>& prefix);
    static std::optional<QString> pixiFeatureNameOfTargetTable(const QString& section,
                                                               const std::optional<QString>& prefix);
    static QStringList inlineDependencyNames(const QString& line);

    // setup.cfg and setup.py
    static QStringList installRequiresFromSetupCfgText(const QString& text);
    static Lists extrasRequireFromSetupCfgText(const QString& text);
    static QStringList installRequiresFromSetupPyText(const QString& text);
    static Lists extrasRequireFromSetupPyText(const QString& text);
    static QStringList mappingKeys(const QString& literal);

    // Requirement files, Pipfile, conda
    static QStringList requirementEntries(const QString& text);
    static std::optional<QString> requirementEntry(const QString& line);
    static std::optional<QString> editableEggName(const QString& line);
    static std::optional<QString> eggName(const QString& text);
    static QStringList condaDependencies(const QString& text);
    static std::optional<QString> condaPackageName(const QString& item);
    static void appendPipEntries(const QString& item, QStringList& list);

    // The declared Python requirement
    static std::optional<QString> requiredPythonVersionIn(const std::optional<QString>& pyprojectPath,
                                                        const std::optional<QString>& setupCfgPath,
                                                        const std::optional<QString>& setupPyPath,
                                                        const std::optional<QString>& pipfilePath);
    static QString pythonSpecifier(const QString& poetryConstraint);
    static std::optional<QList<qint64>> versionComponents(const QString& text);
    static QString versionString(const QList<qint64>& components);
    // None when a component would overflow.
    static std::optional<QList<qint64>> caretUpperBound(const QList<qint64>& components);
    static std::optional<QList<qint64>> tildeUpperBound(const QList<qint64>& components);

    // --- Detectors: read the folder through the scan's file system --------
    static const QStringList& excludedFolderNames();
    static const QStringList& nonPackageFolderNames();
    static const QStringList& entryPointFileNames();
    static std::optional<QString> existingFilePath(const QString& name, const QString& folder);
    // The order of the names is the precedence. Callers rely on this, for example to prefer
    // uv.lock to poetry.lock, so reordering a list changes results.
    static std::optional<QString> firstExistingFilePath(const QStringList& names, const QString& folder);
    static std::optional<QString> existingDirectoryPath(const QString& name, const QString& folder);
    static std::optional<QString> tomlSectionSourcePath(const QString& section, const std::optional<QString>& path,
                                                        bool includeSubtables);
    // The last argument decides whether nested tables count. The scan passes true for tool tables,
    // so that a manifest holding just [tool.poetry.dependencies] still points to Poetry, and false
    // for "project", where the table itself is required.
    static bool textHasSection(const QString& text, const QString& section, bool includeSubtables);
    // The scan calls this with a pattern that has one capture group for a double-quoted value and
    // another for a single-quoted one, so the value wanted is not tied to a fixed group number.
    static std::optional<QString> firstCapture(const QString& text, const QString& pattern);
    static bool isCommentLine(qsizetype position, const QString& text);
    static std::optional<QString> balancedBracketText(qsizetype position, const QString& text);
    // The first half of reading package_dir from setup.py: it isolates the bracketed mapping, and
    // quotedMappingValue then looks up a key inside that text. With no such mapping the lookup is
    // skipped.
    static std::optional<QString> bracketedValue(const QString& key, const QString& pythonText);
    static std::optional<QString> bracketedMappingValue(const QString& key, const QString& text);
    static std::optional<QString> quotedAssignmentValue(const QString& key, const QString& pythonText);
    static std::optional<QString> quotedMappingValue(const QString& key, const QString& text);

    // Tries a fixed list of names first and falls back to listing the folder for other pylock
    // files, so the listing happens just when no fixed name exists.
    static std::optional<QString> lockfilePathIn(const QString& projectPath);
    // The caller passes the regular-file flag from the directory entry it already holds.
    static bool isPythonFile(const QString& path, bool isRegularFile);
    // Sorts the list in place. Lock file selection depends on this to make its choice independent
    // of the order in which the file system lists entries.
    static void sortByLastPathComponent(QStringList& paths);

    // Needs the source folder and both dependency lists, so the scan must have filled them before
    // this call.
    static QStringList frameworkNamesIn(const QString& projectPath, const std::optional<QString>& sourcePath,
                                      const QStringList& declared, const QStringList& groups);
    static bool frameworkMarkerPresent(const QString& fileName, const QString& projectPath, const QStringList& markers);
    static QStringList frameworkCandidateFiles(const QStringList& names, const QString& projectPath,
                                               const std::optional<QString>& sourcePath);
    static QStringList packageFolders(const QString& folder);
    static QStringList packageNamesIn(const QString& projectPath, const std::optional<QString>& sourcePath);

    // Takes the source folder and the top-level Python file count as inputs, and both must be
    // final before the call.
    static std::optional<QString> entryPointPathIn(const QString& projectPath, const std::optional<QString>& sourcePath,
                                                   int topLevelPythonFileCount);
    static std::optional<QString> entryPointCandidatePath(const QString& folder);
    static std::optional<QString> mainModulePath(const QString& folder);
    static std::optional<QString> packageEntryPointPath(const QString& folder);
    static QStringList manifestScriptNamesIn(const std::optional<QString>& pyprojectPath,
                                             const std::optional<QString>& setupCfgPath,
                                             const std::optional<QString>& setupPyPath);
    static QStringList scriptKeys(const QString& section, const QString& text);
    static QStringList entryPointNamesFromSetupCfgText(const QString& text);
    static QStringList entryPointNamesFromSetupPyText(const QString& text);
    using TaskRunners = QList<std::pair<QString, QString>>;
    // Accepts the optional path straight from a detector, so the scan can call it for each known
    // runner without testing first. The order of the calls sets the order of taskRunnerNames.
    static void appendTaskRunner(const QString& name, const std::optional<QString>& path, TaskRunners& runners);
    static std::optional<QString> invokeTasksPath(const QString& projectPath);
    static std::optional<QString> hatchScriptsSourcePath(const std::optional<QString>& pyprojectPath);
    static bool hasPixiTasks(const QString& text, const std::optional<QString>& prefix);
    static std::optional<QString> pixiTasksSourcePath(const std::optional<QString>& pixiPath,
                                                      const std::optional<QString>& pyprojectPath);

    // Carries the results of one walk together, so that the three counts and the limit flag
    // describe the same pass over the folder.
    struct FileCounts {
        int pythonFiles = 0;
        int testFiles = 0;
        int notebooks = 0;
        bool limitReached = false;
        bool operator==(const FileCounts&) const = default;
    };
    static constexpr int fileScanLimit = 2000;
    static constexpr int importMarkerFileLimit = 50;
    // The import-marker walk has no limit of its own; this bounds it.
    static constexpr int importMarkerWalkLimit = 100000;
    static FileCounts fileCounts(const QString& projectPath);
    static bool isTestFile(const QString& filePath, const QString& projectPath);
    // Depends on the resolved source folder, so a change in how that folder is found can also
    // change which tests folder is reported.
    static std::optional<QString> testsPathIn(const QString& projectPath, const std::optional<QString>& sourcePath);
    static std::optional<QString> firstExistingDirectoryPath(const QStringList& names, const QString& folder);
    // Turns a declared folder name into a directory of the project. When it gives no result the
    // scan moves on to the next manifest, so a declaration that does not resolve does not block
    // the later ones.
    static std::optional<QString> sourceDirectoryPath(const QString& declared, const QString& projectPath);
    static std::optional<QString> inlineTableValue(const QString& key, const QString& section, const QString& text);
    static std::optional<QString> packageDirRootFromPyprojectText(const QString& text);
    static std::optional<QString> packageDirRootFromSetupCfgText(const QString& text);
    static std::optional<QString> rootMappingValue(const QString& cfgLine);
    static QStringList requirementFilePathsIn(const QString& projectPath, const std::optional<QString>& requirementsPath);
    // Combines several earlier results: both dependency lists, the pytest configuration and the
    // tox configuration. The scan therefore calls it after those steps.
    static QStringList testFrameworkNamesIn(const QString& projectPath, const QStringList& declared,
                                            const QStringList& groups, const std::optional<QString>& pytestConfigPath,
                                            const std::optional<QString>& toxPath);
    static QStringList testImportMarkers(const QString& projectPath);

    static std::optional<QString> gitPathIn(const QString& projectPath);
    // Takes the result of gitPathIn unchanged, including an empty optional for a project without
    // one.
    static std::optional<QString> gitBranchNameIn(const std::optional<QString>& gitPath);
    static std::optional<QString> gitBranchNameFromHead(const QString& headText);
    static std::optional<QString> firstMeaningfulLine(const QString& text, const std::optional<QString>& prefix);
    static std::optional<QString> firstMeaningfulLineOfFile(const QString& path, const std::optional<QString>& prefix);
    static QStringList localVirtualEnvironmentPathsIn(const QString& projectPath);
    static QStringList environmentFilePathsIn(const QString& projectPath);
    // Returns the hint first and its source second, matching the order in which the scan unpacks
    // the pair.
    static std::pair<std::optional<QString>, std::optional<QString>> pythonVersionHintIn(const QString& projectPath);
    static std::optional<QString> versionToken(const QString& text);
    static std::optional<QString> firstVersionValue(const QString& tomlValue);
    static std::optional<QString> miseToolsPythonVersion(const QString& text);
    static std::optional<QString> condaPythonVersion(const QString& text);

    // This and the const members below work on a finished record. Apart from the ones marked as
    // reading the disk, they describe the project as it was when scanned, not as it is now.
    QString dependencySummary() const;
    std::optional<QString> installTarget() const;
    std::optional<QString> unsupportedDependencyMetadataName() const;
    QString requirementFilesSummary() const;
    QString requirementFilesDetail() const;
    QString declaredDependencySummary() const;
    QString declaredDependencyPreview() const;
    QString dependencyGroupSummary() const;
    QString dependencyGroupDetail() const;
    QString groupDependencySummary() const;
    QString groupDependencyPreview() const;
    static QString requirementFileDisplayName(const QString& path);
    QString manifestScriptSummary() const;
    QString packageSummary() const;
    QString sourceSummary() const;
    QString sourceDetail() const;
    QString importRootSummary() const;
    QString importRootDetail() const;
    QString entryPointSummary() const;
    QString testsSummary() const;  // looks at the disk
    QString gitDetail() const;
    QString localVirtualEnvironmentSummary() const;
    QString environmentFileSummary() const;
    QString taskRunnerSummary() const;
    QString pythonFileCountText() const;
    QString testFileCountText() const;
    QString notebookCountText() const;
    QStringList configuredToolNames() const;
    QString toolConfigurationDetail() const;
    QString pyrightToolName() const;  // may read pyproject.toml

    // The first `k` items joined by ", ", then ", +N more" for the rest.
    static QString shortenedList(const QStringList& items, int k, const QString& emptyText);

    // Compares the fields one by one, so a new field joins the comparison by itself. Lists compare
    // in order: the same names in another order make two records unequal, which is why a stable
    // order of detected paths and names matters.
    bool operator==(const CorvelProjectStructure&) const = default;
};
