// Launcher of the single-file image: the head of vimbra-maps-*.AppImage.
// It finds the squashfs image appended to its own file, mounts it read-only
// through FUSE with its own server (or, where FUSE is not usable, extracts it
// with its own code to a temporary folder), runs the image's AppRun with the
// caller's arguments, and removes the mount or the extracted copy when AppRun
// ends, also after SIGINT, SIGTERM or SIGHUP. Nothing but the C library and,
// for non-root mounts, the host's fusermount3 is needed at run time. The
// FUSE server is a child told to end with the launcher (parent-death
// signal), so a killed launcher leaves no mount; each folder is held under
// an flock while in use, so the next start can remove folders of launchers
// that died. The file layout is described in launcher_core.h.

#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <limits.h>
#include <signal.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <dirent.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "launcher_core.h"
#include "launcher_squashfs.h"

#define MOUNT_WAIT_MS 10000   // the FUSE server normally mounts within milliseconds
#define HELPER_EXIT_WAIT_MS 5000
// A folder younger than this may be one a starting launcher has not
// locked yet; stale-folder cleanup leaves it alone.
#define STALE_MIN_AGE_S 3
// LAUNCHER_VERSION: the project's release, a build setting (CMake).

static const char *program = "vimbra-maps";  // name used in messages

// Signal state shared with on_signal(): the first terminating signal caught,
// and the process it is forwarded to (AppRun).
static volatile sig_atomic_t caught_signal = 0;
static volatile pid_t forward_pid = 0;

static void on_signal(int sig) {
  if (!caught_signal) caught_signal = sig;
  pid_t pid = forward_pid;
  if (pid > 0) kill(pid, sig);
}

static const int handled_signals[] = {SIGINT, SIGTERM, SIGHUP};

static void install_signal_handlers(void) {
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  for (size_t i = 0; i < sizeof handled_signals / sizeof *handled_signals; i++)
    sigaction(handled_signals[i], &sa, NULL);
}

// In a freshly forked child: default dispositions, nothing blocked.
static void reset_signals_in_child(void) {
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = SIG_DFL;
  for (size_t i = 0; i < sizeof handled_signals / sizeof *handled_signals; i++)
    sigaction(handled_signals[i], &sa, NULL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, NULL);
}

static void block_handled_signals(sigset_t *old) {
  sigset_t set;
  sigemptyset(&set);
  for (size_t i = 0; i < sizeof handled_signals / sizeof *handled_signals; i++)
    sigaddset(&set, handled_signals[i]);
  sigprocmask(SIG_BLOCK, &set, old);
}

static void sleep_ms(long ms) {
  struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

static long long now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

// Starts a helper program (searched on PATH) in its own process group, so a
// Ctrl-C on the terminal reaches us and not the helper, with standard input
// and, when `quiet`, standard output and error on /dev/null. With `forward`
// our terminating signals are passed on to it; fusermount is left to finish
// its work. Returns its pid or -1.
static pid_t start_helper(char *const argv[], bool quiet, bool forward) {
  sigset_t old;
  block_handled_signals(&old);
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    reset_signals_in_child();
    setpgid(0, 0);
    // a helper never outlives the launcher
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    int null_fd = open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
      dup2(null_fd, 0);
      if (quiet) {
        dup2(null_fd, 1);
        dup2(null_fd, 2);
      }
      if (null_fd > 2) close(null_fd);
    }
    execvp(argv[0], argv);
    _exit(127);
  }
  if (pid > 0 && forward) forward_pid = pid;
  sigprocmask(SIG_SETMASK, &old, NULL);
  return pid;
}

// Waits for a child; returns its wait status, or -1 when it cannot be reaped.
static int wait_child(pid_t pid) {
  int status;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

// Runs a helper to its end; true when it exited with status 0.
static bool run_helper(char *const argv[], bool quiet, bool forward) {
  pid_t pid = start_helper(argv, quiet, forward);
  if (pid < 0) return false;
  int status = wait_child(pid);
  forward_pid = 0;
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Waits at most `ms` for a child to end; kills it (SIGTERM, then SIGKILL)
// when it does not, so no helper outlives the launcher.
static void reap_within(pid_t pid, long ms) {
  long long deadline = now_ms() + ms;
  int status;
  for (;;) {
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid || (r < 0 && errno != EINTR)) return;
    if (now_ms() > deadline) break;
    sleep_ms(5);
  }
  kill(pid, SIGTERM);
  deadline = now_ms() + 1000;
  for (;;) {
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid || (r < 0 && errno != EINTR)) return;
    if (now_ms() > deadline) break;
    sleep_ms(5);
  }
  kill(pid, SIGKILL);
  wait_child(pid);
}

