/*
 * Reads declared dependencies, dependency groups, the build backend and the required Python
 * version out of Python packaging manifests by scanning their text line by line. The functions
 * ending in "In" take optional paths, read whichever files are given and merge what the text-based
 * functions return. Those text functions share one pattern: remember the current section header,
 * then judge each line by that section, with a flag or buffer for a value that runs over several
 * lines. Nothing is kept between calls except constant tables and compiled patterns, so each scan
 * depends on its arguments and the files it reads.
 */
#include "CorvelProjectStructure.h"
#include "CorvelScanFileSystem.h"
#include "CorvelScanText.h"

#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Cuts at the first "=", so later ones stay in the value: for foo = "bar>=1" the result still
// holds ">=1". A line without "=" gives an empty string, which callers treat as having no value.
QString afterEquals(const QString& line)
{
    const qsizetype at = line.indexOf(u'=');
    return at < 0 ? QString() : line.mid(at + 1);
}

// Keeps the text before the first "#", including any spaces in front of it, so callers that need a
// bare value trim the result themselves.
QString cutAtHash(const QString& text)
{
    const qsizetype hash = text.indexOf(u'#');
    return hash < 0 ? text : text.left(hash);
}

// Tells an indented continuation line from a new key. An empty line counts as not indented.
bool startsWithSpace(const QString& line)
{
    return !line.isEmpty() && line.at(0).isSpace();
}

// An absent path and a read that yields no text both come back as nullopt, so callers need one
// check for either case.
std::optional<QString> readOptional(const std::optional<QString>& path)
{
    return path ? CorvelScanFileSystem::readText(*path) : std::nullopt;
}

// Keeps the order of first appearance. The comparison is exact and case-sensitive, so "Docs" and
// "docs" both stay in the list.
void appendAllUnique(const QStringList& items, QStringList& list)
{
    for (const QString& item : items) {
        if (!list.contains(item)) {
            list.append(item);
        }
    }
}

// Lets one set of section rules serve two layouts. With prefix "tool.pixi" the name "target."
// becomes "tool.pixi.target."; with no prefix it stays "target.".
QString prefixed(const std::optional<QString>& prefix, const QString& name)
{
    return prefix ? *prefix + u'.' + name : name;
}

// The leading dot matters: "feature.x.pypi-dependencies" does not end with ".dependencies", so
// each table matches its own suffix only.
const QStringList& dependencySuffixes()
{
    static const QStringList suffixes{u".dependencies"_s, u".pypi-dependencies"_s};
    return suffixes;
}

// The text between `prefix` and `suffix` when `text` holds both apart.
std::optional<QString> between(const QString& text, const QString& prefix, const QString& suffix)
{
    // The length test stops prefix and suffix from sharing characters. "pylock.toml" has 11
    // characters, while "pylock." and ".toml" need 12, so it is refused although both the start
    // and the end match. It also keeps the length passed to mid() from going negative.
    if (text.size() < prefix.size() + suffix.size() || !text.startsWith(prefix) || !text.endsWith(suffix)) {
        return std::nullopt;
    }
    return text.mid(prefix.size(), text.size() - prefix.size() - suffix.size());
}

}  // namespace

// --- pyproject.toml -----------------------------------------------------------

QStringList CorvelProjectStructure::declaredDependenciesFromPyprojectText(const QString& text)
{
    // Merges three ways of declaring runtime dependencies in one pyproject.toml: the project
    // table, the Poetry table and the pixi tables. The order here sets which spelling reaches the
    // list first.
    QStringList result;
    for (const QString& entry : projectDependenciesFromPyprojectText(text) + poetryDependencyNamesFromPyprojectText(text) +
                                    pixiDependencies(text, u"tool.pixi"_s)) {
        appendUniqueEntry(entry, result);
    }
    return result;
}

// Collects the dependencies array of the project table. An array that closes on its own line is
// returned at once; otherwise its lines gather in a buffer until one closes it. The first array
// completed ends the scan.
QStringList CorvelProjectStructure::projectDependenciesFromPyprojectText(const QString& text)
{
    std::optional<QString> section;
    std::optional<QString> buffer;
    for (const QString& line : lines(text)) {
        // Must come before the header and key tests, because item lines of an open array may
        // contain brackets or "=" and would otherwise be taken for a section or a key.
        if (buffer) {
            buffer->append(u'\n' + line);
            if (lineClosesArray(line)) {
                return quotedStrings(*buffer);
            }
            continue;
        }
        if (const auto header = tomlSectionName(line)) {
            section = header;
            continue;
        }
        // Comparing an empty optional with a string gives "not equal", so lines before the first
        // header and lines without a key are skipped without a separate check.
        if (section != u"project"_s || tomlKey(line) != u"dependencies"_s) {
            continue;
        }
        const QString value = afterEquals(line);
        if (!value.contains(u'[')) {
            continue;
        }
        if (lineClosesArray(value)) {
            return quotedStrings(value);
        }
        buffer = value;
    }
    // Reached when no matching array was found, or when the text ended while one was still open; a
    // partly gathered buffer is dropped.
    return {};
}

