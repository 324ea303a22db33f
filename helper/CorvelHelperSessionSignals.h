#pragma once

#include <QList>

#include <sys/types.h>

// The processes of a terminal's session: its shell (the session's leader)
// and everything started in it that did not leave the session, background
// jobs in process groups of their own included. A session ends as a
// terminal ends it: SIGHUP to every one of them, and after a grace period
// SIGKILL to whatever of the session is left.
namespace CorvelHelperSessionSignals {

// The processes whose session is `session` (read from /proc), zombies left out.
QList<pid_t> members(pid_t session);

// Sends `signalNumber` to every member; how many there were.
int signalSession(pid_t session, int signalNumber);

// SIGHUP to the sessions, a wait of up to `graceMilliseconds` for their
// members to end, then SIGKILL to what is left. Blocks; used where no event
// loop runs any more (the helper's end, the warden).
void endSessions(const QList<pid_t>& sessions, int graceMilliseconds);

// The warden: a small process of its own that ends the sessions of a helper
// that is killed (no code of the helper runs then). Started on the first
// session; told of each session as it starts and as the helper itself ends
// it; when its pipe from the helper closes, it ends every session left.
// Only the helper program enables it (the program it starts is this one).
void enableWarden();
void registerSession(pid_t session);
void forgetSession(pid_t session);

// Whether `argc`/`argv` start the warden, and its main (the pipe from the
// helper on standard input); the helper's main() calls it first.
bool isWardenCommand(int argc, char* argv[]);
int runWarden(int graceMilliseconds);

}  // namespace CorvelHelperSessionSignals
