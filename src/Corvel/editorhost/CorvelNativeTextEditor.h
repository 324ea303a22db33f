#pragma once

#include <QPointer>
#include <QTextCursor>
#include <QTimer>
#include <QWidget>

#include "CorvelAppTheme.h"
#include "CorvelNativeEditorPreferences.h"

#include <optional>

class CorvelLineNumberRulerView;
class CorvelNativeCodeTextView;
class CorvelNativeTextEditorCoordinator;
class CorvelNativeWorkspaceModel;
class QCheckBox;
class QLineEdit;
class QPushButton;
struct ZVKPrefDataModel;


// The native code editor of a project window: the line-number gutter on the
// left, the find bar above the code text view on the right, and the
// coordinator that ties them to the workspace model. Every published change
// of the workspace it observes re-runs updateEditor() (coalesced to one per
// turn of the event loop): appearance, the selected file (switched on the
// next turn, or at once when the editor is first shown), decorations and
// bracket tints.
class CorvelNativeTextEditor : public QWidget {
    Q_OBJECT
public:
    explicit CorvelNativeTextEditor(CorvelNativeWorkspaceModel* workspace, QWidget* parent = nullptr);
    ~CorvelNativeTextEditor() override;

    CorvelNativeCodeTextView* textView() const { return m_textView; }
    CorvelLineNumberRulerView* ruler() const { return m_ruler; }
    CorvelNativeTextEditorCoordinator* coordinator() const { return m_coordinator; }
    QWidget* findBar() const { return m_findBar; }
    QLineEdit* findField() const { return m_findField; }
    QLineEdit* replaceField() const { return m_replaceField; }
    QPushButton* replaceButton() const { return m_replaceButton; }
    QCheckBox* matchCaseBox() const { return m_matchCase; }
    QCheckBox* wholeWordBox() const { return m_wholeWord; }
    QCheckBox* regularExpressionBox() const { return m_regularExpression; }

    // What the editor takes of the preference record.
    static CorvelNativeEditorPreferences preferencesOf(const ZVKPrefDataModel& record);
    void setPreferences(const CorvelNativeEditorPreferences& preferences);
    const CorvelNativeEditorPreferences& preferences() const { return m_preferences; }
    // The window's effective appearance.
    void setDark(bool dark);
    bool isDark() const { return m_isDark; }
    void setPalette(const CorvelPalette& palette);
    const CorvelPalette& palette() const { return m_palette; }

    // The update step: appearance, then the selected file on the next turn,
    // then decorations and bracket tints.
    void updateEditor();
    // Runs the find bar action of a find-panel tag (show, next, previous, replace).
    void performFindPanelAction(int tag);

protected:
    void showEvent(QShowEvent* event) override;

private:
    enum class DocumentSwitch { now, nextTurn };
    void runUpdate(DocumentSwitch when);
    void scheduleUpdate();
    // The match of the find bar's text and options nearest `from` (the
    // first at or after it, or before it backward); none without one.
    std::optional<QTextCursor> findMatch(int from, bool backward) const;
    void findNext(bool backward);
    // Replaces the selection when it is a match under the bar's options,
    // then moves to the next match.
    void replaceSelection();

    QPointer<CorvelNativeWorkspaceModel> m_workspace;
    CorvelNativeCodeTextView* m_textView = nullptr;
    CorvelLineNumberRulerView* m_ruler = nullptr;
    QWidget* m_findBar = nullptr;
    QLineEdit* m_findField = nullptr;
    QLineEdit* m_replaceField = nullptr;
    QPushButton* m_replaceButton = nullptr;
    QCheckBox* m_matchCase = nullptr;
    QCheckBox* m_wholeWord = nullptr;
    QCheckBox* m_regularExpression = nullptr;
    CorvelNativeTextEditorCoordinator* m_coordinator = nullptr;
    CorvelNativeEditorPreferences m_preferences;
    bool m_isDark = true;
    CorvelPalette m_palette;
    QTimer m_updateTimer;
    bool m_shownOnce = false;
};