namespace {

// Whether a key line's value opens an array it does not close: its item
// lines (a dependency's list of constraint tables) hold "=" and would read
// as bogus keys.
bool opensArray(const QString& line)
{
    const QString value = afterEquals(line);
    return value.contains(u'[') && !CorvelProjectStructure::lineClosesArray(value);
}

}  // namespace

// In Poetry's table each key is a dependency name and the value is its constraint, so only the
// keys are gathered. The "python" key is left out because it constrains the interpreter, which
// requiredPythonVersionIn reads separately.
QStringList CorvelProjectStructure::poetryDependencyNamesFromPyprojectText(const QString& text)
{
    QStringList names;
    std::optional<QString> section;
    bool arrayOpen = false;
    for (const QString& line : lines(text)) {
        if (arrayOpen) {
            arrayOpen = !lineClosesArray(line);
            continue;
        }
        if (const auto header = tomlSectionName(line)) {
            section = header;
            continue;
        }
        if (section != u"tool.poetry.dependencies"_s) {
            continue;
        }
        if (const auto key = tomlKey(line); key && normalizedDependencyName(*key) != u"python"_s) {
            appendUniqueEntry(*key, names);
            // Set only after a key was accepted. For foo = [ the following constraint tables are
            // skipped until the array closes, so a key such as version inside them is not listed
            // as a package.
            arrayOpen = opensArray(line);
        }
    }
    return names;
}

// Returns the name to display first and the raw declared value second. The second part is nullopt
// when there is no text or no build-backend key, which separates a missing declaration from a
// backend that is merely unknown.
CorvelProjectStructure::StringPair CorvelProjectStructure::buildBackend(const std::optional<QString>& pyprojectPath)
{
    const std::optional<QString> text = readOptional(pyprojectPath);
    if (!text) {
        return {u"Not declared"_s, std::nullopt};
    }
    const std::optional<QString> value = tomlStringValue(u"build-backend"_s, u"build-system"_s, *text);
    if (!value) {
        return {u"Not declared"_s, std::nullopt};
    }
    return {buildBackendDisplayName(*value), value};
}

// Searches the lower-cased value for each marker and takes the first hit, so list order decides
// when a value holds more than one. "poetry.core.masonry.api" contains "poetry" and becomes
// "Poetry Core". A value without any marker is returned with its original case.
QString CorvelProjectStructure::buildBackendDisplayName(const QString& value)
{
    static const QList<std::pair<QString, QString>> markers{
        {u"setuptools"_s, u"Setuptools"_s}, {u"hatchling"_s, u"Hatchling"_s}, {u"hatch"_s, u"Hatchling"_s},
        {u"poetry"_s, u"Poetry Core"_s},    {u"flit"_s, u"Flit"_s},           {u"pdm"_s, u"PDM"_s},
        {u"maturin"_s, u"Maturin"_s},       {u"meson"_s, u"Meson Python"_s}};
    const QString lower = value.toLower();
    for (const auto& [marker, name] : markers) {
        if (lower.contains(marker)) {
            return name;
        }
    }
    return value;
}

// Accepts a lock file with exactly one name part in the middle: "pylock.dev.toml" passes with
// "dev", "pylock.a.b.toml" fails on the inner dot, and "pylock..toml" fails on the empty middle.
bool CorvelProjectStructure::isPylockFileName(const QString& name)
{
    const auto middle = between(name, u"pylock."_s, u".toml"_s);
    return middle && !middle->isEmpty() && !middle->contains(u'.');
}

// For "tool.poetry.group.test.dependencies" the result is "test". A blank name gives nullopt, so
// callers can use the result both as a test for group tables and as the name itself.
std::optional<QString> CorvelProjectStructure::poetryGroupName(const QString& section)
{
    const auto name = between(section, u"tool.poetry.group."_s, u".dependencies"_s);
    if (!name || name->trimmed().isEmpty()) {
        return std::nullopt;
    }
    return name->trimmed();
}

namespace {

// In these tables each key names a group and its value is an array of requirements, unlike
// Poetry's group tables, where the group name is in the header and the keys are packages.
bool isArrayGroupSection(const std::optional<QString>& section)
{
    return section == u"project.optional-dependencies"_s || section == u"dependency-groups"_s ||
           section == u"tool.pdm.dev-dependencies"_s;
}

}  // namespace

// Group names come from two places: the header itself for Poetry groups, and the keys for the
// array-style tables. Array items are skipped, since only names are wanted here.
QStringList CorvelProjectStructure::dependencyGroupNamesFromPyprojectText(const QString& text)
{
    QStringList names;
    std::optional<QString> section;
    bool arrayOpen = false;
    for (const QString& line : lines(text)) {
        if (arrayOpen) {
            if (lineClosesArray(line)) {
                arrayOpen = false;
            }
            continue;
        }
        if (const auto header = tomlSectionName(line)) {
            section = header;
            // This header carries no group name of its own, so the fixed name "dev" stands for it.
            // A group is recorded as soon as its header is seen, even if its table is empty.
            if (*header == u"tool.poetry.dev-dependencies"_s) {
                appendUniqueKey(u"dev"_s, names);
            }
            if (const auto group = poetryGroupName(*header)) {
                appendUniqueKey(*group, names);
            }
            continue;
        }
        if (!isArrayGroupSection(section)) {
            continue;
        }
        const QString trimmed = line.trimmed();
        // Lines that start with a brace or bracket are pieces of a value, not "name = [...]"
        // entries, so no key is taken from them.
        if (trimmed.startsWith(u'{') || trimmed.startsWith(u'[') || trimmed.startsWith(u']')) {
            continue;
        }
        if (const auto key = tomlKey(line)) {
            appendUniqueKey(*key, names);
        }
        if (line.contains(u'=')) {
            const QString value = afterEquals(line);
            if (value.contains(u'[') && !lineClosesArray(value)) {
                arrayOpen = true;
            }
        }
    }
    return names;
}

