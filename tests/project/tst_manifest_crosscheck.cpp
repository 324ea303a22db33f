// The manifest line readers against full TOML and YAML parsers: on
// well-formed, real-world-shaped manifests the readers must give what the
// parsed document holds.
#include "CorvelTest.h"

#include "CorvelProjectStructure.h"

#include <QTest>

#include <toml++/toml.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <string>

using namespace Qt::StringLiterals;
using S = CorvelProjectStructure;

class TestManifestCrossCheck : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pyprojectAgainstParser_data();
    void pyprojectAgainstParser();
    void pixiAgainstParser_data();
    void pixiAgainstParser();
    void pipfileAgainstParser();
    void condaAgainstParser_data();
    void condaAgainstParser();
};

namespace {

QString qs(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QStringList sortedUnique(QStringList list)
{
    for (QString& item : list) {
        item = item.trimmed();
    }
    list.removeAll(QString());
    list.sort();
    list.removeDuplicates();
    return list;
}

bool excluded(const QString& name)
{
    QString normalized = name.toLower();
    normalized.replace(u'_', u'-');
    normalized.replace(u'.', u'-');
    return normalized == u"python"_s || normalized == u"pip"_s || normalized == u"setuptools"_s ||
           normalized == u"wheel"_s;
}

toml::table parseToml(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    try {
        return toml::parse(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
    } catch (const toml::parse_error& error) {
        qFatal("fixture is not valid TOML: %s", error.what());
    }
}

QStringList tableKeys(const toml::table* table)
{
    QStringList keys;
    if (table) {
        for (const auto& [key, value] : *table) {
            keys.append(qs(key.str()));
        }
    }
    return keys;
}

// The strings of an array, in order; inline tables (include-group) left out.
QStringList arrayStrings(const toml::array* array)
{
    QStringList result;
    if (array) {
        for (const toml::node& item : *array) {
            if (const auto* text = item.as_string()) {
                result.append(qs(text->get()).trimmed());
            }
        }
    }
    return result;
}

QStringList dependencyKeys(const toml::table* table)
{
    QStringList names;
    for (const QString& key : tableKeys(table)) {
        if (!excluded(key)) {
            names.append(key);
        }
    }
    return names;
}

// --- What the parsed pyproject.toml holds ------------------------------------

QStringList parsedProjectDependencies(const toml::table& root)
{
    return arrayStrings(root["project"]["dependencies"].as_array());
}

QStringList parsedPoetryDependencies(const toml::table& root)
{
    QStringList names;
    for (const QString& key : tableKeys(root["tool"]["poetry"]["dependencies"].as_table())) {
        if (key.toLower() != u"python"_s) {
            names.append(key);
        }
    }
    return names;
}

const toml::table* poetryGroups(const toml::table& root)
{
    return root["tool"]["poetry"]["group"].as_table();
}

QList<const toml::table*> arrayGroupTables(const toml::table& root)
{
    return {root["project"]["optional-dependencies"].as_table(), root["dependency-groups"].as_table(),
            root["tool"]["pdm"]["dev-dependencies"].as_table()};
}

QStringList parsedGroupNames(const toml::table& root)
{
    QStringList names;
    for (const toml::table* table : arrayGroupTables(root)) {
        names += tableKeys(table);
    }
    if (root["tool"]["poetry"]["dev-dependencies"].as_table()) {
        names.append(u"dev"_s);
    }
    if (const toml::table* groups = poetryGroups(root)) {
        for (const auto& [name, group] : *groups) {
            if (group.as_table() && (*group.as_table())["dependencies"].as_table()) {
                names.append(qs(name.str()));
            }
        }
    }
    return names;
}

QStringList parsedGroupDependencies(const toml::table& root)
{
    QStringList entries;
    for (const toml::table* table : arrayGroupTables(root)) {
        if (!table) {
            continue;
        }
        for (const auto& [name, value] : *table) {
            entries += arrayStrings(value.as_array());
        }
    }
    entries += tableKeys(root["tool"]["poetry"]["dev-dependencies"].as_table());
    if (const toml::table* groups = poetryGroups(root)) {
        for (const auto& [name, group] : *groups) {
            if (group.as_table()) {
                entries += tableKeys((*group.as_table())["dependencies"].as_table());
            }
        }
    }
    return entries;
}

// --- What the parsed pixi manifest holds ----------------------------------------

const toml::table* pixiBase(const toml::table& root, bool inPyproject)
{
    return inPyproject ? root["tool"]["pixi"].as_table() : &root;
}

QStringList dependencyTableKeys(const toml::table& table)
{
    return dependencyKeys(table["dependencies"].as_table()) + dependencyKeys(table["pypi-dependencies"].as_table());
}

bool hasDependencyTable(const toml::table& table)
{
    return table["dependencies"].as_table() || table["pypi-dependencies"].as_table();
}

QStringList targetDependencyKeys(const toml::table& table)
{
    QStringList names;
    if (const toml::table* targets = table["target"].as_table()) {
        for (const auto& [platform, target] : *targets) {
            if (target.as_table()) {
                names += dependencyTableKeys(*target.as_table());
            }
        }
    }
    return names;
}

QStringList parsedPixiDependencies(const toml::table& root, bool inPyproject)
{
    const toml::table* base = pixiBase(root, inPyproject);
    if (!base) {
        return {};
    }
    return dependencyTableKeys(*base) + targetDependencyKeys(*base);
}

QStringList parsedPixiFeatureNames(const toml::table& root, bool inPyproject)
{
    QStringList names;
    const toml::table* base = pixiBase(root, inPyproject);
    const toml::table* features = base ? (*base)["feature"].as_table() : nullptr;
    if (!features) {
        return names;
    }
    for (const auto& [name, feature] : *features) {
        const toml::table* table = feature.as_table();
        if (!table) {
            continue;
        }
        bool any = hasDependencyTable(*table);
        if (const toml::table* targets = (*table)["target"].as_table()) {
            for (const auto& [platform, target] : *targets) {
                any = any || (target.as_table() && hasDependencyTable(*target.as_table()));
            }
        }
        if (any) {
            names.append(qs(name.str()));
        }
    }
    return names;
}

QStringList parsedPixiFeatureDependencies(const toml::table& root, bool inPyproject)
{
    QStringList names;
    const toml::table* base = pixiBase(root, inPyproject);
    const toml::table* features = base ? (*base)["feature"].as_table() : nullptr;
    if (!features) {
        return names;
    }
    for (const auto& [name, feature] : *features) {
        if (const toml::table* table = feature.as_table()) {
            names += dependencyTableKeys(*table) + targetDependencyKeys(*table);
        }
    }
    return names;
}

// --- What the parsed environment.yml holds ---------------------------------------

// A conda dependency's package name: the channel prefix cut, then the name up
// to its version or build part.
QString condaPackageName(QString dependency)
{
    if (const qsizetype channel = dependency.lastIndexOf(u"::"_s); channel >= 0) {
        dependency = dependency.mid(channel + 2);
    }
    qsizetype end = 0;
    while (end < dependency.size() && !QStringLiteral("<>=!~[ ").contains(dependency.at(end))) {
        ++end;
    }
    return dependency.left(end).trimmed();
}

QStringList parsedCondaDependencies(const QString& text)
{
    QStringList result;
    const YAML::Node document = YAML::Load(text.toStdString());
    const YAML::Node dependencies = document["dependencies"];
    for (const YAML::Node& item : dependencies) {
        if (item.IsScalar()) {
            const QString name = condaPackageName(qs(item.as<std::string>()));
            if (!name.isEmpty() && !excluded(name)) {
                result.append(name);
            }
        } else if (item.IsMap() && item["pip"]) {
            for (const YAML::Node& pip : item["pip"]) {
                const QString entry = qs(pip.as<std::string>()).trimmed();
                if (entry.startsWith(u"-e "_s)) {
                    if (const qsizetype egg = entry.indexOf(u"#egg="_s); egg >= 0) {
                        result.append(entry.mid(egg + 5));
                    }
                } else if (!entry.startsWith(u'-')) {
                    result.append(entry);
                }
            }
        }
    }
    return result;
}

// --- Fixtures -----------------------------------------------------------------------

const QString hatchProject = uR"toml([build-system]
requires = ["hatchling>=1.18"]
build-backend = "hatchling.build"

[project]
name = "weather-service"
dynamic = ["version"]
description = "Forecast API"
readme = "README.md"
requires-python = ">=3.9"
license = { text = "MIT" }
authors = [{ name = "A. Developer", email = "dev@example.org" }]
keywords = ["weather", "api"]
classifiers = [
  "Programming Language :: Python :: 3",
  "Framework :: FastAPI",
]
dependencies = [
  "fastapi>=0.110",
  "uvicorn[standard]>=0.29",
  "pydantic>=2,<3",
  "httpx",
  "importlib-metadata>=4; python_version < '3.10'",
  'tomli>=2.0.1; python_version < "3.11"',
  "sqlalchemy[asyncio] @ https://example.org/sqlalchemy-2.0.tar.gz",
]

[project.optional-dependencies]
docs = ["mkdocs>=1.5", "mkdocs-material"]
test = [
    "pytest>=8",
    "pytest-asyncio",  # async fixtures
    "coverage[toml]",
]

[project.scripts]
weather = "weather.cli:main"

[[tool.hatch.envs.test.matrix]]
python = ["3.9", "3.12"]

[tool.hatch.version]
path = "src/weather/__about__.py"

[tool.ruff]
line-length = 100
select = ["E", "F", "I"]
)toml"_s;

const QString poetryProject = uR"toml([tool.poetry]
name = "ledger"
version = "1.4.0"
description = ""
authors = ["Someone <someone@example.org>"]
packages = [{ include = "ledger", from = "src" }]

# Ahead of the dependency tables: the line readers let "[[...]]" end no
# section, so its keys would join the table before it.
[[tool.poetry.source]]
name = "internal"
url = "https://pypi.example.org/simple"
priority = "supplemental"

[tool.poetry.dependencies]
python = "^3.10"
requests = "^2.31"
"ruamel.yaml" = ">=0.17"
Django = { version = "^5.0", extras = ["argon2"] }
numpy = [
    { version = "<1.25", python = "<3.9" },
    { version = "^1.26", python = ">=3.9" },
]
click = { git = "https://github.com/example/click.git", branch = "main" }

[tool.poetry.group.dev.dependencies]
black = "^24.1"
tox = [
    { version = "<4", python = "<3.8" },
    { version = ">=4", python = ">=3.8" },
]
mypy = "*"

[tool.poetry.group.docs]
optional = true

[tool.poetry.group.docs.dependencies]
sphinx = "^7"


[tool.poetry.scripts]
ledger = "ledger.main:run"

[build-system]
requires = ["poetry-core"]
build-backend = "poetry.core.masonry.api"
)toml"_s;

const QString legacyPoetryProject = uR"toml([tool.poetry]
name = "old-tool"
version = "0.1.0"

[tool.poetry.dependencies]
Python = ">=3.8,<4.0"
attrs = "*"

[tool.poetry.dev-dependencies]
pytest = "^7"
flake8 = "*"
)toml"_s;

