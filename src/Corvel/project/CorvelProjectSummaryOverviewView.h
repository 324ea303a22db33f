#pragma once

#include <QList>
#include <QWidget>

#include <optional>

#include "CorvelProjectOverviewDetailRow.h"
#include "CorvelProjectSnapshot.h"

class CorvelProjectOverviewSection;

// The "Project" section of the project overview: where the project lives,
// whether its folder is reachable, what kind of Python project it is, the
// helper and the package manager. Shows loading rows until a snapshot comes.
class CorvelProjectSummaryOverviewView : public QWidget {
    Q_OBJECT
public:
    explicit CorvelProjectSummaryOverviewView(QWidget* parent = nullptr);

    void setSnapshot(const std::optional<CorvelProjectSnapshot>& snapshot);
    const std::optional<CorvelProjectSnapshot>& snapshot() const { return m_snapshot; }

    // The section's rows for a snapshot, in order.
    static QList<CorvelProjectOverviewDetailRow::Data> rows(const std::optional<CorvelProjectSnapshot>& snapshot);

private:
    std::optional<CorvelProjectSnapshot> m_snapshot;
    CorvelProjectOverviewSection* m_section = nullptr;
};
