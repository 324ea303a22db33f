/*
 * Builds the editor settings form and keeps its controls in step with two shared objects: the
 * preference record and the editor engine switch. A user's change copies the record, alters one
 * field and assigns it back; when settingsChanged arrives, showRecord loads the controls from the
 * record again. The engine picker bypasses the record and asks CorvelEditorEngineSwitch, whose
 * state showEngine displays. Both show methods set controls with their signals blocked, so
 * displaying a value does not write it back.
 */
#include "ZVKPreferenceDefaultView.h"

#include "CorvelEditorEngineSwitch.h"
#include "CorvelPreferenceForm.h"
#include "CorvelSymbols.h"
#include "TXTKeyBinding.h"
#include "ZVKPreferenceWrapper.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Pickers are created empty and filled by the caller. AdjustToContents lets the width follow the
// items added afterwards.
QComboBox* picker(QWidget* parent, const QString& name)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return box;
}

// A symbol, a label and the picker on one row.
QHBoxLayout* pickerRow(const QString& symbol, const QString& label, QComboBox* box)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    // The stretch of 1 gives the label the spare width and pushes the picker to the right edge.
    // The label has no parent yet; it gets one when the row is added to a section's layout, so a
    // row must not be left out of one.
    row->addWidget(new CorvelSymbolLabel(symbol, label, 13, CorvelPreferenceColours::primary()), 1);
    row->addWidget(box);
    return row;
}

QCheckBox* toggle(const QString& symbol, const QString& label, QWidget* parent)
{
    auto* box = new QCheckBox(label, parent);
    box->setIcon(CorvelSymbols::icon(symbol, 13, CorvelPreferenceColours::primary(), CorvelPreferenceColours::secondary()));
    return box;
}

// Selects the row that stores `value`; none when no row does.
void selectData(QComboBox* box, const QVariant& value)
{
    // findData gives -1 for a value without a row, which leaves the picker blank. The record keeps
    // that value until the user picks another, so merely opening the form does not replace an
    // unlisted font or theme. The blocker keeps listeners from taking this for a change of choice.
    const QSignalBlocker quiet(box);
    box->setCurrentIndex(box->findData(value));
}

// Changes one field of the shared record and assigns it back.
template <typename Change>
void writeRecord(Change change)
{
    // Takes a fresh copy for each change, so the other fields keep their current values, and
    // assigns it once, after the change is complete. The callable runs before this returns, which
    // is why callers may capture locals by reference.
    ZVKPreferenceWrapper& pref = ZVKPreferenceWrapper::shared();
    ZVKPrefDataModel record = pref.settings();
    change(record);
    pref.setSettings(record);
}

}  // namespace

QList<EnumManager::ace_editor_theme> ZVKPreferenceDefaultView::lightThemes()
{
    // The split between light and dark is by position alone: indexes 0 to 14 go here and 15
    // onwards to darkThemes. Adding or moving a theme before index 15 shifts the boundary, so the
    // 15 in both methods has to change with the list.
    return ace_editor_theme_allCases().mid(0, 15);
}

QList<EnumManager::ace_editor_theme> ZVKPreferenceDefaultView::darkThemes()
{
    return ace_editor_theme_allCases().mid(15);
}

