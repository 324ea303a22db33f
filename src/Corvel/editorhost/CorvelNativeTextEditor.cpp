/*
 * Builds the editor widget, a ruler beside a code text view with a find bar above the view, and
 * drives the coordinator attached to them. Changes of workspace, theme, preferences or appearance
 * don't reach the view directly: they start a zero-interval timer, and its timeout runs one update
 * that applies the appearance, shows the selected file and refreshes the decorations. The first
 * show may run that update early. The find bar works apart from this: findMatch() does a single
 * search, findNext() adds the wrap around, and replaceSelection() uses the same search to check
 * what it is about to replace.
 */
#include "CorvelNativeTextEditor.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QShowEvent>
#include <QTextDocument>
#include <QVBoxLayout>

#include "CorvelExecutionActivity.h"
#include "CorvelLineNumberRulerView.h"
#include "CorvelNativeCodeTextView.h"
#include "CorvelNativeTextEditorCoordinator.h"
#include "CorvelMarksController.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelSystemColors.h"
#include "CorvelThemeManager.h"
#include "ZVKPreferenceWrapper.h"

// The one place where the shared record's fields are mapped to the editor's. A field added to
// CorvelNativeEditorPreferences keeps its default until it is assigned here too.
CorvelNativeEditorPreferences CorvelNativeTextEditor::preferencesOf(const ZVKPrefDataModel& record)
{
    CorvelNativeEditorPreferences preferences;
    preferences.fontFamily = record.fontFamily;
    preferences.fontSize = record.fontSize;
    preferences.showInvisibles = record.showInvisibles;
    preferences.softWrap = record.soft_wrapx;
    preferences.lineNumbers = record.lineNumbersx;
    preferences.lightTheme = record.theme_pref.theme_css_light;
    preferences.darkTheme = record.theme_pref.theme_css_dark;
    return preferences;
}

CorvelNativeTextEditor::CorvelNativeTextEditor(CorvelNativeWorkspaceModel* workspace, QWidget* parent)
    : QWidget(parent),
      m_workspace(workspace),
      m_isDark(CorvelSystemColors::isDarkAppearance()),
      m_palette(CorvelThemeManager::shared().palette())
{
    m_textView = new CorvelNativeCodeTextView(this);
    m_textView->setAccessibleName(QStringLiteral("Code Editor"));
    m_textView->setObjectName(QStringLiteral("Corvel.NativeCodeEditor"));
    m_textView->setUndoRedoEnabled(true);
    m_textView->document()->setDocumentMargin(8);
    // Focusing the editor focuses its text.
    setFocusProxy(m_textView);
    m_ruler = new CorvelLineNumberRulerView(m_textView, this);
    m_ruler->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);

    m_findBar = new QWidget(this);
    m_findField = new QLineEdit(m_findBar);
    m_findField->setPlaceholderText(QStringLiteral("Find"));
    m_replaceField = new QLineEdit(m_findBar);
    m_replaceField->setPlaceholderText(QStringLiteral("Replace"));
    m_replaceButton = new QPushButton(QStringLiteral("Replace"), m_findBar);
    m_matchCase = new QCheckBox(QStringLiteral("Match Case"), m_findBar);
    m_wholeWord = new QCheckBox(QStringLiteral("Whole Word"), m_findBar);
    m_regularExpression = new QCheckBox(QStringLiteral("Regular Expression"), m_findBar);
    auto* findLayout = new QHBoxLayout(m_findBar);
    findLayout->setContentsMargins(4, 2, 4, 2);
    findLayout->addWidget(m_findField);
    findLayout->addWidget(m_matchCase);
    findLayout->addWidget(m_wholeWord);
    findLayout->addWidget(m_regularExpression);
    findLayout->addWidget(m_replaceField);
    findLayout->addWidget(m_replaceButton);
    // Hidden explicitly, the bar stays closed when the editor itself is shown.
    // performFindPanelAction() later asks isHidden(), which tells a closed bar from one whose
    // window is merely not visible.
    m_findBar->hide();
    connect(m_findField, &QLineEdit::returnPressed, this, [this] { findNext(false); });
    connect(m_replaceButton, &QPushButton::clicked, this, [this] { replaceSelection(); });

    auto* editorColumn = new QVBoxLayout;
    editorColumn->setContentsMargins(0, 0, 0, 0);
    editorColumn->setSpacing(0);
    editorColumn->addWidget(m_findBar);
    editorColumn->addWidget(m_textView);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_ruler);
    layout->addLayout(editorColumn);

    // The workspace may be null: the coordinator then gets no bridge and the workspace signals
    // below stay unconnected, while theme and preference changes still arrive.
    m_coordinator = new CorvelNativeTextEditorCoordinator(workspace, workspace ? &workspace->editorBridge() : nullptr,
                                                          this);
    m_coordinator->attach(m_textView, m_ruler);
    // The coordinator passes find commands back by tag, as the bar and its fields belong to this
    // widget.
    m_coordinator->findPanelAction = [this](int tag) { performFindPanelAction(tag); };

    m_updateTimer.setSingleShot(true);
    m_updateTimer.setInterval(0);
    connect(&m_updateTimer, &QTimer::timeout, this, &CorvelNativeTextEditor::updateEditor);
    if (workspace) {
        // What the editor shows of the workspace. The editor slice is left
        // out: the editor itself writes it on every caret move.
        for (const auto signal : {&CorvelNativeWorkspaceModel::documentsChanged,
                                  &CorvelNativeWorkspaceModel::diagnosticsChanged,
                                  &CorvelNativeWorkspaceModel::projectChanged}) {
            connect(workspace, signal, this, &CorvelNativeTextEditor::scheduleUpdate);
        }
        connect(&workspace->marks(), &CorvelMarksController::changed, this, &CorvelNativeTextEditor::scheduleUpdate);
        // The coverage marks.
        workspace->activity().watchTests(this, [this] { scheduleUpdate(); });
        // The debugger's line.
        workspace->activity().watchDebugger(this, [this] { scheduleUpdate(); });
    }
    connect(&CorvelThemeManager::shared(), &CorvelThemeManager::selectedThemeChanged, this,
            &CorvelNativeTextEditor::scheduleUpdate);
    // The editor follows the shared preference record.
    ZVKPreferenceWrapper& pref = ZVKPreferenceWrapper::shared();
    // Stored before the first update runs, so that update already uses the shared record and not
    // the defaults.
    m_preferences = preferencesOf(pref.settings());
    connect(&pref, &ZVKPreferenceWrapper::settingsChanged, this,
            [this] { setPreferences(preferencesOf(ZVKPreferenceWrapper::shared().settings())); });
    // Leaves the first update pending; showEvent() looks for this running timer to decide whether
    // to run it at once.
    scheduleUpdate();
}

