// corvel-mcp: Corvel's Model Context Protocol server, started by a coding
// agent ("corvel-mcp --mcp") and spoken to over standard input and output,
// one JSON-RPC message per line.
#include "CorvelMCPServer.h"

#include <QCoreApplication>
#include <QJsonDocument>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    CorvelMCPServer server(CorvelMCPServer::userPlaces());
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
        std::optional<QJsonObject> reply;
        if (error.error != QJsonParseError::NoError || !document.isObject())
            reply = CorvelMCPServer::parseError();
        else
            reply = server.handle(document.object());
        if (!reply)
            continue;
        // One line per message: the compact form holds no line break.
        const QByteArray out = QJsonDocument(*reply).toJson(QJsonDocument::Compact) + '\n';
        std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
        std::fflush(stdout);
    }
    return 0;
}
