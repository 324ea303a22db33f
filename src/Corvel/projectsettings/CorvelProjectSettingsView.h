#pragma once

#include <QString>
#include <QWidget>

#include "CorvelProjectSettingsViewFields.h"

class CorvelProjectEditorSettingsView;
class CorvelProjectInterpreterSettingsView;
class CorvelProjectRunSettingsView;
class CorvelProjectSettingsFooterView;
class CorvelProjectSettingsHeaderView;
class CorvelProjectSettingsModel;
class CorvelProjectTaskSettingsView;
class QButtonGroup;
class QStackedWidget;

// The project settings sheet's content: the header, the section picker,
// the interpreter, run, tasks and editor sections, and Cancel and Save.
// Every section updates in place as the edit state changes, so typing is
// never disturbed; Save hands the result to the window.
class CorvelProjectSettingsView : public QWidget {
    Q_OBJECT
public:
    explicit CorvelProjectSettingsView(const CorvelProjectSettingsViewFields& fields, QWidget* parent = nullptr);

    // Registers the view as the window's project settings content.
    static void install();

    CorvelProjectSettingsModel& model() const { return *m_model; }
    CorvelProjectSettingsSection selectedSection() const;
    void selectSection(CorvelProjectSettingsSection section);
    QWidget* sectionButton(CorvelProjectSettingsSection section) const;
    CorvelProjectSettingsHeaderView* header() const { return m_header; }
    CorvelProjectSettingsFooterView* footer() const { return m_footer; }
    CorvelProjectInterpreterSettingsView* interpreterSection() const { return m_interpreter; }
    CorvelProjectRunSettingsView* runSection() const { return m_run; }
    CorvelProjectTaskSettingsView* tasksSection() const { return m_tasks; }
    CorvelProjectEditorSettingsView* editorSection() const { return m_editor; }
    static QString sectionTitle(CorvelProjectSettingsSection section);

private:
    void refresh();
    void runAutomaticInstallation();

    CorvelProjectSettingsModel* m_model;
    CorvelProjectSettingsHeaderView* m_header;
    QButtonGroup* m_sections;
    QStackedWidget* m_stack;
    CorvelProjectInterpreterSettingsView* m_interpreter;
    CorvelProjectRunSettingsView* m_run;
    CorvelProjectTaskSettingsView* m_tasks;
    CorvelProjectEditorSettingsView* m_editor;
    CorvelProjectSettingsFooterView* m_footer;
    QString m_automaticKey;
};
