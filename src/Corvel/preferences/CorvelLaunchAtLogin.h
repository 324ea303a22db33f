#pragma once

#include <QObject>
#include <QString>

// Whether the application starts at login: the desktop's autostart entry
// $XDG_CONFIG_HOME/autostart/corvel.desktop. On means the file exists and
// does not say Hidden=true. One shared instance; main thread only.
class CorvelLaunchAtLogin : public QObject {
    Q_OBJECT
public:
    static CorvelLaunchAtLogin& shared();

    // The entry's path.
    static QString entryPath();
    // The program the entry starts: `corvel` beside the running program
    // when it is there, else the running program.
    static QString program();
    // `path` as one argument of a Desktop Entry "Exec" key: in double
    // quotes, with `"`, `` ` ``, `$` and `\` escaped, `%` doubled, and the
    // string value's own backslash escape applied on top.
    static QString execArgument(const QString& path);

    bool isEnabled() const;
    // Writes or removes the entry; false when the file could not be changed.
    bool setEnabled(bool enabled);

Q_SIGNALS:
    void enabledChanged(bool enabled);
};
