// The manifest readers of the structure scan, by tables of manifest texts.
#include "CorvelTest.h"

#include "CorvelProjectStructure.h"

#include <QTest>

using namespace Qt::StringLiterals;
using S = CorvelProjectStructure;

namespace {

// Gives an empty value the exact type of the optional columns. A bare std::nullopt streamed into a
// row would carry its own type, and Qt Test requires the cell type to match the column.
std::optional<QString> none()
{
    return std::nullopt;
}

// Reader names a table row may ask for; each maps a text to a list.
QStringList readList(const QString& reader, const QString& text)
{
    // The names compared here are the strings in the reader column of listReaders_data, so
    // renaming one means changing its rows too.
    if (reader == u"project"_s) return S::projectDependenciesFromPyprojectText(text);
    if (reader == u"declared"_s) return S::declaredDependenciesFromPyprojectText(text);
    if (reader == u"poetry"_s) return S::poetryDependencyNamesFromPyprojectText(text);
    if (reader == u"groupNames"_s) return S::dependencyGroupNamesFromPyprojectText(text);
    if (reader == u"groupDeps"_s) return S::dependencyGroupDependenciesFromPyprojectText(text);
    // The second argument is the table prefix. With std::nullopt the tables are looked for at the
    // top level, as in [dependencies]; with tool.pixi they must sit under
    // [tool.pixi.dependencies]. Rows below check that neither mode accepts the other layout.
    if (reader == u"pixi"_s) return S::pixiDependencies(text, std::nullopt);
    if (reader == u"pixiPrefixed"_s) return S::pixiDependencies(text, u"tool.pixi"_s);
    if (reader == u"pixiFeatures"_s) return S::pixiFeatureNames(text, std::nullopt);
    if (reader == u"pixiFeatureDeps"_s) return S::pixiFeatureDependencies(text, std::nullopt);
    if (reader == u"cfgInstall"_s) return S::installRequiresFromSetupCfgText(text);
    // The reader returns names and dependencies as a pair. Each half gets its own reader name, so
    // one manifest text can be checked by two rows.
    if (reader == u"cfgExtraNames"_s) return S::extrasRequireFromSetupCfgText(text).first;
    if (reader == u"cfgExtraDeps"_s) return S::extrasRequireFromSetupCfgText(text).second;
    if (reader == u"pyInstall"_s) return S::installRequiresFromSetupPyText(text);
    if (reader == u"pyExtraNames"_s) return S::extrasRequireFromSetupPyText(text).first;
    if (reader == u"pyExtraDeps"_s) return S::extrasRequireFromSetupPyText(text).second;
    if (reader == u"requirements"_s) return S::requirementEntries(text);
    // A Pipfile goes through the general table key reader with the table name fixed to packages,
    // which is why keys under [dev-packages] stay out of the result.
    if (reader == u"pipfile"_s) return S::tableKeys(u"packages"_s, text);
    if (reader == u"conda"_s) return S::condaDependencies(text);
    if (reader == u"cfgScripts"_s) return S::entryPointNamesFromSetupCfgText(text);
    if (reader == u"pyScripts"_s) return S::entryPointNamesFromSetupPyText(text);
    if (reader == u"quoted"_s) return S::quotedStrings(text);
    if (reader == u"inlineKeys"_s) return S::inlineTableKeys(text);
    if (reader == u"lines"_s) return S::lines(text);
    // This reader appends to a list owned by the caller instead of returning one, so a fresh list
    // is wrapped around the call to fit the table.
    if (reader == u"arrayEntries"_s) {
        QStringList list;
        S::appendArrayEntries(text, list);
        return list;
    }
    // A misspelled reader name stops the whole run. Returning an empty list instead would let rows
    // that expect {} pass without having read anything. qFatal does not return, so no value is
    // needed after it.
    qFatal("unknown reader");
}

}  // namespace

// Qt Test pairs slots by name: it calls the slot ending in _data to build the rows, then runs the
// matching slot once per row. A new table test needs both halves under the same stem. The class
// has no fields, so rows share no state.
class TestStructureReaders : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sectionHeadersAndKeys_data();
    void sectionHeadersAndKeys();
    void scalarLookups_data();
    void scalarLookups();
    void arrayClosing_data();
    void arrayClosing();
    void requirementNames_data();
    void requirementNames();
    void listReaders_data();
    void listReaders();
    void buildBackendNames_data();
    void buildBackendNames();
    void pylockNames_data();
    void pylockNames();
    void poetrySpecifiers_data();
    void poetrySpecifiers();
    void pythonTextReaders_data();
    void pythonTextReaders();
    void versionHints_data();
    void versionHints();
    void gitHeads_data();
    void gitHeads();
    // Has no _data partner, so it runs once and builds its own input.
    void longCommentedLineStaysLinear();
};

