// app_startup: the start-up sequence shared by every application on the
// library, as its named steps. The state it fills lives in the runtime
// (zapp/process.h); this file only decides the order and the rules.

#include <clutter-gtk/clutter-gtk.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "zapp/app.h"
#include "zapp/files.h"
#include "zapp/popups.h"
#include "zapp/runtime.h"
#include "zapp/shell.h"

namespace {

// Signals, the argument line in the log, numbers read with '.', and a
// process group of our own (zexit kills the group).
void start_process(int argc, char *argv[]) {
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
  FILE *f = fopen(redirect, "r");
  if (!f) return;
  char line[200];
  if (read_line_trimmed(line, sizeof line, f, 0)) snprintf(home_folder, sizeof home_folder, "%s", line);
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

  if (stat(data_folder, &st) == 0)
    zshell(nullptr, "cp -R -n %s/* %s", shell_quote(data_folder).c_str(), shell_quote(home_folder).c_str());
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

// The application fonts from GTK's font setting, and widgets.css of the
// home folder (a missing or faulty style sheet is ignored, silently).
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

  GtkCssProvider *provider = gtk_css_provider_new();
  gtk_style_context_add_provider_for_screen(gdk_screen, GTK_STYLE_PROVIDER(provider), 999);
  char css[200];
  snprintf(css, sizeof css, "%s/widgets.css", home_folder);
  GError *error = nullptr;
  gtk_css_provider_load_from_path(provider, css, &error);
  if (error) g_error_free(error);
}

}  // namespace

int app_startup(const char *name_release, const char *home_arg, int argc, char *argv[]) {
  time_t start_time = time(nullptr);
  start_process(argc, argv);
  set_name_and_release(name_release, argc, argv);
  integrate_desktop(argc, argv);
  find_installed_folders();
  set_up_home_and_log(home_arg, start_time);
  start_gtk(argc, argv);
  load_fonts_and_style();
  install_dialog_prompts();
  return 1;
}
