# Sourced by scripts that start the built image. find_image BUILD prints the
# one vimbra-maps-*.AppImage of the build folder (whatever its release and
# machine) and fails with a hint when there is none or more than one.
find_image() {
  local folder images
  folder=$(cd "$1" && pwd) || return 1
  shopt -s nullglob
  images=("$folder"/vimbra-maps-*.AppImage)
  shopt -u nullglob
  if [ ${#images[@]} -eq 0 ]; then
    echo "no vimbra-maps-*.AppImage in $folder: run 'make appimage' first" >&2
    return 1
  fi
  if [ ${#images[@]} -gt 1 ]; then
    echo "more than one image in $folder: ${images[*]}" >&2
    return 1
  fi
  printf '%s\n' "${images[0]}"
}
