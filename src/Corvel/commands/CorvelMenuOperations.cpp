/*
 * Holds the one operations table shared by all callers, built on first use.
 */
#include "CorvelMenuOperations.h"

CorvelMenuOperations& CorvelMenuOperations::installed()
{
    static CorvelMenuOperations operations;
    return operations;
}
