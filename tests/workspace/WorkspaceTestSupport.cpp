// The fixture's Qt classes: their meta-object code, compiled in the test's own
// unity batches rather than in a translation unit of its own.
#include "WorkspaceTestSupport.h"

#include "moc_WorkspaceTestSupport.cpp"
