#pragma once

#include "CorvelProjectNeed.h"

class CorvelNativeWorkspaceModel;

// What resolves `need` in `model`'s project, for the recovery card: the
// primary action (set up the helper, install, prepare the environment or
// open the interpreter settings of a custom one), the secondary (check the
// helper again, open Packages, open the project settings), and the
// environment preparation the primary button waits on. Each holds the model
// weakly; without a model they do nothing.
CorvelProjectNeedActions corvelProjectNeedActions(CorvelNativeWorkspaceModel* model, const CorvelProjectNeed& need);
