# start-xvfb.sh - sourced by the scripts that run real terminals under Xvfb.
#
#   start_xvfb NAME FIRST LAST SCREEN LOG
# starts Xvfb with one screen of SCREEN (WIDTHxHEIGHTxDEPTH) on the first
# free display number from FIRST to LAST, its output in LOG; sets xvfb to its
# pid and exports DISPLAY, and waits (5 s at most) for its socket. NAME is
# the calling script's, for the message when no number is free.
start_xvfb() {
  local name=$1 first=$2 last=$3 screen=$4 log=$5 display="" n
  for n in $(seq "$first" "$last"); do
    if [ ! -e /tmp/.X11-unix/X$n ] && [ ! -e /tmp/.X$n-lock ]; then display=:$n; break; fi
  done
  [ -n "$display" ] || { echo "$name: no free X display number" >&2; exit 1; }
  Xvfb "$display" -screen 0 "$screen" -nolisten tcp >"$log" 2>&1 &
  xvfb=$!
  export DISPLAY=$display
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
}

#   start_scratch_display NAME FIRST LAST SCREEN
# what the terminal scripts start with: a scratch folder (work), removed at
# exit with the terminal (pid in terminal, where set) and Xvfb, and the
# display of start_xvfb, its log in the scratch folder.
start_scratch_display() {
  work=$(mktemp -d)
  xvfb="" terminal=""
  trap scratch_display_cleanup EXIT
  start_xvfb "$1" "$2" "$3" "$4" "$work/xvfb.log"
}
scratch_display_cleanup() {
  [ -n "$terminal" ] && kill "$terminal" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}

#   find_window PID
# sets window to the X window of the client PID (an xterm just started),
# waiting 10 s at most; empty where none came.
find_window() {
  window=""
  for _ in $(seq 100); do
    window=$(xdotool search --pid "$1" 2>/dev/null | head -1 || true)
    [ -n "$window" ] && break
    sleep 0.1
  done
}