// Each line goes to both the header reader and the key reader, so a row also proves that the other
// reader rejects it.
void TestStructureReaders::sectionHeadersAndKeys_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<std::optional<QString>>("section");
    QTest::addColumn<std::optional<QString>>("key");
    // A double bracket header counts as neither a section nor a key. The scalar lookup row with
    // [[t.sub]] depends on this.
    QTest::newRow("array of tables") << u"[[tool.poetry.source]]"_s << none() << none();
    QTest::newRow("comment after header") << u"[project] # comment"_s << std::optional(u"project"_s) << none();
    // The name reaches to the last closing bracket, so [a]] yields a] rather than a.
    QTest::newRow("doubled close") << u"[a]]"_s << std::optional(u"a]"_s) << none();
    // An empty name is still a header: the optional holds an empty string, which compares unequal
    // to an optional without a value.
    QTest::newRow("empty name") << u"[]"_s << std::optional(QString()) << none();
    QTest::newRow("spaces inside") << u"  [ tool.ruff ]  "_s << std::optional(u"tool.ruff"_s) << none();
    QTest::newRow("quoted key") << u"\"scikit-learn\" = \"*\""_s << none() << std::optional(u"scikit-learn"_s);
    QTest::newRow("commented key") << u"# name = x"_s << none() << none();
    QTest::newRow("empty key") << u" = x"_s << none() << none();
}

void TestStructureReaders::sectionHeadersAndKeys()
{
    QFETCH(QString, line);
    QFETCH(std::optional<QString>, section);
    QFETCH(std::optional<QString>, key);
    QCOMPARE(S::tomlSectionName(line), section);
    QCOMPARE(S::tomlKey(line), key);
}

// Every row looks up the key name in the table t, so the texts differ only in layout and quoting.
void TestStructureReaders::scalarLookups_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<QString>>("value");
    QTest::newRow("comment after string") << u"[t]\nname = \"x\" # note"_s << std::optional(u"x"_s);
    QTest::newRow("bare with comment") << u"[t]\nname = x # note"_s << std::optional(u"x"_s);
    QTest::newRow("hash in string") << u"[t]\nname = \"a # b\""_s << std::optional(u"a # b"_s);
    // After C++ unescaping the text holds 'C:\dir' with one backslash, and single quotes take it
    // literally.
    QTest::newRow("single quotes keep backslash") << u"[t]\nname = 'C:\\dir'"_s << std::optional(u"C:\\dir"_s);
    // In double quotes the backslash escapes the quote: the manifest text "a\"b" reads as a"b, and
    // the string does not end at the inner quote.
    QTest::newRow("escaped quote") << u"[t]\nname = \"a\\\"b\""_s << std::optional(u"a\"b"_s);
    // An empty string is reported like a missing key, so callers cannot tell the two apart.
    QTest::newRow("empty string") << u"[t]\nname = \"\""_s << none();
    QTest::newRow("other section") << u"[u]\nname = \"x\""_s << none();
    QTest::newRow("first of two wins") << u"[t]\nname = \"a\"\nname = \"b\""_s << std::optional(u"a"_s);
    // Since [[t.sub]] is not taken as a section header, the scan is still inside t when it meets
    // name, and y is found.
    QTest::newRow("array of tables ends nothing") << u"[t]\n[[t.sub]]\nname = \"y\""_s << std::optional(u"y"_s);
    QTest::newRow("CRLF lines") << u"[t]\r\nname = \"z\"\r\n"_s << std::optional(u"z"_s);
    // A table may be left and opened again; the lookup resumes at the second [t] instead of giving
    // up at [u].
    QTest::newRow("section twice") << u"[t]\n[u]\n[t]\nname = 'w'"_s << std::optional(u"w"_s);
}

void TestStructureReaders::scalarLookups()
{
    QFETCH(QString, text);
    QFETCH(std::optional<QString>, value);
    QCOMPARE(S::tomlStringValue(u"name"_s, u"t"_s, text), value);
}

// The question is whether a closing bracket stands outside quotes on this one line; brackets
// inside strings must not count.
void TestStructureReaders::arrayClosing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("closes");
    // The single closing bracket belongs to the string "b]", so the array stays open.
    QTest::newRow("bracket in string") << u"[\"a\", \"b]\""_s << false;
    QTest::newRow("bracket after strings") << u"[\"a\", \"b]\"]"_s << true;
    // The text is "x\"]" once unescaped. The escaped quote does not end the string, so the bracket
    // after it is still inside.
    QTest::newRow("escaped quote") << u"\"x\\\"]\""_s << false;
    QTest::newRow("single quoted") << u"'a]' ]"_s << true;
}

void TestStructureReaders::arrayClosing()
{
    QFETCH(QString, text);
    QFETCH(bool, closes);
    QCOMPARE(S::lineClosesArray(text), closes);
}

