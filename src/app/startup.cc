// app_startup: the start-up sequence shared by every application on the
// library, as its named steps. The state it fills lives in the runtime
// (zapp/process.h); this file only decides the order and the rules.

#include <clutter-gtk/clutter-gtk.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "startup_internal.h"
#include "zapp/app.h"
#include "zapp/files.h"
#include "zapp/popups.h"
#include "zapp/runtime.h"
#include "zapp/shell.h"

namespace {

// Start-up state for reporting a fatal end to a person: whether output
// goes to the log file (no terminal on standard input), whether standard
// error has no terminal either (started from a desktop menu), and whether
// the log file is open yet.
bool log_wanted = false;
bool no_terminal = false;
bool log_open = false;

void choose_home_folder(const char *home_arg);
const char *startup_home_arg = nullptr;

// Opens the log file of a usable home folder (creating the folder) and
// appends what start-up logged so far, the fatal line included.
void write_early_log() {
  if (!home_folder[0]) choose_home_folder(startup_home_arg);
  if (!home_folder[0] || strchr(home_folder, ' ') || strlen(home_folder) > 160) return;
  mkdir(home_folder, 0750);
  char logfile[300];
  snprintf(logfile, sizeof logfile, "%s/logfile", home_folder);
  FILE *f = fopen(logfile, "a");
  if (!f) return;
  std::string early = zlog_captured();
  fwrite(early.data(), 1, early.size(), f);
  fclose(f);
}

// zexit's notice during start-up: a fatal end must not be silent when
// nobody watches a terminal. The message goes to the log file (opened here
// when start-up had not got that far) and, with a display, into an
// xmessage window.
void report_startup_failure(int status, const char *message) {
  if (status != kExitFatal) return;
  if (log_wanted && !log_open) write_early_log();
  const char *display = getenv("DISPLAY");
  if (no_terminal && display && *display) xmessage_popup(message);
}

// Signals, the argument line in the log, numbers read with '.', and a
// process group of our own (zexit kills the group).
void start_process(int argc, char *argv[]) {
  log_wanted = !isatty(STDIN_FILENO);
  no_terminal = log_wanted && !isatty(STDERR_FILENO);
  zlog_capture(log_wanted);
  set_zexit_notice(report_startup_failure);
  catch_signals();
  for (int i = 0; i < argc; i++) zlog(1, "%s ", argv[i]);
  zlog(1, "\n");
  setlocale(LC_NUMERIC, "C");
  setpgid(0, 0);
}

// app_name_release as given, app_name cut before the release. "-v" and
// "-ver" end the process once the name is logged.
void set_name_and_release(const char *name_release, int argc, char *argv[]) {
  snprintf(app_name_release, sizeof app_name_release, "%s", name_release);
  zlog(1, "%s \n", app_name_release);
  snprintf(app_name, sizeof app_name, "%s", name_release);
  cut_name_release(app_name);
  if (argc > 1 && (strcmp(argv[1], "-ver") == 0 || strcmp(argv[1], "-v") == 0)) exit(0);
}

// Menu integration of an AppImage on every start; "uninstall" as first
// argument removes it and ends the process.
void integrate_desktop(int argc, char *argv[]) {
  if (appimage_install_desktop(app_name) == kDesktopFailed)
    zexit("failed to create ~/.local/share/applications/%s.desktop \ndesktop menu integration did not work",
          app_name);
  if (argc > 1 && strstr(argv[1], "uninstall")) {
    appimage_uninstall_desktop();
    exit(0);
  }
}

// Appends pieces to an empty folder text of 199 bytes' capacity; pieces
// that do not fit are cut.
void build_folder(char *folder, std::initializer_list<const char *> pieces) {
  folder[0] = 0;
  for (const char *piece : pieces) {
    size_t used = strlen(folder);
    if (used >= 198) break;
    snprintf(folder + used, 199 - used, "%s", piece);
  }
}

// exe_path and the installed folders derived from it; logs the build date.
void find_installed_folders() {
  char link[301];
  ssize_t n = readlink("/proc/self/exe", link, 300);
  if (n <= 0) zexit("readlink() /proc/self/exe) failed");
  link[n] = 0;
  exe_path = zstrdup(link);
  zlog(1, "program exe: %s \n", appimage_path);

  snprintf(prefix_folder, sizeof prefix_folder, "%s", exe_path);
  if (char *bin = strstr(prefix_folder, "/bin/"))
    *bin = 0;
  else
    strcpy(prefix_folder, "/usr");

  build_folder(data_folder, {prefix_folder, "/share/", app_name, "/data"});
  build_folder(image_folder, {prefix_folder, "/share/", app_name, "/images"});
  build_folder(doc_folder, {prefix_folder, "/share/doc/", app_name});

  char date[40];
  snprintf(date, sizeof date, "%s", build_date);
  if (date[4] == ' ') date[4] = '0';
  zlog(1, "build date/time: %s \n", date);
}

// home_arg when absolute; otherwise $HOME/.<app_name>, or the first line of
// the "<that>-home" redirect file when there is one.
void choose_home_folder(const char *home_arg) {
  if (home_arg && home_arg[0] == '/') {
    snprintf(home_folder, sizeof home_folder, "%s", home_arg);
    return;
  }
  snprintf(home_folder, sizeof home_folder, "%s/.%s", user_home(), app_name);
  char redirect[300];
  snprintf(redirect, sizeof redirect, "%s-home", home_folder);
  FILE *f = open_regular_file(redirect);  // a FIFO would hold the start, a folder reads as nothing
  if (!f) return;
  read_home_redirect(f, home_folder, sizeof home_folder);
  fclose(f);
}

void redirect_output() {
  char logfile[300];
  snprintf(logfile, sizeof logfile, "%s/logfile", home_folder);
  struct stat st;
  if (stat(logfile, &st) == 0 && st.st_size > 100000) remove(logfile);
  fflush(nullptr);
  // The log file is opened before anything is closed, so a failure leaves
  // both streams where they were and the warning can still be read there.
  int fd = open(logfile, O_WRONLY | O_CREAT | O_APPEND, 0666);
  bool ok = fd >= 0 && dup2(fd, STDOUT_FILENO) >= 0 && dup2(fd, STDERR_FILENO) >= 0;
  if (fd > STDERR_FILENO) close(fd);
  if (!ok) zlog(1, "*** cannot redirect stdout and stderr \n");
  log_open = ok;
}

// Deepest folder nesting of the data folder that seeding follows.
constexpr int kSeedDepth = 32;
// Failed files named one by one in the log before a summary line.
constexpr int kSeedFailuresNamed = 5;

// One seeding run: failures counted, the first few named in the log.
struct Seeding {
  int failures = 0;
  mode_t umask_bits = 022;

