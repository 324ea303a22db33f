#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// Asks for a conversation's new title. It only edits the text and reports
// the buttons: "Rename" (and Return) confirm without closing, the owner
// closes it when it takes the rename in hand; "Cancel" (and Escape) ask the
// owner to close it.
class TevraTesterRenamePrompt : public QDialog {
    Q_OBJECT
public:
    explicit TevraTesterRenamePrompt(QWidget* parent = nullptr);

    void setDraft(const QString& draft);
    QString draft() const;
    QLineEdit* field() const { return m_field; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* renameButton() const { return m_rename; }

    void reject() override;

Q_SIGNALS:
    void draftEdited(const QString& draft);
    void confirmed();
    void cancelled();

private:
    QLineEdit* m_field = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_rename = nullptr;
};

// Asks for the tester's display name. Either button closes it; only "Save"
// confirms. On the automatic first prompt the cancel button keeps the random
// name the client has already stored.
class TevraTesterNamePrompt : public QDialog {
    Q_OBJECT
public:
    explicit TevraTesterNamePrompt(QWidget* parent = nullptr);

    void setDraft(const QString& draft);
    QString draft() const;
    void setFirstPrompt(bool first);
    QLineEdit* field() const { return m_field; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* saveButton() const { return m_save; }

Q_SIGNALS:
    void draftEdited(const QString& draft);
    void confirmed();

private:
    QLineEdit* m_field = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
};
