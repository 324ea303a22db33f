#pragma once

#include <QCheckBox>
#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

#include "CorvelProjectInterpreterSettingsPresentation.h"
#include "CorvelProjectSettingsRows.h"
#include "CorvelProjectToolStatus.h"
#include "CorvelProjectSettingsViewFields.h"
#include "CorvelRunConfiguration.h"

class CorvelProjectSettingsModel;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

// The file and folder choosers of the sheet, behind one interface so
// tests can answer them. The installed one shows modal file dialogs.
class CorvelProjectSettingsChoosers {
public:
    virtual ~CorvelProjectSettingsChoosers() = default;
    virtual std::optional<QString> chooseProjectScriptPath(const QString& projectPath) = 0;
    virtual std::optional<QString> chooseCustomInterpreterPath() = 0;
    virtual std::optional<QString> chooseDirectoryPath(const QString& title, const QString& currentPath) = 0;

    // The folder the script chooser opens in: the project folder when it
    // exists.
    static std::optional<QString> projectSettingsPanelDirectory(const QString& projectPath);
    static CorvelProjectSettingsChoosers& installed();
    // None puts the file dialogs back.
    static void install(CorvelProjectSettingsChoosers* choosers);
};

// The state the editor group derives, with the sentence of an
// interpreter issue.
struct CorvelEditorLanguageState {
    enum class Kind {
        disabled,
        noProject,
        helperRequired,
        virtualEnvironmentMissing,
        pendingInterpreterSelection,
        toolStatusLoading,
        toolsNotInspected,
        pyrightMissing,
        ready,
        interpreterIssue
    };
    Kind kind = Kind::disabled;
    QString issue;

    QString statusLabel() const;
    bool operator==(const CorvelEditorLanguageState&) const = default;
};

// The "Editor" group: the language-server switch and whether Pyright-based
// analysis will work with the interpreter chosen in the sheet.
class CorvelProjectEditorSettingsView : public QWidget {
    Q_OBJECT
public:
    using Row = CorvelProjectInterpreterSettingsPresentation::Row;
    struct Inputs {
        bool languageServerEnabled = true;
        CorvelInterpreterMode interpreterMode = CorvelInterpreterMode::embedded;
        QString customInterpreterPath;
        QString projectPath;
        bool helperAvailable = false;
        bool virtualEnvironmentExists = false;
        std::optional<CorvelProjectToolStatus> projectToolStatus;
        bool isPendingInterpreterSelection = false;
        bool isInstallingPyright = false;
        std::optional<QString> pyrightInstallationError;
        // The toolchain's Pyright is there: the editors and the saved-file
        // analysis ask it, whatever the project environment holds.
        bool toolchainAnswers = false;
    };
    static std::optional<QString> interpreterIssue(const Inputs& in);
    static CorvelEditorLanguageState languageState(const Inputs& in);
    static QString analysisInterpreterText(const Inputs& in);
    static Row status(const Inputs& in);
    static Row analysisInterpreter(const Inputs& in);
    // "Install Pyright", "Use Project .venv & Install Pyright" or the
    // progress text.
    static QString installButtonText(const Inputs& in);

    explicit CorvelProjectEditorSettingsView(CorvelProjectSettingsModel& model, QWidget* parent = nullptr);
    static Inputs inputs(const CorvelProjectSettingsModel& model);
    void refresh();

    QCheckBox* languageServerToggle() const { return m_toggle; }
    CorvelProjectSettingsValueRow* statusRow() const { return m_status; }
    CorvelProjectSettingsValueRow* analysisRow() const { return m_analysis; }
    QWidget* readyRows() const { return m_ready; }
    QPushButton* installButton() const { return m_install; }
    QWidget* installLine() const { return m_installLine; }
    QLabel* helperCaption() const { return m_helperCaption; }
    QLabel* errorLabel() const { return m_error; }

private:
    CorvelProjectSettingsModel& m_model;
    QCheckBox* m_toggle;
    CorvelProjectSettingsValueRow* m_status;
    CorvelProjectSettingsValueRow* m_analysis;
    QWidget* m_ready;
    CorvelProjectSettingsValueRow* m_readyDefinition;
    QWidget* m_installLine;
    QPushButton* m_install;
    QLabel* m_helperCaption;
    QLabel* m_error;
};

