#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>

class CorvelSymbolLabel;
class QLabel;
class QMessageBox;
class QPushButton;

// Feedback & Support: the tester tickets, the removal of the user's usage
// data (after a confirmation), and the support website.
class ZVKPreferenceSupportView : public QWidget {
    Q_OBJECT
public:
    explicit ZVKPreferenceSupportView(QWidget* parent = nullptr);

    bool showsRemoveDataConfirmation() const { return m_confirmation != nullptr; }
    bool isRemovingData() const { return m_isRemovingData; }
    const std::optional<QString>& removalMessage() const { return m_removalMessage; }
    bool removalFailed() const { return m_removalFailed; }

    QPushButton* testerTicketsButton() const { return m_tester; }
    QPushButton* removeDataButton() const { return m_remove; }
    QWidget* removalProgress() const { return m_progress; }
    QLabel* removalMessageLabel() const { return m_message; }
    QLabel* supportLink() const { return m_supportLink; }
    // The confirmation while it is up.
    QMessageBox* confirmation() const { return m_confirmation; }

    // The confirmation's "Remove Data".
    void confirmRemoval();

Q_SIGNALS:
    void removalStateChanged();

private:
    QCoro::Task<> removeData();
    void showState();

    bool m_isRemovingData = false;
    std::optional<QString> m_removalMessage;
    bool m_removalFailed = false;
    QPushButton* m_tester = nullptr;
    QPushButton* m_remove = nullptr;
    QWidget* m_progress = nullptr;
    QLabel* m_message = nullptr;
    QLabel* m_supportLink = nullptr;
    QMessageBox* m_confirmation = nullptr;
};
