#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

#include "CorvelProjectSettingsViewFields.h"
#include "CorvelProjectTask.h"
#include "CorvelRunArgumentsValidation.h"

// The edit state of the project settings sheet and every action on it: it
// starts from the fields the window gives, keeps the user's edits, checks
// them, and hands a result to `onSave`. It writes nothing itself; the
// asynchronous refresh and installation drop their answers once it is gone.
// Main thread only.
class CorvelProjectSettingsModel : public QObject {
    Q_OBJECT
public:
    explicit CorvelProjectSettingsModel(const CorvelProjectSettingsViewFields& fields, QObject* parent = nullptr);

    // The edit state (public so the sections bind to it; call `notify`
    // after writing one).
    CorvelProjectSettingsViewFields state;

    // The texts the run buffer was last loaded with: a field the user did
    // not change keeps its stored value exactly.
    struct LoadedRunTexts {
        QString name;
        QString scriptPath;
        QString workingDirectoryPath;
        QString argumentsText;
        QString environmentText;
    };
    const LoadedRunTexts& loadedRunTexts() const { return m_loaded; }

    // No project folder: empty or the placeholder.
    bool hasProjectFolder() const;
    static inline const QString noProjectFolderPlaceholder = QStringLiteral("No project folder selected.");

    std::optional<QString> saveValidationMessage() const;
    // The first message of the run buffer's own checks, or none.
    std::optional<QString> runConfigurationValidationMessage() const;
    CorvelProjectSettingsResult result() const;
    void save();

    CorvelRunConfiguration editedRunConfiguration() const;
    QList<CorvelRunConfiguration> runConfigurationsWithEdits() const;
    void loadSelectedRunConfiguration();
    QString uniqueRunConfigurationName(const QString& base) const;
    std::optional<QString> defaultWorkingDirectoryPath() const;
    std::optional<QString> projectRelativeScriptPath(const QString& scriptPath) const;
    QMap<QString, QStringList> projectTaskArguments() const;
    QList<std::pair<CorvelProjectTask, CorvelRunArgumentsValidation>> taskArgumentValidations() const;
    QString taskArgumentsText(CorvelProjectTask task) const;
    void setTaskArgumentsText(CorvelProjectTask task, const QString& text);

    // The list actions refuse (and answer false) while the selected
    // configuration fails its checks, so a broken buffer is never folded
    // into the list unseen; deleting that configuration stays possible.
    bool selectRunConfiguration(const QString& id);
    bool addRunConfiguration();
    bool duplicateRunConfiguration(const QString& id);
    bool deleteRunConfiguration(const QString& id);

    void applyHelperStatus(const CorvelProjectSettingsHelperStatus& status);
    QString automaticPyrightTaskKey() const;
    bool isPendingInterpreterSelection() const;

    QCoro::Task<> refreshHelperStatus();
    QCoro::Task<> installPyright();
    // Runs the one automatic installation the sheet allows when the key's
    // conditions hold; answers whether it started one.
    bool installPyrightAutomaticallyIfNeeded();

    void notify() { Q_EMIT changed(); }

Q_SIGNALS:
    void changed();

private:
    void foldInEdits() { state.runConfigurations = runConfigurationsWithEdits(); }
    void selectAndLoad(const QString& id);

    LoadedRunTexts m_loaded;
};