// Builds the sections from top to bottom, connecting controls as it goes, and loads the values at
// the very end. Each picker row carries as item data the value that gets stored, so the visible
// text can change without touching saved preferences.
ZVKPreferenceDefaultView::ZVKPreferenceDefaultView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ZVKPreferenceDefaultView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* form = new CorvelPreferenceForm(this);
    layout->addWidget(form);
    QWidget* content = form->content();

    // Editor Engine
    QVBoxLayout* engine = form->addSection(tr("Editor Engine"), QStringLiteral("editorEngine"));
    m_engine = picker(content, QStringLiteral("enginePicker"));
    // The enum travels as an int in the item data: showEngine looks the row up by that int, and
    // the handler below casts it back.
    m_engine->addItem(QStringLiteral("ACE"), int(CorvelEditorEngine::ace));
    m_engine->addItem(QStringLiteral("Native (Qt)"), int(CorvelEditorEngine::native));
    auto* engineRow = new QHBoxLayout;
    engineRow->addWidget(CorvelPreferenceForm::text(tr("Editing engine:"), 13, false, content), 1);
    engineRow->addWidget(m_engine);
    engine->addLayout(engineRow);
    m_engineCaption = CorvelPreferenceForm::caption(QString(), content);
    engine->addWidget(m_engineCaption);
    m_switching = new CorvelSymbolLabel(QStringLiteral("arrow.triangle.2.circlepath"),
                                        tr("Saving the current document and switching editor…"), 11,
                                        CorvelPreferenceColours::secondary(), content);
    engine->addWidget(m_switching);
    // activated fires only on a user's choice, not on setCurrentIndex, so showEngine can move the
    // picker without asking for another switch.
    connect(m_engine, &QComboBox::activated, this, [this](int index) {
        CorvelEditorEngineSwitch::shared().select(CorvelEditorEngine(m_engine->itemData(index).toInt()));
        // The picker shows the manager's engine until a switch ends.
        showEngine();
    });

    // Shortcuts
    QVBoxLayout* shortcuts = form->addSection(tr("Shortcuts"), QStringLiteral("shortcuts"));
    // The section and its title are kept as separate pointers, because showEngine hides both when
    // the engine has no use for a keymap.
    m_shortcutsSection = form->section(QStringLiteral("shortcuts"));
    m_shortcutsTitle = form->sectionTitle(QStringLiteral("shortcuts"));
    m_keymap = picker(content, QStringLiteral("keymapPicker"));
    // Shows the scheme's raw value but stores its id, which is what keybinding_path holds and what
    // showRecord searches for.
    for (TXTKeyBinding scheme : TXTKeyBinding_allCases())
        m_keymap->addItem(rawValue(scheme), id(scheme));
    auto* keymapRow = new QHBoxLayout;
    keymapRow->addWidget(CorvelPreferenceForm::text(tr("Keymap:", "Picker label for selecting ACE editor key bindings"),
                                                    13, false, content),
                         1);
    keymapRow->addWidget(m_keymap);
    shortcuts->addLayout(keymapRow);
    shortcuts->addWidget(new CorvelSymbolLabel(QStringLiteral("command"),
                                               tr("This changes ACE navigation and editing commands. Application "
                                                  "shortcuts remain visible beside their commands in the menu bar."),
                                               11, CorvelPreferenceColours::secondary(), content));
    connect(m_keymap, &QComboBox::activated, this, [this](int index) {
        const QString path = m_keymap->itemData(index).toString();
        writeRecord([&](ZVKPrefDataModel& record) { record.keybinding_path = path; });
    });

    // Editor Surface
    QVBoxLayout* surface = form->addSection(tr("Editor Surface"), QStringLiteral("editorSurface"));
    m_lineNumbers = toggle(QStringLiteral("list.number"),
                           tr("Show Line Numbers", "Toggle that enables line numbers in the editor"), content);
    m_softWrap = toggle(QStringLiteral("text.justify"), tr("Wrap Long Lines", "Toggle that enables soft wrap in the editor"),
                        content);
    m_invisibles = toggle(QStringLiteral("textformat.abc.dottedunderline"),
                          tr("Show Invisible Characters", "Toggle that shows invisible characters"), content);
    for (QCheckBox* box : {m_lineNumbers, m_softWrap, m_invisibles})
        surface->addWidget(box);
    // Unlike activated on the pickers, toggled also fires when code calls setChecked. showRecord
    // therefore has to block the check boxes, or loading a record would write it again.
    connect(m_lineNumbers, &QCheckBox::toggled, this,
            [](bool on) { writeRecord([&](ZVKPrefDataModel& record) { record.lineNumbersx = on; }); });
    connect(m_softWrap, &QCheckBox::toggled, this,
            [](bool on) { writeRecord([&](ZVKPrefDataModel& record) { record.soft_wrapx = on; }); });
    connect(m_invisibles, &QCheckBox::toggled, this,
            [](bool on) { writeRecord([&](ZVKPrefDataModel& record) { record.showInvisibles = on; }); });

    // Typography
    QVBoxLayout* typography = form->addSection(tr("Typography"), QStringLiteral("typography"));
    m_fontName = picker(content, QStringLiteral("fontNamePicker"));
    XFontManager fonts;
    // The name serves as both text and data. If the record's font is not among the available ones,
    // the picker stays blank.
    for (const XFontNameObj& font : fonts.avaiable_mono_fonts())
        m_fontName->addItem(font.name, font.name);
    m_fontSize = picker(content, QStringLiteral("fontSizePicker"));
    // The label is the size's id, while the data is the plain number that fontSize stores, so the
    // handler needs no parsing of the label.
    for (const XFontSizeObj& size : XFontManager::font_sizes())
        m_fontSize->addItem(size.id(), size.size);
    typography->addLayout(pickerRow(QStringLiteral("textformat.abc"),
                                    tr("Font Name:", "Picker label for selecting the editor font"), m_fontName));
    typography->addLayout(pickerRow(QStringLiteral("textformat.size"),
                                    tr("Font Size:", "Picker label for selecting the editor font size"), m_fontSize));
    connect(m_fontName, &QComboBox::activated, this, [this](int index) {
        const QString name = m_fontName->itemData(index).toString();
        writeRecord([&](ZVKPrefDataModel& record) { record.fontFamily = name; });
    });
    connect(m_fontSize, &QComboBox::activated, this, [this](int index) {
        const int size = m_fontSize->itemData(index).toInt();
        writeRecord([&](ZVKPrefDataModel& record) { record.fontSize = size; });
    });

    // Syntax Palette
    QVBoxLayout* palette = form->addSection(tr("Syntax Palette"), QStringLiteral("syntaxPalette"));
    m_lightTheme = picker(content, QStringLiteral("lightThemePicker"));
    // The data is the theme's path, since the record stores paths and not enum values. The two
    // pickers offer separate parts of the same list, so a path from the dark part finds no row in
    // the light picker.
    for (EnumManager::ace_editor_theme theme : lightThemes())
        m_lightTheme->addItem(displayName(theme), themePath(theme));
    m_darkTheme = picker(content, QStringLiteral("darkThemePicker"));
    for (EnumManager::ace_editor_theme theme : darkThemes())
        m_darkTheme->addItem(displayName(theme), themePath(theme));
    palette->addLayout(pickerRow(QStringLiteral("paintbrush.pointed"),
                                 tr("Light Theme:", "Picker label for selecting the light theme"), m_lightTheme));
    palette->addLayout(pickerRow(QStringLiteral("paintbrush.pointed.fill"),
                                 tr("Dark Theme:", "Picker label for selecting the dark theme"), m_darkTheme));
    connect(m_lightTheme, &QComboBox::activated, this, [this](int index) {
        const QString path = m_lightTheme->itemData(index).toString();
        // Changes one half of the pair and leaves the dark path alone. The pair's identity is what
        // the appearance cards compare to decide whether to rebuild their previews.
        writeRecord([&](ZVKPrefDataModel& record) { record.theme_pref.theme_css_light = path; });
    });
    connect(m_darkTheme, &QComboBox::activated, this, [this](int index) {
        const QString path = m_darkTheme->itemData(index).toString();
        writeRecord([&](ZVKPrefDataModel& record) { record.theme_pref.theme_css_dark = path; });
    });

    // Document Saving
    QVBoxLayout* saving = form->addSection(tr("Document Saving"), QStringLiteral("documentSaving"));
    m_autoSave = toggle(QStringLiteral("square.and.arrow.down"),
                        tr("Auto Save When Switching Files", "Toggle that enables auto save on file switch"), content);
    saving->addWidget(m_autoSave);
    // Created without text; showRecord fills it in, because the sentence depends on the auto save
    // setting.
    m_autoSaveCaption = CorvelPreferenceForm::text(QString(), 12, true, content);
    saving->addWidget(m_autoSaveCaption);
    connect(m_autoSave, &QCheckBox::toggled, this,
            [](bool on) { writeRecord([&](ZVKPrefDataModel& record) { record.autoSave = on; }); });

    // Changes made elsewhere arrive through these two signals, so the form stays current while it
    // is open. With this as receiver, the connections end with the view.
    connect(&ZVKPreferenceWrapper::shared(), &ZVKPreferenceWrapper::settingsChanged, this,
            &ZVKPreferenceDefaultView::showRecord);
    connect(&CorvelEditorEngineSwitch::shared(), &CorvelEditorEngineSwitch::changed, this,
            &ZVKPreferenceDefaultView::showEngine);
    // The signals report only later changes, so the first display has to be asked for. Both calls
    // come last because they touch widgets from nearly all the sections above.
    showRecord();
    showEngine();
}

