#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

#include "CorvelInk.h"
#include "CorvelProject.h"
#include "CorvelResultsSurface.h"
#include "CorvelWorkspaceValueTypes.h"

class CorvelNativeWorkspaceModel;
class QHBoxLayout;
class QLabel;
class QTextLayout;

// What the status bar shows and what its buttons do, as pure rules over
// the model's state.
namespace CorvelStatusBarRules {

// The state the bar reads.
struct Inputs {
    std::optional<QString> editorActionStatus;
    bool isRunning = false;
    std::optional<QString> runningFileName;
    bool isDirty = false;
    QString selectedFileDisplayName = QStringLiteral("Current File");
    bool helperAvailable = false;
    std::optional<CorvelResultsSurface> resultsSurface;
    CorvelResultsSurface lastResultsSurface = CorvelResultsSurface::run;
    QelACEEditorStatus editorStatus;
    bool environmentPreparing = false;
    QString environmentStatus;
    bool hasProjectVenvInterpreter = false;
    CorvelInterpreterMode interpreterMode = CorvelInterpreterMode::embedded;
    bool operator==(const Inputs&) const = default;
};

enum class StatusAction { nothing, dockRunSurface, presentHelperSetup };
enum class EnvironmentAction { nothing, presentProjectSettings, prepareProjectEnvironment, presentHelperSetup };

struct InfoItem {
    QString title;
    QString detail;
    bool operator==(const InfoItem&) const = default;
};

struct Bar {
    QString status;
    QString statusTooltip;
    StatusAction statusAction = StatusAction::nothing;
    bool showsResultsButton = false;
    InfoItem version;
    bool helperOn = false;
    QString helperText;
    InfoItem caret;
    InfoItem lineEnding;
    InfoItem encoding;
    InfoItem indentation;
    QString environmentText;
    // The project wants its .venv and its interpreter is not there.
    bool environmentWarning = false;
    bool environmentEnabled = true;
    QString environmentTooltip;
    EnvironmentAction environmentAction = EnvironmentAction::nothing;
    bool operator==(const Bar&) const = default;
};

inline const QString resultsTitle = QStringLiteral("Results");
inline const QString resultsTooltip = QStringLiteral("Show Results");
inline const QString helperSetupTooltip = QStringLiteral("Open Corvel Helper setup");

// "Running x…", "x — modified", the helper's state, or the action status.
QString statusText(const Inputs& inputs);
// "Embedded [3.11]", ".venv missing", or the status line shortened.
QString environmentText(CorvelInterpreterMode mode, bool hasProjectVenvInterpreter, const QString& environmentStatus);
// "Corvel 1.2" and "Corvel 1.2 · build 7"; a missing value is an em dash.
InfoItem version(const std::optional<QString>& version, const std::optional<QString>& build);
// "12:5" and its tooltip.
InfoItem caret(const QelACEEditorStatus& editor);
Bar describe(const Inputs& inputs, const std::optional<QString>& appVersion, const std::optional<QString>& appBuild);

// The inputs of the model now (reads the disk for the .venv interpreter).
Inputs read(const CorvelNativeWorkspaceModel& model);
// Only the editor slice's part of the inputs.
void readEditor(const CorvelNativeWorkspaceModel& model, Inputs& inputs);
void perform(CorvelNativeWorkspaceModel& model, StatusAction action);
void perform(CorvelNativeWorkspaceModel& model, EnvironmentAction action);
void presentHelperSetup(CorvelNativeWorkspaceModel& model);

}  // namespace CorvelStatusBarRules

// A plain text button of the bar: optional leading dot or symbol, the text
// in its colour, an optional rounded fill with its padding.
class CorvelStatusItem : public QAbstractButton {
    Q_OBJECT
public:
    explicit CorvelStatusItem(QWidget* parent = nullptr);
    ~CorvelStatusItem() override;

    void setText(const QString& text);
    QString text() const { return m_text; }
    void setColour(const QColor& colour);
    QColor colour() const { return m_colour; }
    // A fill in a rounded rectangle (radius 5), padded 6 × 2; none: bare.
    void setFill(std::optional<QColor> fill);
    std::optional<QColor> fill() const { return m_fill; }
    void setDot(std::optional<QColor> dot);
    void setSymbol(const QString& symbol, qreal points);
    void setElideMode(Qt::TextElideMode mode) { m_elide = mode; }
    // Whether the item keeps the width of its widest text so far: a text of
    // fewer digits then leaves the bar as it is laid out.
    void setKeepsWidestText(bool keeps) { m_keepsWidestText = keeps; }
    // Back to the width of the text it shows (laying the bar out again if that is narrower).
    void releaseKeptWidth();
    // The text as drawn in the width it has.
    QString shownText() const;
    // The colour the item stands on, which it then paints itself: nothing
    // under it is painted again when it changes. None: painted over the bar.
    void setOpaqueBackground(std::optional<QColor> background);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QMargins padding() const;
    // `text` laid out in the item's font: the caret's text changes at every
    // key, and is measured and drawn from one shaping rather than two.
    const QTextLayout& laidOut(const QString& text);

