#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

// Evaluate Expression: asks for a Python expression over the window it is
// modal to. "Evaluate" is the default button; Escape and "Cancel" close it
// without an answer.
class CorvelEvaluateExpressionDialog : public QDialog {
    Q_OBJECT
public:
    explicit CorvelEvaluateExpressionDialog(QWidget* window = nullptr);

    QLineEdit* field() const { return m_field; }
    QPushButton* evaluateButton() const { return m_evaluate; }
    QPushButton* cancelButton() const { return m_cancel; }
    QLabel* messageLabel() const { return m_message; }
    QLabel* informativeLabel() const { return m_informative; }

    // Shows a dialog modal to `window` (the application when none) and,
    // once "Evaluate" is chosen, hands the field's text to `evaluate`. The
    // dialog deletes itself when it closes.
    static CorvelEvaluateExpressionDialog* ask(QWidget* window, std::function<void(const QString&)> evaluate);

private:
    QLabel* m_message = nullptr;
    QLabel* m_informative = nullptr;
    QLineEdit* m_field = nullptr;
    QPushButton* m_evaluate = nullptr;
    QPushButton* m_cancel = nullptr;
};