// Two readers share each line. requirementName gives the bare name; dependencyName gives the same
// name except for python, pip and setuptools, which it drops. Rows where the columns differ show
// that filter.
void TestStructureReaders::requirementNames_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<std::optional<QString>>("name");
    QTest::addColumn<std::optional<QString>>("dependency");
    const auto same = [](const char* name) { return std::optional(QString::fromUtf8(name)); };
    QTest::newRow("extras and marker") << u"requests[security]>=2.0 ; python_version<'3.8'"_s << same("requests")
                                       << same("requests");
    QTest::newRow("comment") << u"Django==4.2 # LTS"_s << same("Django") << same("Django");
    QTest::newRow("direct reference") << u"mypkg @ file:///wheels/mypkg.whl"_s << same("mypkg") << same("mypkg");
    // A URL with no name and @ before it offers nothing to report, unlike the mypkg row above.
    QTest::newRow("bare url") << u"file:///wheels/x.whl"_s << none() << none();
    QTest::newRow("option") << u"-r other.txt"_s << none() << none();
    QTest::newRow("long option") << u"--index-url x"_s << none() << none();
    QTest::newRow("space version") << u"numpy 1.26"_s << same("numpy") << same("numpy");
    QTest::newRow("empty") << QString() << none() << none();
    QTest::newRow("comment line") << u"# hello"_s << none() << none();
    // The exclusion ignores case: Python, PIP and Setuptools are dropped although the spelling
    // differs from the usual lower case.
    QTest::newRow("Python excluded") << u"Python"_s << same("Python") << none();
    QTest::newRow("PIP excluded") << u"PIP"_s << same("PIP") << none();
    QTest::newRow("Setuptools excluded") << u"Setuptools>=68"_s << same("Setuptools") << none();
    // The filter compares the whole name, not a prefix, so python-dateutil survives.
    QTest::newRow("dateutil kept") << u"python-dateutil"_s << same("python-dateutil") << same("python-dateutil");
    // Names keep their case and underscores; nothing is normalised to a canonical package name.
    QTest::newRow("case kept") << u"Typing_Extensions"_s << same("Typing_Extensions") << same("Typing_Extensions");
}

void TestStructureReaders::requirementNames()
{
    QFETCH(QString, line);
    QFETCH(std::optional<QString>, name);
    QFETCH(std::optional<QString>, dependency);
    QCOMPARE(S::requirementName(line), name);
    QCOMPARE(S::dependencyName(line), dependency);
}

