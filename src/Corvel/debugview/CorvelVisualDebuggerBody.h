#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

#include <optional>

#include "CorvelDebugSessionModel.h"
#include "CorvelInk.h"

class QLabel;
class QLineEdit;
class QListView;
class QPlainTextEdit;
class QSplitter;
class QStackedWidget;

// The paused call stack as a list model, innermost first.
class CorvelDebugFramesModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { LocationRole = Qt::UserRole + 1, SelectedRole, FrameIDRole };

    using QAbstractListModel::QAbstractListModel;
    void setFrames(const QList<CorvelDebugFrame>& frames, std::optional<qint64> selectedFrameID);
    const QList<CorvelDebugFrame>& frames() const { return m_frames; }

    // "util.py:12", or "Unknown source:12" without a source path.
    static QString locationText(const CorvelDebugFrame& frame);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<CorvelDebugFrame> m_frames;
    std::optional<qint64> m_selected;
};

// The selected frame's variables as a list model, in the session's order.
class CorvelDebugVariablesModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { ScopeRole = Qt::UserRole + 1, NameRole, ValueRole };

    using QAbstractListModel::QAbstractListModel;
    void setVariables(const QList<CorvelDebugVariable>& variables);
    const QList<CorvelDebugVariable>& variables() const { return m_variables; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<CorvelDebugVariable> m_variables;
};

// The view of the debug surface while a visual session exists: the call
// stack and the selected frame's variables on the left, the debug console
// on the right. Picking a frame of a paused program selects it, shows its
// place and loads its variables. Program data is drawn as plain text.
class CorvelVisualDebuggerBody : public QWidget {
    Q_OBJECT
public:
    static constexpr int frameRowHeight = 34;
    static constexpr int headerHeight = 25;

    CorvelVisualDebuggerBody(CorvelDebugSessionModel& debugger, const CorvelInk& ink, QWidget* parent = nullptr);

    // The headers' titles by the session's state and what it still holds.
    static QString callStackTitle(CorvelWorkspaceDebugSession::State state, bool hasFrames);
    static QString variablesTitle(CorvelWorkspaceDebugSession::State state, bool hasVariables);

    QListView* frameList() const { return m_frames; }
    QListView* variableList() const { return m_variables; }
    QPlainTextEdit* console() const { return m_console; }
    // Under the console: a line for the program's standard input, sent with
    // Return; enabled while the program runs in a terminal.
    QLineEdit* programInput() const { return m_programInput; }
    QLabel* callStackHeader() const { return m_callStackTitle; }
    QLabel* callStackCount() const { return m_callStackCount; }
    QLabel* variablesHeader() const { return m_variablesTitle; }
    QLabel* variablesCount() const { return m_variablesCount; }
    QLabel* framesPlaceholder() const { return m_framesPlaceholder; }
    QLabel* variablesPlaceholder() const { return m_variablesPlaceholder; }
    CorvelDebugFramesModel* framesModel() const { return m_framesModel; }
    CorvelDebugVariablesModel* variablesModel() const { return m_variablesModel; }
    // How many times the console's text has been set (once per turn at most).
    int consoleUpdates() const { return m_consoleUpdates; }

    // What a frame row's click does.
    void pickFrame(int row);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* makeHeader(const QString& title, bool counted, QLabel** titleLabel, QLabel** countLabel);
    void refreshLists();
    void scheduleConsole();
    void showConsole();
    void refreshProgramInput();
    void sendProgramInput();

    QPointer<CorvelDebugSessionModel> m_debugger;
    CorvelInk m_ink;
    QSplitter* m_split = nullptr;
    QListView* m_frames = nullptr;
    QListView* m_variables = nullptr;
    QStackedWidget* m_frameStack = nullptr;
    QStackedWidget* m_variableStack = nullptr;
    QLabel* m_framesPlaceholder = nullptr;
    QLabel* m_variablesPlaceholder = nullptr;
    QLabel* m_callStackTitle = nullptr;
    QLabel* m_callStackCount = nullptr;
    QLabel* m_variablesTitle = nullptr;
    QLabel* m_variablesCount = nullptr;
    QPlainTextEdit* m_console = nullptr;
    QLineEdit* m_programInput = nullptr;
    CorvelDebugFramesModel* m_framesModel = nullptr;
    CorvelDebugVariablesModel* m_variablesModel = nullptr;
    bool m_consoleScheduled = false;
    QString m_consoleShown;
    int m_consoleUpdates = 0;
};
