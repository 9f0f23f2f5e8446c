// Demonstration: the image helpers. A line of text is rendered into an
// image and turned by the slider's angle; a button moves the pointer onto
// the picture, another shows a file's thumbnail.

#include "gallery.h"

namespace {

// Also marks the demo as open: run_images returns at once while this is non-null.
GdkPixbuf *text_image = nullptr;  // the rendered text, kept while the demo is open

void show_turned(zdialog *zd) {
  double angle = 0;
  zdialog_get(zd, "angle", &angle);
  // The angle comes from the hscale, which runs from -180 to 180; the original text_image is never
  // changed, so each turn starts from the unturned text.
  GdkPixbuf *turned = rotate_pixbuf(text_image, float(angle), 40);
  // When rotation fails, the picture keeps its previous image.
  if (!turned) return;
  zdialog_set_image(zd, "picture", turned);
  gallery_status("Image helpers: turned by %.0f degrees, %d x %d pixels", angle, gdk_pixbuf_get_width(turned),
                 gdk_pixbuf_get_height(turned));
  // Released after being handed to the picture widget; a new turned image is made on every angle
  // event.
  g_object_unref(turned);
}

int images_event(zdialog *zd, const char *event) {
  if (strcmp(event, "angle") == 0) {
    show_turned(zd);
  } else if (strcmp(event, "warp") == 0) {
    warp_pointer_to_widget(zdialog_widget(zd, "picture"), 10, 10);
    gallery_status("Image helpers: pointer moved onto the picture");
  } else if (strcmp(event, "thumb") == 0) {
    char *path = zgetfile("Choose an image", GTK_WINDOW(zd->window), "file", get_home_folder(), 0);
    // Cancelling the chooser leaves the picture and the status bar unchanged.
    if (!path) return 1;
    GdkPixbuf *thumb = file_thumbnail(path, 256);
    if (thumb) {
      zdialog_set_image(zd, "picture", thumb);
      g_object_unref(thumb);
    }
    gallery_status("Image helpers: thumbnail of %s %s", path, thumb ? "shown" : "not available");
    zmem_free(path);
  } else if (strcmp(event, "zstat") == 0) {
    zdialog_free(zd);
    // Released only after the dialog is gone, then cleared so the demo can be opened again.
    g_object_unref(text_image);
    text_image = nullptr;
  }
  return 1;
}

void run_images() {
  if (text_image) return;  // already open
  zdialog *zd = zdialog_new("Image helpers", gallery_window(), "Done", nullptr);
  text_image = render_text_image("zapp gallery", "sans bold", 28, GTK_WIDGET(gallery_window()));
  // The pixbuf pointer is passed through the text argument of an image widget, as the widgets demo
  // also does.
  zdialog_add_widget(zd, "image", "picture", "dialog", reinterpret_cast<const char *>(text_image), "expand");
  zdialog_add_widget(zd, "hbox", "hbangle", "dialog");
  zdialog_add_widget(zd, "label", "labangle", "hbangle", "angle");
  zdialog_add_widget(zd, "hscale", "angle", "hbangle", "-180|180|1|0", "expand");
  zdialog_add_widget(zd, "hbox", "hbbuttons", "dialog");
  zdialog_add_widget(zd, "button", "warp", "hbbuttons", "Move pointer here");
  zdialog_add_widget(zd, "button", "thumb", "hbbuttons", "Thumbnail of a file");
  zdialog_resize(zd, 420, 360);
  zdialog_launch(zd, images_event, "parent");
  gallery_status("Image helpers opened: drag the slider to turn the text");
}

}  // namespace

GALLERY_DEMO(images, "Image helpers", nullptr, "text rendered into an image, turned by any angle", run_images);
