// File helpers of the runtime: reading trimmed lines, and the
// all-or-nothing save used by every writer of user files (memory files,
// lists, settings, text saves).

#include "zapp/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The path to write: a symbolic link is followed to the file it names, so
// saving through a link updates the linked file and keeps the link.
std::string resolve_target(const char *path) {
  struct stat st;
  if (lstat(path, &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char *real = realpath(path, nullptr);
  if (real) {
    std::string resolved = real;
    free(real);
    return resolved;
  }
  // a dangling link: write where it points, relative to the link's folder
  char link[PATH_MAX];
  ssize_t n = readlink(path, link, sizeof link - 1);
  if (n <= 0) return path;
  link[n] = 0;
  if (link[0] == '/') return link;
  std::string folder = path;
  size_t slash = folder.rfind('/');
  return slash == std::string::npos ? std::string(link) : folder.substr(0, slash + 1) + link;
}

mode_t current_umask() {
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

}  // namespace

AtomicFile::AtomicFile(const char *path) {
  std::string target = resolve_target(path);
  size_t slash = target.rfind('/');
  std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string temp = folder + "." + base + ".tmpXXXXXX";
  target_ = strdup(target.c_str());

  // a special file has no old content to keep and must not become a file
  struct stat existing;
  if (stat(target_, &existing) == 0 && !S_ISREG(existing.st_mode)) {
    if (S_ISCHR(existing.st_mode)) {
      file_ = fopen(target_, "w");
      direct_ = file_ != nullptr;
      if (!file_) errno_ = errno;
    } else {
      errno_ = S_ISDIR(existing.st_mode) ? EISDIR : EINVAL;
    }
    return;
  }
  temp_ = strdup(temp.c_str());

  int fd = mkstemp(temp_);
  if (fd < 0) {
    errno_ = errno;
    free(temp_);
    temp_ = nullptr;
    return;
  }
  struct stat st;
  mode_t mode = stat(target_, &st) == 0 ? (st.st_mode & 07777) : (0666 & ~current_umask());
  fchmod(fd, mode);
  file_ = fdopen(fd, "w");
  if (!file_) {
    errno_ = errno;
    close(fd);
    discard();
  }
}

AtomicFile::~AtomicFile() {
  discard();
  free(target_);
}

void AtomicFile::discard() {
  if (file_) fclose(file_);
  file_ = nullptr;
  if (temp_) unlink(temp_);
  free(temp_);
  temp_ = nullptr;
}

int AtomicFile::commit() {
  if (!file_) return errno_ ? errno_ : EBADF;
  int failure = 0;
  if (ferror(file_)) {
    // an earlier write failed: a second flush usually names the cause
    failure = fflush(file_) != 0 && errno ? errno : EIO;
  }
  if (!failure && fflush(file_) != 0) failure = errno;
  if (!failure && fsync(fileno(file_)) != 0 && errno != EINVAL) failure = errno;
  int closed = fclose(file_);
  file_ = nullptr;
  if (!failure && closed != 0) failure = errno;
  if (!failure && !direct_ && rename(temp_, target_) != 0) failure = errno;
  if (failure) {
    errno_ = failure;
    discard();
    return failure;
  }
  free(temp_);
  temp_ = nullptr;
  return 0;
}

const char *AtomicFile::error() const { return errno_ ? strerror(errno_) : ""; }

int save_file_atomic(const char *path, const void *data, size_t size) {
  AtomicFile out(path);
  if (!out.file()) return out.error_number();
  if (size && fwrite(data, 1, size, out.file()) != size) {
    int failure = errno ? errno : EIO;
    out.discard();
    return failure;
  }
  return out.commit();
}

FILE *open_regular_file(const char *path) {
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  int failure = 0;
  if (fstat(fd, &st) != 0) failure = errno;
  else if (!S_ISREG(st.st_mode)) failure = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  if (failure) {
    close(fd);
    errno = failure;
    return nullptr;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  FILE *file = fdopen(fd, "r");
  if (!file) close(fd);
  return file;
}

char *read_line_trimmed(char *buffer, int capacity, FILE *stream, int mode) {
  if (!fgets(buffer, capacity, stream)) return nullptr;
  int limit = mode == 0 ? 0x20 : 0x21;
  for (size_t len = strlen(buffer); len > 0; len--) {
    signed char c = static_cast<signed char>(buffer[len - 1]);
    if (c <= 0 || c >= limit) break;  // NUL or a byte >= 0x80 stops too
    buffer[len - 1] = 0;
  }
  return buffer;
}
