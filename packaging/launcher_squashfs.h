// The launcher's own squashfs reading: serving the image through FUSE and
// extracting it, both linked in (libsquashfuse, libfuse3) so the image
// starts on hosts without squashfuse or unsquashfs installed.
#ifndef VIMBRA_LAUNCHER_SQUASHFS_H
#define VIMBRA_LAUNCHER_SQUASHFS_H

#include <signal.h>
#include <stdbool.h>

// Mounts the image found at `offset` in `image` read-only at `dir` and
// serves it until the folder is unmounted or SIGTERM, SIGINT or SIGHUP
// arrives; then unmounts it. Meant to run in a child process of its own.
// As root the mount is made directly; other users need the host's setuid
// helper fusermount3 (as every FUSE user does) and access to /dev/fuse.
// Returns 0 after serving, 1 when the image could not be opened or mounted.
int squash_serve(const char *image, long long offset, const char *dir);

// Extracts the image into the existing folder `dest`: everything, or with
// a `pattern` the paths launcher_path_selected() selects (with the folders
// above them). Existing files are replaced, never written through. Entry
// names that could escape `dest` are refused. Stops early, returning
// false, once *stop is non-zero. Reports failures on standard error.
bool squash_extract(const char *image, long long offset, const char *dest, const char *pattern,
                    volatile sig_atomic_t *stop);

#endif
