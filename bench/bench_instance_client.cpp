// The bare side of bench_instance: a QCoreApplication that connects to a
// local socket, sends one framed request and waits for the reply.
//   bench_instance_client <socket path> <folder>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QtEndian>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    QLocalSocket socket;
    socket.connectToServer(QString::fromLocal8Bit(argv[1]));
    if (!socket.waitForConnected(5000))
        return 1;
    const QByteArray payload =
        QJsonDocument(QJsonObject{{QStringLiteral("arguments"), QJsonArray{QString::fromLocal8Bit(argv[2])}}})
            .toJson(QJsonDocument::Compact);
    QByteArray frame(4, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(payload.size()), frame.data());
    socket.write(frame + payload);
    return socket.waitForBytesWritten(5000) && socket.waitForReadyRead(5000) ? 0 : 1;
}