// Expected lists are compared element by element, so order and duplicates are part of what each
// row checks.
void TestStructureReaders::listReaders_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    const auto row = [](const char* name, const char* reader, const QString& text, const QStringList& expected) {
        QTest::newRow(name) << QString::fromUtf8(reader) << text << expected;
    };
    // Carriage return and line feed count as two separate breaks, which leaves an empty line
    // between a and b. The setup.cfg row with CRLF below follows from this.
    row("CRLF gives empty lines", "lines", u"a\r\nb"_s, {u"a"_s, QString(), u"b"_s});
    row("every line break", "lines", u"a\u000Bb\u000Cc\u0085d\u2028e\u2029f"_s,
        {u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s, u"f"_s});
    // Repeated strings are kept, while a string of blanks is left out.
    row("quoted strings", "quoted", u"[\"a\", \"a\", ' ']"_s, {u"a"_s, u"a"_s});
    // The whole inline table is skipped, so the quoted lint inside it does not appear as an entry.
    row("include-group dropped", "arrayEntries", u"[\"pytest\", { include-group = \"lint\" }, 'ruff']"_s,
        {u"pytest"_s, u"ruff"_s});
    // Keys come from the outer table alone: version belongs to the nested table and must not be
    // listed.
    row("inline table keys", "inlineKeys", u"{ numpy = \"*\", \"scikit-learn\" = { version = \"*\" } }"_s,
        {u"numpy"_s, u"scikit-learn"_s});
    row("array has no keys", "inlineKeys", u"[\"a\", \"b\"]"_s, {});

    // pyproject.toml
    row("one-line array", "project", u"[project]\ndependencies = [\"requests>=2\", 'numpy']"_s,
        {u"requests>=2"_s, u"numpy"_s});
    row("multi-line array", "project", u"[project]\ndependencies = [\n  \"a\",\n  \"b>1\",\n]\n"_s, {u"a"_s, u"b>1"_s});
    // Without the closing bracket even the entry already seen, a, is discarded; a half-written
    // array gives an empty list, not a partial one.
    row("open array gives nothing", "project", u"[project]\ndependencies = [\n  \"a\",\n"_s, {});
    // A dependency's list of constraint tables gives no key of its own lines.
    row("poetry constraint list", "poetry",
        u"[tool.poetry.dependencies]\nnumpy = [\n  { version = \"<2\", python = \"<3.9\" },\n]\nattrs = \"*\"\n"_s,
        {u"numpy"_s, u"attrs"_s});
    row("poetry group constraint list", "groupDeps",
        u"[tool.poetry.group.dev.dependencies]\ntox = [\n  {version = \"<4\"},\n]\nmypy = \"*\"\n"_s,
        {u"tox"_s, u"mypy"_s});
    row("empty array", "project", u"[project]\ndependencies = []"_s, {});
    row("other table ignored", "project", u"[tool.other]\ndependencies = [\"x\"]"_s, {});
    // The first dependencies key holds a plain string and is passed over. The next one holds an
    // array and ends the search, so b is never read.
    row("first array key wins", "project", u"[project]\ndependencies = \"x\"\ndependencies = [\"a\"]\ndependencies = [\"b\"]"_s,
        {u"a"_s});
    // The bracket in "a]b" must not end the array on its first line, or c on the following line
    // would be lost.
    row("bracket inside string", "project", u"[project]\ndependencies = [\"a]b\",\n \"c\"]"_s, {u"a]b"_s, u"c"_s});
    row("commented string in array counts", "project", u"[project]\ndependencies = [\n \"a\", # \"b\"\n]"_s,
        {u"a"_s, u"b"_s});
    // python is the interpreter constraint, not a package, and is filtered out. The keys version
    // and extras sit inside an inline table and do not count either.
    row("poetry keys", "poetry",
        u"[tool.poetry.dependencies]\npython = \"^3.11\"\nDjango = \"^5.0\"\nrequests = { version = \"^2\", extras = [\"socks\"] }"_s,
        {u"Django"_s, u"requests"_s});
    // Results are joined in a fixed order: the project array, then the poetry keys, then the pixi
    // keys. requests>=2 and requests both stay, because entries differing in text are not merged
    // by package name.
    row("array first then poetry", "declared",
        u"[project]\ndependencies = [\"requests>=2\"]\n[tool.poetry.dependencies]\nrequests = \"*\"\n[tool.pixi.dependencies]\nrich = \"*\""_s,
        {u"requests>=2"_s, u"requests"_s, u"rich"_s});
    row("optional group names", "groupNames", u"[project.optional-dependencies]\ntest = [\"pytest>=8\", \"coverage\"]"_s,
        {u"test"_s});
    row("optional group deps", "groupDeps", u"[project.optional-dependencies]\ntest = [\"pytest>=8\", \"coverage\"]"_s,
        {u"pytest>=8"_s, u"coverage"_s});
    row("multi-line group names", "groupNames",
        u"[project.optional-dependencies]\ntest = [\n  \"pytest>=8\",\n  \"coverage==7\",\n]\n"_s, {u"test"_s});
    row("multi-line group deps", "groupDeps",
        u"[project.optional-dependencies]\ntest = [\n  \"pytest>=8\",\n  \"coverage==7\",\n]\n"_s,
        {u"pytest>=8"_s, u"coverage==7"_s});
    row("include-group names", "groupNames", u"[dependency-groups]\ndev = [{ include-group = \"test\" }, \"ruff\"]"_s,
        {u"dev"_s});
    row("include-group deps", "groupDeps", u"[dependency-groups]\ndev = [{ include-group = \"test\" }, \"ruff\"]"_s,
        {u"ruff"_s});
    // A group is named by the part between group and dependencies, so docs comes from its header.
    // The older dev-dependencies table is reported as dev, and a header with no name in between
    // adds nothing.
    row("poetry groups", "groupNames",
        u"[tool.poetry.group.docs.dependencies]\nmkdocs = \"^1.5\"\n[tool.poetry.dev-dependencies]\npytest = \"^8\"\n[tool.poetry.group.dependencies]\n"_s,
        {u"docs"_s, u"dev"_s});
    row("poetry group deps", "groupDeps",
        u"[tool.poetry.group.docs.dependencies]\nmkdocs = \"^1.5\"\n[tool.poetry.dev-dependencies]\npytest = \"^8\""_s,
        {u"mkdocs"_s, u"pytest"_s});
    row("pdm dev", "groupDeps", u"[tool.pdm.dev-dependencies]\nlint = [\"ruff\"]"_s, {u"ruff"_s});
    // The array of test never closes, so the following header is swallowed as part of it and dev
    // is not reported. The name test was known before the array began and is kept.
    row("open group array hides the rest", "groupNames",
        u"[project.optional-dependencies]\ntest = [\n\"x\"\n[tool.poetry.dev-dependencies]\n"_s, {u"test"_s});

    // pixi
    row("pixi tables", "pixi",
        u"[dependencies]\npython = \">=3.11\"\nnumpy = \">=1.26\"\n[pypi-dependencies]\nrequests = \"*\""_s,
        {u"numpy"_s, u"requests"_s});
    row("pixi target table", "pixi", u"[target.linux-64.dependencies]\ncuda-toolkit = \"*\""_s, {u"cuda-toolkit"_s});
    row("pixi target inline", "pixi", u"[target.linux-64]\ndependencies = { libgl = \"*\" }"_s, {u"libgl"_s});
    // A target table counts when it ends in a dependency table; activation under the same target
    // is no source of packages.
    row("pixi activation", "pixi", u"[target.linux-64.activation]\nscripts = \"x\""_s, {});
    // The name filter applies to inline tables as well: pip is dropped and polars stays.
    row("pixi workspace inline", "pixi", u"[workspace]\npypi-dependencies = { polars = \"*\", pip = \"*\" }"_s,
        {u"polars"_s});
    row("pixi prefixed", "pixiPrefixed", u"[tool.pixi.dependencies]\nrich = \"*\""_s, {u"rich"_s});
    row("pixi prefix needed", "pixi", u"[tool.pixi.dependencies]\nrich = \"*\""_s, {});
    row("pixi no prefix in pixi.toml", "pixiPrefixed", u"[dependencies]\nrich = \"*\""_s, {});
    row("feature name", "pixiFeatures", u"[feature.test.dependencies]\npytest = \"*\""_s, {u"test"_s});
    row("feature deps", "pixiFeatureDeps", u"[feature.test.dependencies]\npytest = \"*\""_s, {u"pytest"_s});
    // Feature tables are kept apart from the main dependencies; the same text yields pytest
    // through pixiFeatureDeps.
    row("feature not own", "pixi", u"[feature.test.dependencies]\npytest = \"*\""_s, {});
    row("feature target name", "pixiFeatures", u"[feature.test.target.osx-arm64.pypi-dependencies]\npytest-xdist = \"*\""_s,
        {u"test"_s});
    row("feature target deps", "pixiFeatureDeps",
        u"[feature.test.target.osx-arm64.pypi-dependencies]\npytest-xdist = \"*\""_s, {u"pytest-xdist"_s});
    row("feature inline name", "pixiFeatures", u"[feature.docs]\ndependencies = { mkdocs = \"*\" }"_s, {u"docs"_s});
    row("feature inline deps", "pixiFeatureDeps", u"[feature.docs]\ndependencies = { mkdocs = \"*\" }"_s, {u"mkdocs"_s});
    // A feature is listed for having a dependency table, not for being mentioned; channels alone
    // is not enough.
    row("feature without deps", "pixiFeatures", u"[feature.docs]\nchannels = [\"x\"]"_s, {});
    row("feature target inline", "pixiFeatureDeps", u"[feature.lint.target.win-64]\npypi-dependencies = { ruff = \"*\" }"_s,
        {u"ruff"_s});
    // The dependency table may be empty: its header alone makes the feature count, while the
    // matching list of packages would have no entries.
    row("empty feature table", "pixiFeatures", u"[feature.empty.dependencies]\n"_s, {u"empty"_s});
    // Neither header has a feature name in its place, so dependencies and target must not be
    // mistaken for names.
    row("bare feature.dependencies", "pixiFeatures", u"[feature.dependencies]\na = \"*\"\n[feature.target.linux-64]\n"_s, {});
    row("bare feature.dependencies deps", "pixiFeatureDeps",
        u"[feature.dependencies]\na = \"*\"\n[feature.target.linux-64]\ndependencies = { b = \"*\" }"_s, {});
    // An inline table is read from the key's own line. Here that line holds just the opening
    // brace, so the result is empty and the inner line a is not picked up as a key.
    row("multi-line inline", "pixi", u"[workspace]\ndependencies = {\n  a = \"*\"\n}"_s, {});

    // setup.cfg
    row("cfg continuation", "cfgInstall",
        u"[options]\ninstall_requires =\n    requests>=2\n    # a comment\n    numpy==1.26\npython_requires = >=3.9\n"_s,
        {u"requests>=2"_s, u"numpy==1.26"_s});
    // A value on the key's line comes first, followed by the indented lines below it.
    row("cfg inline and continuation", "cfgInstall", u"[options]\ninstall_requires = click\n    rich\n"_s,
        {u"click"_s, u"rich"_s});
    // An empty line closes the continuation, so the indented b after it belongs to nothing.
    row("cfg blank line ends", "cfgInstall", u"[options]\ninstall_requires = a\n\n    b\n"_s, {u"a"_s});
    // Because CRLF splits into two breaks, an empty line follows a, and it ends the continuation
    // before b just as in the row above.
    row("cfg CRLF keeps only inline value", "cfgInstall", u"[options]\r\ninstall_requires = a\r\n    b\r\n"_s, {u"a"_s});
    row("cfg metadata ignored", "cfgInstall", u"[metadata]\ninstall_requires = a\n"_s, {});
    // The unindented comment names no extra and also ends the value of docs, so black is attached
    // to neither. An indented comment, as in the install_requires row, is skipped without ending
    // the list.
    row("cfg extras names", "cfgExtraNames",
        u"[options.extras_require]\ntest =\n    pytest>=8\ndocs = sphinx\n# lint = ruff\n    black\n"_s,
        {u"test"_s, u"docs"_s});
    row("cfg extras deps", "cfgExtraDeps",
        u"[options.extras_require]\ntest =\n    pytest>=8\ndocs = sphinx\n# lint = ruff\n    black\n"_s,
        {u"pytest>=8"_s, u"sphinx"_s});
    // The script name is the text left of the equals sign. b = c continues the key other, so it is
    // not a console script.
    row("cfg console scripts", "cfgScripts",
        u"[options.entry_points]\nconsole_scripts =\n    tool = pkg:main\nother = x\n    b = c\n"_s, {u"tool"_s});

    // setup.py
    row("setup.py list", "pyInstall", u"setup(install_requires=[\"requests>=2\", 'click'])"_s,
        {u"requests>=2"_s, u"click"_s});
    // The bracket in the trailing comment must not close the list, or b would be missed.
    row("setup.py multi-line", "pyInstall", u"setup(\n  install_requires=[\n    \"a\",  # not ] this\n    \"b\",\n  ],\n)"_s,
        {u"a"_s, u"b"_s});
    // A match on a line that starts with a hash is skipped and the search goes on to the next
    // match.
    row("setup.py commented first match", "pyInstall",
        u"# install_requires=[\"old\"]\ninstall_requires=[\"new\"]\n"_s, {u"new"_s});
    // The keyword must begin at a name boundary; finding it at the end of my_install_requires is
    // no match.
    row("setup.py name boundary", "pyInstall", u"my_install_requires = [\"x\"]\n"_s, {});
    // Two brackets open and one closes, so the first match never balances. The search stops there
    // with an empty result and does not fall back to the second assignment.
    row("setup.py unbalanced", "pyInstall", u"install_requires=[\"a\"\ninstall_requires=[\"b\"]"_s, {});
    // The values may be lists or tuples; the names are the keys of the mapping in source order.
    row("setup.py extras names", "pyExtraNames",
        u"extras_require={\"test\": [\"pytest\"], 'docs': (\"sphinx\", \"furo\")}"_s, {u"test"_s, u"docs"_s});
    row("setup.py extras deps", "pyExtraDeps",
        u"extras_require={\"test\": [\"pytest\"], 'docs': (\"sphinx\", \"furo\")}"_s,
        {u"pytest"_s, u"sphinx"_s, u"furo"_s});
    row("setup.py scripts", "pyScripts",
        u"setup(entry_points={\"console_scripts\": [\"a = pkg.cli:main\", \"b=pkg:run\"]})"_s, {u"a"_s, u"b"_s});

    // requirement files, Pipfile, conda
    row("requirements", "requirements",
        u"requests>=2.31 # client\nnumpy\nnumpy\n-r dev.txt\n--index-url x\n-e .\n\n"_s,
        {u"requests>=2.31"_s, u"numpy"_s, u"numpy"_s});
    // An editable line is named by its egg fragment, cut at the ampersand:
    // egg=mylib&subdirectory=pkg gives mylib. The third line has no egg and is left out.
    row("editable egg", "requirements",
        u"-e git+file:///src/lib.git#egg=mylib&subdirectory=pkg\n--editable git+file:///src/lib.git#egg=other\n-e git+file:///src/lib.git"_s,
        {u"mylib"_s, u"other"_s});
    // A hash starts a comment when blank space precedes it; here it directly follows the version
    // and stays in the entry.
    row("hash without space", "requirements", u"pkg==1.0#not-a-comment"_s, {u"pkg==1.0#not-a-comment"_s});
    row("pipfile packages", "pipfile",
        u"[packages]\nrequests = \"*\"\n\"django-rest-framework\" = \">=3\"\n[dev-packages]\npytest = \"*\""_s,
        {u"requests"_s, u"django-rest-framework"_s});
    // Conda items lose channel and version, so conda-forge::numpy>=1.26 becomes numpy, whereas
    // items nested under pip keep their specifier, as in requests>=2. python, pip and the editable
    // line are dropped. scipy shows that the outer list resumes after the nested one, and prefix:
    // ends the block before late.
    row("conda", "conda",
        u"name: demo\nchannels:\n  - conda-forge\ndependencies:\n  - python=3.11\n  - conda-forge::numpy>=1.26\n"
        u"  - pandas 2.2.*\n  - pip\n  - pip:\n    - requests>=2\n    - rich  # console\n"
        u"    - -e git+file:///src/x.git#egg=xlib\n  - scipy\nprefix: /opt/env\n  - late\n"_s,
        {u"numpy"_s, u"pandas"_s, u"requests>=2"_s, u"rich"_s, u"scipy"_s});
    // Items may stand at the same indent as the dependencies key; a dash in the first column does
    // not end the block.
    row("conda flat items", "conda", u"dependencies:\n- numpy\n- scipy\n"_s, {u"numpy"_s, u"scipy"_s});
    row("conda second block ignored", "conda", u"dependencies:\n  - a\nname: x\ndependencies:\n  - b\n"_s, {u"a"_s});
}

