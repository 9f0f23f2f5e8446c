#!/usr/bin/env bash
# Start-up benchmark: milliseconds from starting a program until its first
# window is mapped on the X server (mapwait), and the peak resident memory
# (VmHWM) of the program up to that moment, for the installer's AppImage and
# three references, run side by side in every round:
#   gtk      a minimal GTK 3 program with one window and one button
#   clutter  the same program initialised through clutter-gtk (the floor)
#   zenity   zenity --question
#   image    the installer started from its AppImage (the real product)
#   apprun   the unpacked image started through its start script AppRun
#            (no mount: the difference to "image" is the mount)
#   folder   the unpacked image's executable started directly with HERE set
#            (the difference to "apprun" is the start script)
#   noseed   as folder, from an image without data folder, so that start-up
#            has nothing to seed (the difference is the seeding copy)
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
  cp -R "$here/data/maps/." "$folder/usr/share/vimbra-maps/data/" 2>/dev/null || true
fi
[ -x "$folder/AppRun" ] || printf '#!/bin/sh\nHERE="$(dirname "$(readlink -f "$0")")"\nexport HERE\nexec "$HERE/usr/bin/vimbra-maps" "$@"\n' > "$folder/AppRun"
chmod +x "$folder/AppRun"
noseed="$work/image-noseed"
cp -R "$folder" "$noseed"
rm -rf "$noseed/usr/share/vimbra-maps/data"

# The program runs in a session of its own (setsid, same pid as the
# background job), so that mapwait's SIGKILL of its child's group does not
# reach it: a killed image launcher would leave its mount behind. Each case
# is then ended the way it ends for a user (window closed) or by its pid.
pidfile="$work/pid"

# A process counts as gone once it is a zombie: the programs are reparented
# when their starter exits, and whoever adopts them may reap them late.
alive() {  # pid
  local state
  state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -c1)
  [ -n "$state" ] && [ "$state" != Z ]
}

wait_gone() {  # pid
  for _ in $(seq 1 500); do alive "$1" || return 0; sleep 0.01; done
  kill -TERM "$1" 2>/dev/null || true
  for _ in $(seq 1 300); do alive "$1" || return 0; sleep 0.01; done
  kill -KILL "$1" 2>/dev/null || true
}

# The pid and every living descendant of it.
tree_pids() {  # pid
  echo "$1"
  local child
  for child in $(ps -o pid= --ppid "$1" 2>/dev/null); do tree_pids "$child"; done
}

# Peak resident memory in kB of the largest process of the tree: the GTK
# program itself (for the image, the installer behind launcher and AppRun).
peak_kb() {  # pid
  local best=0 p v
  for p in $(tree_pids "$1"); do
    v=$(awk '/^VmHWM:/ {print $2}' "/proc/$p/status" 2>/dev/null || true)
    [ -n "$v" ] && [ "$v" -gt "$best" ] && best=$v
  done
  echo "$best"
}

measure() {  # case title program args...
  local name=$1 title=$2 ms="" pid try
  shift 2
  # mapwait ends with an X error when a window it watches vanishes between
  # its creation and mapwait's look at it (a race of the tool, rare): that
  # run is repeated
  for try in 1 2 3; do
    rm -f "$pidfile"
    ms=$(timeout 60 "$tools/mapwait" "$title" sh -c 'setsid "$@" </dev/null >/dev/null 2>&1 & echo $! > "$0"' "$pidfile" "$@" 2>/dev/null) || true
    pid=$(cat "$pidfile" 2>/dev/null || true)
    # read while the window is up: the peak of the start-up until then
    [ -n "$ms" ] && [ -n "$pid" ] && peak_kb "$pid" >> "$work/$name.hwm"
    case $name in
      image|apprun|folder|noseed) wmctrl -F -c "$title" 2>/dev/null || true ;;
      *) [ -n "$pid" ] && kill -TERM "$pid" 2>/dev/null || true ;;
    esac
    # never SIGKILL first: a killed image launcher leaves its mount behind
    [ -n "$pid" ] && wait_gone "$pid"
    [ -n "$ms" ] && break
  done
  [ -n "$ms" ] || { echo "$name: no window \"$title\" measured in 3 tries" >&2; exit 1; }
  echo "$ms" >> "$work/$name.times"
}

cases=(gtk clutter zenity noseed folder apprun)
[ -x "$image" ] && cases+=(image)
run_case() {
  case $1 in
    gtk) measure gtk bench-gtk "$tools/gtk_button" bench-gtk ;;
    clutter) measure clutter bench-clutter "$tools/clutter_button" bench-clutter ;;
    zenity) measure zenity bench-zenity zenity --question --title=bench-zenity --text=bench ;;
    noseed) measure noseed vimbra-map env HERE="$noseed" "$noseed/usr/bin/vimbra-maps" ;;
    folder) measure folder vimbra-map env HERE="$folder" "$folder/usr/bin/vimbra-maps" ;;
    apprun) measure apprun vimbra-map "$folder/AppRun" ;;
    image) measure image vimbra-map "$image" ;;
  esac
}

# One warm-up round (desktop integration copies, font caches), not counted.
for c in "${cases[@]}"; do run_case "$c"; done
rm -f "$work"/*.times "$work"/*.hwm
for _ in $(seq 1 "$rounds"); do
  for c in "${cases[@]}"; do run_case "$c"; done
done

median() { sort -n "$1" | awk '{v[NR]=$1} END {if (NR%2) print v[(NR+1)/2]; else printf "%.1f\n", (v[NR/2]+v[NR/2+1])/2}'; }
floor=$(median "$work/clutter.times")
floor_kb=$(median "$work/clutter.hwm")
printf "%-8s %8s %8s %8s %10s %10s %10s  (%d rounds; ms until mapped; VmHWM up to then)\n" \
  case median min max "/clutter" "VmHWM MB" "/clutter" "$rounds"
for c in "${cases[@]}"; do
  m=$(median "$work/$c.times")
  lo=$(sort -n "$work/$c.times" | head -1)
  hi=$(sort -n "$work/$c.times" | tail -1)
  kb=$(median "$work/$c.hwm")
  printf "%-8s %8s %8s %8s %10s %10s %10s\n" "$c" "$m" "$lo" "$hi" \
    "$(awk -v a="$m" -v b="$floor" 'BEGIN {printf "%.2f", a / b}')" \
    "$(awk -v a="$kb" 'BEGIN {printf "%.1f", a / 1024}')" \
    "$(awk -v a="$kb" -v b="$floor_kb" 'BEGIN {printf "%.2f", a / b}')"
done
[ -x "$image" ] || echo "(no $image yet: the image case was skipped)"
