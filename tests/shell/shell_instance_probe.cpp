// Claims the single instance as corvel does and prints its role. As the
// instance it writes each request's arguments, one per line, to the file
// named by the first argument and quits after the milliseconds of the
// second. The remaining arguments are its request.
#include "CorvelSingleInstance.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc < 3)
        return 2;
    QJsonArray items;
    for (int i = 3; i < argc; ++i)
        items.append(QString::fromLocal8Bit(argv[i]));
    CorvelSingleInstance::Claim claim(QJsonObject{{QStringLiteral("arguments"), items}});
    switch (claim.role()) {
    case CorvelSingleInstance::Claim::Role::handedOver:
        std::puts("handedOver");
        return 0;
    case CorvelSingleInstance::Claim::Role::failed:
        std::puts("failed");
        return 1;
    case CorvelSingleInstance::Claim::Role::standalone:
        std::puts("standalone");
        return 1;
    case CorvelSingleInstance::Claim::Role::primary:
        break;
    }
    QCoreApplication app(argc, argv);
    const QString log = QString::fromLocal8Bit(argv[1]);
    auto server = claim.listen([log](const QJsonObject& request, const auto& reply) {
        QFile file(log);
        if (file.open(QIODevice::Append)) {
            for (const QJsonValue& item : request.value(QStringLiteral("arguments")).toArray())
                file.write(item.toString().toUtf8() + '\n');
        }
        file.close();
        reply(QJsonObject{{QStringLiteral("ok"), true}});
    });
    if (!server)
        return 1;
    std::puts("primary");
    std::fflush(stdout);
    QTimer::singleShot(QByteArray(argv[2]).toInt(), &app, &QCoreApplication::quit);
    return app.exec();
}
