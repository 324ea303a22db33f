/*
 * Turns the process's arguments into one Parsed value without printing, exiting or needing an
 * application object. Arguments for the web engine are cut off first, then Qt's parser reads the
 * rest against Corvel's options and hidden copies of Qt's own. Help and version win over
 * everything else, and after them the combinations that make no sense become errors. The caller
 * acts on the resulting kind.
 */
#include "CorvelCommandLine.h"

#include "CorvelBundle.h"

#include <QCommandLineParser>

namespace CorvelCommandLine {
namespace {

// The options QGuiApplication and QApplication read themselves (the
// session manager restarts a program with `-session <id>`); they are
// accepted here and not shown in the help.
const char* const kQtOptionsWithValue[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qmljsdebugger", "qwindowgeometry", "qwindowicon",
    "qwindowtitle", "session", "display", "geometry", "style", "stylesheet", "name", "title", "visual", "ncols",
    "fn", "font", "bg", "background", "fg", "foreground", "btn", "button", "im", "inputstyle",
};
const char* const kQtFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync", "cmap"};

// QtWebEngine hands what follows this argument to Chromium.
const QString kWebEngineArguments = QStringLiteral("--webEngineArgs");

// Replaces the first line of the parser's help text.
const QString kUsage = QStringLiteral("Usage: corvel [options] [file|folder|link…]");

// An empty value name makes the option a flag. The difference matters: if "platform" took no
// value, the "xcb" of "-platform xcb" would be left over as a file to open.
QCommandLineOption hidden(const char* name, bool takesValue)
{
    QCommandLineOption option(QString::fromLatin1(name), QString(), takesValue ? QStringLiteral("value") : QString());
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    return option;
}

Parsed failure(const QString& message)
{
    Parsed parsed;
    parsed.kind = Parsed::Kind::error;
    parsed.text = message;
    return parsed;
}

}  // namespace

QString versionText()
{
    // Read from the bundle, so it needs no application object and works for "--version" before one
    // exists.
    const QString version =
        CorvelBundle::main().infoDictionary().value(QStringLiteral("CFBundleShortVersionString")).toString();
    return QStringLiteral("Corvel ") + version;
}

Parsed parse(const QStringList& arguments)
{
    QCommandLineParser parser;
    // Qt's options are single-dash words (`-platform xcb`); so are ours with
    // one dash, and no option is made of letters run together.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("Corvel, a Python IDE. Each folder opens as a project, each file in the project that "
                       "holds it, and \"corvel:\" links do what they name. With Corvel running, they go to it."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Shows this help."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Shows Corvel's version."));
    const QCommandLineOption intent(QStringLiteral("intent"),
                                    QStringLiteral("Runs the Corvel action of this title (\"Open Python Project\", "
                                                   "\"Create Python File\", …) and prints its answer."),
                                    QStringLiteral("title"));
    const QCommandLineOption project(QStringLiteral("project"), QStringLiteral("The project the action is for."),
                                     QStringLiteral("id or name"));
    const QCommandLineOption fileName(QStringLiteral("file-name"),
                                      QStringLiteral("The name of the file \"Create Python File\" makes."),
                                      QStringLiteral("name"));
    const QCommandLineOption listProjects(QStringLiteral("list-projects"),
                                          QStringLiteral("Prints Corvel's projects, an id and a name a line."));
    parser.addOptions({help, version, intent, project, fileName, listProjects});
    for (const char* name : kQtOptionsWithValue)
        parser.addOption(hidden(name, true));
    for (const char* name : kQtFlags)
        parser.addOption(hidden(name, false));
    parser.addPositionalArgument(QStringLiteral("file|folder|link"),
                                 QStringLiteral("A folder, a file or a \"corvel:\" link to open."),
                                 QStringLiteral("[file|folder|link…]"));

    // Works on a copy cut at the marker: "corvel a.py --webEngineArgs --foo" is read as "corvel
    // a.py". Without the cut, Chromium's switches would be reported as unknown options.
    QStringList ours = arguments;
    if (const qsizetype web = ours.indexOf(kWebEngineArguments); web >= 0)
        ours = ours.first(web);
    // The parser takes the first entry for the program's name, so the list must not be empty.
    if (ours.isEmpty())
        ours.append(QStringLiteral("corvel"));
    // parse() reports a failure to the caller, whereas process() would print the message and end
    // the program by itself.
    if (!parser.parse(ours))
        return failure(parser.errorText());

    Parsed parsed;
    // Tested before the checks on combinations, so "corvel --help --project x" shows the help and
    // not an error.
    if (parser.isSet(help)) {
        parsed.kind = Parsed::Kind::help;
        // The first line is the parser's own usage line. Keeping the text from its newline on
        // leaves the description and options in place below kUsage.
        const QString text = parser.helpText();
        // The parser names no program without an application object.
        parsed.text = kUsage + text.mid(text.indexOf(u'\n'));
        return parsed;
    }
    if (parser.isSet(version)) {
        parsed.kind = Parsed::Kind::version;
        parsed.text = versionText() + u'\n';
        return parsed;
    }
    const QStringList items = parser.positionalArguments();
    const bool asksIntent = parser.isSet(intent);
    // Handled before --intent so that any mixture of the two is refused here.
    if (parser.isSet(listProjects)) {
        if (asksIntent || parser.isSet(project) || parser.isSet(fileName) || !items.isEmpty())
            return failure(QStringLiteral("--list-projects takes nothing else."));
        parsed.kind = Parsed::Kind::request;
        parsed.request = QJsonObject{{QStringLiteral("listProjects"), true}};
        return parsed;
    }
    if (!asksIntent) {
        // These two only refine an intent; accepting them alone would silently ignore what the
        // user typed.
        if (parser.isSet(project) || parser.isSet(fileName))
            return failure(QStringLiteral("--project and --file-name go with --intent."));
        // The kind keeps its default, open. An empty list is valid and means that no file, folder
        // or link was named.
        parsed.items = items;
        return parsed;
    }
    // The message names the first stray item, which helps when a title of several words was typed
    // without quotes: "--intent Open Python Project" takes "Open" as the title and reports
    // "Python".
    if (!items.isEmpty())
        return failure(QStringLiteral("--intent opens no files or folders: “%1”.").arg(items.constFirst()));
    parsed.kind = Parsed::Kind::request;
    parsed.request.insert(QStringLiteral("intent"), parser.value(intent));
    // The optional keys are inserted only when their option was given, so the receiver can tell an
    // absent option from an empty value.
    if (parser.isSet(project))
        parsed.request.insert(QStringLiteral("project"), parser.value(project));
    if (parser.isSet(fileName))
        parsed.request.insert(QStringLiteral("fileName"), parser.value(fileName));
    return parsed;
}

}  // namespace CorvelCommandLine
