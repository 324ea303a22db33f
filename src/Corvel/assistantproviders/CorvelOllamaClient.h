#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "CorvelAssistantJson.h"
#include "CorvelAssistantProviding.h"

class CorvelAssistantHttpExchange;
class CorvelAssistantSession;

// One installed model or one catalog entry of an Ollama server.
struct CorvelOllamaModel {
    struct Details {
        std::optional<QString> format;
        std::optional<QString> family;
        std::optional<QString> parameterSize;
        std::optional<QString> quantizationLevel;
        static const CorvelAssistantJson::Table<Details>& fields();
        bool operator==(const Details&) const = default;
    };

    QString name;
    std::optional<QString> modifiedAt;
    qint64 size = 0;
    std::optional<QString> digest;
    std::optional<Details> details;

    // The identity in lists: the digest when there is one (even empty), else the name.
    QString id() const { return digest ? *digest : name; }
    static const CorvelAssistantJson::Table<CorvelOllamaModel>& fields();
    bool operator==(const CorvelOllamaModel&) const = default;
};

struct CorvelOllamaPullProgress {
    QString status;
    std::optional<qint64> completed;
    std::optional<qint64> total;
    bool operator==(const CorvelOllamaPullProgress&) const = default;
};

// The HTTP client of an Ollama server: its version, its installed models,
// downloads with progress, and the public catalog. Shared by reference
// (`std::shared_ptr`); a call keeps the client alive until it ends.
class CorvelOllamaClient : public std::enable_shared_from_this<CorvelOllamaClient> {
public:
    using ProgressHandler = std::function<void(const CorvelOllamaPullProgress&)>;

    // Bodies and lines longer than these are not read on: invalid response.
    static constexpr qsizetype kMaximumBodyBytes = 16 * 1024 * 1024;
    static constexpr qsizetype kMaximumLineBytes = 1024 * 1024;

    CorvelOllamaClient(QUrl baseURL, std::shared_ptr<CorvelAssistantSession> session);

    const QUrl& baseURL() const { return m_baseURL; }
    const std::shared_ptr<CorvelAssistantSession>& session() const { return m_session; }

    QCoro::Task<CorvelAssistantResult<QString>> version(CorvelAssistantCancellation cancellation = {});
    QCoro::Task<CorvelAssistantResult<QList<CorvelOllamaModel>>> models(CorvelAssistantCancellation cancellation = {});
    QCoro::Task<CorvelAssistantResult<QList<CorvelOllamaModel>>> catalogModels(
        CorvelAssistantCancellation cancellation = {});
    // Returns when the server reported success and closed the stream.
    QCoro::Task<CorvelAssistantResult<void>> pull(QString model, ProgressHandler progress,
                                                  CorvelAssistantCancellation cancellation = {});

    static void sortModelsByName(QList<CorvelOllamaModel>& models);

    // What a reader of newline-delimited JSON does with one line.
    enum class LineVerdict { next, stop, invalid };
    // One JSON line of the pull stream: its progress goes to `progress`, and
    // `succeeded` becomes true once a line reports "success".
    static LineVerdict readPullLine(const QByteArray& line, const ProgressHandler& progress, bool& succeeded);
    // Waits for the response, checks its status without reading the body,
    // then hands each non-empty line to `onLine` until it stops or the body
    // ends. True when `onLine` stopped the reading.
    static QCoro::Task<CorvelAssistantResult<bool>> readJSONLines(CorvelAssistantHttpExchange& exchange,
                                                                  QString provider,
                                                                  CorvelAssistantCancellation cancellation,
                                                                  std::function<LineVerdict(const QByteArray&)> onLine);
    // `base` with `path` appended as one component (exactly one slash between).
    static QUrl appending(const QUrl& base, const QString& path);

private:
    QCoro::Task<CorvelAssistantResult<QByteArray>> data(QString path, CorvelAssistantCancellation cancellation);

    QUrl m_baseURL;
    std::shared_ptr<CorvelAssistantSession> m_session;
};
