#pragma once

#include <QFrame>

#include <functional>
#include <optional>

class QLineEdit;

// The small popover that edits one breakpoint's condition: Return or "Save"
// saves the trimmed text (empty text clears the condition), "Clear" clears it.
// It closes when the user clicks elsewhere.
class CorvelBreakpointConditionController : public QFrame {
    Q_OBJECT
public:
    CorvelBreakpointConditionController(int line, const std::optional<QString>& initialCondition,
                                        std::function<void(std::optional<QString>)> onSave, QWidget* parent = nullptr);

    int line() const { return m_line; }
    QLineEdit* conditionField() const { return m_conditionField; }

    void save();
    void clear();

protected:
    void showEvent(QShowEvent* event) override;

private:
    int m_line;
    std::optional<QString> m_initialCondition;
    std::function<void(std::optional<QString>)> m_onSave;
    QLineEdit* m_conditionField = nullptr;
};
