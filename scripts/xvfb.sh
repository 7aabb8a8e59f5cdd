# Sourced: start_display starts a virtual display (1024x768, 24 bits) on a free number and
# exports DISPLAY; stop_display ends it. The server's output goes to a file, never a pipe.
start_display() {
  local n=${XVFB_DISPLAY:-90} log=${1:-/dev/null}
  while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >"$log" 2>&1 </dev/null &
  XVFB_PID=$!
  export DISPLAY=:$n
  local i
  for i in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && return 0; sleep 0.1; done
  echo "Xvfb did not start on :$n" >&2; return 1
}
stop_display() {
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
  XVFB_PID=
}
