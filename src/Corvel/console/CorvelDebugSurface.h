#pragma once

#include <QPointer>
#include <QWidget>

#include "CorvelInk.h"

class CorvelElidedLabel;
class CorvelNativeWorkspaceModel;
class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;
class QVBoxLayout;

// The debug surface: the debugger strip over its body (the visual
// debugger's view while a visual session exists, else the debug terminal).
// The strip shows where the debugger stands, counts the breakpoints and
// opens them in Bookmarks, and evaluates expressions; every command goes
// through the debug controller's `sendCommand`. It is wide (one row) when that
// row's ideal width fits, else compact (two rows, an actions menu).
class CorvelDebugSurface : public QWidget {
    Q_OBJECT
public:
    static constexpr int padding = 10;
    static constexpr int wideHeight = 30;
    static constexpr int compactRowHeight = 28;
    static constexpr int fieldIdealWidth = 170;

    CorvelDebugSurface(CorvelNativeWorkspaceModel& model, const CorvelInk& ink, QWidget* parent = nullptr);

    // The body under the strip (the old one is deleted): the debug terminal.
    void setBody(QWidget* body);
    QWidget* body() const { return m_body; }
    // The body shown instead while the debugger has a visual session.
    void setVisualBody(QWidget* body);
    QWidget* visualBody() const { return m_visualBody; }
    void setInk(const CorvelInk& ink);

    // What the strip shows, read from the model at each refresh.
    struct Status {
        QString symbol;
        QColor symbolColour;
        QString text;
        QColor textColour;
        bool operator==(const Status&) const = default;
    };
    static Status status(const CorvelNativeWorkspaceModel& model, const CorvelInk& ink);
    static QString breakpointsTitle(qsizetype count);

    QString expression() const { return m_expression; }
    void setExpression(const QString& text);
    void evaluateExpression();

    bool isCompact() const { return m_compact; }
    // The ideal width of the wide row (padding excluded).
    int wideIdealWidth() const;
    QWidget* strip() const { return m_strip; }
    QLineEdit* expressionField() const;
    QToolButton* evaluateButton() const;
    QToolButton* breakpointsButton() const { return m_breakpoints; }
    QToolButton* callStackButton() const { return m_callStack; }
    QToolButton* localsButton() const { return m_locals; }
    QToolButton* actionsButton() const { return m_actions; }
    CorvelElidedLabel* statusLabel() const;
    // The texts of the compact menu's items, in order.
    QStringList actionItems() const;

public Q_SLOTS:
    void refresh();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Bar {
        QLineEdit* field = nullptr;
        QToolButton* evaluate = nullptr;
    };
    Bar makeExpressionBar(bool compact, QWidget* parent);
    void chooseArrangement();
    void fillActionsMenu();

    QPointer<CorvelNativeWorkspaceModel> m_model;
    CorvelInk m_ink;
    QString m_expression;
    bool m_compact = false;

    QVBoxLayout* m_column = nullptr;
    QWidget* m_strip = nullptr;
    QWidget* m_wide = nullptr;
    QWidget* m_compactRows = nullptr;
    QWidget* m_statusGroup = nullptr;
    QLabel* m_wideSymbol = nullptr;
    CorvelElidedLabel* m_wideText = nullptr;
    QLabel* m_compactSymbol = nullptr;
    CorvelElidedLabel* m_compactText = nullptr;
    QToolButton* m_breakpoints = nullptr;
    QToolButton* m_callStack = nullptr;
    QToolButton* m_locals = nullptr;
    QToolButton* m_actions = nullptr;
    QMenu* m_actionsMenu = nullptr;
    Bar m_wideBar;
    Bar m_compactBar;
    QPointer<QWidget> m_body;
    QPointer<QWidget> m_visualBody;
};
