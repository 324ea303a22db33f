/*
 * Remembers what the interpreter's variables were at launch, so that child processes can be given
 * those values. Setting a variable records the old value before overwriting it; scrubbed() copies
 * the present environment and puts the recorded values back. Both use the record under its lock.
 */
#include "CorvelProcessEnvironment.h"

#include <QHash>
#include <QMutex>

#include <optional>

namespace CorvelProcessEnvironment {

namespace {

struct Inherited {
    QMutex lock;
    QHash<QString, std::optional<QString>> values;  // name → launch value (none: unset)
};

Inherited& inherited()
{
    static Inherited* state = new Inherited;
    return *state;
}

}  // namespace

const QStringList& embeddedInterpreterVariables()
{
    static const QStringList names = {
        QStringLiteral("PYTHONHOME"), QStringLiteral("PYTHONPATH"), QStringLiteral("PYTHONIOENCODING"),
        QStringLiteral("PYTHONUTF8"), QStringLiteral("MPLBACKEND"),
    };
    return names;
}

void setEmbeddedInterpreterVariable(const QString& name, const QByteArray& value)
{
    Inherited& state = inherited();
    QMutexLocker locker(&state.lock);
    // Started with "/a", then set to "/b" and "/c", a variable keeps "/a" on record, because the
    // second call finds its name.
    if (!state.values.contains(name)) {
        const QByteArray key = name.toLocal8Bit();
        // No value is kept apart from an empty one: scrubbed() removes the first and inserts the
        // second.
        state.values.insert(name, qEnvironmentVariableIsSet(key.constData())
                                      ? std::optional<QString>(qEnvironmentVariable(key.constData()))
                                      : std::nullopt);
    }
    qputenv(name.toLocal8Bit().constData(), value);
}

QProcessEnvironment scrubbed()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    Inherited& state = inherited();
    QMutexLocker locker(&state.lock);
    // Walks the list and not the record, so a further variable is restored only once it is added
    // to embeddedInterpreterVariables().
    for (const QString& name : embeddedInterpreterVariables()) {
        const auto found = state.values.constFind(name);
        if (found == state.values.constEnd()) {
            continue;  // never changed: this process's value is the launch value
        }
        if (found->has_value()) {
            environment.insert(name, **found);
        } else {
            environment.remove(name);
        }
    }
    return environment;
}

}  // namespace CorvelProcessEnvironment