// Mirrors dependencyGroupNamesFromPyprojectText but gathers the packages. Two kinds of open array
// need separate state: a group's array is buffered because its items are the result, while an
// array in a Poetry table holds only constraints and is skipped.
QStringList CorvelProjectStructure::dependencyGroupDependenciesFromPyprojectText(const QString& text)
{
    QStringList result;
    std::optional<QString> section;
    std::optional<QString> buffer;
    bool poetryArrayOpen = false;
    for (const QString& line : lines(text)) {
        if (buffer) {
            buffer->append(u'\n' + line);
            if (lineClosesArray(line)) {
                appendArrayEntries(*buffer, result);
                buffer.reset();
            }
            continue;
        }
        if (poetryArrayOpen) {
            poetryArrayOpen = !lineClosesArray(line);
            continue;
        }
        if (const auto header = tomlSectionName(line)) {
            section = header;
            continue;
        }
        // Here the key is the package. The branch ends with continue for every line, so a Poetry
        // table never reaches the array handling below.
        if (section && (*section == u"tool.poetry.dev-dependencies"_s || poetryGroupName(*section))) {
            if (const auto key = tomlKey(line)) {
                appendUniqueEntry(*key, result);
                poetryArrayOpen = opensArray(line);
            }
            continue;
        }
        if (!isArrayGroupSection(section) || !line.contains(u'=')) {
            continue;
        }
        const QString value = afterEquals(line);
        // A value that opens no array, or opens and closes it on this line, is complete and
        // handled now. Otherwise the text from after "=" starts the buffer, and later lines are
        // joined to it until the array closes.
        if (!value.contains(u'[') || lineClosesArray(value)) {
            appendArrayEntries(value, result);
        } else {
            buffer = value;
        }
    }
    return result;
}

// Adds names file by file in a fixed order, so a name found in several manifests keeps its first
// position. Both halves of an extras result come from one scan; this method uses the first, the
// names, and dependencyGroupDependenciesIn uses the second.
QStringList CorvelProjectStructure::dependencyGroupNamesIn(const std::optional<QString>& pyprojectPath,
                                                         const std::optional<QString>& setupCfgPath,
                                                         const std::optional<QString>& setupPyPath,
                                                         const std::optional<QString>& pipfilePath,
                                                         const std::optional<QString>& pixiPath)
{
    QStringList names;
    if (const auto text = readOptional(pyprojectPath)) {
        appendAllUnique(dependencyGroupNamesFromPyprojectText(*text), names);
        // Inside pyproject.toml the pixi tables sit under "tool.pixi", while in the separate pixi
        // file they start at the top level, hence the nullopt passed for it further down.
        appendAllUnique(pixiFeatureNames(*text, u"tool.pixi"_s), names);
    }
    if (const auto text = readOptional(setupCfgPath)) {
        appendAllUnique(extrasRequireFromSetupCfgText(*text).first, names);
    }
    if (const auto text = readOptional(setupPyPath)) {
        appendAllUnique(extrasRequireFromSetupPyText(*text).first, names);
    }
    // A Pipfile table has no named groups, so it contributes the single name "dev", and only if
    // dev-packages has at least one key.
    if (const auto text = readOptional(pipfilePath); text && !tableKeys(u"dev-packages"_s, *text).isEmpty()) {
        appendAllUnique({u"dev"_s}, names);
    }
    if (const auto text = readOptional(pixiPath)) {
        appendAllUnique(pixiFeatureNames(*text, std::nullopt), names);
    }
    return names;
}

// Reads the same sources in the same order as dependencyGroupNamesIn. The result is one flat list,
// so it does not show which group or file a requirement came from.
QStringList CorvelProjectStructure::dependencyGroupDependenciesIn(const std::optional<QString>& pyprojectPath,
                                                                const std::optional<QString>& setupCfgPath,
                                                                const std::optional<QString>& setupPyPath,
                                                                const std::optional<QString>& pipfilePath,
                                                                const std::optional<QString>& pixiPath)
{
    QStringList result;
    if (const auto text = readOptional(pyprojectPath)) {
        appendAllUnique(dependencyGroupDependenciesFromPyprojectText(*text), result);
        appendAllUnique(pixiFeatureDependencies(*text, u"tool.pixi"_s), result);
    }
    if (const auto text = readOptional(setupCfgPath)) {
        appendAllUnique(extrasRequireFromSetupCfgText(*text).second, result);
    }
    if (const auto text = readOptional(setupPyPath)) {
        appendAllUnique(extrasRequireFromSetupPyText(*text).second, result);
    }
    if (const auto text = readOptional(pipfilePath)) {
        appendAllUnique(tableKeys(u"dev-packages"_s, *text), result);
    }
    if (const auto text = readOptional(pixiPath)) {
        appendAllUnique(pixiFeatureDependencies(*text, std::nullopt), result);
    }
    return result;
}

