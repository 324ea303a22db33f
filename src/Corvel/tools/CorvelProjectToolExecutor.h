#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>
#include <tl/expected.hpp>

#include <optional>

#include "CorvelError.h"

class CorvelExternalHelperClient;

// Runs the project tools beside the editor: pyright, ruff and the Python
// tools of the toolchain, in the embedded interpreter, as bounded child
// processes or through Corvel Helper. Static functions only; the one piece
// of state is the set of projects whose helper-side pyright is warmed up.
class CorvelProjectToolExecutor {
public:
    // ---- Temporary work folders ------------------------------------------------

    // A new folder "Corvel-<label>-<UUID>" in the user's temporary folder,
    // private to the user (0700): tool runs put copies of the user's code there.
    static tl::expected<QUrl, CorvelError> makeTemporaryWorkFolder(const QString& label);
    // Removes a file or folder with everything in it; failures are ignored.
    static void removeItemQuietly(const QUrl& url);

    // ---- Pyright analysis configuration --------------------------------------

    // Writes a temporary "pyrightconfig.json" for one analysis of the project,
    // unless the project configures pyright itself or `arguments` name a
    // project ("-p", "--project", "--project=…"); its URL, or none.
    static tl::expected<std::optional<QUrl>, CorvelError> writeAnalysisConfiguration(const QUrl& projectURL,
                                                                                      const QStringList& arguments);
    // The configuration's content, for a configuration folder and a project.
    static QJsonObject analysisConfiguration(const QString& configurationFolder, const QUrl& projectURL);
    // Whether the project folder or any folder above it holds a
    // "pyrightconfig.json", or a "pyproject.toml" with a [tool.pyright] table.
    static bool hasOwnPyrightConfiguration(const QUrl& projectURL);
    // The project-relative paths of the virtual environments (folders with a
    // "pyvenv.cfg") in the project, in the order of a depth-first walk that
    // skips hidden entries, links, node_modules and __pycache__.
    static QStringList virtualEnvironmentFolders(const QUrl& projectURL);
    // Removes the folder of a written configuration; never fails.
    static void removeAnalysisConfiguration(const std::optional<QUrl>& configurationURL);
    // The path from one folder to another ("../../src/demo"), links resolved.
    static QString relativePath(const QString& fromFolder, const QString& toFolder);
    // The patterns every generated configuration excludes, in order.
    static const QStringList& fixedExcludePatterns();

    // Once per project and interpreter, asks the helper to run its analyze
    // task with "--version", so the project's pyright is in place before the
    // first analysis. A failure is dropped and tried again next time. On the
    // main thread; `client` defaults to the shared client.
    static QCoro::Task<void> preparePyrightThroughHelper(QUrl projectURL, std::optional<QString> customInterpreterPath,
                                                         CorvelExternalHelperClient* client = nullptr);
    // The warm-up's key: the standardized project path, U+0001, the interpreter path.
    static QString pyrightWarmUpKey(const QUrl& projectURL, const std::optional<QString>& customInterpreterPath);
};