// The "Interpreter" group: how the project runs Python and what that
// choice means before it is saved.
class CorvelProjectInterpreterSettingsView : public QWidget {
    Q_OBJECT
public:
    explicit CorvelProjectInterpreterSettingsView(CorvelProjectSettingsModel& model, QWidget* parent = nullptr);
    static CorvelProjectInterpreterSettingsPresentation presentation(const CorvelProjectSettingsModel& model);
    void refresh();

    QRadioButton* modeButton(CorvelInterpreterMode mode) const;
    CorvelProjectSettingsPathField* customPathField() const { return m_customPath; }
    CorvelProjectSettingsValueRow* row(const QString& title) const { return m_rows.value(title); }
    QWidget* venvPathLine() const { return m_venvPathLine; }
    QWidget* helperLine() const { return m_helperLine; }
    QPushButton* getHelperButton() const { return m_getHelper; }
    QPushButton* refreshButton() const { return m_refresh; }

private:
    CorvelProjectSettingsModel& m_model;
    QButtonGroup* m_modes;
    QHash<int, QRadioButton*> m_modeButtons;
    CorvelProjectSettingsPathField* m_customPath;
    QHash<QString, CorvelProjectSettingsValueRow*> m_rows;
    QWidget* m_venvPathLine = nullptr;
    QWidget* m_helperLine = nullptr;
    QPushButton* m_getHelper;
    QPushButton* m_refresh;
};

// The run section: the configurations on the left with add, duplicate and
// remove; the selected one's form with a live status under each field.
class CorvelProjectRunSettingsView : public QWidget {
    Q_OBJECT
public:
    using Row = CorvelProjectInterpreterSettingsPresentation::Row;
    static Row scriptStatus(const QString& scriptPath);
    static Row directoryStatus(const QString& text, const QString& projectPath, const QString& emptyValue,
                               const QString& emptyHelp);
    static Row argumentsStatus(const QString& text);
    static Row environmentStatus(const QString& text);
    // The second line of a configuration's row.
    static QString rowDetail(const CorvelRunConfiguration& configuration);

    explicit CorvelProjectRunSettingsView(CorvelProjectSettingsModel& model, QWidget* parent = nullptr);
    void refresh();

    QLineEdit* nameEdit() const { return m_name; }
    QLineEdit* scriptEdit() const { return m_script; }
    QPushButton* chooseScriptButton() const { return m_chooseScript; }
    CorvelProjectSettingsPathField* runDirectoryField() const { return m_runDirectory; }
    QLineEdit* argumentsEdit() const { return m_arguments; }
    QPlainTextEdit* environmentEdit() const { return m_environment; }
    CorvelProjectSettingsPathField* terminalDirectoryField() const { return m_terminalDirectory; }
    CorvelProjectSettingsValueRow* row(const QString& title) const { return m_rows.value(title); }
    QPushButton* addButton() const { return m_add; }
    QPushButton* duplicateButton() const { return m_duplicate; }
    QPushButton* removeButton() const { return m_remove; }
    // The list rows, in order, by configuration id.
    QList<QWidget*> configurationRows() const { return m_configurationRows; }
    QWidget* configurationRow(const QString& id) const;
    // Selects a row's configuration and then puts the focus in the name field.
    void rename(const QString& id);

private:
    void rebuildList();
    void chooseDirectory(CorvelProjectSettingsPathField* field, QString CorvelProjectSettingsViewFields::*text);

    CorvelProjectSettingsModel& m_model;
    QVBoxLayout* m_list;
    QList<QWidget*> m_configurationRows;
    QString m_listSignature;
    QLineEdit* m_name;
    QLineEdit* m_script;
    QPushButton* m_chooseScript;
    CorvelProjectSettingsPathField* m_runDirectory;
    QLineEdit* m_arguments;
    QPlainTextEdit* m_environment;
    CorvelProjectSettingsPathField* m_terminalDirectory;
    QHash<QString, CorvelProjectSettingsValueRow*> m_rows;
    QPushButton* m_add;
    QPushButton* m_duplicate;
    QPushButton* m_remove;
};
