# Sourced by scripts: starts a private Xvfb (display number chosen by the X
# server itself) and openbox; sets DISPLAY, x_pid and wm_pid.
start_private_display() {
  local numfile n=""
  numfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$numfile" >/dev/null 2>&1 &
  x_pid=$!
  for _ in $(seq 1 100); do
    n=$(tr -d '\n' < "$numfile")
    [ -n "$n" ] && break
    sleep 0.1
  done
  rm -f "$numfile"
  [ -n "$n" ] || { echo "Xvfb did not start" >&2; return 1; }
  export DISPLAY=":$n"
  openbox >/dev/null 2>&1 &
  wm_pid=$!
  for _ in $(seq 1 50); do
    wmctrl -m >/dev/null 2>&1 && break
    sleep 0.1
  done
}
