#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include "CorvelProjectOverviewDetailRow.h"
#include "CorvelProjectTask.h"

class CorvelProjectSettingsValueRow;
class CorvelProjectTaskArgumentField;

// The "Project Task Arguments" group of the project settings: one field of
// extra shell-style arguments for each of compile, test, ruff, mypy and
// analyze, each with a live check of what was typed under it, built from
// the sheet's own argument fields and value rows. The settings window owns
// the texts: it sets them, hears every edit, and turns them into the
// project's task arguments when it saves.
class CorvelProjectTaskSettingsView : public QWidget {
    Q_OBJECT
public:
    // The tasks with a field, in order (package has none).
    static QList<CorvelProjectTask> tasks();
    // "Build", "Test", "Ruff", "Mypy", "Analyze" and their placeholders.
    static QString fieldTitle(CorvelProjectTask task);
    static QString placeholder(CorvelProjectTask task);
    // The check under a field: "Invalid" (red) for an open quote, else the
    // argument count, or "Default" when there is none.
    static CorvelProjectOverviewDetailRow::Data argumentRow(CorvelProjectTask task, const QString& text);

    explicit CorvelProjectTaskSettingsView(QWidget* parent = nullptr);

    QString argumentsText(CorvelProjectTask task) const;
    // Sets a field's text without announcing it as an edit.
    void setArgumentsText(CorvelProjectTask task, const QString& text);
    // The row shown under a field now.
    CorvelProjectOverviewDetailRow::Data shownRow(CorvelProjectTask task) const;

    static inline const QString kTitle = QStringLiteral("Project Task Arguments");

Q_SIGNALS:
    void argumentsTextEdited(CorvelProjectTask task, const QString& text);

private:
    struct Field {
        CorvelProjectTaskArgumentField* field = nullptr;
        CorvelProjectSettingsValueRow* row = nullptr;
        CorvelProjectOverviewDetailRow::Data shown;
    };
    void refreshRow(CorvelProjectTask task);

    QHash<int, Field> m_fields;
};
