#include <pybind11/embed.h>

#include "CRVTExe.h"

#include "CorvelBundle.h"
#include "CorvelEmbeddedPythonEnvironment.h"
#include "CorvelEmbeddedRunPipes.h"
#include "CorvelEmbeddedStartupPlan.h"
#include "CorvelExternalHelperClient.h"
#include "CorvelInputPromptStream.h"
#include "CorvelProcessEnvironment.h"
#include "CorvelPythonLock.h"
#include "CorvelRunCompletion.h"
#include "CorvelRunOutputSink.h"
#include "CorvelRunOutputWriter.h"
#include "CorvelStandardPaths.h"
#include "KoLogger.h"
#include "KoNextSignal.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>


#include <algorithm>
#include <cerrno>
#include <csignal>
#include <deque>
#include <fcntl.h>
#include <pwd.h>
#include <thread>
#include <unistd.h>

namespace py = pybind11;

namespace {

// A name or value given to os.putenv or os.unsetenv, converted as CPython
// converts them (str in the file-system encoding, bytes, a path; never with a
// null byte).
QByteArray environmentBytes(const py::handle& value)
{
    PyObject* converted = nullptr;
    if (!PyUnicode_FSConverter(value.ptr(), &converted)) {
        throw py::error_already_set();
    }
    const py::object bytes = py::reinterpret_steal<py::object>(converted);
    return QByteArray(PyBytes_AS_STRING(converted), PyBytes_GET_SIZE(converted));
}

// A failed call into libc raises its errno as OSError, as os does.
void raiseErrnoUnless(bool succeeded)
{
    if (!succeeded) {
        PyErr_SetFromErrno(PyExc_OSError);
        throw py::error_already_set();
    }
}

}  // namespace

// The native side of a piped run's standard output and error: the run's
// sink, handed to the output writer script, and the writer's native base.
PYBIND11_EMBEDDED_MODULE(_corvel_runtime, module)
{
    py::class_<CorvelRunOutputSink, std::shared_ptr<CorvelRunOutputSink>>(module, "OutputSink");
    PyObject* writerType = CorvelRunOutputWriter::makeType();
    if (!writerType) {
        throw py::error_already_set();
    }
    module.add_object("OutputWriter", py::reinterpret_steal<py::object>(writerType));
    py::class_<CorvelRunCompletion, std::shared_ptr<CorvelRunCompletion>>(module, "Completion");
    // A run's thread target: the run's function, then the signal that tells
    // the application the run's code is over, however the function ended.
    module.def("run_then_signal", [](const py::object& target, const std::shared_ptr<CorvelRunCompletion>& completion) {
        struct SignalOnExit {
            const std::shared_ptr<CorvelRunCompletion>& completion;
            ~SignalOnExit() { completion->signal(); }
        } signalOnExit{completion};
        target();
    });
    // os.putenv and os.unsetenv as the interpreter installs them (below):
    // through Qt's environment lock, which the application's own reads take.
    module.def("putenv", [](const py::handle& key, const py::handle& value) {
        const QByteArray name = environmentBytes(key);
        const QByteArray text = environmentBytes(value);
        if (name.contains('=')) {
            throw py::value_error("illegal environment variable name");
        }
        raiseErrnoUnless(qputenv(name.constData(), text));
    });
    module.def("unsetenv",
               [](const py::handle& key) { raiseErrnoUnless(qunsetenv(environmentBytes(key).constData())); });
}

namespace {

// How often a stopped run's thread is interrupted again while user code
// still runs (it may have caught the first KeyboardInterrupt).
constexpr qint64 kInterruptIntervalMs = 500;
// How often a waiting request looks at its run besides the run's own signal
// of completion: for stop and interruption requests.
constexpr int kRunCheckIntervalMs = 50;
// The session name through which code reports its exit status (see
// CorvelReplResult::exitStatus).
constexpr const char* kExitStatusName = "__corvel_exit_status";

QString describe(const py::error_already_set& error)
{
    try {
        const std::string type = py::str(error.type().attr("__name__"));
        const std::string value = py::str(error.value());
        return QString::fromStdString(value.empty() ? type : type + ": " + value);
    } catch (const std::exception&) {
        return QString::fromUtf8(error.what());
    }
}

py::str toPython(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return py::str(utf8.constData(), size_t(utf8.size()));
}

QString jsonText(const QJsonValue& value)
{
    const QByteArray json = value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                                            : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json);
}

QString loginName()
{
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_name) {
        return QString::fromLocal8Bit(entry->pw_name);
    }
    return qEnvironmentVariable("USER");
}

