// Transient text popups: one small undecorated window with a label, shown
// near a point after an optional delay and removed after an optional time.
// Timers are guarded by the popup serial, so a replaced popup's timers
// never touch its successor.

#include <climits>
#include <cstring>

#include "transient_internal.h"
#include "zapp/process.h"
#include "zapp/runtime.h"
#include "zapp/strings.h"
#include "zapp/transient.h"

int poptext_serial = 0;
GtkWidget *poptext_popup = nullptr;
char *poptext_text = nullptr;

namespace {

// Milliseconds for a GLib timer from seconds, kept within what the timer
// takes (a float beyond the int range would not convert).
guint timer_ms(float seconds) {
  float ms = 1000.0f * seconds;
  if (ms <= 0) return 0;
  if (ms >= static_cast<float>(INT_MAX)) return INT_MAX;
  return static_cast<guint>(ms);
}

gboolean show_when_current(gpointer data) {
  if (GPOINTER_TO_INT(data) == poptext_serial && poptext_popup) gtk_widget_show_all(poptext_popup);
  return G_SOURCE_REMOVE;
}

gboolean remove_when_current(gpointer data) {
  if (GPOINTER_TO_INT(data) == poptext_serial) poptext_remove();
  return G_SOURCE_REMOVE;
}

// The pointer's screen position; (0, 0) when there is no pointer device.
void pointer_position(int *x, int *y) {
  *x = *y = 0;
  GdkDevice *device = pointer_device;
  if (!device) {
    GdkDisplay *display = gdk_display_get_default();
    GdkSeat *seat = display ? gdk_display_get_default_seat(display) : nullptr;
    device = seat ? gdk_seat_get_pointer(seat) : nullptr;
  }
  if (device) gdk_device_get_position(device, nullptr, x, y);
}

}  // namespace

void poptext_screen(const char *text, int x, int y, float delay, float duration) {
  if (!on_main_thread()) {
    zappcrash("poptext_screen() called from thread");
    return;
  }
  poptext_remove();
  ++poptext_serial;
  if (!text) return;
  if (delay < 0) delay = 0;

  int size = static_cast<int>(strlen(text)) + 4;
  poptext_text = static_cast<char *>(zmem_alloc(size));
  strjoin_bounded(poptext_text, size, " ", text, " ", nullptr);

  poptext_popup = gtk_window_new(GTK_WINDOW_POPUP);
  gtk_container_add(GTK_CONTAINER(poptext_popup), gtk_label_new(poptext_text));
  gtk_window_move(GTK_WINDOW(poptext_popup), x, y);

  gpointer serial = GINT_TO_POINTER(poptext_serial);
  if (delay > 0) g_timeout_add(timer_ms(delay), show_when_current, serial);
  else gtk_widget_show_all(poptext_popup);
  if (duration > 0) g_timeout_add(timer_ms(delay + duration), remove_when_current, serial);
}

void poptext_mouse(const char *text, int dx, int dy, float delay, float duration) {
  if (!on_main_thread()) {
    zappcrash("poptext_mouse() called from thread");
    return;
  }
  if (!text) {
    poptext_remove();
    return;
  }
  int x, y;
  pointer_position(&x, &y);
  poptext_screen(text, x + dx, y + dy, delay, duration);
}

void poptext_window(GtkWindow *window, const char *text, int dx, int dy, float delay, float duration) {
  if (!on_main_thread()) {
    zappcrash("poptext_window() called from thread");
    return;
  }
  if (!text) {
    poptext_remove();
    return;
  }
  int x = 0, y = 0;
  if (window) gtk_window_get_position(window, &x, &y);
  poptext_screen(text, x + dx, y + dy, delay, duration);
}

void poptext_widget(GtkWidget *widget, const char *text, int dx, int dy, float delay, float duration) {
  if (!on_main_thread()) {
    zappcrash("poptext_widget() called from thread");
    return;
  }
  if (!text) {
    poptext_remove();
    return;
  }
  int x = 0, y = 0;
  GdkWindow *gdk_window = widget ? gtk_widget_get_window(widget) : nullptr;
  if (gdk_window) gdk_window_get_origin(gdk_window, &x, &y);
  poptext_screen(text, x + dx, y + dy, delay, duration);
}

void poptext_remove() {
  if (poptext_popup) gtk_widget_destroy(poptext_popup);
  poptext_popup = nullptr;
  zmem_free(poptext_text);
  poptext_text = nullptr;
}
