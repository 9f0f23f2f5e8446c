// File utilities of the runtime: reading small record files, splitting and
// comparing paths, listing and creating folders, moving and copying files.
// Questions and messages go through the prompt hooks (zapp/prompts.h).

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "zapp/files.h"
#include "zapp/prompts.h"
#include "zapp/runtime.h"
#include "zapp/shell.h"

namespace {

constexpr int kRecordLimit = 999;        // records a file may hold
constexpr size_t kLineLimit = 1000;      // a line with its end must be shorter
constexpr size_t kCopyChunk = 1048576;   // bytes per read of copy_file_direct
constexpr size_t kLinkTargetLimit = 998; // longest link target copied

// Reads one line, its end included, into `line` (at most `limit` bytes).
// Returns the bytes read (NUL bytes counted), 0 at the end of the file.
// A line that fills `limit` bytes without its end is returned cut there.
size_t read_line_bytes(FILE *file, std::string &line, size_t limit) {
  line.clear();
  int c;
  while (line.size() < limit && (c = getc(file)) != EOF) {
    line.push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  return line.size();
}

// Removes trailing bytes 0x01..0x20 from the text (up to its first NUL).
void trim_record(std::string &text) {
  text.resize(strlen(text.c_str()));
  while (!text.empty() && text.back() >= 0x01 && text.back() <= 0x20) text.pop_back();
}

void free_texts(std::vector<char *> &texts) {
  for (char *text : texts) zmem_free(text);
  texts.clear();
}

// The failure log of copy_file_direct: error text, then the path.
void log_failure(int error, const char *path) { zlog(1, "%s \n %s \n", strerror(error), path); }

// Writes the whole buffer; false with errno set on failure.
bool write_all(FILE *file, const char *data, size_t size) {
  if (fwrite(data, 1, size, file) == size) return true;
  if (!errno) errno = EIO;
  return false;
}

// Copies everything readable from `in` to `out` in chunks. Returns 0 or
// the error number; `read_failed` tells which side failed.
int copy_chunks(int in, FILE *out, bool &read_failed) {
  read_failed = false;
  std::vector<char> chunk(kCopyChunk);
  while (true) {
    ssize_t n = read(in, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      read_failed = true;
      return errno;
    }
    if (n == 0) return 0;
    errno = 0;
    if (!write_all(out, chunk.data(), static_cast<size_t>(n))) return errno;
  }
}

// Copies the open regular file `in` to `target` through AtomicFile.
// `new_mode` is given to a file that did not exist before. Returns 0 or
// the error number; `failed_path` names the side that failed.
int copy_contents(int in, const char *source, const char *target, mode_t new_mode, const char *&failed_path) {
  struct stat old;
  bool existed = stat(target, &old) == 0;
  AtomicFile out(target);
  failed_path = target;
  if (!out.file()) return out.error_number();
  if (!existed) fchmod(fileno(out.file()), new_mode);
  bool read_failed;
  if (int error = copy_chunks(in, out.file(), read_failed)) {
    if (read_failed) failed_path = source;
    return error;
  }
  return out.commit();
}

mode_t creation_mask() {
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// The folder that would hold `path` ("." for a bare name).
std::string parent_folder(const std::string &path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Why mkdir could not create `folder`: the deepest existing ancestor is not
// a writable folder (its error), or EIO when no reason is visible.
int folder_creation_error(const char *folder) {
  std::string at = folder;
  struct stat st;
  for (int depth = 0; depth < 500; depth++) {
    at = parent_folder(at);
    if (stat(at.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return ENOTDIR;
      if (access(at.c_str(), W_OK | X_OK) != 0) return errno;
      return EIO;
    }
    if (errno != ENOENT) return errno;
    if (at == "/" || at == ".") break;
  }
  return EIO;
}

// The cross-file-system half of move_file: copy a regular file beside its
// new name, keeping mode and times, and remove the original only once the
// copy is in place. Anything else is left to mv, which does the same.
int move_across_file_systems(const char *from, const char *to) {
  struct stat st;
  if (lstat(from, &st) != 0) return errno;
  if (!S_ISREG(st.st_mode))
    return zshell(nullptr, "mv -f %s %s", shell_quote(from).c_str(), shell_quote(to).c_str());
  int in = open(from, O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno;
  {
    AtomicFile out(to);
    if (!out.file()) {
      close(in);
      return out.error_number();
    }
    fchmod(fileno(out.file()), st.st_mode & 07777);
    bool read_failed;
    int failure = copy_chunks(in, out.file(), read_failed);
    close(in);
    if (failure) return failure;
    // times before the rename, on the temporary file still open
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    fflush(out.file());
    futimens(fileno(out.file()), times);
    if (int rc = out.commit()) return rc;
  }
  if (unlink(from) != 0) return errno;
  return 0;
}

char *copy_destination = nullptr;  // owned; composed by the last copy_file_direct

}  // namespace

int readfile(const char *path, char **&records) {
  records = nullptr;
  FILE *file = open_regular_file(path);
  if (!file) return -1;

  std::vector<char *> texts;
  std::string line;
  enum { kNone, kTooLong, kTooMany } failure = kNone;
  while (read_line_bytes(file, line, kLineLimit) > 0) {
    if (line.size() >= kLineLimit) {
      failure = kTooLong;
      break;
    }
    trim_record(line);
    if (line.empty()) continue;
    if (static_cast<int>(texts.size()) >= kRecordLimit) {
      failure = kTooMany;
      break;
    }
    texts.push_back(zstrdup(line.c_str()));
  }
  fclose(file);

  if (failure) {
    free_texts(texts);
    if (failure == kTooLong) prompt_message("readfile() record too long %s", path);
    else prompt_message("readfile() too many records %s", path);
    errno = EFBIG;
    return -1;
  }
  int count = static_cast<int>(texts.size());
  records = static_cast<char **>(zmem_alloc((count + 1) * sizeof(char *)));
  std::copy(texts.begin(), texts.end(), records);
  return count;
}

void readfile_free(char **&records) {
  if (!records) return;
  for (char **text = records; *text; text++) zmem_free(*text);
  zmem_free(records);
  records = nullptr;
}

int parse_file_path(const char *path, char *&folder, char *&name, char *&extension) {
  static char folder_buffer[1000], name_buffer[200], extension_buffer[8];
  folder = name = extension = nullptr;
  size_t length = strlen(path);
  if (length > 999) return 1;
  memcpy(folder_buffer, path, length + 1);
  folder = folder_buffer;

  struct stat st;
  if (stat(path, &st) == 0 && S_ISDIR(st.st_mode)) return 0;

  const char *slash = strrchr(path, '/');
  if (!slash) return 1;
  size_t k = static_cast<size_t>(slash - path) + 1;
  if (k == 1 || k == length) return 0;

  size_t name_length = length - k;
  if (name_length > 199) return 1;
  memcpy(name_buffer, path + k, name_length + 1);
  name = name_buffer;
  folder_buffer[k] = 0;

  char *dot = strrchr(name_buffer, '.');
  if (dot && strlen(dot) <= 7) {
    strcpy(extension_buffer, dot);
    extension = extension_buffer;
    *dot = 0;
  }
  return 0;
}

int same_folder(const char *path1, const char *path2) {
  const char *slash1 = strrchr(path1, '/');
  const char *slash2 = strrchr(path2, '/');
  size_t n1 = slash1 ? static_cast<size_t>(slash1 - path1) : 0;
  size_t n2 = slash2 ? static_cast<size_t>(slash2 - path2) : 0;
  size_t n = std::max(n1, n2);
  return n != 0 && strncmp(path1, path2, n) == 0 ? 1 : 0;
}

int list_folder_files(const char *folder, char **&names) {
  names = nullptr;
  DIR *dir = opendir(folder);
  if (!dir) return -1;
  int capacity = 100, count = 0;
  char **array = static_cast<char **>(zmem_alloc(capacity * sizeof(char *)));
  while (dirent *entry = readdir(dir)) {
    bool regular = entry->d_type == DT_REG;
    if (entry->d_type == DT_UNKNOWN) {  // file systems that do not say
      struct stat st;
      regular = fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
    }
    if (!regular) continue;
    if (count == capacity) {
      char **bigger = static_cast<char **>(zmem_alloc(2 * capacity * sizeof(char *)));
      std::copy(array, array + count, bigger);
      zmem_free(array);
      array = bigger;
      capacity *= 2;
    }
    array[count++] = zstrdup(entry->d_name);
  }
  closedir(dir);
  std::sort(array, array + count, [](const char *a, const char *b) { return strcmp(a, b) < 0; });
  names = array;
  return count;
}

int check_create_folder(const char *folder) {
  struct stat st;
  if (stat(folder, &st) == 0) {
    if (S_ISDIR(st.st_mode)) return 0;
    prompt_message("%s \n %s", folder, strerror(ENOTDIR));
    return ENOTDIR;
  }
  int error = errno;
  if (error != ENOENT) {
    prompt_message("%s \n %s", folder, strerror(error));
    return error;
  }
  if (!prompt_yes_no("create folder? \n %s", folder)) return 2;

  int rc = zshell("log ack", "mkdir -p -m 0750 %s", shell_quote(folder).c_str());
  if (rc == 0 && stat(folder, &st) == 0 && S_ISDIR(st.st_mode)) return 0;
  error = folder_creation_error(folder);
  prompt_message("%s \n %s", folder, strerror(error));
  return error;
}

int move_file(const char *from, const char *to) {
  if (from[0] != '/' || to[0] != '/') return 1;
  const char *top_end_from = strchr(from + 1, '/');
  const char *top_end_to = strchr(to + 1, '/');
  if (!top_end_from || !top_end_to) return 2;

  size_t top_from = static_cast<size_t>(top_end_from - from);
  size_t top_to = static_cast<size_t>(top_end_to - to);
  if (top_from == top_to && strncmp(from, to, top_from) == 0) {
    if (rename(from, to) == 0) return 0;
    if (errno != EXDEV) return errno;
    return move_across_file_systems(from, to);
  }
  return zshell(nullptr, "mv -f %s %s", shell_quote(from).c_str(), shell_quote(to).c_str());
}

int copy_file_direct(const char *source, const char *destination) {
  zmem_free(copy_destination);
  copy_destination = nullptr;

  const char *target = destination;
  struct stat st;
  if (stat(destination, &st) == 0 && S_ISDIR(st.st_mode)) {
    const char *slash = strrchr(source, '/');
    const char *base = slash ? slash + 1 : source;
    size_t length = strlen(destination);
    bool has_slash = length && destination[length - 1] == '/';
    copy_destination = zstrdup(destination, static_cast<int>(strlen(base)) + 1);
    if (!has_slash) strcat(copy_destination, "/");
    strcat(copy_destination, base);
    target = copy_destination;
  } else if (*destination) {
    std::string prefix;
    for (const char *p = destination + 1; *p; p++) {
      if (*p != '/') continue;
      prefix.assign(destination, static_cast<size_t>(p - destination));
      if (stat(prefix.c_str(), &st) == 0) continue;
      if (mkdir(prefix.c_str(), 0731) != 0) {
        int error = errno;
        log_failure(error, prefix.c_str());
        return error;
      }
    }
  }

  struct stat from;
  if (lstat(source, &from) != 0) {
    int error = errno;
    log_failure(error, source);
    return error;
  }

  if (S_ISLNK(from.st_mode)) {
    char link_target[kLinkTargetLimit + 2];
    ssize_t n = readlink(source, link_target, sizeof link_target);
    int error = 0;
    if (n < 0) error = errno;
    else if (static_cast<size_t>(n) > kLinkTargetLimit) error = ENAMETOOLONG;
    else {
      link_target[n] = 0;
      if (symlink(link_target, target) == 0) return 0;
      error = errno;
    }
    if (n < 0 || static_cast<size_t>(n) > kLinkTargetLimit) link_target[0] = 0;
    zlog(1, "%s \n %s \n %s \n", strerror(error), link_target, target);
    return error;
  }

  if (strcmp(source, target) == 0) return 0;
  struct stat to;
  if (stat(target, &to) == 0 && to.st_dev == from.st_dev && to.st_ino == from.st_ino) return 0;
  if (!S_ISREG(from.st_mode)) {
    int error = S_ISDIR(from.st_mode) ? EISDIR : EINVAL;
    log_failure(error, source);
    return error;
  }

  int in = open(source, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) return errno;
  const char *failed_path = target;
  int error = copy_contents(in, source, target, 0700 & ~creation_mask(), failed_path);
  close(in);
  if (error) log_failure(error, failed_path);
  return error;
}

char *escape_quotes(const char *text) {
  size_t quotes = 0;
  for (const char *p = text; *p; p++)
    if (*p == '"') quotes++;
  if (!quotes) return zstrdup(text);
  char *escaped = static_cast<char *>(zmem_alloc(strlen(text) + quotes + 1));
  char *out = escaped;
  for (const char *p = text; *p; p++) {
    if (*p == '"') *out++ = '\\';
    *out++ = *p;
  }
  *out = 0;
  return escaped;
}