void TestStructureReaders::listReaders()
{
    QFETCH(QString, reader);
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(readList(reader, text), expected);
}

void TestStructureReaders::buildBackendNames_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("name");
    QTest::newRow("setuptools") << u"setuptools.build_meta"_s << u"Setuptools"_s;
    QTest::newRow("hatchling") << u"hatchling.build"_s << u"Hatchling"_s;
    QTest::newRow("poetry") << u"poetry.core.masonry.api"_s << u"Poetry Core"_s;
    QTest::newRow("flit") << u"flit_core.buildapi"_s << u"Flit"_s;
    QTest::newRow("pdm") << u"pdm.backend"_s << u"PDM"_s;
    QTest::newRow("maturin") << u"maturin"_s << u"Maturin"_s;
    QTest::newRow("meson") << u"mesonpy"_s << u"Meson Python"_s;
    // A backend that is not recognised is shown by its raw value instead of an empty name.
    QTest::newRow("unknown kept") << u"scikit_build_core.build"_s << u"scikit_build_core.build"_s;
}

void TestStructureReaders::buildBackendNames()
{
    QFETCH(QString, value);
    QFETCH(QString, name);
    QCOMPARE(S::buildBackendDisplayName(value), name);
}

// A match needs exactly one non-empty part without dots between pylock. and .toml, in lower case.
// The plain pylock.toml therefore gives false here.
void TestStructureReaders::pylockNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("pylock");
    QTest::newRow("named") << u"pylock.dev.toml"_s << true;
    QTest::newRow("plain") << u"pylock.toml"_s << false;
    QTest::newRow("empty middle") << u"pylock..toml"_s << false;
    QTest::newRow("dotted middle") << u"pylock.a.b.toml"_s << false;
    QTest::newRow("capital") << u"Pylock.dev.toml"_s << false;
}