// The folder of this process's capture files: private (0700), made once
// under the user's runtime folder.
QString captureDirectory()
{
    static QString path;
    if (path.isEmpty() || !QFileInfo(path).isDir()) {
        QByteArray pattern = QFile::encodeName(CorvelStandardPaths::runtimeDirectory() + QStringLiteral("/repl-capture-XXXXXX"));
        path = ::mkdtemp(pattern.data()) ? QFile::decodeName(pattern) : QString();
    }
    return path;
}

// A fresh capture file: the old one is removed and the new one created
// exclusively, never through a link.
tl::expected<int, CorvelError> createCaptureFile(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::unlink(native.constData()) != 0 && errno != ENOENT) {
        return tl::make_unexpected(CorvelError::fileError(CorvelError::FileWriteNoPermission, path));
    }
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return tl::make_unexpected(CorvelError::fileError(CorvelError::FileWriteUnknown, path));
    }
    return fd;
}

tl::expected<QString, CorvelError> readCaptureFile(int fd, const QString& path)
{
    QByteArray bytes;
    if (::lseek(fd, 0, SEEK_SET) < 0) {
        return tl::make_unexpected(CorvelError::fileError(CorvelError::FileReadUnknown, path));
    }
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return tl::make_unexpected(CorvelError::fileError(CorvelError::FileReadUnknown, path));
        }
        if (count == 0) {
            break;
        }
        bytes.append(buffer, count);
    }
    return QString::fromUtf8(bytes);
}

}  // namespace

struct CRVTExe::ActiveRun {
    bool piped = true;
    py::object sys;
    py::object savedStdout;
    py::object savedStderr;
    py::object savedStdin;
    py::object thread;
    py::object control;
    // Piped: the run's sys.stdin. Capture: the two capture files.
    py::object stdinFile;
    py::object captureFiles[2];
    int captureDescriptors[2] = {-1, -1};
    QString capturePaths[2];
    std::unique_ptr<CorvelEmbeddedRunPipes> pipes;
    std::shared_ptr<CorvelRunCompletion> completion = std::make_shared<CorvelRunCompletion>();
    CorvelRunWake wake{completion};
    bool stopping = false;
    QElapsedTimer sinceInterrupt;

    ~ActiveRun()
    {
        {
            // The last reference may go on the main thread between calls.
            CorvelPythonLock lock;
            sys = savedStdout = savedStderr = savedStdin = thread = control = stdinFile = py::object();
            captureFiles[0] = captureFiles[1] = py::object();
        }
        for (int& fd : captureDescriptors) {
            if (fd >= 0) {
                ::close(fd);
                fd = -1;
            }
        }
    }

    void restoreStreams()
    {
        if (!sys) {
            return;
        }
        try {
            sys.attr("stdout") = savedStdout;
            sys.attr("stderr") = savedStderr;
            sys.attr("stdin") = savedStdin;
        } catch (const py::error_already_set& error) {
            ALog.generic_log(QStringLiteral("[Run] Could not restore the standard streams: ") + describe(error),
                             kolog_level::error);
        }
    }
};

struct CRVTExe::Private {
    py::object replGlobals;
    py::object replLocals;
    // Compiled once: every run executes the same few scripts.
    QHash<QString, py::object> compiledScripts;

    std::deque<quint64> queue;
    quint64 nextRequestID = 1;

    std::shared_ptr<ActiveRun> piped;  // the piped run under way
    bool stopping = false;
    // Counts force stops: a piped request that waited for its turn across
    // one was stopped before it started.
    quint64 pipedStops = 0;
    // Capture requests ended for their time limit whose code still runs
    // (it may be blocked in a call that no interrupt ends).
    int interruptedRunsEnding = 0;

    quint64 executingTicket = 0;
    quint64 nextTicket = 1;
    std::optional<QString> currentExecutingFile;

    CorvelHelperRunHooks helper;
    std::function<void()> startOnDemand;
    qsizetype collectLimit = CRVTExe::kDefaultCollectedOutputLimit;
    bool packagesPreloaded = false;
    // Loads the heavy packages after the start; joined before the runner
    // goes, so it never reaches a runner that is gone.
    std::thread preloader;

    ~Private()
    {
        if (Py_IsInitialized()) {
            CorvelPythonLock lock;
            replGlobals = replLocals = py::object();
            compiledScripts.clear();
        }
    }

    py::object compiled(const QString& source)
    {
        auto found = compiledScripts.find(source);
        if (found == compiledScripts.end()) {
            py::object compile = py::module_::import("builtins").attr("compile");
            found = compiledScripts.insert(source, compile(toPython(source), "<corvel>", "exec"));
        }
        return *found;
    }

    void exec(const QString& source)
    {
        py::module_::import("builtins").attr("exec")(compiled(source), replGlobals, replGlobals);
    }
};

