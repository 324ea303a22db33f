#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>
#include <tl/expected.hpp>

#include <functional>

#include "CorvelAssistantEditProposal.h"
#include "CorvelError.h"

class CorvelNativeWorkspaceModel;

// What the assistant does with a project window's workspace model: the
// window's one assistant model, made on first use and kept as the
// workspace's child, and the writing of one review's approved proposals.
namespace CorvelAssistantWorkspace {

using ModelFactory = std::function<QObject*(CorvelNativeWorkspaceModel& workspace)>;
// Installed once at launch.
void setAssistantModelFactory(ModelFactory factory);
// The workspace's assistant model; none without a factory.
QObject* assistantModel(CorvelNativeWorkspaceModel& workspace);

// Writes one review's proposals: all checked first (in this project,
// allowed, unchanged on disk and in the editor), the previous texts kept
// in local history, all written or the written ones put back (a file that
// cannot be put back is named in the error), then the editor, the action
// log and the tree brought up to date. Links are resolved on every target,
// also below folders that do not hold it yet, and checked again just
// before the writes, which go to the real path.
QCoro::Task<tl::expected<void, CorvelError>> applyAssistantEditProposal(CorvelNativeWorkspaceModel& workspace,
                                                                        QList<CorvelAssistantEditProposal> proposals);

// How one edit reaches the disk (tests make it fail).
using FileWriter = std::function<tl::expected<void, CorvelError>(const QString& path, const QByteArray& bytes)>;
FileWriter& fileWriter();

}  // namespace CorvelAssistantWorkspace
