#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QUrl>

#include <functional>
#include <map>
#include <optional>

#include "CorvelJSONReader.h"

class CorvelUserDefaults;

// One project window's layout, recent files and navigation history: kept in
// window-state.json in the project's support folder and mirrored in the user
// defaults under keys private to the project folder's path. Every setter
// writes through at once; every failure is silent and leaves a working store.
class CorvelWorkspaceWindowStateStore {
public:
    // The names of the values. Five are declared and never read or written.
    enum class Key {
        activeLeftTool, leftContentVisible, leftContentWidth, selectedBottomTool, bottomCollapsed, bottomHeight,
        selectedRightTool, rightCollapsed, rightWidth, leftTopTool, leftBottomTool, leftBottomVisible,
        leftSlotSplit, resultsSurface, resultsCollapsed, aiCollapsed, aiWidth, recentFiles, navigationBack,
        navigationForward
    };
    static QString rawValue(Key key);
    static std::optional<Key> keyFromRawValue(const QString& raw);

    // The document written to window-state.json.
    struct StateDocument {
        int schemaVersion = 1;
        QMap<QString, bool> booleans;
        QMap<QString, double> numbers;
        QMap<QString, QString> strings;

        // All four members are required, each of its type.
        static const CorvelJSONReader::Fields<StateDocument>& fields();
        QJsonObject toJson() const { return fields().encode(*this); }
        static std::optional<StateDocument> fromJson(const QJsonValue& json)
        {
            auto document = fields().decode(json);
            return document ? std::optional(std::move(*document)) : std::nullopt;
        }
        // The file's bytes: a JSON document decoded as above.
        static std::optional<StateDocument> fromFileData(const QByteArray& bytes);
        bool operator==(const StateDocument&) const = default;
    };

    // Names the project's support folder for a project folder (the project
    // store does, from the folder's bookmark and instance identifier, creating
    // the folder); none when there is no bookmark, no instance identifier or
    // the folder cannot be made. Kept outside so this store stands alone.
    using SupportFolderLocator = std::function<std::optional<QUrl>(const QUrl& projectFolder)>;

    static inline const QString keyPrefixBase = QStringLiteral("Corvel.Workspace.Window.");
    static inline const QString stateFileName = QStringLiteral("window-state.json");

    CorvelWorkspaceWindowStateStore(const std::optional<QUrl>& projectURL, CorvelUserDefaults& defaults,
                                    const SupportFolderLocator& supportFolder = {});
    CorvelWorkspaceWindowStateStore(const CorvelWorkspaceWindowStateStore&) = delete;
    CorvelWorkspaceWindowStateStore& operator=(const CorvelWorkspaceWindowStateStore&) = delete;

    const QString& keyPrefix() const { return m_keyPrefix; }
    const std::optional<QUrl>& stateURL() const { return m_stateURL; }
    const StateDocument& state() const { return m_state; }

    bool boolValue(Key key, bool defaultValue) const;      // bool(for:default:)
    double doubleValue(Key key, double defaultValue) const;  // double(for:default:)
    std::optional<QString> string(Key key) const;

    void setBool(bool value, Key key);
    // A value that is not a finite number is ignored.
    void setDouble(double value, Key key);
    // No value removes the key from the document and from the user defaults.
    // The document is saved only when the value changes it.
    void setString(const std::optional<QString>& value, Key key);
    // Applies every entry as setString does, then saves once when any changed the document.
    void setStrings(const std::map<Key, std::optional<QString>>& values);
    // Applies every entry as setDouble does, then saves once.
    void setDoubles(const std::map<Key, double>& values);

    // Writes the document atomically to stateURL; nothing without one.
    void save();

    // 64-bit FNV-1a of the UTF-8 bytes of `text`.
    static quint64 fnv1a64(const QByteArray& bytes);

private:
    QString mirroredKey(Key key) const { return m_keyPrefix + rawValue(key); }
    // From the document, else from the user-defaults mirror, else the default.
    template <typename T>
    T valueFor(const QMap<QString, T>& values, Key key, T defaultValue) const;
    // Whether the document's value changed (the mirror takes the value either way).
    bool applyString(const std::optional<QString>& value, Key key);
    // False for a value that is not a finite number (nothing is applied).
    bool applyDouble(double value, Key key);
    void load();

    CorvelUserDefaults& m_defaults;
    QString m_keyPrefix;
    std::optional<QUrl> m_stateURL;
    StateDocument m_state;
};
