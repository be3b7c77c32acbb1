# Sourced by the scripts that drive a program under X once it runs as $P. await_window TENTHS ARGS... waits up
# to TENTHS tenths of a second for the first window that `xdotool search ARGS...` finds and sets W to it;
# without one it ends the program and the script with 3.
await_window() {
  tenths=$1
  shift
  W=''
  for i in $(seq 1 "$tenths"); do
    W=$(xdotool search "$@" 2>/dev/null | head -1)
    [ -n "$W" ] && return 0
    sleep 0.1
  done
  echo "no window: $*" >&2
  kill "$P"
  exit 3
}
