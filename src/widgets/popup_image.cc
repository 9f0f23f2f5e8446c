// Image popup windows: up to ten plain top-level windows, each showing an
// image file scaled to fill it, taking the picture's aspect ratio while
// keeping its area; zoomed by wheel and keys, full screen on request,
// closed by a click, Escape or zooming out far enough.

#include <cmath>
#include <cstring>

#include "transient_internal.h"
#include "zapp/process.h"
#include "zapp/runtime.h"
#include "zapp/transient.h"

popup_image_slot popup_image_slots[popup_image_slot_count];
int popup_image_current = 0;
bool popup_image_show_hint = true;

namespace {

popup_image_slot &slot_of(gpointer data) { return popup_image_slots[GPOINTER_TO_INT(data)]; }

void set_fullscreen(GtkWindow *window, bool on) {
  if (on) gtk_window_fullscreen(window);
  else gtk_window_unfullscreen(window);
}

// The window size that shows a w x h picture undistorted on the area of
// a W x H window. Both sides stay at least 1, however thin the picture.
void keep_area(int w, int h, int W, int H, int *new_w, int *new_h) {
  double area = static_cast<double>(W) * H;
  double width = std::sqrt(static_cast<double>(w) * area / h);
  *new_w = width < 1 ? 1 : static_cast<int>(width);
  double height = area / *new_w;
  *new_h = height < 1 ? 1 : static_cast<int>(height);
}

gboolean popup_image_on_draw(GtkWidget *window, cairo_t *cr, gpointer data) {
  popup_image_slot &slot = slot_of(data);
  if (!slot.file) return TRUE;

  GError *error = nullptr;
  GdkPixbuf *image = gdk_pixbuf_new_from_file(slot.file, &error);
  if (!image) {
    zlog(1, "*** file: %s \n %s \n", slot.file, error ? error->message : "not loaded");
    if (error) g_error_free(error);
    return TRUE;
  }
  const char *name = strrchr(slot.file, '/');
  gtk_window_set_title(GTK_WINDOW(window), name ? name + 1 : slot.file);

  int W = 0, H = 0, new_w = 0, new_h = 0;
  gtk_window_get_size(GTK_WINDOW(window), &W, &H);
  keep_area(gdk_pixbuf_get_width(image), gdk_pixbuf_get_height(image), W, H, &new_w, &new_h);
  if (new_w < screen_width && new_h < screen_height && (new_w != W || new_h != H))
    gtk_window_resize(GTK_WINDOW(window), new_w, new_h);

  // Only the part inside the window is scaled: a picture scaled whole
  // can exceed what the X server takes for one drawing (32767 pixels).
  int part_w = new_w < W ? new_w : W, part_h = new_h < H ? new_h : H;
  GdkPixbuf *part = part_w > 0 && part_h > 0
                        ? gdk_pixbuf_new(GDK_COLORSPACE_RGB, gdk_pixbuf_get_has_alpha(image), 8, part_w, part_h)
                        : nullptr;
  if (part) {
    gdk_pixbuf_scale(image, part, 0, 0, part_w, part_h, 0, 0, static_cast<double>(new_w) / gdk_pixbuf_get_width(image),
                     static_cast<double>(new_h) / gdk_pixbuf_get_height(image), GDK_INTERP_BILINEAR);
    gdk_cairo_set_source_pixbuf(cr, part, 0, 0);
    cairo_paint(cr);
    g_object_unref(part);
  }
  g_object_unref(image);
  return TRUE;
}

// Scales the window by `factor`: past the screen it goes full screen, at
// or below a width + height of 500 it closes.
void zoom(GtkWidget *window, popup_image_slot &slot, double factor) {
  int W = 0, H = 0;
  gtk_window_get_size(GTK_WINDOW(window), &W, &H);
  int new_w = static_cast<int>(W * factor), new_h = static_cast<int>(H * factor);
  if (new_w > screen_width || new_h > screen_height) {
    slot.fullscreen_wanted = 1;
    gtk_window_fullscreen(GTK_WINDOW(window));
    return;
  }
  slot.fullscreen_wanted = 0;
  gtk_window_unfullscreen(GTK_WINDOW(window));
  if (new_w + new_h > popup_image_min_extent) gtk_window_resize(GTK_WINDOW(window), new_w, new_h);
  else gtk_widget_destroy(window);
}

gboolean popup_image_on_scroll(GtkWidget *window, GdkEventScroll *event, gpointer data) {
  double factor = 1.0;
  if (event->direction == GDK_SCROLL_UP) factor = popup_image_zoom_in;
  else if (event->direction == GDK_SCROLL_DOWN) factor = popup_image_zoom_out;
  zoom(window, slot_of(data), factor);
  return TRUE;
}

gboolean popup_image_on_key(GtkWidget *window, GdkEventKey *event, gpointer data) {
  popup_image_slot &slot = slot_of(data);
  switch (event->keyval) {
    case GDK_KEY_Escape:
      gtk_widget_destroy(window);
      break;
    case GDK_KEY_F11:
      slot.fullscreen_wanted = !slot.fullscreen_wanted;
      set_fullscreen(GTK_WINDOW(window), slot.fullscreen_wanted);
      break;
    case GDK_KEY_plus:
    case GDK_KEY_KP_Add:
    case GDK_KEY_equal:
    case GDK_KEY_Up:
      zoom(window, slot, popup_image_zoom_in);
      break;
    case GDK_KEY_minus:
    case GDK_KEY_KP_Subtract:
    case GDK_KEY_Down:
      zoom(window, slot, popup_image_zoom_out);
      break;
    default:
      break;
  }
  return TRUE;
}

gboolean popup_image_on_release(GtkWidget *window, GdkEventButton *, gpointer) {
  gtk_widget_destroy(window);
  return TRUE;
}

// Keeps the full-screen state the popup chose when the window system
// reports another (a window manager may undo it).
gboolean popup_image_on_state(GtkWidget *window, GdkEventWindowState *event, gpointer data) {
  popup_image_slot &slot = slot_of(data);
  slot.fullscreen_actual = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) ? 1 : 0;
  if (slot.fullscreen_actual != slot.fullscreen_wanted) set_fullscreen(GTK_WINDOW(window), slot.fullscreen_wanted);
  return TRUE;
}

