// Image, cursor and pointer helpers over GdkPixbuf, Cairo, Pango and GDK:
// file thumbnails, cursors from image files, rotation by any angle, alpha
// removal, a line of text rendered into an image, and moving the pointer.
//
// Images are 8-bit RGB pixbufs with or without alpha. Every image returned
// is new and owned by the caller (g_object_unref). Main thread only.
#pragma once

#include <gtk/gtk.h>

// The image in `path` scaled to fit size x size with its proportions kept;
// for a folder the images folder's "folder.png" at that size. Null when
// the path does not exist or the image cannot be loaded (no message).
GdkPixbuf *file_thumbnail(const char *path, int size);

// A cursor on the default display from the image file `name` in the images
// folder, at its natural size, hot spot at the top-left corner. Null when
// it cannot be made; an unloadable image is logged ("*** %s \n", level 1).
// Owned by the caller (g_object_unref).
GdkCursor *cursor_from_image(const char *name);

// A new image turned by `angle` degrees (positive: clockwise on screen)
// about its centre, sized to hold the whole turned picture:
// W2 = trunc(W |cos| + H |sin|), H2 = trunc(W |sin| + H |cos|). Each pixel
// centre of the result is mapped back into the source and interpolated
// bilinearly; where it falls outside the source picture the colour is
// (fill, fill, fill) with alpha 0. A picture pixel whose interpolated
// colour is exactly the background colour gets blue fill - 1 (1 when fill
// is 0); values are then truncated. Angles below 0.001 radians (after
// bringing the angle into -180..180) give a plain copy; quarter turns move
// pixels exactly. Null for images that are not 8-bit with 3 or 4
// channels, for an angle that is not a number, or when memory runs out. Large images
// are turned on several threads; the result does not depend on how many.
//
//   GdkPixbuf *level = rotate_pixbuf(photo, -1.5, 255);  // white corners
GdkPixbuf *rotate_pixbuf(GdkPixbuf *image, float angle, int fill);

// A copy without the alpha channel; null when `image` has none or the
// copy cannot be made.
GdkPixbuf *drop_alpha_channel(GdkPixbuf *image);

// `text` rendered in `font` (null: ui_font) at `size` points as it would
// be laid out for `widget` (null: the default font map), light on black:
// each pixel's gray is the text's coverage. The image is
// trunc(w + 0.2 size + 2) x trunc(h + 0.1 size + 2) pixels for a text of
// w x h pixels. RGB without alpha.
GdkPixbuf *render_text_image(const char *text, const char *font, int size, GtkWidget *widget);

// Moves the pointer to the point (x, y) of the widget's window. Returns 1.
int warp_pointer_to_widget(GtkWidget *widget, int x, int y);