const QString uvProject = u"[project]\r\n"
                          "name = \"svc\"\r\n"
                          "version = \"0.1.0\"\r\n"
                          "requires-python = \">=3.12\"\r\n"
                          "dependencies = [\"rich>=13\", \"typer\"]\r\n"
                          "\r\n"
                          "[dependency-groups]\r\n"
                          "lint = [\"ruff>=0.4\"]\r\n"
                          "test = [\r\n"
                          "  \"pytest>=8\",\r\n"
                          "  { include-group = \"lint\" },\r\n"
                          "  \"hypothesis\",\r\n"
                          "]\r\n"
                          "dev = [{ include-group = \"test\" }, \"ipython\"]\r\n"
                          "\r\n"
                          "[tool.uv]\r\n"
                          "package = false\r\n"
                          "\r\n"
                          "[[tool.uv.index]]\r\n"
                          "name = \"pytorch\"\r\n"
                          "url = \"https://download.example.org/whl/cpu\"\r\n"
                          "\r\n"
                          "[tool.uv.sources]\r\n"
                          "typer = { git = \"https://github.com/example/typer\" }\r\n"_s;

const QString pdmProject = uR"toml([project]
name = "crawler"
requires-python = ">=3.8"
dependencies = ["scrapy>=2.11", "lxml"]