void TestStructureReaders::pylockNames()
{
    QFETCH(QString, name);
    QFETCH(bool, pylock);
    QCOMPARE(S::isPylockFileName(name), pylock);
}

// A caret raises the first part that is not zero: ^3.8.1 stops below 4.0, ^0.2.3 below 0.3.0 and
// ^0.0.3 below 0.0.4. A tilde raises the minor part if one is given, else the major: ~3.8.1 stops
// below 3.9.0 and ~3 below 4.0.
void TestStructureReaders::poetrySpecifiers_data()
{
    QTest::addColumn<QString>("constraint");
    QTest::addColumn<QString>("specifier");
    QTest::newRow("^3.8") << u"^3.8"_s << u">=3.8,<4.0"_s;
    QTest::newRow("^3") << u"^3"_s << u">=3,<4.0"_s;
    QTest::newRow("^3.8.1") << u"^3.8.1"_s << u">=3.8.1,<4.0"_s;
    QTest::newRow("^0.2.3") << u"^0.2.3"_s << u">=0.2.3,<0.3.0"_s;
    QTest::newRow("^0.0.3") << u"^0.0.3"_s << u">=0.0.3,<0.0.4"_s;
    // With no part above zero, the missing ones count as 0 and the last is raised, giving the
    // limit 0.0.1.
    QTest::newRow("^0") << u"^0"_s << u">=0,<0.0.1"_s;
    QTest::newRow("~3.8") << u"~3.8"_s << u">=3.8,<3.9.0"_s;
    QTest::newRow("~3") << u"~3"_s << u">=3,<4.0"_s;
    QTest::newRow("~3.8.1") << u"~3.8.1"_s << u">=3.8.1,<3.9.0"_s;
    // This is already a standard specifier and must not be taken for a tilde constraint with an
    // odd version.
    QTest::newRow("~=3.8") << u"~=3.8"_s << u"~=3.8"_s;
    QTest::newRow("trimmed") << u" >=3.8,<4 "_s << u">=3.8,<4"_s;
    QTest::newRow("^abc") << u"^abc"_s << u"^abc"_s;
    QTest::newRow("four parts") << u"^3.11.4.1"_s << u">=3.11.4,<4.0"_s;
    // The number is the largest signed 64-bit value, so the upper bound, one more, cannot be
    // formed. The constraint comes back unchanged instead of with a wrapped limit.
    QTest::newRow("overflow stays") << u"^9223372036854775807"_s << u"^9223372036854775807"_s;
    QTest::newRow("tilde overflow stays") << u"~1.9223372036854775807"_s << u"~1.9223372036854775807"_s;
}

