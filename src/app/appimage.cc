// AppImage desktop integration: on every start from an image, make sure the
// user's folders hold a complete copy of the AppImage file, its icon and its
// menu entry pointing at the copies; remove them again on request. Every file
// appears under its final name only when complete, and a start repairs what
// an earlier, failed start left missing or stale.

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <glib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "appimage_internal.h"
#include "zapp/app.h"
#include "zapp/files.h"
#include "zapp/popups.h"
#include "zapp/runtime.h"

extern char **environ;

char appimage_path[PATH_MAX] = "";
char appimage_file[NAME_MAX + 1] = "";
char appimage_base[NAME_MAX + 1] = "";
char installed_exe[PATH_MAX] = "";

namespace {

// Largest menu entry or icon read from the image; both are a few kB.
constexpr size_t kMaxSmallFile = 16 << 20;
constexpr mode_t kEntryMode = 0751;
constexpr size_t kCopyChunk = 1 << 16;
// How long a start waits for another start that is integrating.
constexpr int kLockWaitMs = 30000;

// Reads a whole regular file of at most `limit` bytes. Returns 0 or an
// error number (EFBIG when larger, EINVAL when not a regular file).
int read_small_file(const std::string &path, std::string &out, size_t limit = kMaxSmallFile) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st;
  int failure = fstat(fd, &st) != 0 ? errno : !S_ISREG(st.st_mode) ? EINVAL : 0;
  if (!failure && static_cast<size_t>(st.st_size) > limit) failure = EFBIG;
  out.clear();
  char buffer[8192];
  while (!failure) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failure = errno;
    if (n <= 0) break;
    if (out.size() + n > limit) failure = EFBIG;
    out.append(buffer, n);
  }
  close(fd);
  return failure;
}

// Copies a regular file through AtomicFile, keeping its mode and time
// stamps as cp -p does. Returns 0 or the error number; `to` is either the
// complete copy or untouched.
int copy_file_complete(const std::string &from, const std::string &to) {
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno;
  struct stat st;
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    int failure = errno ? errno : EINVAL;
    close(in);
    return failure;
  }
  AtomicFile out(to.c_str());
  int failure = out.file() ? 0 : out.error_number();
  static char buffer[kCopyChunk];
  while (!failure) {
    ssize_t n = read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failure = errno;
    if (n <= 0) break;
    if (fwrite(buffer, 1, n, out.file()) != static_cast<size_t>(n)) failure = errno ? errno : EIO;
  }
  close(in);
  // the data is flushed first so that setting the times is the last change
  if (!failure && fflush(out.file()) != 0) failure = errno;
  if (!failure && fchmod(fileno(out.file()), st.st_mode & 07777) != 0) failure = errno;
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (!failure && futimens(fileno(out.file()), times) != 0) failure = errno;
  if (!failure) failure = out.commit();
  return failure;
}

}  // namespace

// A desktop-entry value of the string type: backslashes escaped. False
// when the text holds what an entry cannot carry (a control character such
// as tab or newline, or bytes that are not UTF-8).
bool desktop_string(const std::string &text, std::string &out) {
  if (!g_utf8_validate(text.c_str(), text.size(), nullptr)) return false;
  out.clear();
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    if (c == '\\') out += '\\';
    out += c;
  }
  return true;
}

// The program part of an Exec value: the path double-quoted when it holds
// a reserved character (with ", `, $ and \ escaped inside the quotes),
// every % as %%, then the string escapes of the whole value. GLib looks
// for the program before it expands %%, so a path holding % is handed to
// env, which every desktop finds.
bool desktop_exec_arg(const std::string &path, std::string &out) {
  std::string program = path.find('%') == std::string::npos ? "" : "env ";
  bool quote = path.find_first_of(" \t\n\"'\\><~|&;$*?#()`") != std::string::npos;
  std::string arg = quote ? "\"" : "";
  for (char c : path) {
    if (c == '%')
      arg += '%';
    else if (quote && strchr("\"`$\\", c))
      arg += '\\';
    arg += c;
  }
  if (quote) arg += '"';
  return desktop_string(program + arg, out);
}