// Reads the trailer of `path` and checks that a squashfs superblock starts
// at the offset it names. Returns the offset, or -1 with a message.
static long long find_image_offset(const char *path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    fprintf(stderr, "%s: cannot open %s: %s\n", program, path, strerror(errno));
    return -1;
  }
  struct stat st;
  char trailer[LAUNCHER_TRAILER_SIZE];
  unsigned char magic[4];
  long long offset = -1;
  if (fstat(fd, &st) == 0 && st.st_size > LAUNCHER_TRAILER_SIZE &&
      pread(fd, trailer, LAUNCHER_TRAILER_SIZE, st.st_size - LAUNCHER_TRAILER_SIZE) == LAUNCHER_TRAILER_SIZE) {
    long long value = launcher_trailer_offset(trailer, sizeof trailer, st.st_size);
    if (value > 0 && pread(fd, magic, sizeof magic, value) == sizeof magic && launcher_is_squashfs(magic, sizeof magic))
      offset = value;
  }
  close(fd);
  if (offset < 0) fprintf(stderr, "%s: %s carries no image (no squashfs trailer)\n", program, path);
  return offset;
}

// True when `dir` is a mount point: its device differs from its parent's.
static bool is_mount_point(const char *dir) {
  char parent[PATH_MAX + 4];
  snprintf(parent, sizeof parent, "%s/..", dir);
  struct stat a, b;
  return stat(dir, &a) == 0 && stat(parent, &b) == 0 && a.st_dev != b.st_dev;
}

// Mounts the image at `dir` from a child process that serves it (our FUSE
// server) until the folder is unmounted. Returns the child's pid, or -1 when
// FUSE is not usable here (no /dev/fuse, no right to mount, no mount in time).
static pid_t mount_image(const char *image, long long offset, const char *dir) {
  if (access("/dev/fuse", R_OK | W_OK) != 0) return -1;
  sigset_t old;
  block_handled_signals(&old);
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    reset_signals_in_child();
    setpgid(0, 0);  // a Ctrl-C reaches the launcher, which unmounts in order
    // the server never outlives the launcher: SIGTERM makes it unmount
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(1);
    int null_fd = open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
      dup2(null_fd, 0);
      dup2(null_fd, 1);
      dup2(null_fd, 2);  // a failed mount is not an error: we extract instead
      if (null_fd > 2) close(null_fd);
    }
    _exit(squash_serve(image, offset, dir));
  }
  sigprocmask(SIG_SETMASK, &old, NULL);
  if (pid < 0) return -1;
  long long deadline = now_ms() + MOUNT_WAIT_MS;
  for (;;) {
    if (is_mount_point(dir)) return pid;
    int status;
    if (waitpid(pid, &status, WNOHANG) == pid) return -1;  // the server gave up
    if (caught_signal || now_ms() > deadline) break;
    sleep_ms(2);
  }
  kill(pid, SIGTERM);
  reap_within(pid, HELPER_EXIT_WAIT_MS);
  return -1;
}

// True while `dir` is still a mount point, also a dead one whose FUSE
// server is gone (stat then fails with ENOTCONN).
static bool still_mounted(const char *dir) {
  struct stat st;
  if (stat(dir, &st) != 0) return errno == ENOTCONN;
  return is_mount_point(dir);
}

// Unmounts `dir` (fusermount3, else fusermount; lazily when it is busy) and
// waits for the FUSE server to end.
static void unmount_image(const char *dir, pid_t fuse_pid) {
  static const char *tools[] = {"fusermount3", "fusermount"};
  for (int lazy = 0; lazy < 2 && still_mounted(dir); lazy++) {
    for (size_t i = 0; i < 2 && still_mounted(dir); i++) {
      char *argv[] = {(char *)tools[i], "-u", "-q", lazy ? "-z" : (char *)dir, lazy ? (char *)dir : NULL, NULL};
      run_helper(argv, true, false);
    }
  }
  if (still_mounted(dir)) umount2(dir, MNT_DETACH);  // root without fusermount
  reap_within(fuse_pid, HELPER_EXIT_WAIT_MS);
}

static int make_writable(const char *path, const struct stat *st, int type, struct FTW *ftw) {
  (void)ftw;
  if (type == FTW_D || type == FTW_DNR) chmod(path, (st->st_mode & 07777) | S_IRWXU);
  return 0;
}

static int remove_entry(const char *path, const struct stat *st, int type, struct FTW *ftw) {
  (void)st, (void)type, (void)ftw;
  remove(path);
  return 0;
}

// Removes a folder tree without following symbolic links out of it.
static void remove_tree(const char *dir) {
  nftw(dir, make_writable, 16, FTW_PHYS | FTW_MOUNT);
  nftw(dir, remove_entry, 16, FTW_PHYS | FTW_MOUNT | FTW_DEPTH);
}

