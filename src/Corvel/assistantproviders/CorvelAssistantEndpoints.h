#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <chrono>

// The addresses the assistant providers talk to and their time-outs: build
// constants that tests replace with loopback servers and short waits.
struct CorvelAssistantEndpoints {
    // The local Ollama server (loopback, port 11434, plain HTTP, no path).
    QUrl ollamaBaseURL;
    // The public Ollama catalog's model list ("/api/tags"), its host as the
    // surface names it, and its model-library page.
    QUrl catalogTagsURL;
    QString catalogHost;
    QUrl modelLibraryURL;
    // The cloud services' base addresses (HTTPS).
    QUrl anthropicBaseURL;
    QUrl geminiBaseURL;
    // The setup pages' hosts.
    QString ollamaSetupHost;
    QString appleIntelligenceSetupHost;
    QString geminiSetupHost;
    QString anthropicSetupHost;
    // Without a byte for this long a request times out; no exchange lasts
    // longer than the resource time-out.
    std::chrono::milliseconds requestTimeout{60'000};
    std::chrono::milliseconds resourceTimeout{1'800'000};
    // Authorities trusted besides the system's (a test's own CA).
    QList<QSslCertificate> extraCACertificates;

    static CorvelAssistantEndpoints defaults();
    // The process's endpoints; tests assign to it.
    static CorvelAssistantEndpoints& current();
};