[tool.pdm]
distribution = true

[tool.pdm.dev-dependencies]
test = ["pytest", "pytest-cov"]
lint = [
    "ruff",
]

[build-system]
requires = ["pdm-backend"]
build-backend = "pdm.backend"
)toml"_s;

const QString pixiInPyproject = uR"toml([project]
name = "geo"
requires-python = ">=3.11"
dependencies = ["shapely"]

[tool.pixi.project]
channels = ["conda-forge"]
platforms = ["linux-64", "osx-arm64", "win-64"]

[tool.pixi.dependencies]
python = "3.11.*"
gdal = ">=3.8"
proj = "*"

[tool.pixi.pypi-dependencies]
geo = { path = ".", editable = true }

[tool.pixi.target.linux-64.dependencies]
libgl = "*"

[tool.pixi.feature.test.dependencies]
pytest = "*"

[tool.pixi.environments]
default = { solve-group = "default" }
test = { features = ["test"], solve-group = "default" }

[tool.pixi.tasks]
test = "pytest"
)toml"_s;

const QString pixiWorkspace = uR"toml([workspace]
name = "robotics"
channels = ["conda-forge", "robostack-staging"]
platforms = ["linux-64", "osx-arm64"]

[tasks]
build = { cmd = "colcon build", depends-on = ["setup"] }
setup = "python scripts/setup.py"

