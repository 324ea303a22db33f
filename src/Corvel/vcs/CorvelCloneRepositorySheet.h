#pragma once

#include <QDialog>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

#include "CorvelError.h"
#include "CorvelInk.h"

#include <tl/expected.hpp>

class CorvelElidedLabel;
class CorvelSpinner;
class QLabel;
class QLineEdit;
class QPushButton;

// The "Clone Repository" sheet: a repository URL, the folder the clone's
// folder is made in, and Clone. The clone runs in Corvel Helper; once it
// has succeeded the folder is remembered as a recent project, the sheet
// closes and the folder opens as a project.
class CorvelCloneRepositorySheet : public QDialog {
    Q_OBJECT
public:
    using CloneResult = tl::expected<void, CorvelError>;
    struct Services {
        // Clones `remoteURL` (as typed) into `destination`, for the project
        // folder `projectURL`; the helper client's by default.
        std::function<QCoro::Task<CloneResult>(QUrl projectURL, QString remoteURL, QUrl destination)> clone;
        // Remembers the new clone as the most recent project.
        std::function<void(const QUrl&)> recordProject;
        // The folder panel: the chosen folder, or none when cancelled.
        std::function<std::optional<QUrl>(QWidget* parent, const QUrl& start)> chooseFolder;
    };

    // The folder name a clone of `remoteURL` gets; none when there is none.
    static std::optional<QString> repositoryName(const QString& remoteURL);
    static Services defaultServices();

    CorvelCloneRepositorySheet(std::optional<QUrl> contextProjectURL, QUrl destinationParentURL,
                               std::function<void(const QUrl&)> openProject, const CorvelInk& ink,
                               QWidget* parent = nullptr, Services services = defaultServices());

    void cloneRepository();
    void chooseLocation();

    const QUrl& destinationParentURL() const { return m_destinationParentURL; }
    bool isCloning() const { return m_isCloning; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }

    // The controls (for tests and accessibility).
    QLineEdit* urlField() const { return m_url; }
    CorvelElidedLabel* destinationLabel() const { return m_destination; }
    QPushButton* chooseButton() const { return m_choose; }
    QLabel* errorLabel() const { return m_error; }
    QWidget* progress() const { return m_progress; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* cloneButton() const { return m_clone; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

private:
    // The sheet's width, and its height but for an error that needs more.
    static constexpr int kSheetWidth = 560;
    static constexpr int kSheetHeight = 330;

    void refresh();
    QCoro::Task<> runClone(QString remote, QUrl destination);

    std::optional<QUrl> m_contextProjectURL;
    QUrl m_destinationParentURL;
    std::function<void(const QUrl&)> m_openProject;
    CorvelInk m_ink;
    Services m_services;
    bool m_isCloning = false;
    std::optional<QString> m_errorMessage;

    QLineEdit* m_url = nullptr;
    CorvelElidedLabel* m_destination = nullptr;
    QPushButton* m_choose = nullptr;
    QLabel* m_error = nullptr;
    QWidget* m_progress = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_clone = nullptr;
};
