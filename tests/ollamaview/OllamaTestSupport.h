/*
 * Puts a fake local server and a fake catalog on loopback, and supplies fixed model lists for them
 * to answer with. Constructing FakeOllama points the process-wide endpoints at itself, serve()
 * then sets the replies, and client() makes a client for the local server only; the catalog
 * address travels through the endpoints. They are shared by the whole process, so a FakeOllama has
 * to outlive the code that reads them.
 */
#pragma once

#include "CorvelTestTime.h"

#include <QDir>
#include <QImage>
#include <QWidget>

#include "CorvelAssistantEndpoints.h"
#include "CorvelAssistantHttp.h"
#include "CorvelInk.h"
#include "CorvelOllamaClient.h"
#include "CorvelThemeManager.h"
#include "LoopbackHttpServer.h"

// A fake Ollama: the local server and the public catalog on loopback,
// answering from replies written by hand, with the process's endpoints
// pointed at them for the test's life.
struct FakeOllama {
    LoopbackHttpServer local;
    LoopbackHttpServer catalog;
    // Copied before the constructor body runs, because member initialisers come first. Assigning
    // it after the body would save the loopback addresses instead.
    CorvelAssistantEndpoints saved = CorvelAssistantEndpoints::current();

    FakeOllama()
    {
        local.listen();
        catalog.listen();
        CorvelAssistantEndpoints& endpoints = CorvelAssistantEndpoints::current();
        endpoints.ollamaBaseURL = local.url();
        endpoints.catalogTagsURL = catalog.url(QStringLiteral("/api/tags"));
        endpoints.catalogHost = QStringLiteral("ollama.com");
    }
    ~FakeOllama() { CorvelAssistantEndpoints::current() = saved; }

    void serve(const QByteArray& version, const QByteArray& installed, const QByteArray& catalogTags)
    {
        // The version is pasted between quotes without escaping, while the two lists are whole
        // reply bodies, so a test can pass one that is not JSON.
        local.route("/api/version", LoopbackHttpServer::json("{\"version\":\"" + version + "\"}"));
        local.route("/api/tags", LoopbackHttpServer::json(installed));
        catalog.route("/api/tags", LoopbackHttpServer::json(catalogTags));
    }

    std::shared_ptr<CorvelOllamaClient> client(int requestTimeoutMs = CorvelTest::scaled(60'000)) const
    {
        CorvelAssistantSession::Configuration configuration;
        configuration.requestTimeout = std::chrono::milliseconds(requestTimeoutMs);
        return std::make_shared<CorvelOllamaClient>(local.url(), std::make_shared<CorvelAssistantSession>(configuration));
    }

    qsizetype requestsFor(const QByteArray& target) const
    {
        // Counts the local server only, by exact target; catalog requests are read from
        // catalog.requests.
        return std::count_if(local.requests.cbegin(), local.requests.cend(),
                             [&](const auto& request) { return request.target == target; });
    }
};

// qwen stands before llama here, so a list that shows llama first must have been sorted.
inline const QByteArray kInstalled = R"({"models":[
  {"name":"qwen2.5-coder:7b","size":4683087332,"digest":"sha256:2b0496514337",
   "details":{"format":"gguf","family":"qwen2","parameter_size":"7.6B","quantization_level":"Q4_K_M"}},
  {"name":"llama3.2:3b","size":2019393189,"digest":"sha256:a80c4f17acd5",
   "details":{"format":"gguf","family":"llama","parameter_size":"3.2B","quantization_level":"Q4_K_M"}}]})";

// Five entries, of which four stay listed beside kInstalled: llama3.2:3b is installed under
// exactly that name, while LLAMA3.2:3B is not.
inline const QByteArray kCatalog = R"({"models":[
  {"name":"llama3.2:3b","size":2019393189},
  {"name":"LLAMA3.2:3B","size":0},
  {"name":"mistral:7b","size":4113301824,"details":{"family":"mistral","parameter_size":"7.2B"}},
  {"name":"phi3:mini","size":2176178913,"details":{"family":"phi3","parameter_size":"3.8B"}},
  {"name":"gemma2:2b","size":1629518495,"details":{"family":"gemma2","parameter_size":"2.6B"}}]})";

inline CorvelInk ollamaInk()
{
    return CorvelInk{CorvelThemeManager::shared().palette()};
}

// The widget as drawn, also written as ollama-<name>.png to the folder
// CORVEL_OLLAMA_PICTURES names.
inline QImage saveOllamaPicture(QWidget* widget, const QString& name)
{
    const QImage picture = widget->grab().toImage();
    const QString folder = qEnvironmentVariable("CORVEL_OLLAMA_PICTURES");
    // An unset or empty variable skips only the writing; the caller gets the picture either way.
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        picture.save(folder + QStringLiteral("/ollama-") + name + QStringLiteral(".png"));
    }
    return picture;
}