// A request's place in the queue, given up however the request ends.
class CRVTExe::QueueTurn {
public:
    QueueTurn(CRVTExe* runner, quint64 id) : m_runner(runner), m_id(id) { runner->d->queue.push_back(id); }
    ~QueueTurn()
    {
        if (!m_runner) {
            return;
        }
        auto& queue = m_runner->d->queue;
        const bool wasFirst = !queue.empty() && queue.front() == m_id;
        queue.erase(std::remove(queue.begin(), queue.end(), m_id), queue.end());
        if (wasFirst) {
            Q_EMIT m_runner->requestQueueAdvanced();
        }
    }
    bool isFirst() const { return m_runner && m_runner->d->queue.front() == m_id; }

private:
    QPointer<CRVTExe> m_runner;
    quint64 m_id;
};

CRVTExe& CRVTExe::shared()
{
    // Never destroyed: the interpreter outlives every object of the process.
    static CRVTExe* instance = [] {
        auto* runner = new CRVTExe;
        // Typed input and Stop reach a helper run through the shared client.
        runner->setHelperRunHooks({[] { return CorvelExternalHelperClient::shared().activeRunStreamID().has_value(); },
                                   [](const QString& line) { CorvelExternalHelperClient::shared().sendRunInput(line); },
                                   [] { CorvelExternalHelperClient::shared().stopActiveRun(); }});
        return runner;
    }();
    return *instance;
}

CRVTExe::CRVTExe(QObject* parent) : QObject(parent), d(std::make_unique<Private>()) {}

CRVTExe::~CRVTExe()
{
    // The main thread holds no interpreter lock here: the loading ends.
    if (d->preloader.joinable())
        d->preloader.join();
}

bool CRVTExe::isInterpreterStarted()
{
    return Py_IsInitialized();
}

void CRVTExe::setStartOnDemand(std::function<void()> start)
{
    d->startOnDemand = std::move(start);
}

bool CRVTExe::hasSession() const
{
    return bool(d->replGlobals) && bool(d->replLocals);
}

void CRVTExe::startInterpreter(const CorvelEmbeddedPythonFolders& folders)
{
    if (Py_IsInitialized()) {
        ALog.generic_log(QStringLiteral("[Run] The embedded interpreter is already running"), kolog_level::error);
        return;
    }
    const std::optional<CorvelEmbeddedStartupPlan> plan =
        CorvelEmbeddedStartupPlan::make(CorvelBundle::resourceDirectory(), folders);
    if (!plan) {
        return;
    }

    CorvelProcessEnvironment::setEmbeddedInterpreterVariable(QStringLiteral("PYTHONHOME"), QFile::encodeName(plan->pythonHome));
    CorvelProcessEnvironment::setEmbeddedInterpreterVariable(QStringLiteral("PYTHONIOENCODING"), "utf-8");
    CorvelProcessEnvironment::setEmbeddedInterpreterVariable(QStringLiteral("PYTHONUTF8"), "1");
    CorvelProcessEnvironment::setEmbeddedInterpreterVariable(QStringLiteral("MPLBACKEND"), "Agg");
    const QString searchPath = plan->searchPath.join(u':');
    CorvelProcessEnvironment::setEmbeddedInterpreterVariable(QStringLiteral("PYTHONPATH"), QFile::encodeName(searchPath));
    ALog.generic_log(QStringLiteral("PYTHONPATH: ") + searchPath, kolog_level::debug);

    // A write to a pipe whose reader is gone must fail, not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    // The pre-configuration reads PYTHONUTF8 (the configuration below, as
    // pybind11 makes it, would not). It leaves the C locale as it is: coercing
    // it would set LC_CTYPE for the whole process and its children.
    PyPreConfig preConfig;
    PyPreConfig_InitPythonConfig(&preConfig);
    preConfig.coerce_c_locale = 0;
    preConfig.coerce_c_locale_warn = 0;
    if (const PyStatus status = Py_PreInitialize(&preConfig); PyStatus_Exception(status)) {
        ALog.generic_log(QStringLiteral("[Run] The embedded interpreter did not start: ")
                             + QString::fromUtf8(status.err_msg ? status.err_msg : "pre-initialization failed"),
                         kolog_level::error);
        return;
    }
    try {
        // The application keeps its own signal handling; sys.path gets no
        // entry for the current folder.
        py::initialize_interpreter(false, 0, nullptr, false);
    } catch (const std::exception& error) {
        ALog.generic_log(QStringLiteral("[Run] The embedded interpreter did not start: ") + QString::fromUtf8(error.what()),
                         kolog_level::error);
        return;
    }

    try {
        // Code on any thread of the interpreter may change os.environ (numpy's
        // import sets and removes two variables). A change may move the
        // process's table of variables, and a read of it on the main thread at
        // that moment reads freed memory: both go through Qt's lock instead.
        py::module_ os = py::module_::import("os");
        const py::module_ runtime = py::module_::import("_corvel_runtime");
        os.attr("putenv") = runtime.attr("putenv");
        os.attr("unsetenv") = runtime.attr("unsetenv");

        py::module_ sys = py::module_::import("sys");
        if (!plan->projectPackageFolder.isEmpty()) {
            // After the standard library and the bundle's packages, before
            // the user's; added as a plain entry, so no .pth file in it runs.
            py::list path = sys.attr("path");
            const py::str folder = toPython(plan->projectPackageFolder);
            py::ssize_t position = py::len(path);
            if (!folders.userSitePackages.isEmpty()) {
                const py::str user = toPython(folders.userSitePackages);
                if (path.contains(user)) {
                    position = path.attr("index")(user).cast<py::ssize_t>();
                }
            }
            path.insert(position, folder);
            ALog.generic_log(QStringLiteral("✓ Project site-packages added to sys.path: ") + plan->projectPackageFolder,
                             kolog_level::debug);
        }

        py::module_ builtins = py::module_::import("builtins");
        if (plan->executableExists) {
            py::dict scope = builtins.attr("dict")();
            const QString bootstrap =
                CorvelEmbeddedPythonEnvironment::runtimeBootstrapScript(plan->executablePath, loginName());
            builtins.attr("exec")(toPython(bootstrap), scope, scope);
        } else {
            ALog.generic_log(QStringLiteral("Bundled Python executable is missing: ") + plan->executablePath,
                             kolog_level::error);
        }

        const py::object versionInfo = sys.attr("version_info");
        ALog.generic_log(QStringLiteral("Python Version: %1.%2")
                             .arg(versionInfo.attr("major").cast<int>())
                             .arg(versionInfo.attr("minor").cast<int>()),
                         kolog_level::debug);
        ALog.generic_log(QStringLiteral("Python Encoding: ")
                             + QString::fromStdString(py::str(sys.attr("getdefaultencoding")().attr("upper")())),
                         kolog_level::debug);
    } catch (const py::error_already_set& error) {
        ALog.generic_log(QStringLiteral("[Run] Interpreter set-up failed: ") + describe(error), kolog_level::error);
    }

    repl_init();
    // From here on the main thread holds the interpreter lock only for its
    // own calls into the interpreter: a run's thread never waits for it
    // while the application is busy with anything else.
    PyEval_SaveThread();
    preloadPackages();
}

