/*
 * Fills in the production addresses and holds the one changeable set that the process shares. The
 * time-outs and the extra certificates are not set here and keep their member defaults: 60
 * seconds, 30 minutes and an empty list.
 */
#include "CorvelAssistantEndpoints.h"

CorvelAssistantEndpoints CorvelAssistantEndpoints::defaults()
{
    CorvelAssistantEndpoints endpoints;
    endpoints.ollamaBaseURL = QUrl(QStringLiteral("http://127.0.0.1:11434"));
    endpoints.catalogTagsURL = QUrl(QStringLiteral("https://ollama.com/api/tags"));
    endpoints.catalogHost = QStringLiteral("ollama.com");
    endpoints.modelLibraryURL = QUrl(QStringLiteral("https://ollama.com/library"));
    endpoints.anthropicBaseURL = QUrl(QStringLiteral("https://api.anthropic.com"));
    endpoints.geminiBaseURL = QUrl(QStringLiteral("https://generativelanguage.googleapis.com"));
    endpoints.ollamaSetupHost = QStringLiteral("ollama.com");
    endpoints.appleIntelligenceSetupHost = QStringLiteral("support.apple.com");
    endpoints.geminiSetupHost = QStringLiteral("aistudio.google.com");
    endpoints.anthropicSetupHost = QStringLiteral("console.anthropic.com");
    return endpoints;
}

CorvelAssistantEndpoints& CorvelAssistantEndpoints::current()
{
    // Built on the first call and handed out by reference, so an assignment reaches later readers.
    static CorvelAssistantEndpoints endpoints = defaults();
    return endpoints;
}