// Replaces every occurrence of `from` in `line` by `to`.
std::string replace_all(const std::string &line, const std::string &from, const std::string &to) {
  std::string out;
  size_t pos = 0;
  for (size_t hit; (hit = line.find(from, pos)) != std::string::npos; pos = hit + from.size())
    out += line.substr(pos, hit - pos) + to;
  return out + line.substr(pos);
}

// The image's menu entry rewritten for the copies: every "Exec=<base>"
// becomes "Exec=<installed copy>", every "Icon=/usr/share/<base>/icons/
// <base>.png" becomes "Icon=<copied icon>", and the main group gains
// "TryExec=<installed copy>" (replacing one it had) after its Exec line, so
// that desktops hide the entry once the copy is gone.
std::string rewritten_entry(const std::string &source, const std::string &exec_arg, const std::string &icon_value,
                            const std::string &tryexec_value) {
  const std::string exec_from = std::string("Exec=") + appimage_base;
  const std::string icon_from = std::string("Icon=/usr/share/") + appimage_base + "/icons/" + appimage_base + ".png";
  std::string out, group;
  bool tryexec_written = false;
  size_t start = 0;
  while (start < source.size()) {
    size_t end = source.find('\n', start);
    bool has_end = end != std::string::npos;
    std::string line = source.substr(start, has_end ? end - start : std::string::npos);
    start = has_end ? end + 1 : source.size();
    if (!line.empty() && line[0] == '[') group = line;
    bool main_group = group == "[Desktop Entry]";
    if (main_group && line.rfind("TryExec=", 0) == 0) continue;
    bool exec_line = main_group && line.rfind(exec_from, 0) == 0;
    out += replace_all(replace_all(line, exec_from, "Exec=" + exec_arg), icon_from, "Icon=" + icon_value);
    if (has_end || exec_line) out += '\n';
    if (exec_line && !tryexec_written) {
      out += "TryExec=" + tryexec_value + "\n";
      tryexec_written = true;
    }
  }
  return out;
}

bool image_file_and_base(const std::string &started, std::string &file, std::string &base) {
  size_t slash = started.rfind('/');
  if (slash == std::string::npos) return false;
  file = started.substr(slash + 1);
  std::string cut = file.substr(0, NAME_MAX);
  cut_name_release(cut.data());
  base = cut.c_str();
  return base != file;
}

bool image_usr_folder(const std::string &exe, std::string &usr) {
  size_t at = exe.find("/usr/");
  if (at == std::string::npos) return false;
  usr = exe.substr(0, at + 4);
  return true;
}

namespace {

// Writes the entry through AtomicFile with its final mode already set.
int write_entry(const std::string &path, const std::string &text) {
  AtomicFile out(path.c_str());
  if (!out.file()) return out.error_number();
  if (fwrite(text.data(), 1, text.size(), out.file()) != text.size()) return errno ? errno : EIO;
  if (fchmod(fileno(out.file()), kEntryMode) != 0) return errno;
  return out.commit();
}

bool same_content(const std::string &path, const std::string &expected) {
  std::string now;
  return read_small_file(path, now) == 0 && now == expected;
}

// The copy counts as current when it is a regular file of the same size
// and modification time (in whole seconds) as the started AppImage.
bool copy_is_current(const char *copy, const char *original) {
  struct stat a, b;
  return stat(copy, &a) == 0 && stat(original, &b) == 0 && S_ISREG(a.st_mode) && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec;
}

std::string home_dir() { return user_home(); }

std::string applications_folder() { return home_dir() + "/.local/share/applications"; }

// The name the entry and icon carry: the AppImage's base name, or the
// application's name when the process was not started from its image.
std::string entry_base() { return appimage_base[0] ? appimage_base : app_name; }

// True when the user opted out of desktop integration, as the tools for
// AppImages agree: DESKTOPINTEGRATION set to 0, no or false, or the file
// ~/.local/share/appimagekit/no_desktopintegration.
bool integration_switched_off() {
  if (const char *value = getenv("DESKTOPINTEGRATION")) {
    for (const char *off : {"0", "no", "false"})
      if (g_ascii_strcasecmp(value, off) == 0) return true;
  }
  std::string marker = home_dir() + "/.local/share/appimagekit/no_desktopintegration";
  return access(marker.c_str(), F_OK) == 0;
}

// Copies `path` into the fixed-size global; false (with a log line naming
// the path) when it does not fit.
bool fits(const std::string &path, char *global, size_t capacity) {
  if (path.size() >= capacity) {
    zlog(1, "path too long (%zu bytes, at most %zu): %s \n", path.size(), capacity - 1, path.c_str());
    return false;
  }
  memcpy(global, path.c_str(), path.size() + 1);
  return true;
}

// Holds an exclusive lock on ~/.local/bin while one start integrates, so
// that concurrent first starts take turns and a temporary file found
// under the lock belongs to a start that died. Without the folder (the
// copy then fails anyway) or after the bounded wait, goes on unlocked.
class IntegrationLock {
public:
  explicit IntegrationLock(const std::string &folder) {
    fd_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int waited = 0; fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) != 0; waited += 10) {
      if (waited >= kLockWaitMs) {
        zlog(1, "*** %s stays locked by another start; going on \n", folder.c_str());
        break;
      }
      usleep(10000);
    }
  }
  ~IntegrationLock() {
    if (fd_ >= 0) close(fd_);  // releases the lock
  }
  IntegrationLock(const IntegrationLock &) = delete;
  IntegrationLock &operator=(const IntegrationLock &) = delete;