[dependencies]
python = ">=3.11,<3.13"
numpy = ">=1.26"
"ros-humble-desktop" = "*"
opencv = { version = ">=4.9", channel = "conda-forge" }

[pypi-dependencies]
rerun-sdk = ">=0.15"
my_tool = { path = "./tools/my_tool", editable = true }

[target.osx-arm64.dependencies]
libcxx = "*"

[target.linux-64.pypi-dependencies]
nvidia-ml-py = "*"

[feature.cuda]
channels = ["nvidia"]
system-requirements = { cuda = "12" }

[feature.cuda.dependencies]
cuda-toolkit = "12.*"
cudnn = "*"

[feature.cuda.target.linux-64.dependencies]
nccl = "*"

[feature.docs.pypi-dependencies]
mkdocs = "*"
"mkdocs-material" = ">=9"

[feature.lint.target.linux-64.pypi-dependencies]
ruff = "*"

[environments]
cuda = ["cuda"]
docs = { features = ["docs"], no-default-feature = true }
)toml"_s;

const QString pipfile = uR"toml([[source]]
url = "https://pypi.org/simple"
verify_ssl = true
name = "pypi"

[packages]
flask = "*"
"flask-sqlalchemy" = ">=3.1"
gunicorn = {version = "*", markers = "sys_platform != 'win32'"}
requests = {extras = ["socks"], version = "*"}

[dev-packages]
pytest = "*"

[requires]
python_version = "3.11"
)toml"_s;

// The line reader cuts every line at "#", so an editable "#egg=" entry loses
// its name where YAML keeps it; that case is in the readers' own tables.
const QString condaData = uR"yaml(name: analysis
channels:
  - conda-forge
  - defaults
dependencies:
  - python=3.11
  - numpy>=1.26
  - pandas  # dataframes
  - conda-forge::scikit-learn=1.4
  - "matplotlib-base"
  - pip
  - pip:
      - requests>=2.31
      - -e ./tools/local
      - --extra-index-url https://pypi.example.org/simple
      - rich
variables:
  MPLBACKEND: Agg
)yaml"_s;

const QString condaFlat = u"name: ml\r\n"
                          "dependencies:\r\n"
                          "- pytorch::pytorch >=2.1\r\n"
                          "- torchvision\r\n"
                          "- setuptools\r\n"
                          "- pip:\r\n"
                          "  - transformers==4.40.0\r\n"
                          "  - datasets\r\n"
                          "prefix: /opt/conda/envs/ml\r\n"_s;

}  // namespace


void TestManifestCrossCheck::pyprojectAgainstParser_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("hatch with optional dependencies") << hatchProject;
    QTest::newRow("poetry with groups and sources") << poetryProject;
    QTest::newRow("poetry dev-dependencies") << legacyPoetryProject;
    QTest::newRow("uv dependency groups, CRLF") << uvProject;
    QTest::newRow("pdm dev-dependencies") << pdmProject;
    QTest::newRow("pixi inside pyproject") << pixiInPyproject;
}

