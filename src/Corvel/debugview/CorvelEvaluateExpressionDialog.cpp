/*
 * Builds a small modal prompt and reports its text through a callback instead of a return value.
 * ask() creates the dialog, connects the callback to acceptance and returns while the dialog is
 * still open; rejecting it never reaches the callback.
 */
#include "CorvelEvaluateExpressionDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CorvelEvaluateExpressionDialog::CorvelEvaluateExpressionDialog(QWidget* window) : QDialog(window)
{
    setWindowTitle(QStringLiteral("Evaluate Expression"));
    // Window modality blocks the parent window, so without a parent the dialog has to block the
    // whole application.
    setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(this);
    m_message = new QLabel(QStringLiteral("Evaluate Expression"), this);
    QFont bold = m_message->font();
    bold.setBold(true);
    m_message->setFont(bold);
    m_message->setTextFormat(Qt::PlainText);
    layout->addWidget(m_message);
    m_informative = new QLabel(QStringLiteral("Evaluate a Python expression in the current stack frame."), this);
    m_informative->setTextFormat(Qt::PlainText);
    m_informative->setWordWrap(true);
    layout->addWidget(m_informative);
    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(QStringLiteral("Python expression"));
    m_field->setFixedSize(360, 24);
    layout->addWidget(m_field);
    auto* buttons = new QDialogButtonBox(this);
    m_evaluate = buttons->addButton(QStringLiteral("Evaluate"), QDialogButtonBox::AcceptRole);
    m_cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    m_evaluate->setDefault(true);
    m_evaluate->setAutoDefault(true);
    // An auto-default button takes over Return when it gets the focus; with that off for Cancel,
    // Return stays with Evaluate.
    m_cancel->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    m_field->setFocus();
}

CorvelEvaluateExpressionDialog* CorvelEvaluateExpressionDialog::ask(QWidget* window,
                                                                    std::function<void(const QString&)> evaluate)
{
    auto* dialog = new CorvelEvaluateExpressionDialog(window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The field can still be read here because deletion on close is deferred until after the
    // signal. An empty function is skipped.
    connect(dialog, &QDialog::accepted, dialog, [dialog, evaluate = std::move(evaluate)] {
        if (evaluate) {
            evaluate(dialog->field()->text());
        }
    });
    // open() does not wait for an answer, so the returned pointer holds only until the dialog
    // closes.
    dialog->open();
    dialog->field()->setFocus();
    return dialog;
}

#include "moc_CorvelEvaluateExpressionDialog.cpp"