// --- pixi -------------------------------------------------------------------

bool CorvelProjectStructure::sectionMatches(const QString& section, const QString& first, const QString& second,
                                            const std::optional<QString>& prefix)
{
    // With prefix "tool.pixi" and first "dependencies" this matches exactly
    // "tool.pixi.dependencies"; deeper tables under that name do not match.
    return section == prefixed(prefix, first) || section == prefixed(prefix, second);
}

bool CorvelProjectStructure::isPixiTargetDependencyTable(const QString& section, const std::optional<QString>& prefix)
{
    // The base ends with a dot, so for "target.linux-64.dependencies" the platform lies between
    // base and suffix.
    const QString base = prefixed(prefix, u"target."_s);
    if (!section.startsWith(base)) {
        return false;
    }
    for (const QString& suffix : dependencySuffixes()) {
        // The size test needs room for both parts. "target.dependencies" has 19 characters, while
        // base and suffix take 7 and 13, so their shared dot does not make it a match.
        if (section.endsWith(suffix) && section.size() >= base.size() + suffix.size()) {
            return !section.mid(base.size()).contains(u".feature."_s);
        }
    }
    return false;
}

// Returns "test" for "feature.test.dependencies". A dot inside the middle part is refused, which
// leaves "feature.test.target.linux-64.dependencies" to pixiFeatureNameOfTargetDependencyTable.
std::optional<QString> CorvelProjectStructure::pixiFeatureNameOfDependencyTable(const QString& section,
                                                                                const std::optional<QString>& prefix)
{
    const QString base = prefixed(prefix, u"feature."_s);
    for (const QString& suffix : dependencySuffixes()) {
        if (const auto name = between(section, base, suffix)) {
            const QString trimmed = name->trimmed();
            if (!trimmed.isEmpty() && !trimmed.contains(u'.')) {
                return trimmed;
            }
        }
    }
    return std::nullopt;
}

std::optional<QString> CorvelProjectStructure::pixiFeatureNameOfTargetDependencyTable(
    const QString& section, const std::optional<QString>& prefix)
{
    const QString base = prefixed(prefix, u"feature."_s);
    for (const QString& suffix : dependencySuffixes()) {
        const auto inner = between(section, base, suffix);
        if (!inner) {
            continue;
        }
        // ".target." must lie after the base.
        const qsizetype target = section.indexOf(u".target."_s, base.size() - 1);
        // The search starts on the last dot of the base, so a missing name shows up as a position
        // below base.size(). In "feature.target.x.dependencies" the match is at 7 and the base has
        // 8 characters, so there is no name. In "feature.test.target.linux-64.dependencies" it is
        // at 12, and characters 8 to 11 give "test".
        if (target < base.size()) {
            continue;
        }
        const QString name = section.mid(base.size(), target - base.size()).trimmed();
        if (!name.isEmpty()) {
            return name;
        }
    }
    return std::nullopt;
}

// Matches the feature's own table, such as "feature.test", where dependencies can appear as inline
// tables. Any further dot means a subtable and gives nullopt.
std::optional<QString> CorvelProjectStructure::pixiFeatureNameOfFeatureTable(const QString& section,
                                                                             const std::optional<QString>& prefix)
{
    const QString base = prefixed(prefix, u"feature."_s);
    if (!section.startsWith(base)) {
        return std::nullopt;
    }
    const QString rest = section.mid(base.size());
    if (rest.contains(u'.') || rest.trimmed().isEmpty()) {
        return std::nullopt;
    }
    return rest.trimmed();
}

std::optional<QString> CorvelProjectStructure::pixiFeatureNameOfTargetTable(const QString& section,
                                                                            const std::optional<QString>& prefix)
{
    const QString base = prefixed(prefix, u"feature."_s);
    if (!section.startsWith(base)) {
        return std::nullopt;
    }
    const qsizetype target = section.indexOf(u".target."_s, base.size() - 1);
    if (target < base.size()) {
        return std::nullopt;
    }
    // The 8 is the length of ".target.". What follows must be one part, so
    // "feature.test.target.linux-64" gives "test", while the same name with ".dependencies" added
    // is refused and stays with the dependency-table check.
    if (section.mid(target + 8).contains(u'.')) {
        return std::nullopt;
    }
    const QString name = section.mid(base.size(), target - base.size()).trimmed();
    if (name.isEmpty()) {
        return std::nullopt;
    }
    return name;
}

