#pragma once

#include <QPointer>
#include <QWidget>

class QPushButton;

// The small orange tip a project window shows near its lower right corner
// until the user answers "Got it". The dismissal is one application-wide
// value in the user defaults: every open window's tip goes, and no window
// shows it again, also after a restart.
class CorvelTesterTicketsTip : public QWidget {
    Q_OBJECT
public:
    static inline const QString dismissedKey = QStringLiteral("Corvel.TesterTicketsTipDismissed");
    static constexpr int trailingPadding = 74;
    static constexpr int bottomPadding = 56;
    static constexpr int animationMilliseconds = 180;

    explicit CorvelTesterTicketsTip(QWidget* parent = nullptr);

    static bool isDismissed();
    static void dismiss();
    QPushButton* gotItButton() const { return m_gotIt; }
    // Places the tip at the lower right corner of its parent, above `bars`
    // (a descendant of the parent) once they are set.
    void place();
    void keepAbove(QWidget* bars);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();

    QPushButton* m_gotIt = nullptr;
    QPointer<QWidget> m_bars;
    bool m_leaving = false;
};
