// Demonstration: transient text popups at the pointer, beside the window
// and after a delay; only one exists at a time.

#include "gallery.h"

namespace {

void run_poptext() {
  poptext_mouse("poptext_mouse: at the pointer for 3 seconds", 20, 20, 0, 3);
  // replaces the first after 3.5 s: the first one's timers leave it alone
  poptext_window(gallery_window(), "poptext_window: after 3.5 s, beside the window, for 4 s", 40, 60, 3.5, 4);
  gallery_status("poptext: one popup now, another after 3.5 s (7.5 s in all)");
}

}  // namespace

GALLERY_DEMO(poptext, "Text popups", "poptext.png", "tooltips and hints with a delay and a lifetime", run_poptext);