// Handles a whole table written on one line, such as dependencies = { numpy = "*" }, which gives
// "numpy". A line with another key, or with none, gives an empty list, so callers may pass every
// line of a section without testing it first.
QStringList CorvelProjectStructure::inlineDependencyNames(const QString& line)
{
    const auto key = tomlKey(line);
    if (key != u"dependencies"_s && key != u"pypi-dependencies"_s) {
        return {};
    }
    QStringList names;
    for (const QString& item : inlineTableKeys(afterEquals(line))) {
        if (const auto name = requirementName(item); name && !isExcludedDependencyName(*name)) {
            appendUniqueEntry(*name, names);
        }
    }
    return names;
}

namespace {

// Accepts a target's own table, such as "target.linux-64", where dependencies are written inline.
// Tables with a dependency suffix are excluded because there each key is itself a package.
bool isPixiTargetTable(const QString& section, const std::optional<QString>& prefix)
{
    const QString base = prefix ? *prefix + u".target."_s : u"target."_s;
    if (!section.startsWith(base) || CorvelProjectStructure::isPixiTargetDependencyTable(section, prefix)) {
        return false;
    }
    const QString rest = section.mid(base.size());
    return !rest.isEmpty() && !rest.contains(u'.');
}

// Calls visit with the current section, the line, and whether that line is the header. A header is
// reported under the section it opens, and lines before the first header are not reported. The
// section is passed by reference to a local that the next header overwrites, so a visitor must
// copy it to keep it.
template <typename Visit>
void walkSections(const QString& text, Visit visit)
{
    std::optional<QString> section;
    for (const QString& line : CorvelProjectStructure::lines(text)) {
        if (const auto header = CorvelProjectStructure::tomlSectionName(line)) {
            section = header;
            visit(*section, line, true);
            continue;
        }
        if (section) {
            visit(*section, line, false);
        }
    }
}

}  // namespace

QStringList CorvelProjectStructure::pixiDependencies(const QString& text, const std::optional<QString>& prefix)
{
    QStringList names;
    walkSections(text, [&](const QString& section, const QString& line, bool header) {
        if (header) {
            return;
        }
        // Two layouts are read differently: in a dependency table each key is a package, while in
        // the tables of the second branch the packages sit inside the value of a dependencies key.
        // The prefix must suit the file, "tool.pixi" for pyproject.toml and none for a pixi file.
        if (sectionMatches(section, u"dependencies"_s, u"pypi-dependencies"_s, prefix) ||
            isPixiTargetDependencyTable(section, prefix)) {
            if (const auto key = tomlKey(line)) {
                appendDependencyName(*key, names);
            }
        } else if (sectionMatches(section, u"workspace"_s, u"project"_s, prefix) || isPixiTargetTable(section, prefix)) {
            for (const QString& name : inlineDependencyNames(line)) {
                appendUniqueEntry(name, names);
            }
        }
    });
    return names;
}

// A feature with its own dependency table is named by the header alone, even if the table is
// empty. A plain feature table counts only when one of its lines yields inline dependencies, so
// one that sets nothing but channels adds no name.
QStringList CorvelProjectStructure::pixiFeatureNames(const QString& text, const std::optional<QString>& prefix)
{
    QStringList names;
    walkSections(text, [&](const QString& section, const QString& line, bool header) {
        if (header) {
            auto name = pixiFeatureNameOfDependencyTable(section, prefix);
            if (!name) {
                name = pixiFeatureNameOfTargetDependencyTable(section, prefix);
            }
            // Header lines end here, since a header holds no inline dependencies to look for.
            if (name) {
                appendUniqueEntry(*name, names);
            }
            return;
        }
        if (const auto name = pixiFeatureNameOfFeatureTable(section, prefix);
            name && !inlineDependencyNames(line).isEmpty()) {
            appendUniqueEntry(*name, names);
        }
    });
    return names;
}

// Uses the four feature-name checks only as yes-or-no tests and drops the name. Dependency tables
// are tried first and give their keys; the remaining feature and target tables are searched for
// inline tables.
QStringList CorvelProjectStructure::pixiFeatureDependencies(const QString& text, const std::optional<QString>& prefix)
{
    QStringList names;
    walkSections(text, [&](const QString& section, const QString& line, bool header) {
        if (header) {
            return;
        }
        if (pixiFeatureNameOfDependencyTable(section, prefix) || pixiFeatureNameOfTargetDependencyTable(section, prefix)) {
            if (const auto key = tomlKey(line)) {
                appendDependencyName(*key, names);
            }
        } else if (pixiFeatureNameOfFeatureTable(section, prefix) || pixiFeatureNameOfTargetTable(section, prefix)) {
            for (const QString& name : inlineDependencyNames(line)) {
                appendUniqueEntry(name, names);
            }
        }
    });
    return names;
}

// --- setup.cfg and setup.py ---------------------------------------------------

