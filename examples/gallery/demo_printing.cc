// Demonstration: printing an image (page setup, the "Margins" dialog with
// its cm and inch fields and the printed size, then the print dialog).

#include <string>

#include "gallery.h"

namespace {

void run_printing() {
  // a small picture made here, so the demo needs no file of its own
  std::string path = std::string(get_home_folder()) + "/gallery-print.png";
  GdkPixbuf *picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 600, 400);
  gdk_pixbuf_fill(picture, 0x3070c0ff);
  gdk_pixbuf_save(picture, path.c_str(), "png", nullptr, nullptr);
  g_object_unref(picture);
  gallery_status("Printing: %s", path.c_str());
  image_print(gallery_window(), path.c_str());
  gallery_status("Printing: done (%.2f x %.2f cm)", print_image_width_cm, print_image_height_cm);
}

}  // namespace

GALLERY_DEMO(printing, "Print an image", "demo.png", "page setup, margins and the print dialog", run_printing);