private:
  int fd_ = -1;
};

// Removes the temporary files that AtomicFile leaves for `path` when the
// process is killed mid-write (".<name>.tmpXXXXXX" beside it).
void remove_stale_temporaries(const std::string &path) {
  size_t slash = path.rfind('/');
  std::string folder = path.substr(0, slash), prefix = "." + path.substr(slash + 1) + ".tmp";
  DIR *dir = opendir(folder.c_str());
  if (!dir) return;
  while (dirent *e = readdir(dir)) {
    std::string name = e->d_name;
    if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0)
      unlink((folder + "/" + name).c_str());
  }
  closedir(dir);
}

bool path_fits(const std::string &path) {
  if (path.size() < PATH_MAX) return true;
  zlog(1, "path too long (%zu bytes, at most %d): %s \n", path.size(), PATH_MAX - 1, path.c_str());
  return false;
}

}  // namespace

void refresh_desktop_database() {
  std::string folder = applications_folder();
  const char *argv[] = {"update-desktop-database", "-q", folder.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd = 0; fd <= 2; fd++) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
  pid_t pid;
  // a missing tool is no failure: there is then no cache to refresh
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char **>(argv), environ) == 0) {
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  posix_spawn_file_actions_destroy(&actions);
}

int appimage_install_desktop(const char *app_name) {
  std::string home = home_dir();
  if (home.find(' ') != std::string::npos) {
    zlog(1, "user home \"%s\" has embedded blank", home.c_str());
    return kDesktopFailed;
  }
  const char *appimage = getenv("APPIMAGE");
  if (!appimage || !strstr(appimage, app_name)) return kDesktopNotOurImage;

  std::string started = appimage;
  unsetenv("APPIMAGE");
  if (!fits(started, appimage_path, sizeof appimage_path)) return kDesktopFailed;

  if (started.find('/') == std::string::npos) return kDesktopFailed;
  std::string file, base;
  bool has_release = image_file_and_base(started, file, base);
  if (!fits(file, appimage_file, sizeof appimage_file)) return kDesktopFailed;

  // the file name must carry a release: cutting it must shorten it
  if (!has_release) {
    appimage_base[0] = 0;
    return kDesktopFailed;
  }
  fits(base, appimage_base, sizeof appimage_base);

  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe);
  if (n <= 0 || n >= static_cast<ssize_t>(sizeof exe)) return kDesktopFailed;
  std::string usr;  // the usr folder, e.g. /tmp/.mount_ab12/usr
  if (!image_usr_folder(std::string(exe, n), usr)) return kDesktopFailed;

  if (!fits(home + "/.local/bin/" + file, installed_exe, sizeof installed_exe)) return kDesktopFailed;
  std::string icon_from = usr + "/share/" + base + "/icons/" + base + ".png";
  std::string icon_to = home + "/.local/share/icons/" + base + ".png";
  std::string entry_from = usr + "/share/" + base + "/" + base + ".desktop";
  std::string entry_to = applications_folder() + "/" + base + ".desktop";
  for (const std::string *path : {&icon_from, &icon_to, &entry_from, &entry_to})
    if (!path_fits(*path)) return kDesktopFailed;

  if (integration_switched_off()) {
    zlog(1, "desktop integration switched off (DESKTOPINTEGRATION or appimagekit/no_desktopintegration) \n");
    return kDesktopNotOurImage;
  }

  // names an entry cannot carry fail here, before anything is written
  std::string exec_arg, icon_value, tryexec_value;
  const char *unfit = !desktop_exec_arg(installed_exe, exec_arg) || !desktop_string(installed_exe, tryexec_value)
                          ? installed_exe
                          : !desktop_string(icon_to, icon_value) ? icon_to.c_str() : nullptr;
  if (unfit) {
    zlog(1, "a desktop entry cannot name %s: it holds a tab, line end, other control character or no UTF-8 \n",
         unfit);
    return kDesktopFailed;
  }

  std::string source_entry, image_icon;
  if (int failure = read_small_file(entry_from, source_entry)) {
    zlog(1, "cannot read %s: %s \n", entry_from.c_str(), strerror(failure));
    return kDesktopFailed;
  }
  if (int failure = read_small_file(icon_from, image_icon)) {
    zlog(1, "cannot read %s: %s \n", icon_from.c_str(), strerror(failure));
    return kDesktopFailed;
  }
  std::string entry = rewritten_entry(source_entry, exec_arg, icon_value, tryexec_value);

  IntegrationLock lock(home + "/.local/bin");
  for (const std::string &path : {std::string(installed_exe), icon_to, entry_to}) remove_stale_temporaries(path);

  // "Already installed" means all three files are in place and complete;
  // whatever an interrupted or failed start left behind is repaired here.
  bool copy_ok = copy_is_current(installed_exe, appimage_path);
  bool icon_ok = copy_ok && same_content(icon_to, image_icon);
  struct stat st;
  bool entry_ok = copy_ok && same_content(entry_to, entry) && stat(entry_to.c_str(), &st) == 0 &&
                  (st.st_mode & 07777) == kEntryMode;
  if (copy_ok && icon_ok && entry_ok) {
    zlog(1, "appimage already installed: %s \n", appimage_path);
    return kDesktopAlreadyInstalled;
  }

  if (!copy_ok) {
    if (int failure = copy_file_complete(appimage_path, installed_exe)) {
      zlog(1, "cannot copy %s to %s \n%s\n", appimage_path, installed_exe, strerror(failure));
      return kDesktopFailed;
    }
    zlog(1, "appimage executable copied to: %s \n", installed_exe);
  }
  if (!icon_ok) {
    if (int failure = copy_file_complete(icon_from, icon_to)) {
      zlog(1, "cannot copy %s to %s \n%s\n", icon_from.c_str(), icon_to.c_str(), strerror(failure));
      return kDesktopFailed;
    }
    zlog(1, "appimage icon file created at %s \n", icon_to.c_str());
  }
  if (!entry_ok) {
    if (int failure = write_entry(entry_to, entry)) {
      zlog(1, "cannot update %s \n%s\n", entry_to.c_str(), strerror(failure));
      return kDesktopFailed;
    }
    zlog(1, "appimage desktop file created at %s \n", entry_to.c_str());
  }
  refresh_desktop_database();
  return kDesktopInstalled;
}

int appimage_remove_menu_entry() {
  std::string base = entry_base();
  std::string files[] = {applications_folder() + "/" + base + ".desktop",
                         home_dir() + "/.local/share/icons/" + base + ".png"};
  int result = 0;
  for (const std::string &file : files) {
    if (unlink(file.c_str()) == 0 || errno == ENOENT) continue;
    result = errno;
    zlog(1, "cannot remove %s: %s \n", file.c_str(), strerror(result));
    zmessage_OK(main_window, "cannot remove %s: %s", file.c_str(), strerror(result));
  }
  refresh_desktop_database();
  return result;
}

void appimage_uninstall_desktop() {
  if (!installed_exe[0]) {
    zlog(1, "not an appimage, nothing was done \n");
    return;
  }
  appimage_remove_menu_entry();
  if (unlink(installed_exe) != 0 && errno != ENOENT) {
    int failure = errno;
    zlog(1, "cannot remove %s: %s \n", installed_exe, strerror(failure));
    zmessage_OK(main_window, "cannot remove %s: %s", installed_exe, strerror(failure));
  }
  zexit_status(kExitOrderly, "appimage uninstalled");
}