void TestStructureReaders::poetrySpecifiers()
{
    QFETCH(QString, constraint);
    QFETCH(QString, specifier);
    QCOMPARE(S::pythonSpecifier(constraint), specifier);
}

void TestStructureReaders::pythonTextReaders_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<QString>>("value");
    const auto some = [](const QString& s) { return std::optional(s); };
    // The result includes the outer brackets, leaving the entries to be split by another reader.
    QTest::newRow("bracketed") << u"bracketed"_s << u"setup(install_requires=[\"a\", \"b>1\"])"_s
                               << some(u"[\"a\", \"b>1\"]"_s);
    QTest::newRow("bracket in string") << u"bracketed"_s << u"install_requires = [\"a]b\"]"_s << some(u"[\"a]b\"]"_s);
    QTest::newRow("escaped quote") << u"bracketed"_s << u"install_requires = [\"a\\\"]\"]"_s
                                   << some(u"[\"a\\\"]\"]"_s);
    // The match counts although it follows a hash, because the line begins with code. A commented
    // line is one whose first text is the hash.
    QTest::newRow("code before comment") << u"bracketed"_s << u"x = 1  # install_requires = [1]"_s << some(u"[1]"_s);
    QTest::newRow("python_requires") << u"assignment"_s << u"python_requires=\">=3.9\""_s << some(u">=3.9"_s);
    // A blank value is not an answer; the search continues to the next assignment.
    QTest::newRow("blank then value") << u"assignment"_s << u"python_requires = \"  \"\npython_requires = '>=3.8'"_s
                                      << some(u">=3.8"_s);
    QTest::newRow("root mapping") << u"mapping"_s << u"{\"\": \"src\"}"_s << some(u"src"_s);
    QTest::newRow("cfg package_dir continued") << u"cfgRoot"_s << u"[options]\npackage_dir =\n    = src\n"_s
                                               << some(u"src"_s);
    // The first equals sign ends the option name and the second separates an empty package name
    // from its directory, so the root is src.
    QTest::newRow("cfg package_dir one line") << u"cfgRoot"_s << u"[options]\npackage_dir = = src\n"_s << some(u"src"_s);
    // A mapping for a named package says nothing about the root directory, hence no value.
    QTest::newRow("cfg named package") << u"cfgRoot"_s << u"[options]\npackage_dir =\n    pkg = lib/pkg\n"_s
                                       << std::optional<QString>();
    QTest::newRow("pyproject package-dir table")
        << u"pyRoot"_s << u"[tool.setuptools.package-dir]\n\"\" = \"lib\"\n"_s << some(u"lib"_s);
}

void TestStructureReaders::pythonTextReaders()
{
    QFETCH(QString, reader);
    QFETCH(QString, text);
    QFETCH(std::optional<QString>, value);
    std::optional<QString> got;
    if (reader == u"bracketed"_s) {
        got = S::bracketedValue(u"install_requires"_s, text);
    } else if (reader == u"assignment"_s) {
        got = S::quotedAssignmentValue(u"python_requires"_s, text);
    } else if (reader == u"mapping"_s) {
        got = S::quotedMappingValue(QString(), text);
    } else if (reader == u"cfgRoot"_s) {
        got = S::packageDirRootFromSetupCfgText(text);
    } else {
        // Takes whatever reader name has no branch of its own, in practice pyRoot; a new name
        // needs a branch above.
        got = S::packageDirRootFromPyprojectText(text);
    }
    QCOMPARE(got, value);
}

