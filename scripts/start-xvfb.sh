# start-xvfb.sh - sourced by the scripts that run real terminals under Xvfb.
#
#   start_xvfb NAME SCREEN LOG
# starts Xvfb with one screen of SCREEN (WIDTHxHEIGHTxDEPTH) on a display
# number it picks itself (-displayfd: free, whatever else starts one at the
# same time), its output in LOG; sets xvfb to its pid and exports DISPLAY
# once it takes connections (20 s at most: a loaded machine is slow to start
# it). NAME is the calling script's, for the message when it does not start.
start_xvfb() {
  local name=$1 screen=$2 log=$3 number="" numberFile
  numberFile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$numberFile" >"$log" 2>&1 &
  xvfb=$!
  for _ in $(seq 200); do
    # The number and its newline come once the server is ready.
    if [ "$(wc -l <"$numberFile")" -ge 1 ]; then number=$(tr -dc 0-9 <"$numberFile"); break; fi
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.1
  done
  rm -f "$numberFile"
  [ -n "$number" ] || { echo "$name: Xvfb did not start (its log: $(tail -3 "$log" 2>/dev/null))" >&2; exit 1; }
  export DISPLAY=:$number
}

#   start_scratch_display NAME SCREEN
# what the terminal scripts start with: a scratch folder (work), removed at
# exit with the terminal (pid in terminal, where set) and Xvfb, and the
# display of start_xvfb, its log in the scratch folder.
start_scratch_display() {
  work=$(mktemp -d)
  xvfb="" terminal=""
  trap scratch_display_cleanup EXIT
  start_xvfb "$1" "$2" "$work/xvfb.log"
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
