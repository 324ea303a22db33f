#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// Reads the keys of a request body with their JSON types. The first key that
// is missing or of the wrong type is remembered; the request then answers
// 400 with that sentence. Checks of what the values mean (does the folder
// exist, is the name acceptable) are the static functions below, whose
// sentences reach the user through the path's own failure reply.
class CorvelHelperRequestBody {
public:
    explicit CorvelHelperRequestBody(QJsonObject object);

    QString string(const QString& key);
    // Absent, null or an empty text count as not given.
    std::optional<QString> optionalString(const QString& key);
    qint64 integer(const QString& key);
    std::optional<qint64> optionalInteger(const QString& key);
    bool boolean(const QString& key);
    // Optional: absent gives an empty list.
    QStringList stringList(const QString& key);
    // Optional: absent gives an empty map.
    QMap<QString, QString> stringMap(const QString& key);
    // Standard Base64, strictly decoded.
    QByteArray base64(const QString& key);

    bool isValid() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }

    // An absolute path without NUL characters, cleaned; none when not.
    static std::optional<QString> absolutePath(const QString& path);
    // The sentence for a path that is not an absolute path of an existing folder; none when it is.
    static std::optional<QString> folderProblem(const QString& path, const QString& what);
    // The same for a project folder the helper creates or changes files in
    // (its .venv, installs): also neither the root of the file system nor the
    // home folder itself.
    static std::optional<QString> projectFolderProblem(const QString& path);
    // The sentence for a terminal size outside 1 to kMaxTerminalCells
    // columns and rows; none when both are in range.
    static constexpr qint64 kMaxTerminalCells = 1000;
    static std::optional<QString> terminalSizeProblem(qint64 columns, qint64 rows);
    // One path component that names a file: not empty, "." or "..", and
    // without "/" or NUL.
    static bool isFileName(const QString& text);
    // What pip may be given as one package: a requirement by name that
    // CorvelPackageRequirement accepts, as given; none otherwise.
    static std::optional<QString> packageRequirement(const QString& text);
    // A dotted Python module name.
    static bool isModuleName(const QString& text);

private:
    void fail(const QString& key, const QString& expected);

    QJsonObject m_object;
    QString m_error;
};