void TestStructureReaders::versionHints_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<QString>>("version");
    const auto some = [](const QString& s) { return std::optional(s); };
    QTest::newRow("runtime.txt") << u"token"_s << u"python-3.10.12"_s << some(u"3.10.12"_s);
    // The token is not checked for being a version: the python- prefix is removed where present,
    // and other text passes through whole.
    QTest::newRow("env name") << u"token"_s << u"myproject-env"_s << some(u"myproject-env"_s);
    QTest::newRow("mise array") << u"mise"_s << u"[tools]\npython = [\"3.12\", \"3.11\"]"_s << some(u"3.12"_s);
    QTest::newRow("mise table") << u"mise"_s << u"[tools]\npython = { version = \"3.12\" }"_s << some(u"3.12"_s);
    QTest::newRow("mise bare") << u"mise"_s << u"[tools]\npython = 3.12"_s << some(u"3.12"_s);
    QTest::newRow("mise bare array") << u"mise"_s << u"[tools]\npython = [3.11, 3.10]"_s << some(u"3.11"_s);
    QTest::newRow("conda =") << u"conda"_s << u"- python=3.11"_s << some(u"3.11"_s);
    // For a range the first number, 3.10, is the hint; the upper limit is ignored.
    QTest::newRow("conda range") << u"conda"_s << u"  - python >=3.10,<3.13"_s << some(u"3.10"_s);
    QTest::newRow("conda space") << u"conda"_s << u"- python 3.9.18"_s << some(u"3.9.18"_s);
    QTest::newRow("conda bare") << u"conda"_s << u"- python"_s << std::optional<QString>();
    // The package name must end after python, so pythonnet does not supply a version.
    QTest::newRow("conda pythonnet") << u"conda"_s << u"- pythonnet=3.0"_s << std::optional<QString>();
    // The minor number is too large for a 64-bit integer. That line is passed over and the next
    // python item supplies 3.12.
    QTest::newRow("conda overflowing number") << u"conda"_s << u"- python=1999999999999999999999\n- python=3.12"_s
                                              << some(u"3.12"_s);
}

void TestStructureReaders::versionHints()
{
    QFETCH(QString, reader);
    QFETCH(QString, text);
    QFETCH(std::optional<QString>, version);
    if (reader == u"token"_s) {
        QCOMPARE(S::versionToken(text), version);
    } else if (reader == u"mise"_s) {
        QCOMPARE(S::miseToolsPythonVersion(text), version);
    } else {
        QCOMPARE(S::condaPythonVersion(text), version);
    }
}

void TestStructureReaders::gitHeads_data()
{
    QTest::addColumn<QString>("head");
    QTest::addColumn<std::optional<QString>>("branch");
    QTest::newRow("main") << u"ref: refs/heads/main\n"_s << std::optional(u"main"_s);
    // The text after refs/heads/ is taken whole; cutting at the last slash would give just login.
    QTest::newRow("slashes") << u"ref: refs/heads/feature/login\n"_s << std::optional(u"feature/login"_s);
    // A bare 40-digit commit hash means no branch is checked out; the label uses its first seven
    // digits. The short row shows that not just any text is taken for a hash.
    QTest::newRow("detached") << u"3f2a9c1d0e9b8a7f6e5d4c3b2a1f0e9d8c7b6a5f\n"_s << std::optional(u"Detached 3f2a9c1"_s);
    QTest::newRow("tag") << u"ref: refs/tags/release-1\n"_s << std::optional<QString>();
    QTest::newRow("short") << u"abc\n"_s << std::optional<QString>();
}

void TestStructureReaders::gitHeads()
{
    QFETCH(QString, head);
    QFETCH(std::optional<QString>, branch);
    QCOMPARE(S::gitBranchNameFromHead(head), branch);
}

void TestStructureReaders::longCommentedLineStaysLinear()
{
    // One 4 MiB line of commented keyword matches: each match asks whether
    // its line is a comment; the answer must not walk the line every time.
    QString text = u"# "_s;
    // The bracket is left open on purpose of the input shape: 19 characters per piece give about
    // 220,000 matches on one line. Walking back to the line start for each would cost hundreds of
    // billions of steps.
    const QString piece = u"install_requires=[ "_s;
    while (text.size() < 4 * 1024 * 1024) {
        text += piece;
    }
    // Started after the text is built, so the time measured is that of the reader alone.
    QElapsedTimer timer;
    timer.start();
    // The single leading hash comments out every match, so the right answer is an empty list and
    // no match can end the search early.
    QCOMPARE(S::installRequiresFromSetupPyText(text), QStringList());
    // elapsed() is in milliseconds. The limit goes through CorvelTest::scaled rather than being
    // compared directly, and a failure prints the time taken.
    QVERIFY2(timer.elapsed() < CorvelTest::scaled(5000), qPrintable(QString::number(timer.elapsed())));
}

CORVEL_TEST_CLASS(TestStructureReaders)

#include "tst_structure_readers.moc"