void TestManifestCrossCheck::pyprojectAgainstParser()
{
    QFETCH(QString, text);
    const toml::table root = parseToml(text);

    // Array entries keep their order; key-derived lists are compared as sets
    // (the parser's tables are sorted by key).
    QCOMPARE(S::projectDependenciesFromPyprojectText(text), parsedProjectDependencies(root));
    QCOMPARE(sortedUnique(S::poetryDependencyNamesFromPyprojectText(text)), sortedUnique(parsedPoetryDependencies(root)));
    QCOMPARE(sortedUnique(S::dependencyGroupNamesFromPyprojectText(text)), sortedUnique(parsedGroupNames(root)));
    QCOMPARE(sortedUnique(S::dependencyGroupDependenciesFromPyprojectText(text)),
             sortedUnique(parsedGroupDependencies(root)));
    QCOMPARE(sortedUnique(S::pixiDependencies(text, u"tool.pixi"_s)), sortedUnique(parsedPixiDependencies(root, true)));
    QCOMPARE(sortedUnique(S::declaredDependenciesFromPyprojectText(text)),
             sortedUnique(parsedProjectDependencies(root) + parsedPoetryDependencies(root) +
                          parsedPixiDependencies(root, true)));

    const auto backend = root["build-system"]["build-backend"].value<std::string>();
    QCOMPARE(S::tomlStringValue(u"build-backend"_s, u"build-system"_s, text),
             backend ? std::optional(qs(*backend)) : std::nullopt);
    const auto requiresPython = root["project"]["requires-python"].value<std::string>();
    QCOMPARE(S::tomlStringValue(u"requires-python"_s, u"project"_s, text),
             requiresPython ? std::optional(qs(*requiresPython)) : std::nullopt);
}

void TestManifestCrossCheck::pixiAgainstParser_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("inPyproject");
    QTest::newRow("pixi.toml workspace, targets, features") << pixiWorkspace << false;
    QTest::newRow("tool.pixi in pyproject.toml") << pixiInPyproject << true;
}

void TestManifestCrossCheck::pixiAgainstParser()
{
    QFETCH(QString, text);
    QFETCH(bool, inPyproject);
    const toml::table root = parseToml(text);
    const std::optional<QString> prefix = inPyproject ? std::optional(u"tool.pixi"_s) : std::nullopt;

    const QStringList dependencies = parsedPixiDependencies(root, inPyproject);
    QVERIFY(!dependencies.isEmpty());
    QCOMPARE(sortedUnique(S::pixiDependencies(text, prefix)), sortedUnique(dependencies));
    QCOMPARE(sortedUnique(S::pixiFeatureNames(text, prefix)), sortedUnique(parsedPixiFeatureNames(root, inPyproject)));
    QCOMPARE(sortedUnique(S::pixiFeatureDependencies(text, prefix)),
             sortedUnique(parsedPixiFeatureDependencies(root, inPyproject)));
}

void TestManifestCrossCheck::pipfileAgainstParser()
{
    const toml::table root = parseToml(pipfile);
    QCOMPARE(sortedUnique(S::tableKeys(u"packages"_s, pipfile)), sortedUnique(tableKeys(root["packages"].as_table())));
    QCOMPARE(sortedUnique(S::tableKeys(u"dev-packages"_s, pipfile)),
             sortedUnique(tableKeys(root["dev-packages"].as_table())));
    QCOMPARE(S::tomlStringValue(u"python_version"_s, u"requires"_s, pipfile), std::optional(u"3.11"_s));
}

void TestManifestCrossCheck::condaAgainstParser_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("channels, pip section, comments") << condaData;
    QTest::newRow("flat list, CRLF, prefix after") << condaFlat;
}

void TestManifestCrossCheck::condaAgainstParser()
{
    QFETCH(QString, text);
    const QStringList parsed = parsedCondaDependencies(text);
    QVERIFY(!parsed.isEmpty());
    QCOMPARE(S::condaDependencies(text), parsed);
}

CORVEL_TEST_CLASS(TestManifestCrossCheck)

#include "tst_manifest_crosscheck.moc"
