// The launcher's decisions that depend only on bytes and words: where the
// squashfs image starts in the launcher's file, what the command line asks
// for, and which image paths an extraction pattern selects. Kept free of
// I/O so that a fuzz target can drive it directly.
#ifndef VIMBRA_LAUNCHER_CORE_H
#define VIMBRA_LAUNCHER_CORE_H

#include <stdbool.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// File layout: [launcher ELF][squashfs image][trailer]. The trailer is the
// last LAUNCHER_TRAILER_SIZE bytes: LAUNCHER_TRAILER_TAG followed by the
// squashfs offset as 16 decimal digits (packaging/join-image writes it).
#define LAUNCHER_TRAILER_TAG "VIMBRA-SQUASHFS:"
#define LAUNCHER_TRAILER_TAG_SIZE 16
#define LAUNCHER_TRAILER_SIZE 32

// Reads the offset from `trailer`, the last `size` bytes of a file of
// `file_size` bytes. Returns the offset when the tag is there, the digits
// are exactly 16 and the offset lies inside the file before the trailer
// (with room for a squashfs superblock); else -1.
long long launcher_trailer_offset(const char *trailer, size_t size, long long file_size);

// True when `bytes` (at least 4 of them) begin a squashfs superblock.
bool launcher_is_squashfs(const unsigned char *bytes, size_t size);

enum launcher_action {
  LAUNCHER_RUN,              // mount (or extract) and run AppRun
  LAUNCHER_EXTRACT_AND_RUN,  // extract to a temporary folder and run
  LAUNCHER_EXTRACT,          // --appimage-extract [PATTERN]
  LAUNCHER_MOUNT,            // --appimage-mount
  LAUNCHER_SHOW_VERSION,        // --appimage-version
  LAUNCHER_SHOW_OFFSET,           // --appimage-offset
  LAUNCHER_SHOW_HELP,             // --appimage-help
  LAUNCHER_UNKNOWN_OPTION,   // an unknown --appimage-* option
};

struct launcher_request {
  enum launcher_action action;
  const char *option;   // the launcher option given (argv[1]), or NULL
  const char *pattern;  // extraction pattern, or NULL for everything
  int first_arg;        // first argument passed on to the application
};

// Parses the command line. Only argv[1] can be a launcher option; every
// other argument belongs to the application. `extract_env` is the value of
// APPIMAGE_EXTRACT_AND_RUN ("1" asks for extraction), NULL when unset.
// Pointers in the result point into argv.
struct launcher_request launcher_parse_args(int argc, char *const argv[], const char *extract_env);

// True when the image path `path` (relative, "usr/bin/x") is extracted for
// `pattern`: no pattern selects all; otherwise the pattern (shell wildcards,
// "*" not crossing "/") must match the path or one of its leading folders.
bool launcher_path_selected(const char *path, const char *pattern);

// True when `name`, one entry name read from an image, can be written
// below the destination folder: not empty, not "." or "..", no "/".
bool launcher_safe_name(const char *name, size_t size);

#ifdef __cplusplus
}
#endif

#endif
