// Demonstration: the image popup window on two pictures of the user guide.
// Zoom with the wheel or + and -, F11 for full screen, Escape or a click
// closes a window.

#include <cstdio>

#include "gallery.h"

namespace {

void run_image() {
  char path[400];
  snprintf(path, sizeof path, "%s/installer-dialog.png", get_image_folder());
  popup_image(path, gallery_window(), 1, 0);
  snprintf(path, sizeof path, "%s/help-window.png", get_image_folder());
  popup_image(path, gallery_window(), 1, 400);
  gallery_status("popup_image: two windows; wheel or +/- zooms, F11 full screen, Escape or a click closes");
}

}  // namespace

GALLERY_DEMO(image, "Image popup", "image.png", "pictures in zoomable windows with full screen", run_image);