QStringList CorvelProjectStructure::installRequiresFromSetupCfgText(const QString& text)
{
    QStringList result;
    std::optional<QString> section;
    bool continuing = false;
    for (const QString& line : lines(text)) {
        if (const auto header = tomlSectionName(line)) {
            section = header;
            continuing = false;
            continue;
        }
        if (section != u"options"_s) {
            continue;
        }
        // Tested before the continuation branch. An indented "requests>=2" also contains "=", so
        // the key itself has to be compared, not just the presence of the sign.
        if (line.contains(u'=') && tomlKey(line) == u"install_requires"_s) {
            const QString value = cutAtHash(afterEquals(line)).trimmed();
            if (!value.isEmpty()) {
                appendUniqueRequirement(value, result);
            }
            continuing = true;
        } else if (continuing && startsWithSpace(line)) {
            const QString value = cutAtHash(line).trimmed();
            if (!value.isEmpty()) {
                appendUniqueRequirement(value, result);
            }
        } else {
            continuing = false;
        }
    }
    return result;
}

// Returns the extra names first and all their requirements second, as two separate lists without a
// link between a name and its items.
CorvelProjectStructure::Lists CorvelProjectStructure::extrasRequireFromSetupCfgText(const QString& text)
{
    QStringList names;
    QStringList requirements;
    std::optional<QString> section;
    bool extraCurrent = false;
    for (const QString& line : lines(text)) {
        if (const auto header = tomlSectionName(line)) {
            section = header;
            extraCurrent = false;
            continue;
        }
        if (section != u"options.extras_require"_s) {
            continue;
        }
        const QString code = cutAtHash(line);
        // Indentation decides here, not the "=" sign: "    pytest>=7" contains one but is a
        // requirement, while an unindented "test = pytest" starts a new extra. Testing the text
        // without its comment keeps a "=" after "#" from creating a name.
        if (!startsWithSpace(line) && code.contains(u'=')) {
            appendUniqueEntry(code.left(code.indexOf(u'=')).trimmed(), names);
            extraCurrent = true;
            const QString value = cutAtHash(afterEquals(line)).trimmed();
            if (!value.isEmpty()) {
                appendUniqueRequirement(value, requirements);
            }
        } else if (extraCurrent && startsWithSpace(line)) {
            const QString value = code.trimmed();
            if (!value.isEmpty()) {
                appendUniqueRequirement(value, requirements);
            }
        } else {
            extraCurrent = false;
        }
    }
    return {names, requirements};
}

// Works on the source text of setup.py and does not run it, so only quoted strings written inside
// the install_requires value are found; names built at run time are not.
QStringList CorvelProjectStructure::installRequiresFromSetupPyText(const QString& text)
{
    QStringList result;
    if (const auto literal = bracketedValue(u"install_requires"_s, text)) {
        for (const QString& entry : quotedStrings(*literal)) {
            appendUniqueEntry(entry, result);
        }
    }
    return result;
}

// A quoted string counts as a key only if a colon follows it. In {"test": ["pytest"]} that gives
// "test" but not "pytest", which is followed by a bracket.
QStringList CorvelProjectStructure::mappingKeys(const QString& literal)
{
    static const QRegularExpression pattern = CorvelScanText::regex(uR"re(["']([^"']+)["']\s*:)re"_s);
    QStringList keys;
    auto it = pattern.globalMatch(literal);
    while (it.hasNext()) {
        appendUniqueEntry(it.next().captured(1), keys);
    }
    return keys;
}

CorvelProjectStructure::Lists CorvelProjectStructure::extrasRequireFromSetupPyText(const QString& text)
{
    const auto literal = bracketedValue(u"extras_require"_s, text);
    if (!literal) {
        return {};
    }
    // Works in two passes: first the keys, then the list belonging to each key. A key whose value
    // is not found as a bracketed list still remains among the names but adds no requirements.
    const QStringList names = mappingKeys(*literal);
    QStringList requirements;
    for (const QString& name : names) {
        if (const auto list = bracketedMappingValue(name, *literal)) {
            for (const QString& entry : quotedStrings(*list)) {
                appendUniqueEntry(entry, requirements);
            }
        }
    }
    return {names, requirements};
}

// --- Requirement files, Pipfile, conda -----------------------------------------

std::optional<QString> CorvelProjectStructure::eggName(const QString& text)
{
    const qsizetype at = text.indexOf(u"#egg="_s);
    if (at < 0) {
        return std::nullopt;
    }
    // The 5 is the length of "#egg=". The name then runs to the next separator, so
    // "#egg=foo&subdirectory=src" gives "foo".
    const QString rest = text.mid(at + 5);
    qsizetype begin = 0;
    const auto stop = [](QChar c) { return c == u'&' || c == u';' || c == u' ' || c == u'\t'; };
    while (begin < rest.size() && stop(rest.at(begin))) {
        ++begin;
    }
    qsizetype end = begin;
    while (end < rest.size() && !stop(rest.at(end))) {
        ++end;
    }
    const QString name = rest.mid(begin, end - begin).trimmed();
    if (name.isEmpty()) {
        return std::nullopt;
    }
    return name;
}

std::optional<QString> CorvelProjectStructure::editableEggName(const QString& line)
{
    if (line.startsWith(u"-e "_s) || line.startsWith(u"--editable "_s)) {
        return eggName(line);
    }
    return std::nullopt;
}

