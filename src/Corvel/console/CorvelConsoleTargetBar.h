#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <optional>

#include "CorvelInk.h"

class CorvelElidedLabel;
class CorvelNativeWorkspaceModel;
class QHBoxLayout;
class QVBoxLayout;

// The thin bar above the Python Console: the file Run would load into the
// console and what the console holds now (nothing yet, a loaded file, or a
// file still executing that may wait for typed input). It reads the model's
// run target and the console's terminal state, and never writes them; it
// follows the documents, run and terminal slices, changing its texts in
// place.
class CorvelConsoleTargetBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 27;
    static inline const QString symbol = QStringLiteral("doc.text");
    // The dot of a loaded file.
    static inline const QColor loadedGreen = QColor(74, 222, 128);

    CorvelConsoleTargetBar(CorvelNativeWorkspaceModel& model, const CorvelInk& ink, QWidget* parent = nullptr);

    void setInk(const CorvelInk& ink);

    // The console's status as shown: its text, colour and dot (none for a
    // console with nothing loaded).
    struct Status {
        QString text;
        QColor colour;
        std::optional<QColor> dot;
        bool operator==(const Status&) const = default;
    };
    static Status status(const CorvelNativeWorkspaceModel& model, const CorvelInk& ink);

    // The labels, for tests and for the accessibility tree.
    CorvelElidedLabel* targetLabel() const { return m_target; }
    CorvelElidedLabel* statusLabel() const { return m_status; }
    // Where the symbol, the separator and the dot are drawn.
    QRect symbolFrame() const;
    QRect separatorFrame() const;
    std::optional<QRect> dotFrame() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    QPointer<CorvelNativeWorkspaceModel> m_model;
    CorvelInk m_ink;
    QWidget* m_symbolSlot = nullptr;
    CorvelElidedLabel* m_caption = nullptr;
    CorvelElidedLabel* m_target = nullptr;
    QWidget* m_separatorSlot = nullptr;
    QWidget* m_dotSlot = nullptr;
    CorvelElidedLabel* m_status = nullptr;
    std::optional<QColor> m_dot;
};

// The console's content: the target bar, then the console layout (the
// transcript beside the variables column) filling the rest, with no space
// between them.
class CorvelConsoleStack : public QWidget {
    Q_OBJECT
public:
    // `consoleLayout` may be none: its slot then stays empty until one is set.
    CorvelConsoleStack(CorvelNativeWorkspaceModel& model, const CorvelInk& ink, QWidget* consoleLayout = nullptr,
                       QWidget* parent = nullptr);

    CorvelConsoleTargetBar* targetBar() const { return m_bar; }
    QWidget* consoleLayout() const { return m_consoleLayout; }
    // Replaces the console layout (the old one is deleted).
    void setConsoleLayout(QWidget* consoleLayout);
    void setInk(const CorvelInk& ink);

private:
    QVBoxLayout* m_stack = nullptr;
    CorvelConsoleTargetBar* m_bar = nullptr;
    QWidget* m_consoleLayout = nullptr;
};

// The console surface's content for the results dock; without a layout
// given, the console layout (transcript slot, divider, variables column).
QWidget* makeConsoleStack(CorvelNativeWorkspaceModel& model, const CorvelInk& ink, QWidget* consoleLayout);
