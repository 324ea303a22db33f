/*
 * Builds the environment a child process starts with, in layers: the helper's own variables
 * without the embedded interpreter's, then the Python run variables, then the user's. Later layers
 * replace earlier ones. User variables can be tested with a separate check that returns a message,
 * and the finished environment is flattened into NAME=value byte strings.
 */
#include "CorvelHelperChildEnvironment.h"

#include "CorvelProcessEnvironment.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace CorvelHelperChildEnvironment {

QProcessEnvironment base()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& name : CorvelProcessEnvironment::embeddedInterpreterVariables()) {
        environment.remove(name);
    }
    return environment;
}

QMap<QString, QString> pythonRunVariables(const QString& virtualEnvironment)
{
    QMap<QString, QString> variables{{QStringLiteral("PYTHONNOUSERSITE"), QStringLiteral("1")},
                                     {QStringLiteral("PYTHONUNBUFFERED"), QStringLiteral("1")}};
    if (!virtualEnvironment.isEmpty()) {
        variables.insert(QStringLiteral("VIRTUAL_ENV"), virtualEnvironment);
        // The fallback applies only when PATH is unset. With "/p/venv" and an inherited
        // "/usr/bin", PATH becomes "/p/venv/bin:/usr/bin", so the virtual environment's programs
        // are found first.
        const QString inherited = base().value(QStringLiteral("PATH"), QStringLiteral("/usr/local/bin:/usr/bin:/bin"));
        variables.insert(QStringLiteral("PATH"), virtualEnvironment + QStringLiteral("/bin:") + inherited);
    }
    return variables;
}

QProcessEnvironment forPython(const QString& virtualEnvironment, const QMap<QString, QString>& userVariables)
{
    QProcessEnvironment environment = base();
    const QMap<QString, QString> runVariables = pythonRunVariables(virtualEnvironment);
    for (auto it = runVariables.cbegin(); it != runVariables.cend(); ++it) {
        environment.insert(it.key(), it.value());
    }
    // These go in last so that the user wins: a PATH given here replaces the whole value built
    // above, the virtual environment's folder included.
    for (auto it = userVariables.cbegin(); it != userVariables.cend(); ++it) {
        environment.insert(it.key(), it.value());
    }
    return environment;
}

std::optional<QString> invalidVariable(const QMap<QString, QString>& variables)
{
    // Anchoring makes the whole name match. Unanchored, "A=B" would pass on its "A" and then read
    // as variable A in the block.
    static const QRegularExpression identifier(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z_][A-Za-z0-9_]*")));
    for (auto it = variables.cbegin(); it != variables.cend(); ++it) {
        if (!identifier.match(it.key()).hasMatch()) {
            return QStringLiteral("The environment variable name \"%1\" is not valid.").arg(it.key());
        }
        // A NUL ends a C string, so the child would see the value cut off there.
        if (it.value().contains(QChar(0))) {
            return QStringLiteral("The value of the environment variable %1 contains a NUL character.").arg(it.key());
        }
    }
    return std::nullopt;
}

QList<QByteArray> toEnvironmentBlock(const QProcessEnvironment& environment)
{
    QList<QByteArray> block;
    const QStringList keys = environment.keys();
    block.reserve(keys.size());
    for (const QString& key : keys) {
        block.append(QFile::encodeName(key) + '=' + QFile::encodeName(environment.value(key)));
    }
    return block;
}

}  // namespace CorvelHelperChildEnvironment
