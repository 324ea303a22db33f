#pragma once

#include <QString>
#include <QStringList>


#include <optional>

#include <tl/expected.hpp>

#include <QUrl>

#include "CorvelEmbeddedPythonFolders.h"
#include "CorvelError.h"

struct CorvelProject;

// Services around the embedded Python 3.11: the Python sources the runner
// runs, the interpreter's version, the pip copied out of the application
// bundle, and the names of the modules installed for it.
namespace CorvelEmbeddedPythonEnvironment {

// `text` as a Python string literal: a double-quoted JSON string (slashes
// left alone), which Python reads back as the same text.
QString pythonStringLiteral(const QString& text);

// Sets sys.executable and sys._base_executable to the bundle's executable
// and makes os.getlogin() return `login`.
QString runtimeBootstrapScript(const QString& executablePath, const QString& login);

// The fixed sources run in the REPL globals (see src/Corvel/scripts/).
QString tracebackPrinterScript();
QString outputWriterScript();
QString inputOverrideScript();
QString threadFunctionScript();

// "Python 3.11.2": the running interpreter's version.
QString embeddedPythonVersion();

// The pip of the application bundle's "pip-bundle", copied once into the
// user site-packages folder. It blocks while it copies: call it off the main
// thread. The copy is staged and moved into place with the dist-info folder
// last, so a copy that fails midway never counts as installed and is redone
// at the next launch.
// Errors: domain "PipInstall" code 1 "User site-packages not found", code 2
// "pip bundle not found"; file errors as they come.
tl::expected<void, CorvelError> installBundledPip(const QString& userSitePackages);
// Whether a pip is installed there: its "pip-<version>.dist-info" folder exists.
bool isPipInstalled(const QString& userSitePackages);

// Whether an embedded-mode project's script is an interactive one for the
// embedded console: the project stays embedded and does not require the
// helper, the code calls input(), and the project declares no dependencies.
bool shouldRunInEmbeddedConsole(const QString& code, const QUrl& projectURL, const CorvelProject& project);
// The same decision in its two halves: the one on the code and settings,
// and the one that reads the project folder (for a worker thread).
bool mayRunInEmbeddedConsole(const QString& code, const CorvelProject& project);
bool projectAllowsEmbeddedConsole(const QUrl& projectURL);

// Module and distribution names of the project package folder, the user
// site-packages folder, the application's site-packages and the toolchain's
// packages: sorted, each once.
QStringList installedModuleNames(const CorvelEmbeddedPythonFolders& folders);
// The names one folder offers.
tl::expected<QStringList, CorvelError> moduleNames(const QString& folder);
// The "Name: " of a METADATA file.
std::optional<QString> distributionName(const QString& metadataPath);
// A field of a METADATA file's header ("Version").
std::optional<QString> metadataField(const QString& metadataPath, const QString& field);
// The distributions of the same folders as "name version" lines, sorted
// without case, each once (the first folder's wins).
QStringList installedDistributions(const CorvelEmbeddedPythonFolders& folders);

}  // namespace CorvelEmbeddedPythonEnvironment