// Reloads all the record's controls whichever field changed, which spares tracking differences and
// makes repeated calls harmless. The engine picker is left to showEngine.
void ZVKPreferenceDefaultView::showRecord()
{
    const ZVKPrefDataModel& record = ZVKPreferenceWrapper::shared().settings();
    selectData(m_keymap, record.keybinding_path);
    // Pairs each box with its field so the four share one blocked update. The braced list needs a
    // single pair type, so another entry must also be a QCheckBox pointer with a bool.
    for (auto [box, on] : {std::pair{m_lineNumbers, record.lineNumbersx}, std::pair{m_softWrap, record.soft_wrapx},
                           std::pair{m_invisibles, record.showInvisibles}, std::pair{m_autoSave, record.autoSave}}) {
        // Lives for one pass of the loop. Without it, a box going from on to off would emit
        // toggled and call writeRecord from inside the handling of settingsChanged.
        const QSignalBlocker quiet(box);
        box->setChecked(on);
    }
    selectData(m_fontName, record.fontFamily);
    selectData(m_fontSize, record.fontSize);
    selectData(m_lightTheme, record.theme_pref.theme_css_light);
    selectData(m_darkTheme, record.theme_pref.theme_css_dark);
    m_autoSaveCaption->setText(record.autoSave
                                   ? tr("Files are saved automatically when you switch to another file.")
                                   : tr("Corvel asks whether to save before switching away from or closing an edited "
                                        "file."));
}

