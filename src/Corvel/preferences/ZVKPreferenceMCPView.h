#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class CorvelCompactLocationView;
class CorvelHelperPreferenceModel;
class CorvelSymbolLabel;
class QHBoxLayout;
class QLabel;
class QMessageBox;
class QPushButton;
class QToolButton;

// MCP & Coding Agents: whether Corvel Helper's MCP executable is installed
// and enabled, its switch, the command lines that register it with Codex
// and Claude, what it offers, and the download of a helper that has it.
class ZVKPreferenceMCPView : public QWidget {
    Q_OBJECT
public:
    struct ActionRow {
        QString title;
        QString symbol;
        bool enabled = true;
        std::function<void()> action;
    };

    explicit ZVKPreferenceMCPView(QWidget* parent = nullptr);
    ZVKPreferenceMCPView(CorvelHelperPreferenceModel* model, QWidget* parent);

    // The command that registers `path` after `prefix`: the path in double
    // quotes when it is plain, else in POSIX single quotes, so nothing in
    // it runs in the user's shell.
    static QString agentCommand(const QString& prefix, const QString& path);
    static inline const QString kCodexPrefix = QStringLiteral("codex mcp add corvel -- ");
    static inline const QString kClaudePrefix = QStringLiteral("claude mcp add --scope user corvel -- ");

    CorvelHelperPreferenceModel& model() const { return *m_model; }
    // The "MCP Actions" menu's rows for the model's state.
    QList<ActionRow> actionRows();
    QToolButton* actionsMenuButton() const { return m_menu; }
    CorvelSymbolLabel* statusTitle() const { return m_statusTitle; }
    QLabel* statusDetail() const { return m_statusDetail; }
    CorvelCompactLocationView* executableView() const { return m_executable; }
    CorvelSymbolLabel* updateHint() const { return m_updateHint; }
    CorvelSymbolLabel* mcpMessage() const { return m_message; }
    CorvelSymbolLabel* mcpError() const { return m_error; }
    QPushButton* copyCodexButton() const { return m_copyCodex; }
    QPushButton* copyClaudeButton() const { return m_copyClaude; }
    const std::optional<QString>& copiedMessage() const { return m_copiedMessage; }
    QWidget* installationSection() const { return m_installation; }
    QPushButton* downloadButton() const { return m_download; }
    QMessageBox* disableConfirmation() const { return m_confirmation; }

    void render();

private:
    void copy(const QString& prefix, const QString& confirmation);
    void askToDisable();

    CorvelHelperPreferenceModel* m_model = nullptr;
    CorvelSymbolLabel* m_statusTitle = nullptr;
    QLabel* m_statusDetail = nullptr;
    QToolButton* m_menu = nullptr;
    QHBoxLayout* m_executableRow = nullptr;
    CorvelCompactLocationView* m_executable = nullptr;
    CorvelSymbolLabel* m_updateHint = nullptr;
    CorvelSymbolLabel* m_message = nullptr;
    CorvelSymbolLabel* m_error = nullptr;
    QPushButton* m_copyCodex = nullptr;
    QPushButton* m_copyClaude = nullptr;
    CorvelSymbolLabel* m_copied = nullptr;
    std::optional<QString> m_copiedMessage;
    QWidget* m_installation = nullptr;
    QWidget* m_installationTitle = nullptr;
    QPushButton* m_download = nullptr;
    QMessageBox* m_confirmation = nullptr;
};
