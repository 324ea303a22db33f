#pragma once

#include <QDialog>
#include <QString>

#include <optional>

#include "CorvelAssistantProviding.h"

class QLineEdit;
class QPushButton;

// The texts of the classic panel's key entry and setup button, and how a
// credential-store failure reads in the panel's error line.
namespace CorvelAssistantKeyEntry {

// For a cloud provider, `hasStoredKey` is what the last read found (none:
// not known or the read failed).
QString setupButtonTitle(CorvelAssistantProviderID provider, std::optional<bool> hasStoredKey);
// A missing-entitlement failure of the key store becomes one plain
// sentence; every other text is shown as it is.
QString displayableErrorText(const QString& text);

inline const QString notSavedTitle = QStringLiteral("API Key Not Saved");
inline const QString emptyKeyText = QStringLiteral("Enter an API key before saving.");
inline const QString credentialStorageText =
    QStringLiteral("Secure credential storage is unavailable in this build. Update or reinstall Corvel, then try again.");

}  // namespace CorvelAssistantKeyEntry

// The alert in which the user pastes, replaces or removes a cloud
// provider's key. The key lives only in its password field until the
// caller takes it with `takeKey()`. Ends with one of the three choices;
// "Remove Key" is offered only when a key is stored.
class CorvelAssistantKeyAlert : public QDialog {
    Q_OBJECT
public:
    enum Choice { cancel = 0, save = 1, removeKey = 2 };

    CorvelAssistantKeyAlert(CorvelAssistantProviderID provider, bool hasStoredKey, QWidget* parent);

    QString message() const;
    QLineEdit* keyField() const { return m_field; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }
    // None without a stored key.
    QPushButton* removeButton() const { return m_remove; }
    QPushButton* linkButton() const { return m_link; }
    // The field's text, trimmed; the field is emptied.
    QString takeKey();

Q_SIGNALS:
    void setupPageRequested();

private:
    QString m_message;
    QLineEdit* m_field = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_remove = nullptr;
    QPushButton* m_link = nullptr;
};
