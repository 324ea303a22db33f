#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The link to the maker's feedback form, carrying the application's name,
// version, build and machine model.
class KoJotForm {
public:
    // The form's host and path are settings ("KoJotForm.Host", "KoJotForm.Path").
    static std::optional<QUrl> feedback_url();
    // The hardware model of the machine; nothing when the system has none.
    static std::optional<QString> getMacModel();
    // The machine field of the system's identification, e.g. "x86_64".
    static QString getiOSDeviceModel();

    static inline const QString kHostKey = QStringLiteral("KoJotForm.Host");
    static inline const QString kPathKey = QStringLiteral("KoJotForm.Path");
    static inline const QString kDefaultHost = QStringLiteral("form.corvel.app");
    static inline const QString kDefaultPath = QStringLiteral("/feedback");
};