void CRVTExe::preloadPackages()
{
    // The heavy packages load once, on a thread of their own, so later runs
    // find them loaded and the first window does not wait for them. A run
    // that imports one meanwhile waits for that import to end.
    d->packagesPreloaded = false;
    // Done before the application takes anything down at quit: objects that
    // go then may still give back interpreter objects.
    if (QCoreApplication* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, [this] {
            if (d->preloader.joinable())
                d->preloader.join();
        });
    d->preloader = std::thread([this] {
        QList<std::pair<QString, kolog_level>> log;
        const PyGILState_STATE state = PyGILState_Ensure();
        // The runner's own modules, before the packages a run may import.
        for (const char* name : {"traceback", "json"}) {
            try {
                py::module_::import(name);
            } catch (const py::error_already_set& error) {
                log.append({QStringLiteral("[Run] A runner module did not load: ") + describe(error), kolog_level::error});
            }
        }
        for (const char* name : {"numpy", "pandas", "matplotlib", "requests"}) {
            try {
                const py::module_ module = py::module_::import(name);
                const QString version = py::hasattr(module, "__version__")
                                            ? QString::fromStdString(py::str(module.attr("__version__")))
                                            : QString();
                log.append({QStringLiteral("✓ %1 %2 available").arg(QLatin1String(name), version), kolog_level::debug});
            } catch (const py::error_already_set& error) {
                log.append({QStringLiteral("⚠️ Some packages failed to load: ") + describe(error), kolog_level::error});
                break;
            }
        }
        PyGILState_Release(state);
        // The log and the news go out on the main thread.
        QMetaObject::invokeMethod(
            this,
            [this, log] {
                for (const auto& [message, level] : log)
                    ALog.generic_log(message, level);
                d->packagesPreloaded = true;
                Q_EMIT packagesPreloaded();
            },
            Qt::QueuedConnection);
    });
}

bool CRVTExe::arePackagesPreloaded() const
{
    return d->packagesPreloaded;
}

bool CRVTExe::isPreloadingPackages() const
{
    return d->preloader.joinable() && !d->packagesPreloaded;
}

