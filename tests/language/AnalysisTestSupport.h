/*
 * Takes the place of a language server under the test's control. server() hands out callbacks over
 * this object, which must outlive them; each diagnostics request is stored and answered by a
 * coroutine that may wait at the request's gate until the test supplies a result.
 */
#pragma once

// A language server stood in for in the file-analysis tests: it records
// each request and answers it when the test opens that request's gate (or
// at once, when the test does not hold answers back).
#include "CorvelBoundedProcessRunner.h"
#include "CorvelProjectDiagnostic.h"
#include "CorvelWorkspaceFileAnalysis.h"
#include "KoNextSignal.h"

#include <QList>
#include <QObject>
#include <QUrl>

#include <memory>

class AnalysisGate : public QObject {
    Q_OBJECT
public:
    // Remembers an early opening. The signal alone would be lost if nobody waited yet, and a later
    // waiter would never wake.
    bool opened = false;
    void open()
    {
        opened = true;
        Q_EMIT openedNow();
    }
Q_SIGNALS:
    void openedNow();
};

class FakeLanguageServer {
public:
    using Result = CorvelWorkspaceFileAnalysis::DiagnosticsResult;
    struct Request {
        QUrl file;
        QString content;
        // Kept for the test to inspect; the fake answers even after a cancellation.
        std::shared_ptr<CorvelProcessCancellation> cancellation;
        std::shared_ptr<AnalysisGate> gate;
        Result answer;
    };

    bool available = true;
    bool holdAnswers = false;
    QList<std::shared_ptr<Request>> requests;

    // The answer the next requests get until changed.
    Result nextAnswer = QList<CorvelProjectDiagnostic>{};

    CorvelWorkspaceFileAnalysis::LanguageServer server()
    {
        // Read on each call, so a test can change `available` after handing the server out.
        return {[this] { return available; },
                [this](QUrl, QUrl file, QString content, std::shared_ptr<CorvelProcessCancellation> cancellation) {
                    // Copies `nextAnswer`, so changing it later leaves earlier requests as they
                    // were.
                    auto request = std::make_shared<Request>(
                        Request{file, content, cancellation, std::make_shared<AnalysisGate>(), nextAnswer});
                    requests.append(request);
                    return answer(request, holdAnswers);
                }};
    }

    // Answers request `index` with `result`.
    void answer(qsizetype index, Result result)
    {
        // Stored before the gate opens, because opening may resume the waiting coroutine at once
        // and it then reads this field.
        requests.at(index)->answer = std::move(result);
        requests.at(index)->gate->open();
    }

private:
    // Static, with the request passed by value, so a suspended coroutine keeps its request alive
    // without needing the fake.
    static QCoro::Task<Result> answer(std::shared_ptr<Request> request, bool hold)
    {
        if (hold && !request->gate->opened) {
            co_await nextSignal(request->gate.get(), &AnalysisGate::openedNow);
        }
        const Result result = request->answer;
        co_return result;
    }
};

inline CorvelProjectDiagnostic makeDiagnostic(const QString& filePath, qint64 line, qint64 column,
                                              const QString& message, const QString& severity = QStringLiteral("error"))
{
    CorvelProjectDiagnostic diagnostic;
    // For a.cpp, 3, 7 and "bad" this gives a.cpp:3:7:bad. Severity is not part of it, so
    // diagnostics that differ only there share an id.
    diagnostic.id = filePath + u':' + QString::number(line) + u':' + QString::number(column) + u':' + message;
    diagnostic.filePath = filePath;
    diagnostic.line = line;
    diagnostic.column = column;
    diagnostic.severity = severity;
    diagnostic.message = message;
    return diagnostic;
}