std::optional<QString> CorvelProjectStructure::requirementEntry(const QString& line)
{
    const QString trimmed = line.trimmed();
    // Must run before the test for a leading "-", which drops option lines. An editable install
    // that names its egg is kept under that name; one without it falls through and is skipped like
    // any other option.
    if (const auto egg = editableEggName(trimmed)) {
        return egg;
    }
    if (trimmed.isEmpty() || trimmed.startsWith(u'#') || trimmed.startsWith(u'-')) {
        return std::nullopt;
    }
    // A comment needs a space before its "#", so "requests>=2 # note" becomes "requests>=2" while
    // a "#egg=" attached to an address stays in the entry.
    const qsizetype comment = trimmed.indexOf(u" #"_s);
    const QString entry = (comment < 0 ? trimmed : trimmed.left(comment)).trimmed();
    if (entry.isEmpty()) {
        return std::nullopt;
    }
    return entry;
}

// Keeps file order and duplicates; callers that want unique entries filter them, as
// appendPipEntries does.
QStringList CorvelProjectStructure::requirementEntries(const QString& text)
{
    QStringList entries;
    for (const QString& line : lines(text)) {
        if (const auto entry = requirementEntry(line)) {
            entries.append(*entry);
        }
    }
    return entries;
}

std::optional<QString> CorvelProjectStructure::condaPackageName(const QString& item)
{
    QString text = trimQuotes(item.trimmed());
    if (text.isEmpty()) {
        return std::nullopt;
    }
    const qsizetype channel = text.lastIndexOf(u"::"_s);
    // A colon that is not part of "::" marks a nested mapping or an address rather than a package,
    // so the item is refused. With a channel, as in "conda-forge::numpy=1.26", only "numpy=1.26"
    // goes on to requirementName.
    if (channel < 0 && text.contains(u':')) {
        return std::nullopt;
    }
    if (channel >= 0) {
        text = text.mid(channel + 2);
    }
    const auto name = requirementName(text);
    if (!name || isExcludedDependencyName(*name)) {
        return std::nullopt;
    }
    return name;
}

void CorvelProjectStructure::appendPipEntries(const QString& item, QStringList& list)
{
    for (const QString& entry : requirementEntries(item)) {
        appendUniqueEntry(entry, list);
    }
}

// Follows the indentation of an environment file instead of parsing YAML in full. Conda items are
// reduced to package names, while items of the nested pip list keep their requirement text. Only
// the first dependencies block is read.
QStringList CorvelProjectStructure::condaDependencies(const QString& text)
{
    QStringList result;
    bool inDependencies = false;
    int dependenciesIndent = 0;
    bool inPip = false;
    int pipIndent = 0;
    for (const QString& line : lines(text)) {
        const QString code = cutAtHash(line);
        const int indent = indentation(code);
        const QString content = code.trimmed();
        // Comments are cut before this test, so a comment line counts as blank and its indentation
        // cannot end a block.
        if (content.isEmpty()) {
            continue;
        }
        if (!inDependencies) {
            if (content == u"dependencies:"_s) {
                inDependencies = true;
                dependenciesIndent = indent;
            }
            continue;
        }
        const bool item = content.startsWith(u'-');
        // YAML allows list items at the same indentation as their parent key, so only a line
        // without a dash ends the block here.
        if (indent <= dependenciesIndent && !item) {
            return result;
        }
        // With "- pip:" at indent 2, "- requests" at 4 belongs to the pip list. A following "-
        // scipy" at 2 is not deeper, so it falls through, is read as a conda package and clears
        // the flag.
        if (inPip && (indent > pipIndent || !item)) {
            if (item) {
                appendPipEntries(content.mid(1).trimmed(), result);
            }
            continue;
        }
        if (item) {
            const QString entry = content.mid(1).trimmed();
            if (entry == u"pip:"_s) {
                inPip = true;
                pipIndent = indent;
            } else {
                if (const auto name = condaPackageName(entry)) {
                    appendUniqueEntry(*name, result);
                }
                inPip = false;
            }
        } else {
            inPip = false;
        }
    }
    return result;
}

// --- Declared Python requirement ------------------------------------------------

std::optional<QString> CorvelProjectStructure::requiredPythonVersionIn(const std::optional<QString>& pyprojectPath,
                                                                     const std::optional<QString>& setupCfgPath,
                                                                     const std::optional<QString>& setupPyPath,
                                                                     const std::optional<QString>& pipfilePath)
{
    if (const auto text = readOptional(pyprojectPath)) {
        if (auto value = tomlStringValue(u"requires-python"_s, u"project"_s, *text)) {
            return value;
        }
        if (const auto poetry = tomlStringValue(u"python"_s, u"tool.poetry.dependencies"_s, *text)) {
            // Poetry's caret and tilde forms are not standard Python version specifiers, so this
            // value alone is rewritten before it is returned.
            return pythonSpecifier(*poetry);
        }
    }
    if (const auto text = readOptional(setupCfgPath)) {
        if (auto value = tomlStringValue(u"python_requires"_s, u"options"_s, *text)) {
            return value;
        }
    }
    if (const auto text = readOptional(setupPyPath)) {
        if (auto value = quotedAssignmentValue(u"python_requires"_s, *text)) {
            return value;
        }
    }
    if (const auto text = readOptional(pipfilePath)) {
        // The full version is asked for first because it is the more exact of the two Pipfile
        // keys.
        if (auto value = tomlStringValue(u"python_full_version"_s, u"requires"_s, *text)) {
            return value;
        }
        if (auto value = tomlStringValue(u"python_version"_s, u"requires"_s, *text)) {
            return value;
        }
    }
    return std::nullopt;
}

