# Sourced: start_display starts a virtual display (1024x768, 24 bits) on a number the server
# picks itself (-displayfd: no race between tests started together) and exports DISPLAY;
# stop_display ends it. The server's output goes to a file, never a pipe.
start_display() {
  local log=${1:-/dev/null} fdfile
  fdfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fdfile" >"$log" 2>&1 </dev/null &
  XVFB_PID=$!
  local i n=
  for i in $(seq 100); do
    n=$(tr -dc '0-9' <"$fdfile")
    [ -n "$n" ] && [ -e "/tmp/.X11-unix/X$n" ] && break
    n=; sleep 0.1
  done
  rm -f "$fdfile"
  [ -n "$n" ] || { echo "Xvfb did not start" >&2; return 1; }
  export DISPLAY=:$n
}
stop_display() {
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
  XVFB_PID=
}
