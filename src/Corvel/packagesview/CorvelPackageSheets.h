#pragma once

#include <QDialog>
#include <QPointer>

#include <optional>

#include "CorvelInk.h"

class CorvelNativeWorkspaceModel;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// "Install from Git / VCS": a repository URL and an optional revision, handed
// to the model as typed; a refusal stays in the message line (in place of
// the trust note) until the next attempt, an accepted request closes the
// sheet. Window-modal over the project window, 520 by 330.
class CorvelVCSInstallSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr QSize sheetSize{520, 330};
    static inline const QString trustNote =
        QStringLiteral("Only install code you trust. pip may execute the package build system.");

    CorvelVCSInstallSheet(CorvelNativeWorkspaceModel& model, const CorvelInk& ink, QWidget* window = nullptr);

    // What "Install" does: asks the model; its refusal is kept and shown.
    void install();

    const std::optional<QString>& validationError() const { return m_validationError; }
    QLineEdit* repositoryField() const { return m_repository; }
    QLineEdit* revisionField() const { return m_revision; }
    QPushButton* installButton() const { return m_install; }
    QPushButton* cancelButton() const { return m_cancel; }
    QLabel* messageLabel() const { return m_message; }
    QLabel* messageSymbol() const { return m_messageSymbol; }

private:
    void showMessage();
    void followFields();

    QPointer<CorvelNativeWorkspaceModel> m_model;
    CorvelInk m_ink;
    std::optional<QString> m_validationError;
    QLineEdit* m_repository = nullptr;
    QLineEdit* m_revision = nullptr;
    QLabel* m_messageSymbol = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_install = nullptr;
    QPushButton* m_cancel = nullptr;
};

// "Package Sources": the default index first (not removable), then the
// project's extra indexes from the model, an add row and the model's answer.
// Additions and removals are stored at once; "Done" only closes. Return in
// the URL field adds. Window-modal over the project window, 590 by 390.
class CorvelPackageRepositoriesSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr QSize sheetSize{590, 390};
    static inline const QString credentialsNote =
        QStringLiteral("Credentials are not stored in repository URLs. Configure authenticated indexes in pip instead.");

    CorvelPackageRepositoriesSheet(CorvelNativeWorkspaceModel& model, const CorvelInk& ink, QWidget* window = nullptr);

    // "https://" + the package index host + "/simple".
    static QString defaultIndexURL();

    // What "Add" and Return in the field do.
    void addRepository();

    const std::optional<QString>& validationError() const { return m_validationError; }
    QLineEdit* urlField() const { return m_field; }
    QPushButton* addButton() const { return m_add; }
    QPushButton* doneButton() const { return m_done; }
    QLabel* messageLabel() const { return m_message; }
    // The sources as listed, the default first.
    QStringList listedSources() const;
    // The remove button of an extra source's row; none for the default.
    QAbstractButton* removeButton(const QString& url) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshList();
    void showMessage();
    QWidget* makeRow(const QString& symbol, const QColor& symbolColour, const QString& url,
                     const std::optional<QString>& caption, bool removable);

    QPointer<CorvelNativeWorkspaceModel> m_model;
    CorvelInk m_ink;
    std::optional<QString> m_validationError;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QStringList m_listed;
    QStringList m_shownURLs;
    QLineEdit* m_field = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_done = nullptr;
    QLabel* m_message = nullptr;
};
