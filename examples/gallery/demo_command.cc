// Demonstration: the popup text window showing a command's output while the
// command runs.

#include "gallery.h"

namespace {

void run_command() {
  const char *command = "ls -l /usr/bin 2>/dev/null | head -300";
  gallery_status("Command output: running %s", command);
  int status = command_popup(command, 640, 400, gallery_window(), 1);
  gallery_status("Command output: %s", status ? "the command could not be started" : "finished; Find searches the text");
}

}  // namespace

GALLERY_DEMO(command, "Command output", "command.png",
             "the popup text window with the output of a shell command", run_command);
