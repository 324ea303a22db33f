#pragma once

#include <QList>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

#include "CorvelInk.h"

class QLabel;
class QVBoxLayout;

// The empty state of a panel: a message, one button per action (its shortcut
// shown as a label beside it) and an optional footnote.
class CorvelActionEmptyState : public QWidget {
    Q_OBJECT
public:
    struct Action {
        QUuid id;
        QString title;
        std::optional<QString> shortcut;
        std::function<void()> run;
    };

    explicit CorvelActionEmptyState(QWidget* parent = nullptr);

    void setContent(const CorvelInk& ink, const QString& message, const QList<Action>& actions,
                    const std::optional<QString>& footnote);

    QString message() const;
    std::optional<QString> footnote() const;
    const QList<Action>& actions() const { return m_actions; }
    // Presses the action's button (what a click does).
    void trigger(qsizetype index);

private:
    QLabel* m_message = nullptr;
    QLabel* m_footnote = nullptr;
    QWidget* m_buttons = nullptr;
    QVBoxLayout* m_buttonLayout = nullptr;
    QList<Action> m_actions;
    std::optional<QString> m_footnoteText;
};