CorvelNativeTextEditor::~CorvelNativeTextEditor()
{
    // This body runs before QWidget's destructor deletes the child widgets, so the text view and
    // the ruler still exist during the teardown.
    m_coordinator->teardown();
}

void CorvelNativeTextEditor::setPreferences(const CorvelNativeEditorPreferences& preferences)
{
    m_preferences = preferences;
    scheduleUpdate();
}

// Stores the flag without touching the palette, which has its own setter. A caller that sets both
// in a row still causes a single update.
void CorvelNativeTextEditor::setDark(bool dark)
{
    m_isDark = dark;
    scheduleUpdate();
}

void CorvelNativeTextEditor::setPalette(const CorvelPalette& palette)
{
    m_palette = palette;
    scheduleUpdate();
}

void CorvelNativeTextEditor::scheduleUpdate()
{
    // Starting a running timer restarts it, so three signals in one turn of the event loop end in
    // one update, which reads the values as they are by then.
    m_updateTimer.start();
}

void CorvelNativeTextEditor::updateEditor()
{
    runUpdate(DocumentSwitch::nextTurn);
}

void CorvelNativeTextEditor::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The window's first frame shows the selected file, not an empty editor
    // that fills a turn later: the pending first update runs before it paints.
    if (!m_shownOnce && m_updateTimer.isActive())
        runUpdate(DocumentSwitch::now);
    // From here on showEvent() leaves a pending update to its timer, also when the editor is
    // hidden and shown again.
    m_shownOnce = true;
}

void CorvelNativeTextEditor::runUpdate(DocumentSwitch when)
{
    // When showEvent() calls this directly the timer is still running; left alone it would repeat
    // the whole update a turn later.
    m_updateTimer.stop();
    m_coordinator->setWorkspace(m_workspace);
    m_coordinator->applyAppearance(m_isDark, m_palette, m_preferences, CorvelThemeManager::shared());
    if (m_workspace) {
        // The call may be queued and run after this function has returned, so the coordinator is
        // held through a QPointer, which turns null if the object is deleted first.
        const auto showSelected = [coordinator = QPointer(m_coordinator), workspace = m_workspace] {
            if (coordinator && workspace) {
                // An image is shown by its own view: the hidden editor
                // holds no text for it.
                const std::optional<QUrl>& selected = workspace->selectedFileURL();
                const bool image = workspace->documentKind(selected) == CorvelDocumentKind::image;
                coordinator->showDocument(image ? std::nullopt : selected);
            }
        };
        // Switching documents never happens inside an update the model's
        // signals started. The selection is read when the call runs: one
        // taken now can be stale by then (a file opened at a line in between
        // would be loaded again, without its line, or switched away from).
        if (when == DocumentSwitch::now)
            showSelected();
        else
            QMetaObject::invokeMethod(this, showSelected, Qt::QueuedConnection);
    }
    // After a queued switch has been posted these steps still run first, on the document shown
    // until then; with DocumentSwitch::now they follow the switch.
    m_coordinator->refreshWorkspaceDecorations();
    m_coordinator->highlightMatchingDelimiters();
    m_textView->updateGeometry();
}