// Chooses the slot of this call: with `newin` the next one (after 9
// comes 0), else the most recent slot that still has a window (or 0).
int choose_slot(int newin) {
  int &current = popup_image_current;
  if (newin) {
    if (++current >= popup_image_slot_count) current = 0;
    return current;
  }
  while (current > 0 && !popup_image_slots[current].window) current--;
  return current;
}

// A new top-level window for slot `index`; null when GTK could not make one.
GtkWidget *new_window(int index, GtkWindow *parent, int size) {
  popup_image_slot &slot = popup_image_slots[index];
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (!window) return nullptr;
  if (size <= 0) size = popup_image_default_size;
  gtk_window_set_default_size(GTK_WINDOW(window), size, size);
  if (parent) {
    gtk_window_set_transient_for(GTK_WINDOW(window), parent);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(window), TRUE);
  }
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_MOUSE);
  slot.window = window;
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_widget_destroyed), &slot.window);

  // Connected once per window: a reused window keeps its handlers.
  gtk_widget_add_events(window, GDK_SCROLL_MASK);
  gtk_widget_add_events(window, GDK_KEY_PRESS_MASK);
  gtk_widget_add_events(window, GDK_BUTTON_RELEASE_MASK);
  gpointer data = GINT_TO_POINTER(index);
  g_signal_connect(window, "draw", G_CALLBACK(popup_image_on_draw), data);
  g_signal_connect(window, "scroll-event", G_CALLBACK(popup_image_on_scroll), data);
  g_signal_connect(window, "key-press-event", G_CALLBACK(popup_image_on_key), data);
  g_signal_connect(window, "button-release-event", G_CALLBACK(popup_image_on_release), data);
  g_signal_connect(window, "window-state-event", G_CALLBACK(popup_image_on_state), data);
  return window;
}

}  // namespace

int popup_image(const char *file, GtkWindow *parent, int newin, int size) {
  if (!on_main_thread()) {
    zappcrash("popup_image() called from thread");
    return popup_image_no_window;
  }
  if (popup_image_show_hint) {
    popup_image_show_hint = false;
    poptext_mouse("zoom via mouse wheel or Keys +/=/-/↑/↓", 0, 0, 0, 8);
  }

  int index = choose_slot(newin);
  popup_image_slot &slot = popup_image_slots[index];
  if (slot.window) {
    if (slot.drawing_area) gtk_widget_destroy(slot.drawing_area);
    slot.drawing_area = nullptr;
  } else if (!new_window(index, parent, size)) {
    return popup_image_no_window;
  }
  // the name of a picture whose window has gone is released here too
  zmem_free(slot.file);
  slot.file = zstrdup(file);

  slot.drawing_area = gtk_drawing_area_new();
  if (!slot.drawing_area) return popup_image_no_drawing_area;
  gtk_container_add(GTK_CONTAINER(slot.window), slot.drawing_area);
  slot.fullscreen_wanted = slot.fullscreen_actual = 0;
  gtk_widget_show_all(slot.window);
  return popup_image_shown;
}
