// Squashfs reading for the launcher: a FUSE server built from libsquashfuse's
// low-level operations, and an in-process extractor over its traversal.

#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "launcher_core.h"
#include "launcher_squashfs.h"

// squashfuse's headers define their own feature macros; they come last
#include <squashfuse/ll.h>

int squash_serve(const char *image, long long offset, const char *dir) {
  // The squashfs library reads the image starting `offset` bytes into the file. When this fails
  // nothing is mounted and 1 is returned.
  sqfs_ll *ll = sqfs_ll_open(image, (size_t)offset);
  if (!ll) return 1;

  struct fuse_lowlevel_ops ops;
  // Zeroing leaves every operation not assigned below empty, which libfuse reports to callers as
  // unsupported.
  memset(&ops, 0, sizeof ops);
  ops.lookup = sqfs_ll_op_lookup;
  ops.forget = sqfs_ll_op_forget;
  ops.getattr = sqfs_ll_op_getattr;
  ops.readlink = sqfs_ll_op_readlink;
  ops.open = sqfs_ll_op_open;
  ops.read = sqfs_ll_op_read;
  ops.release = sqfs_ll_op_release;
  ops.opendir = sqfs_ll_op_opendir;
  ops.readdir = sqfs_ll_op_readdir;
  ops.releasedir = sqfs_ll_op_releasedir;
  ops.statfs = stfs_ll_op_statfs;
  ops.listxattr = sqfs_ll_op_listxattr;
  ops.getxattr = sqfs_ll_op_getxattr;
  ops.create = sqfs_ll_op_create;

  char *argv[] = {"vimbra-maps", "-o", "ro,fsname=vimbra-maps,subtype=vimbra-maps", NULL};
  // The count 3 excludes the terminating NULL. "ro" makes the mount read-only.
  struct fuse_args args = FUSE_ARGS_INIT(3, argv);
  sqfs_ll_chan chan;
  memset(&chan, 0, sizeof chan);
  int result = 1;
  // result stays 1 when mounting fails or the signal handlers cannot be installed. In the second
  // case the folder is still unmounted.
  if (sqfs_ll_mount(&chan, dir, &args, &ops, sizeof ops, ll) == SQFS_OK) {
    // SIGTERM (also the parent-death signal), SIGINT and SIGHUP end the loop
    if (fuse_set_signal_handlers(chan.session) == 0) {
      fuse_session_loop(chan.session);
      fuse_remove_signal_handlers(chan.session);
      result = 0;
    }
    sqfs_ll_unmount(&chan, dir);
  }
  fuse_opt_free_args(&args);
  sqfs_ll_destroy(ll);
  free(ll);
  return result;
}

// One extraction run: the open image and where it goes.
struct extraction {
  sqfs fs;
  const char *dest;
  const char *pattern;
  // Polled between entries and between data blocks, so a stop request takes effect mid-file.
  volatile sig_atomic_t *stop;
  char *buffer;  // copy buffer of one data block
  size_t buffer_size;
};

// Creates the folders of `path` (relative to dest) that are missing, each
// with mode 0755 until its own entry sets its mode.
static bool make_parents(const struct extraction *x, const char *path) {
  char full[PATH_MAX];
  if (snprintf(full, sizeof full, "%s/%s", x->dest, path) >= (int)sizeof full) return false;
  // Scanning starts past dest and its slash, so only folders below dest are created and dest must
  // already exist. For "usr/bin/x" they are dest/usr and dest/usr/bin.
  size_t base = strlen(x->dest) + 1;
  for (char *slash = strchr(full + base, '/'); slash; slash = strchr(slash + 1, '/')) {
    *slash = 0;
    struct stat st;
    // lstat does not follow links, so a file or symlink standing where a folder belongs is removed
    // instead of written through.
    if (lstat(full, &st) != 0 || !S_ISDIR(st.st_mode)) {
      unlink(full);
      if (mkdir(full, 0755) != 0 && errno != EEXIST) return false;
    }
    *slash = '/';
  }
  return true;
}

static void set_times(const char *full, const sqfs_inode *inode) {
  // Access and modification time both take the image's mtime, in whole seconds.
  struct timespec times[2] = {{inode->base.mtime, 0}, {inode->base.mtime, 0}};
  utimensat(AT_FDCWD, full, times, AT_SYMLINK_NOFOLLOW);
}

