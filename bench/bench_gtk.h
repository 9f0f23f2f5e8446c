// GTK set-up for the benchmarks that need a display: initialised once, with
// the calling thread recorded as the main thread as start-up would do; and
// a watch for "a text view was drawn with text in it", the end point of the
// benchmarks that measure until the user sees the text.
#pragma once

#include <gtk/gtk.h>
#include <pthread.h>

#include "zapp/app.h"

inline bool gtk_ready() {
  static int state = 0;  // 0 untried, 1 ready, 2 no display
  if (state == 0) {
    state = gtk_init_check(nullptr, nullptr) ? 1 : 2;
    main_thread = pthread_self();
    main_thread_set = true;
  }
  return state == 1;
}

// Set when any text view is drawn with text in it. GTK emits "draw" only to
// widgets with a handler, so every text view gets one when it is realized.
inline bool text_drawn = false;

inline gboolean bench_on_draw(GtkWidget *view, cairo_t *, gpointer) {
  // a window's view may be drawn empty before it is filled
  if (gtk_text_buffer_get_char_count(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view))) > 0) text_drawn = true;
  return FALSE;
}

inline gboolean bench_on_realize(GSignalInvocationHint *, guint, const GValue *values, gpointer) {
  GObject *widget = static_cast<GObject *>(g_value_get_object(&values[0]));
  if (GTK_IS_TEXT_VIEW(widget)) g_signal_connect(widget, "draw", G_CALLBACK(bench_on_draw), nullptr);
  return TRUE;
}

inline void watch_drawing() {
  static bool hooked = false;
  if (hooked) return;
  hooked = true;
  g_signal_add_emission_hook(g_signal_lookup("realize", GTK_TYPE_WIDGET), 0, bench_on_realize, nullptr, nullptr);
}

// Runs the loop until a text view was drawn (at most about `seconds`).
inline bool wait_drawn(double seconds = 10) {
  gint64 end = g_get_monotonic_time() + static_cast<gint64>(seconds * 1e6);
  while (!text_drawn && g_get_monotonic_time() < end) {
    if (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    else g_usleep(100);
  }
  return text_drawn;
}

// Processes every pending event.
inline void settle() {
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}
