// The stand-in's meta-object code, compiled in the test's own unity batches.
#include "AnalysisTestSupport.h"

#include "moc_AnalysisTestSupport.cpp"