void CRVTExe::repl_init()
{
    if (!Py_IsInitialized()) {
        return;
    }
    CorvelPythonLock lock;
    try {
        py::module_ builtins = py::module_::import("builtins");
        py::object globals = builtins.attr("dict")();
        py::object locals = builtins.attr("dict")();
        d->replGlobals = globals;
        d->replLocals = locals;
        d->exec(CorvelEmbeddedPythonEnvironment::tracebackPrinterScript());
        // A run's first start costs no compiling or importing on the UI
        // thread: the runner's own scripts and modules are ready from launch.
        for (const QString& script :
             {CorvelEmbeddedPythonEnvironment::outputWriterScript(), CorvelEmbeddedPythonEnvironment::inputOverrideScript(),
              CorvelEmbeddedPythonEnvironment::threadFunctionScript()}) {
            d->compiled(script);
        }
        // threading names the thread that first imports it the main thread:
        // imported here. What a run needs only on its own thread (json,
        // traceback) comes first on the preloading thread instead.
        for (const char* module : {"threading", "types", "_corvel_runtime", "os"}) {
            py::module_::import(module);
        }
        ALog.generic_log(QStringLiteral("✓ REPL session initialized"), kolog_level::debug);
    } catch (const py::error_already_set& error) {
        ALog.generic_log(QStringLiteral("[Run] The REPL session did not start: ") + describe(error), kolog_level::error);
        d->replGlobals = py::object();
        d->replLocals = py::object();
    }
}

tl::expected<std::shared_ptr<CRVTExe::ActiveRun>, CorvelEmbeddedRunError> CRVTExe::prepareRun(
    const CorvelReplRequest& request)
{
    CorvelPythonLock lock;
    auto run = std::make_shared<ActiveRun>();
    run->piped = request.piped;
    py::dict globals = d->replGlobals;
    try {
        run->sys = py::module_::import("sys");
        py::module_ threading = py::module_::import("threading");
        run->savedStdout = run->sys.attr("stdout");
        run->savedStderr = run->sys.attr("stderr");
        run->savedStdin = run->sys.attr("stdin");
        py::module_ builtins = py::module_::import("builtins");

        if (request.piped) {
            auto pipes = CorvelEmbeddedRunPipes::create(request.output, request.inputRequest, d->collectLimit);
            if (!pipes) {
                return tl::make_unexpected(CorvelEmbeddedRunError(CorvelEmbeddedRunError::Kind::pipeFailure, pipes.error()));
            }
            run->pipes = std::move(*pipes);
            py::module_::import("_corvel_runtime");  // registers the sink's type
            globals["__corvel_run_sink"] = py::cast(run->pipes->sink());
            d->exec(CorvelEmbeddedPythonEnvironment::outputWriterScript());
            run->sys.attr("stdout") = globals["__corvel_stdout"];
            run->sys.attr("stderr") = globals["__corvel_stderr"];
            run->pipes->startReading();

            const int input = run->pipes->takePythonInputDescriptor();
            try {
                run->stdinFile = builtins.attr("open")(input, "r", py::arg("buffering") = 1,
                                                       py::arg("encoding") = "utf-8", py::arg("errors") = "replace");
            } catch (const py::error_already_set&) {
                ::close(input);
                throw;
            }
            run->sys.attr("stdin") = run->stdinFile;
            d->exec(CorvelEmbeddedPythonEnvironment::inputOverrideScript());
        } else {
            const QString folder = captureDirectory();
            const QString names[2] = {QStringLiteral("repl_stdout.txt"), QStringLiteral("repl_stderr.txt")};
            for (int index = 0; index < 2; ++index) {
                run->capturePaths[index] = folder + u'/' + names[index];
                tl::expected<int, CorvelError> fd =
                    tl::make_unexpected(CorvelError::fileError(CorvelError::FileWriteUnknown, names[index]));
                if (!folder.isEmpty()) {
                    fd = createCaptureFile(run->capturePaths[index]);
                }
                if (!fd) {
                    run->restoreStreams();
                    return tl::make_unexpected(CorvelEmbeddedRunError::captureFileError(fd.error()));
                }
                run->captureDescriptors[index] = *fd;
                const int pythonCopy = ::fcntl(*fd, F_DUPFD_CLOEXEC, 0);
                run->captureFiles[index] = builtins.attr("open")(pythonCopy, "w", py::arg("encoding") = "utf8");
                run->sys.attr(index == 0 ? "stdout" : "stderr") = run->captureFiles[index];
            }
        }

        QJsonArray argv;
        if (request.scriptName || request.configuration) {
            argv.append(request.scriptName.value_or(QStringLiteral("script")));
            if (request.configuration) {
                for (const QString& argument : request.configuration->arguments) {
                    argv.append(argument);
                }
            }
        }
        QJsonObject environment;
        if (request.configuration) {
            for (auto it = request.configuration->environmentVariables.cbegin();
                 it != request.configuration->environmentVariables.cend(); ++it) {
                environment.insert(it.key(), it.value());
            }
        }
        const QString workingDirectory =
            request.configuration ? request.configuration->workingDirectoryPath.value_or(QString()) : QString();
        QString scriptPath = QStringLiteral("<repl>");
        if (request.configuration && request.configuration->scriptPath) {
            scriptPath = *request.configuration->scriptPath;
        } else if (request.scriptName) {
            scriptPath = *request.scriptName;
        }

        globals["__user_code_to_execute"] = toPython(request.code);
        globals["__corvel_run_argv_json"] = toPython(jsonText(argv));
        globals["__corvel_run_env_json"] = toPython(jsonText(environment));
        globals["__corvel_run_working_directory"] = toPython(workingDirectory);
        globals["__corvel_run_script_path"] = toPython(scriptPath);
        run->control = py::module_::import("types").attr("SimpleNamespace")(py::arg("phase") = "setup",
                                                                              py::arg("stopping") = false);
        globals["__corvel_run_control"] = run->control;
        // No status of an earlier run may pass for this one's.
        globals.attr("pop")(kExitStatusName, py::none());

        d->exec(CorvelEmbeddedPythonEnvironment::threadFunctionScript());
        run->thread = threading.attr("Thread")(
            py::arg("target") = py::module_::import("_corvel_runtime").attr("run_then_signal"),
            py::arg("args") = py::make_tuple(globals["__thread_exec_func"], run->completion));
        run->thread.attr("start")();
    } catch (const py::error_already_set& error) {
        run->restoreStreams();
        return tl::make_unexpected(CorvelEmbeddedRunError(CorvelEmbeddedRunError::Kind::pythonFailure, describe(error)));
    }
    return run;
}