static bool write_file(struct extraction *x, sqfs_inode *inode, const char *full) {
  unlink(full);  // replace, never write through an existing link
  // O_EXCL with O_NOFOLLOW fails rather than follow anything created at this name after the
  // unlink. Mode 0600 holds until fchmod sets the entry's own mode.
  int fd = open(full, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = true;
  uint64_t size = inode->xtra.reg.file_size;
  for (uint64_t at = 0; at < size && ok && !*x->stop;) {
    // Each read asks for at most one buffer. A 300,000-byte file with 131,072-byte blocks reads
    // 131,072, then 131,072, then 37,856.
    sqfs_off_t n = (sqfs_off_t)(size - at < x->buffer_size ? size - at : x->buffer_size);
    // A read of zero bytes counts as failure, since `at` would otherwise never advance.
    if (sqfs_read_range(&x->fs, inode, (sqfs_off_t)at, &n, x->buffer) != SQFS_OK || n <= 0) {
      ok = false;
      break;
    }
    // write may store fewer bytes than asked, so the rest is written again. EINTR is retried, and
    // a zero-byte write fails.
    for (sqfs_off_t done = 0; done < n && ok;) {
      ssize_t w = write(fd, x->buffer + done, (size_t)(n - done));
      if (w < 0 && errno == EINTR) continue;
      ok = w > 0;
      done += w > 0 ? w : 0;
    }
    at += (uint64_t)n;
  }
  if (fchmod(fd, inode->base.mode & 07777) != 0) ok = false;
  if (close(fd) != 0) ok = false;
  if (ok) set_times(full, inode);
  return ok && !*x->stop;
}

static bool write_symlink(struct extraction *x, sqfs_inode *inode, const char *full) {
  char target[PATH_MAX];
  size_t size = sizeof target;
  // A target that fills the whole buffer is refused, leaving room for the terminating NUL.
  if (inode->xtra.symlink_size >= sizeof target) return false;
  if (sqfs_readlink(&x->fs, inode, target, &size) != SQFS_OK) return false;
  unlink(full);
  if (symlink(target, full) != 0) return false;
  set_times(full, inode);
  return true;
}

static bool write_folder(const sqfs_inode *inode, const char *full) {
  struct stat st;
  if (lstat(full, &st) == 0 && !S_ISDIR(st.st_mode)) unlink(full);
  if (mkdir(full, 0700) != 0 && errno != EEXIST) return false;
  // the owner keeps write access so the tree can be filled and removed
  return chmod(full, (inode->base.mode & 07777) | S_IRWXU) == 0;
}

// Extracts one traversed entry. Returns false on a failure worth reporting.
static bool extract_entry(struct extraction *x, sqfs_traverse *trv) {
  const char *path = trv->path;
  // Names are checked before the pattern, so an unsafe name ends the extraction even where the
  // pattern would skip it.
  if (!launcher_safe_name(trv->entry.name, trv->entry.name_size)) {
    fprintf(stderr, "vimbra-maps: refused an image entry named \"%.*s\"\n", (int)trv->entry.name_size,
            trv->entry.name);
    return false;
  }
  // Unselected entries return true, which lets the traversal go on past them.
  if (!launcher_path_selected(path, x->pattern)) return true;
  sqfs_inode inode;
  if (sqfs_inode_get(&x->fs, &inode, trv->entry.inode) != SQFS_OK) return false;
  char full[PATH_MAX];
  if (snprintf(full, sizeof full, "%s/%s", x->dest, path) >= (int)sizeof full) return false;
  // Folders above a selected entry that the pattern skipped are created here with mode 0755.
  if (!make_parents(x, path)) return false;
  switch (inode.base.inode_type) {
    case SQUASHFS_DIR_TYPE:
    case SQUASHFS_LDIR_TYPE:
      return write_folder(&inode, full);
    case SQUASHFS_REG_TYPE:
    case SQUASHFS_LREG_TYPE:
      return write_file(x, &inode, full);
    case SQUASHFS_SYMLINK_TYPE:
    case SQUASHFS_LSYMLINK_TYPE:
      return write_symlink(x, &inode, full);
    default:
      return true;  // devices, fifos and sockets have no place in an image
  }
}

bool squash_extract(const char *image, long long offset, const char *dest, const char *pattern,
                    volatile sig_atomic_t *stop) {
  int fd = open(image, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    fprintf(stderr, "vimbra-maps: cannot open %s: %s\n", image, strerror(errno));
    return false;
  }
  struct extraction x;
  memset(&x, 0, sizeof x);
  x.dest = dest;
  x.pattern = pattern;
  x.stop = stop;
  if (sqfs_init(&x.fs, fd, (size_t)offset) != SQFS_OK) {
    fprintf(stderr, "vimbra-maps: the image in %s cannot be read\n", image);
    close(fd);
    return false;
  }
  // A zero block size in the superblock falls back to 131,072 bytes.
  x.buffer_size = x.fs.sb.block_size ? x.fs.sb.block_size : 131072;
  x.buffer = malloc(x.buffer_size);
  sqfs_traverse trv;
  bool ok = x.buffer && sqfs_traverse_open(&trv, &x.fs, sqfs_inode_root(&x.fs)) == SQFS_OK;
  if (ok) {
    sqfs_err err = SQFS_OK;
    const char *failed = NULL;
    while (!*stop && sqfs_traverse_next(&trv, &err)) {
      // The traversal's end-of-folder steps name no new entry and are skipped.
      if (trv.dir_end) continue;
      // errno is cleared so that the message names a system error only when extracting this entry
      // set one.
      errno = 0;
      if (!extract_entry(&x, &trv)) {
        failed = trv.path;
        ok = false;
        if (errno) fprintf(stderr, "vimbra-maps: cannot extract %s: %s\n", failed, strerror(errno));
        else fprintf(stderr, "vimbra-maps: cannot extract %s\n", failed);
        break;
      }
    }
    if (err != SQFS_OK) {
      fprintf(stderr, "vimbra-maps: the image in %s is damaged\n", image);
      ok = false;
    }
    sqfs_traverse_close(&trv);
  }
  free(x.buffer);
  sqfs_destroy(&x.fs);
  close(fd);
  // A stop request makes the result false even when every entry was written.
  return ok && !*stop;
}