void CorvelNativeTextEditor::performFindPanelAction(int tag)
{
    using Coordinator = CorvelNativeTextEditorCoordinator;
    switch (tag) {
    case Coordinator::findTagShow:
    case Coordinator::findTagReplace: {
        const bool replacing = tag == Coordinator::findTagReplace;
        m_replaceField->setVisible(replacing);
        m_replaceButton->setVisible(replacing);
        m_findBar->show();
        const QString selected = m_textView->textCursor().selectedText();
        // selectedText() puts U+2029 between blocks, so a selection across lines is not taken as
        // search text. In that case, and with no selection, the field keeps the previous search.
        if (!selected.isEmpty() && !selected.contains(QChar::ParagraphSeparator)) {
            m_findField->setText(selected);
        }
        m_findField->setFocus();
        m_findField->selectAll();
        break;
    }
    case Coordinator::findTagNext:
    case Coordinator::findTagPrevious:
        // Opening the bar first also copies the selection into the field: with "foo" selected and
        // the bar closed, Find Next goes straight to the next "foo".
        if (m_findBar->isHidden()) {
            performFindPanelAction(Coordinator::findTagShow);
        }
        findNext(tag == Coordinator::findTagPrevious);
        break;
    default:
        break;
    }
}

// Searches once from `from`, without wrapping and without moving the view's cursor. The result is
// nullopt for an empty field or an invalid expression as well as for no match, so a half-typed "("
// simply finds nothing.
std::optional<QTextCursor> CorvelNativeTextEditor::findMatch(int from, bool backward) const
{
    const QString wanted = m_findField->text();
    if (wanted.isEmpty()) {
        return std::nullopt;
    }
    QTextDocument::FindFlags flags;
    if (backward) {
        flags |= QTextDocument::FindBackward;
    }
    if (m_wholeWord->isChecked()) {
        flags |= QTextDocument::FindWholeWords;
    }
    // The document sets a regular expression's case option from this flag too.
    if (m_matchCase->isChecked()) {
        flags |= QTextDocument::FindCaseSensitively;
    }
    QTextCursor found;
    if (m_regularExpression->isChecked()) {
        const QRegularExpression expression(wanted);
        if (!expression.isValid()) {
            return std::nullopt;
        }
        found = m_textView->document()->find(expression, from, flags);
    } else {
        found = m_textView->document()->find(wanted, from, flags);
    }
    // An empty match selects nothing and would never move on.
    if (found.isNull() || !found.hasSelection()) {
        return std::nullopt;
    }
    return found;
}

void CorvelNativeTextEditor::findNext(bool backward)
{
    const QTextCursor current = m_textView->textCursor();
    // Starts at the far edge of the selection so the current match isn't found again: in "ab ab"
    // with 0 to 2 selected, the forward search starts at 2 and finds 3 to 5.
    std::optional<QTextCursor> found = findMatch(backward ? current.selectionStart() : current.selectionEnd(), backward);
    if (!found) {
        // Wrap around once.
        found = findMatch(backward ? m_textView->textLength() : 0, backward);
    }
    // The wrapped search isn't limited to the part skipped before, so a sole match is selected
    // again. With no match at all the cursor and selection stay as they are.
    if (found) {
        m_textView->setTextCursor(*found);
    }
}

void CorvelNativeTextEditor::replaceSelection()
{
    // The selection is replaced only when the bar's own search finds it
    // there: a match may differ from the typed text in letter case, or be
    // what a regular expression matched.
    QTextCursor cursor = m_textView->textCursor();
    if (!m_textView->isReadOnly() && cursor.hasSelection()) {
        // Searching from the selection's start must give exactly the selection. In "the Foo" with
        // case ignored and "foo" typed, 4 to 7 is replaced, but a selection of 4 to 6 is not, as
        // the match ends at 7.
        const std::optional<QTextCursor> match = findMatch(cursor.selectionStart(), false);
        if (match && match->selectionStart() == cursor.selectionStart() &&
            match->selectionEnd() == cursor.selectionEnd()) {
            // The replacement goes in as typed, also after a regular expression match: a "\1" in
            // it is not filled in from a group.
            cursor.insertText(m_replaceField->text());
        }
    }
    // Runs whether or not anything was replaced, so with nothing selected the first press of
    // Replace selects a match and the second replaces it and moves on.
    findNext(false);
}

#include "moc_CorvelNativeTextEditor.cpp"