  void failed(const std::string &path, int error) {
    if (++failures <= kSeedFailuresNamed) zlog(1, "*** seeding %s failed: %s \n", path.c_str(), strerror(error));
  }

  // A regular file, written under a temporary name beside the target and
  // renamed into place only when complete.
  void copy_file(const std::string &from, const std::string &to, mode_t mode) {
    FILE *in = fopen(from.c_str(), "rb");
    if (!in) return failed(to, errno);
    AtomicFile out(to.c_str());
    if (!out.file()) {
      fclose(in);
      return failed(to, out.error_number());
    }
    fchmod(fileno(out.file()), mode & 07777 & ~umask_bits);
    char buffer[65536];
    int error = 0;
    for (size_t n; !error && (n = fread(buffer, 1, sizeof buffer, in)) > 0;)
      if (fwrite(buffer, 1, n, out.file()) != n) error = errno ? errno : EIO;
    if (!error && ferror(in)) error = EIO;
    fclose(in);
    if (error) {
      out.discard();
      return failed(to, error);
    }
    if (out.commit() != 0) failed(to, out.error_number());
  }

  // Copies what `from` holds into `to` without replacing anything there, as
  // "cp -R -n from/* to" would (names beginning with "." at the top are
  // left out, as the shell's "*" leaves them out).
  void copy_folder(const std::string &from, const std::string &to, int depth) {
    DIR *dir = opendir(from.c_str());
    if (!dir) return failed(from, errno);
    while (dirent *e = readdir(dir)) {
      std::string name = e->d_name;
      if (name == "." || name == ".." || (depth == 0 && name[0] == '.')) continue;
      std::string source = from + "/" + name, target = to + "/" + name;
      struct stat st, there;
      if (lstat(source.c_str(), &st) != 0) {
        failed(source, errno);
        continue;
      }
      bool exists = lstat(target.c_str(), &there) == 0;
      if (S_ISDIR(st.st_mode)) {
        if (depth >= kSeedDepth) continue;
        if (exists && !S_ISDIR(there.st_mode)) continue;  // not ours to replace
        if (!exists && mkdir(target.c_str(), (st.st_mode & 07777) | S_IRWXU) != 0) {
          failed(target, errno);
          continue;
        }
        copy_folder(source, target, depth + 1);
      } else if (exists) {
        continue;  // never overwritten: the user's copy stays
      } else if (S_ISREG(st.st_mode)) {
        copy_file(source, target, st.st_mode);
      } else if (S_ISLNK(st.st_mode)) {
        char link[PATH_MAX];
        ssize_t n = readlink(source.c_str(), link, sizeof link - 1);
        if (n < 0) continue;
        link[n] = 0;
        if (symlink(link, target.c_str()) != 0 && errno != EEXIST) failed(target, errno);
      }
    }
    closedir(dir);
  }
};

// Seeds the home folder from the data folder. Each file arrives complete or
// not at all (a full disk leaves no cut or empty file for a later start to
// keep), and a failed seeding is logged.
void seed_home_folder() {
  Seeding seeding;
  seeding.umask_bits = umask(0);
  umask(seeding.umask_bits);
  seeding.copy_folder(data_folder, home_folder, 0);
  if (seeding.failures)
    zlog(1, "*** seeding %s from %s incomplete: %d files not copied \n", home_folder, data_folder, seeding.failures);
}

// The home folder (created when missing), the log file when no terminal is
// attached, the start line, and the seeding from the data folder.
void set_up_home_and_log(const char *home_arg, time_t start_time) {
  choose_home_folder(home_arg);
  zlog(1, "%s home: %s \n", app_name, home_folder);
  if (strchr(home_folder, ' ')) zexit("home folder name contains a space");
  if (strlen(home_folder) > 160) zexit("home folder name too big");

  struct stat st;
  if (stat(home_folder, &st) != 0 && mkdir(home_folder, 0750) != 0)
    zexit("cannot create %s: %s", home_folder, strerror(errno));

  if (!isatty(STDIN_FILENO)) redirect_output();

  char started[30];
  snprintf(started, sizeof started, "%s", ctime(&start_time));
  started[19] = 0;
  if (started[8] == ' ') started[8] = '0';
  zlog(1, "-------------------------------------------\n");
  zlog(1, "start %s %s \n", app_name, started);
  fflush(nullptr);

  if (stat(data_folder, &st) == 0) seed_home_folder();
}

// main_thread, GTK (clutter-gtk first), the display, screen size, settings
// and pointer.
void start_gtk(int argc, char *argv[]) {
  main_thread = pthread_self();
  main_thread_set = true;

  setenv("GTK_THEME", "default", 0);
  setenv("GDK_BACKEND", "x11", 0);

  if (gtk_clutter_init(&argc, &argv) != CLUTTER_INIT_SUCCESS && !gtk_init_check(nullptr, nullptr))
    zexit("GTK initialization failed");

  setlocale(LC_NUMERIC, "C");
  zlog(1, "GTK version: %d.%02d.%02d \n", gtk_get_major_version(), gtk_get_minor_version(),
       gtk_get_micro_version());

  gdk_display = gdk_display_get_default();
  gdk_screen = gdk_screen_get_default();
  GdkRectangle geometry{};
  if (GdkMonitor *monitor = gdk_display ? gdk_display_get_primary_monitor(gdk_display) : nullptr)
    gdk_monitor_get_geometry(monitor, &geometry);
  else if (GdkMonitor *first = gdk_display ? gdk_display_get_monitor(gdk_display, 0) : nullptr)
    gdk_monitor_get_geometry(first, &geometry);
  screen_width = geometry.width;
  screen_height = geometry.height;
  if (screen_width == 0) zexit("GTK cannot get monitor data");

  if (gdk_screen) {
    GdkSeat *seat = gdk_display_get_default_seat(gdk_display);
    gtk_settings = gtk_settings_get_for_screen(gdk_screen);
    if (seat) pointer_device = gdk_seat_get_pointer(seat);
  }
  if (!pointer_device) zexit("GTK cannot get pointer device");
}

// The application fonts from GTK's font setting, the application's icon as
// every window's icon, and widgets.css of the home folder (a missing or
// faulty style sheet is ignored, silently).
void load_fonts_and_style() {
  if (gtk_settings) {
    gchar *font = nullptr;
    g_object_get(gtk_settings, "gtk_font_name", &font, nullptr);
    if (font) {
      snprintf(ui_font, sizeof ui_font, "%s", font);
      g_free(font);
      set_ui_fonts(ui_font);
    }
  }

  // every window of the application shows its icon, not GTK's generic one
  char icon[400];
  snprintf(icon, sizeof icon, "%s/share/%s/icons/%s.png", prefix_folder, app_name, app_name);
  if (access(icon, R_OK) == 0) gtk_window_set_default_icon_from_file(icon, nullptr);

  GtkCssProvider *provider = gtk_css_provider_new();
  gtk_style_context_add_provider_for_screen(gdk_screen, GTK_STYLE_PROVIDER(provider), 999);
  char css[200];
  snprintf(css, sizeof css, "%s/widgets.css", home_folder);
  GError *error = nullptr;
  gtk_css_provider_load_from_path(provider, css, &error);
  if (error) g_error_free(error);
}

}  // namespace

void read_home_redirect(FILE *redirect, char *home, size_t capacity) {
  char line[200];
  if (read_line_trimmed(line, sizeof line, redirect, 0)) snprintf(home, capacity, "%s", line);
}

int app_startup(const char *name_release, const char *home_arg, int argc, char *argv[]) {
  time_t start_time = time(nullptr);
  startup_home_arg = home_arg;
  start_process(argc, argv);
  set_name_and_release(name_release, argc, argv);
  integrate_desktop(argc, argv);
  find_installed_folders();
  set_up_home_and_log(home_arg, start_time);
  start_gtk(argc, argv);
  load_fonts_and_style();
  install_dialog_prompts();
  // from here on the dialogs report failures themselves
  set_zexit_notice(nullptr);
  zlog_capture(false);
  return 1;
}