// Turns "^3.9" into ">=3.9,<4.0" and "~3.9" into ">=3.9,<3.10.0". "~=" is already a standard
// operator and is left alone, as is every constraint that starts with neither sign. If no version
// can be read or the bound would overflow, the trimmed input is returned.
QString CorvelProjectStructure::pythonSpecifier(const QString& poetryConstraint)
{
    const QString constraint = poetryConstraint.trimmed();
    // Takes the bound rule as a plain function pointer, so both branches share the formatting. The
    // functions passed must therefore be static members.
    const auto rewritten = [&](const std::optional<QList<qint64>>& lower,
                               std::optional<QList<qint64>> (*upper)(const QList<qint64>&)) -> std::optional<QString> {
        if (!lower) {
            return std::nullopt;
        }
        const auto bound = upper(*lower);
        if (!bound) {
            return std::nullopt;  // out of range: the constraint stays as written
        }
        return u">="_s + versionString(*lower) + u",<"_s + versionString(*bound);
    };
    if (constraint.startsWith(u'^')) {
        if (auto text = rewritten(versionComponents(constraint.mid(1)), &caretUpperBound)) {
            return *text;
        }
    } else if (constraint.startsWith(u'~') && !constraint.startsWith(u"~="_s)) {
        if (auto text = rewritten(versionComponents(constraint.mid(1)), &tildeUpperBound)) {
            return *text;
        }
    }
    return constraint;
}

std::optional<QList<qint64>> CorvelProjectStructure::versionComponents(const QString& text)
{
    static const QRegularExpression pattern = CorvelScanText::regex(uR"re(^\s*\d+(?:\.\d+){0,2})re"_s);
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    QList<qint64> components;
    // The pattern lets leading spaces into the match, so it is trimmed before splitting.
    for (const QString& piece : match.captured(0).trimmed().split(u'.', Qt::SkipEmptyParts)) {
        bool ok = false;
        // Unicode digits match "\d" but are no decimal integer here.
        const qint64 value = piece.toLongLong(&ok, 10);
        if (ok && value >= 0) {
            components.append(value);
        }
    }
    if (components.isEmpty()) {
        return std::nullopt;
    }
    return components;
}

// Writes the components as they are, without padding: {3, 10, 0} becomes "3.10.0" and {4, 0}
// becomes "4.0".
QString CorvelProjectStructure::versionString(const QList<qint64>& components)
{
    QStringList parts;
    for (const qint64 component : components) {
        parts.append(QString::number(component));
    }
    return parts.join(u'.');
}

namespace {

// Overflow of a signed integer is undefined in C++, so the largest value is refused. The nullopt
// passes through the bound functions and makes pythonSpecifier keep the constraint as written.
std::optional<qint64> plusOne(qint64 value)
{
    if (value == std::numeric_limits<qint64>::max()) {
        return std::nullopt;
    }
    return value + 1;
}

}  // namespace

// Raises the leftmost component that is not zero, since a caret allows changes only to its right:
// {1, 2, 3} gives {2, 0}, {0, 3, 1} gives {0, 4, 0} and {0, 0, 3} gives {0, 0, 4}.
std::optional<QList<qint64>> CorvelProjectStructure::caretUpperBound(const QList<qint64>& c)
{
    if (!c.isEmpty() && c.at(0) > 0) {
        const auto major = plusOne(c.at(0));
        return major ? std::optional<QList<qint64>>(QList<qint64>{*major, 0}) : std::nullopt;
    }
    if (c.size() >= 2 && c.at(1) > 0) {
        const auto minor = plusOne(c.at(1));
        return minor ? std::optional<QList<qint64>>(QList<qint64>{0, *minor, 0}) : std::nullopt;
    }
    if (c.size() == 3) {
        const auto patch = plusOne(c.at(2));
        return patch ? std::optional<QList<qint64>>(QList<qint64>{0, 0, *patch}) : std::nullopt;
    }
    return QList<qint64>{0, 0, 1};
}

// Raises the second component if there is one, otherwise the first: {3, 9, 1} gives {3, 10, 0} and
// {3} gives {4, 0}. The two size checks must come first, because at(1) requires at least two
// components.
std::optional<QList<qint64>> CorvelProjectStructure::tildeUpperBound(const QList<qint64>& c)
{
    if (c.isEmpty()) {
        return std::nullopt;
    }
    if (c.size() == 1) {
        const auto major = plusOne(c.at(0));
        return major ? std::optional<QList<qint64>>(QList<qint64>{*major, 0}) : std::nullopt;
    }
    const auto minor = plusOne(c.at(1));
    return minor ? std::optional<QList<qint64>>(QList<qint64>{c.at(0), *minor, 0}) : std::nullopt;
}
