/*
 * Two small window-modal dialogs that edit a title or a name and leave all decisions to their
 * owner. The owner puts text in with setDraft, hears of typing through draftEdited and gets the
 * answer as a signal. They differ in closing: the rename prompt only reports and stays open until
 * its owner hides it, while the name prompt closes itself.
 */
#include "TevraTesterPrompts.h"

#include "TevraTesterSupport.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TevraTesterRenamePrompt::TevraTesterRenamePrompt(QWidget* parent)
    : QDialog(parent)
{
    setWindowModality(Qt::WindowModal);
    setMinimumWidth(360);
    setWindowTitle(QStringLiteral("Rename conversation"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    auto* heading = TevraTesterLook::plainLabel(QStringLiteral("Rename conversation"), this);
    QFont font = heading->font();
    font.setBold(true);
    heading->setFont(font);
    layout->addWidget(heading);
    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(QStringLiteral("Title"));
    layout->addWidget(m_field);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    // Buttons in a dialog are auto-default, so a focused Cancel would otherwise take over Return
    // from Rename.
    m_cancel->setAutoDefault(false);
    m_rename = new QPushButton(QStringLiteral("Rename"), this);
    // Return in the field reaches the default button: one confirmation.
    m_rename->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_rename);
    layout->addLayout(buttons);
    // textEdited reports typing only, so setDraft does not come back to the owner as an edit.
    connect(m_field, &QLineEdit::textEdited, this, &TevraTesterRenamePrompt::draftEdited);
    connect(m_cancel, &QPushButton::clicked, this, &TevraTesterRenamePrompt::cancelled);
    // Emits the signal and nothing more; the dialog stays open, so the owner can keep it up while
    // the rename is under way.
    connect(m_rename, &QPushButton::clicked, this, &TevraTesterRenamePrompt::confirmed);
}

void TevraTesterRenamePrompt::setDraft(const QString& draft)
{
    // setText moves the cursor to the end, so a draft that merely comes back from the owner must
    // not disturb typing in the middle.
    if (m_field->text() != draft)
        m_field->setText(draft);
}

QString TevraTesterRenamePrompt::draft() const
{
    return m_field->text();
}

void TevraTesterRenamePrompt::reject()
{
    // Escape and the window's close button ask like "Cancel"; the owner
    // hides the prompt when it lets the conversation go.
    Q_EMIT cancelled();
}

TevraTesterNamePrompt::TevraTesterNamePrompt(QWidget* parent)
    : QDialog(parent)
{
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Your tester name"));
    setMinimumWidth(320);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(10);
    auto* title = TevraTesterLook::plainLabel(QStringLiteral("Your tester name"), this);
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
    layout->addWidget(title);
    auto* message = TevraTesterLook::plainLabel(
        QStringLiteral("This name identifies your future tester conversations. You can change it later."), this);
    message->setWordWrap(true);
    layout->addWidget(message);
    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(QStringLiteral("Name"));
    layout->addWidget(m_field);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setAutoDefault(false);
    m_save = new QPushButton(QStringLiteral("Save"), this);
    m_save->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    layout->addLayout(buttons);
    connect(m_field, &QLineEdit::textEdited, this, &TevraTesterNamePrompt::draftEdited);
    // Closes the dialog itself, so Cancel, Escape and the close button all end in the same
    // rejected signal.
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, [this] {
        // The dialog is closed before the owner hears of it, so a handler may open another window
        // at once. The field keeps its text, and draft() still returns the name.
        accept();
        Q_EMIT confirmed();
    });
}

// Skips equal text for the same reason as the rename prompt: the cursor stays where the user put
// it.
void TevraTesterNamePrompt::setDraft(const QString& draft)
{
    if (m_field->text() != draft)
        m_field->setText(draft);
}

QString TevraTesterNamePrompt::draft() const
{
    return m_field->text();
}

// Changes the label only. The button rejects the dialog either way, so it is up to the owner to
// supply a random name on the first prompt.
void TevraTesterNamePrompt::setFirstPrompt(bool first)
{
    m_cancel->setText(first ? QStringLiteral("Use Random Name") : QStringLiteral("Cancel"));
}

#include "moc_TevraTesterPrompts.cpp"
