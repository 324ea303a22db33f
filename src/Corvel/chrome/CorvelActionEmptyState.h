#pragma once

#include <QList>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

#include "CorvelInk.h"

class QAbstractButton;
class QLabel;
class QVBoxLayout;

// What a panel shows when it has nothing to show: a message, one row per
// suggested action (its title in blue, or white at 0.3 and disabled when it
// has nothing to run, and its shortcut as a hint at the right; the shortcut
// is only shown, never bound) and an optional footnote, at the top left.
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

    // Shows the content, changing the rows in place.
    void setContent(const CorvelInk& ink, const QString& message, const QList<Action>& actions,
                    const std::optional<QString>& footnote);

    QString message() const;
    std::optional<QString> footnote() const;
    const QList<Action>& actions() const { return m_actions; }
    // The controls of a row (for tests and accessibility).
    QAbstractButton* actionButton(qsizetype index) const;
    QLabel* shortcutLabel(qsizetype index) const;
    QLabel* messageLabel() const { return m_message; }
    QLabel* footnoteLabel() const { return m_footnote; }
    // Presses the action's button (what a click does); nothing for an
    // action without `run`.
    void trigger(qsizetype index);

private:
    struct Row {
        QWidget* widget = nullptr;
        QAbstractButton* button = nullptr;
        QLabel* shortcut = nullptr;
    };
    Row makeRow();

    CorvelInk m_ink;
    QVBoxLayout* m_layout = nullptr;
    QLabel* m_message = nullptr;
    QLabel* m_footnote = nullptr;
    QList<Row> m_rows;
    QList<Action> m_actions;
    std::optional<QString> m_footnoteText;
};