// Extracts the image, or with `pattern` only the paths it matches, into
// `dest`, creating `dest` when missing. Stops early on a terminating signal.
static bool extract_image(const char *image, long long offset, const char *dest, const char *pattern) {
  if (mkdir(dest, 0755) != 0 && errno != EEXIST) {
    fprintf(stderr, "%s: cannot create %s: %s\n", program, dest, strerror(errno));
    return false;
  }
  return squash_extract(image, offset, dest, pattern, &caught_signal);
}

// Opens `dir` and holds an exclusive flock on it for the launcher's life
// (not inherited by programs it starts). Returns the descriptor or -1.
static int hold_folder(const char *dir) {
  int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

static void remove_tree(const char *dir);
static bool is_mount_point(const char *dir);

// Removes the .mount_* folders in `tmp` that belong to launchers of this
// user that are gone: not a live mount, not locked, not brand new. A mount
// whose FUSE server died is detached first.
static void clean_stale_folders(const char *tmp) {
  DIR *d = opendir(tmp);
  if (!d) return;
  time_t now = time(NULL);
  for (struct dirent *e; (e = readdir(d));) {
    if (strncmp(e->d_name, ".mount_", 7) != 0) continue;
    char dir[PATH_MAX];
    if (snprintf(dir, sizeof dir, "%s/%s", tmp, e->d_name) >= (int)sizeof dir) continue;
    struct stat st;
    if (lstat(dir, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) continue;
    if (now - st.st_ctime < STALE_MIN_AGE_S) continue;
    struct stat inside;
    if (stat(dir, &inside) != 0 && errno == ENOTCONN) {
      char *argv[] = {"fusermount3", "-u", "-q", "-z", dir, NULL};
      if (!run_helper(argv, true, false)) umount2(dir, MNT_DETACH);
    }
    if (is_mount_point(dir)) continue;  // in use by a live launcher
    int fd = hold_folder(dir);
    if (fd < 0) continue;  // locked: its launcher is alive
    remove_tree(dir);
    close(fd);
  }
  closedir(d);
}

// Creates the launcher's folder "<TMPDIR>/<prefix>XXXXXX" and locks it;
// removes stale folders of dead launchers first. Returns the lock's
// descriptor, or -1 with a message.
static int make_work_folder(char *work, size_t size, const char *prefix) {
  const char *tmp = getenv("TMPDIR");
  if (!tmp || tmp[0] != '/') tmp = "/tmp";
  clean_stale_folders(tmp);
  if (snprintf(work, size, "%s/%sXXXXXX", tmp, prefix) >= (int)size) {
    fprintf(stderr, "%s: TMPDIR is too long: %s\n", program, tmp);
    return -1;
  }
  if (!mkdtemp(work)) {
    fprintf(stderr, "%s: cannot create %s: %s\n", program, work, strerror(errno));
    return -1;
  }
  int fd = hold_folder(work);
  if (fd < 0) {
    fprintf(stderr, "%s: cannot lock %s: %s\n", program, work, strerror(errno));
    rmdir(work);
  }
  return fd;
}

// --appimage-mount: mounts the image, prints the mount point and stays
// until a terminating signal; then unmounts and removes the folder.
static int mount_and_wait(const char *image, long long offset) {
  char work[PATH_MAX];
  int lock_fd = make_work_folder(work, sizeof work, ".mount_");
  if (lock_fd < 0) return 1;
  install_signal_handlers();
  pid_t fuse_pid = mount_image(image, offset, work);
  if (fuse_pid <= 0) {
    fprintf(stderr, "%s: cannot mount the image (FUSE is not usable here)\n", program);
    rmdir(work);
    close(lock_fd);
    return 1;
  }
  printf("%s\n", work);
  fflush(stdout);
  sigset_t old;
  block_handled_signals(&old);
  while (!caught_signal) sigsuspend(&old);
  sigprocmask(SIG_SETMASK, &old, NULL);
  unmount_image(work, fuse_pid);
  rmdir(work);
  close(lock_fd);
  return 0;
}

static void usage(void) {
  printf("%s: a self-mounting application image\n"
         "  --appimage-extract [PATTERN] extract the image (or the paths PATTERN matches)\n"
         "                               to ./squashfs-root\n"
         "  --appimage-extract-and-run   extract to a temporary folder instead of mounting, then run\n"
         "                               (NO_CLEANUP=1 keeps that folder afterwards)\n"
         "  --appimage-mount             mount the image, print the mount point, stay until\n"
         "                               interrupted (Ctrl-C)\n"
         "  --appimage-version           the launcher's version\n"
         "  --appimage-offset            print the offset of the image in this file\n"
         "  --appimage-help              this text\n"
         "Every other argument is passed to the application. Without FUSE the image\n"
         "is extracted (as with APPIMAGE_EXTRACT_AND_RUN=1).\n",
         program);
}

// Reports how the application ended, in the same way: its exit status, or
// the signal that ended it raised again on ourselves.
static int pass_on(int status) {
  if (status == -1) return 1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) {
    int sig = WTERMSIG(status);
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, NULL);
    raise(sig);
    return 128 + sig;
  }
  return 1;
}

