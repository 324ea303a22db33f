#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

#include "CorvelEditorLanguageService.h"

class CorvelExternalHelperClient;

// The native editor's language service of the running application: it asks
// the toolchain's Pyright whenever the toolchain has its request script, and
// Corvel Helper's "v1/project/language-feature" only otherwise (a helper
// that fails in any way hands the question on to the toolchain); it shows
// each current answer in the editor: the completion words, a jump to the
// definition, the documentation or a message in the language popover, the
// references popover, and the views brought up to date after a rename.
class CorvelNativeEditorLanguageService final : public CorvelEditorLanguageService {
public:
    using Answer = tl::expected<LanguageFeatureResult, CorvelError>;
    using LanguageDefinition = CorvelExternalHelperClient::LanguageDefinition;
    using LanguageChangedFile = CorvelExternalHelperClient::LanguageChangedFile;

    // The toolchain's server: whether its request script is there, and one
    // question to it.
    struct Toolchain {
        std::function<bool()> isAvailable;
        std::function<QCoro::Task<Answer>(CorvelEditorLanguageRequest request)> ask;
        // The bundled Pyright client.
        static Toolchain bundled();
    };

    // `helper` none: the application's shared helper client.
    explicit CorvelNativeEditorLanguageService(Toolchain toolchain = Toolchain::bundled(),
                                               CorvelExternalHelperClient* helper = nullptr);

    // Makes the application's one service the one every editor uses.
    static void install();

    QCoro::Task<tl::expected<QStringList, CorvelError>> requestCompletions(
        CorvelEditorLanguageRequest request) override;
    QCoro::Task<Answer> requestLanguageFeature(CorvelEditorLanguageRequest request) override;
    void presentLanguageFeature(const CorvelEditorLanguageRequest& request, const Answer& answer,
                                CorvelNativeTextEditorCoordinator& coordinator) override;

    // One word a completion: its "insertText" when not empty, else its
    // "label"; in the answer's order, nothing dropped or merged.
    static QStringList completionWords(const LanguageFeatureResult& result);
    // "Renamed to <name, or symbol>\n<edits> edits across <files> files".
    static QString renameSummary(const std::optional<QString>& newName, const QList<LanguageChangedFile>& files);
    // The references popover below the caret; "No references found." for none.
    static void showReferences(const QList<LanguageDefinition>& references,
                               CorvelNativeTextEditorCoordinator& coordinator);

private:
    QCoro::Task<Answer> askToolchain(CorvelEditorLanguageRequest request);
    QCoro::Task<Answer> askHelper(CorvelEditorLanguageRequest request);
    // The toolchain when it is there, else the helper when it is marked
    // available, falling back to the toolchain.
    QCoro::Task<Answer> firstAnswer(CorvelEditorLanguageRequest request);
    void presentRename(const CorvelEditorLanguageRequest& request, const LanguageFeatureResult& result,
                       CorvelNativeTextEditorCoordinator& coordinator);
    CorvelExternalHelperClient& helper() const;

    Toolchain m_toolchain;
    CorvelExternalHelperClient* m_helper = nullptr;
};
