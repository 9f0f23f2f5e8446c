// vimbra-maps: installs or removes the Vimbra map files from the mounted
// AppImage into the user's own data folders. Outside an image it only tells
// how to install system-wide.

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "zapp/zapp.h"

namespace {

// The installer dialog's completion buttons, in the order zdialog_new gets
// them; zdialog_await returns these numbers.
enum installer_button { kInstall = 1, kUninstall = 2, kHelp = 3, kAbout = 4, kQuit = 5 };

namespace fs = std::filesystem;

// Deepest folder nesting followed when putting the copied tree in place.
constexpr int kMaxDepth = 64;

// Passes of 10 ms waited for the installer dialog to be mapped.
constexpr int kMapWaitPasses = 200;

// Reports a failure the way a failed command is reported: a log line and
// a message box with the cause in words.
void report(const std::string &text) {
  zlog(1, "zshell error: %s \n", text.c_str());
  zmessage_OK(nullptr, "%s", text.c_str());
}

// Runs a command line through the shell with its error output captured.
// The command is logged; a failure is reported with the command's own
// error text (its last line), or the exit code's text when it printed
// nothing. Returns true on success.
bool run_command(const std::string &command) {
  zlog(1, "zshell: %s \n", command.c_str());
  int slot = 0;
  std::string last;
  while (char *line = command_output(slot, "%s 2>&1", command.c_str())) {
    zlog(1, "%s \n", line);
    last = line;
    zmem_free(line);
  }
  int status = slot >= 1 && slot <= 9 ? command_status(slot) : 1;
  if (status == 0) return true;
  report(last.empty() ? strerror(status == 127 ? 1 : status) : last);
  return false;
}

// Moves every entry of `from` into `to` by rename, entering folders that
// exist on both sides, so each file arrives whole. Returns "" or the
// failure in words.
std::string move_into(const fs::path &from, const fs::path &to, int depth = 0) {
  if (depth > kMaxDepth) return "folders nested too deep in " + from.string();
  std::error_code ec;
  for (auto it = fs::directory_iterator(from, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    fs::path target = to / it->path().filename();
    if (it->is_directory(ec) && !it->is_symlink(ec) && fs::is_directory(fs::symlink_status(target, ec))) {
      std::string failure = move_into(it->path(), target, depth + 1);
      if (!failure.empty()) return failure;
      continue;
    }
    if (rename(it->path().c_str(), target.c_str()) != 0)
      return "cannot put " + target.string() + " in place: " + strerror(errno);
  }
  return ec ? "cannot read " + from.string() + ": " + ec.message() : "";
}

// Copies the image's share folder tree into $HOME/.local after the
// questions. The copy goes into a temporary folder inside the target and
// is moved into place only once it is complete, so a full disk leaves no
// cut map file. Ends the process with status 0 whatever happens.
[[noreturn]] void install(const std::string &share) {
  struct stat st;
  if (stat("/usr/share/vimbra-maps/data", &st) == 0) {
    zmessage_OK(nullptr, "Already installed at /usr/share/vimbra-maps");
    exit(0);
  }
  std::string home = user_home();
  if (!zmessageYN(nullptr, "Copy Vimbra map files to \n %s/.local/share/vimbra-maps ?", home.c_str())) exit(0);

  // as cp -R into ~/.local would, a missing share folder is created there
  std::string target = home + "/.local/share";
  mkdir(target.c_str(), 0755);
  std::string temp = target + "/.vimbra-maps-install-XXXXXX";
  if (!mkdtemp(temp.data())) {
    report("cannot create " + temp + ": " + strerror(errno));
    exit(0);
  }
  std::string share_folder = share.substr(0, share.find_last_not_of('/') + 1);
  if (run_command("cp -R " + shell_quote(share_folder) + " " + shell_quote(temp + "/"))) {
    std::string failure = move_into(temp + "/share", target);
    if (!failure.empty()) report(failure);
  }
  std::error_code ec;
  fs::remove_all(temp, ec);
  exit(0);
}

// Removes the copied map files, documents, desktop AppImage copies and
// the menu entry with its icon after the question; ends the process with
// status 0.
[[noreturn]] void uninstall() {
  if (!zmessageYN(nullptr, "Remove Vimbra map files ?")) exit(0);
  run_command("rm -f -R \"$HOME/.local/share/vimbra-maps\"");
  run_command("rm -f -R \"$HOME/.local/share/doc/vimbra-maps\"");
  run_command("rm -f \"$HOME/.local/bin/\"vimbra-maps*");
  // a menu entry left behind would name a copy that is gone
  appimage_remove_menu_entry();
  exit(0);
}

// Once the installer dialog is on the screen again, brings the window the
// user asked for last (the user guide, an About window) back above it:
// the dialog comes back for the next choice, not to hide the answer.
void keep_on_top(zdialog *dialog, const char *asked_title) {
  if (!asked_title) return;
  GtkWidget *window = dialog->widgets[0].widget;
  for (int i = 0; i < kMapWaitPasses && window && !gtk_widget_get_mapped(window); i++) {
    pump_ui_events();
    sleep_seconds(0.01);
  }
  GList *windows = gtk_window_list_toplevels();
  for (GList *w = windows; w; w = w->next) {
    GtkWindow *candidate = GTK_WINDOW(w->data);
    const char *title = gtk_window_get_title(candidate);
    if (GTK_WIDGET(candidate) != window && title && strcmp(title, asked_title) == 0 &&
        gtk_widget_get_visible(GTK_WIDGET(candidate)))
      gtk_window_present(candidate);
  }
  g_list_free(windows);
}

}  // namespace

// The installer passes no keys on to an application of its own.
int app_key_handler(GdkEventKey *) { return 0; }

int main(int argc, char *argv[]) {
  const char *here = getenv("HERE");
  std::string share = std::string(here ? here : "") + "/usr/share/";
  struct stat st;
  if (!here || stat(share.c_str(), &st) != 0) {
    zlog(1, "use command: 'sudo make install' or 'sudo make uninstall' \n"
            "to install or uninstall vimbra-map files from this package \n");
    return 0;
  }
  app_startup(ZAPP_APP_NAME_RELEASE, nullptr, argc, argv);  // "vimbra-maps-<version>" (CMake)

  std::string about_title = std::string("About ") + app_name;
  const char *asked = nullptr;  // title of the window the last button opened
  for (;;) {
    zdialog *zd = zdialog_new("vimbra-map", nullptr, "install", "uninstall", "help", "about", "quit", nullptr);
    zdialog_add_widget(zd, "label", "labtip", "dialog", "Install or remove Vimbra local map files");
    zdialog_launch(zd, nullptr, "desktop");
    keep_on_top(zd, asked);
    switch (zdialog_await(zd)) {
      case kInstall:
        install(share);
      case kUninstall:
        uninstall();
      case kHelp:
        show_help_doc(nullptr, "userguide", nullptr);
        asked = "userguide";
        break;
      case kAbout:
        about_dialog();
        asked = about_title.c_str();
        break;
      case kQuit:
      default:  // Escape, or the window closed
        exit(0);
    }
    zdialog_free(&zd);
  }
}
