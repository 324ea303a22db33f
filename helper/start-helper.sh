#!/usr/bin/env bash
# Starts corvel-helper for this session unless one already answers on its
# socket; the application works without it. The helper's log is the user's
# alone: a 0600 file in a 0700 folder ($XDG_RUNTIME_DIR/corvel, else
# $XDG_STATE_HOME/corvel or ~/.local/state/corvel).
#   helper/start-helper.sh HELPER [helper options, e.g. --socket PATH]
set -euo pipefail
helper=$1
shift
"$helper" --check "$@" && exit 0

# Only the log and its folder are private: the helper and everything it
# starts (terminals, runs, pip, venvs) keep the user's own umask.
user_umask=$(umask)
umask 077
if [[ -n ${XDG_RUNTIME_DIR:-} && -d $XDG_RUNTIME_DIR ]]; then
  # Also the helper's socket folder: made when missing, otherwise left as it
  # is for the helper to check.
  log_dir=$XDG_RUNTIME_DIR/corvel
  [[ -d $log_dir ]] || mkdir -m 700 "$log_dir"
else
  log_dir=${XDG_STATE_HOME:-$HOME/.local/state}/corvel
  mkdir -p "$log_dir"
  chmod 700 "$log_dir"
fi
log=$log_dir/helper.log
# A log left by an older start may be readable by others.
touch "$log"
chmod 600 "$log"
umask "$user_umask"
setsid -f "$helper" "$@" </dev/null >>"$log" 2>&1
