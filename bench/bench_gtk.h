// GTK set-up for the benchmarks that need a display: initialised once, with
// the calling thread recorded as the main thread as start-up would do; and
// a watch for "a text view was drawn with text in it", the end point of the
// benchmarks that measure until the user sees the text.
#pragma once

#include <benchmark/benchmark.h>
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

// Skips the benchmark ("no display") unless GTK could start.
inline bool have_display(benchmark::State &state) {
  if (gtk_ready()) return true;
  state.SkipWithError("no display");
  return false;
}

// wait_drawn, skipping the benchmark with `failure` when nothing was drawn.
inline bool drawn(benchmark::State &state, const char *failure, double seconds = 10) {
  if (wait_drawn(seconds)) return true;
  state.SkipWithError(failure);
  return false;
}

// Runs `undo` (tearing down what an iteration made) outside the timing.
template <class Undo>
void untimed(benchmark::State &state, Undo undo) {
  state.PauseTiming();
  undo();
  state.ResumeTiming();
}

// A window (not shown yet) of width x height holding a scrolled read-only
// text view, the reference that our text windows are measured against.
inline GtkWidget *bare_text_window(int width, int height, GtkWidget **view) {
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  GtkWidget *scroll = gtk_scrolled_window_new(nullptr, nullptr);
  *view = gtk_text_view_new();
  gtk_text_view_set_editable(GTK_TEXT_VIEW(*view), FALSE);
  gtk_container_add(GTK_CONTAINER(scroll), *view);
  gtk_container_add(GTK_CONTAINER(window), scroll);
  return window;
}