bool CRVTExe::pollRun(ActiveRun& run)
{
    if (!run.completion->isSignalled() && !run.stopping) {
        // The run's code still runs: only its signal can say otherwise. The
        // interpreter lock is not taken to ask, since a busy run's thread
        // holds it for up to a switch interval and the UI would wait.
        return true;
    }
    CorvelPythonLock lock;
    try {
        if (run.completion->isSignalled()) {
            // The run's code is over; what is left is the thread's own end.
            run.thread.attr("join")(0.05);
        }
        if (run.stopping && run.sinceInterrupt.elapsed() >= kInterruptIntervalMs) {
            interruptRun(run);
        }
        return run.thread.attr("is_alive")().cast<bool>();
    } catch (const py::error_already_set& error) {
        ALog.generic_log(QStringLiteral("[Run] Waiting for the run failed: ") + describe(error), kolog_level::error);
        return true;
    }
}

void CRVTExe::interruptRun(ActiveRun& run)
{
    CorvelPythonLock lock;
    run.sinceInterrupt.restart();
    try {
        // Only while user code runs: the runner's own clean-up must finish.
        if (py::str(run.control.attr("phase")).cast<std::string>() != "user") {
            return;
        }
        const unsigned long ident = run.thread.attr("ident").cast<unsigned long>();
        PyThreadState_SetAsyncExc(ident, PyExc_KeyboardInterrupt);
    } catch (const py::error_already_set& error) {
        ALog.generic_log(QStringLiteral("[Run] Could not interrupt the run: ") + describe(error), kolog_level::error);
    }
}

tl::expected<CorvelReplResult, CorvelEmbeddedRunError> CRVTExe::completeRun(ActiveRun& run)
{
    CorvelPythonLock lock;
    CorvelReplResult result;
    if (run.piped) {
        if (run.stopping) {
            ALog.generic_log(QStringLiteral("   - Skipping stream cleanup (execution was force-stopped)"), kolog_level::debug);
            result.forceStopped = true;
        } else {
            result.standardOutput = run.pipes->takeStandardOutput();
            result.standardError = CorvelInputPromptStream::removingMarkers(run.pipes->takeStandardError());
        }
    } else {
        for (int index = 0; index < 2; ++index) {
            try {
                run.captureFiles[index].attr("close")();
            } catch (const py::error_already_set& error) {
                ALog.generic_log(QStringLiteral("[Run] Closing a capture file failed: ") + describe(error),
                                 kolog_level::error);
            }
        }
        for (int index = 0; index < 2; ++index) {
            tl::expected<QString, CorvelError> text = readCaptureFile(run.captureDescriptors[index], run.capturePaths[index]);
            if (!text) {
                run.restoreStreams();
                return tl::make_unexpected(CorvelEmbeddedRunError::captureFileError(text.error()));
            }
            (index == 0 ? result.standardOutput : result.standardError) = *text;
        }
    }
    run.restoreStreams();
    try {
        const py::object status = d->replGlobals.attr("pop")(kExitStatusName, py::none());
        // An int, and not a bool (True is no status).
        if (py::isinstance<py::int_>(status) && !py::isinstance<py::bool_>(status)) {
            result.exitStatus = status.cast<qint64>();
        }
    } catch (const py::error_already_set& error) {
        ALog.generic_log(QStringLiteral("[Run] Reading the run's exit status failed: ") + describe(error),
                         kolog_level::error);
    } catch (const py::cast_error&) {
        // Too large for 64 bits: no status.
    }
    result.hasOutput = !result.standardOutput.isEmpty() || !result.standardError.isEmpty();
    return result;
}

