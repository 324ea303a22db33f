#pragma once

#include <QLabel>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

#include "CorvelProjectOverviewDetailRow.h"
#include "CorvelProjectStatusPresentations.h"

class QHBoxLayout;
class QMenu;
class QToolButton;
class QProgressBar;

// The actions the strip and the overview hand back to their controller.
struct CorvelProjectStatusActions {
    std::function<void()> onOpenSettings;
    std::function<void()> onOpenOverview;
    std::function<void()> onCreateVirtualEnvironment;
    std::function<void()> onInstallProjectDependencies;
    std::function<void(CorvelProjectTask)> onRunProjectTask;
    std::function<void()> onStopProjectTask;
    std::function<void()> onStopRunConfiguration;
    std::function<void()> onRefreshStatus;
    std::function<void()> onOpenProject;
    std::function<void()> onRevealVirtualEnvironment;
    std::function<void()> onOpenHelperDownload;
    // The overview's own.
    std::function<void()> onRunConfiguration;
    std::function<void(const CorvelProjectDiagnostic&)> onOpenDiagnostic;
};

// What the strip shows: a snapshot (none while loading) and the flags.
struct CorvelProjectStatusState {
    std::optional<CorvelProjectSnapshot> snapshot;
    CorvelProjectSnapshotStatus::RunningFlags flags;
    // The controller's count of the snapshots it holds: a view given the
    // revision it shows already keeps what it drew from the snapshot and
    // follows only the flags. 0: unknown, everything is drawn again.
    quint64 snapshotRevision = 0;
};

// The colours status texts take, one meaning throughout: green ready,
// orange needs attention, red blocking, secondary not applicable.
namespace CorvelProjectStatusTints {
using Tint = CorvelProjectOverviewDetailRow::ValueColor;
Tint health(CorvelProjectHealthSeverity severity);
Tint interpreter(CorvelProjectInterpreterReadiness readiness);
Tint languageServer(CorvelProjectLanguageServerReadiness readiness);
}  // namespace CorvelProjectStatusTints

namespace CorvelProjectStatusText {
// A tooltip that reads as `text`, even when the text looks like markup.
QString toolTip(const QString& text);
}  // namespace CorvelProjectStatusText

// One coloured status text, 11 points, cut in the middle when too long.
class CorvelProjectStatusLabel : public QLabel {
    Q_OBJECT
public:
    using Tint = CorvelProjectOverviewDetailRow::ValueColor;
    struct Data {
        QString value;
        Tint color = Tint::secondary;
        QString help;
        bool operator==(const Data&) const = default;
    };

    explicit CorvelProjectStatusLabel(QWidget* parent = nullptr);
    void setData(const Data& data);
    const Data& data() const { return m_data; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();
    Data m_data;
};

// The status labels in three widths: five, three, or the health alone.
class CorvelProjectStatusInfoSection : public QWidget {
    Q_OBJECT
public:
    enum class Variant { full, compact, minimal };
    struct Labels {
        CorvelProjectStatusLabel::Data project, health, interpreter, languageServer, packages, run;
        bool operator==(const Labels&) const = default;
    };
    static Labels labels(const std::optional<CorvelProjectSnapshot>& snapshot);

    explicit CorvelProjectStatusInfoSection(QWidget* parent = nullptr);
    void setSnapshot(const std::optional<CorvelProjectSnapshot>& snapshot);
    Variant shownVariant() const { return m_variant; }
    // The labels of the variant shown, left to right.
    QList<const CorvelProjectStatusLabel*> shownLabels() const;
    int naturalWidth(Variant variant) const { return m_rows[int(variant)]->sizeHint().width(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void chooseVariant();

    QWidget* m_rows[3] = {};
    QList<CorvelProjectStatusLabel*> m_labels[3];
    Variant m_variant = Variant::full;
};

// The right end of the strip: progress, stop buttons, the task menu, the
// overview, refresh and settings buttons and "More Project Actions".
class CorvelProjectStatusActionSection : public QWidget {
    Q_OBJECT
public:
    struct StopButton {
        QString help;
        bool enabled = true;
        bool operator==(const StopButton&) const = default;
    };
    struct TaskItem {
        CorvelProjectTask task = CorvelProjectTask::compile;
        QString title;
        QString symbol;
        bool enabled = false;
        bool operator==(const TaskItem&) const = default;
    };
    enum class MoreKind { openProject, revealVirtualEnvironment, installDependencies, downloadHelper, createVirtualEnvironment };
    struct MoreItem {
        MoreKind kind = MoreKind::openProject;
        QString title;
        QString symbol;
        bool enabled = true;
        bool operator==(const MoreItem&) const = default;
    };
    struct Content {
        bool showsProgress = false;
        std::optional<StopButton> stopRunConfiguration;
        std::optional<StopButton> stopProjectTask;
        QList<TaskItem> taskItems;
        QString taskMenuHelp;
        QList<MoreItem> moreItems;
        bool operator==(const Content&) const = default;
    };
    static Content content(const CorvelProjectStatusState& state,
                           const CorvelBundledToolchain::Folder* toolchain = nullptr);

    explicit CorvelProjectStatusActionSection(CorvelProjectStatusActions actions, QWidget* parent = nullptr);
    void setState(const CorvelProjectStatusState& state);
    const Content& shownContent() const { return m_content; }

    QToolButton* overviewButton() const { return m_overview; }
    QToolButton* refreshButton() const { return m_refresh; }
    QToolButton* settingsButton() const { return m_settings; }
    QToolButton* taskMenuButton() const { return m_tasks; }
    QToolButton* moreButton() const { return m_more; }
    QToolButton* stopRunButton() const { return m_stopRun; }
    QToolButton* stopTaskButton() const { return m_stopTask; }
    QWidget* progressIndicator() const { return m_progress; }

private:
    void fillTaskMenu(QMenu* menu);
    void fillMoreMenu(QMenu* menu);

    CorvelProjectStatusActions m_actions;
    Content m_content;
    QWidget* m_progress = nullptr;
    QToolButton* m_stopRun = nullptr;
    QToolButton* m_stopTask = nullptr;
    QToolButton* m_tasks = nullptr;
    QToolButton* m_overview = nullptr;
    QToolButton* m_refresh = nullptr;
    QToolButton* m_settings = nullptr;
    QToolButton* m_more = nullptr;
};

// The whole strip, 33 points high: information left, actions right.
class CorvelProjectStatusStripView : public QWidget {
    Q_OBJECT
public:
    explicit CorvelProjectStatusStripView(CorvelProjectStatusActions actions, QWidget* parent = nullptr);
    void setState(const CorvelProjectStatusState& state);

    CorvelProjectStatusInfoSection* infoSection() const { return m_info; }
    CorvelProjectStatusActionSection* actionSection() const { return m_actions; }

private:
    CorvelProjectStatusInfoSection* m_info = nullptr;
    CorvelProjectStatusActionSection* m_actions = nullptr;
    quint64 m_snapshotRevision = 0;
};
