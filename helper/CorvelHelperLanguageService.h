#pragma once

#include "CorvelHelperResponder.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <optional>

// "v1/project/language-feature": one question about a project's Python code
// (completion, definition, hover, references, rename) answered by pyright
// against the project's interpreter (its custom interpreter, else its .venv,
// else the python3 on the helper's PATH), through the toolchain's request
// script laid out beside the helper. The answer is the language-feature
// record with the interpreter it used; a rename is written by the script,
// inside the project folder only.
class CorvelHelperLanguageService : public QObject {
    Q_OBJECT
public:
    // Stopped past this, under the client's own limit of 35 seconds.
    static constexpr int kTimeLimitMilliseconds = 30000;

    // The pieces of the toolchain the questions need.
    struct Toolchain {
        QString node;
        QString requestScript;
        QString serverScript;
    };
    // The toolchain folder beside the program (share/corvel/IDE-Toolchain),
    // or the one CORVEL_HELPER_TOOLCHAIN names; none without node, the
    // request script or pyright's server script.
    static std::optional<Toolchain> toolchain();

    explicit CorvelHelperLanguageService(QObject* parent = nullptr);

    void languageFeature(const QJsonObject& body, const CorvelHelperResponder& responder);
};
