#pragma once

#include <QWidget>

class QCheckBox;
class QPushButton;

// General: launch at login, the guide, and where project settings live.
// Nothing here touches the preference record.
class ZVKPreferenceGeneralView : public QWidget {
    Q_OBJECT
public:
    explicit ZVKPreferenceGeneralView(QWidget* parent = nullptr);

    QCheckBox* launchAtLoginToggle() const { return m_launchAtLogin; }
    QPushButton* openGuideButton() const { return m_openGuide; }

private:
    QCheckBox* m_launchAtLogin = nullptr;
    QPushButton* m_openGuide = nullptr;
};
