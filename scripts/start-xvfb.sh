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