// Shows the switch's state, not the user's last click. If the user picks Native and the selected
// engine is still ACE, the picker goes back to ACE until the switch reports otherwise.
void ZVKPreferenceDefaultView::showEngine()
{
    const CorvelEditorEngineSwitch& engine = CorvelEditorEngineSwitch::shared();
    const CorvelEditorEngine selected = engine.selectedEngine();
    selectData(m_engine, int(selected));
    // Locked while a switch runs, so the user cannot ask for a second one from here before the
    // first has ended. The progress line below is visible for the same span.
    m_engine->setEnabled(!engine.isSwitching());
    m_engineCaption->setText(selected == CorvelEditorEngine::native
                                 ? QStringLiteral("A native Qt editor with the desktop's text input, accessibility, undo, "
                                                  "and line numbers.")
                                 : QStringLiteral("The established web editor with completion, folding, and multiple "
                                                  "cursors."));
    m_switching->setVisible(engine.isSwitching());
    // The keymap applies to ACE alone, so its section disappears for the native engine. Only the
    // display changes: keybinding_path stays in the record and shows again when ACE returns.
    const bool ace = selected == CorvelEditorEngine::ace;
    m_shortcutsSection->setVisible(ace);
    if (m_shortcutsTitle)
        m_shortcutsTitle->setVisible(ace);
}

#include "moc_ZVKPreferenceDefaultView.cpp"