// Starts the image's AppRun in `appdir` with the environment of an AppImage
// and the caller's arguments from `first_arg` on, and waits for it. Returns
// its wait status, or -1 when it did not run.
static int run_apprun(const char *appdir, const char *image, const char *owd, int argc, char *argv[],
                      int first_arg) {
  char apprun[PATH_MAX + 8];
  snprintf(apprun, sizeof apprun, "%s/AppRun", appdir);
  setenv("APPIMAGE", image, 1);
  setenv("APPDIR", appdir, 1);
  setenv("OWD", owd, 1);
  setenv("ARGV0", argv[0] ? argv[0] : "", 1);

  char **child_argv = calloc((size_t)argc + 2, sizeof *child_argv);
  if (!child_argv) return -1;
  child_argv[0] = apprun;
  int k = 1;
  for (int i = first_arg; i < argc; i++) child_argv[k++] = argv[i];
  child_argv[k] = NULL;

  // blocked until forward_pid is set, so no signal slips past the child
  sigset_t old;
  block_handled_signals(&old);
  pid_t pid = caught_signal ? -1 : fork();
  if (pid == 0) {
    reset_signals_in_child();
    execv(apprun, child_argv);
    fprintf(stderr, "%s: cannot start %s: %s\n", program, apprun, strerror(errno));
    _exit(127);
  }
  if (pid > 0) forward_pid = pid;
  sigprocmask(SIG_SETMASK, &old, NULL);
  int status = pid > 0 ? wait_child(pid) : -1;
  forward_pid = 0;
  free(child_argv);
  return status;
}

int main(int argc, char *argv[]) {
  char image[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", image, sizeof image - 1);
  if (n <= 0) {
    fprintf(stderr, "%s: cannot read /proc/self/exe\n", program);
    return 1;
  }
  image[n] = 0;
  long long offset = find_image_offset(image);
  if (offset < 0) return 1;

  struct launcher_request request = launcher_parse_args(argc, argv, getenv("APPIMAGE_EXTRACT_AND_RUN"));
  switch (request.action) {
    case LAUNCHER_EXTRACT: {
      install_signal_handlers();
      bool ok = extract_image(image, offset, "squashfs-root", request.pattern);
      if (!ok) fprintf(stderr, "%s: extraction to squashfs-root failed\n", program);
      return ok ? 0 : 1;
    }
    case LAUNCHER_SHOW_OFFSET:
      printf("%lld\n", offset);
      return 0;
    case LAUNCHER_SHOW_VERSION:
      printf("%s launcher %s\n", program, LAUNCHER_VERSION);
      return 0;
    case LAUNCHER_MOUNT:
      return mount_and_wait(image, offset);
    case LAUNCHER_SHOW_HELP:
      usage();
      return 0;
    case LAUNCHER_UNKNOWN_OPTION:
      fprintf(stderr, "%s: unknown option %s (see --appimage-help)\n", program, request.option);
      return 1;
    case LAUNCHER_RUN:
    case LAUNCHER_EXTRACT_AND_RUN:
      break;
  }
  bool extract_and_run = request.action == LAUNCHER_EXTRACT_AND_RUN;

  char owd[PATH_MAX];
  if (!getcwd(owd, sizeof owd)) owd[0] = 0;
  const char *env_keep = getenv("NO_CLEANUP");
  bool keep = extract_and_run && env_keep && strcmp(env_keep, "1") == 0;
  char work[PATH_MAX];
  int lock_fd = make_work_folder(work, sizeof work, keep ? "appimage_extracted_" : ".mount_");
  if (lock_fd < 0) return 1;

  install_signal_handlers();
  pid_t fuse_pid = extract_and_run ? -1 : mount_image(image, offset, work);
  bool mounted = fuse_pid > 0;
  int status = -1;
  if (!mounted && !caught_signal && !extract_image(image, offset, work, NULL)) {
    if (!caught_signal) fprintf(stderr, "%s: cannot mount or extract the image\n", program);
  } else if (!caught_signal) {
    status = run_apprun(work, image, owd, argc, argv, request.first_arg);
  }

  if (mounted) {
    unmount_image(work, fuse_pid);
    rmdir(work);
  } else if (!keep) {
    remove_tree(work);
  }
  close(lock_fd);

  if (status == -1 && caught_signal) {
    // interrupted before the application ran: end the way the signal asks
    signal(caught_signal, SIG_DFL);
    raise(caught_signal);
  }
  return pass_on(status);
}
