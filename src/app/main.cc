// vimbra-maps: installs or removes the Vimbra map files from the mounted
// AppImage into the user's own data folders. Outside an image it only tells
// how to install system-wide.

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "zapp/zapp.h"

namespace {

// Copies the image's share folder tree into $HOME/.local after the
// questions; ends the process with status 0 whatever happens.
[[noreturn]] void install(const char *share) {
  struct stat st;
  if (stat("/usr/share/vimbra-maps/data", &st) == 0) {
    zmessage_OK(nullptr, "Already installed at /usr/share/vimbra-maps");
    exit(0);
  }
  const char *home = getenv("HOME");
  if (!zmessageYN(nullptr, "Copy Vimbra map files to \n %s/.local/share/vimbra-maps ?", home ? home : ""))
    exit(0);
  // The image path is quoted as one word; $HOME is expanded by the shell
  // inside double quotes, so neither can split or glob.
  char command[200];
  snprintf(command, sizeof command, "cp -R %s \"$HOME/.local/\"", shell_quote(share).c_str());
  zshell("log ack", "%s", command);
  exit(0);
}

// Removes the copied map files, documents and desktop AppImage copies after
// the question; ends the process with status 0.
[[noreturn]] void uninstall() {
  if (!zmessageYN(nullptr, "Remove Vimbra map files ?")) exit(0);
  zshell("log ack", "rm -f -R \"$HOME/.local/share/vimbra-maps\"");
  zshell("log ack", "rm -f -R \"$HOME/.local/share/doc/vimbra-maps\"");
  zshell("log ack", "rm -f \"$HOME/.local/bin/\"vimbra-maps*");
  exit(0);
}

}  // namespace

// The installer passes no keys on to an application of its own.
int app_key_handler(GdkEventKey *) { return 0; }

int main(int argc, char *argv[]) {
  char share[100];
  const char *here = getenv("HERE");
  snprintf(share, sizeof share, "%s/usr/share/", here ? here : "(null)");
  struct stat st;
  if (!here || stat(share, &st) != 0) {
    zlog(1, "use command: 'sudo make install' or 'sudo make uninstall' \n"
            "to install or uninstall vimbra-map files from this package \n");
    return 0;
  }
  app_startup("vimbra-maps-1.7", nullptr, argc, argv);

  for (;;) {
    zdialog *zd = zdialog_new("vimbra-map", nullptr, "install", "uninstall", "help", "about", "quit", nullptr);
    zdialog_add_widget(zd, "label", "labtip", "dialog", "Install or remove Vimbra local map files");
    zdialog_launch(zd, nullptr, "desktop");
    switch (zdialog_await(zd)) {
      case 1:
        install(share);
      case 2:
        uninstall();
      case 3:
        show_help_doc(nullptr, "userguide", nullptr);
        break;
      case 4:
        about_dialog();
        break;
      default:  // quit, Escape, or the window closed
        exit(0);
    }
    zdialog_free(&zd);
  }
}
