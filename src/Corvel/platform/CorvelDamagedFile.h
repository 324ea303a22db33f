#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// A stored file of ours that does not decode is never written over: it is
// moved aside first, under "<name>.corrupt-<UUID>.<suffix>" in its own
// folder (the name the bookmark archive's copies take), what still decodes
// is read from it and written back in its place, and the user is told once
// which file was set aside.
namespace CorvelDamagedFile {

// The JSON object `bytes` hold. Bytes cut short or damaged part way give the
// object of every member that was complete before the damage (an object or
// array it was in keeps its complete members too), and `damaged` is set.
// Nothing when the bytes do not begin an object at all.
std::optional<QJsonObject> salvageObject(const QByteArray& bytes, bool* damaged = nullptr);

// The name a copy of `path` takes beside it.
QString asideName(const QString& path);

// Moves the file at `path` aside and tells the user; the new path, or
// nothing when it could not be moved (the file is then left where it is).
std::optional<QString> setAside(const QString& path);

// Keeps `bytes`, a damaged value that lives inside another file, beside that
// file as a file of its own named after `nameLike` ("settings1.json" in the
// defaults' folder), 0600, and tells the user; the copy's path.
std::optional<QString> keepAside(const QString& nameLike, const QByteArray& bytes);

struct Notice {
    QString file;  // what could not be read in full
    QString copy;  // where it is kept as it was
};

// What tells the user: the application's presenter sees each notice once,
// on the main thread, the notices of one turn of the event loop together.
// Notices made before a presenter is installed wait for it.
void setPresenter(std::function<void(const QList<Notice>&)> presenter);

}  // namespace CorvelDamagedFile
