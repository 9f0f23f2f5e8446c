// Demonstration: the help viewer on the installer's user guide (topics,
// links, images, Back and Forward).

#include "gallery.h"

namespace {

void run_help() { show_help_doc(gallery_window(), "userguide", nullptr); }

}  // namespace

GALLERY_DEMO(help, "Help viewer", "help.png", "the help viewer on the installer's user guide", run_help);
