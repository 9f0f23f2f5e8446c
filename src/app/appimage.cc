// AppImage desktop integration: on every start from an image, copy the
// AppImage file, its icon and its menu entry into the user's folders and
// point the entry at the copies; remove them again on request.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zapp/app.h"
#include "zapp/runtime.h"
#include "zapp/shell.h"

char appimage_path[100] = "";
char appimage_file[60] = "";
char appimage_base[60] = "";
char installed_exe[100] = "";

namespace {

// Replaces every occurrence of `from` by `to` in `line`, keeping at most
// 999 characters of the result.
std::string replace_all(const std::string &line, const std::string &from, const std::string &to) {
  if (from.empty()) return line;
  std::string out;
  size_t pos = 0;
  for (size_t hit; (hit = line.find(from, pos)) != std::string::npos; pos = hit + from.size())
    out += line.substr(pos, hit - pos) + to;
  out += line.substr(pos);
  if (out.size() > 999) out.resize(999);
  return out;
}

// Copies with cp -f -p through zshell("log"); logs the error text and
// returns false on failure.
bool copy_logged(const char *from, const char *to) {
  int code = zshell("log", "cp -f -p %s %s", shell_quote(from).c_str(), shell_quote(to).c_str());
  if (code == 0) return true;
  zlog(1, "%s\n", strerror(code));
  return false;
}

// A path that the desktop-entry format reads as one argument of Exec=:
// reserved characters force double quotes with their escapes.
std::string desktop_exec_word(const char *path) {
  if (!strpbrk(path, " \t\n\"'\\><~|&;$*?#()`")) return path;
  std::string word = "\"";
  for (const char *p = path; *p; p++) {
    if (strchr("\"`$\\", *p)) word += '\\';
    word += *p;
  }
  return word + "\"";
}

// Rewrites the Exec and Icon lines of the entry through "<entry>-temp".
bool rewrite_entry(const char *entry, const char *icon) {
  char exec_from[100], exec_to[100], icon_from[100], icon_to[100];
  snprintf(exec_from, sizeof exec_from, "Exec=%s", appimage_base);
  snprintf(exec_to, sizeof exec_to, "Exec=%s", desktop_exec_word(installed_exe).c_str());
  snprintf(icon_from, sizeof icon_from, "Icon=/usr/share/%s/icons/%s.png", appimage_base, appimage_base);
  snprintf(icon_to, sizeof icon_to, "Icon=%s", icon);

  std::string temp = std::string(entry) + "-temp";
  FILE *in = fopen(entry, "r");
  if (!in) return false;
  FILE *out = fopen(temp.c_str(), "w");
  if (!out) {
    fclose(in);
    return false;
  }
  char piece[500];
  while (fgets(piece, sizeof piece, in)) {
    std::string line = replace_all(piece, exec_from, exec_to);
    line = replace_all(line, icon_from, icon_to);
    fputs(line.c_str(), out);
  }
  bool ok = !ferror(in);
  ok = (fclose(in) == 0) && ok;
  ok = (fclose(out) == 0) && ok;
  if (!ok || rename(temp.c_str(), entry) != 0) {
    remove(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace

int appimage_install_desktop(const char *app_name) {
  const char *home = getenv("HOME");
  if (!home) home = "";
  if (strchr(home, ' ')) {
    zlog(1, "user home \"%s\" has embedded blank", home);
    return 4;
  }
  const char *appimage = getenv("APPIMAGE");
  if (!appimage || !strstr(appimage, app_name)) return 3;

  snprintf(appimage_path, sizeof appimage_path, "%s", appimage);
  unsetenv("APPIMAGE");

  const char *slash = strrchr(appimage_path, '/');
  if (!slash) return 4;
  snprintf(appimage_file, sizeof appimage_file, "%s", slash + 1);

  snprintf(appimage_base, sizeof appimage_base, "%s", appimage_file);
  char *hyphen = strchr(appimage_base, '-');
  if (hyphen && static_cast<signed char>(hyphen[1]) > '9') hyphen = strchr(hyphen + 1, '-');
  if (!hyphen) {
    appimage_base[0] = 0;
    return 4;
  }
  *hyphen = 0;

  char exe[301];
  ssize_t n = readlink("/proc/self/exe", exe, 300);
  if (n <= 0) return 4;
  exe[n] = 0;
  char *usr = strstr(exe, "/usr/");
  if (!usr) return 4;
  usr[4] = 0;  // the usr folder, e.g. /tmp/.mount_ab12/usr

  snprintf(installed_exe, sizeof installed_exe, "%s/.local/bin/%s", home, appimage_file);

  struct stat installed, started;
  if (stat(installed_exe, &installed) == 0 && stat(appimage_path, &started) == 0 &&
      installed.st_mtim.tv_sec == started.st_mtim.tv_sec) {
    zlog(1, "appimage already installed: %s \n", appimage_path);
    return 1;
  }

  if (!copy_logged(appimage_path, installed_exe)) return 4;
  zlog(1, "appimage executable copied to: %s \n", installed_exe);

  char icon_from[100], icon_to[100], entry_from[100], entry_to[100];
  snprintf(icon_from, sizeof icon_from, "%s/share/%s/icons/%s.png", exe, appimage_base, appimage_base);
  snprintf(icon_to, sizeof icon_to, "%s/.local/share/icons/%s.png", home, appimage_base);
  if (!copy_logged(icon_from, icon_to)) return 4;
  zlog(1, "appimage icon file created at %s \n", icon_to);

  snprintf(entry_from, sizeof entry_from, "%s/share/%s/%s.desktop", exe, appimage_base, appimage_base);
  snprintf(entry_to, sizeof entry_to, "%s/.local/share/applications/%s.desktop", home, appimage_base);
  if (!copy_logged(entry_from, entry_to)) return 4;

  if (!rewrite_entry(entry_to, icon_to)) {
    zlog(1, "cannot update %s \n", entry_to);
    return 4;
  }
  chmod(entry_to, 0751);
  zlog(1, "appimage desktop file created at %s \n", entry_to);
  return 2;
}

void appimage_uninstall_desktop() {
  if (!installed_exe[0]) {
    zlog(1, "not an appimage, nothing was done \n");
    return;
  }
  const char *home = getenv("HOME");
  char folder[200];
  snprintf(folder, sizeof folder, "%s/.local/share/applications/", home ? home : "");
  zshell("log ack", "rm -f %s", shell_quote(std::string(folder) + appimage_base + ".desktop").c_str());
  snprintf(folder, sizeof folder, "%s/.local/share/icons/", home ? home : "");
  zshell("log ack", "rm -f %s", shell_quote(std::string(folder) + appimage_base + ".png").c_str());
  zshell("log ack", "rm -f %s", shell_quote(installed_exe).c_str());
  zexit("appimage uninstalled");
}
