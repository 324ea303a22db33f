/*
 * Decides whether a file may be used by the assistant and turns absolute paths into
 * project-relative ones. URLs become cleaned local paths, then have their links resolved, and
 * containment is a plain string prefix test on the two resolved results. Both sides therefore have
 * to go through resolvedPath before isBelow sees them. The name checks in isActionable run after
 * containment has been established and use the three lower-case sets below. The mode conversions
 * beside them map the enum to its stored words and back.
 */
#include "CorvelAssistantFilePolicy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <filesystem>
#include <system_error>

namespace {

const QSet<QString>& blockedDirectoryNames()
{
    // Entries have to be lower case, because isActionable lower-cases a component before looking
    // it up: "Build" is found as "build".
    static const QSet<QString> names{
        QStringLiteral(".git"),          QStringLiteral(".venv"),         QStringLiteral("venv"),
        QStringLiteral("site-packages"), QStringLiteral(".corvel-packages"), QStringLiteral(".corvel-run"),
        QStringLiteral("__pycache__"),   QStringLiteral("node_modules"),  QStringLiteral(".mypy_cache"),
        QStringLiteral(".pytest_cache"), QStringLiteral(".ruff_cache"),   QStringLiteral(".cache"),
        QStringLiteral(".build"),        QStringLiteral("build"),         QStringLiteral("dist")};
    return names;
}

const QSet<QString>& blockedFileNames()
{
    static const QSet<QString> names{QStringLiteral(".envrc"), QStringLiteral(".netrc"), QStringLiteral(".npmrc"),
                                     QStringLiteral(".pypirc")};
    return names;
}

const QSet<QString>& blockedExtensions()
{
    // Written without the dot, since isActionable looks up the text after the last dot.
    static const QSet<QString> names{QStringLiteral("pem"), QStringLiteral("key"),      QStringLiteral("p12"),
                                     QStringLiteral("pfx"), QStringLiteral("jks"),      QStringLiteral("keystore"),
                                     QStringLiteral("mobileprovision")};
    return names;
}

}  // namespace

QString corvelAssistantModeRawValue(CorvelAssistantMode mode)
{
    return mode == CorvelAssistantMode::agent ? QStringLiteral("agent") : QStringLiteral("chat");
}

std::optional<CorvelAssistantMode> corvelAssistantModeFromRaw(const QString& raw)
{
    // The match is exact and case-sensitive, so "Agent" or an empty string gives no mode instead
    // of falling back to chat.
    if (raw == u"chat") {
        return CorvelAssistantMode::chat;
    }
    if (raw == u"agent") {
        return CorvelAssistantMode::agent;
    }
    return std::nullopt;
}

QString CorvelAssistantFilePolicy::standardizedPath(const QUrl& url)
{
    return standardizedPath(url.toLocalFile());
}

QString CorvelAssistantFilePolicy::standardizedPath(const QString& path)
{
    return path.isEmpty() ? path : QDir::cleanPath(path);
}

QString CorvelAssistantFilePolicy::resolvedPath(const QString& path)
{
    const QString clean = standardizedPath(path);
    if (clean.isEmpty()) {
        return clean;
    }
    std::error_code error;
    // weakly_canonical also accepts a path whose tail does not exist yet, where canonical would
    // fail. The error_code overload reports file system failures through `error` instead of
    // throwing.
    const std::filesystem::path resolved =
        std::filesystem::weakly_canonical(std::filesystem::path(QFile::encodeName(clean).toStdString()), error);
    if (error) {
        return clean;
    }
    QString result = QFile::decodeName(QByteArray::fromStdString(resolved.native()));
    // A trailing slash would make the same folder compare as two different strings. The size check
    // keeps the root "/" from becoming empty.
    if (result.size() > 1 && result.endsWith(u'/')) {
        result.chop(1);
    }
    return result;
}

bool CorvelAssistantFilePolicy::isBelow(const QString& resolvedFile, const QString& resolvedFolder)
{
    if (resolvedFolder.isEmpty()) {
        return false;
    }
    // The added slash makes the match end at a component: "/p/app" becomes "/p/app/", which
    // "/p/app2/x" does not start with. The root already ends in a slash, and a second one would
    // match nothing.
    const QString prefix = resolvedFolder.endsWith(u'/') ? resolvedFolder : resolvedFolder + u'/';
    return resolvedFile.size() > prefix.size() && resolvedFile.startsWith(prefix);
}

std::optional<QString> CorvelAssistantFilePolicy::relativePath(const QUrl& fileURL, const QUrl& projectURL)
{
    const QString file = resolvedPath(fileURL);
    const QString project = resolvedPath(projectURL);
    if (!isBelow(file, project)) {
        return std::nullopt;
    }
    // Has to be built as in isBelow, so that the cut falls right after the slash: for "/p/app" the
    // prefix has 7 characters and "/p/app/src/a.py" gives "src/a.py".
    const QString prefix = project.endsWith(u'/') ? project : project + u'/';
    return file.mid(prefix.size());
}

QString CorvelAssistantFilePolicy::displayName(const QUrl& fileURL, const QUrl& projectURL)
{
    if (auto relative = relativePath(fileURL, projectURL)) {
        return *relative;
    }
    // Takes the name from the unresolved path, so a link that leads out of the project is shown
    // under its own name, not its target's.
    return QFileInfo(standardizedPath(fileURL)).fileName();
}

bool CorvelAssistantFilePolicy::isActionable(const std::optional<QUrl>& fileURL, const std::optional<QUrl>& projectURL)
{
    // toLocalFile gives an empty string for a URL that is not local, so such URLs are turned away
    // before paths are compared.
    if (!fileURL || !projectURL || !fileURL->isLocalFile() || !projectURL->isLocalFile()) {
        return false;
    }
    const QString file = resolvedPath(*fileURL);
    const QString project = resolvedPath(*projectURL);
    if (!isBelow(file, project)) {
        return false;
    }
    const QStringList components = file.split(u'/', Qt::SkipEmptyParts);
    for (const QString& component : components) {
        if (blockedDirectoryNames().contains(component.toLower())) {
            return false;
        }
    }
    const QString name = components.isEmpty() ? QString() : components.last().toLower();
    // The dot in ".env." limits the prefix test to variants such as ".env.local"; a name like
    // ".envoy" does not match.
    if (name == u".env" || name.startsWith(u".env.") || blockedFileNames().contains(name)) {
        return false;
    }
    const qsizetype dot = name.lastIndexOf(u'.');
    // Only the last suffix counts: "ca.tar.pem" gives "pem" and is refused. A name without a dot
    // gives an empty extension, which is not in the set.
    const QString extension = dot < 0 ? QString() : name.mid(dot + 1);
    return !blockedExtensions().contains(extension);
}
