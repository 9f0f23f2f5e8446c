#!/usr/bin/env bash
# Start-up benchmark: milliseconds from starting a program until its first
# window is mapped on the X server (mapwait), for the installer's AppImage and
# three references, run side by side in every round:
#   gtk      a minimal GTK 3 program with one window and one button
#   clutter  the same program initialised through clutter-gtk (the floor)
#   zenity   zenity --question
#   image    the installer started from its AppImage (the real product)
#   folder   the installer started from the unpacked image folder, with HERE
#            set (no mount: the difference to "image" is the image's cost)
# Usage: bench/startup/run.sh [build-folder] [rounds]  (also run by make bench)
# Without DISPLAY a private Xvfb with openbox is started and stopped again.
set -euo pipefail

here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-build}" && pwd)
rounds=${2:-15}
tools="$build/bench-startup"
image="$build/vimbra-maps-1.7-x86_64.AppImage"
mkdir -p "$tools"
# The image is built when the build folder can make it and has none yet.
[ -x "$image" ] || cmake --build "$build" --target appimage >/dev/null 2>&1 || true

cflags=$(pkg-config --cflags gtk+-3.0 clutter-gtk-1.0)
libs_gtk=$(pkg-config --libs gtk+-3.0)
libs_clutter=$(pkg-config --libs gtk+-3.0 clutter-gtk-1.0)
gcc -O2 "$here/bench/startup/mapwait.c" -o "$tools/mapwait" -lX11
# shellcheck disable=SC2086
gcc -O2 $cflags "$here/bench/startup/gtk_button.c" -o "$tools/gtk_button" $libs_gtk
# shellcheck disable=SC2086
gcc -O2 -DWITH_CLUTTER $cflags "$here/bench/startup/gtk_button.c" -o "$tools/clutter_button" $libs_clutter

work=$(mktemp -d)
cleanup() {
  [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null
  [ -n "${x_pid:-}" ] && kill "$x_pid" 2>/dev/null
  rm -rf "$work"
  true
}
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  # shellcheck source=/dev/null
  source "$here/scripts/xvfb-lib.sh"
  start_private_display
fi

# Every program sees the same theme and backend, as the installer sets them.
export GTK_THEME=default GDK_BACKEND=x11
export HOME="$work/home"
mkdir -p "$HOME/.local/bin" "$HOME/.local/share/icons" "$HOME/.local/share/applications"

# The unpacked image for the "folder" case: taken from the AppImage when the
# image offers extraction, else laid out from the build's executable.
folder="$work/image"
if [ -x "$image" ] && (cd "$work" && "$image" --appimage-extract >/dev/null 2>&1) && [ -d "$work/squashfs-root" ]; then
  mv "$work/squashfs-root" "$folder"
else
  mkdir -p "$folder/usr/bin" "$folder/usr/share/vimbra-maps/data" "$folder/usr/share/doc/vimbra-maps"
  cp "$build/vimbra-maps" "$folder/usr/bin/vimbra-maps"
  [ -d "$here/data" ] && cp -R "$here/data/." "$folder/usr/share/vimbra-maps/data/" 2>/dev/null || true
fi

# The program runs in a process group of its own, so that mapwait's kill of
# its child's group does not reach it; each case is ended the way it ends for
# a user (window closed) or by its pid.
pidfile="$work/pid"

wait_gone() {  # pid
  for _ in $(seq 1 500); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.01; done
  kill -TERM "$1" 2>/dev/null || true
  for _ in $(seq 1 300); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.01; done
  kill -KILL "$1" 2>/dev/null || true
}

measure() {  # case title program args...
  local name=$1 title=$2 ms pid
  shift 2
  rm -f "$pidfile"
  ms=$(timeout 60 "$tools/mapwait" "$title" sh -c 'set -m; "$@" </dev/null >/dev/null 2>&1 & echo $! > "$0"' "$pidfile" "$@") || true
  pid=$(cat "$pidfile" 2>/dev/null || true)
  [ -n "$ms" ] || { echo "$name: no window \"$title\" within 60 s" >&2; [ -n "$pid" ] && kill -KILL "$pid"; exit 1; }
  case $name in
    image|folder) wmctrl -F -c "$title" 2>/dev/null || true ;;
    *) [ -n "$pid" ] && kill -TERM "$pid" 2>/dev/null || true ;;
  esac
  [ -n "$pid" ] && wait_gone "$pid"
  echo "$ms" >> "$work/$name.times"
}

cases=(gtk clutter zenity folder)
[ -x "$image" ] && cases+=(image)
run_case() {
  case $1 in
    gtk) measure gtk bench-gtk "$tools/gtk_button" bench-gtk ;;
    clutter) measure clutter bench-clutter "$tools/clutter_button" bench-clutter ;;
    zenity) measure zenity bench-zenity zenity --question --title=bench-zenity --text=bench ;;
    folder) measure folder vimbra-map env HERE="$folder" "$folder/usr/bin/vimbra-maps" ;;
    image) measure image vimbra-map "$image" ;;
  esac
}

# One warm-up round (desktop integration copies, font caches), not counted.
for c in "${cases[@]}"; do run_case "$c"; done
rm -f "$work"/*.times
for _ in $(seq 1 "$rounds"); do
  for c in "${cases[@]}"; do run_case "$c"; done
done

median() { sort -n "$1" | awk '{v[NR]=$1} END {if (NR%2) print v[(NR+1)/2]; else printf "%.1f\n", (v[NR/2]+v[NR/2+1])/2}'; }
floor=$(median "$work/clutter.times")
printf "%-8s %8s %8s %8s %10s  (%d rounds, ms until mapped)\n" case median min max "/clutter" "$rounds"
for c in "${cases[@]}"; do
  m=$(median "$work/$c.times")
  lo=$(sort -n "$work/$c.times" | head -1)
  hi=$(sort -n "$work/$c.times" | tail -1)
  printf "%-8s %8s %8s %8s %10s\n" "$c" "$m" "$lo" "$hi" "$(awk -v a="$m" -v b="$floor" 'BEGIN {printf "%.2f", a / b}')"
done
[ -x "$image" ] || echo "(no $image yet: the image case was skipped)"
