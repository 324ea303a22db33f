#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>

#include <tl/expected.hpp>

#include <optional>

#include "CorvelError.h"

// Small value tables that several features share, under one namespace.
struct EnumManager {
    // The appearance choice of the preferences.
    enum class app_appearance : int { UseSystem = 0, DarkMode = 1, LightMode = 2 };

    // The web editor's file types, in declaration order.
    enum class editor_file_types { html, htm, php, css, scss, sass, less, js, txt };

    // The web editor's colour themes; raw values 1…39 in table order.
    enum class ace_editor_theme : int {
        chrome = 1, clouds_light, crimson, dawn, dreamweaver, eclipse, github, iplastic, solarized_light, textmate,
        tomorrow, xcode, kuroir, katzenmilch, sql_server, ambiance, chaos, clouds_dark, dracula, cobalt, gruvbox,
        matrix, idle_fingers, kr, merbivore, merbivore_soft, mono_industrial, monokai, nord, one, pastel,
        solarized_dark, terminal, tomorrow_night, tomorrow_night_blue, tomorrow_night_bright, tomorrow_night_80s,
        twilight, vibrant_ink
    };

    // Errors with a sentence for the user.
    class qel_error_throws {
    public:
        enum class Case {
            invalidCharacterFound, undeterminedError, noName, guardReturnNoFileProvider, no_data, no_url,
            load_url_fail, cannot_close_session, cannot_save_ace_file_session, no_multiple_session, no_webview,
            no_file_window, no_editor_window, no_doc_int_manager, update_service_failed, no_permission_no_data,
            no_compact_editor
        };

        qel_error_throws(Case c) : m_case(c) {}  // NOLINT: a case is an error value
        static qel_error_throws invalidCharacterFound(QString character);

        Case kind() const { return m_case; }
        const QString& character() const { return m_character; }
        // The localized sentence.
        QString errorDescription() const;

        bool operator==(const qel_error_throws&) const = default;

    private:
        Case m_case;
        QString m_character;
    };
};

CorvelError toCorvelError(const EnumManager::qel_error_throws& error);

// Raw values, construction from them, and their JSON form (the bare raw value).
std::optional<EnumManager::app_appearance> app_appearance_from_raw(int raw);
int rawValue(EnumManager::app_appearance value);
QJsonValue toJson(EnumManager::app_appearance value);
tl::expected<EnumManager::app_appearance, CorvelError> app_appearance_from_json(const QJsonValue& json);

std::optional<EnumManager::editor_file_types> editor_file_types_from_raw(const QString& raw);
QString rawValue(EnumManager::editor_file_types value);
QJsonValue toJson(EnumManager::editor_file_types value);
tl::expected<EnumManager::editor_file_types, CorvelError> editor_file_types_from_json(const QJsonValue& json);

std::optional<EnumManager::ace_editor_theme> ace_editor_theme_from_raw(int raw);
int rawValue(EnumManager::ace_editor_theme value);
QString themePath(EnumManager::ace_editor_theme value);
QString displayName(EnumManager::ace_editor_theme value);
QList<EnumManager::ace_editor_theme> ace_editor_theme_allCases();
QJsonValue toJson(EnumManager::ace_editor_theme value);
tl::expected<EnumManager::ace_editor_theme, CorvelError> ace_editor_theme_from_json(const QJsonValue& json);
