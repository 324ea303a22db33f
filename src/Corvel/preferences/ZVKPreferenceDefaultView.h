#pragma once

#include "EnumManager.h"

#include <QWidget>

class CorvelSymbolLabel;
class QCheckBox;
class QComboBox;
class QLabel;

// Editing: the engine, the web editor's key map, the editor surface, the
// font, the syntax theme for each appearance and auto save. Every control
// but the engine writes its field into the shared preference record and
// assigns it back, which stores "settings1" and announces the change.
class ZVKPreferenceDefaultView : public QWidget {
    Q_OBJECT
public:
    // The web editor's themes offered for each appearance.
    static QList<EnumManager::ace_editor_theme> lightThemes();
    static QList<EnumManager::ace_editor_theme> darkThemes();

    explicit ZVKPreferenceDefaultView(QWidget* parent = nullptr);

    QComboBox* enginePicker() const { return m_engine; }
    QLabel* engineCaption() const { return m_engineCaption; }
    CorvelSymbolLabel* switchingLabel() const { return m_switching; }
    QWidget* shortcutsSection() const { return m_shortcutsSection; }
    QComboBox* keymapPicker() const { return m_keymap; }
    QCheckBox* lineNumbersToggle() const { return m_lineNumbers; }
    QCheckBox* softWrapToggle() const { return m_softWrap; }
    QCheckBox* invisiblesToggle() const { return m_invisibles; }
    QComboBox* fontNamePicker() const { return m_fontName; }
    QComboBox* fontSizePicker() const { return m_fontSize; }
    QComboBox* lightThemePicker() const { return m_lightTheme; }
    QComboBox* darkThemePicker() const { return m_darkTheme; }
    QCheckBox* autoSaveToggle() const { return m_autoSave; }
    QLabel* autoSaveCaption() const { return m_autoSaveCaption; }

private:
    void showRecord();
    void showEngine();

    QComboBox* m_engine = nullptr;
    QLabel* m_engineCaption = nullptr;
    CorvelSymbolLabel* m_switching = nullptr;
    QWidget* m_shortcutsSection = nullptr;
    QWidget* m_shortcutsTitle = nullptr;
    QComboBox* m_keymap = nullptr;
    QCheckBox* m_lineNumbers = nullptr;
    QCheckBox* m_softWrap = nullptr;
    QCheckBox* m_invisibles = nullptr;
    QComboBox* m_fontName = nullptr;
    QComboBox* m_fontSize = nullptr;
    QComboBox* m_lightTheme = nullptr;
    QComboBox* m_darkTheme = nullptr;
    QCheckBox* m_autoSave = nullptr;
    QLabel* m_autoSaveCaption = nullptr;
    bool m_showing = false;
};