    QString m_text;
    // The width laid out for the text in `m_textWidthFont`, measured when it
    // was set: `m_text`'s own, or a wider one kept (setKeepsWidestText).
    int m_textWidth = 0;
    bool m_keepsWidestText = false;
    QFont m_textWidthFont;
    QColor m_colour = QColor::fromRgbF(1, 1, 1, 0.5f);
    std::optional<QColor> m_fill;
    std::optional<QColor> m_dot;
    std::optional<QColor> m_background;
    QString m_symbol;
    qreal m_symbolPoints = 9;
    Qt::TextElideMode m_elide = Qt::ElideNone;
    std::unique_ptr<QTextLayout> m_layout;
    QString m_laidOutText;
    QFont m_layoutFont;
};

// The explanation of an info button: a popup above its button, the text at
// 11 points wrapped at 300, padded 12.
class CorvelStatusPopover : public QWidget {
    Q_OBJECT
public:
    static constexpr int maximumTextWidth = 300;

    explicit CorvelStatusPopover(const QString& text, const CorvelInk& ink, QWidget* parent = nullptr);
    QLabel* label() const { return m_label; }
    // Places it above `anchor`, centred on it, kept on the screen.
    void showAbove(QWidget* anchor);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    CorvelInk m_ink;
    QLabel* m_label = nullptr;
    QPointer<QWidget> m_anchor;
};

// A title with its explanation: the detail is its tooltip, and a click
// opens or closes the popover with it.
class CorvelStatusInfoButton : public CorvelStatusItem {
    Q_OBJECT
public:
    CorvelStatusInfoButton(const CorvelInk& ink, QWidget* parent = nullptr);
    void setItem(const CorvelStatusBarRules::InfoItem& item);
    QString detail() const { return m_detail; }
    void setInk(const CorvelInk& ink) { m_ink = ink; }
    bool isPresented() const { return m_popover != nullptr; }
    CorvelStatusPopover* popover() const { return m_popover; }

private:
    void toggle();

    CorvelInk m_ink;
    QString m_detail;
    QPointer<CorvelStatusPopover> m_popover;
};

// The strip at the foot of a project window, 26 points high on a panel
// card: what the workspace is doing, the Results button while the dock is
// closed, the version, the helper, the caret, line endings, encoding,
// indentation and the Python environment. It keeps no state; it follows
// the slices it reads and every click calls the model.
class CorvelCardCorners;

class CorvelNativeStatusBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 26;

    CorvelNativeStatusBar(CorvelNativeWorkspaceModel& model, const CorvelInk& ink, QWidget* parent = nullptr);

    void setInk(const CorvelInk& ink);
    const CorvelStatusBarRules::Bar& shown() const { return m_shown; }
    CorvelStatusItem* statusButton() const { return m_status; }
    CorvelStatusItem* resultsButton() const { return m_results; }
    CorvelStatusInfoButton* versionButton() const { return m_version; }
    CorvelStatusItem* helperButton() const { return m_helper; }
    CorvelStatusInfoButton* caretButton() const { return m_caret; }
    CorvelStatusInfoButton* lineEndingButton() const { return m_lineEnding; }
    CorvelStatusInfoButton* encodingButton() const { return m_encoding; }
    CorvelStatusInfoButton* indentationButton() const { return m_indentation; }
    CorvelStatusItem* environmentButton() const { return m_environment; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void refreshEditor();
    void apply();

    CorvelNativeWorkspaceModel& m_model;
    CorvelInk m_ink;
    CorvelStatusBarRules::Inputs m_inputs;
    CorvelStatusBarRules::Bar m_shown;
    // The file whose caret positions the caret's kept width is for.
    QString m_caretFile;
    std::optional<QString> m_appVersion;
    std::optional<QString> m_appBuild;
    CorvelStatusItem* m_status = nullptr;
    CorvelStatusItem* m_results = nullptr;
    CorvelStatusInfoButton* m_version = nullptr;
    CorvelStatusItem* m_helper = nullptr;
    CorvelStatusInfoButton* m_caret = nullptr;
    CorvelStatusInfoButton* m_lineEnding = nullptr;
    CorvelStatusInfoButton* m_encoding = nullptr;
    CorvelStatusInfoButton* m_indentation = nullptr;
    CorvelStatusItem* m_environment = nullptr;
    std::shared_ptr<CorvelCardCorners> m_corners;
};
