#pragma once

#include <QWidget>

#include <optional>

class CorvelHelperPreferenceModel;
class CorvelSymbolLabel;
class QLabel;
class QMessageBox;
class QProgressBar;
class QPushButton;

// The live diagnostics of a connected helper and its restart control: the
// content of the Helper section's "Technical Status".
class CorvelHelperTechnicalStatusView : public QWidget {
    Q_OBJECT
public:
    CorvelHelperTechnicalStatusView(CorvelHelperPreferenceModel& model, QWidget* parent);

    // "2h 5m", "3m 7s", "42s".
    static QString helperUptimeText(qint64 seconds);
    // The value of a diagnostics row, empty when the row is not shown.
    QString rowValue(const QString& label) const;
    CorvelSymbolLabel* stateLabel() const { return m_state; }
    QWidget* restartBlock() const { return m_restartBlock; }
    QPushButton* restartButton() const { return m_restartButton; }
    CorvelSymbolLabel* restartOutcome() const { return m_restartOutcome; }

    void render();

Q_SIGNALS:
    void restartRequested();

private:
    CorvelHelperPreferenceModel& m_model;
    QWidget* m_rows = nullptr;
    QList<std::pair<QString, QLabel*>> m_values;
    CorvelSymbolLabel* m_state = nullptr;
    QWidget* m_restartBlock = nullptr;
    QPushButton* m_restartButton = nullptr;
    QWidget* m_restartProgress = nullptr;
    CorvelSymbolLabel* m_restartOutcome = nullptr;
};

// Helper: whether Corvel Helper answers and is verified, its installer,
// what it adds, its diagnostics with the restart control, its removal and a
// note on its security. Everything comes from its own helper model and the
// shared installer download; it refreshes when shown and when the
// application becomes active after the installer was opened.
class ZVKPreferenceHelperView : public QWidget {
    Q_OBJECT
public:
    explicit ZVKPreferenceHelperView(QWidget* parent = nullptr);
    // A view over `model` (tests give one over their own client).
    ZVKPreferenceHelperView(CorvelHelperPreferenceModel* model, QWidget* parent);

    CorvelHelperPreferenceModel& model() const { return *m_model; }
    // The download line's percentage for a progress: clamped to 0…1 (NaN as
    // 0), then truncated toward zero.
    static int downloadPercent(double progress);

    CorvelSymbolLabel* connectionTitle() const { return m_connectionTitle; }
    QLabel* connectionSubtitle() const { return m_connectionSubtitle; }
    QPushButton* refreshButton() const { return m_refresh; }
    QLabel* installHeadline() const { return m_installHeadline; }
    QLabel* installDetail() const { return m_installDetail; }
    QPushButton* installButton() const { return m_install; }
    QWidget* downloadLine() const { return m_downloadLine; }
    QLabel* downloadText() const { return m_downloadText; }
    CorvelSymbolLabel* installerOutcome() const { return m_installerOutcome; }
    CorvelHelperTechnicalStatusView* technicalStatus() const { return m_technical; }
    QWidget* removeSection() const { return m_removeSection; }
    QPushButton* uninstallButton() const { return m_uninstall; }
    CorvelSymbolLabel* uninstallHint() const { return m_uninstallHint; }
    CorvelSymbolLabel* uninstallMessage() const { return m_uninstallMessage; }
    CorvelSymbolLabel* uninstallError() const { return m_uninstallError; }
    QMessageBox* confirmation() const { return m_confirmation; }
    bool showingUpdatePanel() const { return m_showingUpdatePanel; }

    void render();

private:
    void confirm(const QString& title, const QString& message, const QString& action, bool destructive,
                 std::function<void()> accepted);

    CorvelHelperPreferenceModel* m_model = nullptr;
    CorvelSymbolLabel* m_connectionTitle = nullptr;
    QLabel* m_connectionSubtitle = nullptr;
    QPushButton* m_refresh = nullptr;
    QLabel* m_installHeadline = nullptr;
    QLabel* m_installDetail = nullptr;
    QPushButton* m_install = nullptr;
    QWidget* m_downloadLine = nullptr;
    QProgressBar* m_downloadBar = nullptr;
    QLabel* m_downloadText = nullptr;
    CorvelSymbolLabel* m_installerOutcome = nullptr;
    CorvelHelperTechnicalStatusView* m_technical = nullptr;
    QWidget* m_removeSection = nullptr;
    QWidget* m_removeTitle = nullptr;
    QPushButton* m_uninstall = nullptr;
    QWidget* m_uninstallProgress = nullptr;
    CorvelSymbolLabel* m_uninstallHint = nullptr;
    CorvelSymbolLabel* m_uninstallMessage = nullptr;
    CorvelSymbolLabel* m_uninstallError = nullptr;
    QMessageBox* m_confirmation = nullptr;
    bool m_showingUpdatePanel = false;
};