QCoro::Task<tl::expected<CorvelReplResult, CorvelEmbeddedRunError>> CRVTExe::repl_execute(CorvelReplRequest request)
{
    using Result = tl::expected<CorvelReplResult, CorvelEmbeddedRunError>;
    if (!hasSession() && d->startOnDemand) {
        d->startOnDemand();
    }
    if (!hasSession()) {
        co_return tl::make_unexpected(CorvelEmbeddedRunError(CorvelEmbeddedRunError::Kind::sessionNotInitialized));
    }
    // A stopped run still ending refuses new runs rather than queueing them.
    if (request.piped && d->stopping) {
        co_return tl::make_unexpected(CorvelEmbeddedRunError(CorvelEmbeddedRunError::Kind::stopInProgress));
    }
    // Nor does a run wait, without a word, for a timed-out request that may
    // never end.
    if (request.piped && d->interruptedRunsEnding > 0) {
        co_return tl::make_unexpected(CorvelEmbeddedRunError(CorvelEmbeddedRunError::Kind::interruptedRunEnding));
    }
    QPointer<CRVTExe> self(this);
    QueueTurn turn(this, d->nextRequestID++);
    const quint64 stopsAtArrival = d->pipedStops;
    // A run changes the session's working folder and import path, which the
    // imports of the packages loading at the start read as well: the first
    // run waits for them, or a project file named like one of their modules
    // would stand in for it for the rest of the session.
    while (!turn.isFirst() || isPreloadingPackages()) {
        if (turn.isFirst()) {
            co_await nextSignal(this, &CRVTExe::packagesPreloaded);
        } else {
            co_await nextSignal(this, &CRVTExe::requestQueueAdvanced);
        }
        if (!self) {
            co_return Result(tl::make_unexpected(CorvelEmbeddedRunError(CorvelEmbeddedRunError::Kind::sessionNotInitialized)));
        }
        if (request.piped && d->pipedStops != stopsAtArrival) {
            // Stopped while it waited: it leaves the queue and never starts.
            ALog.generic_log(QStringLiteral("   - The waiting run was stopped before it started"), kolog_level::debug);
            CorvelReplResult stopped;
            stopped.forceStopped = true;
            co_return stopped;
        }
        if (request.piped && d->interruptedRunsEnding > 0) {
            co_return tl::make_unexpected(CorvelEmbeddedRunError(CorvelEmbeddedRunError::Kind::interruptedRunEnding));
        }
    }
    if (request.piped && d->stopping) {
        co_return tl::make_unexpected(CorvelEmbeddedRunError(CorvelEmbeddedRunError::Kind::stopInProgress));
    }
    const std::shared_ptr<CorvelReplInterruption> interruption = request.piped ? nullptr : request.interruption;
    if (interruption && interruption->isRequested()) {
        co_return tl::make_unexpected(CorvelEmbeddedRunError(CorvelEmbeddedRunError::Kind::interrupted));
    }

    tl::expected<std::shared_ptr<ActiveRun>, CorvelEmbeddedRunError> prepared = prepareRun(request);
    if (!prepared) {
        co_return tl::make_unexpected(prepared.error());
    }
    const std::shared_ptr<ActiveRun> run = *prepared;
    if (run->piped) {
        d->piped = run;
    }

    // Counted from its interruption until its code has ended.
    struct InterruptedRunCount {
        QPointer<CRVTExe> runner;
        bool counted = false;
        void count()
        {
            counted = true;
            ++runner->d->interruptedRunsEnding;
        }
        ~InterruptedRunCount()
        {
            if (counted && runner) {
                --runner->d->interruptedRunsEnding;
            }
        }
    } interruptedCount{self};
    while (pollRun(*run)) {
        if (interruption && interruption->isRequested() && !run->stopping) {
            run->stopping = true;
            setStopping(*run);
            interruptRun(*run);
            interruptedCount.count();
            // Piped requests waiting behind it learn that it may not end soon.
            Q_EMIT requestQueueAdvanced();
        }
        // The run's thread runs on its own; this request wakes when it
        // signals its end, or to look at stop requests.
        QCoro::Task<> waiting = run->wake.wait(kRunCheckIntervalMs);
        co_await std::move(waiting);
        if (!self) {
            co_return Result(tl::make_unexpected(CorvelEmbeddedRunError(CorvelEmbeddedRunError::Kind::sessionNotInitialized)));
        }
    }

    if (run->piped) {
        // The thread has ended: its output is all in the pipes. Read it to
        // the end before the result is put together.
        run->pipes->closeInput();
        {
            CorvelPythonLock lock;
            try {
                run->stdinFile.attr("close")();
            } catch (const py::error_already_set&) {
            }
        }
        run->pipes->finishReading();
        if (!run->pipes->isDrained()) {
            co_await nextSignal(run->pipes.get(), &CorvelEmbeddedRunPipes::drained);
        }
        if (!self) {
            co_return Result(tl::make_unexpected(CorvelEmbeddedRunError(CorvelEmbeddedRunError::Kind::sessionNotInitialized)));
        }
    }

    Result result = completeRun(*run);
    if (run->piped) {
        if (d->piped == run) {
            d->piped.reset();
        }
        if (run->stopping) {
            finishStop();
        }
    }
    co_return result;
}

