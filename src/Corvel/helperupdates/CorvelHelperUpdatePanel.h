#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class CorvelHelperInstallerDownload;
class CorvelHelperUpdateCoordinator;
class QLabel;
class QProgressBar;
class QPushButton;
class QGridLayout;
class QWidget;

// The view that offers a helper update: what is installed and available,
// whether the update is required, the download's progress, and the buttons
// to download, open, cancel or postpone. It keeps no state of its own: it
// shows the coordinator and the installer download and refreshes on their
// `changed()`. 500 points wide.
class CorvelHelperUpdatePanel : public QWidget {
    Q_OBJECT
public:
    CorvelHelperUpdatePanel(CorvelHelperUpdateCoordinator& updates, CorvelHelperInstallerDownload& download,
                            std::function<void()> dismiss, QWidget* parent = nullptr);

    // What is shown, for tests.
    QString titleText() const;
    QString summaryText() const;
    QString statusText() const;
    QString primaryButtonText() const;
    bool isPrimaryButtonEnabled() const;
    QString cancelButtonText() const;  // empty when there is none
    // The version table's rows as "label: value".
    QStringList versionRows() const;

    void clickPrimary();
    void clickCancel();
    // What the application's becoming active does.
    void applicationDidBecomeActive();

protected:
    // The window has no title bar: it moves by its background.
    void mousePressEvent(QMouseEvent* event) override;

private:
    void refresh();

    CorvelHelperUpdateCoordinator& m_updates;
    CorvelHelperInstallerDownload& m_download;
    std::function<void()> m_dismiss;
    QLabel* m_title = nullptr;
    QLabel* m_summary = nullptr;
    QWidget* m_table = nullptr;
    QGridLayout* m_tableLayout = nullptr;
    QWidget* m_statusRow = nullptr;
    QLabel* m_statusIcon = nullptr;
    QLabel* m_statusLabel = nullptr;
    QProgressBar* m_progress = nullptr;
    QProgressBar* m_busy = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_primary = nullptr;
};
