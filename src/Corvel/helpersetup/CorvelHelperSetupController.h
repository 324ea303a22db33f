#pragma once

#include <QObject>
#include <QString>

#include <functional>

// Whether a project window shows the helper set-up sheet, and the helper
// version the sheet asks for.
struct CorvelHelperSetupPresentation {
    // What the sheet asks for unless a feature needs a newer helper.
    static inline const QString defaultRequiredVersion = QStringLiteral("0.3.7");

    bool presented = false;
    QString requiredVersion = defaultRequiredVersion;
    bool operator==(const CorvelHelperSetupPresentation&) const = default;
};

// The helper set-up of one project window, owned by its workspace model:
// any view or feature that finds the helper missing or too old presents the
// sheet through it, and the window's sheet host shows the sheet while it is
// presented. `changed` fires only when the presentation really changed.
// Main thread only.
class CorvelHelperSetupController : public QObject {
    Q_OBJECT
public:
    explicit CorvelHelperSetupController(QObject* parent = nullptr);

    const CorvelHelperSetupPresentation& state() const { return m_state; }

    // Shows the sheet with the version it asks for as it is.
    void present();
    // Shows the sheet asking for at least `version` (a feature that needs a
    // newer helper than the default).
    void presentRequiring(const QString& version);
    // The sheet was closed: the next one asks for the default version.
    void dismiss();

Q_SIGNALS:
    void changed();

private:
    void update(const std::function<void(CorvelHelperSetupPresentation&)>& change);

    CorvelHelperSetupPresentation m_state;
};