void CRVTExe::provideInput(const QString& text)
{
    if (d->helper.isStreaming && d->helper.isStreaming()) {
        if (d->helper.sendInput) {
            d->helper.sendInput(text);
        }
        return;
    }
    if (d->piped && !d->piped->stopping && d->piped->pipes) {
        d->piped->pipes->writeInput(text);
    }
}

QCoro::Task<> CRVTExe::forceStop(bool stopHelperRun)
{
    ALog.generic_log(QStringLiteral("⚠️ Force stopping execution..."), kolog_level::debug);
    if (stopHelperRun && d->helper.stopActiveRun) {
        d->helper.stopActiveRun();
    }
    // A piped request still waiting for its turn never starts.
    ++d->pipedStops;
    Q_EMIT requestQueueAdvanced();
    const std::shared_ptr<ActiveRun> run = d->piped;
    if (!run) {
        // Nothing runs in the embedded interpreter: the request is idle at once.
        finishStop();
        co_return;
    }
    if (!run->stopping) {
        run->stopping = true;
        d->stopping = true;
        setStopping(*run);
        run->pipes->detach();
        ALog.generic_log(QStringLiteral("   - Closed the run's input; its output is discarded"), kolog_level::debug);
        interruptRun(*run);
        ALog.generic_log(QStringLiteral("   - Interrupted the Python thread"), kolog_level::debug);
    }
    QPointer<CRVTExe> self(this);
    while (self && d->piped == run) {
        co_await nextSignal(this, &CRVTExe::executionStopped);
    }
}

void CRVTExe::setStopping(ActiveRun& run)
{
    CorvelPythonLock lock;
    try {
        run.control.attr("stopping") = true;
    } catch (const py::error_already_set&) {
    }
}

void CRVTExe::finishStop()
{
    const bool wasStopping = d->stopping;
    d->stopping = false;
    d->executingTicket = 0;
    ALog.generic_log(QStringLiteral("   - Cleared isExecuting flag"), kolog_level::debug);
    ALog.generic_log(QStringLiteral("   - Stopped file: ") + d->currentExecutingFile.value_or(QStringLiteral("unknown")),
                     kolog_level::debug);
    d->currentExecutingFile.reset();
    if (wasStopping) {
        ALog.generic_log(QStringLiteral("✓ Execution stopped (the Python thread has ended)"), kolog_level::debug);
    }
    Q_EMIT executionStopped();
}

tl::expected<quint64, CorvelEmbeddedRunError> CRVTExe::beginExecuting(const std::optional<QString>& scriptName)
{
    if (d->stopping) {
        return tl::make_unexpected(CorvelEmbeddedRunError(CorvelEmbeddedRunError::Kind::stopInProgress));
    }
    d->executingTicket = d->nextTicket++;
    d->currentExecutingFile = scriptName;
    return d->executingTicket;
}

void CRVTExe::endExecuting(quint64 ticket)
{
    if (ticket != 0 && ticket == d->executingTicket) {
        d->executingTicket = 0;
        d->currentExecutingFile.reset();
    }
}

bool CRVTExe::isExecuting() const
{
    return d->executingTicket != 0 || d->stopping;
}

std::optional<QString> CRVTExe::currentExecutingFile() const
{
    return d->currentExecutingFile;
}

bool CRVTExe::isStopping() const
{
    return d->stopping;
}

void CRVTExe::setHelperRunHooks(CorvelHelperRunHooks hooks)
{
    d->helper = std::move(hooks);
}

void CRVTExe::setCollectedOutputLimit(qsizetype characters)
{
    d->collectLimit = qMax<qsizetype>(1, characters);
}

#include "moc_CRVTExe.cpp"
