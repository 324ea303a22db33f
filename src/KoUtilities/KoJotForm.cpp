#include "KoJotForm.h"

#include "CorvelSystemInfo.h"
#include "CorvelUserDefaults.h"
#include "KoMacAppInfo.h"


std::optional<QUrl> KoJotForm::feedback_url()
{
    const QString value = KoBundleInfo::app_name() + QStringLiteral(" - V:")
                          + KoBundleInfo::releaseVersionNumber().value_or(QString()) + QStringLiteral(" (B:")
                          + KoBundleInfo::buildVersionNumber().value_or(QString()) + QStringLiteral(") - ")
                          + getMacModel().value_or(QString());
    const CorvelUserDefaults& defaults = CorvelUserDefaults::standard();
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(defaults.string(kHostKey).value_or(kDefaultHost));
    url.setPath(defaults.string(kPathKey).value_or(kDefaultPath));
    url.setQuery(QStringLiteral("appName=") + QString::fromLatin1(QUrl::toPercentEncoding(value)), QUrl::StrictMode);
    if (!url.isValid()) {
        return std::nullopt;
    }
    return url;
}

std::optional<QString> KoJotForm::getMacModel()
{
    return CorvelSystemInfo::hardwareModel();
}

QString KoJotForm::getiOSDeviceModel()
{
    return CorvelSystemInfo::machine();
}
