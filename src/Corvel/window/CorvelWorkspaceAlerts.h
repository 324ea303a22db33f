#pragma once

#include <QDialog>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class CorvelNativeWorkspaceModel;
struct CorvelWorkspacePromptState;
struct CorvelWorkspaceVersionControlState;
class QLineEdit;
class QPushButton;

// One alert of a project window, as data: what it says and its buttons in
// the order they are declared.
struct CorvelAlertDescriptor {
    // In the order the window shows them when several are due.
    enum class Kind { createGitBranch, fileChangedByGit, discardUnsavedChanges, fileChangedOnDisk, saveChanges, error };
    enum class Role { plain, cancel, destructive };
    struct Button {
        QString title;
        Role role = Role::plain;
        bool operator==(const Button&) const = default;
    };

    Kind kind;
    QString title;
    QString message;
    QList<Button> buttons;
    // Return presses it; never a destructive one.
    int defaultButton = 0;
    // The placeholder of the alert's text field; none: no field.
    std::optional<QString> textFieldPlaceholder;

    // The button Escape and the window's close button answer with: the
    // cancel button, else the default one.
    int escapeButton() const;
    bool operator==(const CorvelAlertDescriptor&) const = default;

    // The first alert due for the model's questions; none when nothing is
    // asked.
    static std::optional<CorvelAlertDescriptor> due(const CorvelWorkspacePromptState& prompts,
                                                    const CorvelWorkspaceVersionControlState& versionControl);
    static bool isDue(Kind kind, const CorvelWorkspacePromptState& prompts,
                      const CorvelWorkspaceVersionControlState& versionControl);
};

// A window-modal alert: a title, a plain-text message and the buttons; it
// deletes itself once closed. Escape answers with the escape button.
class CorvelAlertDialog : public QDialog {
    Q_OBJECT
public:
    CorvelAlertDialog(const CorvelAlertDescriptor& descriptor, QWidget* parent);
    const CorvelAlertDescriptor& descriptor() const { return m_descriptor; }
    QPushButton* button(int index) const { return m_buttons.value(index); }
    QLineEdit* textField() const { return m_textField; }
    // The button it was answered with; none while open or when dismissed.
    std::optional<int> answer() const { return m_answer; }
    // Closes the alert without an answer (its question was settled elsewhere).
    void dismiss();

public Q_SLOTS:
    void reject() override;

private:
    void close(std::optional<int> answer);

    CorvelAlertDescriptor m_descriptor;
    QList<QPushButton*> m_buttons;
    QLineEdit* m_textField = nullptr;
    std::optional<int> m_answer;
    bool m_closed = false;
};

// The alerts of a project window over its model's questions: shown one at
// a time in their order while the model asks, answered through the model's
// operations; an alert whose question was settled elsewhere closes.
class CorvelWorkspaceAlerts : public QObject {
    Q_OBJECT
public:
    CorvelWorkspaceAlerts(CorvelNativeWorkspaceModel& model, QWidget* window);
    CorvelAlertDialog* current() const { return m_current; }
    // Shows the first alert due unless one is open (nothing while the
    // window is hidden or a sheet is held in front).
    void refresh();
    // While it answers true, no alert opens (a sheet is in front).
    void setHeldBack(std::function<bool()> heldBack) { m_heldBack = std::move(heldBack); }

Q_SIGNALS:
    // An alert has closed and its answer has reached the model.
    void closed();

private:
    void answer(CorvelAlertDescriptor::Kind kind, int button);
    // The branch alert's field and Create button follow the model.
    void updateBranchAlert();

    CorvelNativeWorkspaceModel& m_model;
    QWidget* m_window;
    QPointer<CorvelAlertDialog> m_current;
    std::function<bool()> m_heldBack;
};
