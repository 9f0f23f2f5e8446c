// The launcher's pure decisions: trailer parsing, command-line parsing and
// extraction pattern selection (see launcher_core.h).

#include "launcher_core.h"

#include <fnmatch.h>
#include <stdlib.h>
#include <string.h>

// A squashfs superblock is 96 bytes; an offset closer to the trailer than
// that cannot name an image.
#define SUPERBLOCK_SIZE 96

long long launcher_trailer_offset(const char *trailer, size_t size, long long file_size) {
  if (!trailer || size != LAUNCHER_TRAILER_SIZE || file_size < LAUNCHER_TRAILER_SIZE) return -1;
  if (memcmp(trailer, LAUNCHER_TRAILER_TAG, LAUNCHER_TRAILER_TAG_SIZE) != 0) return -1;
  long long value = 0;
  for (size_t i = LAUNCHER_TRAILER_TAG_SIZE; i < LAUNCHER_TRAILER_SIZE; i++) {
    char c = trailer[i];
    // Each of the 16 bytes after the tag must be a digit. A sign, blank or NUL ends the parse with
    // -1.
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');  // 16 digits cannot overflow 63 bits
  }
  // The image must start past byte 0 and leave 96 bytes for its superblock before the trailer. In
  // a 10,000-byte file the offset may be 1 to 9,872.
  if (value <= 0 || value > file_size - LAUNCHER_TRAILER_SIZE - SUPERBLOCK_SIZE) return -1;
  return value;
}

bool launcher_is_squashfs(const unsigned char *bytes, size_t size) {
  // The four bytes are the squashfs magic as it is stored on disk.
  return bytes && size >= 4 && memcmp(bytes, "hsqs", 4) == 0;
}

struct launcher_request launcher_parse_args(int argc, char *const argv[], const char *extract_env) {
  struct launcher_request r = {LAUNCHER_RUN, NULL, NULL, 1};
  if (extract_env && strcmp(extract_env, "1") == 0) r.action = LAUNCHER_EXTRACT_AND_RUN;
  // Without the 11-byte "--appimage-" prefix, argv[1] belongs to the application and the defaults
  // stand.
  if (argc < 2 || !argv || !argv[1] || strncmp(argv[1], "--appimage-", 11) != 0) return r;
  static const struct {
    const char *name;
    enum launcher_action action;
  } options[] = {
      {"--appimage-extract", LAUNCHER_EXTRACT},       {"--appimage-extract-and-run", LAUNCHER_EXTRACT_AND_RUN},
      {"--appimage-mount", LAUNCHER_MOUNT},           {"--appimage-version", LAUNCHER_SHOW_VERSION},
      {"--appimage-offset", LAUNCHER_SHOW_OFFSET},         {"--appimage-help", LAUNCHER_SHOW_HELP},
  };
  r.option = argv[1];
  r.first_arg = 2;
  // Any --appimage- word is consumed. It stays unknown unless it equals a table name exactly, so
  // "--appimage-extractx" is not taken as extract.
  r.action = LAUNCHER_UNKNOWN_OPTION;
  for (size_t i = 0; i < sizeof options / sizeof *options; i++)
    if (strcmp(argv[1], options[i].name) == 0) r.action = options[i].action;
  if (r.action == LAUNCHER_EXTRACT && argc > 2) r.pattern = argv[2];
  return r;
}

bool launcher_path_selected(const char *path, const char *pattern) {
  if (!pattern || !*pattern) return true;
  if (!path) return false;
  size_t len = strlen(path);
  char *prefix = malloc(len + 1);
  if (!prefix) return false;
  memcpy(prefix, path, len + 1);
  bool selected = false;
  // the path itself, then each leading folder: a matched folder brings
  // everything below it
  for (size_t cut = len;;) {
    prefix[cut] = 0;
    if (cut > 0 && fnmatch(pattern, prefix, FNM_PATHNAME) == 0) {
      selected = true;
      break;
    }
    while (cut > 0 && path[cut - 1] != '/') cut--;
    if (cut == 0) break;
    cut--;  // the "/" before the last component
  }
  free(prefix);
  return selected;
}

bool launcher_safe_name(const char *name, size_t size) {
  if (!name || size == 0) return false;
  // The size is explicit, so an embedded NUL is refused: it would cut the name short once used as
  // a C string.
  if (memchr(name, '/', size) || memchr(name, 0, size)) return false;
  return !(size == 1 && name[0] == '.') && !(size == 2 && name[0] == '.' && name[1] == '.');
}
