#pragma once

#include <QWidget>

class QPushButton;
class TevraFeedbackView;

// The application's windows around the libraries' views: product feedback,
// the tester welcome and the tester tickets. Each window hides when closed
// and shows again as it was. Main thread only.

// The telemetry library's feedback composer. Nothing in the application
// opens it on its own.
class CorvelUserFeedbackWindowController : public QWidget {
public:
    static constexpr const char* autosaveName = "CorvelProductFeedback";
    CorvelUserFeedbackWindowController();
    TevraFeedbackView* feedbackView() const { return m_view; }
    static CorvelUserFeedbackWindowController& shared();

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TevraFeedbackView* m_view = nullptr;
};

// Greets a tester, at every launch and from "Tester Guide…".
class CorvelTesterWelcomeWindowController : public QWidget {
public:
    // A build without a tester service (no service root or tester key) does
    // not send testers to Tester Tickets: it says there is none.
    explicit CorvelTesterWelcomeWindowController(bool testerService = hasTesterService());
    static bool hasTesterService();
    static CorvelTesterWelcomeWindowController& shared();
    // Centred when it was hidden, then brought forward.
    static void showShared(QObject* sender = nullptr);
    QPushButton* openTicketsButton() const { return m_openTickets; }
    QPushButton* startTestingButton() const { return m_startTesting; }

private:
    QPushButton* m_openTickets = nullptr;
    QPushButton* m_startTesting = nullptr;
};

// The tester conversations view over the shared tester client.
class CorvelTesterWindowController : public QWidget {
public:
    static constexpr const char* autosaveName = "CorvelTesterTickets";
    CorvelTesterWindowController();
    static CorvelTesterWindowController& shared();
    // Shown at its saved frame (centred only the first time), then brought forward.
    static void showShared(QObject* sender = nullptr);
    QWidget* contentView() const { return m_content; }

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_content = nullptr;
};

// The tester windows answer the Help items, the rail button and the launch.
namespace CorvelTesterWindows {
void install();
}
